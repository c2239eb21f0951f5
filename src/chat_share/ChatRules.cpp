/*
 * Decides what a chat message looks like on the wire, whether a received one is shown, who can be
 * written to and when a time line is due. The functions keep no state; callers pass in the facts
 * and act on the result. Building and parsing mirror each other: a head field, then UTF-16 text
 * with the low byte first. The receive decision relies on the target list the caller filled from a
 * target plan.
 */
#include "chat_share/ChatRules.h"

#include <algorithm>
#include <cstring>

namespace kz::chat {

bool IsAdminRole(BYTE role) {
  return role == 0 || role == 5;
}

QString FoldLineBreaks(const QString& text) {
  QString folded = text;
  folded.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
  return folded;
}

PayloadResult BuildChatPayload(const QString& text, std::vector<char>* out, QString* folded) {
  if (text.isEmpty()) return PayloadResult::Empty;
  const int n = static_cast<int>(text.size());
  if (n > kChatMaxChars) return PayloadResult::TooLong;
  const QString f = FoldLineBreaks(text);
  if (folded != nullptr) *folded = f;
  // A null out still checks the length and delivers the folded text.
  if (out == nullptr) return PayloadResult::Ok;
  // n + 2 units: folding only shortens, so at least two zero units follow.
  out->assign(static_cast<size_t>(kChatHeadBytes + 2 * (n + 2)), 0);
  for (int i = 0; i < f.size(); ++i) {
    // Low byte first: U+4E2D is stored as 2D 4E.
    const char16_t u = f.at(i).unicode();
    (*out)[static_cast<size_t>(kChatHeadBytes + 2 * i)] = static_cast<char>(u & 0xFF);
    (*out)[static_cast<size_t>(kChatHeadBytes + 2 * i + 1)] = static_cast<char>(u >> 8);
  }
  return PayloadResult::Ok;
}

QString ParseChatPayload(const char* payload, int length) {
  if (payload == nullptr || length <= kChatHeadBytes) return {};
  const int bytes = std::min(length - kChatHeadBytes, kChatMaxTextBytes);
  const auto* p = reinterpret_cast<const unsigned char*>(payload + kChatHeadBytes);
  QString text;
  text.reserve(bytes / 2);
  for (int i = 0; i + 1 < bytes; i += 2) {
    const char16_t u = static_cast<char16_t>(p[i] | (p[i + 1] << 8));
    if (u == 0) break;
    text.append(QChar(u));
  }
  return text;
}

ReceiveDecision DecideReceive(const ReceiveFacts& f, int length) {
  ReceiveDecision d;
  // Showing takes two points: one when the message is addressed to this user, one when the target
  // box holds the matching entry.
  int counter = 0;
  if (f.recipient == CHAT_TARGET_ADMINS) {
    if (IsAdminRole(f.myRole)) {
      ++counter;
      d.target = TargetText::Admins;
    }
  } else if (f.recipient == CHAT_TARGET_ALL) {
    ++counter;
    d.target = TargetText::All;
  } else if (f.recipient == f.myId) {
    ++counter;
    d.target = TargetText::Me;
  }
  const bool group = f.recipient == CHAT_TARGET_ALL || f.recipient == CHAT_TARGET_ADMINS;
  for (size_t i = 0; i < f.targets.size() && counter < 2; ++i) {
    // A group message looks for its group's entry, a private one for its sender's, whose index is
    // kept for the caller.
    if (group ? f.targets[i] == f.recipient : f.targets[i] == f.sender) {
      ++counter;
      if (!group) d.senderEntry = static_cast<int>(i);
    }
  }
  // A privileged sender replaces the missing entry, but not the first point, and not for messages
  // to the administrators.
  if (counter == 1 && f.senderPrivileged && (f.recipient == CHAT_TARGET_ALL || f.recipient == f.myId)) counter = 2;
  d.show = counter == 2 && length > kChatHeadBytes;
  d.privateMsg = f.recipient == f.myId && f.myId != 0;
  return d;
}

TargetPlan PlanTargets(bool admin, BYTE rights, bool privateSwitch, bool publicSwitch) {
  TargetPlan p;
  if (admin) {
    p.all = p.admins = p.users = true;
    p.select = CHAT_TARGET_ALL;
    return p;
  }
  // Each entry needs both its rights bit and its room switch. Rights 0x03 with only the public
  // switch on gives everybody and administrators, but no single users.
  p.users = (rights & 0x01) != 0 && privateSwitch;
  p.admins = true;
  p.select = CHAT_TARGET_ADMINS;
  if ((rights & 0x02) != 0 && publicSwitch) {
    p.all = true;
    p.select = CHAT_TARGET_ALL;
  }
  return p;
}

bool TimeLineDue(int64_t nowSecs, int64_t lastSecs) {
  // Whole minutes: 179 seconds count as 2 and add no line, 180 count as 3 and do.
  const int64_t minutes = (nowSecs - lastSecs) / 60;
  return minutes > 2;
}

}  // namespace kz::chat
