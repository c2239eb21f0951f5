// Voice private groups and push-to-talk: who is put into or taken out of a
// group, and whose voice each client receives while groups exist.
#include <algorithm>
#include <utility>

#include "Common/ConfigManger.h"
#include "conference/ConfManager.h"
#include "conference/MainFrame.h"
#include "conference/PeerCommands.h"
#include "platform/core/Log.h"
#include "views/AppShellViews.h"
#include "views/ChatShareViews.h"
#include "views/IMediaManagerService.h"
#include "views/ParticipantViews.h"

namespace {
constexpr int IDS_GROUP_JOINED = 2170;
constexpr int IDS_GROUP_LEFT = 2173;
}  // namespace

std::shared_ptr<ST_USER_PRIVATEDATA> XMainFrame::MyGroupData() const {
  return m_pConfManager != nullptr ? m_pConfManager->GetUserPrivateData(GetMyUserID()) : nullptr;
}

void XMainFrame::RefreshChatGroupDlg() {
  if (m_pMainWnd != nullptr && m_pMainWnd->GetChatGroupDlg() != nullptr)
    m_pMainWnd->GetChatGroupDlg()->Refresh();
}

void XMainFrame::OnUserPrivateData(WORD userId) {
  // Somebody put into another group than mine is not heard from now on,
  // whatever I received of him before: his floor events may already find him
  // there, and across groups they stop nobody's voice.
  if (m_pConfManager != nullptr && m_pMediaManager != nullptr && userId != GetMyUserID()) {
    auto his = m_pConfManager->GetUserPrivateData(userId);
    auto mine = MyGroupData();
    if (his && mine && his->dwGroupID != mine->dwGroupID && userId != m_wMediaSharerID &&
        m_pMediaManager->StopRecvMedia(userId) != 0)
      LOG_DEBUG("voice of user %u stopped: group %u, mine %u", static_cast<unsigned>(userId),
                static_cast<unsigned>(his->dwGroupID), static_cast<unsigned>(mine->dwGroupID));
  }
  RefreshChatGroupDlg();
}

void XMainFrame::MarkSpeakState(WORD userId) {
  if (m_pMainWnd == nullptr || m_pMainWnd->GetUserList() == nullptr || m_pConfManager == nullptr) return;
  auto user = m_pConfManager->GetUserItem(userId, 1);
  if (user) m_pMainWnd->GetUserList()->SetUserSpeakState(userId, user->bySpeakState);
}

void XMainFrame::JoinVoiceGroup(WORD userId, DWORD groupId) {
  if (m_pConfManager == nullptr) return;
  auto user = m_pConfManager->GetUserItem(userId, 1);
  if (!user) return;
  const BYTE speak = user->bySpeakState;
  if (speak == 2) {
    m_pConfManager->AwardSpeek(userId, 0);
    if (m_pMediaManager != nullptr) m_pMediaManager->StopRecvMedia(userId);
  }
  m_pConfManager->ModifyUserPrivateData(userId, [&](ST_USER_PRIVATEDATA* d) {
    d->dwPrevGroupID = d->dwGroupID;
    d->dwGroupID = groupId;
    d->bySpeakBeforeGroup = speak;
  });
  if (auto data = m_pConfManager->GetUserPrivateData(userId))
    m_pConfManager->SetUserPrivateData(userId, *data);
  LOG_DEBUG("voice group %u: user %u put in", static_cast<unsigned>(groupId), static_cast<unsigned>(userId));
  // The service never sends a peer command back to its sender: an
  // administrator who puts himself in joins here.
  if (userId == GetMyUserID())
    OnVoiceGroupJoined();
  else
    m_pConfManager->Transmit(userId, SUBCOMMAND_VOICEGROUPJOIN, nullptr, 0);
  m_pConfManager->AwardSpeek(userId, 2);
}

void XMainFrame::SendVoiceGroupLeave(WORD userId) {
  if (m_pConfManager == nullptr) return;
  if (userId == GetMyUserID())
    OnVoiceGroupLeave();
  else
    m_pConfManager->Transmit(userId, SUBCOMMAND_VOICEGROUPLEAVE, nullptr, 0);
}

void XMainFrame::DismissVoiceGroup(DWORD groupId) {
  if (m_pConfManager == nullptr || groupId == 0) return;
  std::vector<WORD> members;
  m_pConfManager->ForEachUser([&](ST_USER_ITEM_DEPT* u) {
    if (u->privateData.dwGroupID == groupId) members.push_back(u->wUserID);
    return true;
  });
  const WORD me = GetMyUserID();
  for (WORD id : members) {
    if (id == me) continue;
    m_pConfManager->Transmit(id, SUBCOMMAND_VOICEGROUPLEAVE, nullptr, 0);
    m_pConfManager->ModifyUserPrivateData(id, [&](ST_USER_PRIVATEDATA* d) {
      d->dwPrevGroupID = groupId;
      d->dwGroupID = 0;
    });
  }
  // A member who dismisses his own group leaves it himself (no command comes back).
  if (std::find(members.begin(), members.end(), me) != members.end()) LeaveVoiceGroup();
}

void XMainFrame::ApplyGroupAudio(DWORD groupId, bool add) {
  if (m_pConfManager == nullptr) return;
  const WORD me = GetMyUserID();
  struct Who {
    WORD id;
    BYTE speak;
    int info;
  };
  std::vector<Who> who;
  m_pConfManager->ForEachUser([&](ST_USER_ITEM_DEPT* u) {
    if (u->wUserID != me && u->privateData.dwGroupID == groupId &&
        (u->bySpeakState == 2 || u->privateData.byTalking == 1))
      who.push_back({u->wUserID, u->bySpeakState, static_cast<int>(u->dwMediaObject)});
    return true;
  });
  kz::views::IUserListView* list = m_pMainWnd != nullptr ? m_pMainWnd->GetUserList() : nullptr;
  for (const Who& p : who) {
    if (add) {
      AddAudioSource(p.id, p.info);
      if (p.speak == 2 && list != nullptr) list->SetUserSpeakState(p.id, 2);
    } else {
      if (p.id != m_wMediaSharerID) RemoveAudioSource(p.id);
      if (list != nullptr) list->SetUserSpeakState(p.id, 0);
    }
  }
}

void XMainFrame::AddGroupAudio(DWORD groupId) {
  ApplyGroupAudio(groupId, true);
}

void XMainFrame::RemoveGroupAudio(DWORD groupId) {
  ApplyGroupAudio(groupId, false);
}

void XMainFrame::LeaveVoiceGroup() {
  if (m_pConfManager == nullptr) return;
  const WORD myId = GetMyUserID();
  m_pConfManager->ModifyUserPrivateData(myId, [](ST_USER_PRIVATEDATA* data) {
    data->dwPrevGroupID = data->dwGroupID;
    data->dwGroupID = 0;
  });
  if (auto mine = m_pConfManager->GetUserPrivateData(myId)) m_pConfManager->SetUserPrivateData(myId, *mine);
  RestoreAfterGroup();
  m_pConfManager->Transmit(0, SUBCOMMAND_VOICEGROUPUPDATE, &myId, sizeof(myId));
  ShowSysMsg(GetLangText(IDS_GROUP_LEFT));
}

void XMainFrame::RestoreAfterGroup() {
  auto mine = MyGroupData();
  if (!mine || m_pConfManager == nullptr) return;
  // The floor given with the group goes back to what I had before it.
  const BYTE before = mine->bySpeakBeforeGroup;
  if (before == 0) {
    m_pConfManager->ApplySpeak();
  } else if (before == 1) {
    m_pConfManager->ApplySpeak();
    m_pConfManager->ApplySpeak();
  }
  RemoveGroupAudio(mine->dwPrevGroupID);
  AddGroupAudio(0);
  MarkSpeakState(GetMyUserID());
  RefreshChatGroupDlg();
}

void XMainFrame::OnVoiceGroupJoined() {
  auto mine = MyGroupData();
  if (!mine) return;
  RemoveGroupAudio(mine->dwPrevGroupID);
  AddGroupAudio(mine->dwGroupID);
  ShowSysMsg(GetLangText(IDS_GROUP_JOINED));
  RefreshChatGroupDlg();
}

void XMainFrame::OnVoiceGroupLeave() {
  auto mine = MyGroupData();
  // Only a member leaves; a stray command for somebody in no group does nothing.
  if (!mine || mine->dwGroupID == 0) return;
  LeaveVoiceGroup();
}

void XMainFrame::OnVoiceGroupUpdate(const BYTE* data, WORD length) {
  if (m_pConfManager == nullptr || data == nullptr || length != 2) return;
  WORD userId = 0;
  std::memcpy(&userId, data, 2);
  auto user = m_pConfManager->GetUserItem(userId, 1);
  auto his = m_pConfManager->GetUserPrivateData(userId);
  auto mine = MyGroupData();
  if (!user || !his || !mine) return;
  if (mine->dwGroupID == his->dwGroupID && user->bySpeakState == 2) {
    AddAudioSource(userId, static_cast<int>(user->dwMediaObject));
  } else if (mine->dwGroupID != 0 && mine->dwGroupID == his->dwPrevGroupID) {
    // He left my group; alone there, I leave too.
    if (userId != m_wMediaSharerID) RemoveAudioSource(userId);
    if (CountVoiceGroupMembers(mine->dwGroupID) == 1) LeaveVoiceGroup();
  }
  MarkSpeakState(userId);
  RefreshChatGroupDlg();
}

void XMainFrame::VoiceGroupAfterReconnect() {
  // The new session has no voice groups: a member of one is told that he left
  // it, and whoever shows the voice-group window sees the groups as they are.
  const DWORD before = std::exchange(m_dwGroupAtLoss, 0);
  auto mine = MyGroupData();
  if (before != 0 && (!mine || mine->dwGroupID != before)) {
    LOG_DEBUG("voice group %u is gone after the reconnection", static_cast<unsigned>(before));
    ShowSysMsg(GetLangText(IDS_GROUP_LEFT));
  }
  RefreshChatGroupDlg();
}

void XMainFrame::OnTalkState(WORD sender, const BYTE* data, WORD length) {
  if (m_pConfManager == nullptr || data == nullptr || length < sizeof(ST_SUB_TALK)) return;
  ST_SUB_TALK talk{};
  std::memcpy(&talk, data, sizeof(talk));
  // The talker is whoever sent it, whatever the record names.
  const WORD userId = sender;
  auto user = m_pConfManager->GetUserItem(userId, 1);
  if (!user) return;
  kz::views::IUserListView* list = m_pMainWnd != nullptr ? m_pMainWnd->GetUserList() : nullptr;
  const int info = static_cast<int>(user->dwMediaObject);
  if (talk.byState != 0) {
    auto mine = MyGroupData();
    if ((!mine || mine->dwGroupID == 0) && m_pMediaManager != nullptr)
      m_pMediaManager->RecvMedia(userId, info);
    if (list != nullptr)
      m_pConfManager->ModifyUserPrivateData(userId, [](ST_USER_PRIVATEDATA* d) { d->byTalking = 1; });
  } else {
    if (m_pMediaManager != nullptr) {
      if (userId != m_wMediaSharerID && user->bySpeakState != 2) {
        m_pMediaManager->StopRecvMedia(userId);
      } else if (userId == m_wMediaSharerID) {
        auto me = m_pConfManager->GetUserItem(GetMyUserID(), 1);
        if (!me || me->bySpeakState != 2) m_pMediaManager->RecvMedia(userId, info);
      }
    }
    if (list != nullptr) m_pConfManager->ModifyUserPrivateData(userId, ClearTalkRequest);
  }
  if (list != nullptr) list->RedrawUser(userId, user->nDeptID + 10);
}
