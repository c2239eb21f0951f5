// Data folder, seeding, log properties, Config.ini redirection, folder tests
// and the values read into g_AppInfo at start.
#include <sys/stat.h>

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <cstring>

#include "Common/StringConvert.h"
#include "ConfigTestSupport.h"
#include "platform/core/Profile.h"

namespace {

// Permission bits of a file or folder, or 0 when it cannot be examined, so a missing file also
// fails a comparison with 0600 or 0700.
mode_t ModeOf(const QString& path) {
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) return 0;
  return st.st_mode & 0777;
}

}  // namespace

// The folder name is looked up in the program folder's Client.ini, since the data folder is not
// known before the name is. A missing or empty name, one with a slash, and ".." all give the
// default name.
TEST_F(ConfigTest, DataFolderNameComesFromTheProgramClientIniAndStaysOneStep) {
  struct Case {
    const char* clientIni;  // nullptr: no Client.ini in the program folder
    const char* folder;
  };
  const Case cases[] = {
      {nullptr, "OrlentaData"},
      {"[appinfo]\nVersion=1\n", "OrlentaData"},
      {"[appinfo]\nAPPDataPath=\n", "OrlentaData"},
      {"[appinfo]\nAPPDataPath=MyMeetings\n", "MyMeetings"},
      {"[appinfo]\nAPPDataPath=../escape\n", "OrlentaData"},
      {"[appinfo]\nAPPDataPath=a/b\n", "OrlentaData"},
      {"[appinfo]\nAPPDataPath=..\n", "OrlentaData"},
  };
  for (const Case& c : cases) {
    // Removes the file of the previous round; otherwise the case without a Client.ini would still
    // find one.
    QFile::remove(ExeDir() + "Client.ini");
    if (c.clientIni) WriteExe("Client.ini", c.clientIni);
    auto cfg = Start();
    const QString expected = Home() + "/" + c.folder + "/";
    EXPECT_EQ(cfg->GetDataSaveDir(), expected) << (c.clientIni ? c.clientIni : "(none)");
    EXPECT_TRUE(QFileInfo(expected).isDir());
    EXPECT_EQ(cfg->GetClientIniPath(), expected + "Client.ini");
    EXPECT_EQ(cfg->GetConfigVideoIniPath(), expected + "ConfigVideo.ini");
    EXPECT_EQ(cfg->GetSkinIniPath(), expected + "Skin.ini");
  }
  // "../escape" taken literally would land beside the home folder, so nothing may have been made
  // there.
  EXPECT_FALSE(QFileInfo::exists(QFileInfo(Home()).absolutePath() + "/escape"));
}

TEST_F(ConfigTest, NewDataFolderIsPrivate) {
  auto cfg = Start();
  // Only the owner may list, enter or change the folder.
  EXPECT_EQ(ModeOf(DataDir()), 0700u);
  EXPECT_EQ(cfg->GetExeDir(), ExeDir());
}

TEST_F(ConfigTest, WithoutXdgDataHomeTheFolderIsBelowHomeOnEveryStart) {
  const QByteArray oldHome = qgetenv("HOME");
  // With this variable unset, the base has to be derived from HOME, which points into the test's
  // own folder.
  qunsetenv("XDG_DATA_HOME");
  qputenv("HOME", QFile::encodeName(Home()));
  const QString expected = Home() + "/.local/share/OrlentaData/";
  // The first start sets XDG_DATA_HOME itself, so the second one takes the other branch. Both must
  // arrive at the same folder, without appending ".local/share" a second time.
  for (int start = 0; start < 2; ++start) {
    auto cfg = Start();
    EXPECT_EQ(cfg->GetDataSaveDir(), expected);
    EXPECT_EQ(qEnvironmentVariable("XDG_DATA_HOME"), Home() + "/.local/share");
  }
  qputenv("HOME", oldHome);
}

TEST_F(ConfigTest, UnusableDataFolderStopsInsteadOfFallingBackToTheRoot) {
  // A file where the folder should be, a folder nobody may write, a base
  // where nothing can be created.
  Write(DataDir().chopped(1), "not a folder");
  {
    // An unusable folder has to leave the paths empty. A path built from an empty folder name,
    // such as "/Client.ini", would point into the file system root.
    auto cfg = Start(false);
    EXPECT_TRUE(cfg->GetDataSaveDir().isEmpty());
    EXPECT_TRUE(cfg->GetClientIniPath().isEmpty());
    EXPECT_TRUE(cfg->GetConfigVideoIniPath().isEmpty());
  }
  // The two bases give /proc/net and /proc/sys/kernel, folders that exist but in which no file can
  // be created. This separates the write test from the mere check that the folder is there.
  for (const char* base : {"/proc", "/proc/sys"}) {
    qputenv("XDG_DATA_HOME", base);
    WriteExe("Client.ini", QByteArray("[appinfo]\nAPPDataPath=") +
                               (std::strcmp(base, "/proc") == 0 ? "net" : "kernel") + "\n");
    auto cfg = Start(false);
    EXPECT_TRUE(cfg->GetDataSaveDir().isEmpty()) << base;
    EXPECT_TRUE(cfg->GetClientIniPath().isEmpty()) << base;
  }
  // Without a Client.ini the default name applies, and /proc does not let that folder be made.
  // InitConfig must report this as a failure.
  qputenv("XDG_DATA_HOME", "/proc");
  QFile::remove(ExeDir() + "Client.ini");
  EXPECT_FALSE(InitConfig(ExeDir()));
}

TEST_F(ConfigTest, WriteTestIsNotDefeatedByLeftovers) {
  CConfigManger cfg;
  const QString dir = Home() + "/target";
  // Puts a folder and a file into the target beforehand, so the write test meets existing entries
  // and must still succeed.
  QDir().mkpath(dir + "/testWriteDirAccess");
  Write(dir + "/testfilrwrite.abc", "old");
  EXPECT_TRUE(cfg.CheckDirAuthorityWrite(dir, false));
  EXPECT_TRUE(cfg.CheckDirAuthorityWrite(dir + "/", true));
  // The test leaves nothing of its own behind.
  EXPECT_EQ(QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 2);
  EXPECT_FALSE(cfg.CheckDirAuthorityWrite(Home() + "/missing", false));
  // Fails even for root, because the kernel does not let files be created there.
  EXPECT_FALSE(cfg.CheckDirAuthorityWrite(QStringLiteral("/proc/sys"), true));
}

TEST_F(ConfigTest, SeedingCopiesDefaultsOnceAndNeverOverwrites) {
  const char* const seeded[] = {"Client.ini", "ConfigVideo.ini",     "H323Record.ini",
                                "Skin.ini",   "log4cpp2.properties", "log4cppDocCvt2.properties"};
  // Each default names itself in its text, so a copy made from the wrong source would show.
  for (const char* name : seeded) WriteExe(name, QByteArray("; default ") + name + "\n");
  WriteExe("Update/upgrade.ini", "[upgradeinfo]\n");
  Start();
  for (const char* name : seeded) {
    // Client.ini also gets [Guard] bUpdate=0 at every start.
    EXPECT_TRUE(Read(DataDir() + name).startsWith(QByteArray("; default ") + name + "\n")) << name;
    // Seeded files are readable and writable by the owner alone, whatever the mode of the source.
    EXPECT_EQ(ModeOf(DataDir() + name), 0600u) << name;
  }
  EXPECT_EQ(Read(DataDir() + "Update/upgrade.ini"), "[upgradeinfo]\n");
  // Folder names are part of what is on the user's disk, so they are checked letter by letter as
  // they stand.
  for (const char* sub : {"DocTemp", "PhotoFile", "RecrodFile", "Update", "loglog"})
    EXPECT_TRUE(QFileInfo(DataDir() + sub).isDir()) << sub;

  // The user's edits survive; a deleted file comes back.
  Write(DataDir() + "ConfigVideo.ini", "; mine\n");
  Write(DataDir() + "Update/upgrade.ini", "; mine\n");
  QFile::remove(DataDir() + "H323Record.ini");
  // Whether to copy is decided for each file by its absence from the data folder, not by a mark
  // for the first start. That is why the deleted H323Record.ini returns while the edited files
  // stay.
  Start();
  EXPECT_EQ(Read(DataDir() + "ConfigVideo.ini"), "; mine\n");
  EXPECT_EQ(Read(DataDir() + "Update/upgrade.ini"), "; mine\n");
  EXPECT_EQ(Read(DataDir() + "H323Record.ini"), "; default H323Record.ini\n");
}

TEST_F(ConfigTest, LogPropertiesAreDerivedOnceFromTheTemplate) {
  // The first line holds "./loglog/" twice to show that one occurrence per line is replaced. The
  // last line shows that comment lines are treated like the others.
  WriteExe("log4cpp.properties",
           "log4cpp.appender.a.fileName=./loglog/KZClient.log ./loglog/second\n"
           "log4cpp.rootCategory=INFO, a\n"
           "# ./loglog/ in a comment\n");
  WriteExe("log4cppDocCvt.properties", "x=./loglog/doc.log\n");
  Start();
  const QByteArray logDir = QFile::encodeName(DataDir() + "loglog/");
  // logDir already ends in a slash and takes the place of the whole "./loglog/", so
  // "./loglog/KZClient.log" becomes the absolute data folder path followed by
  // "loglog/KZClient.log". The second path on that line stays relative.
  EXPECT_EQ(Read(DataDir() + "log4cpp.properties"),
            "log4cpp.appender.a.fileName=" + logDir + "KZClient.log ./loglog/second\n" +
                "log4cpp.rootCategory=INFO, a\n" + "# " + logDir + " in a comment\n");
  EXPECT_EQ(ModeOf(DataDir() + "log4cpp.properties"), 0600u);
  EXPECT_FALSE(QFileInfo::exists(DataDir() + "log4cpp3.properties"));
  // The DocCvt template goes to a file with a 3 in its name, and its relative path is left
  // unchanged.
  EXPECT_EQ(Read(DataDir() + "log4cppDocCvt3.properties"), "x=./loglog/doc.log\n");

  // Never rewritten: not even from a changed program template.
  Write(DataDir() + "log4cpp.properties", "mine\n");
  WriteExe("log4cpp.properties", "changed=./loglog/x\n");
  Start();
  // The derived file already exists, so neither the user's text nor the changed template leads to
  // a new one.
  EXPECT_EQ(Read(DataDir() + "log4cpp.properties"), "mine\n");
  EXPECT_FALSE(QFileInfo::exists(DataDir() + "log4cpp3.properties"));
}

TEST_F(ConfigTest, MissingLogTemplateLeavesNoEmptyDerivedFile) {
  // This start finds no template. An empty file left behind would count as existing, and since an
  // existing file is not rewritten, the log settings could never be derived later.
  Start();
  EXPECT_FALSE(QFileInfo::exists(DataDir() + "log4cpp.properties"));
  // Once the program folder has its template, the next start derives the file.
  WriteExe("log4cpp.properties", "f=./loglog/a.log\n");
  Start();
  EXPECT_EQ(Read(DataDir() + "log4cpp.properties"),
            "f=" + QFile::encodeName(DataDir() + "loglog/") + "a.log\n");
}

// Client.ini moves elsewhere only when Type is 1 and IniPath is absolute. In every other case the
// one in the data folder is used.
TEST_F(ConfigTest, ConfigIniRedirectsClientIniOnlyToAnAbsolutePath) {
  const QString other = Home() + "/elsewhere/Client.ini";
  struct Case {
    QByteArray configIni;  // empty: no Config.ini
    bool redirected;
    int type;
  };
  // The install type is reported as written even when the path is unusable: Type=1 with a relative
  // IniPath gives type 1 without a redirection. With Type=0 a valid absolute path is ignored.
  const Case cases[] = {
      {"", false, 0},
      {"[Client]\nType=1\nIniPath=" + QFile::encodeName(other) + "\n", true, 1},
      {"[Client]\nType=1\n", false, 1},
      {"[Client]\nType=1\nIniPath=\n", false, 1},
      {"[Client]\nType=1\nIniPath=relative/Client.ini\n", false, 1},
      {"[Client]\nType=0\nIniPath=" + QFile::encodeName(other) + "\n", false, 0},
  };
  for (const Case& c : cases) {
    // The data folder outlives each round, so the previous Config.ini must go before the next
    // case.
    QFile::remove(DataDir() + "Config.ini");
    if (!c.configIni.isEmpty()) Write(DataDir() + "Config.ini", c.configIni);
    auto cfg = Start();
    EXPECT_EQ(cfg->GetClientIniPath(), c.redirected ? other : DataDir() + "Client.ini")
        << c.configIni.constData();
    EXPECT_EQ(cfg->GetInstallType(), c.type);
  }
}

TEST_F(ConfigTest, StartValuesHaveTheirDefaultsWithoutClientIni) {
  // Values left by an earlier start: every one must be replaced by its default.
  g_AppInfo.nShowVideoName = 7;
  g_AppInfo.bSixOrSevenWinMode = 7;
  g_AppInfo.bAutoScreen = 7;
  g_AppInfo.bWatchAutoTime = 7;
  g_AppInfo.byCurCapVideoID = 7;
  g_AppInfo.bUseTCP = 7;
  g_AppInfo.bMeetMonitor = 1;
  g_AppInfo.bSmartAdjust = 1;
  // The default here is 1, so the stale value has to be 0 for the replacement to show.
  g_AppInfo.bNetAutoPrompt = 0;
  g_AppInfo.strFeedbackUrl = "stale";
  g_AppInfo.strHotLine = "stale";
  g_AppInfo.szProtocolVersion[0] = 'x';
  g_AppInfo.szClientVersion[0] = u'x';
  g_AppInfo.guidClient.Data1 = 7;
  auto cfg = Start();
  EXPECT_EQ(g_AppInfo.nShowVideoName, 0);
  EXPECT_EQ(g_AppInfo.bSixOrSevenWinMode, 0);
  EXPECT_EQ(g_AppInfo.bAutoScreen, 0);
  EXPECT_EQ(g_AppInfo.bWatchAutoTime, 0);
  EXPECT_EQ(g_byCurCapVideoID, 0);
  EXPECT_EQ(g_AppInfo.bMeetMonitor, 0);
  EXPECT_TRUE(g_AppInfo.strFeedbackUrl.isEmpty());
  EXPECT_TRUE(g_AppInfo.strHotLine.isEmpty());
  EXPECT_EQ(g_AppInfo.szClientVersion[0], u'\0');
  // From here on several defaults are not zero, so clearing the whole structure would not be
  // enough.
  EXPECT_EQ(g_AppInfo.nCycleInterval, 10);
  EXPECT_EQ(g_AppInfo.nCycleCount, 1);
  EXPECT_EQ(g_bVideoCapMode, 1);
  EXPECT_EQ(g_AppInfo.wVideoSlice, 30);
  EXPECT_EQ(g_AppInfo.bNetAutoPrompt, 1);
  EXPECT_EQ(g_AppInfo.bSmartAdjust, 0);
  EXPECT_EQ(g_AppInfo.bUseTCP, 0);
  EXPECT_EQ(g_AppInfo.szProtocolVersion[0], '\0');
  EXPECT_EQ(g_AppInfo.guidClient, GUID{});
  // Recordings and photos default to folders below the data folder, which the user can write; the
  // sounds are taken from the program folder.
  EXPECT_EQ(g_AppInfo.strRecordPath, DataDir() + "RecrodFile");
  EXPECT_EQ(g_AppInfo.strPhotoPath, DataDir() + "PhotoFile");
  EXPECT_EQ(g_AppInfo.strClappingWav, ExeDir() + "clapping.wav");
  EXPECT_EQ(g_AppInfo.strMusicMidWav, ExeDir() + "Musicmid.wav");
  // The fallback "missing" shows that the key was really written to the file and is not just read
  // as a default.
  EXPECT_EQ(kz::profile::ReadString(cfg->GetClientIniPath(), "Guard", "bUpdate", "missing"), "0");
}

TEST_F(ConfigTest, StartValuesAreReadFromTheIniFiles) {
  // None of these folders exists yet, and three levels have to be created.
  const QString record = Home() + "/rec/a/b";
  // The values go into the program folder's file. They reach g_AppInfo through the copy that the
  // start seeds into the data folder.
  WriteExe(
      "Client.ini",
      "[appinfo]\nVersion=2.5.0.1\nclientversion=3.1.4\nclientguid=0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0\n"
      "recordpath=" +
          QFile::encodeName(record) +
          "\nphotopath=pics\ncycleinterval=25\ncyclecount=4\nbSixOrSevenWinMode=1\nbAutoScreen=2\n"
          "bWatchAutoTime=7\nbVideoCapMode=0\n[feedback]\nurl=https://example.org/fb\nhotLine=400-000\n"
          "[VideoTextColor]\nShowDefault=1\n[VideoRecord]\nVideoSlice=15\n[Guard]\nbUpdate=1\n");
  // The transport and capture device settings are read from this second file, not from Client.ini.
  WriteExe("ConfigVideo.ini", "[VideoParam]\nUseTCP=1\nCurCapVideoID=3\n");
  auto cfg = Start();
  EXPECT_STREQ(g_AppInfo.szProtocolVersion, "2.5.0.1");
  EXPECT_EQ(QString::fromUtf16(g_AppInfo.szClientVersion), "3.1.4");
  // Data1 is the first group of the GUID text read as one hexadecimal number.
  EXPECT_EQ(g_AppInfo.guidClient.Data1, 0x0f1e2d3cu);
  EXPECT_EQ(g_AppInfo.strRecordPath, record);
  EXPECT_TRUE(QFileInfo(record).isDir());  // made with all its parents
  // "pics" is a relative path, so it is refused and the default photo folder is used.
  EXPECT_EQ(g_AppInfo.strPhotoPath, DataDir() + "PhotoFile");
  EXPECT_EQ(g_AppInfo.nCycleInterval, 25);
  EXPECT_EQ(g_AppInfo.nCycleCount, 4);
  EXPECT_EQ(g_AppInfo.bSixOrSevenWinMode, 1);
  // The value 2 must survive as a number; the field is not reduced to 0 or 1 despite its name.
  EXPECT_EQ(g_AppInfo.bAutoScreen, 2);
  EXPECT_EQ(g_AppInfo.bWatchAutoTime, 7);
  EXPECT_EQ(g_bVideoCapMode, 0);
  EXPECT_EQ(g_AppInfo.strFeedbackUrl, "https://example.org/fb");
  EXPECT_EQ(g_AppInfo.strHotLine, "400-000");
  EXPECT_EQ(g_AppInfo.nShowVideoName, 1);
  EXPECT_EQ(g_AppInfo.wVideoSlice, 15);
  EXPECT_EQ(g_AppInfo.bUseTCP, 1);
  EXPECT_EQ(g_byCurCapVideoID, 3);
  // The file came with bUpdate=1, and the start sets it back to 0.
  EXPECT_EQ(kz::profile::ReadString(cfg->GetClientIniPath(), "Guard", "bUpdate"), "0");
}

TEST_F(ConfigTest, LongVersionTextsAreCutToTheirFields) {
  // 18 ASCII bytes and one two-byte GBK character: 20 bytes do not fit in 19.
  WriteExe("Client.ini", QByteArray("[appinfo]\nVersion=123456789012345678") +
                             QString::fromUtf8("中").toUtf8() +
                             "\nclientversion=abcdefghijklmnopqrstuvwxyz\n");
  Start();
  // The last character is dropped whole. Keeping one of its two bytes would leave a broken
  // character at the end.
  EXPECT_STREQ(g_AppInfo.szProtocolVersion, "123456789012345678");
  // The client version is cut at 19 UTF-16 units: of the 26 letters, a to s remain.
  EXPECT_EQ(QString::fromUtf16(g_AppInfo.szClientVersion), "abcdefghijklmnopqrs");

  // 17 ASCII bytes and the two-byte character make exactly 19, the longest text that fits.
  WriteExe("Client.ini",
           QByteArray("[appinfo]\nVersion=12345678901234567") + QString::fromUtf8("中").toUtf8() + "\n");
  // Seeding does not overwrite, so the old copy must be deleted for the new text to arrive.
  QFile::remove(DataDir() + "Client.ini");
  Start();
  CStringConvert conv;
  // The field holds GBK bytes, so it is converted back before the comparison.
  EXPECT_EQ(conv.GBKToCString(g_AppInfo.szProtocolVersion), QString::fromUtf8("12345678901234567中"));
}

TEST(ConfigPaths, ShortFormsAreDecidedWithoutTheFileSystem) {
  struct Case {
    const char* path;
    bool exists;
  };
  // A single separator, "." and "..", with or without a trailing slash, count as existing, and an
  // empty path does not. The /proc entries and the missing folder show the answers for longer
  // paths.
  const Case cases[] = {{"", false},  {"/", true},          {".", true},      {"\\", true},
                        {"..", true}, {"./", true},         {"../", true},    {"/./", true},
                        {"x", false}, {"/proc/self", true}, {"/proc/", true}, {"/no/such/folder/", false}};
  for (const Case& c : cases)
    EXPECT_EQ(CConfigManger::PathExists(QString::fromUtf8(c.path)), c.exists ? TRUE : FALSE) << c.path;
}

TEST(ConfigPaths, CreateDirectoryTreeMakesEveryMissingStep) {
  QTemporaryDir tmp;
  ASSERT_TRUE(tmp.isValid());
  const QString deep = tmp.path() + "/a/b/c";
  EXPECT_EQ(CConfigManger::CreateDirectoryTree(deep), TRUE);
  EXPECT_TRUE(QFileInfo(deep).isDir());
  // An existing tree and a trailing slash both count as success, so callers need not check first.
  EXPECT_EQ(CConfigManger::CreateDirectoryTree(deep + "/"), TRUE);  // already there
  ConfigTest::Write(tmp.path() + "/file", "x");
  // A regular file stands in the middle of the path, so no folder can be made below it.
  EXPECT_EQ(CConfigManger::CreateDirectoryTree(tmp.path() + "/file/sub/deeper"), FALSE);
  EXPECT_EQ(CConfigManger::CreateDirectoryTree(QString()), FALSE);
}

TEST(ConfigPaths, MonitorRectangleOfTheNearestScreen) {
  RECT rc{1, 2, 3, 4};
  // A null window leaves the caller's rectangle as it was.
  CConfigManger::GetMonitorRect(static_cast<const QWindow*>(nullptr), &rc, false);
  EXPECT_EQ(rc, (RECT{1, 2, 3, 4}));
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  // This rectangle starts 500 pixels beyond the right edge and touches no part of that screen, so
  // the choice has to be made by distance.
  CConfigManger::GetMonitorRect(QRect(screen.right() + 500, 10, 50, 50), &rc, false);
  // RECT's right and bottom lie one past the last pixel, whereas QRect::right() is the last pixel
  // itself. For a screen 1920 wide at 0 they are 1920 and 1919, hence left + width here.
  EXPECT_EQ(rc, (RECT{screen.left(), screen.top(), screen.left() + screen.width(),
                      screen.top() + screen.height()}));
}
