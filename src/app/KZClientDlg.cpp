// The meeting window: start, child windows, participant list, bulletin, texts.
#include "app/KZClientDlg.h"
#include "app/MediaPlayHook.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeySequence>
#include <QPainter>
#include <QScreen>
#include <QShortcut>

#include "Common/AppInfo.h"
#include "Common/ConfigManger.h"
#include "Common/Fonts.h"
#include "Common/LangText.h"
#include "Common/SkinStyle.h"
#include "Common/StringConvert.h"
#include "app/AboutDlg.h"
#include "app/DlgReconnect.h"
#include "app/KeepAwake.h"
#include "app/KeyHookFilter.h"
#include "app/MainWindowChildren.h"
#include "app/MeetingMedia.h"
#include "conference/ConfManager.h"
#include "conference/MainFrame.h"
#include "chat_share/DlgChat.h"
#include "chat_share/DlgMgrChatGroup.h"
#include "docs/DlgDoc.h"
#include "docs/DlgDocPageTab.h"
#include "docs/DocViewTabs.h"
#include "docs/XDocManager.h"
#include "participants/ChairDialogs.h"
#include "participants/DlgUserList.h"
#include "participants/SelectUserTree.h"
#include "settings/DlgSysSet.h"
#include "platform/core/Log.h"
#include "roomctl/DlgSystemChat.h"
#include "settings/DlgSysSet.h"
#include "ui/DlgPopMsg.h"
#include "ui/WQMenu.h"
#include "video/DlgCycleSet.h"
#include "video/DlgVideo.h"
#include "video/DlgVoiceIncentive.h"
#include "video/LayoutManager.h"

using namespace kz::views;

// Builds the meeting window, keeps its child windows alive and feeds them participants, the
// bulletin, translated texts and message boxes. OnInitDialog runs the start in a fixed order:
// children first, then registration with the controller, then StartWork, and the first full layout
// at the end. Child pointers are null before creation and after release, so their users test them.
// Some children are made only when a getter first asks for them. The destructor ends the
// recording, releases the children and last withdraws the window from the controller.
CKZClientDlg::CKZClientDlg(XMainFrame* frame, kz::app::IMeetingMedia* media)
    : kz::CDialogBase(nullptr), m_pFrame(frame), m_pMedia(media) {
  // A top-level window of its own in the task bar, with the usual frame.
  setWindowFlags(Qt::Window | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  // A first set of sizes, so that m_bars is filled before any layout; OnInitDialog computes it
  // again with the scale in force then.
  m_bars = kz::app::NormalBarSizes(g_fExchangePW);
  RegisterMessages();
}

CKZClientDlg::~CKZClientDlg() {
  // A recording still running ends here; its MP4 is made before the window goes.
  StopRecodrd(1);
  // Destroyed by hand, not left to member destruction, so that both recording helpers are gone
  // before the child windows are released.
  m_pRecordStarter.reset();
  m_pRecordFinisher.reset();
  ReleaseChildWindows();
  // The controller's pointer is cleared only if it still names this window; another window
  // registered meanwhile keeps its place.
  if (m_pFrame != nullptr && m_pFrame->GetMainWindow() == this) m_pFrame->SetMainWindow(nullptr);
}

// Runs once the window itself exists. The controller may be null, in which case the window still
// comes up, without documents, media handling or conference work.
BOOL CKZClientDlg::OnInitDialog() {
  LOG_DEBUG("initdialog start");
  CreateChildWindows();
  if (m_pFrame != nullptr) {
    m_pFrame->SetMainWindow(this);
    AttachDocManager();
    m_pFrame->RegisterMediaHandler();
  }
  SetTimer(kz::app::TICAMER_SATRT_PUTRE, 50);
  m_bars = kz::app::NormalBarSizes(g_fExchangePW);
  m_bFullScreen = 0;
  // StartWork comes after the children are built and SetMainWindow is done, so what the controller
  // asks of the window from here on finds them in place.
  if (m_pFrame != nullptr) m_pFrame->StartWork();
  RefreshBulletin();
  setWindowTitle(GetLangText(1));
  m_pDragCursor = g_ConfigManger.LoadCursor(92);
  // In place of the system keyboard hook: an application-wide filter that
  // sees the keys of this program's windows only.
  m_pKeyHook = std::make_unique<kz::app::KeyHookFilter>(this);
  // The system menu's key, where no window manager takes it first: a shortcut
  // is matched before any child's key hook sees the key.
  auto* sysMenuKey = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Space), this);
  sysMenuKey->setContext(Qt::WindowShortcut);
  connect(sysMenuKey, &QShortcut::activated, this,
          [this] { ShowSystemMenu(mapToGlobal(QPoint(0, ScalePx(30)))); });
  // Both calls take the rectangle given through SetStartMonitor. Without that call it is an empty
  // QRect, the same as their default argument.
  CalcNormalRect(m_startMonitor);
  MaximizeToWorkArea(TRUE, m_startMonitor);
  // The periods are in milliseconds: one hour for this timer, 50 seconds for the next.
  SetTimer(kz::app::TIMER_CLEAR_MEMERY, 3600000);
  SetTimer(kz::app::TIMER_KEEP_AWAKE, 50000);
  m_pKeepAwake = std::make_unique<kz::app::KeepAwake>();
  m_pKeepAwake->Hold();
  ReloadAllTexts();
  // Recordings cut short by a crash, a kill or a full disk are muxed now.
  if (!g_AppInfo.strRecordPath.isEmpty()) RecordFinisher()->Recover(g_AppInfo.strRecordPath.toStdString(), nullptr);
  // Raised only after the children, the window's place and the texts are ready; the layout pass
  // that follows runs with the flag already set.
  m_bInitialised = true;
  RecalcLayout(false);
  LOG_DEBUG("init dialog over");
  return TRUE;
}

// =============================================================================
// Child windows
// =============================================================================

// Each creation point returns null until its window is built.
ILayoutManagerWnd* CKZClientDlg::CreateLayoutManager() {
  // The layout manager gets its controller, media hook and screen viewer here, before
  // CreateChildWindows calls CreateWindows on it. The caller takes ownership through m_pLayout.
  auto* layout = new XLayoutManager();
  layout->AttachController(m_pFrame, this, GetSafeHwnd());
  kz::app::AttachMediaPlay(*layout, this, m_pFrame);
  // Kept in a QPointer, which turns null by itself when the viewer is destroyed;
  // ReleaseChildWindows therefore does not delete it by name.
  m_pDlgScreenPlay = CreateScreenPlay();
  layout->SetScreenPlayWindow(m_pDlgScreenPlay);
  return layout;
}
IControlBarWnd* CKZClientDlg::CreateControlBar() {
  // The child receives the address of m_roomHost, not a copy. FillRoomCtlHost must have filled it
  // first, and because that method assigns into the same member, the address holds as long as the
  // window.
  return new kz::app::CControlBarChild(this, &m_roomHost);
}
IUserListWnd* CKZClientDlg::CreateUserList() {
  auto* list = new CDlgUserList(this);
  list->Create(this);
  list->SetMainFrame(m_pFrame);
  return list;
}
IVideoTileView* CKZClientDlg::CreateVideoFloat() {
  auto* tile = new CDlgVideo(this, kz::video::VIDEO_TILE_FLOAT);
  tile->SetWindowTag(kz::video::TILE_FLOATING);
  tile->SetPopupMode(true);
  // Its close mark closes the video as the participant tree would.
  tile->SetOnCloseVideo([this](WORD mediaId) {
    // The tree is looked up at the moment of the click, not when the tile is made: at creation
    // time it might differ or be absent, and with no participant panel the click does nothing.
    if (kz::views::IUserTreeView* tree = GetUserTree()) tree->ToggleUserVideo(mediaId);
  });
  return tile;
}
IStatusBarWnd* CKZClientDlg::CreateStatusBar() {
  return new kz::app::CStatusBarChild(this, &m_roomHost);
}
IScreenShareSetWnd* CKZClientDlg::CreateScreenShareSet() {
  return CreateShareSetDialog();
}
// The callback tells the pop-up how much width the participant panel takes. It reads m_lastRects
// on each call, so it follows the last layout: a visible panel from 1620 to 1920 gives 300, a
// hidden or absent one gives 0.
IVoiceIncentiveWnd* CKZClientDlg::CreateVoiceIncentive() {
  return kz::video::CreateVoiceIncentive(this, this, m_pFrame, [this] {
    const RECT& panel = m_lastRects.panel;
    return m_pDlgUserList != nullptr && m_pDlgUserList->Widget() != nullptr && m_pDlgUserList->Widget()->isVisible()
               ? static_cast<int>(panel.right - panel.left)
               : 0;
  });
}
IHouselampWnd* CKZClientDlg::CreateHouselampDlg() {
  return new kz::app::CHouselampChild(this, &m_roomHost);
}
IChatGroupWnd* CKZClientDlg::CreateChatGroupDlg() {
  auto* dlg = new CDlgMgrChatGroup(this);
  dlg->SetMainFrame(m_pFrame);
  dlg->Create(this);
  return dlg;
}
// The polling factory is asked first; when it returns null for the command, the chairman factory's
// answer is returned, whatever it is. Callers must accept null.
ICommandDialog* CKZClientDlg::CreateCommandDialog(UINT command) {
  // The callback may outlive the window, so it holds a QPointer, which reads as null once the
  // window is destroyed; the command is then dropped.
  QPointer<CKZClientDlg> self(this);
  auto post = [self](unsigned id) {
    if (self) self->PostMessage(WM_COMMAND_POSTED, id, 0);
  };
  if (ICommandDialog* polling = kz::video::CreateCycleCommandDialog(
          command, m_pFrame, post, &kz::participants::MakeSelectUserList, this))
    return polling;
  return kz::participants::CreateChairCommandDialog(command, m_pFrame, this);
}

namespace {
// Accepts a child that was not built as well as one without a widget, so creation code can call it
// without testing first.
void Hide(IChildWindow* w) {
  if (w != nullptr && w->Widget() != nullptr) w->Widget()->hide();
}
// Takes the pointer by reference so that the caller's own member becomes null. A second release
// then does nothing, and code that tests the member sees that the child is gone.
template <class T>
void Release(T*& p) {
  // Deleting a type only declared here would free the window without running
  // its destructor, leaving it among this window's children: a heap fault
  // when the window goes.
  static_assert(sizeof(T) > 0, "the released window's class must be complete here");
  delete p;
  p = nullptr;
}
}  // namespace

// Fills the table of callbacks through which the room controls reach this window. It must run
// before the controls that get its address are created. Each hook set here checks a QPointer
// first; with the window gone, actions do nothing and queries answer 0 or false.
void CKZClientDlg::FillRoomCtlHost() {
  // Starting from an empty table drops any hook left from an earlier filling.
  m_roomHost = kz::roomctl::CRoomCtlHost{};
  kz::roomctl::BindFrame(m_roomHost, m_pFrame);
  QPointer<CKZClientDlg> self(this);
  m_roomHost.postCommand = [self](UINT id) {
    // Posted, not called directly, so the command runs from the message loop after the control's
    // own handler has returned. A command may therefore close or rebuild the control that sent it.
    if (self) self->PostMessage(WM_COMMAND_POSTED, id, 0);
  };
  m_roomHost.closeMain = [self] {
    if (self) self->PostClose();
  };
  m_roomHost.minimizeMain = [self] {
    if (self) self->showMinimized();
  };
  m_roomHost.winState = [self] { return self ? static_cast<int>(self->m_byWinState) : 0; };
  m_roomHost.maximizeToWorkArea = [self](BOOL on) {
    if (self) self->MaximizeToWorkArea(on);
  };
  m_roomHost.calcNormalRect = [self] {
    if (self) self->CalcNormalRect();
  };
  m_roomHost.setMainDisplayMode = [self](int kind) {
    if (self) self->SetMainDisplayMode(kind);
  };
  m_roomHost.layoutMode = [self] { return self ? static_cast<int>(self->GetLayoutMode()) : 0; };
  // The double test covers the span in ReleaseChildWindows after m_pLayout is reset, when the
  // window still exists but has no layout manager.
  m_roomHost.isCycling = [self] { return self && self->m_pLayout && self->m_pLayout->IsCycling() != 0; };
  m_roomHost.stopCycle = [self] {
    if (self && self->m_pLayout) self->m_pLayout->StopCycleInAllWnds();
  };
  m_roomHost.refreshBulletin = [self] {
    if (self) self->RefreshBulletin();
  };
  m_roomHost.setBulletinText = [self](const QString& text) {
    if (self) self->SetBulletinText(text);
  };
  m_roomHost.isPushToTalk = [self] { return self && self->m_bPushToTalk != 0; };
  m_roomHost.setScreenViewFull = [self](BOOL on) {
    if (self) self->SetScreenViewFull(on);
  };
  m_roomHost.startLocalRecord = [self](int n) { return self ? self->StartLocalRecord(n) : 0; };
  m_roomHost.stopRecord = [self](int n) {
    if (self) self->StopRecodrd(n);
  };
  FillRoomCtlHostMore();
  FillSettingsHost();
}

// Order matters here. The room host is filled before the bars that keep its address, and the
// participant panel exists before CreateChatWindows, whose panel sits on one of its tabs. The
// control bar and status bar are shown at once; the other panels start hidden.
void CKZClientDlg::CreateChildWindows() {
  FillRoomCtlHost();
  m_pLayout.reset(CreateLayoutManager());
  if (m_pLayout) m_pLayout->CreateWindows(this);
  m_pDlgControlBar = CreateControlBar();
  if (m_pDlgControlBar != nullptr && m_pDlgControlBar->Widget() != nullptr) m_pDlgControlBar->Widget()->show();
  CreateDocWindows();
  m_pDlgUserList = CreateUserList();
  if (m_pDlgUserList != nullptr) m_pDlgUserList->ShowPanel(SW_HIDE);
  // A tile may already have been set through SetExtraVideo. Then none is created, and
  // m_pDlgVideoFloatOwned stays null, so the release will not delete a tile this window did not
  // make.
  if (m_pDlgVideoFloat == nullptr) m_pDlgVideoFloat = m_pDlgVideoFloatOwned = CreateVideoFloat();
  if (m_pDlgVideoFloat != nullptr) m_pDlgVideoFloat->ShowWindow(false);
  m_pDlgStatusBar = CreateStatusBar();
  if (m_pDlgStatusBar != nullptr && m_pDlgStatusBar->Widget() != nullptr) m_pDlgStatusBar->Widget()->show();
  m_pDlgFullDock = CreateFullDock();
  Hide(m_pDlgFullDock);
  m_pDlgExpand = CreatePullTab();
  if (m_pDlgExpand != nullptr) m_pDlgExpand->ShowIfFullScreen(SW_HIDE);
  PlaceFullDock();
  m_pDlgFileList = CreateFileList();
  Hide(m_pDlgFileList);
  m_pDlgLocalUp = CreateLocalUp();
  Hide(m_pDlgLocalUp);
  m_pDlgShareSet = CreateScreenShareSet();
  Hide(m_pDlgShareSet);
  m_pDlgTestAVideo = CreateDeviceTest();
  Hide(m_pDlgTestAVideo);
  // The window only borrows this image: the release sets the pointer to null and does not delete
  // it.
  if (m_pBkImage == nullptr) m_pBkImage = g_ConfigManger.LoadPNG(920);
  m_pToast = new CDlgUserlistMsg();
  m_pToast->SetBackground(1108);
  m_pToast->Create(this);
  m_pToast->hide();
  m_pVoiceIncentive = CreateVoiceIncentive();
  Hide(m_pVoiceIncentive);
  CreateRoomCtlWindows();
  CreateChatWindows();
  FillUiHost();
  m_tipsMgr.SetMainWnd(this);
  // The document tool column stands over the window's lower left, where the
  // tips stand: a tip goes to its right.
  m_tipsMgr.SetKeepClear([this] {
    // Evaluated when the tips manager asks, so it follows the column as it is moved, shown or
    // hidden. An empty rectangle means there is nothing to keep clear of.
    QWidget* column = m_pDlgToolBox != nullptr ? m_pDlgToolBox->Widget() : nullptr;
    return column != nullptr && column->isVisible() ? column->frameGeometry() : QRect();
  });
  LOG_DEBUG("init window over");
}

// Takes the children down while the window is still whole. The toolkit's hooks are emptied first,
// so no control can call into a half-released window. The chat windows go before the participant
// panel, because the chat panel is that panel's child and would otherwise be destroyed along with
// it.
void CKZClientDlg::ReleaseChildWindows() {
  ClearUiHost();
  ReleaseDocWindows();
  ReleaseChatWindows();
  ReleaseRoomCtlWindows();
  if (m_pLayout) m_pLayout->DestroyWindows();
  m_pLayout.reset();
  Release(m_pDlgControlBar);
  if (m_pDlgUserList != nullptr) m_pDlgUserList->ClearAllUsers();
  Release(m_pDlgUserList);
  // After a floating swap this may point to a tile owned elsewhere, so it is only cleared. The
  // tile created here is deleted through the owning pointer, whichever tile floats at the moment.
  m_pDlgVideoFloat = nullptr;
  Release(m_pDlgVideoFloatOwned);
  Release(m_pDlgStatusBar);
  // The reference in the loop lets Release set the stored entry itself to null, so the list holds
  // no dangling pointer before it is cleared.
  for (auto& [command, dialog] : m_commandDialogs) Release(dialog);
  m_commandDialogs.clear();
  Release(m_pDlgSysSet);
  Release(m_pDlgDevice);
  Release(m_pDlgChatGroup);
  Release(m_pDlgHouselamp);
  Release(m_pDlgFrame);
  Release(m_pDlgToolBox);
  // The tab's thread must be told to quit while the object still exists, so this precedes the
  // delete.
  if (m_pDlgExpand != nullptr) m_pDlgExpand->QuitThread();
  Release(m_pDlgExpand);
  Release(m_pDlgFullDock);
  Release(m_pDlgFileList);
  Release(m_pDlgLocalUp);
  Release(m_pDlgShareSet);
  Release(m_pDlgReconnect);
  Release(m_pDlgTestAVideo);
  Release(m_pVoiceIncentive);
  Release(m_pToast);
  // The QPointer becomes null by itself on deletion, and deleting null is harmless when the box
  // was never opened or is already gone.
  delete m_pAboutDlg.data();
  m_pSysMenu.reset();
  m_tipsMgr.DestroyTips(m_tipsMgr.CurrentTip());
  m_pBkImage = nullptr;
  LOG_DEBUG("release window over");
}

// Creates the window hidden on first use and returns the same one afterwards; the getters below
// work alike. Calling one has the side effect of building the window, so code that only wants to
// know whether it exists reads the member, as ReloadAllTexts does. A failed creation leaves null
// and is tried again on the next call.
IHouselampView* CKZClientDlg::GetHouselampDlg() {
  if (m_pDlgHouselamp == nullptr) {
    m_pDlgHouselamp = CreateHouselampDlg();
    if (m_pDlgHouselamp != nullptr) m_pDlgHouselamp->ShowDialog(SW_HIDE);
  }
  return m_pDlgHouselamp;
}
IChatGroupView* CKZClientDlg::GetChatGroupDlg() {
  if (m_pDlgChatGroup == nullptr) {
    m_pDlgChatGroup = CreateChatGroupDlg();
    Hide(m_pDlgChatGroup);
  }
  return m_pDlgChatGroup;
}
IDeviceDialogView* CKZClientDlg::GetDeviceDlg() {
  if (m_pDlgDevice == nullptr) {
    m_pDlgDevice = CreateDeviceDlg();
    Hide(m_pDlgDevice);
  }
  return m_pDlgDevice;
}
IDocFrameView* CKZClientDlg::GetDocFrameDlg() {
  if (m_pDlgFrame == nullptr) {
    m_pDlgFrame = CreateDocFrameDlg();
    Hide(m_pDlgFrame);
  }
  return m_pDlgFrame;
}
IToolBoxView* CKZClientDlg::GetToolBoxDlg() {
  if (m_pDlgToolBox == nullptr) {
    m_pDlgToolBox = CreateToolBoxDlg();
    if (m_pDlgToolBox != nullptr) {
      m_pDlgToolBox->ShowDlg(SW_HIDE);
      // Placed only once, at creation, against the monitor's work area. Later calls leave the
      // column where the user has put it.
      if (QWidget* w = m_pDlgToolBox->Widget())
        kz::wnd::MoveWindow(w, kz::app::ToolBoxRect(kz::wnd::ToRECT(MonitorRect(true)), g_fExchangePW));
    }
  }
  return m_pDlgToolBox;
}
IScreenPlayView* CKZClientDlg::GetScreenPlayDlg() {
  return m_pLayout ? m_pLayout->GetScreenPlay() : nullptr;
}
IMediaPlayView* CKZClientDlg::GetMediaPlayDlg() {
  return m_pLayout ? m_pLayout->GetMediaPlay() : nullptr;
}

// =============================================================================
// Participants, bulletin, texts, notices
// =============================================================================

void CKZClientDlg::LoadUserList() {
  XConfManager* conf = m_pFrame != nullptr ? m_pFrame->GetConfManager() : nullptr;
  if (conf == nullptr) return;
  CStringConvert conv;
  int deptCount = 0;
  const ST_DEPT_ITEM* depts = conf->GetDeptList(&deptCount);
  // Repainting is held back while the tree is filled and is switched on again at the end, followed
  // by a single update. A return added between the two would leave the panel frozen.
  if (m_pDlgUserList != nullptr) m_pDlgUserList->SetRedraw(false);
  for (int i = 0; depts != nullptr && i < deptCount && m_pDlgUserList != nullptr; ++i) {
    const ST_DEPT_ITEM& d = depts[i];
    // Department numbers are shifted by ten to make tree keys, so a parent of -1 becomes 9, the
    // mark of a top-level department. Department 3 with parent -1 gets key 13 and goes to the top;
    // department 4 with parent 3 gets key 14 under parent key 13.
    const int parentKey = d.nParentID + 10;
    const int key = d.nDeptID + 10;
    const QString name = conv.GBKToCString(d.szName, sizeof(d.szName));
    // A department whose parent is not in the tree yet is left out.
    if (parentKey == 9) {
      m_pDlgUserList->AddDepartment(key, name);
    } else {
      m_pDlgUserList->AddSubDepartment(parentKey, key, name);
    }
  }
  std::vector<ST_USER_RECORD> users;
  // The loop below indexes users by this count, so GetUserList must supply at least as many
  // records as it returns.
  const int n = conf->GetUserList(users);
  LOG_DEBUG("LoadUserList 当前有%d个用户", n);
  CUserOrderList& order = m_pFrame->GetUserOrderList();
  for (int i = 0; i < n && m_pDlgUserList != nullptr; ++i) {
    ST_USER_RECORD& u = users[static_cast<size_t>(i)];
    // The same shift as for the departments; without it the user would not match the key of the
    // department added above. Only the local record changes.
    u.nDeptID += 10;
    m_pDlgUserList->AddUser(&u);
    // Each set mask bit below the channel count, at most eight, enters the order list under user
    // number plus channel. For user 100 with 3 channels and mask 5, bits 0 and 2 are set, so 100
    // and 102 are touched and 101 is not.
    const int channels = std::min<int>(u.byChannelCount, 8);
    for (int c = 0; c < channels; ++c)
      if (u.byChannelMask & (1 << c)) order.Touch(static_cast<WORD>(u.wUserID + c));
  }
  if (m_pDlgUserList != nullptr) {
    m_pDlgUserList->SetRedraw(true);
    if (m_pDlgUserList->Widget() != nullptr) m_pDlgUserList->Widget()->update();
  }
}

// Pulls the bulletin from the conference and hands it to the notice window. An empty bulletin
// returns early, so it does not erase a notice already shown.
void CKZClientDlg::RefreshBulletin() {
  XConfManager* conf = m_pFrame != nullptr ? m_pFrame->GetConfManager() : nullptr;
  if (conf == nullptr) return;
  char buffer[260] = {};
  // One byte less than the buffer is offered, so the last byte stays zero and the text is
  // terminated even when it fills the space.
  conf->GetBulletin(buffer, sizeof(buffer) - 1);
  if (buffer[0] == '\0') return;
  CStringConvert conv;
  // GetHouselampDlg builds the window if needed, so the first bulletin that is not empty creates
  // it.
  if (IHouselampView* lamp = GetHouselampDlg()) lamp->ApplyNotice(conv.GBKToCString(buffer, sizeof(buffer)), true);
}

void CKZClientDlg::SetBulletinText(const QString& text) {
  if (m_pDlgControlBar != nullptr) m_pDlgControlBar->SetBulletinText(text);
}

// Applies the current language to the title and to the children that exist. It goes through the
// members rather than the creating getters, so a language change does not build windows nobody has
// opened. A new child with texts of its own has to be added here.
void CKZClientDlg::ReloadAllTexts() {
  setWindowTitle(GetLangText(1));
  IChildWindow* children[] = {m_pDlgUserList, m_pDlgFileList, m_pDlgStatusBar, m_pDlgControlBar, m_pDlgDevice};
  for (IChildWindow* c : children)
    if (c != nullptr) c->ReloadTexts();
  if (m_pLayout) m_pLayout->ReloadTexts();
  if (m_pDocTab) m_pDocTab->ReloadTexts();
  IChildWindow* more[] = {m_pDlgFullDock, m_pDlgShareSet, m_pDlgHouselamp, m_pDlgLocalUp};
  for (IChildWindow* c : more)
    if (c != nullptr) c->ReloadTexts();
  for (auto& [command, dialog] : m_commandDialogs)
    if (dialog != nullptr) dialog->ReloadTexts();
  if (m_pDlgChatGroup != nullptr) m_pDlgChatGroup->ReloadTexts();
  // The chat panel is the participant panel's child, not one of mine; it
  // passes the change on to the meeting-sounds pop-up it holds.
  if (m_pDlgChat != nullptr) m_pDlgChat->ReloadTexts();
  if (m_pDlgSystemChat != nullptr) m_pDlgSystemChat->ReloadTexts();
  if (m_pDlgTestAVideo != nullptr) m_pDlgTestAVideo->ReloadTexts();
  // The document component keeps the language it started with until told.
  if (m_pDocManager) m_pDocManager->SetLanguage();
  if (m_pVoiceIncentive != nullptr) m_pVoiceIncentive->ReloadTexts();
  ReloadSettingsTexts();
}

void CKZClientDlg::ShowToast(const QString& text) {
  if (m_pToast == nullptr) return;
  m_pToast->SetText(text);
  const QFontMetrics fm(g_fontDefault);
  const QSize textSize(fm.horizontalAdvance(text), fm.height());
  // The size is that of a single line plus a scaled margin: at a scale of one, a text 200 wide and
  // 20 high gives 250 by 40. It is set before centring, which depends on it.
  m_pToast->resize(textSize.width() + ScalePx(50), textSize.height() + ScalePx(20));
  m_pToast->ShowCenteredOn(this);
  m_pToast->ShowMsg(1);
}

void CKZClientDlg::ShowTips(const QString& text) {
  m_tipsMgr.ShowTips(text);
}

void CKZClientDlg::PopMsg(const QString& title, const QString& text, int countdownSec, int type,
                          std::function<void(int)> onClosed) {
  ShowBox(title, text, countdownSec, type, true, std::move(onClosed));
}

// All message boxes of the window end up here. The call returns at once, so code that depends on
// the answer belongs in onClosed, which receives the dialog's result and may be empty.
void CKZClientDlg::ShowBox(const QString& title, const QString& text, int countdownSec, int type, bool owned,
                           std::function<void(int)> onClosed) {
  auto* box = new CDlgPopMsg(title, text, countdownSec, type, this, true);
  box->SetOwned(owned);
  // Deletion is left to the finished handler alone, so the box stays valid until its result has
  // been passed on.
  box->setAttribute(Qt::WA_DeleteOnClose, false);
  // With this window as the context object, Qt drops the connection when the window is destroyed,
  // so onClosed is not called afterwards. The box is freed by deleteLater because it is still
  // emitting its signal at this point.
  QObject::connect(box, &QDialog::finished, this, [box, onClosed](int result) {
    box->deleteLater();
    if (onClosed) onClosed(result);
  });
  // Shown without a nested loop; the answer comes back through onClosed.
  box->setWindowModality(Qt::WindowModal);
  box->show();
}

void CKZClientDlg::MessageBox(const QString& title, const QString& text, int type,
                              std::function<void(int)> onClosed) {
  // A countdown of 0 is passed, where PopMsg lets its caller choose one.
  PopMsg(title, text, 0, type, std::move(onClosed));
}

void CKZClientDlg::MessageBoxNoOwner(const QString& title, const QString& text, int type,
                                     std::function<void(int)> onClosed) {
  ShowBox(title, text, 0, type, false, std::move(onClosed));
}

int CKZClientDlg::GetBroadcastVideoCount() {
  return m_pDlgUserList != nullptr ? m_pDlgUserList->GetBroadcastVideoCount() : 0;
}
int CKZClientDlg::IsVideoBroadcast(WORD mediaId) {
  return m_pDlgUserList != nullptr ? m_pDlgUserList->IsVideoBroadcast(mediaId) : 0;
}

int CKZClientDlg::GetMainShowCmd() {
  // Tested first because Qt can report a window as minimized and maximized at the same time; a
  // maximized window that was then minimized must answer as minimized.
  if (isMinimized()) return SW_SHOWMINIMIZED;
  if (isMaximized()) return SW_MAXIMIZE;
  return SW_SHOWNORMAL;
}
bool CKZClientDlg::IsMinimized() {
  return isMinimized();
}

void CKZClientDlg::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor(249, 249, 249));
}

QRect CKZClientDlg::MonitorRect(bool workArea) const {
  RECT rc{};
  // The native handle is null until the window has been created on the platform; until then the
  // monitor is found from the widget's geometry.
  const QWindow* handle = windowHandle();
  if (handle != nullptr) {
    CConfigManger::GetMonitorRect(handle, &rc, workArea);
  } else {
    CConfigManger::GetMonitorRect(geometry(), &rc, workArea);
  }
  return kz::wnd::ToQRect(rc);
}
