// The meeting window's menu commands: management, sharing, documents, layouts
// and polling.
#include <QFileDialog>

#include "Common/AppInfo.h"
#include "Common/ConfigManger.h"
#include "Common/LangText.h"
#include "app/AboutDlg.h"
#include "app/DlgChairPws.h"
#include "app/KZClientDlg.h"
#include "conference/ConfManager.h"
#include "conference/MainFrame.h"
#include "conference/PeerCommands.h"
#include "platform/core/Log.h"
#include "platform/widgets/WndBase.h"
#include "ui/WQMenu.h"
#include "views/FileListUpload.h"

using namespace kz::app;
using namespace kz::views;

namespace {
// One holder for the whole process, returned by reference so that SetFileChooser can replace what
// ChooseDocument reads. Until something is set the function is empty and tests false, and
// ChooseDocument falls back to DefaultChooseFile.
std::function<QString(QWidget*)>& FileChooser() {
  static std::function<QString(QWidget*)> chooser;
  return chooser;
}

// Blocks until the user answers. A cancelled dialog gives an empty path, which ChooseDocument
// takes as the end of the command.
QString DefaultChooseFile(QWidget* owner) {
  const QStringList filters = {
      "Support Files(*.*) (*.doc *.docx *.ppt *.pptx *.xls *.xlsx *.pdf *.rtf *.dps *.txt *.bmp *.jpg *.jpeg "
      "*.emf *.cur *.wmf *.png *.gif)",
      "Picture Filles(*.bmp; *.jpg;*.jpeg;*.png; *.gif) (*.bmp *.jpg *.jpeg *.png *.gif)",
      "Picture Others(*.wmf; *.emf; *.cur) (*.emf *.cur *.wmf)",
      "Office Files(*.doc; *.ppt; *.xls; *.docx; *.pptx; *.xlsx ) (*.doc *.ppt *.xls *.docx *.pptx *.xlsx)",
      "Text Files(*.txt; *.rtf; *.pdf; *.dps) (*.txt *.rtf *.pdf *.dps)",
  };
  return QFileDialog::getOpenFileName(owner, GetLangText(2011), QString(), filters.join(";;"));
}
}  // namespace

// The chooser applies to every meeting window of the process, not just one. Passing an empty
// function brings the standard dialog back.
void CKZClientDlg::SetFileChooser(std::function<QString(QWidget*)> chooser) {
  FileChooser() = std::move(chooser);
}

namespace {
constexpr UINT kSysCommandAbout = 16;
}  // namespace

void CKZClientDlg::ShowSystemMenu(QPoint at) {
  // No menu while the leave question is up or the close is running. OnSysCommand tests the state
  // again, because a close can begin while the menu is open.
  if (m_closeState != CloseState::Open) return;
  // Made again at each showing: its text follows the language.
  m_pSysMenu = std::make_unique<WQMenu>();
  m_pSysMenu->CreatePopupMenu();
  // Unseen by users: the end-to-end roads know the menu by it.
  kz::wnd::SetWindowRole(m_pSysMenu->GetSafeHmenu(), "system-menu");
  const QString about = GetLangText(101);
  // Without a text for the entry the menu still opens, only without it.
  if (!about.isEmpty()) m_pSysMenu->AppendMenu(MF_STRING, kSysCommandAbout, about);
  LOG_INFO("system menu shown");
  // The menu answers later, so the callback holds a guarded pointer and does nothing once the
  // window is gone.
  QPointer<CKZClientDlg> self(this);
  m_pSysMenu->PopupMenu(at.x(), at.y(), [self](UINT id) {
    if (self) self->OnSysCommand(id);
  });
}

// Null whenever no box is open: the box deletes itself on closing, and the guarded pointer empties
// with it.
CAboutDlg* CKZClientDlg::AboutBox() const {
  return m_pAboutDlg.data();
}

void CKZClientDlg::OnSysCommand(UINT id) {
  if (id != kSysCommandAbout || m_closeState != CloseState::Open) return;
  // One box at a time: asking again brings the open one forward instead of stacking a second.
  if (m_pAboutDlg) {
    m_pAboutDlg->raise();
    m_pAboutDlg->activateWindow();
    return;
  }
  // Without a nested loop: the meeting may end while the box is up.
  auto* box = new CAboutDlg(this);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::WindowModal);
  box->Create();
  box->CenterOnOwner();
  m_pAboutDlg = box;
  LOG_INFO("about box shown");
  box->show();
}

void CKZClientDlg::OnCommand(UINT id) {
  // A result of zero means the id is not a layout command, so zero can never arrive as a layout
  // mode by this road. What the switch below does not know goes on to OnManagementCommand, which
  // silently ignores ids it does not know either.
  if (const BYTE mode = LayoutModeOfCommand(id)) {
    OnLayoutCommand(mode);
    return;
  }
  switch (id) {
    case ID_FULLSCREEN:
      OnFullScreen();
      break;
    case ID_VIDEO_CYCLE_START:
    case ID_VIDEO_CYCLE_SET:
    case ID_VIDEO_CYCLE_FILTER:
    case ID_VIDEO_AUTOPAGE_START:
    case ID_VIDEO_AUTOPAGE_SET:
      OnPollingCommand(id);
      break;
    case ID_SHARE_NETFILE:
      if (m_pDlgFileList != nullptr) m_pDlgFileList->ShowDlg();
      break;
    case ID_SHARE_LOCALFILE:
      ShareLocalDocument();
      break;
    case ID_MEDIA_SHARE_START:
      OnMediaShareStart();
      break;
    case ID_MEDIA_SHARE_STOP:
      OnMediaShareStop();
      break;
    case ID_SHARE_DESKTOP:
      OnShareDesktop();
      break;
    case ID_NEW_WHITEBOARD:
      OnNewWhiteboard();
      break;
    case ID_STOP_ALL_SPEAKING:
      OnStopAllSpeaking();
      break;
    default:
      OnManagementCommand(id);
      break;
  }
}

// =============================================================================
// Management
// =============================================================================

void CKZClientDlg::AskChairmanPassword(std::function<void(const QString&)> done) {
  // The answer arrives through done after this method has returned. Every result other than IDOK
  // is reported as an empty string, so the caller cannot tell Cancel from an empty entry.
  auto* prompt = new CDlgChairPws(GetLangText(757), GetLangText(736), this);
  QObject::connect(prompt, &QDialog::finished, this, [prompt, done = std::move(done)](int result) {
    // Deferred deletion, because the prompt is still emitting its signal here and its password is
    // read on the next line.
    prompt->deleteLater();
    done(result == IDOK ? prompt->GetPassword() : QString());
  });
  // No nested loop: the answer comes back through finished.
  prompt->setWindowModality(Qt::WindowModal);
  prompt->show();
}

// Cancel and an empty entry both end without a request. A password of 31 characters is passed on,
// one of 32 is dropped without a message. The frame is looked up when the answer comes, since it
// may have gone while the prompt was up.
void CKZClientDlg::OnApplyChairman() {
  QPointer<CKZClientDlg> self(this);
  AskChairmanPassword([self](const QString& password) {
    if (!self || password.isEmpty() || self->m_pFrame == nullptr) return;
    // 32 characters and more do not fit the record: ignored.
    if (password.size() >= 32) return;
    if (XConfManager* conf = self->m_pFrame->GetConfManager()) conf->ApplyAdmin(password);
  });
}

void CKZClientDlg::OnManagementCommand(UINT id) {
  XConfManager* conf = m_pFrame != nullptr ? m_pFrame->GetConfManager() : nullptr;
  switch (id) {
    case ID_APPLY_CHAIRMAN:
      OnApplyChairman();
      break;
    case ID_GIVEUP_CHAIRMAN:
      if (conf != nullptr) conf->GiveUpAdmin();
      break;
    case ID_HOUSELAMP:
      // The member is tested after the call, not a return value, so a dialog that is still missing
      // is just not shown.
      GetHouselampDlg();
      if (m_pDlgHouselamp != nullptr) m_pDlgHouselamp->ShowDialog(SW_SHOW);
      break;
    case ID_CONF_SET:
    case ID_ROLLCALL:
    case ID_H323_CALL:
      ShowCommandDialog(id, 0);
      break;
    case ID_DISMISS:
      DismissMeeting();
      break;
    case ID_ONLINE_RECORD:
      ToggleOnlineRecord();
      break;
    case ID_VOICE_GROUP:
      GetChatGroupDlg();
      if (m_pDlgChatGroup != nullptr) m_pDlgChatGroup->ShowDlg();
      break;
    default:
      break;
  }
}

// Shows the dialog of a command, made at first use and kept in m_commandDialogs for later calls.
// For example, ID_VIDEO_AUTOPAGE_SET with mode 2 is looked up under ID_VIDEO_CYCLE_SET, so it
// reuses the dialog that polling settings opened with mode 1; only the mode tells the two uses
// apart.
void CKZClientDlg::ShowCommandDialog(UINT command, int mode) {
  // Polling settings and the automatic page turn share one dialog.
  const UINT key = command == ID_VIDEO_AUTOPAGE_SET ? ID_VIDEO_CYCLE_SET : command;
  ICommandDialog* dialog = nullptr;
  for (auto& [id, d] : m_commandDialogs)
    if (id == key) dialog = d;
  if (dialog == nullptr) {
    dialog = CreateCommandDialog(key);
    // A failed creation is not stored, so the next command tries again.
    if (dialog == nullptr) return;
    m_commandDialogs.emplace_back(key, dialog);
  }
  dialog->Show(mode);
}

void CKZClientDlg::DismissMeeting() {
  if (m_pFrame == nullptr || m_pFrame->GetConfManager() == nullptr) return;
  QPointer<CKZClientDlg> self(this);
  MessageBox(GetLangText(475), GetLangText(460), 5, [self](int answer) {
    if (!self || answer != IDOK || self->m_pFrame == nullptr) return;
    XConfManager* conf = self->m_pFrame->GetConfManager();
    // The order matters: the dismissal is sent while the conference manager is still working,
    // since the close stops it. The exit mark then makes OnClose skip the leave question, or drop
    // one already on screen. PostClose only posts a message, so the teardown does not run inside
    // this callback.
    if (conf != nullptr) conf->Transmit(0, SUBCOMMAND_DISMISS, nullptr, 0);
    self->m_pFrame->SetExit(1);
    self->PostClose();
  });
}

void CKZClientDlg::ToggleOnlineRecord() {
  XConfManager* conf = m_pFrame != nullptr ? m_pFrame->GetConfManager() : nullptr;
  // The flag decides where the recording is made. With server recording on and no conference
  // manager the command does nothing; it does not fall back to a local recording.
  if (g_bServerRecord) {
    if (conf != nullptr) conf->SetOnlineRecord(conf->IsOnlineRecording() ? 0 : 1);
    return;
  }
  if (m_pDlgStatusBar == nullptr) return;
  if (m_pDlgStatusBar->IsLocalRecording()) {
    m_pDlgStatusBar->StopLocalRecord();
  } else {
    m_pDlgStatusBar->StartLocalRecord();
  }
}

void CKZClientDlg::OnStopAllSpeaking() {
  // The manager is fetched only once the user has agreed, because the meeting may have ended while
  // the question was up.
  QPointer<CKZClientDlg> self(this);
  MessageBox(GetLangText(1078), GetLangText(2596), 5, [self](int answer) {
    if (!self || answer != IDOK || self->m_pFrame == nullptr) return;
    if (XConfManager* conf = self->m_pFrame->GetConfManager()) conf->StopAllSpeaking();
  });
}

// =============================================================================
// Sharing
// =============================================================================

void CKZClientDlg::OnMediaShareStart() {
  LOG_DEBUG("share media start");
  // StartMediaPlay comes last in the condition because it acts: it must not start without a frame
  // to record the mode in. If it fails, the layout and the control bar stay as they were.
  if (m_pLayout && m_pFrame != nullptr && m_pLayout->StartMediaPlay()) {
    kz::app::ApplyMainMode(m_pFrame->SyncCur(), 8);
    RecalcLayout(true);
    if (m_pDlgControlBar != nullptr) {
      m_pDlgControlBar->SetMainMode(m_pFrame->SyncCur().productType);
      // The 1 is the key by which StopMediaPlay removes this item again, so both places must
      // change together.
      m_pDlgControlBar->AddDocItem(GetLangText(1060), 1);
    }
  }
  LOG_DEBUG("share media over");
}

void CKZClientDlg::OnMediaShareStop() {
  QPointer<CKZClientDlg> self(this);
  MessageBoxNoOwner(GetLangText(2683), GetLangText(2686), 1, [self](int answer) {
    if (self && answer == IDOK) self->StopMediaPlay();
  });
}

void CKZClientDlg::StopMediaPlay() {
  LOG_DEBUG("stop media play start");
  if (m_pFrame == nullptr) return;
  // The share and its control bar item go in any case; only the layout change below depends on the
  // current state.
  m_pFrame->StopMediaShare();
  if (m_pDlgControlBar != nullptr) m_pDlgControlBar->RemoveDocItem(1, false);
  ST_SYNC_LAYOUT& layout = m_pFrame->SyncCur();
  // Steps back from main mode 8, set by OnMediaShareStart, to 4, and only if 8 is still current: a
  // layout the user has chosen meanwhile is left alone. The product type, window mode and sub mode
  // are kept.
  if (layout.mainDisplay == 8 && m_pFrame->GetScreenStatus() != 2 && m_pFrame->GetReControlStatus() != 1) {
    layout.mainDisplay = 4;
    if (m_pLayout) {
      m_pLayout->SetWinMode(layout.productType, layout.winmode, 4, layout.bySubMode);
      m_pLayout->UpdateLayout(1);
    }
    if (m_pDlgControlBar != nullptr) m_pDlgControlBar->SetMainMode(layout.productType);
  }
  LOG_DEBUG("stop media play over");
}

void CKZClientDlg::OnShareDesktop() {
  if (m_pFrame == nullptr) return;
  XConfManager* conf = m_pFrame->GetConfManager();
  // Remote control rules out opening the share settings, both when it is running and when an own
  // request is pending. Each case names the partner, or leaves the name empty without a conference
  // manager.
  if (m_pFrame->GetReControlStatus() != 0) {
    const QString partner = conf != nullptr ? conf->GetUserNameOfMedia(m_pFrame->GetRemoteControlID()) : QString();
    MessageBox(GetLangText(1), FormatLangText(2446, {partner}), 1);
    return;
  }
  if (m_pFrame->HasOwnControlRequest()) {
    const QString partner = conf != nullptr ? conf->GetUserNameOfMedia(m_pFrame->GetRemoteControlID()) : QString();
    MessageBox(GetLangText(1), FormatLangText(2464, {partner}), 1);
    return;
  }
  if (m_pDlgShareSet != nullptr) m_pDlgShareSet->ShowDlg();
}

// Acts for the leader only. The widgets get an all-zero rectangle instead of a hide() call, so
// bringing them back takes a new rectangle rather than show(). The document widget is shrunk only
// in main mode 4 with a fourth mode other than 2, the control bar in every mode.
void CKZClientDlg::HideBarsForScreenShare() {
  if (m_pFrame == nullptr || !m_pFrame->IsLeader()) return;
  if (m_pLayout && m_pLayout->GetMainMode() == 4 && m_pLayout->GetFourthMode() != 2) {
    if (QWidget* doc = m_pLayout->GetDocWidget()) kz::wnd::MoveWindow(doc, RECT{});
  }
  if (m_pDlgControlBar != nullptr && m_pDlgControlBar->Widget() != nullptr)
    kz::wnd::MoveWindow(m_pDlgControlBar->Widget(), RECT{});
}

// =============================================================================
// Documents
// =============================================================================

void CKZClientDlg::UploadDocument() {
  ChooseDocument(false);
}

void CKZClientDlg::ShareLocalDocument() {
  ChooseDocument(true);
}

void CKZClientDlg::ChooseDocument(bool share) {
  if (m_pFrame == nullptr) return;
  // One document job at a time. Asking to share while a share is uploading shows that upload's
  // dialog; other cases get a message.
  if (!m_pFrame->CheckDocIdle()) {
    if (share && m_nDocAction == 1 && m_pDlgLocalUp != nullptr && m_pFrame->IsDocUploading()) {
      m_pDlgLocalUp->ShowDlg();
      return;
    }
    // The text follows m_nDocAction, which still describes the job under way, not the one just
    // asked for.
    MessageBoxNoOwner(GetLangText(2044), GetLangText(m_nDocAction == 1 ? LANG_ID(3307) : LANG_ID(3304)), 10,
                      {});
    return;
  }
  const QString path = FileChooser() ? FileChooser()(this) : DefaultChooseFile(this);
  if (path.isEmpty()) return;
  // Set only after the idle test and a chosen file, so neither a refused nor a cancelled command
  // changes the record of the earlier job.
  m_nDocAction = share ? 1 : 0;
  // A missing file list, or one without the upload interface, gives null here; the document is
  // still processed, only the list is not prepared.
  if (auto* list = dynamic_cast<kz::views::IFileListUpload*>(m_pDlgFileList)) {
    list->SetUploadMode(m_nDocAction);
    list->SetLocalPath(path);
    list->ClearUploadFlags();
    list->ClearFromList();
  }
  const ConvertCaps caps{g_bConvertWord != 0, g_bConvertExcel != 0, g_nConvertPpt};
  const bool local = CanConvertLocally(FileExtension(path), caps);
  if (share) LOG_DEBUG("本地是否支持=%d 全局去服务器转化标志转化=%d", local ? 1 : 0, m_pFrame->IsDocServerConvert() ? 1 : 0);
  // A file this machine cannot convert needs the server. If that is not allowed either, the user
  // is told and nothing is sent.
  if (!local) {
    if (!m_pFrame->IsDocServerConvert()) {
      if (share) LOG_DEBUG("匿名登录，不能去服务器准话");
      MessageBox(GetLangText(3079), GetLangText(3361), 17);
      return;
    }
    if (share) LOG_DEBUG("上传文件，去服务器转化");
    // ShareLocalDoc stands before the share test so that it also runs for a plain upload; only a
    // share that started brings a dialog forward.
    if (m_pFrame->ShareLocalDoc(path, 0, 1, 1) && share) {
      if (m_pDlgLocalUp != nullptr) {
        // Only the file name is shown: "/home/a/plan.docx" gives "plan.docx".
        m_pDlgLocalUp->SetInfoText(FormatLangText(3364, {path.section('/', -1)}));
        m_pDlgLocalUp->ShowDlg();
      } else if (m_pDlgFileList != nullptr) {
        m_pDlgFileList->ShowDlg();
      }
    }
    return;
  }
  m_pFrame->ShareLocalDoc(path, share ? 1 : 0, 1, 0);
}

// =============================================================================
// Layouts and polling
// =============================================================================

void CKZClientDlg::OnLayoutCommand(BYTE mode) {
  if (m_pFrame == nullptr) return;
  if (mode == 2 && m_pVoiceIncentive != nullptr) m_pVoiceIncentive->HideSpeaker();
  // A reference to the frame's own record, so the choice outlasts this call. Command mode 2, for
  // example, leaves product type 0, main display 2, sub mode 0 and window mode 2, and has hidden
  // the speaker display above.
  ST_SYNC_LAYOUT& layout = m_pFrame->SyncCur();
  layout.productType = 0;
  layout.mainDisplay = 2;
  layout.bySubMode = 0;
  layout.winmode = mode;
  RecalcLayout(true);
  // While monitoring, the new layout's first page is filled again.
  if (g_AppInfo.bMeetMonitor && m_roomHost.startVideoPaging) m_roomHost.startVideoPaging(0);
}

void CKZClientDlg::OnPollingCommand(UINT id) {
  // False without a layout as well, so the settings dialogs can still open then; only the start
  // command needs one.
  const bool cycling = m_pLayout && m_pLayout->IsCycling();
  switch (id) {
    case ID_VIDEO_CYCLE_START:
      if (!m_pLayout) return;
      // The same command starts and stops polling, depending on whether it is running.
      if (cycling) {
        m_pLayout->StopCycleInAllWnds();
      } else {
        m_pLayout->StartCycleInFreeWnds();
      }
      return;
    case ID_VIDEO_CYCLE_SET:
      // Settings are refused while polling runs, and also while smart adjustment is on. The filter
      // below is refused only for the first reason.
      if (cycling) {
        MessageBox(GetLangText(1), GetLangText(3127), 0);
      } else if (g_AppInfo.bSmartAdjust) {
        MessageBox(GetLangText(1), GetLangText(2542), 0);
      } else {
        ShowCommandDialog(ID_VIDEO_CYCLE_SET, 1);
      }
      return;
    case ID_VIDEO_CYCLE_FILTER:
      if (cycling) {
        MessageBox(GetLangText(1), GetLangText(3127), 0);
      } else {
        ShowCommandDialog(ID_VIDEO_CYCLE_FILTER, 0);
      }
      return;
    case ID_VIDEO_AUTOPAGE_START:
      if (m_pDlgControlBar != nullptr) m_pDlgControlBar->SetAutoPageTurn(!m_pDlgControlBar->IsAutoPageTurn());
      return;
    case ID_VIDEO_AUTOPAGE_SET:
      // The page turn has to be switched off before its settings open, as with polling. Without a
      // control bar the dialog opens directly.
      if (m_pDlgControlBar != nullptr && m_pDlgControlBar->IsAutoPageTurn()) {
        MessageBox(GetLangText(1), GetLangText(3235), 0);
      } else {
        ShowCommandDialog(ID_VIDEO_AUTOPAGE_SET, 2);
      }
      return;
    default:
      return;
  }
}
