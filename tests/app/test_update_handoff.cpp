// The instruction file of the update hand-off: its bytes, and an earlier file
// replaced whole.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <cstring>

#include "Common/ConfigManger.h"
#include "app/UpdateHandoff.h"
#include "Common/Utility.h"
#include "components/cs/CsRecords.h"

namespace {

// The struct starts uninitialised, so each field the tests rely on is set here. Only the first
// byte in memory of the GUID varies; 0 leaves it all zero. The address must fit szAddress, as
// strcpy checks nothing.
ST_UPDATE_SERVER Server(const char* address, WORD port, int filepw, BYTE guidFirst) {
  ST_UPDATE_SERVER s;
  std::strcpy(s.szAddress, address);
  s.wPort = port;
  s.nValue = filepw;
  s.guid = GUID{};
  reinterpret_cast<BYTE*>(&s.guid)[0] = guidFirst;
  return s;
}

}  // namespace

TEST(UpgradeIni, KeysInOrderOneLineEach) {
  const ST_UPDATE_SERVER servers[] = {Server("10.0.0.1", 8080, 3, 0x11), Server("10.0.0.2", 9090, -1, 0)};
  kz::app::UpgradeInfo info;
  info.version = "2.0.1\r\noffline=1";  // a line break from the server stays inside its value
  info.zipMd5 = "0123456789abcdef0123456789abcdef";
  info.downloadUrl = "http://10.0.0.1/u.zip\n";
  info.localFile = "/data/Update/upgrade.zip";
  info.servers = servers;
  info.serverCount = 2;
  const QByteArray text = kz::app::UpgradeIniText(info);
  // 36 characters of GUID text and the terminator.
  char16_t guid1[37] = {};
  GuidToString(servers[0].guid, guid1);
  // Compared as a whole, so an extra, missing or moved line fails too. The CR and LF inside the
  // version are dropped, giving "2.0.1offline=1" on one line rather than a second offline key.
  const QByteArray expected =
      "[upgradeinfo]\n"
      "offline=0\n"
      "version=2.0.1offline=1\n"
      "localfile=/data/Update/upgrade.zip\n"
      "zipmd5=0123456789abcdef0123456789abcdef\n"
      "downloadUrl=http://10.0.0.1/u.zip\n"
      "serverCount=2\n"
      "server1ip=10.0.0.1\n"
      "server1port=8080\n"
      "server1filepw=3\n"
      "server1guid=" + QString::fromUtf16(guid1).toUtf8() + "\n"
      "server2ip=10.0.0.2\n"
      "server2port=9090\n"
      "server2filepw=-1\n"
      "server2guid=00000000-0000-0000-0000-000000000000\n";
  EXPECT_EQ(text, expected);

  // The server array is still set, so the count alone must decide that no server lines follow.
  info.serverCount = 0;
  EXPECT_TRUE(kz::app::UpgradeIniText(info).endsWith("serverCount=0\n"));
}

TEST(UpgradeIni, AnEarlierFileIsReplacedWhole) {
  // The folder name has to end in a separator, because "Update" is appended directly.
  const QString dir = g_ConfigManger.GetDataSaveDir();
  ASSERT_FALSE(dir.isEmpty());
  ASSERT_TRUE(QDir().mkpath(dir + "Update"));
  {
    // The inner scope closes the file, so the old content is on disk before the new one is
    // written.
    QFile old(dir + "Update/upgrade.ini");
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // A ninth server is never written by this test, so its key can only survive from the old file.
    old.write("[upgradeinfo]\nserver9ip=6.6.6.6\n");
  }
  // WriteUpgradeIni gets only the folder; the version and servers come from this global object,
  // which keeps these values after the test.
  std::strcpy(g_ConfigManger.m_szNewVersion, "3.1");
  g_ConfigManger.m_pUpdateServers = nullptr;
  g_ConfigManger.m_nUpdateServerCount = 0;
  ASSERT_TRUE(kz::app::WriteUpgradeIni(dir));
  QFile now(dir + "Update/upgrade.ini");
  ASSERT_TRUE(now.open(QIODevice::ReadOnly));
  const QByteArray text = now.readAll();
  EXPECT_FALSE(text.contains("server9ip"));
  EXPECT_TRUE(text.contains("version=3.1\n"));
  EXPECT_TRUE(text.contains("localfile=" + (dir + "Update/upgrade.zip").toUtf8() + "\n"));
  EXPECT_TRUE(text.contains("serverCount=0\n"));
}
