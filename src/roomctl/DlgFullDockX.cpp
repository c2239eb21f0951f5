/*
 * Runs the floating control bar of the full-screen states. Meeting state is pulled from the host's
 * callbacks whenever it is needed, and rule functions such as FullDockLook turn it into captions,
 * visibility and actions; the bar itself remembers little more than the microphone mode. Button
 * clicks and posted command messages meet in OnCommand, which picks the handler. Handlers that
 * change a button's look flag it and call DrawLayered, and DrawItems paints the flagged buttons
 * and clears the flags. The pop-ups and the screen board exist only after OnInitDialog, so other
 * methods test them for null. A timer hides the bar once no full-screen state holds.
 */
#include "roomctl/DlgFullDockX.h"

#include <QPainter>
#include <QPointer>
#include <utility>

#include "Common/AppInfo.h"
#include "Common/ConfigManger.h"
#include "Common/Fonts.h"
#include "Common/SkinStyle.h"
#include "platform/core/Log.h"
#include "platform/widgets/Compositing.h"
#include "roomctl/DlgExpand.h"
#include "roomctl/DlgPopMenus.h"
#include "roomctl/FullScreenModels.h"
#include "roomctl/RoomCtlModels.h"
#include "roomctl/RoomCtlWidgets.h"
#include "roomctl/ScreenBoard.h"
#include "ui/ButtonCheck.h"
#include "ui/ControlStateRules.h"
#include "ui/DlgPopSwitch.h"
#include "ui/UiHost.h"
#include "ui/UiMessages.h"

using namespace kz::roomctl;

namespace {
// The bar the screen board talks to (one per meeting window).
QPointer<CDlgFullDockX> g_boardOwner;
}  // namespace

CDlgFullDockX::CDlgFullDockX(QWidget* parent, CRoomCtlHost* host) : CKZDialogEx(parent), m_host(host) {
  // The sharer's controls, not part of the desktop he shares.
  kz::wnd::KeepOutOfScreenGrabs(this);
  // The buttons are made here, but the pop-ups and the board wait for OnInitDialog.
  m_btnExit = MakeButton(IDC_EXIT);
  m_btnMore = MakeButton(IDC_MORE);
  m_btnShare = MakeButton(IDC_SHARE);
  m_btnMyView = MakeButton(IDC_MYVIEW);
  m_btnMic = MakeButton(IDC_MIC);
  m_btnChat = MakeButton(IDC_CHAT);
  m_btnMembers = MakeButton(IDC_MEMBERS);
  // My view lies on the same rectangle as Share, so it starts hidden until RefreshState decides
  // which of them shows.
  m_btnMyView->hide();
  // A click arrives after the press, when the menu may already have closed itself. Its visibility
  // is therefore sampled at the press, and OnMore reads the sample.
  m_moreAtPress =
      PopupAtPress(m_btnMore, [this] { return m_pPopMore != nullptr && m_pPopMore->isVisible(); });
  m_btnExit->setText(QStringLiteral("退出全屏"));
  // The buttons' hover reports reach the bar and are not acted on.
  OnMessage(WM_BUTTONCHECK_HOVER, [](WPARAM, LPARAM) -> LRESULT { return 0; });
  // Posted commands carry the control id in the low word and end in the same switch as direct
  // clicks.
  OnMessage(kCommandMessage, [this](WPARAM w, LPARAM) -> LRESULT {
    OnCommand(LOWORD(static_cast<std::uintptr_t>(w)));
    return 0;
  });
  SetBkImage(436, false);
}

// The board is destroyed through its own function, not with delete. g_boardOwner needs no reset: a
// QPointer turns null when its widget is destroyed, and OnScreenBoardCommand then returns early.
CDlgFullDockX::~CDlgFullDockX() {
  KillTimer(TIMER_FULLDOCK_CHECK);
  delete m_pPopShare;
  delete m_pPopMore;
  JVScreenBoardDestroy(m_pScreenBoard);
}

// The id is captured by value, so each click reaches OnCommand with the id given here. The bar is
// passed as parent, and the destructor does not delete the buttons itself.
CButtonCheck* CDlgFullDockX::MakeButton(int ctrlId) {
  auto* b = new CButtonCheck(this, ctrlId);
  b->SetHoverReport(1);
  b->show();
  connect(b, &QAbstractButton::clicked, this, [this, ctrlId] { OnCommand(ctrlId); });
  return b;
}

// Searches by control id and gives null for an id that belongs to none of the bar's buttons.
CButtonCheck* CDlgFullDockX::Button(int ctrlId) const {
  for (CButtonCheck* b : {m_btnExit, m_btnMore, m_btnShare, m_btnMyView, m_btnMic, m_btnChat, m_btnMembers})
    if (kz::ui::GetControlId(b) == ctrlId) return b;
  return nullptr;
}

// The order matters: the pop-ups and the board are made before ReloadTexts, which passes the texts
// on to the pop-ups and lets RefreshState see that a board exists. The null tests keep a second
// run from making them twice.
BOOL CDlgFullDockX::OnInitDialog() {
  CKZDialogEx::OnInitDialog();
  if (m_pPopShare == nullptr) {
    m_pPopShare = new CDlgPopShare(this, m_host);
    m_pPopShare->SetBkImage(490, false);
    m_pPopShare->Create(this);
    // Created now but kept hidden, so that the first press of Share only has to place and show it.
    m_pPopShare->ShowDlg(SW_HIDE);
  }
  if (m_pPopMore == nullptr) {
    m_pPopMore = new CDlgPopMore(this, m_host);
    m_pPopMore->SetBkImage(482, false);
    m_pPopMore->Create(this);
    m_pPopMore->ShowDlg(SW_HIDE);
  }
  // The bar's own pop-ups and the menus they drop down are the sharer's
  // controls as the bar is; windows opened from them are not.
  for (QWidget* pop : {static_cast<QWidget*>(m_pPopShare), static_cast<QWidget*>(m_pPopShare->DocList()),
                       static_cast<QWidget*>(m_pPopMore), static_cast<QWidget*>(m_pPopMore->MeetMng())})
    kz::wnd::KeepOutOfScreenGrabs(pop);
  resize(ScalePx(kDockWidth), ScalePx(kDockHeight));
  LayoutItems();
  setWindowTitle(QStringLiteral("全屏控制条"));
  DrawLayered(true, 255);
  if (m_pScreenBoard == nullptr) {
    // The board's callback is a plain static function with no object argument, so it finds the bar
    // through this global. It is set before the board is created, so that a command sent during
    // creation already has a receiver. With several bars, the last one to create a board would
    // receive the commands.
    g_boardOwner = this;
    m_pScreenBoard = JVScreenBoardCreate(&CDlgFullDockX::OnScreenBoardCommand,
                                         static_cast<float>(kz::ui::SafeScale(g_fExchangePW)),
                                         g_ConfigManger.GetLanguage(), &g_fontLarge);
  }
  ReloadTexts();
  return TRUE;
}

// Places the buttons from left to right, each centred in the height. Before scaling, Exit covers
// 24 to 112, Share 137 to 193, the microphone 194 to 275, chat 275 to 331, members 335 to 391 and
// More 395 to 418. Widening one means moving its right-hand neighbours. The null test covers a
// layout pass that comes before the buttons exist.
void CDlgFullDockX::LayoutItems() {
  if (m_btnChat == nullptr) return;
  const int h = height();
  m_btnExit->setGeometry(ScalePx(24), (h - ScalePx(30)) / 2, ScalePx(88), ScalePx(30));
  m_btnMore->setGeometry(ScalePx(395), (h - ScalePx(20)) / 2, ScalePx(23), ScalePx(20));
  const int y = (h - ScalePx(54)) / 2;
  m_btnShare->setGeometry(ScalePx(137), y, ScalePx(56), ScalePx(54));
  // Deliberately the same rectangle as Share; the two take turns in this place.
  m_btnMyView->setGeometry(ScalePx(137), y, ScalePx(56), ScalePx(54));
  // The microphone button is 25 units wider than its neighbours, which brings its right edge to
  // 275, where chat begins.
  m_btnMic->setGeometry(ScalePx(194), y, ScalePx(56) + ScalePx(25), ScalePx(54));
  m_btnChat->setGeometry(ScalePx(275), y, ScalePx(56), ScalePx(54));
  m_btnMembers->setGeometry(ScalePx(335), y, ScalePx(56), ScalePx(54));
}

// Setting the stored microphone mode again changes only the language of its caption. RefreshState
// must come after the fixed captions, because it replaces the Share caption with the one that fits
// the current state.
void CDlgFullDockX::ReloadTexts() {
  m_btnChat->SetWindowText(GetLangText(493));
  m_btnMembers->SetWindowText(GetLangText(481));
  m_btnShare->SetWindowText(GetLangText(2953));
  m_btnMyView->SetWindowText(GetLangText(2317));
  SetMicState(m_nMicState);
  RefreshState();
  if (m_pPopShare != nullptr) m_pPopShare->ReloadTexts();
  if (m_pPopMore != nullptr) m_pPopMore->ReloadTexts();
}

// The host may supply its own work area; without that callback the area is worked out from the bar
// itself. m_host is used without a test here, as in the rest of the class, so it must outlive the
// bar.
QRect CDlgFullDockX::WorkArea() const {
  return m_host->workArea ? m_host->workArea() : WorkAreaOf(this);
}

// Both conditions are needed: a remote control that is not shown in full does not count.
bool CDlgFullDockX::ControllingInFull() const {
  return Ask(m_host->remoteControlState) == 1 && Ask(m_host->isScreenViewerFull);
}

bool CDlgFullDockX::InFullScreenState() const {
  const int screen = Ask(m_host->screenStatus);
  // Controlling a partner's desktop in full is one too: the partner's share is
  // announced only after the full view opens, and the bar is the controller's
  // way out of it.
  return Ask(m_host->isFullScreen) || Ask(m_host->hasEnlargedTile) || screen == 1 || screen == 2 ||
         ControllingInFull();
}

// --- state --------------------------------------------------------------------------------

void CDlgFullDockX::RefreshState() {
  // Takes one snapshot of the host's state, lets FullDockLook decide the whole look from it and
  // applies the result. Nothing of the snapshot is kept, so the call can be repeated whenever the
  // state may have changed.
  if (m_pPopShare != nullptr) m_pPopShare->UpdateEnables();
  DockInputs in;
  in.screenStatus = Ask(m_host->screenStatus);
  in.controlState = Ask(m_host->remoteControlState);
  in.viewerFull = Ask(m_host->isScreenViewerFull);
  in.anyEnlarged = Ask(m_host->hasEnlargedTile);
  in.hasBoard = m_pScreenBoard != nullptr;
  // Asked only when a board exists; without one it counts as not shown.
  in.boardShown = m_pScreenBoard != nullptr && m_pScreenBoard->IsShown();
  in.sharingOwnWindow = Ask(m_host->isSharingOwnWindow);
  const DockLook l = FullDockLook(in);
  m_btnShare->SetWindowText(GetLangText(l.shareText));
  m_btnShare->SetCheck(l.shareChecked ? 1 : 0);
  m_btnShare->EnableWindow(l.shareEnabled);
  m_btnShare->ShowWindow(l.shareVisible ? SW_SHOW : SW_HIDE);
  m_btnMyView->ShowWindow(l.myViewVisible ? SW_SHOW : SW_HIDE);
  m_btnExit->SetWindowText(GetLangText(l.exitText));
  m_btnChat->EnableWindow(l.panelButtonsEnabled);
  m_btnMembers->EnableWindow(l.panelButtonsEnabled);
  // Hidden buttons are repainted as background.
  DrawLayered(true, 255);
}

// A caption of 0 means that the mode has no text, and the button is then left blank. Only a mode
// with a caption switches the press report off.
void CDlgFullDockX::SetMicState(int mode) {
  const DockMicLook l = FullDockMicLook(mode);
  m_btnMic->SetWindowText(l.caption != 0 ? GetLangText(l.caption) : QString());
  if (l.caption != 0) m_btnMic->SetPressReport(0);
  // Stored before the redraw, because DrawItems derives the picture from m_nMicState, as OnMic
  // later derives its command.
  m_nMicState = mode;
  m_btnMic->m_bChanged = 1;
  DrawLayered(false, 255);
}

// Marks one of the two panel buttons as active. DrawItems treats an item value of 1 like a checked
// button, so the pair must never both hold 1.
void CDlgFullDockX::SetUserListTab(bool chat) {
  m_btnChat->SetItemValue(chat ? 1 : 0);
  m_btnMembers->SetItemValue(chat ? 0 : 1);
  m_btnChat->m_bChanged = m_btnMembers->m_bChanged = 1;
  DrawLayered(false, 255);
}

// Flags both buttons but does not redraw; the change becomes visible with the caller's next
// DrawLayered.
void CDlgFullDockX::UncheckPanelButtons() {
  m_btnChat->SetItemValue(0);
  m_btnMembers->SetItemValue(0);
  m_btnChat->m_bChanged = m_btnMembers->m_bChanged = 1;
}

// Reverses what OnPanelButton did: the floating panel is docked again and shown. The buttons are
// cleared even when there is no panel.
void CDlgFullDockX::RestoreUserList() {
  UncheckPanelButtons();
  kz::views::IUserListWnd* panel = Ask(m_host->userPanel);
  if (panel == nullptr) return;
  panel->SetFloating(false);
  panel->ShowPanel(SW_SHOW);
}

void CDlgFullDockX::RefreshBoardButton() {
  const int screen = Ask(m_host->screenStatus);
  // Outside my own share the button opens the share menu, and its caption belongs to RefreshState,
  // so it is left alone.
  if (m_pScreenBoard == nullptr || screen != 1) return;
  const bool shown = m_pScreenBoard->IsShown();
  m_btnShare->SetWindowText(GetLangText(shown ? 5429 : 5426));
  m_btnShare->SetCheck(shown ? 1 : 0);
  DrawLayered(false, 255);
}

// --- showing --------------------------------------------------------------------------------

void CDlgFullDockX::ShowIfFullScreen(int showCmd) {
  // Only requests to show are tested against the state. SW_HIDE passes at any time, which OnTimer
  // relies on when the state has already ended.
  const bool show = showCmd == SW_SHOWNORMAL || showCmd == SW_SHOWNOACTIVATE || showCmd == SW_SHOW;
  if (show && !InFullScreenState()) return;
  ShowDlg(showCmd);
}

// Ignores a minimized main window, but not the full-screen test: outside such a state the bar is
// placed without being shown.
void CDlgFullDockX::ShowDockBarAlways() {
  ShowIfFullScreen(SW_SHOWNOACTIVATE);
  const QRect r = FullDockRect(WorkArea(), g_fExchangePW);
  MoveWindow(r.x(), r.y(), r.width(), r.height());
  SetTopMost(true);
}

void CDlgFullDockX::ShowDockBar() {
  // With the main window minimized the bar goes away too, instead of floating alone over the
  // desktop.
  if (Ask(m_host->isMainMinimized)) {
    ShowIfFullScreen(SW_HIDE);
    return;
  }
  ShowDockBarAlways();
}

void CDlgFullDockX::WatchFullScreenEnd() {
  // Checks ten times a second. Calling this while the timer runs changes nothing, so callers need
  // not keep track.
  if (!IsTimerActive(TIMER_FULLDOCK_CHECK)) SetTimer(TIMER_FULLDOCK_CHECK, 100);
}

// Whichever way the bar comes to be shown, the check is running again, even if OnTimer had stopped
// it while everything was hidden.
void CDlgFullDockX::showEvent(QShowEvent* e) {
  CKZDialogEx::showEvent(e);
  WatchFullScreenEnd();
}

void CDlgFullDockX::OnTimer(UINT id) {
  if (id == TIMER_FULLDOCK_CHECK) {
    // When the state has ended, the bar and its pull tab are told to hide first, so the visibility
    // test below can stop the timer in the same tick.
    if (!InFullScreenState()) {
      ShowIfFullScreen(SW_HIDE);
      if (m_pTab != nullptr) m_pTab->ShowIfFullScreen(SW_HIDE);
    }
    // Nothing shown, nothing to hide: no wake-ups until one is shown again.
    // A share (mine or one I view) holds the state until the screen status
    // changes, which wakes the check again: no wake-ups while it lasts.
    const int screen = Ask(m_host->screenStatus);
    if ((!isVisible() && (m_pTab == nullptr || !m_pTab->isVisible())) || screen == 1 || screen == 2)
      KillTimer(TIMER_FULLDOCK_CHECK);
  }
  CKZDialogEx::OnTimer(id);
}

// --- commands -----------------------------------------------------------------------------------

void CDlgFullDockX::OnCommand(int ctrlId) {
  // Ids outside this list are ignored, so a stray command message has no effect.
  switch (ctrlId) {
    case IDC_EXIT:
      ExitFullScreen();
      break;
    case IDC_MORE:
      OnMore();
      break;
    case IDC_SHARE:
      OnShare();
      break;
    case IDC_MIC:
      OnMic();
      break;
    case IDC_CHAT:
      OnPanelButton(true);
      break;
    case IDC_MEMBERS:
      OnPanelButton(false);
      break;
    case IDC_MYVIEW:
      OnMyView();
      break;
    default:
      break;
  }
}

void CDlgFullDockX::ExitFullScreen() {
  // The menus belong to the bar and must not stay on screen after the state is left.
  if (m_pPopMore != nullptr) m_pPopMore->ShowDlg(SW_HIDE);
  if (m_pPopShare != nullptr) m_pPopShare->ShowDlg(SW_HIDE);
  DockInputs in;
  in.screenStatus = Ask(m_host->screenStatus);
  in.controlState = Ask(m_host->remoteControlState);
  in.viewerFull = Ask(m_host->isScreenViewerFull);
  // Exactly one action is taken for each press, even when several states overlap;
  // FullDockExitAction sets the priority. The bar is not hidden here: the timer check does that
  // once the host reports that the state is over.
  switch (FullDockExitAction(in, Ask(m_host->isFullScreen), Ask(m_host->isFullVideo))) {
    case DockExit::GiveUpControl:
      if (m_host->giveUpControl) m_host->giveUpControl();
      break;
    case DockExit::StopShare:
      m_btnChat->SetItemValue(0);
      m_btnMembers->SetItemValue(0);
      if (m_host->stopScreenShare) m_host->stopScreenShare();
      break;
    case DockExit::LeaveScreenView:
      m_btnChat->SetItemValue(0);
      m_btnMembers->SetItemValue(0);
      if (m_host->setScreenViewFull) m_host->setScreenViewFull(FALSE);
      break;
    case DockExit::LeaveFullScreen:
      // Docks the panel that OnPanelButton may have floated, before the host leaves full screen.
      RestoreUserList();
      if (m_host->leaveFullScreen) m_host->leaveFullScreen();
      break;
    case DockExit::Nothing:
      break;
  }
}

void CDlgFullDockX::OnMyView() {
  // The controller's full view is the control itself: leaving it gives the
  // control back, or the partner's desktop would stay under his hand unseen.
  if (ControllingInFull()) {
    if (m_host->giveUpControl) m_host->giveUpControl();
    return;
  }
  // Here the share is only viewed, so there is no control to give back and leaving the full view
  // is enough.
  if (m_host->setScreenViewFull) m_host->setScreenViewFull(FALSE);
}

void CDlgFullDockX::OnShare() {
  const int screen = Ask(m_host->screenStatus);
  LOG_DEBUG("full-screen bar share pressed: screen %d, board %d", screen,
            m_pScreenBoard != nullptr ? static_cast<int>(m_pScreenBoard->IsShown()) : -1);
  if (screen == 1 && m_pScreenBoard != nullptr) {
    if (m_pScreenBoard->IsShown()) {
      m_btnShare->SetCheck(0);
      m_pScreenBoard->Show(false);
      m_btnShare->SetWindowText(GetLangText(5426));
    } else {
      // The board gets the screen rectangles of Exit as 1 and Share as 2. They are taken anew at
      // each showing, because the bar may have moved since the last one.
      RECT rc = kz::wnd::ToRECT(ScreenRectOf(m_btnExit));
      m_pScreenBoard->SetButtonRect(&rc, 1);
      rc = kz::wnd::ToRECT(ScreenRectOf(m_btnShare));
      m_pScreenBoard->SetButtonRect(&rc, 2);
      if (m_pTab != nullptr) {
        QRect icon = m_pTab->CollapseIconScreenRect();
        rc = kz::wnd::ToRECT(icon);
        m_pScreenBoard->SetButtonRect(&rc, 3);
        // Rectangle 4 is the same icon with the same size and horizontal place, but with its top 4
        // scaled pixels below the top of the work area.
        icon.moveTop(WorkArea().y() + ScalePx(4));
        rc = kz::wnd::ToRECT(icon);
        m_pScreenBoard->SetButtonRect(&rc, 4);
      }
      m_btnShare->SetCheck(1);
      m_pScreenBoard->Show(true);
      m_btnShare->SetWindowText(GetLangText(5429));
    }
    DrawLayered(false, 255);
    return;
  }
  if (m_pPopShare == nullptr) return;
  const QRect r = DockSharePopRect(ScreenRectOf(m_btnShare), EnglishUi(), g_fExchangePW);
  m_pPopShare->MoveWindow(r.x(), r.y(), r.width(), r.height());
  m_pPopShare->ShowDlg(SW_SHOW);
  m_pPopShare->Redraw(false);
}

void CDlgFullDockX::OnMore() {
  if (m_pPopMore == nullptr) return;
  // True when the menu was open as the button was pressed: this click is then meant to close it.
  // Testing isVisible here instead could reopen a menu that the press had just closed.
  if (m_moreAtPress.Take()) {
    m_pPopMore->ShowDlg(SW_HIDE);
    return;
  }
  // Refreshed before showing, so that the recording item fits the present state when the menu
  // appears.
  m_pPopMore->UpdateRecordItem();
  const QRect r = DockMorePopRect(ScreenRectOf(m_btnMore), g_fExchangePW);
  m_pPopMore->MoveWindow(r.x(), r.y(), r.width(), r.height());
  m_pPopMore->ShowDlg(SW_SHOW);
  m_pPopMore->Redraw(false);
}

void CDlgFullDockX::OnMic() {
  // Tests whether the callback is set and does not call it, so the user's role plays no part here.
  if (!m_host->isAdmin) return;  // no conference controller
  // Sends the command that fits the stored mode; 0 means there is nothing to send. The button does
  // not change here but when SetMicState is called with the new mode.
  const int command = FullDockMicLook(m_nMicState).statusCommand;
  if (command != 0 && m_host->statusBarCommand) m_host->statusBarCommand(command);
}

// Floats the user panel beside the full-screen view, or hides it on a second press. If chat floats
// visibly, pressing Chat hides it, while pressing Members switches the tab and keeps the panel
// shown.
void CDlgFullDockX::OnPanelButton(bool chat) {
  kz::views::IUserListWnd* panel = Ask(m_host->userPanel);
  if (!m_host->isAdmin || panel == nullptr || panel->Widget() == nullptr) return;
  CButtonCheck* own = chat ? m_btnChat : m_btnMembers;
  CButtonCheck* other = chat ? m_btnMembers : m_btnChat;
  // Read before panelShowTab switches the tab; read afterwards it would always match, and changing
  // tabs would hide the panel.
  const bool onTab = m_host->panelOnChatTab ? m_host->panelOnChatTab() == chat : false;
  if (!onTab && m_host->panelShowTab) m_host->panelShowTab(chat);
  const QRect r = DockPanelRect(WorkArea(), g_fExchangePW);
  QWidget* w = panel->Widget();
  if (panel->IsFloating()) {
    if (onTab && w->isVisible()) {
      panel->ShowPanel(SW_HIDE);
      own->SetItemValue(0);
    } else {
      kz::wnd::MoveWindow(w, r.x(), r.y(), r.width(), r.height());
      panel->ShowPanel(SW_SHOW);
      own->SetItemValue(1);
    }
  } else {
    // A docked panel is first made floating, then placed and shown, so this first press never
    // hides it.
    panel->SetFloating(true);
    kz::wnd::MoveWindow(w, r.x(), r.y(), r.width(), r.height());
    panel->ShowPanel(SW_SHOW);
    own->SetItemValue(1);
  }
  // At most one of the two buttons stays active, whichever branch ran.
  other->SetItemValue(0);
  own->m_bChanged = other->m_bChanged = 1;
  DrawLayered(false, 255);
}

void CDlgFullDockX::OnScreenBoardCommand(signed char command) {
  CDlgFullDockX* bar = g_boardOwner.data();
  if (bar == nullptr) return;
  switch (ParseBoardCommand(command)) {
    case BoardCommand::Expand:
      // Expand, collapse, exit and share are posted rather than called, so they run after the
      // board's callback has returned. Exit, for example, may end the share the board belongs to.
      if (bar->m_pTab != nullptr) bar->m_pTab->PostMessage(kCommandMessage, CDlgExpand::IDC_EXPAND, 0);
      break;
    case BoardCommand::Collapse:
      if (bar->m_pTab != nullptr) bar->m_pTab->PostMessage(kCommandMessage, CDlgExpand::IDC_COLLAPSE, 0);
      break;
    case BoardCommand::Exit:
      bar->PostMessage(kCommandMessage, IDC_EXIT, 0);
      break;
    case BoardCommand::Share:
      bar->PostMessage(kCommandMessage, IDC_SHARE, 0);
      break;
    case BoardCommand::RefreshButton:
      // Called directly, since it only reads the board's state and redraws the button.
      bar->RefreshBoardButton();
      break;
    case BoardCommand::Unknown:
      LOG_DEBUG("<UNKNOW Command!> %d", static_cast<int>(command));
      break;
  }
}

// --- painting ---------------------------------------------------------------------------------

void CDlgFullDockX::DrawExitButton(QPainter& p, bool bAll) {
  const QRect r = m_btnExit->geometry();
  // A partial pass paints over the old picture, so the background is put back first, 2 pixels
  // wider on each side than the button.
  if (!bAll) RestoreBackground(p, r.adjusted(-2, -2, 2, 2), QRect(2, 2, 2, 2));
  if (const QImage* img = g_ConfigManger.LoadPNG(m_btnExit->GetCheck() ? 454 : 450)) p.drawImage(r, *img);
  p.setPen(Qt::white);
  p.save();
  // The painter is shared by all the buttons, so the fitted font is set between save and restore
  // and does not reach the next one. The fit leaves 2 pixels free on either side of the centred
  // text.
  p.setFont(FitTextFont(p.font(), m_btnExit->text(), r.width() - 4));
  p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, m_btnExit->text());
  p.restore();
}

void CDlgFullDockX::DrawIconButton(QPainter& p, CButtonCheck* b, UINT image, double k, bool highlight,
                                   bool bAll) {
  const QRect r = b->geometry();
  if (!bAll) RestoreBackground(p, r, QRect(2, 2, 2, 2));
  const QImage* img = image != 0 ? g_ConfigManger.LoadPNG(image) : nullptr;
  // With image 0, or one that does not load, the button stays plain background and gets no caption
  // either.
  if (img == nullptr || img->isNull()) return;
  // k reduces pictures stored larger than they are shown. A picture 48 pixels wide with k 0.5 and
  // a scale of 1.5 becomes 36 wide, and in a button 84 wide it starts 24 pixels from the left.
  const int w = static_cast<int>(img->width() * kz::ui::SafeScale(g_fExchangePW) * k),
            h = static_cast<int>(img->height() * kz::ui::SafeScale(g_fExchangePW) * k);
  p.drawImage(QRect(r.x() + (r.width() - w) / 2, r.y() + ScalePx(10), w, h), *img);
  // Disabled is tested first, so a disabled button is grey even when checked or highlighted.
  QColor c(0, 0, 0);
  if (!b->isEnabled())
    c = QColor(140, 140, 140);
  else if (b->GetCheck() || highlight)
    c = QColor(51, 133, 237);
  p.setPen(c);
  p.save();
  p.setFont(FitTextFont(p.font(), b->text(), r.width()));
  p.drawText(QRect(r.x(), r.y() + ScalePx(33), r.width(), ScalePx(15)),
             Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, b->text());
  p.restore();
}

void CDlgFullDockX::DrawItems(bool bAll) {
  // There is nothing to paint on until the memory image exists, nor anything to paint before the
  // buttons do.
  if (m_memImage.isNull() || m_btnChat == nullptr) return;
  QPainter p(&m_memImage);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.setFont(g_pGdiFontDefault ? *g_pGdiFontDefault : g_fontDefault);
  if (bAll || m_btnExit->m_bChanged) DrawExitButton(p, bAll);
  if (bAll || m_btnMore->m_bChanged) {
    const QRect r = m_btnMore->geometry();
    if (!bAll) RestoreBackground(p, r, QRect(2, 2, 2, 2));
    if (const QImage* img = g_ConfigManger.LoadPNG(m_btnMore->GetCheck() ? 484 : 480)) p.drawImage(r, *img);
  }
  // Drawn while not hidden in the bar, also before the bar is on screen.
  if (!m_btnMyView->isHidden() && (bAll || m_btnMyView->m_bChanged))
    DrawIconButton(p, m_btnMyView, m_btnMyView->GetCheck() ? 476 : 474, 1.0, false, bAll);
  if (bAll || m_btnChat->m_bChanged) {
    // Active through the check or through the item value set by OnPanelButton and SetUserListTab.
    // The disabled picture wins over both.
    const bool active = m_btnChat->GetCheck() || m_btnChat->GetItemValue() == 1;
    const UINT img = !m_btnChat->isEnabled() ? 442 : (active ? 440 : 438);
    DrawIconButton(p, m_btnChat, img, 0.5, m_btnChat->isEnabled() && active, bAll);
  }
  if (!m_btnShare->isHidden() && (bAll || m_btnShare->m_bChanged)) {
    const int screen = Ask(m_host->screenStatus);
    UINT img;
    // In my own share with a board the picture shows whether the board is open; otherwise it
    // belongs to the share menu. This must stay the same test as in OnShare.
    if (screen == 1 && m_pScreenBoard != nullptr)
      img = m_btnShare->GetCheck() ? 1188 : 1186;
    else
      img = !m_btnShare->isEnabled() ? 460 : (m_btnShare->GetCheck() ? 458 : 456);
    DrawIconButton(p, m_btnShare, img, 0.5, false, bAll);
  }
  if (bAll || m_btnMic->m_bChanged) {
    // Derived from the stored mode just as in OnMic, so the picture and the command sent by a
    // click agree.
    const DockMicLook l = FullDockMicLook(m_nMicState);
    DrawIconButton(p, m_btnMic, m_btnMic->GetCheck() ? l.checked : l.normal, 0.5, false, bAll);
  }
  if (bAll || m_btnMembers->m_bChanged) {
    const bool active = m_btnMembers->GetCheck() || m_btnMembers->GetItemValue() == 1;
    const UINT img = !m_btnMembers->isEnabled() ? 518 : (active ? 516 : 514);
    DrawIconButton(p, m_btnMembers, img, 0.5, m_btnMembers->isEnabled() && active, bAll);
  }
  // Hidden buttons lose their flag here without being painted, so showing one again takes a full
  // pass like the one in RefreshState.
  for (CButtonCheck* b : {m_btnExit, m_btnMore, m_btnShare, m_btnMyView, m_btnMic, m_btnChat, m_btnMembers})
    b->m_bChanged = 0;
}
