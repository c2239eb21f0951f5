/*
 * Checks conversion of text between UTF-16, GBK and UTF-8, together with small helpers for GUID
 * text, IPv4 addresses, splitting, number parsing, bit flags and window centring. The edge cases
 * sit largely in tables of inputs and expected results, which a loop feeds to the function under
 * test. The converter hands out pointers into buffers it owns, one per direction, so the tests
 * keep the object alive while they read a result. The centring test needs a running
 * QGuiApplication with a primary screen, and the host test needs a resolver that knows localhost.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <climits>
#include <cstring>
#include <string>

#include "Common/StringConvert.h"

namespace {

std::string Hex(const char* bytes) {
  std::string out;
  char buf[4];
  // The bytes are read as unsigned because a negative char would be sign-extended: 0xD6 would
  // print as FFFFFFD6 and be cut to fit the buffer. The loop stops at the terminator, so only
  // terminated text may be passed.
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes); *p; ++p) {
    std::snprintf(buf, sizeof buf, "%02X", *p);
    out += buf;
  }
  return out;
}

struct GbkCase {
  const char16_t* wide;
  const char* gbk;       // expected bytes
  // Differs from wide where a character has no GBK form: U+1F600 between x and y is written as
  // "x?y", and the '?' stays when it is read back.
  const char16_t* back;  // text read back from those bytes
};

}  // namespace

TEST(StringConvert, GbkRoundTripTable) {
  const GbkCase cases[] = {
      {u"", "", u""},
      {u"Hello, 123", "Hello, 123", u"Hello, 123"},
      {u"中文", "\xD6\xD0\xCE\xC4", u"中文"},
      {u"a中b",
       "a\xD6\xD0"
       "b",
       u"a中b"},
      {u"\u20AC", "\x80", u"\u20AC"},  // euro sign is the single byte 0x80
      {u"微软雅黑", "\xCE\xA2\xC8\xED\xD1\xC5\xBA\xDA", u"微软雅黑"},
      {u"x\U0001F600y", "x?y", u"x?y"},  // outside GBK: one '?' per character
      {u"\u0E01\u0E02", "??", u"??"},    // Thai is not in GBK
      {u"a\xD800"
       "b",
       "a?b", u"a?b"},  // lone surrogate
  };
  for (const auto& c : cases) {
    CStringConvert conv;
    const char* narrow = conv.WideToGBK(c.wide);
    EXPECT_EQ(Hex(narrow), Hex(c.gbk)) << QString::fromUtf16(c.wide).toStdString();
    // The input here is the converter's own narrow buffer, which works because the wide result
    // goes to a different one.
    EXPECT_EQ(std::u16string(conv.GBKToWide(narrow)), std::u16string(c.back));
    // A fresh converter, so the QString variants cannot pass on results left over from the pointer
    // variants.
    CStringConvert conv2;
    EXPECT_EQ(Hex(conv2.CStringToGBK(QString::fromUtf16(c.wide))), Hex(c.gbk));
    EXPECT_EQ(conv2.GBKToCString(c.gbk), QString::fromUtf16(c.back));
  }
}

TEST(StringConvert, InvalidGbkAndNullInputs) {
  CStringConvert conv;
  // A lead byte without its trail, and a lead byte followed by an invalid
  // trail, each turn into '?' without losing what follows.
  EXPECT_EQ(conv.GBKToCString("ab\xD6"), QStringLiteral("ab?"));
  // 0xFF cannot start a GBK pair, so it alone becomes '?' and the A survives. The literal is split
  // because A is a hex digit and would otherwise be taken into the escape.
  EXPECT_EQ(conv.GBKToCString("\xFF"
                              "A"),
            QStringLiteral("?A"));
  EXPECT_STREQ(conv.WideToGBK(nullptr), "");
  EXPECT_EQ(conv.GBKToWide(nullptr)[0], u'\0');
  EXPECT_TRUE(conv.GBKToCString(nullptr).isEmpty());
  EXPECT_TRUE(conv.ACPToCString(nullptr).isEmpty());
}

TEST(StringConvert, BoundedReadOfFullField) {
  char field[4] = {'\xD6', '\xD0', '\xCE', '\xC4'};  // no terminator
  CStringConvert conv;
  // Without a terminator the length is the only thing that ends the read: 4 bytes give two
  // characters, 2 bytes give one.
  EXPECT_EQ(conv.GBKToCString(field, sizeof field), QStringLiteral("中文"));
  EXPECT_EQ(conv.GBKToCString(field, 2), QStringLiteral("中"));
}

TEST(StringConvert, EachDirectionKeepsItsOwnBuffer) {
  CStringConvert conv;
  char* first = conv.WideToGBK(u"中文");
  // A separate copy to compare with, since first points into the converter's buffer and would
  // change along with it.
  std::string firstCopy = first;
  char16_t* wide = conv.GBKToWide("abc");
  // A conversion in the other direction leaves the narrow result alone.
  EXPECT_EQ(std::string(first), firstCopy);
  EXPECT_EQ(std::u16string(wide), u"abc");
  // This reuses the narrow direction, so first is not read any more; only the wide result has to
  // survive.
  char* second = conv.WideToGBK(u"xyz");
  EXPECT_STREQ(second, "xyz");
  EXPECT_EQ(std::u16string(wide), u"abc");
}

TEST(StringConvert, AcpIsUtf8AndEmptyCStringConverts) {
  CStringConvert conv;
  EXPECT_EQ(conv.ACPToCString("USB \xE6\x91\x84\xE5\x83\x8F\xE5\xA4\xB4"), QStringLiteral("USB 摄像头"));
  // The room title arrives as GBK and must be shown, not dropped.
  EXPECT_EQ(conv.EmptyCString("\xB2\xE2\xCA\xD4\xBB\xE1\xD2\xE9"), QStringLiteral("测试会议"));
}

TEST(StringConvert, Bytes16BothWays) {
  const char ids[17] = "0123456789ABCDEF";
  char16_t wide[17] = {};
  CStringConvert::Bytes16ToWide(ids, wide);
  EXPECT_EQ(std::u16string(wide, 16), u"0123456789ABCDEF");
  // The low byte of 0x1241 is 0x41, 'A', so the digit 3 at index 3 comes back as A.
  wide[3] = 0x1241;  // only the low byte survives
  char back[17] = {};
  CStringConvert::WideToBytes16(wide, back);
  EXPECT_EQ(std::string(back, 16), std::string("012A456789ABCDEF"));
  // Null pointers are ignored.
  CStringConvert::Bytes16ToWide(nullptr, wide);
  // These calls have no result to compare; the test passes if they return.
  CStringConvert::Bytes16ToWide(ids, nullptr);
  CStringConvert::WideToBytes16(nullptr, back);
  CStringConvert::WideToBytes16(wide, nullptr);
}

// The cut has to be found by walking from the start, because a trail byte may look like plain
// ASCII: 0x40 is '@' on its own but the second half of 0x81 0x40. With a limit of 3, "ab" takes 2
// bytes and the next pair would end at 4, so the answer is 2.
TEST(StringConvert, CutNeverSplitsATwoByteCharacter) {
  struct Case {
    const char* text;
    int maxBytes;
    int expected;
  } cases[] = {
      {"abcdef", 4, 4},
      {"ab\xD6\xD0", 3, 2},  // cut would fall inside 中
      {"ab\xD6\xD0", 4, 4},
      {"\xD6\xD0\xCE\xC4", 3, 2},
      {"\xD6\xD0\xCE\xC4", 1, 0},
      {"\x80\xD6\xD0", 2, 1},  // euro sign is one byte
      {"a\x81"
       "@b",
       2, 1},  // 0x81 0x40 is a valid pair
      {"abc", 10, 3},
      {"abc", 0, 0},
      {nullptr, 5, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(CutGBK(c.text, c.maxBytes), c.expected) << (c.text ? c.text : "null");

  char field[6];
  // Filled with X so that a byte the copy fails to write shows up.
  std::memset(field, 'X', sizeof field);
  // Six bytes leave room for 5 plus the terminator. A cut at 5 would split the last pair, so 4
  // bytes are kept; field[5], past the terminator at index 4, must be zero as well.
  CopyGBK(field, sizeof field, "ab\xD6\xD0\xCE\xC4");
  EXPECT_STREQ(field, "ab\xD6\xD0");
  EXPECT_EQ(field[5], '\0');
  CopyGBK(field, sizeof field, nullptr);
  EXPECT_STREQ(field, "");
}

TEST(Utility, GuidTextBothWays) {
  GUID g;
  g.Data1 = 0x12345678;
  g.Data2 = 0x9ABC;
  g.Data3 = 0xDEF0;
  const BYTE d4[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
  std::memcpy(g.Data4, d4, 8);
  // 36 characters and the terminator.
  char16_t text[37];
  ASSERT_EQ(GuidToString(g, text), 1);
  EXPECT_EQ(std::u16string(text), u"12345678-9abc-def0-0123-456789abcdef");
  EXPECT_EQ(GuidToString(g, nullptr), 0);

  struct Case {
    const char16_t* text;
    int ok;
  } cases[] = {
      {u"12345678-9abc-def0-0123-456789abcdef", 1},
      {u"12345678-9ABC-DEF0-0123-456789ABCDEF", 1},
      {u"", 0},
      {u"not a guid", 0},
      {u"12345678-9abc-def0-0123-456789abcde", 0},    // one short
      {u"12345678-9abc-def0-0123-456789abcdef0", 0},  // one long
      {u"12345678x9abc-def0-0123-456789abcdef", 0},   // dash missing
      {u"1234567g-9abc-def0-0123-456789abcdef", 0},   // not hex
      {u"{12345678-9abc-def0-0123-456789abcdef}", 0},
      {nullptr, 0},
  };
  for (const auto& c : cases) {
    GUID out;
    // A non-zero start value shows that a refused text clears the output instead of leaving it as
    // it was.
    out.Data1 = 0xFFFFFFFF;
    EXPECT_EQ(StringToGuid(c.text, &out), c.ok);
    if (c.ok)
      EXPECT_EQ(out, g);
    else
      EXPECT_EQ(out, GUID{});
  }
}

// Accepted are exactly four decimal groups from 0 to 255 with nothing before or after them. A lone
// 0 is fine, but a leading zero as in "01" is refused.
TEST(Utility, IsIPAddressTable) {
  struct Case {
    const char* text;
    bool ok;
  } cases[] = {
      {"127.0.0.1", true},
      {"0.0.0.0", true},
      {"255.255.255.255", true},
      {"192.168.1.10", true},
      {"", false},
      {"1..2.3", false},
      {"1.2.3", false},
      {"1.2.3.4.5", false},
      {"256.1.1.1", false},
      {"1.2.3.4.", false},
      {".1.2.3.4", false},
      {"a.b.c.d", false},
      {"1.2.3.4x", false},
      {"01.2.3.4", false},
      {"1234.1.1.1", false},
      {"1.2.3.-4", false},
      {"example.com", false},
      {nullptr, false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsIPAddress(c.text), c.ok) << (c.text ? c.text : "null");
}

TEST(Utility, GetHostIPResolvesLocalNames) {
  char out[128];
  ASSERT_EQ(GetHostIP("127.0.0.1", out), 1);
  EXPECT_STREQ(out, "127.0.0.1");
  ASSERT_EQ(GetHostIP("localhost", out), 1);
  // The address found for localhost must be in dotted IPv4 form, as IsIPAddress accepts nothing
  // else here.
  EXPECT_TRUE(IsIPAddress(out));
  // The .invalid domain is reserved and never resolves, so this fails on any network with a
  // conforming resolver.
  EXPECT_EQ(GetHostIP("no-such-host.invalid", out), 0);
  EXPECT_EQ(GetHostIP("", out), 0);
  EXPECT_EQ(GetHostIP(nullptr, out), 0);
}

TEST(Utility, SplitAndTruncate) {
  // The old entry must vanish: the list is replaced, not appended to. Leading, doubled and
  // trailing separators give no empty parts.
  QStringList out{"stale"};
  SplitString(QStringLiteral(";a;;b;c;"), out, QStringLiteral(";"));
  EXPECT_EQ(out, (QStringList{"a", "b", "c"}));
  SplitString(QStringLiteral("1,22,333"), out, QStringLiteral(","));
  EXPECT_EQ(out, (QStringList{"1", "22", "333"}));
  SplitString(QString(), out, QStringLiteral(","));
  EXPECT_TRUE(out.isEmpty());
  SplitString(QStringLiteral(",,,"), out, QStringLiteral(","));
  EXPECT_TRUE(out.isEmpty());

  const QString ten = QStringLiteral("0123456789");
  EXPECT_EQ(TruncateString(ten, 10), ten);
  // A limit of zero or below means no limit.
  EXPECT_EQ(TruncateString(ten, 0), ten);
  EXPECT_EQ(TruncateString(ten, -3), ten);
  // The dots come on top of the limit: 4 characters kept plus 3 dots make 7.
  EXPECT_EQ(TruncateString(ten, 4), QStringLiteral("0123..."));
}

TEST(Utility, LeadingNumberReadsAsTheCLibraryDoes) {
  // Leading blanks and one sign are accepted, then digits up to the first other character. No
  // digits gives 0, even after a sign as in "- 3", and values out of range stop at INT_MAX or
  // INT_MIN.
  const struct {
    const char* text;
    int value;
  } cases[] = {
      {"2048K", 2048}, {"K2048", 0},   {"120 s", 120},        {"s", 0},           {"", 0},
      {" \t15s", 15}, {"-7x", -7},    {"+3", 3},             {"- 3", 0},         {"99999999999", INT_MAX},
      {"2/", 2},       {"\u0663", 0}, {"-99999999999", INT_MIN},
  };
  // Decoded as UTF-8 so that U+0663, an Arabic-Indic three, arrives as one character; it must not
  // count as a digit.
  for (const auto& c : cases) EXPECT_EQ(LeadingNumber(QString::fromUtf8(c.text)), c.value) << c.text;
}

TEST(Utility, BitsOfAFlagByte) {
  EXPECT_TRUE(IsBitSet(0x01, 0));
  EXPECT_TRUE(IsBitSet(0x80, 7));
  EXPECT_FALSE(IsBitSet(0x7F, 7));
  EXPECT_TRUE(IsBitSet(0x02, 33));  // bit & 31 == 1
  // The mask with 31 leaves 8 to 31 unchanged, and a byte has no such bits, so even 0xFF reads as
  // clear.
  for (int b = 8; b < 32; ++b) EXPECT_FALSE(IsBitSet(0xFF, b)) << b;
  EXPECT_FALSE(IsBitSet(0xFF, 9));

  BYTE flags = 0;
  // The pointer passed in is returned, null included.
  EXPECT_EQ(SetBit(&flags, 3, true), &flags);
  EXPECT_EQ(flags, 0x08);
  SetBit(&flags, 35, true);  // 35 & 31 == 3 again
  SetBit(&flags, 0, true);
  EXPECT_EQ(flags, 0x09);
  SetBit(&flags, 3, false);
  EXPECT_EQ(flags, 0x01);
  SetBit(&flags, 12, true);  // beyond the byte: no change
  EXPECT_EQ(flags, 0x01);
  EXPECT_EQ(SetBit(nullptr, 1, true), nullptr);
}

TEST(Utility, CentringInAWorkArea) {
  // Half of the free space goes before the window: (1920 - 400) / 2 = 760 and (1040 - 301) / 2 =
  // 369, with the odd pixel dropped.
  EXPECT_EQ(CenterInWorkArea(RECT{0, 0, 1920, 1040}, SIZE{400, 301}), (POINT{760, 369}));
  // An area that does not start at 0,0, as on a second monitor; a window of exactly its size lands
  // on its corner.
  EXPECT_EQ(CenterInWorkArea(RECT{1920, 40, 3200, 1024}, SIZE{1280, 984}), (POINT{1920, 40}));
  // A window larger than the area sticks out evenly on both sides.
  EXPECT_EQ(CenterInWorkArea(RECT{0, 0, 100, 100}, SIZE{200, 50}), (POINT{-50, 25}));

  QScreen* screen = QGuiApplication::primaryScreen();
  ASSERT_NE(screen, nullptr);
  QWindow wnd;
  wnd.resize(200, 100);
  CenterWindowInMonitor(&wnd, screen);
  QRect area = screen->availableGeometry();
  // The frame is what gets centred, so window decorations count towards the width.
  EXPECT_EQ(wnd.framePosition().x(), area.left() + (area.width() - wnd.frameGeometry().width()) / 2);
  EXPECT_EQ(wnd.size(), QSize(200, 100));
  CenterWindowInMonitor(nullptr, screen);
  CenterWindowInMonitor(&wnd, nullptr);
}

TEST(Utility, PrivilegesAreNeverGranted) {
  EXPECT_EQ(EnablePrivilege(u"SeDebugPrivilege", true), 0);
  EXPECT_EQ(EnablePrivilege(u"SeDebugPrivilege", false), 0);
}
