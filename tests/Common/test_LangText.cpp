// The text table: loading and its error rules, numbering by language, the
// "Not found" rules, the language setting, and positional substitution.
#include <set>
#include <vector>

#include "Common/LangText.h"
#include "textcheck/TextCheck.h"
#include "ConfigTestSupport.h"
#include "platform/core/Profile.h"

namespace {

// Columns are the text number, Simplified Chinese, English and Traditional Chinese. A row takes up
// three numbers in a row, one per language, so 760 covers 760 to 762. The doubled backslashes put
// escapes such as \n into the file as two characters, while \t in the source is a real tab between
// columns.
const QByteArray kTable =
    "# test table\n"
    "\n"
    "760\t确定\tOK\t確定\n"
    "2239\t最多%1路\tAt most %1\t最多%1路\n"
    "900\t第一行\\n第二行\tLine one\\nline two\tA\\tB\\\\C\n";

}  // namespace

// LoadString adds the language index to the number it is given. Number 761 therefore yields the
// next column: in English 761 + 1 = 762 is the Traditional Chinese entry, and in Traditional
// Chinese 763 lies beyond the row and is "Not found".
TEST_F(ConfigTest, TextShownIsTheEntryAtNumberPlusLanguageIndex) {
  WriteExe("lang/a.tsv", kTable);
  struct Case {
    const char* language;  // Client.ini [Language] Language; nullptr: missing
    int index;
    const char* text760;
    const char* text761;
  };
  // The language name must match exactly, case included. "english", an unknown name and a missing
  // key all select index 0.
  const Case cases[] = {
      {nullptr, 0, "确定", "OK"},   {"Simplified Chinese", 0, "确定", "OK"},
      {"English", 1, "OK", "確定"}, {"Traditional Chinese", 2, "確定", "Not found"},
      {"english", 0, "确定", "OK"}, {"French", 0, "确定", "OK"},
  };
  for (const Case& c : cases) {
    auto cfg = Start();
    // Client.ini stays in the data folder between rounds, so the previous language has to be
    // removed for the missing case to be real.
    kz::profile::DeleteSection(cfg->GetClientIniPath(), "Language");
    if (c.language) kz::profile::WriteString(cfg->GetClientIniPath(), "Language", "Language", c.language);
    // The setting was changed after the start, so it takes effect only when it is read again here.
    cfg->LoadLanguage();
    EXPECT_EQ(cfg->GetLanguage(), c.index) << (c.language ? c.language : "(missing)");
    EXPECT_EQ(cfg->LoadString(760), QString::fromUtf8(c.text760));
    EXPECT_EQ(cfg->LoadString(761), QString::fromUtf8(c.text761));
    EXPECT_EQ(cfg->LoadString(0), "Not found");
    EXPECT_EQ(cfg->LoadString(12345), "Not found");
  }
}

TEST_F(ConfigTest, TextsFailSoftly) {
  auto cfg = Start();
  cfg->LoadLanguage();  // no lang folder in the program folder
  EXPECT_EQ(cfg->LoadString(760), "Not found");
  QString out = "x";
  // This overload reports failure through its result and also replaces the old content of out, so
  // a caller that ignores the result still shows something.
  EXPECT_EQ(cfg->LoadString(out, 760), FALSE);
  EXPECT_EQ(out, "Not found");

  WriteExe("lang/a.tsv", kTable);
  cfg->LoadLanguage();
  EXPECT_EQ(cfg->LoadString(out, 900), TRUE);
  // The two characters \n in the table file have become a real line break.
  EXPECT_EQ(out, QString::fromUtf8("第一行\n第二行"));
}

TEST_F(ConfigTest, SetLanguageWritesTheNameOnlyWhenItChanges) {
  WriteExe("lang/a.tsv", kTable);
  auto cfg = Start();
  cfg->LoadLanguage();
  const QString ini = cfg->GetClientIniPath();
  cfg->SetLanguage(LANGUAGE_SIMPLIFIED_CHINESE);
  // Simplified Chinese is already the current language, so nothing is written and the fallback
  // comes back.
  EXPECT_EQ(kz::profile::ReadString(ini, "Language", "Language", "unset"), "unset");
  cfg->SetLanguage(LANGUAGE_ENGLISH);
  EXPECT_EQ(kz::profile::ReadString(ini, "Language", "Language"), "English");
  // The new language applies at once, without another LoadLanguage.
  EXPECT_EQ(cfg->LoadString(760), "OK");
  cfg->SetLanguage(LANGUAGE_TRADITIONAL_CHINESE);
  EXPECT_EQ(kz::profile::ReadString(ini, "Language", "Language"), "Traditional Chinese");
  // An index outside the three languages is ignored, and the current one stays.
  cfg->SetLanguage(7);
  EXPECT_EQ(cfg->GetLanguage(), LANGUAGE_TRADITIONAL_CHINESE);
  // Reads the setting back from the file, which proves that the written name is one the loader
  // recognises.
  cfg->LoadLanguage();
  EXPECT_EQ(cfg->GetLanguage(), LANGUAGE_TRADITIONAL_CHINESE);
}

TEST(LangTable, RowsAreCheckedAndOverlapsAcrossFilesReported) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  struct Case {
    QByteArray b;  // second file, beside a.tsv holding text 760
    const char* error;
  };
  // Row 760 of a.tsv covers 760 to 762. Numbers 761 and 760 start inside that range, and 758
  // reaches into it from below, as it covers 758 to 760. Columns are counted from 1 with the
  // number as the first, so the empty English entry is column 3.
  const Case cases[] = {
      {"761\tx\ty\tz\n", "text 761 overlaps a.tsv:1 (text 760)"},
      {"760\tx\ty\tz\n", "text 760 overlaps a.tsv:1 (text 760)"},
      {"758\tx\ty\tz\n", "text 758 overlaps a.tsv:1 (text 760)"},
      {"800\tx\ty\n", "expected 4 tab-separated columns, found 3"},
      {"800\tx\t\tz\n", "empty entry in column 3"},
      {"abc\tx\ty\tz\n", "bad text number"},
      {"800\tx\\q\ty\tz\n", "unknown escape"},
  };
  ConfigTest::Write(dir.path() + "/a.tsv", "760\t确定\tOK\t確定\n");
  for (const Case& c : cases) {
    ConfigTest::Write(dir.path() + "/b.tsv", c.b);
    CLangTable table;
    QStringList errors;
    EXPECT_FALSE(table.LoadFolder(dir.path(), &errors)) << c.b.constData();
    // Each bad row must give exactly one message, with no follow-up errors from the same line. It
    // stops the test here because errors[0] is read next.
    ASSERT_EQ(errors.size(), 1) << errors.join('\n').toStdString();
    // A message begins with file name and line number, so the row can be found.
    EXPECT_TRUE(errors[0].startsWith("b.tsv:1: ")) << errors[0].toStdString();
    EXPECT_TRUE(errors[0].contains(c.error)) << errors[0].toStdString();
    EXPECT_EQ(table.Entry(760), QString::fromUtf8("确定"));  // good rows stay usable
  }
  // 763 is the first number free after row 760. The line ends in CR LF, and the carriage return
  // must not become part of the last entry.
  ConfigTest::Write(dir.path() + "/b.tsv", "763\tx\ty\tz\r\n# comment\n\n");
  CLangTable table;
  QStringList errors;
  EXPECT_TRUE(table.LoadFolder(dir.path(), &errors)) << errors.join('\n').toStdString();
  // 763 + 2 is the Traditional Chinese column, the one next to the line end.
  EXPECT_EQ(table.Entry(765), "z");
  // A missing folder is a failure, and the error list may be left out.
  EXPECT_FALSE(CLangTable().LoadFolder(dir.path() + "/none"));
}

TEST(LangTable, PlaceholdersAndPrintfConversions) {
  struct Case {
    const char* text;
    QList<int> placeholders;
    bool printf;
  };
  // Placeholders come back sorted by value and without repeats, so %10 follows %9. A doubled
  // percent sign is literal and hides the letter after it. "50% off" must not count as a
  // conversion, although printf itself would read "% o" as one with a space flag.
  const Case cases[] = {
      {"plain", {}, false},
      {"%2 then %1 and %1", {1, 2}, false},
      {"%10 of %9", {9, 10}, false},
      {"100%% done", {}, false},
      {"50% off", {}, false},
      {"%d users", {}, true},
      {"name %s", {}, true},
      {"%ld and %02x", {}, true},
      {"%%d stays literal", {}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CLangTable::Placeholders(QString::fromUtf8(c.text)), c.placeholders) << c.text;
    EXPECT_EQ(CLangTable::HasPrintfConversion(QString::fromUtf8(c.text)), c.printf) << c.text;
  }
}

TEST(LangTable, FormatTextSubstitutesInOnePass) {
  struct Case {
    const char* pattern;
    QStringList args;
    const char* result;
    bool countOk;
  };
  // The count is right when the arguments match the placeholders used. Too many are dropped and
  // too few leave the placeholder standing, both with ok set to false. %0 is no placeholder, and
  // two digits are read together, so %10 is the tenth argument and not the first followed by a
  // zero.
  const Case cases[] = {
      {"%1(%2) asks", {"Ann", "12"}, "Ann(12) asks", true},
      {"%2 before %1", {"a", "b"}, "b before a", true},
      {"%1 and %2", {"%2", "x"}, "%2 and x", true},  // argument text is not scanned again
      {"only %1", {"a", "b"}, "only a", false},
      {"%1 and %2", {"a"}, "a and %2", false},
      {"100%% of %1", {"x"}, "100% of x", true},
      {"%0 and 5%", {}, "%0 and 5%", true},
      {"%10/%1", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}, "10/1", true},
  };
  for (const Case& c : cases) {
    // Starts with the opposite of the expected value, so the check fails if FormatText does not
    // set it.
    bool ok = !c.countOk;
    EXPECT_EQ(FormatText(QString::fromUtf8(c.pattern), c.args, &ok), QString::fromUtf8(c.result))
        << c.pattern;
    EXPECT_EQ(ok, c.countOk) << c.pattern;
  }
}

TEST(LangTable, ShippedTableLoadsCleanly) {
  CLangTable table;
  QStringList errors;
  EXPECT_TRUE(table.LoadFolder(QStringLiteral(KZ_SOURCE_DIR "/resources/lang"), &errors))
      << errors.join('\n').toStdString();
  // The program's window title exists in all three languages.
  for (int lang = 0; lang < 3; ++lang) EXPECT_FALSE(table.Entry(1 + lang).isEmpty());
}

TEST(TextCheck, FindsEveryKindOfProblem) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString lang = dir.path() + "/lang";
  const QString src = dir.path() + "/src";
  // Row 100 is correct. Row 103 lacks %2 in English and only changes the order in Traditional
  // Chinese. Row 106 uses printf conversions in all three languages.
  ConfigTest::Write(lang + "/a.tsv",
                    "100\tA%1\tA%1\tA%1\n"
                    "103\tB%1 %2\tB%1\tB%2 %1\n"
                    "106\t%d 个\t%d items\t%d 個\n");
  // Row 103 covers 103 to 105, so this one collides with it across the two files.
  ConfigTest::Write(lang + "/b.tsv", "104\tx\ty\tz\n");
  // Four ways of naming a text, each with its own number: a plain lookup, a formatted one, the
  // manager's LoadString and LANG_ID in a table. Numbers 200 and 300 have no row on purpose.
  ConfigTest::Write(src + "/sub/x.cpp",
                    "auto a = GetLangText(100);\n"
                    "auto b = FormatLangText(103, {n});\n"
                    "g_ConfigManger.LoadString(str, 200);\n"
                    "const int kIds[] = {LANG_ID(300)};\n");
  int rows = 0;
  int used = 0;
  const QStringList problems = CheckTextTable(lang, src, &rows, &used);
  const QString all = problems.join('\n');
  EXPECT_EQ(used, 4);
  EXPECT_TRUE(all.contains("b.tsv:1: text 104 overlaps a.tsv:2 (text 103)")) << all.toStdString();
  // Placeholders are compared with those of the Simplified Chinese column, which serves as the
  // reference.
  EXPECT_TRUE(all.contains("a.tsv:2: text 103: placeholders of en (%1) differ from zh-CN (%1 %2)"))
      << all.toStdString();
  EXPECT_FALSE(all.contains("placeholders of zh-TW")) << "order within a language is free";
  EXPECT_TRUE(all.contains("a.tsv:3: text 106 (zh-CN) has a printf conversion")) << all.toStdString();
  EXPECT_TRUE(all.contains("x.cpp:3: text 200 has no row")) << all.toStdString();
  EXPECT_TRUE(all.contains("x.cpp:4: text 300 has no row")) << all.toStdString();
  EXPECT_FALSE(all.contains("text 100 has no row"));
  EXPECT_EQ(problems.size(), 7) << all.toStdString();  // 104, 103/en, 106 x3, 200, 300
}

// Text numbers handed to the program's own functions that show texts (a
// notice, a tip lambda) are uses too; control ids, comments and strings are not.
TEST(TextCheck, FindsNumbersHandedToFunctionsThatShowTexts) {
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, const char*>> files;
    std::set<int> used;
  };
  // The expected set holds only numbers that reach a text lookup, directly or through parameters.
  // In the first case 3157 is passed to ShowNotice, whose definition in another file hands it to
  // GetLangText. In the second, 45 goes through Outer and Inner and changes its position on the
  // way, while the 7 beside it must not be counted.
  const Case cases[] = {
      {"a notice through a site interface",
       {{"site.h", "struct Site { virtual void ShowNotice(int /*textId*/) {} };\n"},
        {"frame.cpp", "void Frame::ShowNotice(int textId) { Pop(GetLangText(1), GetLangText(textId)); }\n"},
        {"layout.cpp", "void L::Start() {\n  if (full) m_pSite->ShowNotice(3157);\n}\n"}},
       {1, 3157}},
      {"two functions deep, the number second",
       {{"a.cpp",
         "void Outer(int x, int t) { Inner(t, x); }\n"
         "static void Inner(UINT text, int) { Show(FormatLangText(text, {})); }\n"
         "void Go() { Outer(7, 45); }\n"}},
       {45}},
      {"a named lambda counts in its own file only",
       {{"a.cpp", "void F() {\n  auto tip = [&](UINT text) { Tip(GetLangText(text)); };\n  tip(2419);\n}\n"},
        {"b.cpp", "void G() {\n  auto tip = [](int ms) { Wait(ms); };\n  tip(500);\n}\n"}},
       {2419}},
      {"a parameter after which a callback with a default follows",
       {{"a.cpp",
         "void Box(int textId, std::function<void(int)> done = {}) { Ask(GetLangText(textId), done); }\n"
         "void H() { Box(1696, [](int) {}); }\n"}},
       {1696}},
      {"an overload of another file takes its text second",
       {{"login.cpp",
         "void Login::ShowBox(int textId, int type, std::function<void(int)> done) { "
         "Pop(GetLangText(textId)); }\n"
         "void Login::Fail() { ShowBox(1864, 12, {}); }\n"},
        {"player.cpp",
         "void ShowBox(QWidget* parent, UINT textId, int type) { Pop(parent, GetLangText(textId), type); }\n"
         "void Player::Open() { ShowBox(m_main, 2077, 11); }\n"}},
       {1864, 2077}},
      {"control ids and sizes are no texts",
       {{"a.cpp",
         "void Bar() {\n  auto label = [this](int id, bool big) { return new Static(this, id); };\n"
         "  label(1037, true);\n  resize(ScalePx(448), 60);\n}\n"}},
       {}},
      {"comments and strings are no code",
       {{"a.cpp",
         "// GetLangText(99)\n/* ShowNotice(98) */\nconst char* s = \"GetLangText(97)\";\n"
         "void ShowNotice(int textId) { Pop(GetLangText(textId)); }\n"}},
       {}},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<QString, QString>> sources;
    for (const auto& [path, text] : c.files)
      sources.emplace_back(QString::fromUtf8(path), QString::fromUtf8(text));
    std::set<int> used;
    // The place of each use is dropped; only the numbers are compared.
    for (const auto& [number, where] : FindTextNumberUses(sources)) used.insert(number);
    // Comparing whole sets means that a number wrongly taken for a text fails the test just like
    // one that was missed.
    EXPECT_EQ(used, c.used) << c.what;
  }
}

TEST_F(ConfigTest, GlobalTextFunctionsUseTheProcessWideManager) {
  WriteExe("lang/a.tsv", kTable);
  // GetLangText and FormatLangText take no manager, so the global one must be initialised and its
  // texts loaded before they are called.
  ASSERT_TRUE(g_ConfigManger.Init(ExeDir()));
  g_ConfigManger.LoadLanguage();
  EXPECT_EQ(GetLangText(760), QString::fromUtf8("确定"));
  EXPECT_EQ(FormatLangText(2239, {"6"}), QString::fromUtf8("最多6路"));
  EXPECT_EQ(FormatLangText(2239, {}), QString::fromUtf8("最多%1路"));  // logged, never read past the list
  g_ConfigManger.SetLanguage(LANGUAGE_ENGLISH);
  // A surplus argument is left out of the result, and the text is still shown.
  EXPECT_EQ(FormatLangText(2239, {"6", "extra"}), "At most 6");
  // The global manager outlives this test, so the language is put back for those that run after
  // it.
  g_ConfigManger.SetLanguage(LANGUAGE_SIMPLIFIED_CHINESE);
}
