// Keys that let a test (or a demo) steer the meeting entry: how many server
// records a room answers, a conference-login result forced per room, and the
// update announcement of the version answer.
#include <QStringList>

#include "Common/StringConvert.h"
#include "Common/Utility.h"
#include "platform/core/Profile.h"
#include "service/ServiceConfig.h"

namespace {

// Reads the optional entry keys of an ini file into a service configuration whose rooms are
// already filled in. LoadEntryKeys walks the room sections and gives each matching room its
// overrides through ReadInt, then takes the update announcement from the service section, with
// ParseUpdateServer checking each listed server. The first bad value ends the load with a message
// in error, and whatever was stored before it stays in out.
bool ReadInt(const QString& path, const QString& section, const char* key, int lo, int hi, int& out,
             std::string& error) {
  const QString raw = kz::profile::ReadString(path, section, key).trimmed();
  // A missing or blank key is no error: out keeps the value it came with.
  if (raw.isEmpty()) return true;
  bool ok = false;
  // Base 0 takes the C prefixes, so 0x10 reads as 16 and 010 as 8.
  const int v = raw.toInt(&ok, 0);
  if (!ok || v < lo || v > hi) {
    error = QString("[%1] %2: '%3' is not a number from %4 to %5").arg(section, key, raw).arg(lo).arg(hi).toStdString();
    return false;
  }
  out = v;
  return true;
}

// "address:port[:filepw[:guid]]"
bool ParseUpdateServer(const QString& text, ST_UPDATE_SERVER& out) {
  // The colon separates the parts, so "address:port:5" gives three and sets nValue to 5, while the
  // guid needs all four.
  const QStringList parts = text.trimmed().split(':');
  if (parts.size() < 2 || parts.size() > 4) return false;
  const QByteArray address = parts[0].trimmed().toLatin1();
  if (!IsIPAddress(address.constData())) return false;
  CopyGBK(out.szAddress, sizeof(out.szAddress), address.constData());
  bool ok = false;
  const uint port = parts[1].trimmed().toUInt(&ok);
  if (!ok || port == 0 || port > 65535) return false;
  out.wPort = static_cast<WORD>(port);
  if (parts.size() >= 3) {
    out.nValue = parts[2].trimmed().toInt(&ok);
    if (!ok) return false;
  }
  if (parts.size() == 4) {
    const QString guid = parts[3].trimmed();
    if (!StringToGuid(reinterpret_cast<const char16_t*>(guid.utf16()), &out.guid)) return false;
  }
  return true;
}

}  // namespace

bool LoadEntryKeys(const QString& path, CServiceConfig& out, std::string& error) {
  for (const QString& section : kz::profile::Sections(path)) {
    if (!section.toLower().startsWith("room ")) continue;
    const DWORD id = section.mid(5).trimmed().toUInt();
    for (auto& room : out.rooms) {
      // A section whose number fits no room is passed over silently.
      if (room.id != id) continue;
      if (!ReadInt(path, section, "server_records", 0, 8, room.serverRecords, error)) return false;
      // Any value but 0 makes CheckLogin answer with it before the name or password is looked at.
      if (!ReadInt(path, section, "login_error", -0x7FFFFFFF, 0x7FFFFFFF, room.loginError, error)) return false;
    }
  }
  out.updateMd5 = kz::profile::ReadString(path, "service", "update_md5").trimmed().toStdString();
  out.updateUrl = kz::profile::ReadString(path, "service", "update_url").trimmed().toStdString();
  if (out.updateMd5.size() > 32 || out.updateUrl.size() > 259) {
    error = "[service] update_md5 has at most 32 and update_url at most 259 characters";
    return false;
  }
  for (const QString& item :
       kz::profile::ReadString(path, "service", "update_servers").split(',', Qt::SkipEmptyParts)) {
    if (item.trimmed().isEmpty()) continue;
    ST_UPDATE_SERVER server;
    // The size is tested before the push, so the 16th server is stored and a 17th fails the whole
    // load.
    if (!ParseUpdateServer(item, server) || out.updateServers.size() >= 16) {
      error = "[service] update_servers: up to 16 of address:port[:filepw[:guid]], comma-separated";
      return false;
    }
    out.updateServers.push_back(server);
  }
  return true;
}
