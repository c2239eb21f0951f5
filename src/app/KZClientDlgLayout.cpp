// The meeting window's rectangles, modes, window states, full screen, full
// video, the remote-screen full view and tile dragging.
#include <QGuiApplication>
#include <QMouseEvent>
#include <QWindow>

#include "Common/AppInfo.h"
#include "Common/SkinStyle.h"
#include "app/KZClientDlg.h"
#include "conference/MainFrame.h"
#include "platform/core/Log.h"

using namespace kz::views;
using kz::wnd::ToQRect;
using kz::wnd::ToRECT;

namespace {
// Works out where each part of the meeting window goes and moves it there. The shared state is the
// frame's layout record together with m_bars, m_bFullScreen and m_byWinState: the mode setters
// change the record, and RecalcLayout then derives the rectangles, places the bars and hands areas
// and modes to the layout manager. Full screen resizes the window before flipping its flag and
// laying out again, while full video collapses the bars and enlarges one video through the layout
// manager. Resize and move events feed back into this, so the window state is set before the
// geometry changes. Tile dragging swaps videos in the same record and then syncs it.
void Place(IChildWindow* child, const RECT& rc) {
  if (child != nullptr && child->Widget() != nullptr) kz::wnd::MoveWindow(child->Widget(), rc);
}
// Shows the child without activating it, so the window the user is working in keeps the keyboard
// focus.
void ShowNoActivate(IChildWindow* child) {
  if (child != nullptr && child->Widget() != nullptr) kz::wnd::ShowWindow(child->Widget(), SW_SHOWNOACTIVATE);
}
}  // namespace

// Needs the frame, as the layout record lives there; without one nothing moves. The send flag is
// handed to the layout manager's update as 1 or 0.
void CKZClientDlg::RecalcLayout(bool send) {
  if (m_pFrame == nullptr) return;
  ST_SYNC_LAYOUT& layout = m_pFrame->SyncCur();
  if (m_pDlgUserList != nullptr) m_pDlgUserList->HideHoverPopups();
  const RECT client = kz::wnd::GetClientRect(this);
  m_lastRects = kz::app::ComputeMainRects(client, m_bars, layout.productType);
  if (m_pDlgControlBar != nullptr) {
    QWidget* bar = m_pDlgControlBar->Widget();
    // Qt sends no resize event to a bar whose geometry stays the same, so in that case the
    // bulletin board is laid out by hand.
    if (bar != nullptr && bar->geometry() != ToQRect(m_lastRects.controlBar)) {
      kz::wnd::MoveWindow(bar, m_lastRects.controlBar);
    } else {
      m_pDlgControlBar->LayoutBullBoard();
    }
    m_pDlgControlBar->SetMainMode(layout.productType);
  }
  if (m_pLayout) {
    // Areas and modes are both set before UpdateLayout, so one update works from a matching pair
    // and not from new areas with old modes.
    m_pLayout->SetAreaRect(0, m_lastRects.sideBox);
    m_pLayout->SetAreaRect(1, m_lastRects.videoArea);
    const kz::app::WinModes modes =
        kz::app::ModesFor(layout, m_pFrame->GetScreenStatus(), g_AppInfo.bMeetMonitor != 0);
    m_pLayout->SetWinMode(modes.displayKind, modes.layoutMode, modes.mainMode, modes.fourth);
    m_pLayout->UpdateLayout(send ? 1 : 0);
  }
  const bool panelFloats = m_pDlgUserList != nullptr && m_pDlgUserList->IsFloating();
  // In full screen a floating panel keeps the place it has; otherwise the panel is put into its
  // docked rectangle.
  if (m_pDlgUserList != nullptr && !(m_bFullScreen && panelFloats)) {
    Place(m_pDlgUserList, m_lastRects.panel);
    // The panel is created hidden; docking it with a real rectangle shows it
    // (a full video or collapsed bars give it no room and leave it as it is).
    const RECT& rc = m_lastRects.panel;
    if (rc.right > rc.left && rc.bottom > rc.top && !IsFullVideo()) ShowNoActivate(m_pDlgUserList);
    if (m_pDlgUserList->Widget() != nullptr) m_pDlgUserList->Widget()->update();
  }
  Place(m_pDlgStatusBar, m_lastRects.statusBar);
}

// Changes the record first and then recalculates, because RecalcLayout reads its modes from the
// record.
void CKZClientDlg::SetMainDisplayMode(int kind) {
  if (m_pFrame == nullptr) return;
  const bool media = m_pDlgControlBar != nullptr && m_pDlgControlBar->IsMediaViewActive();
  kz::app::ApplyDisplayKind(m_pFrame->SyncCur(), kind, media);
  RecalcLayout(true);
}

void CKZClientDlg::SwitchWinMode(BYTE mode, int flag) {
  // Noted before the frame check, so a request counts even when there is no layout to change. The
  // document host reads it as wasInDocMode.
  if (mode == 4 || mode == 8) m_bDocModeEntered = true;
  if (m_pFrame == nullptr) return;
  kz::app::ApplyMainMode(m_pFrame->SyncCur(), mode);
  RecalcLayout(flag != 0);
}

BYTE CKZClientDlg::GetMainMode() {
  return m_pFrame != nullptr ? m_pFrame->SyncCur().mainDisplay : 0;
}
BYTE CKZClientDlg::GetLayoutMode() {
  return m_pFrame != nullptr ? m_pFrame->SyncCur().winmode : 0;
}

int CKZClientDlg::IsFullVideo() {
  return m_pLayout ? m_pLayout->IsFullVideo() : 0;
}

// Only stores the sizes; they show after the next RecalcLayout.
void CKZClientDlg::ApplyBarSizes(bool collapsed) {
  m_bars = kz::app::BarSizesFor(collapsed, g_fExchangePW);
}

void CKZClientDlg::ApplyFullScreenLayout(int fullScreen) {
  if (m_pFrame != nullptr) m_pFrame->SyncCur().bFullScreen = fullScreen;
  // Either state collapses the bars, so leaving full screen while a full video is on (0 and 1)
  // keeps them collapsed.
  ApplyBarSizes(fullScreen != 0 || IsFullVideo() != 0);
  RecalcLayout(true);
}

// Switching on leaves m_byWinState alone. Switching off goes back to the monitor's work area, not
// to the normal rectangle.
void CKZClientDlg::SetFullScreenWindow(BOOL on) {
  if (on) {
    // The client area (Qt's geometry) covers the monitor; the frame lies outside.
    setGeometry(MonitorRect(false));
    return;
  }
  MaximizeToWorkArea(TRUE);
  if (m_pDlgControlBar != nullptr) m_pDlgControlBar->SetFullScreenChecked(false);
  // Replaces the 1 that MaximizeToWorkArea has just stored, so it has to come after that call.
  m_byWinState = 2;
}

// An empty monitor rectangle stands for the work area given by MonitorRect. Switching off restores
// m_rcNormal, which CalcNormalRect or an earlier move must have filled.
void CKZClientDlg::MaximizeToWorkArea(BOOL on, const QRect& monitor) {
  if (on) {
    // Set before the geometry changes: moveEvent saves the position as the normal rectangle while
    // the state is 0, and would otherwise overwrite it with the maximised one.
    m_byWinState = 1;
    QRect area = monitor;
    if (area.isEmpty()) area = MonitorRect(true);
    setGeometry(area);
    return;
  }
  m_byWinState = 0;
  setGeometry(ToQRect(m_rcNormal));
}

// Computes the rectangle for later use and does not move the window.
void CKZClientDlg::CalcNormalRect(const QRect& monitor) {
  QRect area = monitor;
  if (area.isEmpty()) area = MonitorRect(true);
  m_rcNormal = kz::app::NormalRect(ToRECT(area), g_fExchangePW);
}

void CKZClientDlg::OnFullScreen() {
  LOG_DEBUG("full screen start");
  // Takes the target state while m_bFullScreen still holds the old one. Resize events arriving
  // during this call may lay out with the old flag; ApplyFullScreenLayout then does it again with
  // the new one.
  SetFullScreenWindow(!m_bFullScreen);
  m_bFullScreen = !m_bFullScreen;
  ApplyFullScreenLayout(m_bFullScreen);
  UpdateFullScreenBar();
  if (g_AppInfo.bVoiceIncentive && m_pVoiceIncentive != nullptr)
    m_pVoiceIncentive->Reposition(kz::wnd::GetWindowRect(this), 1);
  LOG_DEBUG("full screen over");
}

// Hides the device window for everyone, but lets only a leader or administrator go further. One
// call leaves one level: a full video ends first, and full screen is left when no full video is
// on.
void CKZClientDlg::ExitFullMode() {
  if (m_pDlgDevice != nullptr && m_pDlgDevice->Widget() != nullptr && m_pDlgDevice->Widget()->isVisible())
    m_pDlgDevice->Widget()->hide();
  if (m_pFrame == nullptr || !m_pFrame->IsLeaderOrAdmin()) return;
  if (IsFullVideo()) {
    // IsFullVideo returns 0 without a layout manager, so m_pLayout is known to be set here.
    m_pLayout->SetFullVideo(0);
    m_pLayout->SetFullScreenVideo(0, 0, -1);
    m_pLayout->UpdateLayout(1);
  } else if (m_bFullScreen) {
    OnFullScreen();
  }
}

void CKZClientDlg::ShowFullVideo(WORD mediaId, bool enter) {
  LOG_DEBUG("full video start");
  // Ending a video keeps the window over the whole monitor if full screen was on before; otherwise
  // it returns to the work area. m_bFullScreen itself is not changed here.
  SetFullScreenWindow(enter || m_bFullScreen);
  ShowUserVideoFull(mediaId, enter ? 1 : 0);
  UpdateFullScreenBar();
  if (g_AppInfo.bVoiceIncentive && m_pVoiceIncentive != nullptr)
    m_pVoiceIncentive->Reposition(kz::wnd::GetWindowRect(this), 1);
  LOG_DEBUG("full video over");
}

// Clears the window for a full video. The bars lose their area as well as their visibility, so
// bringing them back takes both a show and a RecalcLayout, as ShowUserVideoFull does on leaving.
void CKZClientDlg::HideBarsForFullVideo() {
  if (m_pDlgFullDock != nullptr && m_pDlgFullDock->Widget() != nullptr && m_pDlgFullDock->Widget()->isVisible())
    kz::wnd::ShowWindow(m_pDlgFullDock->Widget(), SW_HIDE);
  for (IChildWindow* bar : {static_cast<IChildWindow*>(m_pDlgControlBar), static_cast<IChildWindow*>(m_pDlgStatusBar),
                            static_cast<IChildWindow*>(m_pDlgUserList)}) {
    if (bar == nullptr || bar->Widget() == nullptr) continue;
    kz::wnd::MoveWindow(bar->Widget(), RECT{});
    kz::wnd::ShowWindow(bar->Widget(), SW_HIDE);
  }
  if (m_pDlgUserList != nullptr) {
    m_pDlgUserList->ShowPanel(FALSE);
    m_pDlgUserList->HideHoverPopups();
  }
  if (m_bFullScreen && m_pDlgFullDock != nullptr) m_pDlgFullDock->UncheckPanelButtons();
}

// Outside full screen there is nothing to do, since the pull tab and the dock belong to that
// state.
void CKZClientDlg::ShowBarsAfterFullVideo() {
  if (!m_bFullScreen) return;
  if (m_pDlgExpand != nullptr && m_pDlgExpand->Widget() != nullptr && !m_pDlgExpand->Widget()->isVisible()) {
    m_pDlgExpand->ShowPullTab();
    m_pDlgExpand->Widget()->update();
  }
  if (m_pDlgFullDock != nullptr && m_pDlgFullDock->Widget() != nullptr && !m_pDlgFullDock->Widget()->isVisible()) {
    ShowNoActivate(m_pDlgFullDock);
    m_pDlgFullDock->Widget()->update();
  }
}

void CKZClientDlg::ShowUserVideoFull(WORD mediaId, int enlarged) {
  LOG_DEBUG("full user video start");
  if (m_pFrame == nullptr) return;
  ST_SYNC_LAYOUT& layout = m_pFrame->SyncCur();
  if (enlarged) {
    // With zero sizes stored, a recalculation during the full video does not bring the old bar
    // sizes back. The leaving branch restores them through ApplyBarSizes.
    m_bars = {};
    if (m_pLayout) m_pLayout->SetFullScreenVideo(mediaId, enlarged, FindSavedTileIndex(mediaId));
    layout.wFullVideoID = mediaId;
    m_pFrame->SyncWndLayout(1);
  } else {
    // Looks at full screen alone, because full video is the state being left.
    ApplyBarSizes(layout.bFullScreen != 0);
    if (m_pLayout) m_pLayout->SetFullScreenVideo(mediaId, 0, -1);
    ShowNoActivate(m_pDlgControlBar);
    const bool panelFloats = m_pDlgUserList != nullptr && m_pDlgUserList->IsFloating();
    if (!(m_bFullScreen && panelFloats)) ShowNoActivate(m_pDlgUserList);
    ShowNoActivate(m_pDlgStatusBar);
    // Cleared before RecalcLayout, which derives the window modes from this same record.
    layout.wFullVideoID = 0;
    RecalcLayout(true);
    update();
  }
  LOG_DEBUG("full user video over");
}

// Ignores its argument and decides from the current state: own full screen, screen and control
// status, the screen window's tag and full video.
void CKZClientDlg::UpdateFullScreenBar(int) {
  const int s = m_pFrame != nullptr ? m_pFrame->GetScreenStatus() : 0;
  const int c = m_pFrame != nullptr ? m_pFrame->GetReControlStatus() : 0;
  IScreenPlayView* sp = GetScreenPlayDlg();
  const int t = sp != nullptr ? sp->GetWindowTag() : 0;
  if (kz::app::IsFullScreenState(m_bFullScreen != 0, s, c, t, IsFullVideo() != 0)) {
    // A minimised window gets no pull tab on the screen; only the dock's state is refreshed.
    if (!isMinimized()) {
      if (m_pDlgExpand != nullptr) m_pDlgExpand->ShowPullTab();
    } else if (m_pDlgFullDock != nullptr) {
      m_pDlgFullDock->RefreshState();
    }
  } else {
    SetTopMost(false);
    if (m_pDlgFullDock != nullptr && m_pDlgFullDock->Widget() != nullptr) m_pDlgFullDock->Widget()->hide();
    if (m_pDlgExpand != nullptr) m_pDlgExpand->ShowIfFullScreen(SW_HIDE);
  }
  update();
}

void CKZClientDlg::SetScreenViewFull(BOOL on) {
  IScreenPlayView* sp = GetScreenPlayDlg();
  if (on) {
    const RECT client = kz::wnd::GetClientRect(this);
    // A window without client area changes nothing, and the calls at the end of the method are
    // skipped too.
    if (client.right < 1 || client.bottom < 1) return;
    const RECT empty{};
    Place(m_pDlgControlBar, empty);
    Place(m_pDlgUserList, empty);
    Place(m_pDlgStatusBar, empty);
    if (m_pLayout) {
      m_pLayout->SetAreaRect(0, empty);
      m_pLayout->SetAreaRect(1, client);
      // These modes go straight to the layout manager and leave the shared record alone, so
      // ApplyFullScreenLayout can later restore the former modes from that record.
      m_pLayout->SetWinMode(1, 1, 16, 1);
      m_pLayout->UpdateLayout(1);
      m_pLayout->SetVideosState(1);
    }
  } else {
    ApplyFullScreenLayout(m_bFullScreen);
    if (m_pDlgControlBar != nullptr) m_pDlgControlBar->UpdateRightsState();
    if (m_pLayout) m_pLayout->SetVideosState(0);
    if (m_pDlgUserList != nullptr) {
      m_pDlgUserList->SetFloating(false);
      if (m_pDlgUserList->Widget() != nullptr && !m_pDlgUserList->Widget()->isVisible())
        m_pDlgUserList->Widget()->show();
    }
    if (m_pLayout) m_pLayout->RepostEnlarged();
  }
  (void)sp;
  if (m_pLayout) m_pLayout->HandleScreenFull(on ? 1 : 0);
  UpdateFullScreenBar();
}

void CKZClientDlg::resizeEvent(QResizeEvent* e) {
  kz::CDialogBase::resizeEvent(e);
  // Qt can send resize events while the window is still being built, before its children are ready
  // for a layout.
  if (!m_bInitialised) return;
  IScreenPlayView* sp = GetScreenPlayDlg();
  // A full video or a tagged screen window owns the client area. The normal layout is then not
  // recalculated, as that would put the bars back over it.
  const bool normalCase = !IsFullVideo() && (sp == nullptr || sp->GetWindowTag() == 0);
  const int s = m_pFrame != nullptr ? m_pFrame->GetScreenStatus() : 0;
  if (normalCase) {
    if (m_pDlgFullDock != nullptr) {
      if (m_bFullScreen || s == 1 || IsFullVideo()) {
        if (m_pDlgExpand != nullptr) m_pDlgExpand->ShowPullTab();
      } else {
        m_pDlgFullDock->ShowIfFullScreen(SW_HIDE);
        if (m_pDlgExpand != nullptr) m_pDlgExpand->ShowIfFullScreen(SW_HIDE);
      }
    }
    RecalcLayout(true);
  } else if (m_bFullScreen || s == 1 || IsFullVideo()) {
    if (m_pDlgFullDock != nullptr) m_pDlgFullDock->ShowDockBar();
  }
  update();
}

// Acts on minimising only; restoring goes no further than the base class.
void CKZClientDlg::changeEvent(QEvent* e) {
  kz::CDialogBase::changeEvent(e);
  if (e->type() != QEvent::WindowStateChange || !isMinimized() || m_pFrame == nullptr) return;
  // Minimised: the camera test stops, the floating helpers leave the screen.
  m_pFrame->CloseTestVideo();
  const int s = m_pFrame->GetScreenStatus();
  if (m_pDlgFullDock != nullptr) {
    // With screen status 1 the pull tab is expanded and shown even though the window is minimised;
    // with other states the dock and the tab are hidden.
    if (s != 1) {
      m_pDlgFullDock->ShowIfFullScreen(SW_HIDE);
      if (m_pDlgExpand != nullptr) m_pDlgExpand->ShowIfFullScreen(SW_HIDE);
    } else if (m_pDlgExpand != nullptr) {
      m_pDlgExpand->OnExpand();
      m_pDlgExpand->ShowIfFullScreen(SW_SHOW);
    }
  }
  IChildWindow* helpers[] = {m_pDlgToolBox, m_pDlgFrame};
  for (IChildWindow* h : helpers)
    if (h != nullptr && h->Widget() != nullptr && h->Widget()->isVisible()) h->Widget()->hide();
  // Only a floating panel needs hiding here, as a docked one goes away with the window.
  if (m_pDlgUserList != nullptr && m_pDlgUserList->IsFloating() && m_pDlgUserList->Widget() != nullptr)
    m_pDlgUserList->Widget()->hide();
}

void CKZClientDlg::moveEvent(QMoveEvent* e) {
  kz::CDialogBase::moveEvent(e);
  // Only a window in state 0 updates the normal rectangle, so maximised and full-screen positions
  // do not replace it.
  if (m_byWinState == 0) m_rcNormal = ToRECT(geometry());
  // Both coordinates must be equal and below -1600 to count as parked: (-2000, -2000) is skipped,
  // while (-1920, 0) on a monitor to the left still moves the overlays.
  const QPoint at = geometry().topLeft();
  // A window parked far off-screen moves no overlays.
  if (!(at.x() == at.y() && at.x() < -1600) && m_pLayout) m_pLayout->OnMainMove();
  if (g_AppInfo.bVoiceIncentive && m_pVoiceIncentive != nullptr)
    m_pVoiceIncentive->Reposition(kz::wnd::GetWindowRect(this), 1);
  if (m_pDlgControlBar != nullptr) m_pDlgControlBar->LayoutBullBoard();
  if (m_pDlgStatusBar != nullptr) m_pDlgStatusBar->LayoutPopSPL();
}

// Measured against the monitor's work area and not the client area, so the result does not depend
// on the window's size.
void CKZClientDlg::PlaceFullDock() {
  const RECT monitor = ToRECT(MonitorRect(true));
  Place(m_pDlgFullDock, kz::app::FullDockRect(monitor, g_fExchangePW));
  Place(m_pDlgExpand, kz::app::PullTabRect(monitor, g_fExchangePW));
}

// --- tile drag ------------------------------------------------------------------

void CKZClientDlg::BeginVideoDrag() {
  m_bDragging = 1;
  m_ptDragStart = POINT{QCursor::pos().x(), QCursor::pos().y()};
  // With the mouse grabbed, the button release reaches this window even over a child or outside
  // it. EndVideoDrag must release the grab.
  grabMouse();
  // Qt stacks override cursors, so this push needs exactly one restore, made under the same
  // condition in EndVideoDrag.
  if (m_pDragCursor != nullptr) QGuiApplication::setOverrideCursor(*m_pDragCursor);
}

void CKZClientDlg::EndVideoDrag() {
  const POINT to{QCursor::pos().x(), QCursor::pos().y()};
  // The exchange works on the current record with screen coordinates for both ends, and the sync
  // that follows then carries the swapped tiles.
  if (m_pLayout && m_pFrame != nullptr) m_pLayout->ExchangeVideoAtPoints(m_ptDragStart, to, &m_pFrame->SyncCur());
  if (m_pFrame != nullptr) m_pFrame->SyncWndLayout(1);
  m_bDragging = 0;
  releaseMouse();
  if (m_pDragCursor != nullptr) QGuiApplication::restoreOverrideCursor();
}

void CKZClientDlg::mouseReleaseEvent(QMouseEvent* e) {
  // Releasing another button during a drag does not end it.
  if (m_bDragging && e->button() == Qt::LeftButton) EndVideoDrag();
  kz::CDialogBase::mouseReleaseEvent(e);
}

// --- layout records ---------------------------------------------------------------

void CKZClientDlg::SaveLayoutMediaIds(ST_SYNC_LAYOUT* record) {
  if (record == nullptr || !m_pLayout) return;
  for (int i = 0; i < kz::conf::kSyncAppliedCells; ++i) {
    IVideoTileView* tile = m_pLayout->GetTile(i);
    // An empty slot or a cycling tile leaves the id already in the record, so a video shown in
    // passing is not saved as the cell's own.
    if (tile != nullptr && !tile->IsCycling()) record->wVideoUserID[i] = tile->GetMediaID();
  }
}

// Searches the received layout, not the current one. Without a frame the result is -1, the value
// also passed when a full video ends.
int CKZClientDlg::FindSavedTileIndex(WORD mediaId) {
  return m_pFrame != nullptr ? kz::app::FindTileIndex(m_pFrame->SyncRecv(), mediaId) : -1;
}
