// The command line: URL and positional forms, decoding, the secret password.
#include <gtest/gtest.h>

#include <cstring>

#include "app/CommandLine.h"

using kz::app::MeetingNumberIsDigits;
using kz::app::ParseCommandLine;

namespace {

// What one command line should yield. The password is expected in recordPassword or in secret, not
// in both; when result is 0, the other fields are not compared, since the record must then be all
// zero.
struct Expect {
  int result;
  QString server, name, recordPassword, secret;
  int number;
  int type;
};

struct Case {
  const char* what;
  QStringList args;  // without the program
  Expect expect;
};

// Built from UTF-8 bytes; the escapes %E5%BC%A0%E4%B8%89 in the table are the same six bytes,
// three for each character.
const QString kZhang = QString::fromUtf8("张三");

}  // namespace

TEST(CommandLine, FormsAndFields) {
  // Longer than the 31 characters the record's password field keeps, so the two long-password
  // cases show that cutting applies to the record and not to the secret.
  const QString pw40 = QString(40, QLatin1Char('p'));
  const Case cases[] = {
      {"all keys, UTF-8 name, secret",
       {"kzclient://"
        "ip=10.0.0.5&name=%E5%BC%A0%E4%B8%89&pwd=d41d8cd98f00b204e9800998ecf8427e&confid=1234&type=2&"
        "bSecret=1/"},
       {1, "10.0.0.5", kZhang, "", "d41d8cd98f00b204e9800998ecf8427e", 1234, 2}},
      {"bSecret=0/", {"ip=h&name=a&pwd=pw&confid=7&type=1&bSecret=0/"}, {1, "h", "a", "pw", "", 7, 1}},
      {"bSecret=1 without slash",
       {"ip=h&name=a&pwd=pw&confid=7&type=1&bSecret=1"},
       {1, "h", "a", "pw", "", 7, 1}},
      {"bSecret=1/ with more after it",
       {"ip=h&name=a&pwd=pw&confid=7&type=1&bSecret=1/x"},
       {1, "h", "a", "pw", "", 7, 1}},
      {"no bSecret, type at the end",
       {"ip=h&name=a&pwd=pw&confid=7&type=25"},
       {1, "h", "a", "pw", "", 7, 25}},
      {"numbers from leading digits", {"ip=h&name=a&pwd=&confid=12x&type=2/"}, {1, "h", "a", "", "", 12, 2}},
      {"type keeps its low 8 bits", {"ip=h&name=a&pwd=&confid=1&type=258"}, {1, "h", "a", "", "", 1, 2}},
      {"missing keys are empty", {"ip=h&confid=9"}, {1, "h", "", "", "", 9, 0}},
      {"keys by name in any order", {"ip=h&type=1&confid=5&name=n"}, {1, "h", "n", "", "", 5, 1}},
      {"text before ip ignored",
       {"kzclient://open?ip=1.2.3.4&name=a&pwd=b&confid=3&type=0"},
       {1, "1.2.3.4", "a", "b", "", 3, 0}},
      {"encoded & stays in its value",
       {"ip=h&name=a%26b&pwd=x%26y&confid=3&type=0"},
       {1, "h", "a&b", "x&y", "", 3, 0}},
      {"wholly encoded query is decoded first",
       {"ip%3Dh%26name%3D%E5%BC%A0%E4%B8%89%26pwd%3Dq%26confid%3D8%26type%3D1"},
       {1, "h", kZhang, "q", "", 8, 1}},
      {"bad escapes and plus stay",
       {"ip=h&name=a+b%zz%4&pwd=%&confid=1&type=0"},
       {1, "h", "a+b%zz%4", "%", "", 1, 0}},
      {"empty ip", {"ip=&name=a&pwd=b&confid=1&type=0"}, {0, "", "", "", "", 0, 0}},
      {"no ip", {"name=a&pwd=b&confid=1&type=0"}, {0, "", "", "", "", 0, 0}},
      {"long password: record keeps 31",
       {"ip=h&name=a&pwd=" + pw40 + "&confid=1&type=0"},
       {1, "h", "a", pw40.left(31), "", 1, 0}},
      {"long password, secret keeps it whole",
       {"ip=h&name=a&pwd=" + pw40 + "&confid=1&type=0&bSecret=1/"},
       {1, "h", "a", "", pw40, 1, 0}},
      {"four positional", {"srv", "bob", "pw", "1001"}, {1, "srv", "bob", "pw", "", 1001, 0}},
      {"five positional", {"srv", "bob", "pw", "1001", "2"}, {1, "srv", "bob", "pw", "", 1001, 2}},
      {"six positional: extra ignored",
       {"srv", "bob", "pw", "1001", "2", "zz"},
       {1, "srv", "bob", "pw", "", 1001, 2}},
      {"positional UTF-8 name", {"srv", kZhang, "pw", "42"}, {1, "srv", kZhang, "pw", "", 42, 0}},
      {"three positional are too few", {"srv", "bob", "pw"}, {0, "", "", "", "", 0, 0}},
      {"four empty positional are no login data", {"", "", "", ""}, {0, "", "", "", "", 0, 0}},
      {"empty positional server", {"", "bob", "pw", "1001"}, {0, "", "", "", "", 0, 0}},
      {"control characters leave the name",
       {"ip=h&name=eve%0A%5BCommandLine.cpp:1%5D%09x%7F&pwd=p&confid=1&type=0"},
       {1, "h", "eve[CommandLine.cpp:1]x", "p", "", 1, 0}},
      {"positional name without control characters",
       {"srv", "a\nb\x1B", "pw", "5"},
       {1, "srv", "ab", "pw", "", 5, 0}},
      {"an address of control characters only", {"ip=%0A%0D&name=a&confid=1"}, {0, "", "", "", "", 0, 0}},
      {"two arguments", {"srv", "bob"}, {0, "", "", "", "", 0, 0}},
      {"no argument", {}, {0, "", "", "", "", 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ST_LOGIN_INFO record{};
    // A leftover value: an accepted line without a secret must empty the string, so a parser that
    // merely leaves it alone is caught by the comparison below.
    QString secret = QStringLiteral("stale");
    // The parser skips the first entry as the program name, so it is put in front of every case.
    QStringList args = QStringList{QStringLiteral("kzclient")} + c.args;
    const int result = ParseCommandLine(args, &record, &secret);
    EXPECT_EQ(result, c.expect.result);
    if (result == 0) {
      ST_LOGIN_INFO zero{};
      // Compares the raw bytes of the whole record, so a refused line may not leave parts behind:
      // with "name=a" but no ip, even the name must not be stored.
      EXPECT_EQ(std::memcmp(&record, &zero, sizeof(record)), 0);
      continue;
    }
    EXPECT_EQ(QString::fromUtf16(record.szServer), c.expect.server);
    EXPECT_EQ(QString::fromUtf16(record.szUserName), c.expect.name);
    EXPECT_EQ(QString::fromUtf16(record.szPassword), c.expect.recordPassword);
    EXPECT_EQ(secret, c.expect.secret);
    EXPECT_EQ(record.nMeetingNumber, c.expect.number);
    // The type field is one byte, which is why 258 in the table is expected as 258 - 256 = 2.
    EXPECT_EQ(record.byLoginType, c.expect.type);
  }
}

TEST(CommandLine, FieldsAreCutAndZeroAfterTheTerminator) {
  ST_LOGIN_INFO record{};
  QString secret;
  const QString longServer(300, QLatin1Char('s'));
  const QString longName(70, QLatin1Char('n'));
  ASSERT_EQ(ParseCommandLine({"kz", longServer, longName, "p", "1"}, &record, &secret), 1);
  // The server field holds 259 characters and a terminator at index 259, so 300 are cut to 259;
  // the name is cut from 70 to 63 in the same way.
  EXPECT_EQ(QString::fromUtf16(record.szServer).size(), 259);
  EXPECT_EQ(QString::fromUtf16(record.szUserName).size(), 63);
  EXPECT_EQ(record.szServer[259], 0);
  // "p" takes index 0 and its terminator index 1. The record starts zeroed, so a nonzero value
  // from index 2 on would mean the parser wrote past the terminator.
  for (int i = 2; i < 32; ++i) EXPECT_EQ(record.szPassword[i], 0);
}

TEST(CommandLine, PasswordMaskedForTheLogWhateverItsCaseOrEncoding) {
  struct {
    const char* in;
    const char* logged;
  } cases[] = {
      {"ip=h&name=a&pwd=secret&confid=1", "ip=h&name=a&pwd=***&confid=1"},
      {"ip=h&pwd=s3", "ip=h&pwd=***"},
      {"ip=h&PWD=secret&confid=1", "ip=h&PWD=***&confid=1"},
      {"ip=h&Pwd=secret", "ip=h&Pwd=***"},
      {"ip=h&p%77d=secret&confid=1", "ip=h&pwd=***&confid=1"},
      {"ip=h&%50%57%44=secret", "ip=h&PWD=***"},
      {"ip=h&pwd=se%26cret&confid=1", "ip=h&pwd=***&confid=1"},
      {"ip%3Dh%26PWD%3Dsecret%26confid%3D1", "ip=h&PWD=***&confid=1"},
      {"ip=h&name=a%0Ab", "ip=h&name=a\nb"},
  };
  // The expected text is the decoded line with three stars whatever the password's length, so the
  // log does not give that away. An encoded & inside the password must not end the masking:
  // "se%26cret" disappears whole, whereas an & that separates keys ends it.
  for (const auto& c : cases)
    EXPECT_EQ(kz::app::MaskPassword(QString::fromUtf8(c.in)), QString::fromUtf8(c.logged)) << c.in;
}

// Names under .invalid are reserved and never resolve, so these cases show that an address that
// cannot be resolved stays as typed, a list with semicolons included. A dotted address also comes
// back unchanged.
TEST(CommandLine, AddressResolution) {
  struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"localhost", "127.0.0.1"},
      {"10.1.2.3", "10.1.2.3"},
      {"a.invalid;b.invalid", "a.invalid;b.invalid"},
      {"no-such-host.invalid", "no-such-host.invalid"},
  };
  for (const auto& c : cases) {
    ST_LOGIN_INFO record{};
    const QString in = QString::fromLatin1(c.in);
    // Copies only the characters; the terminator comes from the zeroed record, so the inputs must
    // stay shorter than the field.
    for (int i = 0; i < in.size(); ++i) record.szServer[i] = in[i].unicode();
    kz::app::ResolveServerAddress(&record);
    EXPECT_EQ(QString::fromUtf16(record.szServer), QString::fromLatin1(c.out)) << c.in;
  }
}

TEST(CommandLine, ArgumentsAreCleared) {
  // Writable arrays, like the strings a real main receives; clearing a string literal in place
  // would be undefined behaviour.
  char a0[] = "kzclient", a1[] = "ip=h&pwd=secret";
  char* argv[] = {a0, a1, nullptr};
  kz::app::ClearArguments(2, argv);
  EXPECT_STREQ(a0, "kzclient");
  EXPECT_EQ(std::strlen(a1), 0u);
  // An empty string only proves that the first byte is zero. Index 5 is the p of "pwd", so this
  // checks that the text behind it was wiped as well.
  EXPECT_EQ(a1[5], 0);
}

// Stricter than the parser, which reads "12x" as 12: here a trailing letter makes the number
// invalid. Blanks around the digits are accepted, and so is a line that carries no meeting number,
// since there is nothing to reject.
TEST(CommandLine, MeetingNumberMustBeDigits) {
  const struct {
    QStringList args;
    bool digits;
  } cases[] = {
      {{"kzclient", "127.0.0.1", "bob", "pw", "1001"}, true},
      {{"kzclient", "127.0.0.1", "bob", "pw", " 1001 ", "1"}, true},
      {{"kzclient", "127.0.0.1", "bob", "pw", "room1"}, false},
      {{"kzclient", "127.0.0.1", "bob", "pw", "12a"}, false},
      {{"kzclient", "ip=127.0.0.1&name=bob&confid=1001&type=1"}, true},
      {{"kzclient", "ip=127.0.0.1&name=bob&confid=abc&type=1"}, false},
      {{"kzclient", "ip%3D127.0.0.1%26name%3Dbob%26confid%3D1x%26type%3D1"}, false},
      {{"kzclient", "ip=127.0.0.1&name=bob&type=5"}, true},
      {{"kzclient"}, true},
  };
  for (const auto& c : cases) EXPECT_EQ(MeetingNumberIsDigits(c.args), c.digits) << c.args.join(' ').toStdString();
}
