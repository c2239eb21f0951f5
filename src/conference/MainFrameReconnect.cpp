// The controller's two steps around a lost conference connection: tearing
// down what depended on it, and restoring the meeting after the re-login.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <iterator>
#include <string_view>
#include <utility>

#include "Common/AppInfo.h"
#include "Common/ConfigManger.h"
#include "Common/LangText.h"
#include "conference/ConfManager.h"
#include "conference/MainFrame.h"
#include "conference/MainFrameCommon.h"
#include "conference/PeerCommands.h"
#include "platform/core/Log.h"
#include "views/AppShellViews.h"
#include "views/DocumentViews.h"
#include "views/ParticipantViews.h"
#include "views/RoomControlViews.h"
#include "views/SettingsViews.h"
#include "views/VideoViews.h"

namespace {
// As long as the service keeps a lost participant's place: who is not back by
// then enters anew and never saw the share.
constexpr auto kShareEndOwedFor = std::chrono::seconds(60);

std::u16string NameOf(const ST_USER_ITEM_DEPT* user) {
  std::size_t length = 0;
  while (length < std::size(user->szName) && user->szName[length] != 0) ++length;
  return std::u16string(user->szName, length);
}
}  // namespace

int XMainFrame::OnConnectLost() {
  kz::views::IMainWindowView* w = m_pMainWnd;
  m_bHandRaised = m_pConfManager != nullptr && m_pConfManager->GetMySpeakState() == 1 ? 1 : 0;
  auto group = MyGroupData();
  m_dwGroupAtLoss = group ? group->dwGroupID : 0;
  if (w != nullptr) {
    w->StopMediaPlay();
    if (w->GetFileList() != nullptr && w->GetFileList()->IsVisible()) w->GetFileList()->HideDlg();
  }
  m_userOrder.Clear();
  if (w != nullptr && w->GetUserList() != nullptr) {
    w->GetUserList()->ClearAllUsers();
    w->GetUserList()->ClearMyUserID();
  }
  if (w != nullptr && w->GetDeviceDlg() != nullptr) w->GetDeviceDlg()->HideDlg();
  if (g_AppInfo.bMeetMonitor && w != nullptr && w->GetControlBar() != nullptr)
    w->GetControlBar()->OnMeetingMonitor();
  if (m_bScreenBroadcast == 1) {
    // Everybody else in the room viewed it; the stop sent now reaches nobody.
    m_shareEndOwed.clear();
    if (m_pConfManager != nullptr) {
      const WORD me = GetMyUserID();
      m_pConfManager->ForEachUser([&](ST_USER_ITEM_DEPT* user) {
        if (user->wUserID != me) m_shareEndOwed.emplace_back(NameOf(user));
        return true;
      });
    }
    m_shareEndOwedUntil = std::chrono::steady_clock::now() + kShareEndOwedFor;
    StopScreenShare();
    m_bShareInterrupted = 1;
  } else if (m_bScreenBroadcast == 2) {
    StoreScreenStatus(0);
    if (m_pScreenShare != nullptr) m_pScreenShare->StopRecvScreen(1);
    if (w != nullptr) w->SetScreenViewFull(FALSE);
  }
  // Whatever of my share the lost session knew ends with it.
  m_bShareEndUntold = false;
  // The sharer's id belongs to the lost session: his end of the share, once
  // he is back, comes under his new id.
  m_wScreenViewID = 0;
  if (m_pConfManager != nullptr) m_pConfManager->KeepRoomSettings();
  // What I had sent as presenter comes back once the role is regained
  // (RestoreBroadcasts). Its participants are kept by name while the list still
  // knows them.
  m_bKeptWaitChannels = 0;
  if (!m_bLeaderHeld) {
    std::memset(&m_syncKept, 0, sizeof(m_syncKept));
    for (std::u16string& name : m_keptOwners) name.clear();
  }
  if (m_bLeaderHeld) {
    m_syncKept = m_syncSent;
    m_bRestoreBroadcasts = 1;
    for (int i = 0; i < kz::conf::kSyncAppliedCells; ++i) {
      char16_t name[64] = {};
      const WORD media = m_syncKept.wVideoUserID[i];
      if (media != 0 && m_pConfManager != nullptr)
        m_pConfManager->GetUserName(kz::conf::frame::UserOf(media), name);
      name[63] = 0;
      m_keptOwners[static_cast<size_t>(i)] = name;
    }
  }
  LogoutCS();
  LogoutServers();
  // Ids belong to the lost session (a restarted service numbers everybody
  // afresh, so the old presenter's id may become mine); the participant list
  // or the role change after the re-login names the presenter again.
  m_wLeaderID = 0;
  if (w != nullptr && w->GetStatusBar() != nullptr) {
    const int record = GetRecordState();
    if (record == 1) w->GetStatusBar()->ShowRecordIndicator(0);
    if (record == 2) w->GetStatusBar()->SuspendRecord();
  }
  if (w != nullptr && w->GetLayoutManager() != nullptr && w->GetLayoutManager()->IsCycling())
    w->GetLayoutManager()->StopCycleInAllWnds();
  if (m_pConfManager != nullptr && m_pConfManager->GetVideoCycle() != nullptr)
    m_pConfManager->GetVideoCycle()->StopCycle(true);
  // The service and the others have forgotten my layout: the next one goes
  // out even when it equals the last one sent.
  std::memset(&m_syncSent, 0, sizeof(m_syncSent));
  m_bSyncPending = 0;
  m_syncSentWire = m_syncCur;
  LayoutToSyncRecord(&m_syncSentWire, &m_syncSentWire);
  return 1;
}

void XMainFrame::OnReconnectOK() {
  ShowSysMsg(GetLangText(334));
  m_userOrder.Clear();
  kz::views::IMainWindowView* w = m_pMainWnd;
  if (w != nullptr && w->GetUserList() != nullptr) w->GetUserList()->ClearAllUsers();
  RegisterHandlers();
  if (m_pConfManager != nullptr) m_pConfManager->RestoreRoomSettings();
  if (w != nullptr) w->LoadUserList();
  // Who viewed my interrupted share and is back already hears of its end now;
  // who comes back later, when he enters.
  if (!m_shareEndOwed.empty() && m_pConfManager != nullptr) {
    m_pConfManager->ForEachUser([&](ST_USER_ITEM_DEPT* user) {
      AnnounceShareEndTo(user);
      return true;
    });
  }
  if (w != nullptr && w->GetUserList() != nullptr) {
    w->GetUserList()->SetMyMediaState(m_MyMediaState[0], m_MyMediaState[1], m_MyMediaBytes[0],
                                      m_MyMediaBytes[1], m_MyMediaBytes[2], m_MyMediaBytes[3]);
  }
  SetMyMediaState(m_MyMediaState[0], m_MyMediaState[1], m_MyMediaBytes[0], m_MyMediaBytes[1],
                  m_MyMediaBytes[2], m_MyMediaBytes[3]);
  // The media, document and screen-share logins run again from their timer.
  SetTimer(TIMER_LOGIN_DATASERVER, kLoginDataServerDelayMs);
  SetTimer(TIMER_RECV_DATA, kRecvDataPeriodMs);
  if (!m_strChairPwd.isEmpty() && m_pConfManager != nullptr) m_pConfManager->ApplyAdmin(m_strChairPwd);
  // Remote assistance does not survive the outage: the partner is told, so
  // that neither side stays busy.
  if (m_bRemoteControl == 1) {
    RequestControl(m_wRemoteControlID, 0);
  } else if (m_bRemoteControl == 2) {
    ResponseControl(0);
  } else if (m_bOwnControlRequest) {
    m_bOwnControlRequest = 0;
    m_bRemoteControl = 0;
    RequestControl(m_wRemoteControlID, 2);
  }
  if (m_bLeaderHeld) {
    m_bLeaderHeld = 0;
    if (m_pConfManager != nullptr) m_pConfManager->ApplyLead();
  }
  // One request for the floor or the hand I had: the room's entry request
  // (made once the data servers are logged in) then leaves it alone.
  m_bFloorAsked = 0;
  if (m_bFloorHeld || m_bHandRaised) {
    m_bFloorHeld = 0;
    m_bHandRaised = 0;
    if (m_pConfManager != nullptr && m_pConfManager->GetMySpeakState() == 0) {
      m_pConfManager->ApplySpeak();
      m_bFloorAsked = 1;
    }
  }
  VoiceGroupAfterReconnect();
  m_bReconnecting = 0;
  m_bShareInterrupted = 0;
}

void XMainFrame::KeepDataLayoutAtLoss() {
  m_dataLayoutAtLoss = {};
  if (!m_bLeaderHeld || m_syncCur.productType == 0) return;
  m_dataLayoutAtLoss.kept = true;
  m_dataLayoutAtLoss.productType = m_syncCur.productType;
  m_dataLayoutAtLoss.bySubMode = m_syncCur.bySubMode;
  m_dataLayoutAtLoss.whiteboards = m_pDocManager != nullptr ? m_pDocManager->CountWhiteboards() : 0;
  LOG_DEBUG("my data layout kept for the return: productType %d, %d whiteboards",
            m_dataLayoutAtLoss.productType, m_dataLayoutAtLoss.whiteboards);
}

// The room's views that outlived the outage (the service ran on) come back by
// themselves; a service that lost them all lost the documents of the disk
// with them, and only the whiteboards can be opened again (blank).
void XMainFrame::RestoreDataLayout(int openViews) {
  if (!m_dataLayoutAtLoss.kept) return;
  const DataLayoutAtLoss kept = std::exchange(m_dataLayoutAtLoss, DataLayoutAtLoss{});
  if (!IsLeader()) {
    LOG_DEBUG("my data layout is not restored: I no longer present");
    return;
  }
  const int reopen = openViews > 0 ? 0 : kept.whiteboards;
  if (openViews == 0 && reopen == 0) {
    LOG_DEBUG("my data layout is not restored: its documents were lost with the service");
    return;
  }
  m_syncCur.productType = kept.productType;
  m_syncCur.mainDisplay = 4;
  m_syncCur.bySubMode = kept.bySubMode;
  // The layout goes out to the room with the relayout.
  if (m_pMainWnd != nullptr) m_pMainWnd->RecalcLayout(true);
  for (int i = 0; i < reopen && m_pDocManager != nullptr; ++i) m_pDocManager->NewWhiteboard();
  LOG_DEBUG("my data layout is back: productType %d, %d views open, %d whiteboards opened again",
            kept.productType, openViews, reopen);
}

void XMainFrame::AnnounceShareEndTo(const ST_USER_ITEM_DEPT* user) {
  if (m_shareEndOwed.empty() || m_pConfManager == nullptr || user == nullptr ||
      user->wUserID == GetMyUserID())
    return;
  if (std::chrono::steady_clock::now() >= m_shareEndOwedUntil) {
    LOG_INFO("the end of my share interrupted by the outage is no longer told: %zu lapsed",
             m_shareEndOwed.size());
    m_shareEndOwed.clear();
    return;
  }
  const auto owed = std::find(m_shareEndOwed.begin(), m_shareEndOwed.end(), NameOf(user));
  if (owed == m_shareEndOwed.end()) return;
  m_shareEndOwed.erase(owed);
  // He shares now and views mine no more: the end of mine would end his.
  if (GetRoomScreenSharer() == user->wUserID) {
    LOG_INFO("the end of my share interrupted by the outage not told to %d: he shares now", user->wUserID);
    return;
  }
  // Seven zero bytes: the sender's own share has ended.
  ST_SUB_SCREEN stop{};
  m_pConfManager->Transmit(user->wUserID, SUBCOMMAND_SCREEN, &stop, sizeof(stop));
  LOG_INFO("the end of my share interrupted by the outage told to %d", user->wUserID);
}

void XMainFrame::RestoreBroadcasts() {
  const WORD firstCamera = std::exchange(m_wFirstCameraSent, 0);
  if (!m_bRestoreBroadcasts || m_pConfManager == nullptr) return;
  m_bRestoreBroadcasts = 0;
  m_bKeptWaitChannels = 0;
  kz::views::IMainWindowView* w = m_pMainWnd;
  for (int i = 0; i < kz::conf::kSyncAppliedCells; ++i) {
    const WORD media = KeptMediaNow(i);
    if (media == 0 || media == firstCamera || (w != nullptr && w->IsVideoBroadcast(media))) {
      ForgetKeptCell(i);
    } else if (!HasChannel(media)) {
      // Back, but his cameras are not known yet: a broadcast now would fail.
      m_bKeptWaitChannels = 1;
    } else {
      LOG_DEBUG("broadcast of %d restored after the reconnection (%d before)", media,
                m_syncKept.wVideoUserID[i]);
      m_pConfManager->BroadcastVideo(media, 1);
      ForgetKeptCell(i);
    }
  }
}

void XMainFrame::RestoreKeptBroadcastsOf(WORD userId) {
  if (!m_bKeptWaitChannels || m_pConfManager == nullptr) return;
  if (!IsLeader()) {
    m_bKeptWaitChannels = 0;
    for (int i = 0; i < kz::conf::kSyncAppliedCells; ++i) ForgetKeptCell(i);
    return;
  }
  kz::views::IMainWindowView* w = m_pMainWnd;
  bool waiting = false;
  for (int i = 0; i < kz::conf::kSyncAppliedCells; ++i) {
    const WORD media = KeptMediaNow(i);
    if (media == 0) continue;
    if ((media & ~7u) != userId || !HasChannel(media)) {
      waiting = true;
      continue;
    }
    if (w == nullptr || !w->IsVideoBroadcast(media)) {
      LOG_DEBUG("broadcast of %d restored after the reconnection (%d before)", media,
                m_syncKept.wVideoUserID[i]);
      m_pConfManager->BroadcastVideo(media, 1);
    }
    ForgetKeptCell(i);
  }
  m_bKeptWaitChannels = waiting ? 1 : 0;
}

bool XMainFrame::HasChannel(WORD media) const {
  if (m_pConfManager == nullptr) return false;
  auto user = m_pConfManager->GetUserItem(static_cast<WORD>(media & ~7u), 1);
  return user && (user->byChannelMask & (1u << (media & 7))) != 0;
}

void XMainFrame::ForgetKeptCell(int cell) {
  m_syncKept.wVideoUserID[cell] = 0;
  m_keptOwners[static_cast<size_t>(cell)].clear();
}

WORD XMainFrame::KeptMediaNow(int cell) const {
  const WORD old = m_syncKept.wVideoUserID[cell];
  const std::u16string& name = m_keptOwners[static_cast<size_t>(cell)];
  if (old == 0 || name.empty() || m_pConfManager == nullptr) return 0;
  WORD now = 0;
  int matches = 0;
  m_pConfManager->ForEachUser([&](ST_USER_ITEM_DEPT* user) {
    std::size_t length = 0;
    while (length < std::size(user->szName) && user->szName[length] != 0) ++length;
    if (std::u16string_view(user->szName, length) == name) {
      now = user->wUserID;
      ++matches;
    }
    return true;
  });
  // Two participants of that name: neither is taken for him.
  if (matches != 1) return 0;
  return static_cast<WORD>(now + (old & 7));
}

bool XMainFrame::BroadcastsWaitForStream() const {
  return m_bRestoreBroadcasts && !m_bStreamReady;
}

void XMainFrame::BroadcastFirstCamera() {
  if (m_pConfManager == nullptr) return;
  kz::views::IMainWindowView* w = m_pMainWnd;
  kz::views::ILayoutManagerView* layout = w != nullptr ? w->GetLayoutManager() : nullptr;
  const int mask = m_MyMediaState[0];
  for (int c = 0; c < 8; ++c) {
    if ((mask & (1 << c)) == 0) continue;
    const WORD media = static_cast<WORD>(m_wLeaderID + c);
    const bool inLayout = layout != nullptr && layout->FindMediaIndexFrom(0, media) != -1;
    if ((w != nullptr && w->GetBroadcastVideoCount() < g_AppInfo.byMaxRecvVideo) || inLayout) {
      m_pConfManager->BroadcastVideo(media, 1);
      m_wFirstCameraSent = media;
    }
    break;
  }
}
