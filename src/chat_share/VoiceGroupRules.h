// The voice-group window's rules without widgets: group ids, groups derived
// from the participants, and the checks of putting in and taking out.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/core/WinTypes.h"

namespace kz::chat {

// A new group id of a creator: (counter + 0x8000) in the low 16 bits, the
// creator's user id in the high 16; the process-wide counter starts at 1.
DWORD NewGroupId(WORD creator);
// For the tests: the counter starts again at 1.
void ResetGroupIdCounter();

struct GroupMember {
  WORD userId = 0;
  DWORD groupId = 0;
  BYTE speakState = 0;
};
// The distinct non-zero group ids in the participants' order.
std::vector<DWORD> EnumGroupIds(const std::vector<GroupMember>& users);

// Texts of the refusals; 0 means accepted.
constexpr int IDS_GROUP_NONE_SELECTED = 3112;
constexpr int IDS_GROUP_NONE_TICKED = 2203;
constexpr int IDS_GROUP_TOO_FEW = 2158;
constexpr int IDS_GROUP_TOO_MANY = 2206;
constexpr int IDS_GROUP_SPEAKER_LIMIT = 2245;
constexpr int IDS_GROUP_NONE_TICKED_OUT = 2197;
constexpr int IDS_GROUP_DISMISS_ASK = 2209;
constexpr int IDS_GROUP_LEAVE_DISMISS_ASK = 2200;

// Putting k ticked participants (of whom `alreadySpeaking` hold the floor)
// into a group of m members, with `speakers` speaking now and room for
// `maxSpeakers`.
int CheckJoin(bool groupSelected, int ticked, int members, int alreadySpeaking, int speakers, int maxSpeakers);

enum class LeaveStep { RefuseNoneTicked, AskDismissWhole, SendLeave };
LeaveStep CheckLeave(int members, int ticked);

}  // namespace kz::chat
