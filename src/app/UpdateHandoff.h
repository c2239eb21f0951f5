// The update hand-off: when the servers require a newer client, the
// instruction file Update/upgrade.ini is written for an updater. The client
// itself downloads nothing and starts no program; packages of the
// distribution are the update channel.
#pragma once

#include <QByteArray>
#include <QString>

struct ST_UPDATE_SERVER;

namespace kz::app {

struct UpgradeInfo {
  QString version;
  QString zipMd5;
  QString downloadUrl;
  QString localFile;  // full path of upgrade.zip
  const ST_UPDATE_SERVER* servers = nullptr;
  int serverCount = 0;
};

// The file's bytes: section [upgradeinfo], keys in the updater's order, one
// "key=value" line each; CR and LF are removed from every value.
QByteArray UpgradeIniText(const UpgradeInfo& info);

// Writes <dataDir>Update/upgrade.ini (creating the folder) from the update
// fields the conference login stored in the configuration manager. Any
// earlier file is replaced whole. false when it cannot be written.
bool WriteUpgradeIni(const QString& dataDir);

}  // namespace kz::app
