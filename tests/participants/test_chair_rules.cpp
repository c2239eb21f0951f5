// Rules of the chairman's functions as tables: the menu per role and target,
// the checks before grants and broadcasts, the tip throttle, the password
// entries, the H.323 address, the roll-call merge and export, and the settings
// diff.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "Common/Ipv4Address.h"
#include "Common/StringConvert.h"
#include "ParticipantsTestSupport.h"
#include "participants/ChairRules.h"

using namespace kz::participants;
using namespace ptest;

namespace {

// Adds nothing to the base fixture but needs it: the roll-call tests compare with GetLangText, so
// the language must be loaded first.
class ChairRules : public ParticipantsTest {};

// Keeps the menu order, so comparing the result checks the sequence of the entries as well as
// which ones are there.
std::vector<int> Ids(const std::vector<ChairMenuEntry>& m) {
  std::vector<int> out;
  for (const auto& e : m) out.push_back(e.id);
  return out;
}
// The pointer refers into the caller's vector and is null when the id is missing, so the menu must
// outlive it and callers must know that the entry exists.
const ChairMenuEntry* Entry(const std::vector<ChairMenuEntry>& m, int id) {
  for (const auto& e : m)
    if (e.id == id) return &e;
  return nullptr;
}

// Baseline that each menu case starts from and then changes: own role 0, target 16 present,
// nothing shared or controlled. The flags 0x89 have bits 0, 3 and 7 set; the remote assistance
// cases clear bit 3 (0x81) or bit 0 (0x88).
ChairMenuState Admin() {
  ChairMenuState s;
  s.ownFound = true;
  s.ownRole = 0;
  s.targetId = 16;
  s.targetFound = true;
  s.roomShareFlags = 0x89;
  return s;
}

TEST_F(ChairRules, MenuPerRoleAndTarget) {
  const std::vector<int> full = {ID_CHAIR_GRANT_LEAD,   ID_CHAIR_GRANT_SPEAK,   ID_CHAIR_BROADCAST,
                                 ID_CHAIR_REMOTE_PARAM, ID_CHAIR_REMOTE_ASSIST, ID_CHAIR_ASK_TO_LEAVE};
  struct Case {
    const char* name;
    std::function<void(ChairMenuState&)> set;
    std::vector<int> ids;
    // A text of 0 means that the entry is not expected in the menu, so its text is not looked up.
    UINT leadText, speakText, broadcastText;
  };
  const Case cases[] = {
      {"administrator, plain target", [](ChairMenuState&) {}, full, 1303, 1300, 1315},
      {"temporary administrator", [](ChairMenuState& s) { s.ownRole = 5; }, full, 1303, 1300, 1315},
      {"target presents and speaks, video shown",
       [](ChairMenuState& s) {
         // These three fields together turn all three texts: 1303 becomes 2950, 1300 becomes 2785
         // and 1315 becomes 2788, while the ids stay the same.
         s.targetLeadState = 2;
         s.targetSpeakState = 2;
         s.targetVideoShown = true;
       },
       full, 2950, 2785, 2788},
      {"presenter, no administrator",
       [](ChairMenuState& s) {
         s.ownRole = 1;
         // Lead state 2 gives a role 1 user the two entries listed below. State 1, tried in a
         // later row, gives none.
         s.ownLeadState = 2;
       },
       {ID_CHAIR_GRANT_LEAD, ID_CHAIR_REMOTE_PARAM},
       1303,
       0,
       0},
      {"ordinary participant", [](ChairMenuState& s) { s.ownRole = 1; }, {}, 0, 0, 0},
      {"presenter applicant only",
       [](ChairMenuState& s) {
         s.ownRole = 1;
         s.ownLeadState = 1;
       },
       {},
       0,
       0,
       0},
      {"own record missing", [](ChairMenuState& s) { s.ownFound = false; }, {}, 0, 0, 0},
      {"target gone", [](ChairMenuState& s) { s.targetFound = false; }, {}, 0, 0, 0},
      {"no target id", [](ChairMenuState& s) { s.targetId = 0; }, {}, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChairMenuState s = Admin();
    c.set(s);
    const auto menu = BuildChairMenu(s);
    EXPECT_EQ(Ids(menu), c.ids);
    // An empty menu has no entries to look up; without this the next line would dereference a null
    // pointer.
    if (c.ids.empty()) continue;
    EXPECT_EQ(Entry(menu, ID_CHAIR_GRANT_LEAD)->text, c.leadText);
    // The presenter's menu lacks these two entries, so the 0 in the table also keeps Entry's null
    // result from being dereferenced.
    if (c.speakText != 0) {
      EXPECT_EQ(Entry(menu, ID_CHAIR_GRANT_SPEAK)->text, c.speakText);
      EXPECT_EQ(Entry(menu, ID_CHAIR_BROADCAST)->text, c.broadcastText);
    }
  }
}

// Enabled and checked are tested as separate results: controlling someone else leaves the entry
// checked with text 2422 but disabled for this target, while a plain target is enabled and
// unchecked with 1309.
TEST_F(ChairRules, RemoteAssistanceAndAskToLeaveEnables) {
  struct Case {
    const char* name;
    std::function<void(ChairMenuState&)> set;
    bool assist, leave, checked;
    UINT text;
  };
  const Case cases[] = {
      {"plain", [](ChairMenuState&) {}, true, true, false, 1309},
      {"own row", [](ChairMenuState& s) { s.targetIsSelf = true; }, false, false, false, 1309},
      {"room without bit 3", [](ChairMenuState& s) { s.roomShareFlags = 0x81; }, false, true, false, 1309},
      {"room without bit 0", [](ChairMenuState& s) { s.roomShareFlags = 0x88; }, false, true, false, 1309},
      {"sharing own screen", [](ChairMenuState& s) { s.screenStatus = 1; }, false, true, false, 1309},
      {"own screen controlled", [](ChairMenuState& s) { s.controlState = 2; }, false, true, false, 1309},
      {"controls the target",
       [](ChairMenuState& s) {
         s.controlState = 1;
         // 16 is the target id set by Admin, so this is control of the clicked participant. The
         // next rows use 24 to stand for somebody else.
         s.remoteControlId = 16;
       },
       true, true, true, 2422},
      {"controls another",
       [](ChairMenuState& s) {
         s.controlState = 1;
         s.remoteControlId = 24;
       },
       false, true, true, 2422},
      {"request pending to another",
       [](ChairMenuState& s) {
         // An open request checks the entry even though controlState is still at its default, so
         // the request can be seen before control starts.
         s.ctrlRequestPending = true;
         s.remoteControlId = 24;
       },
       false, true, true, 2422},
      {"views the target's share under control",
       [](ChairMenuState& s) {
         s.screenStatus = 2;
         s.sharerId = 16;
         s.ctrlStatus = 2;
         s.remoteControlId = 16;
       },
       true, true, true, 2422},
      {"views the target's share",
       [](ChairMenuState& s) {
         s.screenStatus = 2;
         s.sharerId = 16;
       },
       true, true, false, 1309},
      {"views the target's share, asked for control",
       [](ChairMenuState& s) {
         s.screenStatus = 2;
         s.sharerId = 16;
         // A pending question counts only when the sharer is the target. The next row asks sharer
         // 24 instead, and the entry is then neither enabled nor checked.
         s.screenAskPending = true;
       },
       true, true, true, 2422},
      {"asked another sharer for control",
       [](ChairMenuState& s) {
         s.screenStatus = 2;
         s.sharerId = 24;
         s.screenAskPending = true;
       },
       false, true, false, 1309},
      {"views another's share",
       [](ChairMenuState& s) {
         s.screenStatus = 2;
         s.sharerId = 24;
         // ctrlStatus 2 belongs to the share of 24 here, so it must not check the entry for target
         // 16; compare the row above where sharer and target are the same.
         s.ctrlStatus = 2;
       },
       true, true, false, 1309},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChairMenuState s = Admin();
    c.set(s);
    const auto menu = BuildChairMenu(s);
    const ChairMenuEntry* assist = Entry(menu, ID_CHAIR_REMOTE_ASSIST);
    // An ASSERT, because the following lines dereference the pointer.
    ASSERT_NE(assist, nullptr);
    EXPECT_EQ(assist->enabled, c.assist);
    EXPECT_EQ(assist->checked, c.checked);
    EXPECT_EQ(assist->text, c.text);
    EXPECT_EQ(Entry(menu, ID_CHAIR_ASK_TO_LEAVE)->enabled, c.leave);
  }
}

// The rows also fix precedence. The first sets a pending request together with controlState 1 and
// screenStatus 1, and withdrawing wins over both. In the last one screenStatus is 0, so the
// leftover sharer, question and control flags are ignored and a plain request results.
TEST_F(ChairRules, RemoteAssistanceActionFollowsTheControlState) {
  using A = AssistAction;
  struct Case {
    const char* name;
    AssistState s;
    AssistAction action;
    int value;  // sent with the action; -1 none
  };
  // requestPending, controlState, screenStatus, targetIsSharer, screenAskPending, ctrlStatus
  const Case cases[] = {
      {"an open request of mine goes first", {true, 1, 1, false, false, 0}, A::Withdraw, 2},
      {"I control his desktop", {false, 1, 2, true, false, 2}, A::EndControl, 0},
      {"I share", {false, 0, 1, false, false, 0}, A::RefuseWhileSharing, -1},
      {"I view another's share", {false, 0, 2, false, false, 0}, A::Request, 1},
      {"my screen is controlled", {false, 2, 0, false, false, 0}, A::Request, 1},
      {"nothing runs", {false, 0, 0, false, false, 0}, A::Request, 1},
      {"I view his share", {false, 0, 2, true, false, 0}, A::AskScreenControl, 1},
      {"I view his share, asked", {false, 0, 2, true, true, 0}, A::WithdrawScreenAsk, 0},
      {"I view his share under control", {false, 0, 2, true, false, 2}, A::GiveUpScreenControl, -1},
      {"his take-back notice came", {false, 0, 2, true, false, 1}, A::AskScreenControl, 1},
      {"the share stopped meanwhile", {false, 0, 0, true, true, 2}, A::Request, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const AssistAction a = DecideRemoteAssist(c.s);
    EXPECT_EQ(a, c.action);
    // Rows with -1 check the action alone; AssistRequestValue is not called for them, so its
    // result for those actions is left open.
    if (c.value >= 0) {
      EXPECT_EQ(AssistRequestValue(a), c.value);
    }
  }
}

TEST_F(ChairRules, MenuPlacement) {
  // The height of 1040 decides the flip: a menu 235 high opened at y 300 ends at 535 and fits, but
  // at y 900 it would end at 1135, so it goes up to 900 - 235 = 665. The left edge is 500 - 139 =
  // 361 in both cases.
  const QRect work(0, 0, 1920, 1040);
  // Six rows: (6 * 38 + 7) = 235 high, 139 wide, top-right corner at the cursor.
  EXPECT_EQ(ChairMenuRect({500, 300}, 6, 1.0, false, work), QRect(361, 300, 139, 235));
  // The flag changes the width only in what is checked here: 139 + 50 = 189.
  EXPECT_EQ(ChairMenuRect({500, 300}, 6, 1.0, true, work).width(), 189);
  // Near the bottom the bottom-right corner is at the cursor.
  EXPECT_EQ(ChairMenuRect({500, 900}, 6, 1.0, false, work), QRect(361, 665, 139, 235));
  // Two rows give 2 * 38 + 7 = 83, times 1.5 is 124.5, and the fraction is dropped.
  EXPECT_EQ(ChairMenuRect({500, 300}, 2, 1.5, false, work).height(), 124);
}

TEST_F(ChairRules, GrantChecks) {
  struct Speak {
    BYTE state, audio;
    int speakers, max;
    bool send, refused;
    BYTE newState;
  };
  // newState is filled in even for the refused row (2), so it says what the grant would have set;
  // whether anything goes out is told by send alone.
  const Speak speak[] = {
      {0, 1, 2, 2, false, true, 2},  // at the limit, with audio: refused
      {0, 0, 2, 2, true, false, 2},  // no audio: sent anyway
      {2, 1, 9, 2, true, false, 0},  // revoking goes out whatever the count
      {1, 1, 1, 2, true, false, 2},  // an applicant below the limit
  };
  for (const Speak& c : speak) {
    const auto d = DecideGrantSpeak(c.state, c.audio, c.speakers, c.max);
    EXPECT_EQ(d.send, c.send);
    EXPECT_EQ(d.refusedAtLimit, c.refused);
    EXPECT_EQ(d.newState, c.newState);
  }
  // State 2 turns the decision round: with true it means giving up the own role, with false an
  // award value of 0. States 0 and 1 award 2.
  EXPECT_TRUE(DecideGrantLead(true, 2).giveUpOwn);
  EXPECT_EQ(DecideGrantLead(false, 2).awardValue, 0);
  EXPECT_EQ(DecideGrantLead(false, 1).awardValue, 2);
  EXPECT_EQ(DecideGrantLead(true, 0).awardValue, 2);

  struct Cast {
    BYTE video, broadcast;
    int channel, count, limit;
    bool send, refused;
    BYTE on;
  };
  // Both masks hold one bit per channel. In the last row video 0x06 has bits 1 and 2, and
  // broadcast 0x02 has bit 1 only, so channel 2 exists, is not yet on and gets switched on. In the
  // row before it channel 0 is missing from 0x02, which sends nothing and is no refusal either.
  const Cast cast[] = {
      {0x01, 0x00, 0, 3, 4, true, false, 1},   // below the limit: on
      {0x01, 0x00, 0, 4, 4, false, true, 0},   // at the limit: refused
      {0x01, 0x01, 0, 9, 4, true, false, 0},   // ending a broadcast is never limited
      {0x02, 0x00, 0, 0, 4, false, false, 0},  // no such camera: nothing
      {0x06, 0x02, 2, 1, 4, true, false, 1},
  };
  for (const Cast& c : cast) {
    const auto d = DecideBroadcast(c.video, c.broadcast, c.channel, c.count, c.limit);
    EXPECT_EQ(d.send, c.send);
    EXPECT_EQ(d.refusedAtLimit, c.refused);
    EXPECT_EQ(d.on, c.on);
  }
}

TEST_F(ChairRules, TipThrottle) {
  // The gap here is 5999 - 1000 = 4999 ms, one short; the next line has exactly 5000 and passes,
  // so the limit itself is allowed.
  EXPECT_FALSE(TipAllowed(16, 16, 1000, 5999));  // same participant within 5 s
  EXPECT_TRUE(TipAllowed(16, 16, 1000, 6000));
  EXPECT_TRUE(TipAllowed(24, 16, 1000, 1001));                // another participant at once
  // The difference must be taken in unsigned 32-bit arithmetic: 0x00001000 - 0xFFFFF000 gives
  // 0x2000, which is 8192 ms. A signed or wider subtraction would give a negative gap.
  EXPECT_TRUE(TipAllowed(16, 16, 0xFFFFF000u, 0x00001000u));  // the tick wrapped: 8 s passed
}

TEST_F(ChairRules, PasswordEntries) {
  const QString han18 = QString(18, QChar(0x4E2D));  // 36 bytes in GBK
  const QString han15 = QString(15, QChar(0x4E2D));  // 30 bytes
  struct Case {
    QString oldPwd, newPwd, repeat;
    UINT refusal;
  };
  // The refusals come in a fixed order: old password empty, new one empty, repeat empty, then
  // different. The length limit counts GBK bytes, not characters: 18 Chinese characters are 36
  // bytes and too long, while 18 times x is 18 bytes and accepted.
  const Case cases[] = {
      {"", "a", "a", 1954},
      {"   ", "a", "a", 1954},  // blanks only count as empty
      {"old", "", "x", 1957},   // an empty new password comes before any comparison
      {"old", " \t", "x", 1957},
      {"old", "new", "  ", 1960},
      {"old", "new", "New", 1963},  // case-sensitive
      {"old", "new", "newer", 1963},
      {"old", han18, han18, PWD_TOO_LONG_TEXT},
      {han18, "new", "new", PWD_TOO_LONG_TEXT},
      {"old", han15, han15, 0},
      {"  old ", " new", "new  ", 0},  // trimmed at both ends
      {"o", QString(18, 'x'), QString(18, 'x'), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.oldPwd.toStdString() + "/" + c.newPwd.toStdString() + "/" + c.repeat.toStdString());
    const PasswordCheck check = CheckPasswordChange(c.oldPwd, c.newPwd, c.repeat);
    EXPECT_EQ(check.refusal, c.refusal);
    // A refused check says nothing about the encoded texts, so they are looked at only on success.
    if (c.refusal != 0) continue;
    for (const std::string& s : check.gbk) EXPECT_LE(s.size(), 31u);
  }
  // Blanks are removed before the encoding, so the bytes to be sent carry none at either end.
  // Index 0 is the old password, index 1 the new one.
  const PasswordCheck ok = CheckPasswordChange("  old ", " new", "new  ");
  EXPECT_EQ(ok.gbk[0], "old");
  EXPECT_EQ(ok.gbk[1], "new");
  EXPECT_EQ(CheckPasswordChange("o", han15, han15).gbk[1].size(), 30u);
}

TEST_F(ChairRules, StrictIPv4Addresses) {
  struct Case {
    const char* text;
    bool ok;
  };
  // The whole text has to match: four parts of 0 to 255 with no sign, blank or trailing character.
  // 1.2.3.0004 fails although its last part has the value 4, so the number of digits is limited
  // too.
  const Case cases[] = {
      {"192.168.1.10", true}, {"0.0.0.0", true},    {"255.255.255.255", true},
      {"10.0.0.1", true},     {"256.1.1.1", false}, {"1.2.3.256", false},
      {"1.2.3", false},       {"1.2.3.4.5", false}, {"1..3.4", false},
      {"1.2.3.4;x", false},   {"1.2.3.4 ", false},  {" 1.2.3.4", false},
      {"1.2.3.4x", false},    {"-1.2.3.4", false},  {"+1.2.3.4", false},
      {"1.2.3.0004", false},  {"", false},          {"a.b.c.d", false},
      {"1.2.3.", false},
  };
  for (const Case& c : cases) EXPECT_EQ(kz::IsStrictIPv4(c.text), c.ok) << c.text;
}

// The name goes into both name fields, converted to GBK and bounded by the size of each.
ST_ROLLCALL_MEMBER Member(DWORD id, const char* name, BYTE type, BYTE present = 0) {
  ST_ROLLCALL_MEMBER m;
  m.dwMemberID = id;
  CopyGBK(m.szName, sizeof(m.szName), name);
  CopyGBK(m.szDisplayName, sizeof(m.szDisplayName), name);
  m.byType = type;
  m.byPresent = present;
  return m;
}
ST_USER_RECORD Present(DWORD account, const std::u16string& name, BYTE role) {
  // Every record gets the same user id 8. Roll-call matches by account id against dwMemberID, so
  // this does no harm and shows that the user id plays no part.
  ST_USER_RECORD u = UserRecord(8, name, 0, role);
  u.dwAccountID = account;
  return u;
}

// Ids are compared as unsigned values, which puts the guest 0xF0001008 behind 10, 20 and 30; as a
// signed number it would be negative and come first. The counts are alice and the guest present,
// bob and carol absent.
TEST_F(ChairRules, RollcallMergesMembersAndGuests) {
  // Three registered members (the server says one is present: it is not);
  // in the meeting one of them (now an administrator) and one guest.
  const std::vector<ST_ROLLCALL_MEMBER> members = {Member(30, "carol", 1, 1), Member(10, "alice", 1),
                                                   Member(20, "bob", 2)};
  const std::vector<ST_USER_RECORD> users = {Present(0xF0001008u, u"访客", 1), Present(10, u"alice", 0)};
  const RollcallResult r = BuildRollcall(members, users);
  ASSERT_EQ(r.rows.size(), 4u);
  EXPECT_EQ(r.present, 2);
  EXPECT_EQ(r.absent, 2);
  std::vector<DWORD> ids;
  for (const auto& row : r.rows) ids.push_back(row.rec.dwMemberID);
  EXPECT_EQ(ids, (std::vector<DWORD>{10, 20, 30, 0xF0001008u}));
  EXPECT_EQ(r.rows[0].rec.byPresent, 1);
  // Alice was registered with type 1 but is in the meeting with role 0, and the role wins.
  EXPECT_EQ(r.rows[0].rec.byType, 0);     // the current role
  EXPECT_EQ(r.rows[2].rec.byPresent, 0);  // the server's flag is replaced
  EXPECT_TRUE(r.rows[3].guest);
  EXPECT_EQ(r.rows[3].display, QStringLiteral("访客(昵称)"));
  // Filters.
  int present = 0, absent = 0;
  for (const auto& row : r.rows) {
    // The bool adds 0 or 1, so these sums count the rows that filters 1 (present) and 2 (absent)
    // let through; filter 0 takes all rows.
    present += RollcallPasses(row, 1);
    absent += RollcallPasses(row, 2);
    EXPECT_TRUE(RollcallPasses(row, 0));
  }
  EXPECT_EQ(present, 2);
  EXPECT_EQ(absent, 2);
}

TEST_F(ChairRules, RollcallSortIsStableAndGuestNamesAreCut) {
  // Three members share id 7 so that an unstable sort could show: they have to keep their input
  // order. Id 3 moves to row 0, which is why the checks start at row 1.
  std::vector<ST_ROLLCALL_MEMBER> members = {Member(7, "first", 1), Member(3, "x", 1), Member(7, "second", 1),
                                             Member(7, "third", 1)};
  // A guest name of 32 Chinese characters is 64 GBK bytes: the display name
  // with its mark is cut on a character boundary inside the 64-byte field.
  const std::u16string longName(32, u'\u4E2D');
  const RollcallResult r = BuildRollcall(members, {Present(0xF0002000u, longName, 1)});
  ASSERT_EQ(r.rows.size(), 5u);
  EXPECT_EQ(r.rows[1].display, "first");
  EXPECT_EQ(r.rows[2].display, "second");
  EXPECT_EQ(r.rows[3].display, "third");
  const RollcallRow& guest = r.rows[4];
  // The full name needs 64 bytes, one too many. 31 characters take 62 bytes, and the one byte left
  // over must not receive half a character.
  EXPECT_EQ(std::strlen(guest.rec.szName), 62u);  // 31 characters fit the 63 bytes
  // 62 bytes of name and the mark's first byte: the 63 bytes before the terminator.
  EXPECT_EQ(std::strlen(guest.rec.szDisplayName), 63u);
  // The bracket is a single byte in GBK and fills the last place; the next character of the mark
  // takes two and is dropped.
  EXPECT_EQ(guest.display, QString(31, QChar(0x4E2D)) + "(");
  EXPECT_EQ(r.absent, 4);
  EXPECT_EQ(r.present, 1);
}

TEST_F(ChairRules, RollcallExportBytes) {
  const std::vector<ST_ROLLCALL_MEMBER> members = {Member(10, "alice", 0), Member(20, "bob", 1)};
  const RollcallResult r = BuildRollcall(members, {Present(0xF0001008u, u"g", 1), Present(10, u"alice", 0)});
  // The export takes pointers into r.rows, so the result must stay alive and its vector unchanged
  // until the bytes are made.
  std::vector<const RollcallRow*> listed;
  for (const auto& row : r.rows) listed.push_back(&row);
  // Hour, minute and second below ten show that the time is written with leading zeros, 00:05:09.
  const QDateTime at(QDate(2026, 12, 15), QTime(0, 5, 9));
  const QByteArray bytes = RollcallExport(listed, at);
  ASSERT_GE(bytes.size(), 2);
  // FF FE is the byte order mark of little-endian UTF-16. The text behind it is read from offset
  // 2, and its length is halved because a unit takes two bytes.
  EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0xFF);
  EXPECT_EQ(static_cast<unsigned char>(bytes[1]), 0xFE);
  const QString text =
      QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2), (bytes.size() - 2) / 2);
  // The date is followed by an empty line. In each row the number is padded to 6 characters and
  // the name to 16, so the status text starts at column 22, counted from 0; lines end in CR LF.
  const QString expected =
      QStringLiteral("2026-12-15 00:05:09\r\n\r\n") + QStringLiteral("1     alice           ") +
      GetLangText(2497) + "\r\n" + QStringLiteral("2     bob             ") + GetLangText(2512) + "\r\n" +
      // The guest as the roll-call list shows him.
      QStringLiteral("3     ") + r.rows[2].display.leftJustified(16) + GetLangText(2503) + "\r\n";
  EXPECT_EQ(text, expected);
  // Only the listed rows, numbered from 1.
  const QByteArray one = RollcallExport({&r.rows[1]}, at);
  EXPECT_TRUE(QString::fromUtf16(reinterpret_cast<const char16_t*>(one.constData() + 2), (one.size() - 2) / 2)
                  .endsWith(QStringLiteral("\r\n\r\n1     bob             ") + GetLangText(2512) + "\r\n"));
}

TEST_F(ChairRules, RollcallStatusTexts) {
  struct Case {
    BYTE type, present;
    UINT text;
  };
  // Presence picks the text within a type: type 1 gives 2503 present and 2512 absent, type 3 gives
  // 2506 and 2509. Type 0 is tried only as present and type 5 only as absent.
  const Case cases[] = {{0, 1, 2497}, {5, 0, 2500}, {1, 1, 2503}, {1, 0, 2512}, {3, 1, 2506}, {3, 0, 2509}};
  for (const Case& c : cases) {
    RollcallRow row;
    row.rec.byType = c.type;
    row.rec.byPresent = c.present;
    EXPECT_EQ(RollcallStatusText(row), c.text);
  }
}

TEST_F(ChairRules, H323HistoryFile) {
  QTemporaryDir dir;
  const QString ini = dir.filePath("H323Record.ini");
  EXPECT_TRUE(LoadH323History(ini).empty());  // missing file: empty history
  const std::vector<H323Record> records = {{"10.0.0.2", "2026-12-15 00:01:02"},
                                           {"10.0.0.1", "2026-12-14 23:59:59"}};
  ASSERT_TRUE(SaveH323History(ini, records));
  // Compares the lists as a whole, so the order of the records must survive saving and loading
  // too.
  EXPECT_EQ(LoadH323History(ini), records);
  // Values without both pieces are skipped; a shorter save leaves old keys unread.
  QFile f(ini);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write("[H323Record]\nCount=4\nRecord_1=1.1.1.1;t1\nRecord_2=broken\nRecord_3=;;\nRecord_4=2.2.2.2;;t4\n");
  f.close();
  EXPECT_EQ(LoadH323History(ini), (std::vector<H323Record>{{"1.1.1.1", "t1"}, {"2.2.2.2", "t4"}}));
  ASSERT_TRUE(SaveH323History(ini, {{"3.3.3.3", "t"}}));
  // The file held a valid Record_4 before this save, yet one record comes back, because reading
  // goes by the saved count.
  EXPECT_EQ(LoadH323History(ini).size(), 1u);
}

TEST_F(ChairRules, SettingsDiff) {
  // Both chat rights are on at the start, which is the value 3. Switching public chat off leaves 1
  // and private chat off leaves 2, so private is bit 0 and public bit 1.
  ConfSettings cur;
  cur.privateChat = true;
  cur.publicChat = true;
  cur.mode = 0;
  struct Case {
    const char* name;
    std::function<void(ConfSettings&)> change;
    // With server recording on, the same change of the record switch is not reported as a
    // difference.
    bool server;
    bool record, lock, interject, chat, mode;
    BYTE chatRight;
  };
  const Case cases[] = {
      {"nothing", [](ConfSettings&) {}, false, false, false, false, false, false, 3},
      {"public chat only", [](ConfSettings& s) { s.publicChat = false; }, false, false, false, false, true,
       false, 1},
      {"private off: both bits sent", [](ConfSettings& s) { s.privateChat = false; }, false, false, false,
       false, true, false, 2},
      {"lock and interjection",
       [](ConfSettings& s) {
         s.locked = true;
         s.interject = true;
       },
       false, false, true, true, false, false, 3},
      {"recording", [](ConfSettings& s) { s.record = true; }, false, true, false, false, false, false, 3},
      {"recording with server recording", [](ConfSettings& s) { s.record = true; }, true, false, false, false,
       false, false, 3},
      {"mode", [](ConfSettings& s) { s.mode = 1; }, false, false, false, false, false, true, 3},
      {"no mode selected", [](ConfSettings& s) { s.mode = -1; }, false, false, false, false, false, false, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row changes its own copy, so cur stays the state in force and no row sees the changes
    // of another. A mode of -1 differs from cur but is not reported, since it stands for no
    // selection.
    ConfSettings shown = cur;
    c.change(shown);
    const auto d = DiffConfSettings(shown, cur, c.server);
    EXPECT_EQ(d.record, c.record);
    EXPECT_EQ(d.lock, c.lock);
    EXPECT_EQ(d.interject, c.interject);
    EXPECT_EQ(d.chat, c.chat);
    EXPECT_EQ(d.mode, c.mode);
    // The right is compared only when chat changed; the 3 in the other rows is a filler that
    // nothing checks.
    if (d.chat) {
      EXPECT_EQ(d.chatRight, c.chatRight);
    }
  }
}

}  // namespace
