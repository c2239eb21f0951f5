// The chat's rules without widgets: payloads both ways, the receive rule, the
// target list and the time lines, each as a table.
#include <gtest/gtest.h>

#include "chat_share/ChatRules.h"

using namespace kz::chat;

namespace {

// Builds a received payload by hand, independently of BuildChatPayload: head bytes, then each
// UTF-16 unit low byte first, then padUnits zero units of two bytes. Wire(u"ab", 0) gives 4 + 4 =
// 8 bytes. The head is filled with 0x7F rather than zeros, so a parser that took it for text would
// return a wrong string.
std::vector<char> Wire(const std::u16string& text, int padUnits, int head = 4) {
  std::vector<char> out(static_cast<size_t>(head), 0x7F);
  for (char16_t u : text) {
    out.push_back(static_cast<char>(u & 0xFF));
    out.push_back(static_cast<char>(u >> 8));
  }
  for (int i = 0; i < padUnits; ++i) out.insert(out.end(), {0, 0});
  return out;
}

// length and folded are compared just for Ok rows; in the others they are fillers.
struct BuildCase {
  const char* name;
  QString text;
  PayloadResult result;
  int length;        // payload bytes when sent
  QString folded;
};

// The expected length is 4 head bytes plus two bytes for each unit of the unfolded text and for
// two closing zeros. "a\r\nb" has 4 units, so 2 * 6 + 4 = 16 bytes, although its folded form "a b"
// fills just 3 units and leaves one more zero behind it.
TEST(ChatPayload, BuildTable) {
  // These two sit on either side of the limit: 998 units give 2 * 1000 + 4 = 2004 bytes, and one
  // more unit is refused.
  const QString a998(998, QChar('a'));
  const QString a999(999, QChar('a'));
  // 990 letters and five pasted line breaks: 1000 units before folding.
  QString pasted(990, QChar('b'));
  // Folding would turn each pair into one blank and leave 995 units, which fits. The TooLong
  // result therefore shows that the limit is applied to the text as typed.
  for (int i = 0; i < 5; ++i) pasted.insert(i * 100, QStringLiteral("\r\n"));
  const BuildCase cases[] = {
      {"empty", QString(), PayloadResult::Empty, 0, QString()},
      {"one letter", QStringLiteral("a"), PayloadResult::Ok, 2 * 3 + 4, QStringLiteral("a")},
      {"chinese", QStringLiteral("你好"), PayloadResult::Ok, 2 * 4 + 4, QStringLiteral("你好")},
      {"line break folded", QStringLiteral("a\r\nb"), PayloadResult::Ok, 2 * 6 + 4, QStringLiteral("a b")},
      {"longest", a998, PayloadResult::Ok, 2004, a998},
      {"one too long", a999, PayloadResult::TooLong, 0, QString()},
      {"limit counts before folding", pasted, PayloadResult::TooLong, 0, QString()},
  };
  for (const BuildCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<char> out;
    QString folded;
    ASSERT_EQ(BuildChatPayload(c.text, &out, &folded), c.result);
    if (c.result != PayloadResult::Ok) continue;
    EXPECT_EQ(static_cast<int>(out.size()), c.length);
    EXPECT_EQ(folded, c.folded);
    // Head field 0, the folded text, then zero units to the end (at least two).
    EXPECT_EQ(std::vector<char>(out.begin(), out.begin() + 4), std::vector<char>(4, 0));
    // Round trip: the parser stops at the first zero unit, so the padding must not show up in the
    // text it returns.
    EXPECT_EQ(ParseChatPayload(out.data(), static_cast<int>(out.size())), c.folded);
    EXPECT_EQ(out[out.size() - 1], 0);
    EXPECT_EQ(out[out.size() - 3], 0);
  }
}

struct ParseCase {
  const char* name;
  std::vector<char> wire;
  QString text;
};

TEST(ChatPayload, ParseTableAcceptsBothFormsWithinBounds) {
  // 2000 text bytes follow the head, but reading ends at 1998, which leaves 999 of the 1000
  // letters.
  std::u16string long1000(1000, u'x');
  // Nine bytes in all: the head, two whole units and half of a third, which must be dropped.
  std::vector<char> odd = Wire(u"ab", 0);
  odd.push_back('c');
  // The text with a zero inside is given its length of 5, because a std::u16string made from the
  // bare literal would already end at that zero.
  const ParseCase cases[] = {
      {"with terminator", Wire(u"hello", 2), QStringLiteral("hello")},
      {"without terminator", Wire(u"hello", 0), QStringLiteral("hello")},
      {"chinese without terminator", Wire(u"会议聊天", 0), QStringLiteral("会议聊天")},
      {"stops at the first zero", Wire(std::u16string(u"ab\0cd", 5), 0), QStringLiteral("ab")},
      {"head only", Wire(u"", 0), QString()},
      {"shorter than the head", std::vector<char>{1, 2, 3}, QString()},
      {"odd trailing byte ignored", odd, QStringLiteral("ab")},
      {"at most 1998 bytes read", Wire(long1000, 0), QString(999, QChar('x'))},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ParseChatPayload(c.wire.data(), static_cast<int>(c.wire.size())), c.text);
  }
  // A null buffer yields an empty text even when the length claims 20 bytes.
  EXPECT_EQ(ParseChatPayload(nullptr, 20), QString());
}

struct RuleCase {
  const char* name;
  WORD recipient;
  BYTE myRole;
  bool privileged;
  std::vector<DWORD> targets;
  int length;
  bool show;
  TargetText target;
};

// Recipient 0 means everybody, 1 the administrators, and other values a user id. A public message
// needs the everybody entry in the receiver's own list and a private one needs the sender's entry;
// a privileged sender is excused from both, but still cannot reach someone the message is not
// addressed to.
TEST(ChatReceiveRule, Table) {
  constexpr WORD kMe = 300;
  constexpr WORD kSender = 200;
  const std::vector<DWORD> full{CHAT_TARGET_ALL, CHAT_TARGET_ADMINS, kSender};
  const std::vector<DWORD> adminsOnly{CHAT_TARGET_ADMINS};
  const std::vector<DWORD> noPublic{CHAT_TARGET_ADMINS, kSender};
  const RuleCase cases[] = {
      {"public, public allowed here", 0, 1, false, full, 10, true, TargetText::All},
      {"public, no everybody entry", 0, 1, false, adminsOnly, 10, false, TargetText::All},
      {"public from the presenter or an administrator", 0, 1, true, adminsOnly, 10, true, TargetText::All},
      {"to the administrators, I am one (role 0)", 1, 0, false, full, 10, true, TargetText::Admins},
      {"to the administrators, I am one (role 5)", 1, 5, false, adminsOnly, 10, true, TargetText::Admins},
      {"to the administrators, I am not one", 1, 1, true, full, 10, false, TargetText::None},
      {"private, sender in my list", kMe, 1, false, noPublic, 10, true, TargetText::Me},
      {"private, sender not in my list", kMe, 1, false, adminsOnly, 10, false, TargetText::Me},
      {"private, privileged sender not in my list", kMe, 1, true, adminsOnly, 10, true, TargetText::Me},
      {"meant for somebody else", 400, 1, true, full, 10, false, TargetText::None},
      {"head field only", 0, 1, false, full, 4, false, TargetText::All},
      {"list not built yet", 0, 1, false, {}, 10, false, TargetText::All},
  };
  for (const RuleCase& c : cases) {
    SCOPED_TRACE(c.name);
    ReceiveFacts f;
    f.recipient = c.recipient;
    f.sender = kSender;
    f.myId = kMe;
    f.myRole = c.myRole;
    f.senderPrivileged = c.privileged;
    f.targets = c.targets;
    // A length of 4 is the bare head field, so there is no text to show, yet the target is still
    // worked out.
    const ReceiveDecision d = DecideReceive(f, c.length);
    EXPECT_EQ(d.show, c.show);
    EXPECT_EQ(d.target, c.target);
    // The private flag follows from the recipient alone, so it is set even when the message is not
    // shown.
    EXPECT_EQ(d.privateMsg, c.recipient == kMe);
  }
}

struct PlanCase {
  const char* name;
  bool admin;
  BYTE rights;
  bool privSwitch, pubSwitch;
  bool all, admins, users;
  DWORD select;
};

// In these rows, right 2 opens the everybody entry and right 1 the single users, each together
// with its room switch; 3 holds both. The administrators entry stays in every row, which gives the
// preselection something to fall back on when everybody is missing.
TEST(ChatTargets, PlanTable) {
  const PlanCase cases[] = {
      {"administrator, whatever the rights", true, 0, false, false, true, true, true, CHAT_TARGET_ALL},
      {"both rights and switches", false, 3, true, true, true, true, true, CHAT_TARGET_ALL},
      {"public only", false, 2, true, true, true, true, false, CHAT_TARGET_ALL},
      {"private only", false, 1, true, true, false, true, true, CHAT_TARGET_ADMINS},
      {"rights without the switches", false, 3, false, false, false, true, false, CHAT_TARGET_ADMINS},
      {"nothing allowed", false, 0, true, true, false, true, false, CHAT_TARGET_ADMINS},
  };
  for (const PlanCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The private switch comes before the public one; both are bool, so swapped arguments would
    // still compile.
    const TargetPlan p = PlanTargets(c.admin, c.rights, c.privSwitch, c.pubSwitch);
    EXPECT_EQ(p.all, c.all);
    EXPECT_EQ(p.admins, c.admins);
    EXPECT_EQ(p.users, c.users);
    EXPECT_EQ(p.select, c.select);
  }
}

// The bound is inclusive: 179 is not due, 180 is. A current time earlier than the last time line
// is not due either, however large the gap.
TEST(ChatTimeLine, DueFromTheLastTimeLine) {
  const struct {
    int64_t span;
    bool due;
  } cases[] = {{0, false}, {179, false}, {180, true}, {3600, true}, {-3600, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.span);
    EXPECT_EQ(TimeLineDue(1'000'000 + c.span, 1'000'000), c.due);
  }
}

}  // namespace
