/*
 * Makes voice-group ids and decides from plain counts whether ticked participants may enter or
 * leave a group; only the id counter outlives a call.
 */
#include "chat_share/VoiceGroupRules.h"

#include <algorithm>
#include <atomic>

namespace kz::chat {

namespace {
std::atomic<uint16_t> g_groupSeq{1};
}  // namespace

DWORD NewGroupId(WORD creator) {
  const uint16_t seq = g_groupSeq.fetch_add(1);
  // The sum is cut to 16 bits before the creator goes on top: creator 5 with counter 1 gives
  // 0x00058001.
  return (static_cast<DWORD>(seq + 0x8000) & 0xFFFF) | (static_cast<DWORD>(creator) << 16);
}

void ResetGroupIdCounter() {
  g_groupSeq = 1;
}

std::vector<DWORD> EnumGroupIds(const std::vector<GroupMember>& users) {
  std::vector<DWORD> ids;
  for (const GroupMember& u : users)
    if (u.groupId != 0 && std::find(ids.begin(), ids.end(), u.groupId) == ids.end()) ids.push_back(u.groupId);
  return ids;
}

int CheckJoin(bool groupSelected, int ticked, int members, int alreadySpeaking, int speakers, int maxSpeakers) {
  if (!groupSelected) return IDS_GROUP_NONE_SELECTED;
  if (ticked == 0) return IDS_GROUP_NONE_TICKED;
  if (members + ticked <= 1) return IDS_GROUP_TOO_FEW;
  if (members + ticked >= 9) return IDS_GROUP_TOO_MANY;
  // Ticked participants who already speak are in both counts: 3 speaking, 2 ticked and 1 of them
  // speaking makes 4.
  if (speakers + (ticked - alreadySpeaking) > maxSpeakers) return IDS_GROUP_SPEAKER_LIMIT;
  return 0;
}

LeaveStep CheckLeave(int members, int ticked) {
  if (ticked == 0) return LeaveStep::RefuseNoneTicked;
  if (members - ticked < 2) return LeaveStep::AskDismissWhole;
  return LeaveStep::SendLeave;
}

}  // namespace kz::chat
