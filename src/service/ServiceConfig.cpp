#include "service/ServiceConfig.h"

#include <QFileInfo>
#include <set>

#include "Common/StringConvert.h"
#include "platform/core/Profile.h"

namespace {

std::string ToGBK(const QString& text) {
  CStringConvert conv;
  return conv.CStringToGBK(text);
}

int ReadIntIn(const QString& file, const QString& section, const QString& key, int def, int lo, int hi,
              std::string& error) {
  QString raw = kz::profile::ReadString(file, section, key);
  if (raw.trimmed().isEmpty()) return def;
  bool ok = false;
  int v = raw.trimmed().toInt(&ok, 0);
  if (!ok || v < lo || v > hi) {
    error = QString("[%1] %2: '%3' is not a number from %4 to %5")
                .arg(section, key, raw)
                .arg(lo)
                .arg(hi)
                .toStdString();
    return def;
  }
  return v;
}

bool ReadDigest(const QString& file, const QString& section, const QString& key, std::string& out,
                std::string& error) {
  out = kz::profile::ReadString(file, section, key).trimmed().toLower().toStdString();
  if (!out.empty() && !IsDigest(out)) {
    error =
        QString("[%1] %2 must be 32 hex digits (the MD5 of the password)").arg(section, key).toStdString();
    return false;
  }
  return true;
}

}  // namespace

bool IsDigest(const std::string& text) {
  if (text.size() != 32) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

bool CServiceConfig::Load(const QString& path, CServiceConfig& out, std::string& error) {
  out = CServiceConfig();
  error.clear();
  if (!QFileInfo(path).isFile()) {
    error = "configuration file not found: " + path.toStdString();
    return false;
  }
  out.protocolVersion = kz::profile::ReadString(path, "service", "protocol_version").trimmed().toStdString();
  if (out.protocolVersion.size() > 11) {
    error = "[service] protocol_version is longer than 11 characters";
    return false;
  }
  out.fullWaitSeconds = ReadIntIn(path, "service", "full_wait_s", 60, 0, 65535, error);

  for (const QString& key : kz::profile::Keys(path, "departments")) {
    ST_DEPT_ITEM d;
    bool ok = false;
    d.nDeptID = key.toInt(&ok);
    if (!ok || d.nDeptID <= 0) {
      error = "[departments] keys are department numbers above 0";
      return false;
    }
    d.nParentID = -1;
    std::string name = ToGBK(kz::profile::ReadString(path, "departments", key));
    CopyGBK(d.szName, sizeof(d.szName), name.c_str());
    out.depts.push_back(d);
  }

  std::set<DWORD> accountIds, roomIds;
  DWORD nextAccountId = 1001;
  for (const QString& section : kz::profile::Sections(path)) {
    QString lower = section.toLower();
    if (lower.startsWith("account ")) {
      CServiceAccount a;
      a.name = ToGBK(section.mid(8).trimmed());
      if (a.name.empty() || a.name.size() > 63) {
        error = "[" + section.toStdString() + "]: account name must have 1 to 63 bytes";
        return false;
      }
      a.id = static_cast<DWORD>(
          ReadIntIn(path, section, "id", static_cast<int>(nextAccountId), 1, 0x7FFFFFFF, error));
      if (!ReadDigest(path, section, "password_md5", a.passwordMd5, error)) return false;
      if (a.passwordMd5.empty()) {
        error = "[" + section.toStdString() + "] needs password_md5";
        return false;
      }
      a.role = static_cast<BYTE>(ReadIntIn(path, section, "role", 1, 0, 5, error));
      a.dept = ReadIntIn(path, section, "dept", 0, 0, 0x7FFFFFFF, error);
      if (!accountIds.insert(a.id).second) {
        error = "[" + section.toStdString() + "]: account id used twice";
        return false;
      }
      nextAccountId = std::max(nextAccountId, a.id + 1);
      out.accounts.push_back(a);
    } else if (lower.startsWith("room ")) {
      CServiceRoom r;
      bool ok = false;
      r.id = section.mid(5).trimmed().toUInt(&ok);
      if (!ok || r.id == 0 || !roomIds.insert(r.id).second) {
        error = "[" + section.toStdString() + "]: room number must be a unique number above 0";
        return false;
      }
      r.name = ToGBK(kz::profile::ReadString(path, section, "name", section));
      if (r.name.size() > 63) r.name.resize(static_cast<std::size_t>(CutGBK(r.name.c_str(), 63)));
      if (!ReadDigest(path, section, "password_md5", r.passwordMd5, error)) return false;
      if (!ReadDigest(path, section, "admin_password_md5", r.adminPasswordMd5, error)) return false;
      r.boundAccount = ToGBK(kz::profile::ReadString(path, section, "bound_account").trimmed());
      for (const QString& a :
           kz::profile::ReadString(path, section, "accounts").split(',', Qt::SkipEmptyParts))
        if (!a.trimmed().isEmpty()) r.accounts.push_back(ToGBK(a.trimmed()));
      r.capacity = ReadIntIn(path, section, "capacity", 100, 0, 4000, error);
      ST_ROOM_CONFIG& c = r.config;
      auto byteKey = [&](const char* key, int def) {
        return static_cast<BYTE>(ReadIntIn(path, section, key, def, 0, 255, error));
      };
      auto wordKey = [&](const char* key, int def) {
        return static_cast<WORD>(ReadIntIn(path, section, key, def, 0, 65535, error));
      };
      c.byConfType = byteKey("conf_type", 0);
      c.byConfFlag2 = byteKey("conf_subtype", 0);
      c.wMaxBitrate = wordKey("max_bitrate", 2048);
      c.byMaxRecvVideo = byteKey("max_recv_video", 16);
      c.byMaxOpenVideos = byteKey("max_open_videos", 16);
      c.byMaxCameras = byteKey("max_cameras", 4);
      c.byMaxMonitorVideos = byteKey("max_monitor_videos", 16);
      c.wMaxVideoWidth = wordKey("max_video_width", 1920);
      c.wMaxVideoHeight = wordKey("max_video_height", 1080);
      c.wMaxSpeakers = wordKey("max_speakers", 4);
      c.wMaxOpenDocs = wordKey("max_open_docs", 5);
      c.wMaxWBPages = wordKey("max_wb_pages", 20);
      c.byShareFlags = byteKey("share_flags", 0x80);
      c.byRecordFlags = byteKey("record_flags", 0x03);
      c.byEntryFlags = byteKey("entry_flags", 0x01);
      out.rooms.push_back(r);
    }
    if (!error.empty()) return false;
  }
  for (const auto& r : out.rooms) {
    if (r.boundAccount.empty()) continue;
    const CServiceAccount* bound = out.FindAccount(r.boundAccount);
    if (!bound) {
      error = "room " + std::to_string(r.id) + ": bound_account names no account";
      return false;
    }
    // Whoever may enter the room receives its login data: it must not carry
    // administrator rights.
    if (IsAdminRole(bound->role)) {
      error = "room " + std::to_string(r.id) + ": bound_account must not be an administrator account";
      return false;
    }
  }
  if (out.rooms.empty()) {
    error = "the configuration has no [room N] section";
    return false;
  }
  return LoadEntryKeys(path, out, error);
}

const CServiceAccount* CServiceConfig::FindAccount(const std::string& name) const {
  for (const auto& a : accounts)
    if (a.name == name) return &a;
  return nullptr;
}

const CServiceRoom* CServiceConfig::FindRoom(DWORD id) const {
  for (const auto& r : rooms)
    if (r.id == id) return &r;
  return nullptr;
}
