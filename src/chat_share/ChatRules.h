// The chat's rules without widgets: the payload of a chat message, the
// receive rule, the target list, the time lines.
#pragma once

#include <QString>
#include <cstdint>
#include <vector>

#include "platform/core/WinTypes.h"

namespace kz::chat {

// Longest text a message carries, in UTF-16 code units before folding.
constexpr int kChatMaxChars = 998;
// Head field in front of the text; receivers skip it.
constexpr int kChatHeadBytes = 4;
// At most this many text bytes of a received message are read.
constexpr int kChatMaxTextBytes = 1998;
// Target box item data of the two group entries; others are user ids.
constexpr DWORD CHAT_TARGET_ALL = 0;
constexpr DWORD CHAT_TARGET_ADMINS = 1;
// Texts.
constexpr int IDS_CHAT_TO_ALL = 508;
constexpr int IDS_CHAT_TO_ADMINS = 511;
constexpr int IDS_CHAT_REFUSED = 505;

bool IsAdminRole(BYTE role);

// Every "\r\n" becomes one blank.
QString FoldLineBreaks(const QString& text);

enum class PayloadResult { Ok, Empty, TooLong };
// The payload of a chat message for the typed text: head field 0, then the
// folded text padded with zero code units to n + 2 units (n = the length
// before folding). folded receives the folded text.
PayloadResult BuildChatPayload(const QString& text, std::vector<char>* out, QString* folded = nullptr);

// The text of a received payload, read with bounds: the head field is
// skipped, at most kChatMaxTextBytes are taken, and the text ends at its first
// zero code unit or at the end of what was taken (with or without a
// terminator). An odd trailing byte is ignored.
QString ParseChatPayload(const char* payload, int length);

// What the receive rule needs to know.
struct ReceiveFacts {
  WORD recipient = 0;
  WORD sender = 0;
  WORD myId = 0;
  BYTE myRole = 1;
  bool senderPrivileged = false;        // administrator role or presenter
  std::vector<DWORD> targets;           // item data of the target box, in order
};
enum class TargetText { None, All, Admins, Me };
struct ReceiveDecision {
  bool show = false;
  bool privateMsg = false;       // addressed to this user
  TargetText target = TargetText::None;
  int senderEntry = -1;          // target entry of the sender (private messages), -1 none
};
// The receive rule: a message to everybody is shown when this user may write
// to everybody or the sender is privileged; one to the administrators only to
// administrators; a private one when this user may write back privately to
// the sender or the sender is privileged. A payload of the head field alone
// or less is never shown.
ReceiveDecision DecideReceive(const ReceiveFacts& facts, int length);

// Which entries the target box holds.
struct TargetPlan {
  bool all = false;
  bool admins = false;
  bool users = false;   // every other participant
  DWORD select = 0;     // item data of the entry selected first
};
// admin: the local user is an administrator; rights: chat-rights byte of the
// room; privateSwitch / publicSwitch: the room configuration's switches.
TargetPlan PlanTargets(bool admin, BYTE rights, bool privateSwitch, bool publicSwitch);

// A time line is due when at least three whole minutes have passed since the
// last one (counted from the last time line, not the last message); a clock
// set back adds none.
bool TimeLineDue(int64_t nowSecs, int64_t lastSecs);

}  // namespace kz::chat
