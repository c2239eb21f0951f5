// The meeting window's room controls beyond the bars: the hidden
// system-messages window, the full-screen bar and its pull tab, the meeting
// sounds pop-up, and the hooks the controls use.
#include <algorithm>

#include "Common/AppInfo.h"
#include "Common/ConfigManger.h"
#include "Common/SkinStyle.h"
#include "app/KZClientDlg.h"
#include "app/MeetingMedia.h"
#include "conference/MainFrame.h"
#include "media/MediaManager.h"
#include "participants/DlgUserList.h"
#include "platform/core/Profile.h"
#include "roomctl/DlgExpand.h"
#include "roomctl/DlgFullDockX.h"
#include "roomctl/DlgPopClap.h"
#include "roomctl/DlgStatusBar.h"
#include "roomctl/DlgSystemChat.h"
#include "roomctl/RoomCtlModels.h"
#include "roomctl/SysMsgChatView.h"
#include "video/DlgSpeek.h"
#include "video/LayoutManager.h"
#include "video/MainFrameVideo.h"

using kz::views::IFullDockWnd;
using kz::views::IPullTabWnd;

// The bar is handed the address of m_roomHost, the host whose hooks FillRoomCtlHostMore sets, so
// what it asks or orders through that host ends up back in this window.
IFullDockWnd* CKZClientDlg::CreateFullDock() {
  auto* bar = new CDlgFullDockX(this, &m_roomHost);
  bar->Create(this);
  return bar;
}

IPullTabWnd* CKZClientDlg::CreatePullTab() {
  // The tab takes the bar that m_pDlgFullDock holds at this moment. The cast gives null when there
  // is no bar yet or it is another implementation, so the bar has to be made and stored first for
  // the tab to know it.
  auto* tab = new CDlgExpand(this, &m_roomHost, dynamic_cast<CDlgFullDockX*>(m_pDlgFullDock));
  tab->Create(this);
  return tab;
}

// Unlike the bar and the tab, the pop-up gets no Create call here, and its parent is the caller's
// choice rather than this window.
kz::views::IPopClapWnd* CKZClientDlg::CreatePopClap(QWidget* parent) {
  return new CDlgPopClap(parent, &m_roomHost);
}

void CKZClientDlg::LeaveFullScreenFromBar() {
  if (IsFullVideo()) {
    // Posted, not sent: the enlarged video is still up when this returns, and the tool box check
    // below runs before the message is handled.
    PostMessage(WM_FULL_VIDEO, 0, 0);
  } else {
    SetFullScreenWindow(FALSE);
    // Cleared before the layout and the bar are updated, so that anything they reach that asks the
    // isFullScreen hook already gets false.
    m_bFullScreen = 0;
    ExitFullMode();
    ApplyFullScreenLayout(FALSE);
    UpdateFullScreenBar(FALSE);
    if (g_AppInfo.bVoiceIncentive && m_pVoiceIncentive != nullptr)
      m_pVoiceIncentive->Reposition(kz::wnd::GetWindowRect(this), 1);
  }
  // The presenter's tool column comes back with a visible document.
  if (m_pFrame != nullptr && m_pFrame->GetLeaderFlag() && g_nOpenDocCount != 0 && m_pLayout &&
      m_pLayout->GetDocWidget() != nullptr && m_pLayout->GetDocWidget()->isVisible()) {
    if (kz::views::IToolBoxView* box = GetToolBoxDlg()) box->ShowDlg(SW_SHOW);
  }
}

// Needs m_pFrame to be set already: the hooks that use the controller keep the pointer copied here
// and don't see a later one. The others hold a QPointer and look up members such as the dock, the
// layout or the user list on each call, so those may be created, replaced or missing, and a call
// then does nothing or returns false, null or an empty rectangle.
void CKZClientDlg::FillRoomCtlHostMore() {
  QPointer<CKZClientDlg> self(this);
  m_roomHost.isFullScreen = [self] { return self && self->m_bFullScreen != 0; };
  m_roomHost.isFullVideo = [self] { return self && self->IsFullVideo() != 0; };
  m_roomHost.hasEnlargedTile = [self] { return self && self->IsFullVideo() != 0; };
  m_roomHost.isScreenViewerFull = [self] {
    kz::views::IScreenPlayView* sp = self ? self->GetScreenPlayDlg() : nullptr;
    return sp != nullptr && sp->GetWindowTag() != 0;
  };
  m_roomHost.isSharingOwnWindow = [self] {
    return self && self->m_pDlgShareSet != nullptr && self->m_pDlgShareSet->IsOwnWindowShared();
  };
  m_roomHost.isMainMinimized = [self] { return self && self->isMinimized(); };
  m_roomHost.workArea = [self] { return self ? self->MonitorRect(true) : QRect(); };
  m_roomHost.leaveFullScreen = [self] {
    if (self) self->LeaveFullScreenFromBar();
  };
  // The command handler belongs to the concrete status bar, not to the interface, hence the way
  // through Widget() and the cast. With any other widget the command is dropped.
  m_roomHost.statusBarCommand = [self](int command) {
    auto* bar = self && self->m_pDlgStatusBar ? dynamic_cast<CDlgStatusBar*>(self->m_pDlgStatusBar->Widget()) : nullptr;
    if (bar != nullptr) bar->OnFullScreenCommand(command);
  };
  m_roomHost.setDockMicState = [self](int mode) {
    if (self && self->m_pDlgFullDock != nullptr) self->m_pDlgFullDock->SetMicState(mode);
  };
  m_roomHost.userPanel = [self]() -> kz::views::IUserListWnd* { return self ? self->m_pDlgUserList : nullptr; };
  m_roomHost.panelOnChatTab = [self] {
    auto* list = self ? dynamic_cast<CDlgUserList*>(self->m_pDlgUserList) : nullptr;
    return list != nullptr && list->GetCurrentTab() == CDlgUserList::TAB_CHAT;
  };
  m_roomHost.panelShowTab = [self](bool chat) {
    auto* list = self ? dynamic_cast<CDlgUserList*>(self->m_pDlgUserList) : nullptr;
    if (list == nullptr) return;
    chat ? list->OnBnClickedChat() : list->OnBnClickedMembers();
  };
  m_roomHost.showNetDocList = [self] {
    if (self && self->m_pDlgFileList != nullptr) self->m_pDlgFileList->ShowDlg();
  };
  m_roomHost.focusMain = [self] {
    if (self) self->activateWindow();
  };
  m_roomHost.systemMenu = [self](QPoint at) {
    if (self) self->ShowSystemMenu(at);
  };
  XMainFrame* frame = m_pFrame;
  m_roomHost.startVideoPaging = [self](int defaultLayout) {
    auto* layout = self ? dynamic_cast<XLayoutManager*>(self->m_pLayout.get()) : nullptr;
    if (layout != nullptr && layout->GetControllerVideo() != nullptr)
      layout->GetControllerVideo()->StartVideoPaging(defaultLayout);
  };
  // The device test keeps the per-camera switches: the button goes through it,
  // so that its switches, its preview and the cameras agree.
  m_roomHost.setAllCameras = [self](bool on) {
    if (self && self->m_pDlgTestAVideo != nullptr) self->m_pDlgTestAVideo->SetAllCameras(on ? TRUE : FALSE);
  };
  m_roomHost.giveUpControl = [frame] {
    if (frame != nullptr) frame->OnControlApplication(0, 1);
  };
  m_roomHost.stopScreenShare = [frame] {
    if (frame != nullptr) frame->StopScreenShare();
  };
  // A nonzero accept grants at once, whatever the present status. With 0, nothing happens unless
  // the status is 2; then control is withdrawn first, and the control share is stopped only if the
  // screen status is not 1. So status 2 with screen status 1 ends the control but leaves the
  // desktop share running.
  m_roomHost.responseControl = [frame](int accept) {
    if (frame == nullptr) return;
    if (accept != 0) {
      frame->ResponseControl(1);
      return;
    }
    // Only a granted control is taken back; the screen sent for it stops
    // with it, unless it is also my desktop share.
    if (frame->GetReControlStatus() != 2) return;
    frame->ResponseControl(0);
    if (frame->GetScreenStatus() != 1 && frame->GetScreenShare() != nullptr)
      frame->GetScreenShare()->StopControlShare();
  };
  // Without a media object the array is left untouched, so the caller has to initialise it before
  // reading the totals.
  m_roomHost.mediaTotals = [self](UINT64* four, bool reset) {
    if (self && self->m_pMedia != nullptr) self->m_pMedia->GetStatTotals(four, reset);
  };
  // Writes two elements, and none when there is no share object.
  m_roomHost.screenTotals = [frame](UINT64* two, bool reset) {
    IScreenShareObject* share = frame != nullptr ? frame->GetScreenShare() : nullptr;
    if (share != nullptr) share->GetStatTotals(&two[0], &two[1], reset);
  };
  // The media server's echo port of the delay probe.
  const int port = kz::profile::ReadInt(g_ConfigManger.GetClientIniPath(), "NetProbe", "Port", 8000);
  // The range is checked before narrowing: 70000 cast to WORD would become 4464, whereas here it
  // falls back to 8000, as do 0 and negative values. The setting is read once per fill, so a
  // changed file has no effect on a host already filled.
  m_roomHost.probePort = static_cast<WORD>(port > 0 && port < 65536 ? port : 8000);
  m_roomHost.audioControl = [self]() -> IAudioControl* {
    return self && self->m_pMedia != nullptr ? static_cast<IAudioControl*>(self->m_pMedia->AudioControl()) : nullptr;
  };
  m_roomHost.chatNotice = [self](const QString& text) {
    kz::views::IUserListView* list = self ? self->GetUserList() : nullptr;
    kz::views::IChatView* chat = list != nullptr ? list->GetChatDlg() : nullptr;
    if (chat != nullptr) chat->AddNoticeMsg(text);
  };
}

// The participant panel has to exist before this call. Without it the chat view and both list
// hooks are skipped, and a later call returns at the guard until ReleaseRoomCtlWindows has run.
void CKZClientDlg::CreateRoomCtlWindows() {
  if (m_pDlgSystemChat != nullptr) return;
  // Collects the meeting's system messages while hidden; nothing shows it.
  m_pDlgSystemChat = new CDlgSystemChat(this);
  m_pDlgSystemChat->Create(this);
  const int s100 = kz::roomctl::Scaled(100, g_fExchangePW);
  m_pDlgSystemChat->MoveWindow(s100, s100, kz::roomctl::Scaled(300, g_fExchangePW),
                               kz::roomctl::Scaled(400, g_fExchangePW));
  m_pDlgSystemChat->hide();
  m_pSysMsgView = new CSysMsgChatView(m_pDlgSystemChat);
  // Until the chat panel exists, the participant panel's chat view is this
  // one, so that the controller's system messages arrive here.
  if (auto* list = dynamic_cast<CDlgUserList*>(m_pDlgUserList); list != nullptr && list->GetChatDlg() == nullptr)
    list->SetChatDlg(nullptr, m_pSysMsgView);
  // The floating panel's tab shows on the full-screen bar.
  if (auto* list = dynamic_cast<CDlgUserList*>(m_pDlgUserList); list != nullptr && !list->onFullDockTab) {
    QPointer<CKZClientDlg> self(this);
    // Installed only while the slot is empty, so a handler set earlier stays, also when these
    // windows are released and made again.
    list->onFullDockTab = [self](int chat) {
      if (self && self->m_pDlgFullDock != nullptr) self->m_pDlgFullDock->SetUserListTab(chat != 0);
    };
  }
  // The broadcast toggle of the first tile that shows the video; a hover
  // panel made later reads the participant's record itself.
  if (auto* list = dynamic_cast<CDlgUserList*>(m_pDlgUserList); list != nullptr && !list->onTileBroadcastIcon) {
    QPointer<CKZClientDlg> self(this);
    list->onTileBroadcastIcon = [self](WORD mediaId, bool on) {
      auto* layout = self ? dynamic_cast<XLayoutManager*>(self->m_pLayout.get()) : nullptr;
      if (layout == nullptr) return;
      for (int i = 0; i < kz::video::kTileCount; ++i) {
        kz::video::ILayoutTile* tile = layout->GetVideoWnd(i);
        if (tile == nullptr || tile->GetMediaID() != mediaId) continue;
        // The tile interface is not itself a widget type, so the cast crosses to the widget side
        // of the same object, which the hover panel lookup needs.
        auto* widget = dynamic_cast<QWidget*>(tile);
        CDlgSpeek* panel = widget != nullptr ? kz::video::FindHoverPanel(widget) : nullptr;
        if (panel != nullptr) panel->SetBroadcastCheck(on ? 1 : 0);
        // Ends at the first match even if that tile has no hover panel: with the same video in
        // tiles 2 and 5, tile 5 is never touched.
        return;
      }
    };
  }
}

// The list lets go of the view before it is deleted, but only if it still holds this one; a real
// chat panel set since then stays. The view goes before the window it was built on. Nulling both
// pointers makes a second call harmless and lets CreateRoomCtlWindows build them again.
void CKZClientDlg::ReleaseRoomCtlWindows() {
  if (auto* list = dynamic_cast<CDlgUserList*>(m_pDlgUserList); list != nullptr && list->GetChatDlg() == m_pSysMsgView)
    list->SetChatDlg(nullptr, nullptr);
  delete m_pSysMsgView;
  m_pSysMsgView = nullptr;
  delete m_pDlgSystemChat;
  m_pDlgSystemChat = nullptr;
}

// Null before CreateRoomCtlWindows and after ReleaseRoomCtlWindows. This window keeps ownership,
// so callers must not hold the pointer past the release.
kz::views::IChatView* CKZClientDlg::GetSysMsgChatView() {
  return m_pSysMsgView;
}
