// Desktop sharing, remote control and remote assistance in the conference
// controller: the peer commands about shared screens and control, the
// screen-share component's notifications, and the requests and answers this
// client sends. Everything runs on the GUI thread.
//
// Who may say what is checked here beyond the command table: a control answer
// only from the participant I asked, about himself; a share's status 3/4 only
// from the sharer I view; a share notice only about its sender. Remote input
// on my screen needs the local user's acceptance of that very peer.
#include <cstring>

#include "Common/AppInfo.h"
#include "Common/ConfigManger.h"
#include "conference/ConfManager.h"
#include "conference/MainFrame.h"
#include "conference/PeerCommands.h"
#include "platform/core/Log.h"
#include "views/AppShellViews.h"
#include "views/ChatShareViews.h"
#include "views/ParticipantViews.h"
#include "views/RoomControlViews.h"
#include "views/VideoViews.h"

namespace {

// Clears the low three bits, which tell apart the media of one participant: 267 becomes 264. Ids
// are compared through this so that different media ids of the same person match.
constexpr WORD UserOfId(WORD mediaId) {
  return static_cast<WORD>(mediaId & ~7);
}

// Values given to the component for a control share: desktop, option 2, 8 frames a second.
constexpr int kControlShareMode = 3;
constexpr int kControlShareOption = 2;
constexpr int kControlShareRate = 8;
// The message box's OK answer (IDOK).
constexpr int kAnswerOk = 1;

}  // namespace

// ---------------------------------------------------------------------------
// Small helpers
// ---------------------------------------------------------------------------

void XMainFrame::ScreenTip(const QString& text) {
  // Tips are dropped while a reconnection runs.
  if (m_pMainWnd != nullptr && !m_bReconnecting) m_pMainWnd->ShowTips(text);
}

void XMainFrame::RefreshRemoteControlButton() {
  if (m_pMainWnd != nullptr && m_pMainWnd->GetStatusBar() != nullptr)
    m_pMainWnd->GetStatusBar()->UpdateRemoteControlButton();
}

void XMainFrame::SetScreenViewerControl(int on) {
  if (m_pMainWnd != nullptr && m_pMainWnd->GetScreenPlayDlg() != nullptr)
    m_pMainWnd->GetScreenPlayDlg()->SetControlEnabled(on);
}

bool XMainFrame::IsScreenControlPeer(WORD userId) const {
  return m_screenControlPeers.count(UserOfId(userId)) != 0;
}

void XMainFrame::AllowScreenControl(WORD userId, bool allow) {
  // The set and the component are updated together and under the same reduced id, so a later
  // lookup with another media id of this participant finds him.
  const WORD u = UserOfId(userId);
  if (allow)
    m_screenControlPeers.insert(u);
  else
    m_screenControlPeers.erase(u);
  if (m_pScreenShare != nullptr) m_pScreenShare->SetControlPeer(u, allow ? 1 : 0);
}

// His control ends; remote input goes off with the last peer allowed.
void XMainFrame::RevokeScreenControl(WORD userId) {
  // The removal must come first, so that the emptiness test sees the set without him. Example:
  // with 8 and 16 allowed, revoking 8 leaves remote input on for 16; revoking 16 as well turns it
  // off.
  AllowScreenControl(userId, false);
  if (m_screenControlPeers.empty() && m_pScreenShare != nullptr) m_pScreenShare->AnswerControl(0);
}

QString XMainFrame::ScreenPeerName(WORD sender) const {
  // An empty result means that no name is known. The callers then leave out their tip or question.
  return m_pConfManager != nullptr ? m_pConfManager->GetUserNameOfMedia(UserOfId(sender)) : QString();
}

void XMainFrame::ResumeSharedScreen(int channel) {
  // Control of another screen takes over the viewer but leaves m_bScreenBroadcast at 2. That
  // remaining 2 tells here that a shared screen was being viewed and is to be shown again.
  if (m_pScreenShare == nullptr || m_bScreenBroadcast != 2) return;
  m_pScreenShare->RecvScreen(m_wLeaderID, channel);
  if (m_pMainWnd != nullptr) m_pMainWnd->SetScreenViewFull(TRUE);
}

// A participant left: whatever he was allowed on my screen ends with him, and
// so does my ask for control of his shared screen.
void XMainFrame::ScreenPeerLeft(WORD userId) {
  if (userId == 0) return;
  // The test is needed: RevokeScreenControl turns remote input off whenever the set is empty, and
  // an assistance partner is admitted by ResponseControl without entering the set. Without it, an
  // uninvolved participant leaving would cut off a running assistance.
  if (IsScreenControlPeer(userId)) RevokeScreenControl(userId);
  if (UserOfId(userId) == UserOfId(m_wScreenAskID)) m_wScreenAskID = 0;
}

// Leaving: a running assistance ends from either side, an open request is
// withdrawn, and nobody keeps control of my screen.
void XMainFrame::WindDownScreenControl() {
  if (m_bRemoteControl == 1)
    RequestControl(m_wRemoteControlID, 0);
  else if (m_bRemoteControl == 2)
    ResponseControl(0);
  else if (m_bOwnControlRequest)
    RequestControl(m_wRemoteControlID, 2);
  if (m_wScreenAskID != 0) AskScreenControl(m_wScreenAskID, 0);
  m_screenControlPeers.clear();
  m_byScreenCtrlState = 0;
  SetScreenViewerControl(0);
  if (m_pScreenShare != nullptr) {
    m_pScreenShare->ClearControlPeers();
    m_pScreenShare->AnswerControl(0);
    // Has to follow the calls at the top: ending an assistance goes through ResumeSharedScreen,
    // which may just have started receiving the shared screen again.
    if (m_bScreenBroadcast == 2) m_pScreenShare->StopRecvScreen(1);
    // A control share (assistance) is not a desktop share StopScreenShare would end.
    if (m_bScreenBroadcast != 1) m_pScreenShare->StopControlShare();
  }
  if (m_bScreenBroadcast == 2) StoreScreenStatus(0);
  m_wScreenViewID = 0;
}

// ---------------------------------------------------------------------------
// Requests and answers I send
// ---------------------------------------------------------------------------

void XMainFrame::RequestControl(WORD user, BYTE value) {
  if (m_pConfManager != nullptr) m_pConfManager->Transmit(user, SUBCOMMAND_REQUESTCONTROL, &value, 1);
  kz::views::IMainWindowView* w = m_pMainWnd;
  if (value == 0) {
    // The viewer is closed only if it really showed the partner's screen; with another value it
    // may belong to a shared desktop.
    if (m_bRemoteControl == 1) {
      if (m_pScreenShare != nullptr) m_pScreenShare->StopRecvScreen(1);
      if (w != nullptr) w->SetScreenViewFull(FALSE);
    }
    m_bRemoteControl = 0;
    m_wRemoteControlID = 0;
    SetScreenViewerControl(0);
    RefreshRemoteControlButton();
    // Last in this block, because it may set the viewer to full again after the reset above has
    // turned that off.
    ResumeSharedScreen(m_serverItem.nScreenChannel);
  }
  // The partner and the open-request mark are what IsScreenCommandFromEntitled checks an answer
  // against; without them his reply would be dropped. Both ending and withdrawing take the other
  // branch and forget them.
  if (value == 1) {
    m_wRemoteControlID = user;
    m_bOwnControlRequest = 1;
    if (w != nullptr && w->GetScreenShareSet() != nullptr && w->GetScreenShareSet()->IsVisible())
      w->GetScreenShareSet()->Hide();
  } else {
    m_wRemoteControlID = 0;
    m_bOwnControlRequest = 0;
  }
}

void XMainFrame::GiveUpScreenControl() {
  if (m_bRemoteControl == 1) RequestControl(m_wRemoteControlID, 0);
}

void XMainFrame::AskScreenControl(WORD sharer, BYTE value) {
  if (m_pConfManager == nullptr) return;
  if (value == 1) {
    // Only the sharer whose screen I view can grant control of it.
    if (m_bScreenBroadcast != 2 || sharer == 0 || UserOfId(sharer) != UserOfId(m_wScreenViewID)) {
      LOG_WARN("control of the shared screen of %d not asked: I view %d", sharer, m_wScreenViewID);
      return;
    }
    m_pConfManager->Transmit(sharer, SUBCOMMAND_ASKSCREENCONTROL, &value, 1);
    m_wScreenAskID = sharer;
    LOG_INFO("asked %d for control of his shared screen", sharer);
    return;
  }
  // Any value other than 1 withdraws. The message goes to the participant remembered from the ask,
  // not to the sharer argument, and with no open ask nothing is sent.
  if (m_wScreenAskID == 0) return;
  const BYTE withdraw = 0;
  m_pConfManager->Transmit(m_wScreenAskID, SUBCOMMAND_ASKSCREENCONTROL, &withdraw, 1);
  LOG_INFO("ask for control of the shared screen of %d withdrawn", m_wScreenAskID);
  m_wScreenAskID = 0;
}

void XMainFrame::GiveUpSharedScreenControl() {
  // State 2 is control granted by the sharer through status 3; in other states there is nothing to
  // give back.
  if (m_byScreenCtrlState != 2) return;
  m_byScreenCtrlState = 0;
  SetScreenViewerControl(0);
  // On the sharer's side status 2 runs RevokeScreenControl for me, so his permission ends together
  // with my local state.
  if (m_wScreenViewID != 0) SendControlStatus(m_wScreenViewID, 2);
  LOG_INFO("control of the shared screen of %d given up", m_wScreenViewID);
}

void XMainFrame::SendControlResponse(WORD user, BYTE status) {
  IUserManager* users = GetUserManager();
  if (users == nullptr || m_pConfManager == nullptr || !users->IsUserPresent(user)) return;
  // My own id has to be in the record: the receiver drops an answer whose named user is not its
  // sender. An answer to someone who has already left is not sent.
  ST_SUB_CONTROL sub{status, GetMyUserID(), m_serverItem.nScreenChannel};
  m_pConfManager->Transmit(user, SUBCOMMAND_RESPONSTCONTROL, &sub, sizeof(sub));
}

void XMainFrame::SendControlStatus(WORD user, BYTE status) {
  IUserManager* users = GetUserManager();
  if (users == nullptr || m_pConfManager == nullptr || !users->IsUserPresent(user)) return;
  ST_SUB_CTRLSTATUS sub{status, m_serverItem.nScreenChannel};
  m_pConfManager->Transmit(user, SUBCOMMAND_CONTROLSTATUS, &sub, sizeof(sub));
}

void XMainFrame::ResponseControl(int accept) {
  if (m_pScreenShare == nullptr) return;
  // Input is allowed only for the partner the local user accepted.
  if (accept && m_wRemoteControlID != 0) m_pScreenShare->SetControlPeer(m_wRemoteControlID, 1);
  // On acceptance the partner is registered first, just above, and input is switched on
  // afterwards. On refusal input goes off first and his registration follows.
  m_pScreenShare->AnswerControl(accept ? 1 : 0);
  BYTE status = 1;
  QString notice = GetLangText(2428);
  if (!accept) {
    status = 0;
    notice = GetLangText(2440);
    if (m_wRemoteControlID != 0) m_pScreenShare->SetControlPeer(m_wRemoteControlID, 0);
    m_bRemoteControl = 0;
    RefreshRemoteControlButton();
  }
  ShowSysMsgAndTip(notice);
  // m_wRemoteControlID must still hold the partner here, since it addresses the answer. It is 0 if
  // no partner was set, and then just the local part takes effect.
  if (m_pConfManager != nullptr && m_wRemoteControlID != 0) {
    ST_SUB_CONTROL sub{status, GetMyUserID(), m_serverItem.nScreenChannel};
    m_pConfManager->Transmit(m_wRemoteControlID, SUBCOMMAND_RESPONSTCONTROL, &sub, sizeof(sub));
  }
  // Comes last, when the partner has been told and m_bRemoteControl is back to 0, so a shared
  // screen viewed before can take the viewer again.
  if (!accept) ResumeSharedScreen(m_serverItem.nScreenChannel);
}

void XMainFrame::AnswerControlRequest(bool accept, WORD requester) {
  if (accept) {
    if (m_pScreenShare != nullptr) {
      // Partner and state must be set before StartSend. The acceptance is not sent here: when the
      // component reports that sending has started, OnScreenNetMsg sees m_bRemoteControl at 2 and
      // calls ResponseControl(1).
      m_wRemoteControlID = requester;
      m_bRemoteControl = 2;
      const int monitor = m_pMainWnd != nullptr ? m_pMainWnd->GetNearestMonitor() : 0;
      m_pScreenShare->SetShareMode(kControlShareMode, kControlShareOption, kControlShareRate, monitor, 0);
      m_pScreenShare->StartSend(0);
    }
    RefreshRemoteControlButton();
    return;
  }
  // An assistance is already running, so this requester is refused without touching the partner or
  // the state that belong to it.
  if (m_bRemoteControl == 2) {
    SendControlResponse(requester, 2);
    return;
  }
  // The requester has withdrawn in the meantime, so he gets no answer. OnRequestControlCmd has
  // already set this flag and adjusted the state.
  if (m_bRequestWithdrawn) return;
  m_bRemoteControl = 0;
  m_wRemoteControlID = 0;
  SendControlResponse(requester, 2);
  RefreshRemoteControlButton();
}

// ---------------------------------------------------------------------------
// Peer commands
// ---------------------------------------------------------------------------

bool XMainFrame::IsScreenCommandFromEntitled(WORD code, WORD sender, const BYTE* data, WORD length) const {
  // Senders are compared by their user part, so a command counts as the participant's own
  // whichever of his media ids it came from.
  const WORD from = UserOfId(sender);
  switch (code) {
    case SUBCOMMAND_SCREEN: {
      ST_SUB_SCREEN sub{};
      if (!kz::conf::ReadPayload(reinterpret_cast<const char*>(data), length, sub)) return false;
      // Nobody announces another participant's share. A sharer's stop names
      // nobody (all zeros): it ends the sender's own share.
      if (sub.byState == 0 && sub.wUserID == 0) return true;
      // Example: from sender 24 a record naming 24 or 25 passes, since 25 reduces to 24, while one
      // naming 32 is dropped.
      return UserOfId(sub.wUserID) == from && sub.wUserID != 0;
    }
    case SUBCOMMAND_CONTROLSTATUS: {
      const BYTE status = data[0];
      // Answers to my asking for control come only from the sharer I view.
      if (status == 3 || status == 4) return m_bScreenBroadcast == 2 && from == UserOfId(m_wScreenViewID);
      return true;
    }
    case SUBCOMMAND_RESPONSTCONTROL: {
      ST_SUB_CONTROL sub{};
      if (!kz::conf::ReadPayload(reinterpret_cast<const char*>(data), length, sub)) return false;
      // An answer has to speak about its own sender, because OnControlResponse later takes the
      // screen to receive from this field and not from the sender.
      if (UserOfId(sub.wUserID) != from) return false;
      // Only the participant I asked (request open) or control (his end of it).
      const bool asked = m_bOwnControlRequest != 0 && from == UserOfId(m_wRemoteControlID);
      // Needed besides the open request: that mark is cleared by the first answer, yet the partner
      // must still be able to end the assistance later with status 0.
      const bool controlled = m_bRemoteControl == 1 && from == UserOfId(m_wRemoteControlID);
      return asked || controlled;
    }
    default:
      return true;
  }
}

void XMainFrame::OnScreenPeerCommand(WORD code, WORD sender, const BYTE* data, WORD length) {
  // Runs before every handler below. For the share command and the control answer it has also read
  // the payload as the same struct, so those handlers copy it without taking a length.
  if (!IsScreenCommandFromEntitled(code, sender, data, length)) {
    LOG_WARN("peer command 0x%x from %d dropped: not from the participant it concerns", code, sender);
    return;
  }
  switch (code) {
    case SUBCOMMAND_SCREEN:
      OnScreenCommand(sender, data);
      break;
    case SUBCOMMAND_GRANTSCREENCONTROL:
      if (data[0] == 0) {
        const QString name = ScreenPeerName(sender);
        if (!name.isEmpty()) ScreenTip(FormatLangText(436, {name}));
        // State 1 is kept apart from 2, the granted state, so GiveUpSharedScreenControl does
        // nothing after this message.
        m_byScreenCtrlState = 1;
        SetScreenViewerControl(0);
      } else if (data[0] == 1) {
        SetScreenViewerControl(0);
        // Status 0 makes the receiver take me out of his allowed peers and his control list.
        SendControlStatus(sender, 0);
      }
      break;
    case SUBCOMMAND_ASKSCREENCONTROL:
      OnAskScreenControl(sender, data[0]);
      break;
    case SUBCOMMAND_CONTROLSTATUS:
      OnControlStatus(sender, data[0]);
      break;
    case SUBCOMMAND_REQUESTCONTROL:
      OnRequestControlCmd(sender, data[0]);
      break;
    case SUBCOMMAND_RESPONSTCONTROL:
      OnControlResponse(sender, data);
      break;
    default:
      break;
  }
}

WORD XMainFrame::GetRoomScreenSharer() const {
  const BYTE* room = m_pConfManager != nullptr ? m_pConfManager->GetRoomPrivateData() : nullptr;
  if (room == nullptr) return 0;
  WORD sharer = 0;
  // Copied bytewise because the field lies inside a raw byte record and need not be aligned. The
  // result is 0 when there is no record.
  std::memcpy(&sharer, room + ROOMDATA_OFS_SCREEN, sizeof(sharer));
  return sharer;
}

void XMainFrame::OnScreenCommand(WORD sender, const BYTE* data) {
  if (m_pScreenShare == nullptr) return;
  ST_SUB_SCREEN sub{};
  std::memcpy(&sub, data, sizeof(sub));
  LOG_DEBUG(
      "SUBCOMMAND_SCREEN (bStartRecv:%d wRemoteChannelID:%d) GetReControlStatus=%d, m_bScreenBroadcast=%d",
      sub.byState, sub.wUserID, m_bRemoteControl, m_bScreenBroadcast);
  // A stop without a name is read as the sender's own, which makes the comparison with the viewed
  // sharer further down possible.
  if (sub.byState == 0 && sub.wUserID == 0) sub.wUserID = sender;
  kz::views::IMainWindowView* w = m_pMainWnd;
  if (sub.byState != 0) {
    m_wScreenViewID = sub.wUserID;
    StoreScreenStatus(2);
    // During an assistance the viewer is taken. The share is then just recorded, and
    // ResumeSharedScreen can start receiving it when the assistance ends.
    if (m_bRemoteControl == 0) {
      if (m_pScreenShare->RecvScreen(sub.wUserID, sub.nChannel) != 0) {
        ShowSysMsg(GetLangText(151));
        if (w != nullptr) {
          w->RestoreIfMinimized();
          if (!g_AppInfo.bMeetMonitor) w->SetScreenViewFull(TRUE);
        }
      } else {
        ScreenTip(GetLangText(2476));
      }
    }
  } else if (m_bScreenBroadcast == 1) {
    StoreScreenStatus(0);
    if (w != nullptr) {
      w->ShowMainWindow();
      w->ApplyFullScreenLayout(w->IsFullScreen() ? 1 : 0);
      w->UpdateFullScreenBar(w->IsFullScreen() ? 1 : 0);
      if (w->GetLayoutManager() != nullptr) w->GetLayoutManager()->ShowOverlays(TRUE);
    }
    m_pScreenShare->StopControlShare();
    m_screenControlPeers.clear();
    if (w != nullptr && w->GetUserList() != nullptr) w->GetUserList()->ClearScreenControlUsers();
    // Whatever control of a shared screen I had ends with the sharing, here too.
    m_byScreenCtrlState = 0;
    if (m_pConfManager != nullptr) m_pConfManager->ForgetScreenChannel();
  } else {
    // Only the sharer I view ends my viewing.
    if (m_wScreenViewID != 0 && UserOfId(sub.wUserID) != UserOfId(m_wScreenViewID)) {
      LOG_WARN("share stop of %d ignored: I view %d", sub.wUserID, m_wScreenViewID);
      return;
    }
    m_wScreenViewID = 0;
    m_wScreenAskID = 0;
    StoreScreenStatus(0);
    // With an assistance running the picture on screen is the partner's, so the viewer and its
    // layout are left alone and only the state of the share is cleared.
    if (m_bRemoteControl == 0) {
      m_pScreenShare->StopRecvScreen(1);
      ShowSysMsg(GetLangText(154));
      if (w != nullptr) {
        w->RestoreIfMinimized();
        w->SetScreenViewFull(FALSE);
      }
    }
    // Control of the shared screen cannot outlast the share, so it ends here without a message to
    // the sharer.
    m_byScreenCtrlState = 0;
    SetScreenViewerControl(0);
    if (m_pConfManager != nullptr) m_pConfManager->ForgetScreenChannel();
  }
  LOG_DEBUG("SUBCOMMAND_SCREEN 2");
}

void XMainFrame::OnAskScreenControl(WORD sender, BYTE value) {
  const QString name = ScreenPeerName(sender);
  if (value != 1) {
    // A value other than 1 withdraws the ask. The question may still be open, and its callback
    // reads this flag so that a late OK no longer grants anything.
    m_bRequestWithdrawn = 1;
    if (!name.isEmpty()) ScreenTip(FormatLangText(2452, {name, QString::number(sender)}));
    return;
  }
  // Reset for the new ask; otherwise the withdrawal of an earlier one would turn the user's OK
  // into a refusal.
  m_bRequestWithdrawn = 0;
  // Nothing of mine is shared to be controlled: refused without a question.
  if (m_bScreenBroadcast != 1) {
    LOG_WARN("ask of %d for control of my screen refused: I share nothing", sender);
    SendControlStatus(sender, 4);
    return;
  }
  // Without a name or a window the user cannot be asked, and the ask ends here without an answer.
  if (name.isEmpty() || m_pMainWnd == nullptr) return;
  const QString notice = FormatLangText(412, {name, QString::number(sender)});
  m_pMainWnd->PopMsg(GetLangText(1), notice, 0, 8, [this, sender](int answer) {
    // The window and its list are fetched when the answer arrives, not captured, because they may
    // have changed while the box was open.
    kz::views::IMainWindowView* w = m_pMainWnd;
    kz::views::IUserListView* list = w != nullptr ? w->GetUserList() : nullptr;
    // The sharer must still share for the answer to mean anything.
    const bool granted = answer == kAnswerOk && !m_bRequestWithdrawn && m_bScreenBroadcast == 1;
    LOG_INFO("control of my shared screen %s to %d", granted ? "granted" : "refused", sender);
    if (granted) {
      if (m_pScreenShare != nullptr) {
        // He is entered as an allowed peer before input is switched on, and he is told last, when
        // his input can already take effect.
        AllowScreenControl(sender, true);
        m_pScreenShare->AnswerControl(1);
        SendControlStatus(sender, 3);
      }
      if (list != nullptr) list->AddScreenControlUser(sender);
    } else {
      if (m_pScreenShare != nullptr) {
        // A refusal also removes a permission he may hold from an earlier ask.
        RevokeScreenControl(sender);
        SendControlStatus(sender, 4);
      }
      if (list != nullptr) list->RemoveScreenControlUser(sender);
    }
  });
}

void XMainFrame::OnControlStatus(WORD sender, BYTE status) {
  LOG_INFO("control status %d from %d", status, sender);
  kz::views::IMainWindowView* w = m_pMainWnd;
  kz::views::IUserListView* list = w != nullptr ? w->GetUserList() : nullptr;
  const QString name = ScreenPeerName(sender);
  // Tips need a name to fill in; without one the status still takes effect silently.
  auto tip = [&](UINT text) {
    if (!name.isEmpty()) ScreenTip(FormatLangText(text, {name}));
  };
  // Both roles end up here. Statuses 0, 1, 2 and 5 come from a participant about his control of my
  // screen; 3 and 4 are the sharer's answers to my own ask.
  switch (status) {
    case 0:
      tip(2407);
      if (list != nullptr) list->RemoveScreenControlUser(sender);
      // Takes away just his permission. Unlike status 2, this does not switch remote input off
      // when he was the last peer.
      AllowScreenControl(sender, false);
      break;
    case 1:
      // Never a grant of its own: input stays off unless the local user
      // accepted this very peer before.
      if (m_pScreenShare != nullptr && IsScreenControlPeer(sender)) {
        m_pScreenShare->AnswerControl(1);
        tip(2416);
      } else {
        LOG_WARN("control status 1 from %d without the local user's acceptance ignored", sender);
      }
      if (list != nullptr && IsScreenControlPeer(sender)) list->AddScreenControlUser(sender);
      break;
    case 2:
      if (m_pScreenShare != nullptr) {
        // He has given control back: his permission ends, and remote input with it if nobody else
        // is allowed.
        RevokeScreenControl(sender);
        tip(2419);
        if (list != nullptr) list->RemoveScreenControlUser(sender);
      }
      break;
    case 3:
      // The grant: state 2 is what GiveUpSharedScreenControl and OnControlResponse later test to
      // know that there is control to return.
      m_byScreenCtrlState = 2;
      SetScreenViewerControl(1);
      m_wScreenViewID = sender;
      tip(430);
      break;
    case 4:
      SetScreenViewerControl(0);
      m_byScreenCtrlState = 0;
      tip(433);
      break;
    case 5:
      tip(2467);
      if (list != nullptr) list->RemoveScreenControlUser(sender);
      AllowScreenControl(sender, false);
      break;
    default:
      break;
  }
  m_bOwnControlRequest = 0;
  m_wScreenAskID = 0;
}

void XMainFrame::OnRequestControlCmd(WORD sender, BYTE value) {
  LOG_DEBUG("SUBCOMMAND_REQUESTCONTROL 1");
  const QString name = ScreenPeerName(sender);
  if (value == 1) {
    m_bRequestWithdrawn = 0;
    // Busy in one way or another: an assistance in either direction, my own open request, or a
    // shared screen sent or viewed. The requester gets answer 3 at once and the local user is not
    // disturbed.
    if (m_bRemoteControl != 0 || m_bOwnControlRequest != 0 || m_bScreenBroadcast != 0) {
      SendControlResponse(sender, 3);
      return;
    }
    if (m_pMainWnd != nullptr && !name.isEmpty())
      m_pMainWnd->ShowControlRequest(GetLangText(1), FormatLangText(2443, {name, QString::number(sender)}),
                                     sender);
  } else if (value == 0) {
    // Only my assistance partner ends it.
    m_bRequestWithdrawn = 0;
    // Only the share is stopped here and m_bRemoteControl stays 2. The branch for value 1 of
    // NETMSG_SCREEN_SHARE relies on that 2 to finish through ResponseControl(0).
    if (m_bRemoteControl == 2 && UserOfId(sender) == UserOfId(m_wRemoteControlID) &&
        m_pScreenShare != nullptr)
      m_pScreenShare->StopControlShare();
  } else if (value == 2) {
    // AnswerControlRequest reads this flag, so a refusal clicked after the withdrawal sends
    // nothing.
    m_bRequestWithdrawn = 1;
    if (m_bRemoteControl != 1) m_bRemoteControl = 0;
    if (!name.isEmpty()) ScreenTip(FormatLangText(2452, {name, QString::number(sender)}));
  }
  LOG_DEBUG("SUBCOMMAND_REQUESTCONTROL 2");
}

void XMainFrame::OnControlResponse(WORD /*sender*/, const BYTE* data) {
  LOG_DEBUG("SUBCOMMAND_RESPONSTCONTROL 1");
  ST_SUB_CONTROL sub{};
  std::memcpy(&sub, data, sizeof(sub));
  LOG_INFO("control answer %d from %d", sub.byState, sub.wUserID);
  m_bOwnControlRequest = 0;
  kz::views::IMainWindowView* w = m_pMainWnd;
  switch (sub.byState) {
    case 1:
      if (m_pScreenShare == nullptr) break;
      if (m_bScreenBroadcast == 2) {
        m_pScreenShare->StopRecvScreen(1);
        if (m_byScreenCtrlState == 2) {
          m_byScreenCtrlState = 0;
          SetScreenViewerControl(0);
          SendControlStatus(m_wLeaderID, 2);
        }
      }
      // Partner and state are recorded only if receiving has started. After a failure
      // m_bRemoteControl is unchanged and the viewer does not accept input.
      if (m_pScreenShare->RecvScreen(sub.wUserID, sub.nChannel) != 0) {
        SetScreenViewerControl(1);
        m_wRemoteControlID = sub.wUserID;
        m_bRemoteControl = 1;
        if (w != nullptr) {
          w->RestoreIfMinimized();
          w->SetScreenViewFull(TRUE);
        }
        RefreshRemoteControlButton();
      }
      break;
    case 0:
      ScreenTip(GetLangText(418));
      // Status 0 can also answer a request that was still open. The viewer is then not showing his
      // screen and must not be closed.
      if (m_bRemoteControl == 1) {
        if (m_pScreenShare != nullptr) m_pScreenShare->StopRecvScreen(1);
        if (w != nullptr) w->SetScreenViewFull(FALSE);
      }
      SetScreenViewerControl(0);
      m_bRemoteControl = 0;
      m_wRemoteControlID = 0;
      RefreshRemoteControlButton();
      // Called after the reset, so that the full view it may switch on is not undone by the lines
      // above.
      ResumeSharedScreen(sub.nChannel);
      break;
    case 2:
      // Answers 2, 3 and 7 differ only in their text: the request failed and the partner is
      // forgotten. Answer 2 is what AnswerControlRequest sends for a refusal, and 3 is what a busy
      // participant sends.
      ScreenTip(GetLangText(421));
      m_wRemoteControlID = 0;
      break;
    case 3:
      ScreenTip(GetLangText(2410));
      m_wRemoteControlID = 0;
      break;
    case 7:
      ScreenTip(GetLangText(2413));
      m_wRemoteControlID = 0;
      break;
    default:
      break;
  }
  LOG_DEBUG("SUBCOMMAND_RESPONSTCONTROL 2");
}

// ---------------------------------------------------------------------------
// Notifications of the screen-share component
// ---------------------------------------------------------------------------

void XMainFrame::OnScreenNetMsg(WPARAM code, LPARAM value) {
  kz::views::IMainWindowView* w = m_pMainWnd;
  switch (code) {
    case NETMSG_SCREEN_LOGIN: {
      LOG_DEBUG("NETMSG_SCREEN_LOGIN 1");
      if (value == 0) {
        WORD sharer = 0;
        int channel = 0;
        if (m_pConfManager != nullptr && m_pConfManager->GetRoomPrivateData() != nullptr) {
          // The sharer's id is in bytes 0 and 1, the channel in bytes 2 to 5. Both stay 0 without
          // a record, which the test below takes as nobody sharing.
          std::memcpy(&sharer, m_pConfManager->GetRoomPrivateData(), 2);
          std::memcpy(&channel, m_pConfManager->GetRoomPrivateData() + 2, 4);
        }
        LOG_DEBUG("登陆屏幕共享服务器成功 screenUserID=%d", sharer);
        IUserManager* users = GetUserManager();
        // The room's record names a sharer: a late comer views him. Channel 0
        // means the record was cleared.
        if (sharer != 0 && sharer != GetMyUserID() && users != nullptr && users->IsUserPresent(sharer) &&
            channel != 0 && m_pScreenShare != nullptr) {
          m_wScreenViewID = sharer;
          m_pScreenShare->RecvScreen(sharer, channel);
          StoreScreenStatus(2);
          if (w != nullptr) w->SetScreenViewFull(TRUE);
        }
        ShowSysMsg(GetLangText(343));
      } else if (value == 1) {
        ShowSysMsg(GetLangText(346));
      } else {
        // Values other than 0 and 1 are appended to the message as a number.
        ShowSysMsg(QStringLiteral("%1 Err=%2").arg(GetLangText(349)).arg(static_cast<int>(value)));
      }
      LOG_DEBUG("NETMSG_SCREEN_LOGIN 2");
      break;
    }
    case NETMSG_SCREEN_SHARE:
      LOG_DEBUG("NETMSG_SCREEN_SHARE 1 lparam=%d m_bRemoteControl=%d", static_cast<int>(value),
                m_bRemoteControl);
      if (value == 0) {
        // Second half of AnswerControlRequest: the partner gets his acceptance only now that my
        // screen is really being sent. In any other state the start belongs to an ordinary desktop
        // share.
        if (m_bRemoteControl == 2)
          ResponseControl(1);
        else if (m_pVideo != nullptr)
          m_pVideo->OnScreenShareStarted();
      } else if (value == 1) {
        if (m_bRemoteControl == 2) {
          // My side of the assistance has ended. ResponseControl(0) tells the partner, resets the
          // state and returns to a shared screen if one was being viewed.
          m_bOwnControlRequest = 0;
          ResponseControl(0);
        } else {
          StopScreenShare();
        }
        // The end of my share ends every control of it.
        m_screenControlPeers.clear();
        if (m_pScreenShare != nullptr) m_pScreenShare->ClearControlPeers();
      } else if (value == 2) {
        ScreenTip(GetLangText(2479));
      } else if (value == 3 || value == 4) {
        LOG_DEBUG(value == 3 ? "屏幕共享底层出现错误，主动退出共享状态"
                             : "共享的窗口被销毁，主动退出共享状态");
        // The full-screen bar's exit command ends whichever sharing or control runs.
        if (w != nullptr && w->GetFullDock() != nullptr) w->GetFullDock()->ExitFullScreen();
        // The two kinds of sharing are stopped by different calls: a control share by the
        // component itself, a desktop share through StopScreenShare.
        if (m_bRemoteControl == 2) {
          if (m_pScreenShare != nullptr) m_pScreenShare->StopControlShare();
        } else {
          StopScreenShare();
        }
        // Shown for a destroyed window only; after an error in the component no toast appears.
        if (value == 4 && w != nullptr) w->ShowToast(GetLangText(5495));
      }
      LOG_DEBUG("NETMSG_SCREEN_SHARE 1");
      break;
    case NETMSG_SCREEN_MSGOFRECEVIER:
      LOG_DEBUG("NETMSG_SCREEN_MSGOFRECEVIER 1");
      if (value == 1 && m_pScreenShare != nullptr) {
        ShowSysMsg(GetLangText(352));
      } else if (value == 2 && m_pScreenShare != nullptr && m_bScreenBroadcast == 2 && m_bReconnecting) {
        m_pScreenShare->StopRecvScreen(0);
        ShowSysMsgAndTip(GetLangText(355));
      }
      LOG_DEBUG("NETMSG_SCREEN_MSGOFRECEVIER 2");
      break;
    case NETMSG_SCREEN_MSGOFSENDER:
      LOG_DEBUG("NETMSG_SCREEN_MSGOFSENDER 1");
      if (value == 1 && m_pConfManager != nullptr) {
        SetScreenStatus(1);
        // Names me as the sharer; receivers drop a share notice about anyone but its sender. The
        // channel is the one they pass to RecvScreen.
        ST_SUB_SCREEN sub{1, GetMyUserID(), m_serverItem.nScreenChannel};
        m_pConfManager->Transmit(0, SUBCOMMAND_SCREEN, &sub, sizeof(sub));
        ShowSysMsg(GetLangText(358));
      }
      LOG_DEBUG("NETMSG_SCREEN_MSGOFSENDER 2");
      break;
    default:
      break;
  }
}
