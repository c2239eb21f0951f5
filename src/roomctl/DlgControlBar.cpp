/*
 * Lays out and runs the two-row bar at the top of the meeting window: title, clock, lock label and
 * window buttons above, layout, monitoring and management buttons below. Clicks go to the hooks in
 * CRoomCtlHost or open pop-ups that CreatePopups makes by a timer, or earlier if a click needs
 * them. Menu choices come back as kCommandMessage and are checked against the present rights
 * before they are posted on. State such as rights, lock and recording is asked from the host when
 * needed, while the main mode is kept in m_nMainMode.
 */
#include "roomctl/DlgControlBar.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include "Common/AppInfo.h"
#include "Common/ConfigManger.h"
#include "Common/SkinStyle.h"
#include "platform/core/Log.h"
#include "platform/core/Tick.h"
#include "platform/widgets/WndBase.h"
#include "roomctl/DlgBullBoardStand.h"
#include "roomctl/DlgConfLayout.h"
#include "roomctl/RoomCtlWidgets.h"
#include "ui/DlgPopMsg.h"
#include "ui/DlgPopSwitch.h"
#include "ui/KzPngButton.h"
#include "ui/StaticImage.h"
#include "ui/TransparentStatic.h"
#include "ui/UiHost.h"

using namespace kz::roomctl;

// With no host given, m_host points to the bar's own m_noHost, so it is not tested for null below.
// Its separate hooks may still be empty and are tested before they are called.
CDlgControlBar::CDlgControlBar(QWidget* parent, CRoomCtlHost* host)
    : kz::CWndBase(parent), m_host(host != nullptr ? host : &m_noHost) {
  kz::ui::SetControlId(this, 134);
  m_logo = new CStaticImage(this);
  m_logo->SetBkColor(RGB(51, 51, 51));
  if (g_ConfigManger.IsSelfLog()) {
    // SetImage is given this picture's address, so it is static and outlives the constructor. If
    // the logo file cannot be read, the built-in picture takes its place.
    static QImage selfLogo;
    selfLogo = QImage(QStringLiteral("%1/logo/logo%2/logo3.png")
                          .arg(QCoreApplication::applicationDirPath())
                          .arg(g_ConfigManger.GetSkinIndex()));
    m_logo->SetImage(selfLogo.isNull() ? g_ConfigManger.LoadScaledPNG(262) : &selfLogo);
  } else {
    m_logo->SetImage(g_ConfigManger.LoadScaledPNG(262));
  }
  auto label = [this](int id, bool big) {
    auto* l = new CTransparentStatic(this, id);
    l->SetAlignLeft()->SetLineAlignment(1);
    if (big) {
      l->SetFontSizeAdd(2);
      l->SetTextColor(RGB(255, 255, 255));
    }
    return l;
  };
  m_lblTitle = label(1037, true);
  m_lblClock = label(1291, true);
  m_lblLock = label(1339, true);
  m_lblHint = label(1363, false);
  m_lblHint->SetTextColor(RGB(102, 102, 102));
  // These texts last until SetRoomTitle and the first clock tick replace them.
  m_lblTitle->SetWindowText(QStringLiteral("岫衡云-会议室名称"));
  m_lblClock->SetWindowText(QStringLiteral("-00:00"));
  m_lblLock->hide();

  m_btnService = MakeButton(1251);
  m_btnSetting = MakeButton(1041);
  m_btnMin = MakeButton(1039);
  m_btnMax = MakeButton(1040);
  m_btnClose = MakeButton(1036);
  m_btnFullScreen = MakeButton(1034);
  m_btnLayout = MakeButton(1305);
  m_btnMonitor = MakeButton(1051);
  m_btnManage = MakeButton(1035);
  m_btnMin->LoadImages(924, 924, 926);
  m_btnMax->LoadImages(936, 936, 938, 0, 932, 932, 934);
  m_btnClose->LoadImages(928, 928, 930);
  m_btnSetting->LoadImages(940, 940, 942);
  m_btnService->LoadImages(274, 274, 272);
  m_btnLayout->LoadImages(302, 304, 300);
  m_btnMonitor->LoadImages(724, 726, 722, 720, 716, 718, 714);
  m_btnManage->LoadImages(242, 244, 240, 0, 242, 244, 240);
  m_btnFullScreen->LoadImages(234, 234, 232);
  for (CKzPngButton* b : {m_btnMin, m_btnMax, m_btnClose, m_btnSetting, m_btnService})
    b->SetBkColor(RGB(51, 51, 51));
  for (CKzPngButton* b : {m_btnLayout, m_btnMonitor, m_btnManage, m_btnFullScreen})
    b->SetBkColor(RGB(221, 221, 221));
  m_btnService->SetTextStyle(1, 0);
  m_btnService->SetTextOffset(ScalePx(32), 2);
  m_btnService->SetTextColors(RGB(255, 255, 255), RGB(57, 138, 241), RGB(255, 255, 255), RGB(140, 140, 140));
  for (CKzPngButton* b : {m_btnLayout, m_btnMonitor, m_btnManage}) {
    b->SetTextStyle(1, 0);
    b->SetTextOffset(ScalePx(32), 0);
    b->SetTextColors(RGB(34, 34, 34), RGB(34, 34, 34), RGB(34, 34, 34), RGB(140, 140, 140));
  }
  m_btnFullScreen->SetTipText(GetLangText(907));
  // Without a hot line number there is nothing for this button to show, so it is hidden.
  m_btnService->setVisible(!g_AppInfo.strHotLine.isEmpty());

  connect(m_btnClose, &QAbstractButton::clicked, this, [this] {
    if (m_host->closeMain) m_host->closeMain();
  });
  connect(m_btnMax, &QAbstractButton::clicked, this, [this] { OnMaximize(); });
  connect(m_btnMin, &QAbstractButton::clicked, this, [this] { OnMinimize(); });
  connect(m_btnSetting, &QAbstractButton::clicked, this, [this] {
    if (m_host->showSysSet) m_host->showSysSet();
  });
  connect(m_btnFullScreen, &QAbstractButton::clicked, this, [this] {
    if (m_host->postCommand) m_host->postCommand(ID_FULLSCREEN);
  });
  // Remembers whether the pop-up was open when the button was pressed. A pop-up may hide itself at
  // the press, before the click arrives, and the click would then open it again instead of closing
  // it.
  m_layoutAtPress =
      PopupAtPress(m_btnLayout, [this] { return m_pConfLayout != nullptr && m_pConfLayout->isVisible(); });
  m_manageAtPress =
      PopupAtPress(m_btnManage, [this] { return m_pManageList != nullptr && m_pManageList->isVisible(); });
  connect(m_btnLayout, &QAbstractButton::clicked, this, [this] { OnMeetLayout(); });
  connect(m_btnMonitor, &QAbstractButton::clicked, this, [this] { OnMeetingMonitor(); });
  connect(m_btnManage, &QAbstractButton::clicked, this, [this] { OnMeetManage(); });
  connect(m_btnService, &QAbstractButton::clicked, this, [this] { OnHotLine(); });
  // Receives what PostCommand posts; the command id is in the low word of the first parameter.
  OnMessage(kCommandMessage, [this](WPARAM w, LPARAM) -> LRESULT {
    OnCommand(LOWORD(static_cast<std::uintptr_t>(w)));
    return 0;
  });

  // The texts come before LayoutControls, because the places of the title, clock and lock label
  // depend on their text widths.
  ReloadTexts();
  RECT work{};
  CConfigManger::GetMonitorRect(parent ? parent->window()->windowHandle() : nullptr, &work, true);
  const int w = work.right - work.left;
  // Takes the width of the monitor's work area, or 1280 when that rectangle comes back empty.
  resize(w > 0 ? w : 1280, ScalePx(70));
  LayoutControls();
  UpdateRightsState();
  SetTimer(TIMER_CTRLBAR_CREATE, 2000);
}

CDlgControlBar::~CDlgControlBar() {
  delete m_pManageList;
  delete m_pConfLayout;
  delete m_pBullBoard;
}

CKzPngButton* CDlgControlBar::MakeButton(int id) {
  auto* b = new CKzPngButton(this, id);
  kz::ui::SetControlId(b, id);
  return b;
}

// Finds a button by its control id; an id that belongs to none of them gives null.
CKzPngButton* CDlgControlBar::Button(int id) const {
  for (CKzPngButton* b : {m_btnService, m_btnSetting, m_btnMin, m_btnMax, m_btnClose, m_btnFullScreen,
                          m_btnLayout, m_btnMonitor, m_btnManage})
    if (kz::ui::GetControlId(b) == id) return b;
  return nullptr;
}

QString CDlgControlBar::TitleText() const {
  return m_lblTitle->GetWindowText();
}
QString CDlgControlBar::ClockText() const {
  return m_lblClock->GetWindowText();
}
// Asks for the label's own hidden flag, so the answer is right even while the bar or its window is
// not on the screen. IsHintShown does the same.
bool CDlgControlBar::IsLockShown() const {
  return !m_lblLock->isHidden();
}
bool CDlgControlBar::IsHintShown() const {
  return !m_lblHint->isHidden();
}

// Collects the rights afresh at each call and stores nothing, so a changed role counts from the
// next check on.
RightsState CDlgControlBar::Rights() const {
  RightsState r;
  r.admin = Ask(m_host->isAdmin);
  r.leader = Ask(m_host->isLeader);
  r.serverRecord = g_bServerRecord != 0;
  r.recordAllowed = Ask(m_host->isRecordAllowed);
  r.recordState = Ask(m_host->recordState);
  r.h323 = Ask(m_host->isH323Enabled);
  return r;
}

// The monitoring caption set here is the one for the idle state. RefreshManageMenu has to follow
// it, because UpdateRightsState then picks the caption that fits the button's checked state.
void CDlgControlBar::ReloadTexts() {
  m_lblLock->SetWindowText(GetLangText(2917));
  if (m_host->roomName) SetRoomTitle(m_host->roomName(), m_nRoomId);
  m_btnService->SetText(GetLangText(2080));
  m_lblHint->SetWindowText(GetLangText(2251) + GetLangText(1087));
  m_btnManage->SetText(GetLangText(2728));
  m_btnMonitor->SetText(GetLangText(2878));
  m_btnLayout->SetText(GetLangText(868));
  if (m_pConfLayout != nullptr) m_pConfLayout->ReloadTexts();
  RefreshManageMenu();
  m_btnFullScreen->SetTipText(GetLangText(907));
}

// The room id is kept so that ReloadTexts can build the title again in another language.
void CDlgControlBar::SetRoomTitle(const QString& roomName, int roomId) {
  m_nRoomId = roomId;
  m_strTitle = FormatRoomTitle(GetLangText(1), roomName, roomId);
  m_lblTitle->SetWindowText(m_strTitle);
  LayoutTitleRow();
}

// Needed after a change of the title or clock text, since a wider text pushes the labels to its
// right along.
void CDlgControlBar::LayoutTitleRow() {
  PlaceTitleLabels();
  m_lblLock->setVisible(Ask(m_host->isConfLocked));
  update();
}

// Title, clock and lock label follow each other. Our text widths are exact
// (no margin around the text), so the labels do not overlap each other's text.
void CDlgControlBar::PlaceTitleLabels() {
  // At scale 1, a title 200 wide puts the clock at 40 + 200 + 2 = 242, and a clock 50 wide puts
  // the lock label at 242 + 50 + 8 = 300.
  const int tw = m_lblTitle->GetTextWidth();
  m_lblTitle->setGeometry(ScalePx(40), ScalePx(2), tw, ScalePx(26));
  const int cx = ScalePx(40) + tw + ScalePx(2);
  const int cw = m_lblClock->GetTextWidth();
  m_lblClock->setGeometry(cx, ScalePx(2), cw, ScalePx(26));
  m_lblLock->setGeometry(cx + cw + ScalePx(8), ScalePx(2), ScalePx(60), ScalePx(26));
}

// The buttons are placed from the right edge. At scale 1 and width 1280 the close button starts at
// 1240, maximise at 1200, minimise at 1160, settings at 1120 and service at 1030; in the lower row
// management starts at 1180, monitoring at 1074 and layout at 968. Changing one width means moving
// the buttons to its left.
void CDlgControlBar::LayoutControls() {
  const int W = width(), H = height();
  m_logo->setGeometry(ScalePx(10), ScalePx(5), ScalePx(22), ScalePx(19));
  PlaceTitleLabels();
  m_btnClose->MoveWindow(W - ScalePx(40), 0, ScalePx(40), ScalePx(30));
  m_btnMax->MoveWindow(W - ScalePx(80), 0, ScalePx(40), ScalePx(30));
  m_btnMin->MoveWindow(W - ScalePx(120), 0, ScalePx(40), ScalePx(30));
  m_btnSetting->MoveWindow(W - ScalePx(160), 0, ScalePx(40), ScalePx(30));
  m_btnService->MoveWindow(W - ScalePx(250), 0, ScalePx(90), ScalePx(30));
  m_btnManage->MoveWindow(W - ScalePx(100), ScalePx(31), ScalePx(100), ScalePx(38));
  m_btnMonitor->MoveWindow(W - ScalePx(206), ScalePx(31), ScalePx(100), ScalePx(38));
  m_btnLayout->MoveWindow(W - ScalePx(312), ScalePx(31), ScalePx(100), ScalePx(38));
  m_btnFullScreen->MoveWindow(W - ScalePx(355), ScalePx(42), ScalePx(15), ScalePx(16));
  LayoutDocPageTab(5);
  if (m_host->videoPageTab != nullptr)
    m_host->videoPageTab->setGeometry(ScalePx(5), H - ScalePx(38) - 1, W - ScalePx(371), ScalePx(38));
  m_lblHint->setGeometry(ScalePx(15), ScalePx(42), ScalePx(150), ScalePx(26));
  LayoutBullBoard();
}

// Places the document strip, which starts at the left edge in mode 1 and further in otherwise.
// With width 1280, divisor 5 and scale 1, x is (1280 - 320) / 5 = 192 and the strip is 1280 - 192
// - 381 = 707 wide. A divisor of 0 is refused before the division.
void CDlgControlBar::LayoutDocPageTab(int divisor) {
  QWidget* strip = m_host->docStrip;
  if (strip == nullptr || divisor == 0) return;
  const int W = width(), H = height();
  const int x = m_nMainMode == 1 ? 0 : (W - ScalePx(320)) / divisor;
  strip->setGeometry(x, H - ScalePx(32), W - x - ScalePx(381), ScalePx(32));
}

void CDlgControlBar::LayoutBullBoard() {
  if (m_pBullBoard == nullptr) return;
  // Over the bar, which starts at the top of the main window's client area: a
  // window manager's title bar over it is not part of it.
  QWidget* main = window();
  const QRect mainRect = main != nullptr ? main->geometry() : QRect();
  // The second test counts the bar as shown when it is not hidden itself, even if its window is
  // not on the screen yet.
  const QRect r = BullBoardRect(mainRect, width(), height(), isVisible() || !isHidden(), g_fExchangePW);
  m_pBullBoard->MoveWindow(r.x(), r.y(), r.width(), r.height());
}

void CDlgControlBar::resizeEvent(QResizeEvent* e) {
  kz::CWndBase::resizeEvent(e);
  LayoutControls();
}

void CDlgControlBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const int W = width(), H = height(), h = ScalePx(30);
  // The dark title band is drawn one pixel beyond the edges, and the light band starts right below
  // it.
  p.fillRect(QRect(-1, -1, W + 2, h + 2), QColor(51, 51, 51));
  p.fillRect(QRect(0, h + 1, W, H - h), QColor(221, 221, 221));
  p.setPen(QColor(153, 153, 153));
  p.drawLine(W - ScalePx(320), ScalePx(43), W - ScalePx(320), ScalePx(57));
}

void CDlgControlBar::StartMeetingClock() {
  const DWORD now = GetTickCount();
  m_clock.Start(now);
  // The clock says how long to wait for its next tick. OnTimer asks again after each tick, so a
  // late tick does not shift the following ones by a fixed period.
  SetTimer(TIMER_MEETING_CLOCK, m_clock.NextTickIn(now));
}

void CDlgControlBar::OnTimer(UINT id) {
  if (id == TIMER_MEETING_CLOCK) {
    QString text;
    const DWORD now = GetTickCount();
    if (m_clock.Tick(now, &text)) {
      m_lblClock->SetWindowText(text);
      // A new clock text can have another width, so the lock label has to be placed again.
      LayoutTitleRow();
    }
    SetTimer(TIMER_MEETING_CLOCK, m_clock.NextTickIn(now));
  } else if (id == TIMER_CTRLBAR_CREATE) {
    // Stopped before the pop-ups are made, as they are made once.
    KillTimer(TIMER_CTRLBAR_CREATE);
    CreatePopups();
  }
}

// Makes the pop-ups that do not exist yet, so the timer and an early click can both call it in
// either order. The last steps then bring the new pop-ups up to date.
void CDlgControlBar::CreatePopups() {
  if (m_pManageList == nullptr) {
    m_pManageList = new CDlgPopSwitch(this);
    // Unseen by users: the end-to-end roads tell it from the share list by it.
    kz::wnd::SetWindowRole(m_pManageList, "management-menu");
    m_pManageList->SetListMode(3)->SetNotifyWnd(this);
    m_pManageList->SetBkImage(502, false);
    m_pManageList->Create(this);
    m_pManageList->ShowPop(SW_HIDE);
  }
  if (m_pConfLayout == nullptr) {
    m_pConfLayout = new CDlgConfLayout(this, m_host);
    m_pConfLayout->Create(this);
    m_pConfLayout->ShowDlg(SW_HIDE);
  }
  if (m_pBullBoard == nullptr) {
    m_pBullBoard = new CDlgBullBoardStand(this);
    m_pBullBoard->Create(this);
    m_pBullBoard->hide();
  }
  LayoutBullBoard();
  FillManageMenu();
  // SetBulletinText drops a notice while there is no strip, so the host is asked to supply it
  // again now.
  if (m_host->refreshBulletin) m_host->refreshBulletin();
  LOG_DEBUG("control bar pop-ups created");
}

void CDlgControlBar::SetFullScreenChecked(bool checked) {
  m_btnFullScreen->SetChecked(checked);
}

// An empty text hides the strip. Otherwise the strip is placed and shown before the text is
// applied, because the text label takes its height from the strip.
void CDlgControlBar::SetBulletinText(const QString& text) {
  if (m_pBullBoard == nullptr) return;
  if (text.isEmpty()) {
    m_pBullBoard->hide();
    return;
  }
  if (m_pBullBoard->isHidden()) {
    LayoutBullBoard();
    // Shown without being activated, and the focus is put on the bar afterwards, so that a notice
    // does not take the keyboard.
    kz::wnd::ShowWindow(m_pBullBoard, SW_SHOWNOACTIVATE);
    setFocus();
  }
  m_pBullBoard->SetScrollText(text);
}

// Does nothing when the mode stays the same. Modes 1 and 2 bring up the document strip in place of
// the video page tab, and other modes hide the strip.
void CDlgControlBar::SetMainMode(BYTE mode) {
  if (mode == m_nMainMode) return;
  // Stored before the layout call, because LayoutDocPageTab reads it to choose the strip's left
  // edge.
  m_nMainMode = mode;
  if (mode == 1 || mode == 2) {
    LayoutDocPageTab(5);
    if (m_host->docUpdateLeaderState) m_host->docUpdateLeaderState();
    if (m_host->docStrip != nullptr) kz::wnd::ShowWindow(m_host->docStrip, SW_SHOWNOACTIVATE);
    if (m_host->videoPageTab != nullptr) m_host->videoPageTab->hide();
  } else if (m_host->docStrip != nullptr) {
    m_host->docStrip->hide();
  }
  m_lblHint->setVisible(mode != 1);
}

// Returns 0 when the host has no hook for adding documents.
int CDlgControlBar::AddDocItem(const QString& caption, int viewId) {
  return m_host->docAddItem ? m_host->docAddItem(caption, viewId) : 0;
}

void CDlgControlBar::RemoveDocItem(int viewId, bool keepActive) {
  if (m_host->docRemoveItem) m_host->docRemoveItem(viewId, keepActive);
}

kz::views::IDocPageTabView* CDlgControlBar::GetDocPageTab() {
  return m_host->docPageTab;
}

// While monitoring runs the hint is hidden, and it comes back only in mode 0; in the other modes
// it keeps the state SetMainMode gave it.
void CDlgControlBar::RefreshVideoPageTab() {
  if (g_AppInfo.bMeetMonitor)
    m_lblHint->hide();
  else if (m_nMainMode == 0)
    m_lblHint->show();
  if (m_host->videoUpdatePageCount) m_host->videoUpdatePageCount();
}

// The room's lock state arrives here: it shows or hides the lock label, never
// the bar (which carries the close button).
void CDlgControlBar::ShowBar(int showCmd) {
  PlaceTitleLabels();
  m_lblLock->setVisible(showCmd != SW_HIDE);
  LOG_DEBUG("lock label %s", showCmd != SW_HIDE ? "shown" : "hidden");
  update();
}

// Goes through the message handler set up in the constructor, so the command passes the same
// rights check in OnCommand as a menu choice.
void CDlgControlBar::PostCommand(UINT commandId) {
  PostMessage(kCommandMessage, commandId, 0);
}

// --- management list and monitoring ---------------------------------------------

void CDlgControlBar::FillManageMenu() {
  if (m_pManageList == nullptr) return;
  m_pManageList->RemoveAllItems();
  const auto entries = BuildManageEntries(Rights());
  for (const ManageEntry& e : entries) m_pManageList->AddItem(e.id, GetLangText(e.text));
  for (const ManageEntry& e : entries)
    if (!e.enabled) m_pManageList->EnableItem(e.id, false);
  m_pManageList->UpdateItems();
}

void CDlgControlBar::RefreshManageMenu() {
  FillManageMenu();
  UpdateRightsState();
}

void CDlgControlBar::UpdateRightsState() {
  const RightsState r = Rights();
  // The button's present check goes into the decision, and caption, check and enabled state are
  // then set together from the one result, so they agree with each other.
  const MonitorButton m = RightsMonitorButton(r, m_btnMonitor->GetChecked() != 0);
  m_btnMonitor->SetText(GetLangText(m.text));
  m_btnMonitor->SetChecked(m.checked);
  m_btnMonitor->Enable(m.enabled);
  // Stopping all speakers is open to an administrator or the leader; either role is enough.
  if (m_pManageList != nullptr) m_pManageList->EnableItem(ID_STOP_ALL_SPEAKING, r.admin || r.leader);
  if (m_host->docUpdateLeaderState) m_host->docUpdateLeaderState();
}

// Updates the recording entry alone, without filling the list again. Its caption depends on where
// the recording is made and on its state.
void CDlgControlBar::RefreshRecordItem() {
  if (m_pManageList == nullptr) return;
  const RightsState r = Rights();
  m_pManageList->EnableItem(ID_ONLINE_RECORD, RecordEntryEnabled(r));
  m_pManageList->SetItemText(ID_ONLINE_RECORD, GetLangText(RecordEntryText(r.serverRecord, r.recordState)));
}

void CDlgControlBar::OnMeetManage() {
  // A click before the pop-ups' own time (2 s after the bar) is not lost.
  if (m_pManageList == nullptr) CreatePopups();
  // Take stands first so that the mark from the press is used up by this click, even when the list
  // is still visible.
  if (m_manageAtPress.Take() || m_pManageList->isVisible()) {
    m_pManageList->ShowPop(SW_HIDE);
    LOG_DEBUG("management list closed by a click");
    return;
  }
  // Recording may have started or stopped since the list was filled, so its entry is brought up to
  // date before the list is shown.
  RefreshRecordItem();
  const QRect button = ScreenRectOf(m_btnManage);
  const QRect rc =
      ManageListRect(button, WorkAreaOf(this), m_pManageList->GetRowCount(), EnglishUi(), g_fExchangePW);
  m_pManageList->MoveWindow(rc.x(), rc.y(), rc.width(), rc.height());
  m_pManageList->ShowPop(SW_SHOW);
  m_pManageList->SetTopMost(true);
  m_pManageList->Redraw(true);
  LOG_DEBUG("management list opened by a click");
}

// Starts or stops the monitoring of videos. The leader gets a message instead, and so does anyone
// when the permitted number of videos is 0. The direction is chosen by g_AppInfo.bMeetMonitor and
// not by the button's check.
void CDlgControlBar::OnMeetingMonitor() {
  if (Ask(m_host->isLeader)) {
    ShowMessageBox(GetLangText(2329), GetLangText(2884), 10, this);
    return;
  }
  if (g_AppInfo.byMaxMonitorVideos == 0) {
    ShowMessageBox(GetLangText(2329), FormatLangText(115, {QString::number(g_AppInfo.byMaxMonitorVideos)}),
                   10, this);
    return;
  }
  // Read before the host's hooks run: if they update the button on the way, the check still ends
  // up as the opposite of what it was at the click.
  const int wasChecked = m_btnMonitor->GetChecked();
  if (!g_AppInfo.bMeetMonitor) {
    if (m_host->startVideoPaging) m_host->startVideoPaging(1);
    m_btnMonitor->SetText(GetLangText(2881));
  } else {
    if (m_host->stopVideoPaging) m_host->stopVideoPaging();
    m_btnMonitor->SetText(GetLangText(2878));
  }
  m_btnMonitor->SetChecked(!wasChecked);
}

void CDlgControlBar::OnCommand(UINT id) {
  // This is the monitoring button's own id, not a list entry, so it goes to the button's handler,
  // which makes its own checks.
  if (id == 1051) {
    OnMeetingMonitor();
    return;
  }
  // A list entry chosen: carried out by the main window, but only while my
  // rights of now still allow it (they may have changed since the list filled).
  if (!ManageEntryAllowed(static_cast<int>(id), Rights())) {
    LOG_INFO("management command %u refused by the local role", id);
    return;
  }
  if (m_host->postCommand) m_host->postCommand(id);
}

// --- buttons -----------------------------------------------------------------------

void CDlgControlBar::OnMeetLayout() {
  if (!Ask(m_host->isLeader)) {
    ShowMessageBox(GetLangText(1), GetLangText(3259), 0, window());
    return;
  }
  // The presenter's click before the pop-ups' own time (2 s after the bar)
  // is not lost: they are made now.
  if (m_pConfLayout == nullptr) CreatePopups();
  if (m_layoutAtPress.Take() || m_pConfLayout->isVisible()) {
    m_pConfLayout->ShowDlg(SW_HIDE);
    LOG_DEBUG("layout pop-up closed by a click");
    return;
  }
  const QRect button = ScreenRectOf(m_btnLayout);
  const QRect rc = LayoutPopupRect(button, EnglishUi(), g_fExchangePW);
  m_pConfLayout->MoveWindow(rc.x(), rc.y(), rc.width(), rc.height());
  // Set before showing, so the checks and the cycle caption are current when the menu appears.
  m_pConfLayout->SetMode(m_nMainMode);
  m_pConfLayout->ShowDlg(SW_SHOW);
  LOG_DEBUG("layout pop-up opened by a click");
}

// Switches the main window between its normal and maximised size. State 0 asks the host to
// maximise and clears the button's check; states 1 and 2 ask it to restore and set the check.
// Without a winState hook the state is -1 and nothing happens.
void CDlgControlBar::OnMaximize() {
  const int state = Ask(m_host->winState, -1);
  if (state == 0) {
    if (m_host->maximizeToWorkArea) m_host->maximizeToWorkArea(TRUE);
    m_btnMax->SetChecked(FALSE);
  } else if (state == 1 || state == 2) {
    // From state 2 the normal rectangle is worked out first, before the host is asked to leave
    // that state.
    if (state == 2 && m_host->calcNormalRect) m_host->calcNormalRect();
    if (m_host->maximizeToWorkArea) m_host->maximizeToWorkArea(FALSE);
    m_btnMax->SetChecked(TRUE);
  }
}

// The host's own way to minimise comes first, and Qt's is used when there is none. The test video
// is closed in both cases.
void CDlgControlBar::OnMinimize() {
  if (m_host->minimizeMain)
    m_host->minimizeMain();
  else if (window() != nullptr)
    window()->showMinimized();
  if (m_host->closeTestVideo) m_host->closeTestVideo();
}

void CDlgControlBar::OnHotLine() {
  ShowMessageBox(GetLangText(2080), GetLangText(2083) + QStringLiteral(":\r\n") + g_AppInfo.strHotLine, 13,
                 this);
}

// --- mouse and keys ----------------------------------------------------------------

void CDlgControlBar::mousePressEvent(QMouseEvent* e) {
  // Positions below the title band do not move the window or open its menu.
  if (e->position().y() > 30) return;
  // The title band's right-click opens the window's own menu, as a title bar does.
  if (e->button() == Qt::RightButton) {
    if (m_host->systemMenu) m_host->systemMenu(e->globalPosition().toPoint());
    return;
  }
  if (e->button() != Qt::LeftButton) return;
  QWidget* main = window();
  if (main == nullptr || main == this) return;
  const QRect work = WorkAreaOf(this);
  // A window as large as the work area counts as maximised and is not dragged; differing in one
  // dimension is enough to allow the move.
  if (main->width() != work.width() || main->height() != work.height()) {
    // Hands the drag to the window system, so no mouse moves are followed here.
    if (QWindow* handle = main->windowHandle()) handle->startSystemMove();
  }
}

void CDlgControlBar::mouseDoubleClickEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && e->position().y() <= 30) OnMaximize();
}

// Returns true for key presses that are to go no further: Escape, Return, Enter, Space, F1 and
// combinations with Ctrl. Ctrl with Scroll Lock is excepted and falls through to the last test,
// which gives false for it.
bool CDlgControlBar::PreTranslateKey(QKeyEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  const int k = event->key();
  if (k == Qt::Key_Escape || k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Space) return true;
  if ((event->modifiers() & Qt::ControlModifier) && k != Qt::Key_ScrollLock) return true;
  return k == Qt::Key_F1;
}
