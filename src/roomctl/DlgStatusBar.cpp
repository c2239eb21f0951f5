/*
 * Turns the host's meeting state and the audio state into button images, captions and visibility,
 * and turns clicks back into calls on the host. The constructor makes the buttons and the volume
 * pop-ups at once; CreatePopups makes the strip, network tip, statistics window and share list
 * later, so code that touches those has to allow for null. Audio levels and mute flags live in
 * m_audio, and MeterTick copies their changes to the buttons and sliders, by timer while something
 * moves and by message while nothing does. Local recording is left to m_record, which works back
 * through hooks given at construction.
 */
#include "roomctl/DlgStatusBar.h"

#include <QCursor>
#include <QDir>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>

#include "Common/AppInfo.h"
#include "Common/ConfigManger.h"
#include "Common/Fonts.h"
#include "Common/SkinStyle.h"
#include "components/media/AudioControl.h"
#include "components/media/MediaEngine.h"
#include "platform/core/Log.h"
#include "platform/core/Tick.h"
#include "platform/widgets/WndBase.h"
#include "roomctl/DlgCallStatistics.h"
#include "roomctl/DlgNetTip.h"
#include "roomctl/DlgPopMenus.h"
#include "roomctl/DlgVolumeControl.h"
#include "roomctl/RoomCtlWidgets.h"
#include "ui/DlgPopSwitch.h"
#include "ui/KzPngButton.h"
#include "ui/UiHost.h"
#include "ui/UiMessages.h"

using namespace kz::roomctl;

// A null host is replaced by m_noHost, so m_host can be dereferenced without a test. m_noHost is
// declared after m_host, so its address is taken before it is constructed: nothing may read
// through m_host until the initialisers have run. The raw pointer is not owned and must stay valid
// as long as the bar uses it; the shared_ptr constructor delegates here and then keeps its own
// reference.
CDlgStatusBar::CDlgStatusBar(QWidget* parent, CRoomCtlHost* host)
    : kz::CWndBase(parent),
      m_host(host != nullptr ? host : &m_noHost),
      m_record(CLocalRecord::Hooks{
          [] { return QDir().exists(g_AppInfo.strRecordPath) || CConfigManger::CreateDirectoryTree(g_AppInfo.strRecordPath); },
          [this] { ShowMessageBox(GetLangText(1), QStringLiteral("录制文件夹不存在,录制失败"), 0, window()); },
          [this] { return m_host->startLocalRecord ? m_host->startLocalRecord(1) : 0; },
          [this] {
            // Host members can be unset, hence the test before the call; the start hook above
            // reports 0 in that case.
            if (m_host->stopRecord) m_host->stopRecord(1);
          },
          [this](bool show) { ShowRecordIndicator(show ? SW_SHOW : SW_HIDE); }}) {
  kz::ui::SetControlId(this, 140);
  // One frame with one slider inside it for the speaker, and the same for the microphone.
  for (int which : {VOLUME_SPEAKER, VOLUME_MIC}) {
    auto* frame = new CDlgPopSwitch(this);
    frame->SetBkImage(908, false);
    frame->Create(this);
    frame->ShowPop(SW_HIDE);
    // Closing is left to HideVolumeIfLeft, so that the cursor can travel from the button to the
    // slider without losing the frame.
    frame->SetAutoHide(false);
    auto* pop = new CDlgVolumeControl(frame);
    pop->Create(frame);
    pop->SetNotify(this, which);
    pop->hide();
    (which == VOLUME_SPEAKER ? m_pSpeakerVolumePop : m_pMicVolumePop) = frame;
    (which == VOLUME_SPEAKER ? m_pSpeakerVolume : m_pMicVolume) = pop;
  }
  // The ids matter beyond this place: Button() finds a button by its id, and OnBtnHover recognises
  // 1048 and 1049 as the ones with a volume pop-up.
  m_btnCamera = MakeButton(1047);
  m_btnMic = MakeButton(1048);
  m_btnSpeaker = MakeButton(1049);
  m_btnDebug = MakeButton(1253);
  m_btnNetSignal = MakeButton(1238);
  m_btnInterjectTip = MakeButton(1053);
  m_btnRecordTip = MakeButton(1052);
  m_btnSpeak = MakeButton(1250);
  m_btnLead = MakeButton(1251);
  m_btnShare = MakeButton(1322);
  m_btnRemoteAssist = MakeButton(1364);

  m_btnCamera->LoadImages(630, 630, 630, 1232, 628, 628, 628);
  // Devices are counted once, here; later changes come in through SetNoCamera and
  // EnableAudioButton.
  if (::GetCameraCount() < 1) m_btnCamera->Enable(FALSE);
  // The last four images of the speaker and microphone buttons are repeated in ShowMeterFrame,
  // which swaps just the first three for a level picture. The two places have to agree, or the
  // other looks would change with the first level frame.
  m_btnSpeaker->LoadImages(712, 712, 712, 1236, 708, 708, 708)->SetHoverNotify(1);
  m_btnMic->LoadImages(674, 674, 674, 1234, 670, 670, 670)->SetHoverNotify(1);
  if (::GetAudioCaptureCount() < 1) m_btnMic->Enable(FALSE);
  if (::GetAudioPlayerCount() < 1) m_btnSpeaker->Enable(FALSE);
  m_btnNetSignal->LoadImages(1032, 1032, 1032, 1032);
  m_btnDebug->LoadImages(692, 0, 694);
  for (CKzPngButton* b : {m_btnInterjectTip, m_btnRecordTip}) {
    const UINT img = b == m_btnInterjectTip ? 676 : 678;
    b->LoadImages(img, img, img, img);
    b->SetTextStyle(1, 0);
    b->SetImageRect(QRect(ScalePx(5), ScalePx(7), ScalePx(16), ScalePx(16)));
    b->SetTextOffset(ScalePx(18), 1);
    b->SetTextColors(RGB(64, 64, 64), RGB(64, 64, 64), RGB(64, 64, 64), RGB(140, 140, 140));
    b->SetBtnFont(g_fontDefault);
    // Disabled, these two act as labels with an icon and take no clicks.
    b->Enable(FALSE);
  }
  m_btnRecordTip->hide();
  m_btnRemoteAssist->LoadImages(680, 684, 682);
  m_btnRemoteAssist->hide();
  m_btnSpeak->LoadImages(654, 654, 644, 0, 634, 634, 632);
  m_btnLead->LoadImages(664, 666, 662, 0, 658, 660, 656);
  m_btnShare->LoadImages(704, 706, 702, 0, 704, 706, 702);
  for (CKzPngButton* b : {m_btnSpeak, m_btnLead, m_btnShare, m_btnRemoteAssist}) {
    b->SetTextStyle(1, 0);
    b->SetTextColors(RGB(34, 34, 34), RGB(34, 34, 34), RGB(34, 34, 34), RGB(140, 140, 140));
  }
  // The same colour that paintEvent fills the bar with, so that no button stands out as a box.
  const COLORREF bk = g_SkinStyle.clrLightBk;
  for (CKzPngButton* b : {m_btnCamera, m_btnMic, m_btnSpeaker, m_btnDebug, m_btnNetSignal, m_btnInterjectTip,
                          m_btnRecordTip, m_btnSpeak, m_btnLead, m_btnShare, m_btnRemoteAssist})
    b->SetBkColor(bk);

  connect(m_btnMic, &QAbstractButton::clicked, this, [this] { OnMic(); });
  connect(m_btnSpeaker, &QAbstractButton::clicked, this, [this] { OnSpeaker(); });
  connect(m_btnCamera, &QAbstractButton::clicked, this, [this] { OnCamera(); });
  connect(m_btnDebug, &QAbstractButton::clicked, this, [this] {
    if (m_host->showDeviceTest) m_host->showDeviceTest();
  });
  connect(m_btnSpeak, &QAbstractButton::clicked, this, [this] {
    if (m_host->applySpeak) m_host->applySpeak();
  });
  connect(m_btnLead, &QAbstractButton::clicked, this, [this] {
    LOG_DEBUG("<点击申请主讲按钮>");
    if (m_host->applyLead) m_host->applyLead();
  });
  // The condition is evaluated later, not here, where m_pSharePop is still null. OnShare takes the
  // result to decide whether a click closes the list.
  m_shareAtPress =
      PopupAtPress(m_btnShare, [this] { return m_pSharePop != nullptr && m_pSharePop->isVisible(); });
  connect(m_btnShare, &QAbstractButton::clicked, this, [this] { OnShare(); });
  connect(m_btnRemoteAssist, &QAbstractButton::clicked, this, [this] { OnRemoteAssist(); });
  connect(m_btnNetSignal, &QAbstractButton::clicked, this, [this] { ShowNetTip(); });
  OnMessage(WM_BTN_HOVER, [this](WPARAM w, LPARAM) -> LRESULT {
    OnBtnHover(static_cast<int>(w));
    return 1;
  });
  OnMessage(WM_VOLUME_CHANGED, [this](WPARAM w, LPARAM l) -> LRESULT {
    // The slider counts downwards from the loudest position: l = 30 is logged as volume 70.
    if (m_audio.OnVolumeChanged(static_cast<int>(w), static_cast<int>(l)))
      LOG_DEBUG("status bar volume: %s %d", w == VOLUME_SPEAKER ? "speaker" : "microphone",
                100 - static_cast<int>(l));
    return 0;
  });
  OnMessage(kCommandMessage, [this](WPARAM w, LPARAM) -> LRESULT {
    // A share-list entry: carried out by the main window while my role allows it.
    const int id = LOWORD(static_cast<std::uintptr_t>(w));
    // An id outside the list is ignored. The presenter's right is asked again at the moment of the
    // choice, because the greyed entries show the role as it was last reported to the bar.
    for (const ShareEntry& e : ShareEntries())
      if (e.id == id && (!e.presenterOnly || Ask(m_host->isLeader)) && m_host->postCommand)
        m_host->postCommand(static_cast<UINT>(id));
    return 0;
  });

  RECT work{};
  CConfigManger::GetMonitorRect(parent ? parent->window()->windowHandle() : nullptr, &work, true);
  const int w = work.right - work.left;
  // At a scale of 1, a work area 1920 wide gives a bar of 1600, while 1000 would give 680 and is
  // raised to 700. A rectangle left at zero ends at 700 too.
  resize(std::max(w - ScalePx(320), ScalePx(700)), ScalePx(44));
  // Comes after the resize, because LayoutButtons places the right-hand buttons from width(). The
  // pop-ups do not exist yet, which ReloadTexts allows for.
  ReloadTexts();
  CheckRecordRight();
  // OnTimer kills this timer at its first tick, so it calls CreatePopups once.
  SetTimer(TIMER_STATUSBAR_CREATE, 2000);
  // The meter polls only while a level sounds; the control tells of the rest.
  OnMessage(WM_AUDIO_STATE_CHANGED, [this](WPARAM, LPARAM) -> LRESULT {
    // Wakes the polling again after MeterTick has stopped its timer and asked the control for
    // notices.
    MeterTick();
    return 0;
  });
}

CDlgStatusBar::~CDlgStatusBar() {
  // The control may be gone already: it is not told; a notice to this window
  // once it is gone finds no receiver.
  KillTimer(TIMER_LEVEL_METER);
  // The strip is missing from these deletes because it is a child of the bar and goes with it.
  delete m_pSharePop;
  // The tip and the statistics window are children of the meeting window, so without these deletes
  // they would outlive the bar. The tip goes first, as it was given a pointer to the statistics
  // window.
  delete m_pNetTip;
  // Its probe thread ends with it.
  delete m_pStatistics;
  delete m_pSpeakerVolumePop;
  delete m_pMicVolumePop;
}

// The id is set as the control id as well, since that is what Button() compares.
CKzPngButton* CDlgStatusBar::MakeButton(int id) {
  auto* b = new CKzPngButton(this, id);
  kz::ui::SetControlId(b, id);
  return b;
}

// Gives null for an id that is not one of the bar's buttons, so the result needs a test.
CKzPngButton* CDlgStatusBar::Button(int id) const {
  for (CKzPngButton* b : {m_btnCamera, m_btnMic, m_btnSpeaker, m_btnDebug, m_btnNetSignal, m_btnInterjectTip,
                          m_btnRecordTip, m_btnSpeak, m_btnLead, m_btnShare, m_btnRemoteAssist})
    if (kz::ui::GetControlId(b) == id) return b;
  return nullptr;
}

// Any value other than VOLUME_SPEAKER selects the microphone; VolumeFrame follows the same rule.
CDlgVolumeControl* CDlgStatusBar::VolumePop(int which) const {
  return which == VOLUME_SPEAKER ? m_pSpeakerVolume : m_pMicVolume;
}

CDlgPopSwitch* CDlgStatusBar::VolumeFrame(int which) const {
  return which == VOLUME_SPEAKER ? m_pSpeakerVolumePop : m_pMicVolumePop;
}

// Runs from the creation timer or from an earlier click on the share button. The share list is
// made last and serves as the mark that the whole set exists, so the later of the two calls
// returns at once.
void CDlgStatusBar::CreatePopups() {
  if (m_pSharePop != nullptr) return;
  if (m_pPopSPL == nullptr) {
    m_pPopSPL = new CDlgPopSPL(this);
    m_pPopSPL->SetBkImage(186, false);
    m_pPopSPL->Create(this);
    m_pPopSPL->hide();
  }
  // Top-level windows of the meeting window, hidden until asked for.
  QWidget* top = window();
  CStatsSources src;
  src.serverAddress = m_host->avServerAddress;
  src.mediaTotals = m_host->mediaTotals;
  src.screenTotals = m_host->screenTotals;
  src.probePort = m_host->probePort;
  m_pStatistics = new CDlgCallStatistics(top, src);
  m_pStatistics->Create(top);
  m_pStatistics->hide();
  m_pNetTip = new CDlgNetTip(top);
  m_pNetTip->Create(top);
  m_pNetTip->hide();
  m_pNetTip->SetStatisticsDlg(m_pStatistics);
  m_pNetTip->SetSuspendVideo(m_host->suspendVideoRecv);
  // Levels reported before the tip existed were kept in m_nNetLevel alone, so the tip has to be
  // given the current one here.
  m_pNetTip->SetLevel(static_cast<short>(m_nNetLevel));
  m_pSharePop = new CDlgPopSwitch(this);
  // Unseen by users: the end-to-end roads tell it from the management menu by it.
  kz::wnd::SetWindowRole(m_pSharePop, "share-list");
  // With the bar as the notify window, a chosen entry arrives in the kCommandMessage handler set
  // up in the constructor.
  m_pSharePop->SetListMode(3)->SetNotifyWnd(this);
  m_pSharePop->SetBkImage(502, false);
  m_pSharePop->Create(this);
  m_pSharePop->ShowPop(SW_HIDE);
  for (const ShareEntry& e : ShareEntries()) m_pSharePop->AddItem(e.id, GetLangText(e.text));
  m_pSharePop->UpdateItems();
  // SetLeadButtonState skips the entries while there is no list, so the role is applied once here.
  if (!Ask(m_host->isLeader))
    for (const ShareEntry& e : ShareEntries())
      if (e.presenterOnly) m_pSharePop->EnableItem(e.id, false);
  LayoutPopSPL();
  LOG_DEBUG("status bar pop-ups created");
}

void CDlgStatusBar::LayoutPopSPL() {
  if (m_pPopSPL == nullptr) return;
  const QRect bar = ScreenRectOf(this);
  // A bar without room (full screen, full video, the remote-screen full view)
  // has no strip: a window of its own, it would stay where the bar was last
  // (an empty geometry is not applied to a shown window).
  if (bar.height() <= 10 || !isVisible()) {
    m_pPopSPL->hide();
    return;
  }
  // The strip straddles the bar's top edge. With g_fExchangePW at 1 and the bar's top at 1000, it
  // covers rows 998 to 1001, because QRect counts both corner points: a height of 4, two rows
  // above the bar and two over it.
  const int above = static_cast<int>(2 * g_fExchangePW);
  m_pPopSPL->setGeometry(QRect(QPoint(bar.left(), bar.top() - above), QPoint(bar.right(), bar.top() + 1)));
  // Shown without activation, so that the keyboard focus stays where it was; a strip already on
  // screen is just moved.
  if (m_pPopSPL->isHidden()) m_pPopSPL->ShowDlg(SW_SHOWNOACTIVATE);
}

// The strip and the tip are placed in screen coordinates and do not follow the bar by themselves.
// The tip is placed again if it is open, so a move does not bring up a closed one.
void CDlgStatusBar::moveEvent(QMoveEvent* e) {
  kz::CWndBase::moveEvent(e);
  LayoutPopSPL();
  if (m_pNetTip != nullptr && m_pNetTip->isVisible()) ShowNetTip();
}

// --- layout and painting --------------------------------------------------------------

void CDlgStatusBar::LayoutButtons() {
  // Unscaled positions: the icons start at 21, 52, 83, 114 and 145, each 20 wide, so the last one
  // ends at 165.
  int x = 21;
  for (CKzPngButton* b : {m_btnCamera, m_btnMic, m_btnSpeaker, m_btnDebug, m_btnNetSignal}) {
    b->MoveWindow(ScalePx(x), ScalePx(11), ScalePx(20), ScalePx(22));
    x += 31;
  }
  // 203 plus 110 is 313, where the recording indicator starts; widening this one means moving the
  // other.
  m_btnInterjectTip->MoveWindow(ScalePx(203), ScalePx(15), ScalePx(110), ScalePx(20));
  m_btnRecordTip->MoveWindow(ScalePx(313), ScalePx(15), ScalePx(80), ScalePx(20));
  // Each layout pass decides this afresh from the host's state and the local recording, replacing
  // what ShowRecordIndicator set before.
  m_btnRecordTip->setVisible(Ask(m_host->recordState) != 0 || m_record.IsRecording());
  const bool en = EnglishUi();
  // Must be the font that ReloadTexts gives the buttons, or the measured captions would not match
  // the drawn ones. The lower limit of 1 is there because QFont takes no pixel size of zero or
  // less.
  QFont font = g_fontDefault;
  if (en) font.setPixelSize(std::max(1, font.pixelSize() - 1));
  const QFontMetrics fm(font);
  int right = width();
  // A caption longer than the usual width widens its button, so that it keeps
  // a gap before the next button's icon instead of being cut.
  auto place = [&](CKzPngButton* b, int w, int offset) {
    // For a width of 90 and an offset of 34 at a scale of 1, a caption 30 pixels wide needs 74 and
    // the button stays at 90, while a caption of 70 makes it 114.
    const int px = std::max(ScalePx(w), ScalePx(offset + 10) + fm.horizontalAdvance(b->text()));
    right -= px;
    b->MoveWindow(right, ScalePx(1), px, ScalePx(43));
    b->SetTextOffset(ScalePx(offset), 0);
  };
  // Placed from the right edge leftwards, each call moving the edge for the next. Remote
  // assistance comes last, so it leaves no hole among the others while it is hidden.
  place(m_btnShare, 90, 34);
  place(m_btnSpeak, en ? 115 : 100, en ? 32 : 28);
  place(m_btnLead, en ? 105 : 100, en ? 34 : 32);
  place(m_btnRemoteAssist, en ? 115 : 110, en ? 30 : 28);
}

void CDlgStatusBar::resizeEvent(QResizeEvent* e) {
  kz::CWndBase::resizeEvent(e);
  LayoutButtons();
  // Its strip follows its height as it follows its place.
  LayoutPopSPL();
}

void CDlgStatusBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), ColorFromRef(g_SkinStyle.clrLightBk));
  p.setPen(QColor(153, 153, 153));
  // The divider stands between the signal icon, which ends at 165, and the interjection indicator,
  // which starts at 203.
  p.drawLine(ScalePx(184), ScalePx(15), ScalePx(184), ScalePx(29));
}

bool CDlgStatusBar::PreTranslateKey(QKeyEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  const int k = event->key();
  // Qt reports the main Enter key as Key_Return and the keypad's as Key_Enter, so both are listed.
  return k == Qt::Key_Escape || k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Space || k == Qt::Key_F1;
}

void CDlgStatusBar::ReloadTexts() {
  QFont f = g_fontDefault;
  if (EnglishUi()) f.setPixelSize(std::max(1, f.pixelSize() - 1));
  for (CKzPngButton* b : {m_btnSpeak, m_btnLead, m_btnShare, m_btnRemoteAssist}) b->SetBtnFont(f);
  RefreshLeadState();
  LayoutButtons();
  if (m_pSharePop != nullptr) {
    for (const ShareEntry& e : ShareEntries()) m_pSharePop->SetItemText(e.id, GetLangText(e.text));
    m_pSharePop->Redraw(false);
  }
  if (m_pNetTip != nullptr) m_pNetTip->ReloadTexts();
  if (m_pStatistics != nullptr) m_pStatistics->update();
  UpdateSpeakButton();
  UpdateInterjectTip();
  UpdateRemoteControlButton();
  m_btnShare->SetText(GetLangText(2953));
  m_btnRecordTip->SetText(GetLangText(742));
  // These tips depend on the state of the toggle, so the text ids have to match the pairs used in
  // OnCamera, OnMic and OnSpeaker.
  m_btnCamera->SetTipText(GetLangText(m_btnCamera->GetChecked() ? 988 : 985));
  m_btnMic->SetTipText(GetLangText(m_audio.MicMute() ? 2707 : 2704));
  m_btnSpeaker->SetTipText(GetLangText(m_audio.SpeakerMute() ? 2713 : 2710));
  m_btnNetSignal->SetTipText(GetLangText(1084));
  m_btnDebug->SetTipText(GetLangText(2647));
}

// --- audio ------------------------------------------------------------------------------

void CDlgStatusBar::SetAudioControl(void* audioControl) {
  LOG_DEBUG("<SetAudioControl 开始设置和获取音频参数1>");
  // The pointer must really be an IAudioControl, as a cast from void* checks nothing.
  m_audio.Bind(static_cast<IAudioControl*>(audioControl));
  MeterTick();
  // Set outright, because MeterTick does nothing while the bar is hidden and otherwise passes on
  // just what has changed.
  if (audioControl != nullptr) {
    m_pMicVolume->SetValue(m_audio.MicVolume());
    m_pSpeakerVolume->SetValue(m_audio.SpeakerVolume());
    m_btnSpeaker->SetChecked(m_audio.SpeakerMute());
    m_btnMic->SetChecked(m_audio.MicMute());
  }
  LOG_DEBUG("<SetAudioControl 结束设置和获取音频参数4>");
}

// While a device is muted its level frames are dropped, which leaves the images as they are until
// sound is on again.
void CDlgStatusBar::ShowMeterFrame(bool microphone) {
  if (microphone) {
    if (m_audio.MicMute()) return;
    const UINT img = MicMeterImage(m_audio.MicFrame());
    m_btnMic->LoadImages(img, img, img, 1234, 670, 670, 670);
    m_btnMic->Refresh();
  } else {
    if (m_audio.SpeakerMute()) return;
    const UINT img = SpeakerMeterImage(m_audio.SpeakerFrame());
    m_btnSpeaker->LoadImages(img, img, img, 1236, 708, 708, 708);
    m_btnSpeaker->Refresh();
  }
}

void CDlgStatusBar::OnTimer(UINT id) {
  switch (id) {
    case TIMER_LEVEL_METER:
      MeterTick();
      break;
    case TIMER_SPEAKER_VOLUME_HIDE:
      HideVolumeIfLeft(VOLUME_SPEAKER);
      break;
    case TIMER_MIC_VOLUME_HIDE:
      HideVolumeIfLeft(VOLUME_MIC);
      break;
    case TIMER_STATUSBAR_CREATE:
      KillTimer(TIMER_STATUSBAR_CREATE);
      CreatePopups();
      break;
    default:
      break;
  }
}

// Polls m_audio and applies what changed. Once it is at rest, the timer stops and the control is
// asked to report the next change, which comes back here as WM_AUDIO_STATE_CHANGED. A hidden bar
// or a missing control stops the timer too; showEvent and SetAudioControl start the cycle again.
void CDlgStatusBar::MeterTick() {
  if (!isVisible() || m_audio.Control() == nullptr) {
    KillTimer(TIMER_LEVEL_METER);
    return;
  }
  auto apply = [this](const CAudioState::Changes& c) {
    if (c.speakerMute) m_btnSpeaker->SetChecked(m_audio.SpeakerMute());
    if (c.micMute) m_btnMic->SetChecked(m_audio.MicMute());
    if (c.speakerFrame) ShowMeterFrame(false);
    if (c.micFrame) ShowMeterFrame(true);
    if (c.speakerVolume) m_pSpeakerVolume->SetValue(m_audio.SpeakerVolume());
    if (c.micVolume) m_pMicVolume->SetValue(m_audio.MicVolume());
  };
  apply(m_audio.Poll());
  if (m_audio.AtRest()) {
    KillTimer(TIMER_LEVEL_METER);
    m_audio.WatchChanges(GetSafeHwnd());
    // A change between that poll and the request would wait for the next one.
    apply(m_audio.Poll());
  }
  // Reached with the state moving, either still or again after the second poll. A running timer is
  // left alone, so that notices between ticks do not restart its 200 ms.
  if (!m_audio.AtRest() && !IsTimerActive(TIMER_LEVEL_METER)) SetTimer(TIMER_LEVEL_METER, 200);
}

// The strip is a window of its own: it goes and comes with the bar (the
// meeting window hides while its desktop is shared).
void CDlgStatusBar::showEvent(QShowEvent* e) {
  kz::CWndBase::showEvent(e);
  // The timer was stopped while the bar was hidden, so this poll catches up with what changed
  // meanwhile and resumes the meter if needed.
  MeterTick();
  LayoutPopSPL();
}

void CDlgStatusBar::hideEvent(QHideEvent* e) {
  kz::CWndBase::hideEvent(e);
  KillTimer(TIMER_LEVEL_METER);
  if (m_pPopSPL != nullptr) m_pPopSPL->hide();
}

void CDlgStatusBar::OnBtnHover(int ctrlId) {
  if (ctrlId != 1049 && ctrlId != 1048) return;
  const int which = ctrlId == 1049 ? VOLUME_SPEAKER : VOLUME_MIC;
  CKzPngButton* btn = ctrlId == 1049 ? m_btnSpeaker : m_btnMic;
  CDlgVolumeControl* pop = VolumePop(which);
  CDlgPopSwitch* frame = VolumeFrame(which);
  // The volume is read on opening, so that the slider starts from the current value.
  pop->SetValue(m_audio.ReadVolume(which));
  const VolumeRects r = VolumePopRects(ScreenRectOf(btn), g_fExchangePW);
  frame->MoveWindow(r.frame.x(), r.frame.y(), r.frame.width(), r.frame.height());
  frame->ShowPop(SW_SHOW);
  // The slider sits in the frame, which is its parent window.
  pop->MoveWindow(r.slider.x() - r.frame.x(), r.slider.y() - r.frame.y(), r.slider.width(), r.slider.height());
  pop->show();
  m_audio.SetPopShown(which, true);
  // Every 100 ms HideVolumeIfLeft checks whether the cursor is still there, and it ends this timer
  // once the pop-up is closed.
  SetTimer(which == VOLUME_SPEAKER ? TIMER_SPEAKER_VOLUME_HIDE : TIMER_MIC_VOLUME_HIDE, 100);
}

void CDlgStatusBar::HideVolumeIfLeft(int which) {
  CKzPngButton* btn = which == VOLUME_SPEAKER ? m_btnSpeaker : m_btnMic;
  CDlgPopSwitch* frame = VolumeFrame(which);
  // The button and the frame both count as inside, so crossing from one to the other keeps the
  // slider open.
  if (InVolumeZone(QCursor::pos(), ScreenRectOf(btn), frame->frameGeometry())) return;
  VolumePop(which)->hide();
  frame->ShowPop(SW_HIDE);
  m_audio.SetPopShown(which, false);
  KillTimer(which == VOLUME_SPEAKER ? TIMER_SPEAKER_VOLUME_HIDE : TIMER_MIC_VOLUME_HIDE);
}

void CDlgStatusBar::OnMic() {
  const int mute = m_audio.ToggleMicMute();
  m_btnMic->SetChecked(mute);
  m_btnMic->SetTipText(GetLangText(mute ? 2707 : 2704));
  // Also passes the dock microphone state to the host again.
  UpdateSpeakButton();
}

void CDlgStatusBar::OnSpeaker() {
  const int mute = m_audio.ToggleSpeakerMute();
  m_btnSpeaker->SetChecked(mute);
  m_btnSpeaker->SetTipText(GetLangText(mute ? 2713 : 2710));
}

// A checked camera button means the cameras are off. A click on a checked one therefore unchecks
// it, shows tip 985 and calls setAllCameras with true.
void CDlgStatusBar::OnCamera() {
  const bool wasOff = m_btnCamera->GetChecked() != 0;
  m_btnCamera->SetChecked(!wasOff);
  m_btnCamera->SetTipText(GetLangText(wasOff ? 985 : 988));
  if (m_host->setAllCameras) m_host->setAllCameras(wasOff);
}

// Brings the button in line with a change made elsewhere. Unlike OnCamera it does not call the
// host, so a report from there cannot turn into a new command.
void CDlgStatusBar::SetCameraState(bool on) {
  if ((m_btnCamera->GetChecked() == 0) == on) return;
  m_btnCamera->SetChecked(!on);
  m_btnCamera->SetTipText(GetLangText(on ? 985 : 988));
}

void CDlgStatusBar::SetNoCamera(int noCamera) {
  m_btnCamera->Enable(noCamera == 0);
}

void CDlgStatusBar::EnableAudioButton(int microphone, int enable) {
  (microphone ? m_btnMic : m_btnSpeaker)->Enable(enable != 0);
}

void CDlgStatusBar::OnFullScreenCommand(int kind) {
  // 1 acts as the microphone button and 3 as the speak button; other kinds are ignored.
  if (kind == 1)
    OnMic();
  else if (kind == 3 && m_host->applySpeak)
    m_host->applySpeak();
}

// --- meeting buttons -------------------------------------------------------------------------

void CDlgStatusBar::UpdateSpeakButton() {
  const BYTE state = Ask(m_host->mySpeakState);
  const SpeakLook look = SpeakButtonLook(state);
  if (look.speakingImages) {
    const QImage* n = g_ConfigManger.LoadScaledPNG(642);
    // Both branches set the full row of seven images, so nothing of the previous look remains
    // after a switch.
    m_btnSpeak->SetImages(n, n, g_ConfigManger.LoadScaledPNG(640), nullptr, nullptr, nullptr, nullptr);
  } else {
    m_btnSpeak->LoadImages(654, 654, 644, 0, 634, 634, 632);
  }
  m_btnSpeak->SetText(GetLangText(look.caption));
  m_btnSpeak->SetChecked(look.checked);
  if (m_host->setDockMicState) m_host->setDockMicState(look.dockMicState);
}

// Push-to-talk counts as active if either the local tag or the host says so. SetPushToTalkTag just
// stores the tag, so this has to be called afterwards for the caption to follow.
void CDlgStatusBar::UpdateInterjectTip() {
  const BYTE state = Ask(m_host->mySpeakState);
  const bool allowed = Ask(m_host->isInterjectAllowed, true);
  m_btnInterjectTip->SetText(
      GetLangText(InterjectTipText(state, allowed, m_bTalkIndicator != 0 || Ask(m_host->isPushToTalk))));
}

// The argument is not used: both updates ask the host, which must already hold the new state when
// this is called.
void CDlgStatusBar::RefreshSpeakButtons(BYTE /*speakState*/) {
  UpdateSpeakButton();
  UpdateInterjectTip();
}

// A look without change keeps the caption and check mark, but the presenter's share entries are
// still updated: they are enabled for state 2 and greyed for the others.
void CDlgStatusBar::SetLeadButtonState(BYTE leadState) {
  const LeadLook look = LeadButtonLook(leadState, IsAdmin());
  if (look.change) {
    m_btnLead->SetText(GetLangText(look.caption));
    m_btnLead->SetChecked(look.checked);
    LayoutButtons();  // the new caption may need more room
  }
  if (m_pSharePop != nullptr)
    for (const ShareEntry& e : ShareEntries())
      if (e.presenterOnly) m_pSharePop->EnableItem(e.id, leadState == 2);
}

void CDlgStatusBar::RefreshLeadState() {
  SetLeadButtonState(Ask(m_host->myLeadState));
}

void CDlgStatusBar::UpdateRemoteControlButton() {
  const RemoteLook look = RemoteAssistLook(Ask(m_host->remoteControlState));
  m_btnRemoteAssist->setVisible(look.visible);
  // A hidden button keeps its old caption and images; they are set when it is next shown.
  if (look.visible) {
    m_btnRemoteAssist->SetText(GetLangText(look.caption));
    m_btnRemoteAssist->LoadImages(look.normal, look.pressed, look.hover);
  }
  m_btnRemoteAssist->update();
}

void CDlgStatusBar::OnShare() {
  // A click before the pop-ups' own time (2 s after the bar) is not lost.
  if (m_pSharePop == nullptr) CreatePopups();
  // A list that was open when the button was pressed counts as open even if it has closed since;
  // otherwise the same click would open it again.
  if (m_shareAtPress.Take() || m_pSharePop->isVisible()) {
    m_pSharePop->ShowPop(SW_HIDE);
    LOG_DEBUG("share list closed by a click");
    return;
  }
  const QRect rc = ShareListRect(ScreenRectOf(m_btnShare), WorkAreaOf(this), m_pSharePop->GetRowCount(),
                                 EnglishUi(), g_fExchangePW);
  m_pSharePop->MoveWindow(rc.x(), rc.y(), rc.width(), rc.height());
  m_pSharePop->ShowPop(SW_SHOW);
  m_pSharePop->SetTopMost(true);
  m_pSharePop->Redraw(true);
  LOG_DEBUG("share list opened by a click");
}

void CDlgStatusBar::OnRemoteAssist() {
  const int state = Ask(m_host->remoteControlState);
  // State 1 just opens the full view of the remote screen and leaves the session alone. In the
  // other states a click ends the sharing first and then answers the control request with 0.
  if (state == 1) {
    if (m_host->setScreenViewFull) m_host->setScreenViewFull(TRUE);
    return;
  }
  if (m_host->stopScreenShare) m_host->stopScreenShare();
  if (m_host->responseControl) m_host->responseControl(0);
}

void CDlgStatusBar::SetNetQuality(int level) {
  // The level starts at 2, so a first report of 2 keeps the image loaded in the constructor.
  if (level != m_nNetLevel) {
    m_nNetLevel = level;
    const UINT img = NetSignalImage(level);
    m_btnNetSignal->LoadImages(img, img, img, img, img);
    m_btnNetSignal->Refresh();
    if (m_pNetTip != nullptr) m_pNetTip->SetLevel(static_cast<short>(level));
  }
  // Checked at each report, even with the level unchanged. The tick is stored after the tip was
  // really shown, so an attempt that failed does not use up the waiting time.
  if (ShouldAutoNetTip(level, g_AppInfo.bSmartAdjust != 0, g_AppInfo.bNetAutoPrompt != 0, GetTickCount(),
                       m_dwLastNetTipTick) &&
      ShowNetTip())
    m_dwLastNetTipTick = GetTickCount();
}

bool CDlgStatusBar::ShowNetTip() {
  CDlgNetTip* tip = m_pNetTip;
  if (tip == nullptr) return false;
  const QRect r = ScreenRectOf(m_btnNetSignal);
  if (r.isEmpty() || r.x() < 0 || r.y() < 0 || !m_btnNetSignal->isVisible()) return false;
  const int h = tip->NeededHeight();
  // The height is asked first because the top depends on it. At a scale of 1, an icon at 500, 1000
  // and a height of 120 put the tip at 505, 850, which leaves 30 above the icon.
  kz::wnd::MoveWindow(tip, r.x() + 5, r.y() - h - ScalePx(30), ScalePx(215), h);
  tip->show();
  // Already open, it may stand behind another window: it comes forward.
  tip->raise();
  return true;
}

// --- recording ----------------------------------------------------------------------------------

int CDlgStatusBar::StartLocalRecord() {
  return m_record.Start();
}
void CDlgStatusBar::StopLocalRecord() {
  m_record.Stop();
}
void CDlgStatusBar::StopRecordIfRunning() {
  m_record.StopIfRunning();
}
void CDlgStatusBar::SuspendRecord() {
  m_record.Suspend();
}
void CDlgStatusBar::ResumeRecord() {
  m_record.Resume();
}
void CDlgStatusBar::CheckRecordRight() {
  // Also runs in the constructor, so the host should be able to answer both questions before the
  // bar is made.
  m_record.CheckRight(IsAdmin(), Ask(m_host->isRecordAllowed));
}
void CDlgStatusBar::ShowRecordIndicator(int showCmd) {
  // Any command other than SW_HIDE shows the indicator; the next LayoutButtons decides again.
  m_btnRecordTip->setVisible(showCmd != SW_HIDE);
}
