/*
 * Checks how kz::profile reads, writes and deletes keys of INI files. The fixture gives each test
 * a temporary folder and a path in it where no file exists until the test makes one. A test
 * usually lays down raw text or bytes with the helpers, calls the profile functions, and then
 * compares both the values read back and what is left on disk. The second half matters because
 * comments, order, line breaks and encoding do not show in a value.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <thread>
#include <vector>

#include "platform/ChildProcess.h"
#include "platform/core/Profile.h"

namespace kz::profile {
namespace {

// A file that cannot be opened gives an empty string, the same as an empty file; ReadBytes tells
// the two apart. Line breaks come back untranslated, as the file is not opened in text mode.
QString ReadText(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(f.readAll());
}

// Truncates and rewrites the file in place, so an existing file keeps its inode and mode. The
// assertion leaves only this helper on failure; the calling test runs on.
void WriteText(const QString& path, const QString& text) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(text.toUtf8());
}

// Name stands in both sections with different values, so a lookup that strays into the wrong
// section gives Bob instead of Alice. Dup is there twice to show which line wins, and Huge does
// not fit an int.
const char kSample[] =
    "; settings of the client\n"
    "\n"
    "[Main]\n"
    "Name=Alice\n"
    "Empty=\n"
    "Spaced =  padded value  \n"
    "Quoted=\"  keep  \"\n"
    "Single='x'\n"
    "Num=42abc\n"
    "Neg=-17\n"
    "Plus=+8\n"
    "NotNum=abc\n"
    "Huge=99999999999\n"
    "Dup=first\n"
    "Dup=second\n"
    "Chinese=会议室\n"
    "Emoji=a😀b\n"
    "; about other\n"
    "[Other]\n"
    "name=Bob\n"
    "Inline=v ; not a comment\n";

class ProfileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here keeps the test body from running without a folder.
    ASSERT_TRUE(dir_.isValid());
    file_ = dir_.filePath("client.ini");
  }
  // Removes the folder and what is in it when the fixture is destroyed.
  QTemporaryDir dir_;
  QString file_;
};

TEST_F(ProfileTest, ReadStringFollowsWindowsRules) {
  WriteText(file_, QString::fromUtf8(kSample));
  struct Case {
    const char* section;
    const char* key;
    const char* def;
    // 0 stands for no limit. Any other capacity leaves room for one UTF-16 unit less than its
    // number: 4 turns Alice into Ali, 6 holds it whole, and 1 leaves nothing. The default is cut
    // in the same way, so "default" at 3 becomes "de".
    int capacity;
    QString expected;
  } cases[] = {
      {"Main", "Name", "d", 0, "Alice"},
      {"MAIN", "nAmE", "d", 0, "Alice"},
      {" Main ", " Name ", "d", 0, "Alice"},
      {"Main", "Missing", "d", 0, "d"},
      {"Nowhere", "Name", "d", 0, "d"},
      {"Main", "Empty", "d", 0, ""},
      {"Main", "Spaced", "d", 0, "padded value"},
      {"Main", "Quoted", "d", 0, "  keep  "},
      {"Main", "Single", "d", 0, "x"},
      {"Main", "Dup", "d", 0, "first"},
      {"Main", "Chinese", "d", 0, QString::fromUtf8("会议室")},
      {"Other", "NAME", "d", 0, "Bob"},
      {"Other", "Inline", "d", 0, "v ; not a comment"},
      // Capacity counts the terminator.
      {"Main", "Name", "d", 4, "Ali"},
      {"Main", "Name", "d", 6, "Alice"},
      {"Main", "Name", "d", 1, ""},
      {"Main", "Missing", "default", 3, "de"},
      {"Main", "Chinese", "d", 3, QString::fromUtf8("会议")},
      // A cut never leaves half of a surrogate pair.
      {"Main", "Emoji", "d", 3, "a"},
      {"Main", "Emoji", "d", 4, QString::fromUtf8("a😀")},
  };
  // The Emoji value takes four units: a, the two halves of the pair, b. Capacity 3 leaves two
  // units and would split the pair, so only a remains; capacity 4 leaves three and the pair fits.
  for (const Case& c : cases) {
    EXPECT_EQ(ReadString(file_, c.section, c.key, c.def, c.capacity), c.expected)
        << c.section << "/" << c.key << " capacity " << c.capacity;
  }
  EXPECT_EQ(ReadString(dir_.filePath("absent.ini"), "Main", "Name", "d"), "d");
  EXPECT_EQ(ReadString(dir_.path(), "Main", "Name", "d"), "d");  // a folder is no profile
}

TEST_F(ProfileTest, ReadIntTakesLeadingNumberElseDefault) {
  WriteText(file_, QString::fromUtf8(kSample));
  struct Case {
    const char* key;
    // The default is 5 for all of these. Digits are taken up to the first other character, so
    // 42abc gives 42; a value with no leading number, the empty one included, gives 5; and
    // 99999999999 stops at INT_MAX instead of wrapping.
    int expected;
  } cases[] = {{"Num", 42},  {"Neg", -17},   {"Plus", 8},       {"NotNum", 5},
               {"Empty", 5}, {"Missing", 5}, {"Huge", INT_MAX}, {"Name", 5}};
  for (const Case& c : cases) EXPECT_EQ(ReadInt(file_, "main", c.key, 5), c.expected) << c.key;
  EXPECT_EQ(ReadInt(dir_.filePath("absent.ini"), "Main", "Num", -3), -3);
}

TEST_F(ProfileTest, WriteKeepsOrderCommentsAndSpelling) {
  WriteText(file_, "; head comment\n\n[B]\n; about z\nz=1\na=2\n[A]\nk=v\n\n; closing comment\n");
  ASSERT_TRUE(WriteString(file_, "b", "Z", "10"));   // existing key, other case
  ASSERT_TRUE(WriteString(file_, "B", "new", "3"));  // appended to its section
  ASSERT_TRUE(WriteString(file_, "C", "c", "4"));    // new section at the end
  ASSERT_TRUE(WriteInt(file_, "A", "n", -5));
  // The writes named sections b and B, yet there is one section, spelled as the file had it, and C
  // comes last.
  EXPECT_EQ(Sections(file_), (QStringList{"B", "A", "C"}));
  EXPECT_EQ(Keys(file_, "b"), (QStringList{"z", "a", "new"}));
  EXPECT_EQ(Keys(file_, "A"), (QStringList{"k", "n"}));
  EXPECT_EQ(ReadString(file_, "B", "z"), "10");
  EXPECT_EQ(ReadInt(file_, "a", "N", 0), -5);

  const QString text = ReadText(file_);
  // z=10 is looked for in lower case because the write named the key Z: an existing key keeps the
  // file's spelling.
  for (const char* kept : {"; head comment", "; about z", "; closing comment", "z=10"})
    EXPECT_TRUE(text.contains(kept)) << kept << " in\n" << text.toStdString();
  EXPECT_LT(text.indexOf("; head comment"), text.indexOf("[B]"));
  EXPECT_LT(text.indexOf("; about z"), text.indexOf("z=10"));
  // A new section goes at the end of the file, after everything in it.
  EXPECT_LT(text.indexOf("; closing comment"), text.indexOf("[C]"));
  // Writing twice does not pile up comments.
  ASSERT_TRUE(WriteString(file_, "B", "z", "11"));
  EXPECT_EQ(ReadText(file_).count("; closing comment"), 1);
  EXPECT_EQ(ReadText(file_).count("; head comment"), 1);
}

// Reading trims outer blanks and strips one pair of quotes, so a write has to protect values that
// begin or end with them. Stored as they are, "  lead" would come back without its blanks and
// "'single'" without its quotes.
TEST_F(ProfileTest, ValuesReadBackAsWritten) {
  struct Case {
    QString value;
    QString readBack;
  } cases[] = {
      {"plain", "plain"},
      {"", ""},
      {"  lead", "  lead"},
      {"trail  ", "trail  "},
      {"\"quoted\"", "\"quoted\""},
      {"'single'", "'single'"},
      {"a=b;c#d", "a=b;c#d"},
      {QString::fromUtf8("中文 text"), QString::fromUtf8("中文 text")},
      // A line break could start a forged section; it becomes a space.
      {"x\n[Evil]\nk=v", "x [Evil] k=v"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(WriteString(file_, "S", "k", c.value));
    EXPECT_EQ(ReadString(file_, "S", "k", "def"), c.readBack) << c.value.toStdString();
  }
  // All cases wrote the same key, so a second section here could only have come out of the value
  // holding [Evil].
  EXPECT_EQ(Sections(file_), QStringList{"S"});
}

TEST_F(ProfileTest, RejectsNamesThatCannotBeReadBack) {
  ASSERT_TRUE(WriteString(file_, "S", "k", "v"));
  const QString before = ReadText(file_);
  // Each of these would read back as something else: a=b as key a with a longer value, ;k as a
  // comment, [k as the start of a header, and a]b as a section that ends at its first bracket. A
  // line break would split the line in two.
  struct Case {
    const char* section;
    const char* key;
  } cases[] = {{"", "k"}, {"S", ""}, {"S", "a=b"}, {"S", ";k"}, {"S", "[k"}, {"a]b", "k"}, {"S", "a\nb"}};
  for (const Case& c : cases) EXPECT_FALSE(WriteString(file_, c.section, c.key, "x")) << c.section << c.key;
  // A refused write must leave the file as it was, not half changed.
  EXPECT_EQ(ReadText(file_), before);
}

TEST_F(ProfileTest, DeleteKeyAndSection) {
  WriteText(file_, "[A]\nk1=1\nk2=2\n[B]\nk=3\n");
  EXPECT_TRUE(DeleteKey(file_, "a", "K1"));
  EXPECT_EQ(Keys(file_, "A"), QStringList{"k2"});
  // Deleting what is not there counts as success, since the wanted state already holds.
  EXPECT_TRUE(DeleteKey(file_, "A", "absent"));
  EXPECT_TRUE(DeleteSection(file_, "b"));
  EXPECT_EQ(Sections(file_), QStringList{"A"});
  EXPECT_EQ(ReadString(file_, "B", "k", "gone"), "gone");
  EXPECT_TRUE(Keys(file_, "B").isEmpty());
  EXPECT_TRUE(DeleteSection(dir_.filePath("absent.ini"), "A"));
  // Success on an absent file must not come from creating one.
  EXPECT_FALSE(QFile::exists(dir_.filePath("absent.ini")));
}

TEST_F(ProfileTest, NewFilesArePrivateAndExistingModesKept) {
  ASSERT_TRUE(WriteString(file_, "S", "k", "v"));
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(file_).constData(), &st), 0);
  // The mask drops the file type bits from st_mode and leaves the permissions: read and write for
  // the owner, nothing for anybody else.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  const QString shared = dir_.filePath("shared.ini");
  // The mode is then set explicitly, so the outcome does not depend on the umask of whoever runs
  // the test.
  WriteText(shared, "[S]\n");
  ::chmod(QFile::encodeName(shared).constData(), 0644);
  ASSERT_TRUE(WriteString(shared, "S", "k", "v"));
  ASSERT_EQ(::stat(QFile::encodeName(shared).constData(), &st), 0);
  // A write that changes something puts a new file in place of the old one, so the old mode has to
  // be carried over; otherwise this file would end up at 0600.
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  // No temporary files are left behind.
  EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files).size(), 2);
  // A folder that cannot hold the file reports failure.
  EXPECT_FALSE(WriteString(dir_.filePath("no/such/folder.ini"), "S", "k", "v"));
}

// The folder is writable, so replacing the file would succeed even though its content cannot be
// read. A write that took unreadable for empty would then wipe out Name=Alice.
TEST_F(ProfileTest, AFileThatCannotBeReadIsLeftAlone) {
  const QString text = "; theirs\n[Main]\nName=Alice\n";
  WriteText(file_, text);
  // Another user's private file in a folder anyone may write.
  ::chmod(QFile::encodeName(dir_.path()).constData(), 0777);
  // -1 is neither of the two results below, so a branch that never sets it cannot pass.
  int rc = -1;
  // Permission bits do not stop root from reading, so under root the attempt goes to a child
  // command, with the file at 0600. Any other user can shut itself out by setting mode 0.
  if (::geteuid() == 0) {
    ::chmod(QFile::encodeName(file_).constData(), 0600);
    rc = test::RunChild("write-ini-unprivileged", {file_, "Main", "k", "v"});
  } else {
    ::chmod(QFile::encodeName(file_).constData(), 0);
    // Mapped to 0 and 1 to match the child's exit code, so that one check serves both branches.
    rc = WriteString(file_, "Main", "k", "v") ? 0 : 1;
    EXPECT_FALSE(DeleteKey(file_, "Main", "Name"));
  }
  EXPECT_EQ(1, rc);  // the write fails...
  ::chmod(QFile::encodeName(file_).constData(), 0600);
  // The mode is restored first, because ReadText would otherwise return an empty string and the
  // comparison would fail for the wrong reason.
  EXPECT_EQ(text, ReadText(file_));  // ...and the file is untouched
  EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files).size(), 1);
}

TEST_F(ProfileTest, KeysAboveTheFirstSectionSurviveAWrite) {
  WriteText(file_, "top=1\n[A]\nk=v\n");
  ASSERT_TRUE(WriteString(file_, "A", "n", "2"));
  const QString text = ReadText(file_);
  // Were the line moved below the header, top would turn into a key of section A.
  EXPECT_LT(text.indexOf("top=1"), text.indexOf("[A]")) << text.toStdString();
  EXPECT_EQ(ReadString(file_, "A", "n"), "2");
}

// A header without its ']' is no header: the keys below it stay in the section
// above, read the same before and after a write, and the line is kept.
TEST_F(ProfileTest, AHeaderWithoutItsBracketKeepsKeysWhereTheyAre) {
  // The texts cover LF, CRLF with an indented header, lone CR, a broken header on the first line
  // behind a byte order mark, and a file that ends inside the header. The fourth also holds
  // [other]x, which has its bracket and therefore is a header, whatever follows it.
  const struct {
    const char* text;
  } cases[] = {
      {"[Main]\nName=Alice\n[other\nInline=v\n"},
      {"[Main]\r\nName=Alice\r\n  [other\r\nInline=v\r\n"},
      {"[Main]\rName=Alice\r[other\rInline=v\r"},
      {"\xEF\xBB\xBF[Main\n[Main]\nName=Alice\n[other]x\nInline=v\n"},
      {"[Main]\nName=Alice\n[other"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    WriteText(file_, QString::fromUtf8(c.text));
    // This text has no Inline key, so the check on it is skipped below.
    const bool headerAtEnd = QByteArray(c.text).endsWith("[other");
    const bool bracketLater = QByteArray(c.text).contains("[other]x");
    const QString inlineSection = bracketLater ? "other" : "Main";
    // The first round reads the text as given, the second reads what the first round's write left,
    // so both must agree.
    for (int round = 0; round < 2; ++round) {
      EXPECT_EQ(ReadString(file_, "Main", "Name"), "Alice");
      if (!headerAtEnd) {
        EXPECT_EQ(ReadString(file_, inlineSection, "Inline"), "v");
      }
      // A search for the bracket that ran past the end of the line would give a name with a break
      // in it: "[Main" followed by "[Main]" would become one header across two lines.
      for (const QString& s : Sections(file_)) EXPECT_FALSE(s.contains('\n') || s.contains('\r')) << s.toStdString();
      ASSERT_TRUE(WriteString(file_, "New", "k", "1"));
      EXPECT_EQ(ReadString(file_, "New", "k"), "1");
    }
    if (!bracketLater) {
      EXPECT_TRUE(ReadText(file_).contains("[other")) << ReadText(file_).toStdString();
    }
  }
}

// The marker for a file that cannot be opened keeps it distinct from an empty one in a byte
// comparison.
QByteArray ReadBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void WriteBytes(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

// Puts the little-endian mark FF FE before the text. utf16() hands out units in the byte order of
// the machine, so the result matches the mark on a little-endian host. size() counts units, not
// characters, hence two bytes for each.
QByteArray Utf16(const QString& text) {
  return QByteArray("\xFF\xFE", 2) + QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

// Each write changes its own line and keeps every other byte, as Windows does.
TEST_F(ProfileTest, AWriteTouchesOnlyItsOwnLine) {
  // DelKey ignores the value of its case, and DelSection ignores both key and value.
  enum Op { Write, DelKey, DelSection };
  struct Case {
    const char* what;
    QByteArray before;
    Op op;
    const char *section, *key, *value;
    // The whole file is expected byte for byte. In "  Key = old  " all up to and including '='
    // stays and all after it is replaced, trailing blanks too, which gives "  Key =new". A new key
    // goes right after the last key of its section, ahead of the blank line and the comment that
    // lead to the next header.
    QByteArray after;
  } cases[] = {
      {"a line without '=' stays", "[A]\nplain text\nk=1\n", Write, "A", "k", "2", "[A]\nplain text\nk=2\n"},
      {"text above the first section stays", "preamble\ntop=1\n[A]\nk=1\n", Write, "A", "n", "2",
       "preamble\ntop=1\n[A]\nk=1\nn=2\n"},
      {"a repeated key keeps its second line", "[A]\nk=1\nk=2\n", Write, "a", "K", "3", "[A]\nk=3\nk=2\n"},
      {"the key keeps its spelling and what stands before '='", "[A]\n  Key = old  \n", Write, "A", "KEY",
       "new", "[A]\n  Key =new\n"},
      {"a new key follows the section's last key", "[A]\nk=1\n\n; about B\n[B]\nx=1\n", Write, "A", "n", "2",
       "[A]\nk=1\nn=2\n\n; about B\n[B]\nx=1\n"},
      {"a new key in an empty section", "[A]\n[B]\n", Write, "A", "n", "2", "[A]\nn=2\n[B]\n"},
      {"a key in the second part of a repeated section", "[A]\nk=1\n[B]\n[A]\nj=2\n", Write, "A", "j", "3",
       "[A]\nk=1\n[B]\n[A]\nj=3\n"},
      {"a new section at the end, after a last line without its break", "[A]\nk=1", Write, "B", "x", "1",
       "[A]\nk=1\n[B]\nx=1\n"},
      {"the file's line breaks", "[A]\r\nk=1\r\n", Write, "A", "n", "2", "[A]\r\nk=1\r\nn=2\r\n"},
      {"bytes that are no UTF-8 stay", "[A]\nname=\xD5\xC5\xC8\xFD\nk=1\n", Write, "A", "k", "2",
       "[A]\nname=\xD5\xC5\xC8\xFD\nk=2\n"},
      {"a UTF-8 byte order mark stays", "\xEF\xBB\xBF[A]\nk=1\n", Write, "A", "k", "2",
       "\xEF\xBB\xBF[A]\nk=2\n"},
      {"deleting a key keeps the comment above it", "[A]\n; about k\nk=1\nj=2\n", DelKey, "A", "k", "",
       "[A]\n; about k\nj=2\n"},
      {"deleting a repeated key removes each of its lines", "[A]\nk=1\nj=2\nk=3\n", DelKey, "A", "k", "",
       "[A]\nj=2\n"},
      {"deleting an absent key changes nothing", "x\n[A]\nk=1\n", DelKey, "A", "n", "", "x\n[A]\nk=1\n"},
      {"deleting a section keeps the others and the text above", "top\n[A]\nk=1\n[B]\nx=1\n", DelSection, "a",
       "", "", "top\n[B]\nx=1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(file_, c.before);
    bool ok = c.op == Write    ? WriteString(file_, c.section, c.key, c.value)
              : c.op == DelKey ? DeleteKey(file_, c.section, c.key)
                               : DeleteSection(file_, c.section);
    ASSERT_TRUE(ok);
    EXPECT_EQ(ReadBytes(file_), c.after);
    if (c.op == Write) {
      // The bytes could be right and the lookup still wrong, for example with a key in the second
      // part of a repeated section.
      EXPECT_EQ(ReadString(file_, c.section, c.key), c.value);
    }
    if (c.op == DelKey) {
      // With a repeated key, removing just the first line would bring the later one to light here.
      EXPECT_EQ(ReadString(file_, c.section, c.key, "gone"), "gone");
    }
  }
}

TEST_F(ProfileTest, AUtf16FileIsReadAndWrittenBackInItsEncoding) {
  const QString text =
      QString::fromUtf8("; 设置\r\n[Main]\r\nName=张三\r\nRoom=会议室\r\n[Other]\r\nk=1\r\n");
  WriteBytes(file_, Utf16(text));
  EXPECT_EQ(ReadString(file_, "main", "name"), QString::fromUtf8("张三"));
  EXPECT_EQ(Keys(file_, "Main"), (QStringList{"Name", "Room"}));
  ASSERT_TRUE(WriteString(file_, "Main", "Name", QString::fromUtf8("李四")));
  // j is added while k is still there and k is deleted afterwards, so the section is left with j
  // alone.
  ASSERT_TRUE(WriteString(file_, "Other", "j", "2"));
  ASSERT_TRUE(DeleteKey(file_, "Other", "k"));
  // Compares raw bytes, so the mark, the CRLF breaks and the comment must all have survived three
  // writes.
  EXPECT_EQ(ReadBytes(file_),
            Utf16(QString::fromUtf8("; 设置\r\n[Main]\r\nName=李四\r\nRoom=会议室\r\n[Other]\r\nj=2\r\n")));
  EXPECT_EQ(ReadString(file_, "Main", "Room"), QString::fromUtf8("会议室"));
  EXPECT_EQ(ReadString(file_, "Other", "j"), "2");
}

// U+FEFF inside a value or a name is a character of it (a name pasted with an
// invisible mark at its start); only the file's own mark before its first
// line is skipped. In both encodings, as written and as a file brings them.
TEST_F(ProfileTest, AByteOrderMarkInAValueIsReadBackOnlyTheFilesOwnIsSkipped) {
  const QString bom(QChar(0xFEFF));
  // The mark stands alone, first, in the middle, doubled, and before blanks. In the last value the
  // leading blanks are guarded by the mark, but the trailing ones still need protection from
  // trimming.
  const QString values[] = {bom, bom + "Alice", "mid" + bom + "dle", bom + bom, bom + "  padded  "};
  for (const bool utf16 : {false, true}) {
    SCOPED_TRACE(utf16 ? "UTF-16 file" : "UTF-8 file");
    // The file gets its own mark in both encodings, so a skipped mark and a kept one occur
    // together.
    const QString start = "[S]\r\nk=1\r\n";
    if (utf16)
      WriteBytes(file_, Utf16(start));
    else
      WriteBytes(file_, "\xEF\xBB\xBF" + start.toUtf8());
    for (const QString& value : values) {
      ASSERT_TRUE(WriteString(file_, "S", "v", value));
      EXPECT_EQ(ReadString(file_, "S", "v", "def"), value) << value.toStdString();
      EXPECT_EQ(Snapshot(file_).ReadString("S", "v", "def"), value) << value.toStdString();
    }
    // Written by somebody else: a value and a key name that begin with the mark.
    const QString text = start + bom + "key=" + bom + "x\r\n";
    // Replaces the whole file, so the key v of the loop above is gone.
    WriteBytes(file_, utf16 ? Utf16(text) : "\xEF\xBB\xBF" + text.toUtf8());
    EXPECT_EQ(Sections(file_), QStringList{"S"});
    EXPECT_EQ(ReadString(file_, "S", "k"), "1");
    // A name with the mark is a different key from the same name without it.
    EXPECT_EQ(Keys(file_, "S"), (QStringList{"k", bom + "key"}));
    EXPECT_EQ(ReadString(file_, "S", bom + "key"), bom + "x");
    // A write keeps the file's own mark and the one of the other key.
    ASSERT_TRUE(WriteString(file_, "S", "k", "2"));
    // Builds the expected text from the part up to the first '=', which is "[S]\r\nk=", then the
    // new value 2, then the untouched line of the other key.
    const QString after = start.left(start.indexOf('=') + 1) + "2\r\n" + bom + "key=" + bom + "x\r\n";
    EXPECT_EQ(ReadBytes(file_), utf16 ? Utf16(after) : "\xEF\xBB\xBF" + after.toUtf8());
  }
}

// Writing what a file already says leaves the file itself alone (the same
// inode: no new file made and renamed over it), in both encodings.
TEST_F(ProfileTest, AWriteThatChangesNothingLeavesTheFileAlone) {
  // Gives 0 when the file cannot be examined, which the assertion below rules out; two failures
  // would otherwise compare as equal.
  auto inode = [this] {
    struct stat st {};
    return ::stat(QFile::encodeName(file_).constData(), &st) == 0 ? st.st_ino : 0;
  };
  for (const bool utf16 : {false, true}) {
    const QString text = QString::fromUtf8("[Guard]\r\nbUpdate=0\r\nName=会议室\r\n");
    if (utf16) {
      WriteBytes(file_, Utf16(text));
    } else {
      WriteText(file_, text);
    }
    const auto before = inode();
    ASSERT_NE(before, 0u);
    ASSERT_TRUE(WriteString(file_, "Guard", "bUpdate", "0"));
    // The section is named in another case than in the file, which must not count as a change.
    ASSERT_TRUE(WriteString(file_, "guard", "Name", QString::fromUtf8("会议室")));
    EXPECT_EQ(inode(), before) << utf16;
    ASSERT_TRUE(WriteString(file_, "Guard", "bUpdate", "1"));
    // The old file still exists while the new one is made, so the two cannot share an inode
    // number.
    EXPECT_NE(inode(), before) << utf16;
    EXPECT_EQ(ReadString(file_, "Guard", "bUpdate"), "1") << utf16;
  }
}

TEST_F(ProfileTest, SeesWhatAnotherProcessWrote) {
  ASSERT_TRUE(WriteString(file_, "Mine", "k", "1"));
  // This read comes before the child's write on purpose: whatever it leaves remembered about the
  // file must not hide the new section.
  EXPECT_EQ(ReadString(file_, "Theirs", "k", "none"), "none");
  ASSERT_EQ(test::RunChild("write-ini", {file_, "Theirs", "k", QString::fromUtf8("值 2")}), 0);
  EXPECT_EQ(ReadString(file_, "theirs", "K"), QString::fromUtf8("值 2"));
  EXPECT_EQ(ReadString(file_, "Mine", "k"), "1");
  EXPECT_EQ(Sections(file_), (QStringList{"Mine", "Theirs"}));
}

// Reads reuse the last parse of a file only while its bytes are the same: a
// rewrite in place of the same length within the same clock tick (same size,
// possibly the same time stamp), a removed file and a file put back are each
// seen on the next read.
TEST_F(ProfileTest, ARepeatedReadSeesEveryChangeOfTheFile) {
  WriteText(file_, "[A]\nk=1\nj=x\n");
  EXPECT_EQ(ReadInt(file_, "A", "k", 0), 1);
  EXPECT_EQ(ReadString(file_, "A", "j"), "x");
  // Same length as before and rewritten in place, so size and inode give no hint; only the bytes
  // differ.
  WriteText(file_, "[A]\nk=2\nj=y\n");
  EXPECT_EQ(ReadInt(file_, "A", "k", 0), 2);
  EXPECT_EQ(ReadString(file_, "a", "J"), "y");
  EXPECT_EQ(Keys(file_, "A"), (QStringList{"k", "j"}));
  WriteText(file_, "[B]\nk=3\nj=z\n");
  // Section A is gone, so a stale parse would show up as 1 or 2 instead of the default 0.
  EXPECT_EQ(ReadInt(file_, "A", "k", 0), 0);
  EXPECT_EQ(Sections(file_), QStringList{"B"});
  ASSERT_TRUE(QFile::remove(file_));
  EXPECT_EQ(ReadInt(file_, "B", "k", -1), -1);
  EXPECT_TRUE(Sections(file_).isEmpty());
  // The same bytes as before the removal: the absence seen in between must not stick.
  WriteText(file_, "[B]\nk=3\nj=z\n");
  EXPECT_EQ(ReadInt(file_, "B", "k", -1), 3);
}

// A snapshot reads as the functions do, and keeps the file as it was taken:
// a batch of keys read from it belongs together.
TEST_F(ProfileTest, ASnapshotReadsAsTheFunctionsAndKeepsItsView) {
  WriteText(file_, kSample);
  // Taken once, before all the comparisons and before the write further down.
  const Snapshot snap(file_);
  const struct {
    const char *section, *key;
  } cases[] = {{"Main", "Name"},   {"main", "SPACED"}, {"Main", "Quoted"},  {"Main", "Single"},
               {"Main", "Dup"},    {"Main", "Num"},    {"Main", "Neg"},     {"Main", "Huge"},
               {"Main", "NotNum"}, {"Main", "Emoji"},  {"Other", "Inline"}, {"Nope", "Name"}};
  for (const auto& c : cases) {
    // Compared with the functions rather than with fixed values, which the tests above already pin
    // down; this one is about the two ways of reading agreeing.
    EXPECT_EQ(snap.ReadString(c.section, c.key, "def"), ReadString(file_, c.section, c.key, "def")) << c.key;
    // At capacity 3 the cut has to agree too, including Emoji, where it would fall inside the
    // pair, and the missing section, where it shortens the default.
    EXPECT_EQ(snap.ReadString(c.section, c.key, "def", 3), ReadString(file_, c.section, c.key, "def", 3))
        << c.key;
    EXPECT_EQ(snap.ReadInt(c.section, c.key, -5), ReadInt(file_, c.section, c.key, -5)) << c.key;
  }
  ASSERT_TRUE(WriteString(file_, "Main", "Name", "Carol"));
  // The write has changed the file, but this snapshot was taken earlier; only a new one sees
  // Carol.
  EXPECT_EQ(snap.ReadString("Main", "Name"), "Alice");
  EXPECT_EQ(Snapshot(file_).ReadString("Main", "Name"), "Carol");
  EXPECT_EQ(Snapshot(dir_.filePath("missing.ini")).ReadInt("Main", "Num", 7), 7);
}

// A write changes one line but has to put back the whole file, so two writers that both start from
// the same old content would lose one of the keys. Six threads with 15 keys each make 90 keys that
// must all be there.
TEST_F(ProfileTest, ConcurrentWritersLoseNoKeys) {
  constexpr int kThreads = 6, kKeys = 15;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([this, t] {
      for (int k = 0; k < kKeys; ++k)
        WriteInt(file_, QString("T%1").arg(t), QString("k%1").arg(k), t * 100 + k);
    });
  }
  // Reading starts only after all writers have finished. A lost key reads as -1, and a mixed-up
  // one shows its origin: key 7 of thread 3 holds 307.
  for (auto& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t)
    for (int k = 0; k < kKeys; ++k)
      EXPECT_EQ(ReadInt(file_, QString("T%1").arg(t), QString("k%1").arg(k), -1), t * 100 + k);
}

}  // namespace
}  // namespace kz::profile
