/*
 * Turns the update details held by the configuration manager into an ini file in the Update
 * folder. WriteUpgradeIni() decodes the GBK fields into an UpgradeInfo, UpgradeIniText() formats
 * that as UTF-8 text, and the result is saved in one step. The server array is borrowed from the
 * configuration manager for the length of the call, not copied.
 */
#include "app/UpdateHandoff.h"

#include <QDir>
#include <QSaveFile>
#include <cstring>

#include "Common/ConfigManger.h"
#include "Common/StringConvert.h"
#include "Common/Utility.h"
#include "components/cs/CsRecords.h"
#include "platform/core/Log.h"

namespace kz::app {

namespace {

// A value on one line: a CR or LF from the server could start a key of its own.
QString OneLine(QString value) {
  value.remove(QLatin1Char('\r'));
  value.remove(QLatin1Char('\n'));
  return value;
}

QString FromGbkField(const char* field, std::size_t size) {
  CStringConvert conv;
  return conv.GBKToCString(field, size);
}

}  // namespace

QByteArray UpgradeIniText(const UpgradeInfo& info) {
  QString text = QStringLiteral("[upgradeinfo]\n");
  auto key = [&text](const QString& name, const QString& value) {
    text += name + QLatin1Char('=') + OneLine(value) + QLatin1Char('\n');
  };
  key(QStringLiteral("offline"), QStringLiteral("0"));
  key(QStringLiteral("version"), info.version);
  key(QStringLiteral("localfile"), info.localFile);
  key(QStringLiteral("zipmd5"), info.zipMd5);
  key(QStringLiteral("downloadUrl"), info.downloadUrl);
  // A null array or a negative count becomes 0, so that serverCount agrees with the number of
  // server blocks written below.
  const int count = info.servers != nullptr ? std::max(0, info.serverCount) : 0;
  key(QStringLiteral("serverCount"), QString::number(count));
  for (int i = 0; i < count; ++i) {
    const ST_UPDATE_SERVER& s = info.servers[i];
    // The keys count from 1: servers[0] is written as server1ip, server1port and so on.
    const QString n = QString::number(i + 1);
    // One zeroed element beyond the text ends the string for fromUtf16(), which is given no
    // length.
    char16_t guid[GUID_STRING_LENGTH + 1] = {};
    GuidToString(s.guid, guid);
    key(QStringLiteral("server%1ip").arg(n), FromGbkField(s.szAddress, sizeof(s.szAddress)));
    key(QStringLiteral("server%1port").arg(n), QString::number(s.wPort));
    key(QStringLiteral("server%1filepw").arg(n), QString::number(s.nValue));
    key(QStringLiteral("server%1guid").arg(n), QString::fromUtf16(guid));
  }
  return text.toUtf8();
}

bool WriteUpgradeIni(const QString& dataDir) {
  // No separator is added, so dataDir has to end with one.
  const QString folder = dataDir + QStringLiteral("Update");
  if (!QDir().mkpath(folder)) {
    LOG_WARN("cannot create %s", folder.toUtf8().constData());
    return false;
  }
  UpgradeInfo info;
  const auto& cfg = g_ConfigManger;
  info.version = FromGbkField(cfg.m_szNewVersion, sizeof(cfg.m_szNewVersion));
  info.zipMd5 = FromGbkField(cfg.m_szZipMd5, sizeof(cfg.m_szZipMd5));
  info.downloadUrl = FromGbkField(cfg.m_szDownloadUrl, sizeof(cfg.m_szDownloadUrl));
  info.localFile = folder + QStringLiteral("/upgrade.zip");
  info.servers = cfg.m_pUpdateServers;
  info.serverCount = cfg.m_nUpdateServerCount;
  // QSaveFile writes to a temporary file and puts it in place at commit(), so an earlier file
  // survives a failure.
  QSaveFile file(folder + QStringLiteral("/upgrade.ini"));
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  file.write(UpgradeIniText(info));
  // A failed write makes commit() return false, which is why the result of write() is not tested.
  return file.commit();
}

}  // namespace kz::app
