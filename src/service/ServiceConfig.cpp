/*
 * Turns the meeting service's INI file into a CServiceConfig, or stops with one message. Load
 * first has CheckLines go through the raw text, so misspelt keys and stray lines are refused
 * before a value is looked up, then reads the service values, the departments, and the accounts
 * and rooms in one pass over the sections. Checks that link rooms to accounts wait until that pass
 * is over, because a room may stand above the account it names. The helpers share one error
 * string: number reading only records a problem there and carries on with the default, and Load
 * tests the string after each section.
 */
#include "service/ServiceConfig.h"

#include <QFile>
#include <QFileInfo>
#include <map>
#include <set>

#include "Common/StringConvert.h"
#include "platform/core/Profile.h"

namespace {

// A value without a comment behind it (";" or "#" after white space or right
// after "="), as the documented examples write them.
QString ReadValue(const QString& file, const QString& section, const QString& key, const QString& def = QString()) {
  // "8 ; seats" gives "8", since the ";" at index 2 follows a space, while "a;b" stays whole. A
  // value that begins with a marker comes back empty. Without a marker the value is returned as
  // read, so callers that need it trimmed do so themselves.
  QString v = kz::profile::ReadString(file, section, key, def);
  for (qsizetype i = 0; i < v.size(); ++i) {
    if ((v[i] == u';' || v[i] == u'#') && (i == 0 || v[i - 1].isSpace())) {
      v.truncate(i);
      return v.trimmed();
    }
  }
  return v;
}

std::string ToGBK(const QString& text) {
  CStringConvert conv;
  return conv.CStringToGBK(text);
}

// A missing or blank value gives def, which is not itself held to lo..hi. A bad value also gives
// def but sets error, so the caller must look at error before using the result; a later bad value
// replaces the message of an earlier one.
int ReadIntIn(const QString& file, const QString& section, const QString& key, int def, int lo, int hi,
              std::string& error) {
  QString raw = ReadValue(file, section, key);
  if (raw.trimmed().isEmpty()) return def;
  bool ok = false;
  // Base 0 lets the prefix choose the base: "0x80" is 128, and "010" is octal, 8.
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

// An empty or missing digest is accepted and leaves out empty; a caller that requires one tests
// for that itself. Upper-case digits are lowered first, because IsDigest takes lower case only.
bool ReadDigest(const QString& file, const QString& section, const QString& key, std::string& out,
                std::string& error) {
  out = ReadValue(file, section, key).trimmed().toLower().toStdString();
  if (!out.empty() && !IsDigest(out)) {
    error =
        QString("[%1] %2 must be 32 hex digits (the MD5 of the password)").arg(section, key).toStdString();
    return false;
  }
  return true;
}

// The keys each kind of section may hold. Any other key is refused, naming its
// line: a typo such as "pasword_md5" would otherwise leave a room open. A new
// key is added here together with the code that reads it (here or in
// ServiceEntryKeys.cpp).
const std::map<std::string, std::set<std::string>>& KnownKeys() {
  // Each kind SectionKind can return needs an entry here, except "departments", which CheckLines
  // passes over before its lookup: at() throws for a kind that is not in the map.
  static const std::map<std::string, std::set<std::string>> keys = {
      {"service",
       {"protocol_version", "full_wait_s", "probe_port", "trial_room", "update_md5", "update_url", "update_servers"}},
      {"account", {"id", "password_md5", "role", "dept"}},
      {"room",
       {"name", "password_md5", "admin_password_md5", "bound_account", "accounts", "capacity", "conf_type",
        "conf_subtype", "max_bitrate", "max_recv_video", "max_open_videos", "max_cameras", "max_monitor_videos",
        "max_video_width", "max_video_height", "max_speakers", "max_open_docs", "max_wb_pages", "share_flags",
        "record_flags", "entry_flags", "meeting_sounds", "server_records", "login_error"}},
  };
  return keys;
}

// The kind of a section ("room" for [room 7]); empty for an unknown one.
// [departments] holds department numbers as keys and is checked where it is read.
std::string SectionKind(const QString& name) {
  // The space in "account " and "room " is part of the match: after trimming, a bare [room] has
  // none left and counts as unknown.
  QString lower = name.trimmed().toLower();
  if (lower == "service") return "service";
  if (lower == "departments") return "departments";
  if (lower.startsWith("account ")) return "account";
  if (lower.startsWith("room ")) return "room";
  return {};
}

// Every line is blank, a comment, a section header or key = value, and every
// key is known for its section.
bool CheckLines(const QString& path, std::string& error) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    error = "cannot read " + path.toStdString() + ": " + file.errorString().toStdString();
    return false;
  }
  const QList<QByteArray> lines = file.readAll().split('\n');
  std::string kind;
  bool inSection = false;
  for (int i = 0; i < lines.size(); ++i) {
    QString line = QString::fromUtf8(lines[i]).trimmed();
    // A byte order mark left in front would hide the "[" or ";" that the tests below look for at
    // the start of the line.
    if (i == 0 && line.startsWith(QChar(0xFEFF))) line = line.mid(1).trimmed();
    // Returns false every time, so a check can report and leave in one statement; i + 1 because
    // editors count lines from 1.
    auto fail = [&](const QString& what) {
      error = QString("%1:%2: %3").arg(path).arg(i + 1).arg(what).toStdString();
      return false;
    };
    if (line.isEmpty() || line.startsWith(';') || line.startsWith('#')) continue;
    if (line.startsWith('[')) {
      qsizetype close = line.indexOf(']');
      if (close < 0) return fail("section header without ']'");
      QString name = line.mid(1, close - 1);
      kind = SectionKind(name);
      if (kind.empty()) return fail("unknown section [" + name + "]");
      inSection = true;
      continue;
    }
    // The first "=" separates key and value, so a value may contain further ones.
    qsizetype eq = line.indexOf('=');
    if (eq < 0) return fail("line is not key = value: " + line);
    if (!inSection) return fail("key outside a section");
    std::string key = line.left(eq).trimmed().toLower().toStdString();
    // Has to come before the lookup below, which would throw for this kind. Load checks these keys
    // as numbers.
    if (kind == "departments") continue;
    const auto& known = KnownKeys().at(kind);
    if (!known.count(key)) return fail(QString("unknown key '%1' in a [%2] section").arg(QString::fromStdString(key), QString::fromStdString(kind)));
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

// Differences are gathered with XOR and OR over the whole length instead of stopping at the first
// one. Two strings of length zero compare equal, so whether a password is set at all is for the
// caller to decide.
bool DigestsEqual(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;  // digests are all 32 digits: the length tells nothing
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

bool CServiceConfig::Load(const QString& path, CServiceConfig& out, std::string& error) {
  // Clears what an earlier load left. After a failure out holds the defaults and whatever was read
  // up to that point, so it is meaningful only when Load returns true.
  out = CServiceConfig();
  error.clear();
  if (!QFileInfo(path).isFile()) {
    error = "configuration file not found: " + path.toStdString();
    return false;
  }
  if (!CheckLines(path, error)) return false;
  out.protocolVersion = ReadValue(path, "service", "protocol_version").trimmed().toStdString();
  if (out.protocolVersion.size() > 11) {
    error = "[service] protocol_version is longer than 11 characters";
    return false;
  }
  // A number out of range here does not stop the load at once; the test of error at the end of the
  // section loop does.
  out.fullWaitSeconds = ReadIntIn(path, "service", "full_wait_s", 60, 0, 65535, error);
  out.probePort = ReadIntIn(path, "service", "probe_port", 0, 0, 65535, error);
  out.trialRoom = static_cast<DWORD>(ReadIntIn(path, "service", "trial_room", 0, 0, 0x7FFFFFFF, error));

  for (const QString& key : kz::profile::Keys(path, "departments")) {
    ST_DEPT_ITEM d;
    bool ok = false;
    d.nDeptID = key.toInt(&ok);
    if (!ok || d.nDeptID <= 0) {
      error = "[departments] keys are department numbers above 0";
      return false;
    }
    // The file has no way to give a parent, so the departments form a flat list.
    d.nParentID = -1;
    std::string name = ToGBK(ReadValue(path, "departments", key));
    CopyGBK(d.szName, sizeof(d.szName), name.c_str());
    out.depts.push_back(d);
  }

  std::set<DWORD> accountIds, roomIds;
  // The id for the next account without an id key. Two such accounts get 1001 and 1002; an
  // explicit 2000 moves the counter to 2001, and an explicit 5 after that leaves it at 2001. An
  // explicit id further down that equals one already handed out is refused as used twice.
  DWORD nextAccountId = 1001;
  for (const QString& section : kz::profile::Sections(path)) {
    // Lower case serves only to recognise the kind; names are cut from section itself and keep
    // their spelling.
    QString lower = section.toLower();
    if (lower.startsWith("account ")) {
      CServiceAccount a;
      a.name = ToGBK(section.mid(8).trimmed());
      // The limit counts GBK bytes, not characters, so it is tested after the conversion.
      if (a.name.empty() || a.name.size() > 63) {
        error = "[" + section.toStdString() + "]: account name must have 1 to 63 bytes";
        return false;
      }
      a.id = static_cast<DWORD>(
          ReadIntIn(path, section, "id", static_cast<int>(nextAccountId), 1, 0x7FFFFFFF, error));
      if (!ReadDigest(path, section, "password_md5", a.passwordMd5, error)) return false;
      // Unlike a room, an account cannot go without a password.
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
      // The order matters: the number enters roomIds only once it has parsed and is not 0. The set
      // holds numbers, not titles, so [room 7] and [room 07] collide.
      if (!ok || r.id == 0 || !roomIds.insert(r.id).second) {
        error = "[" + section.toStdString() + "]: room number must be a unique number above 0";
        return false;
      }
      // Without a name key the section title, such as "room 7", becomes the name. A name over 63
      // bytes is shortened, where an account name of that length is refused.
      r.name = ToGBK(ReadValue(path, section, "name", section));
      if (r.name.size() > 63) r.name.resize(static_cast<std::size_t>(CutGBK(r.name.c_str(), 63)));
      if (!ReadDigest(path, section, "password_md5", r.passwordMd5, error)) return false;
      if (!ReadDigest(path, section, "admin_password_md5", r.adminPasswordMd5, error)) return false;
      r.boundAccount = ToGBK(ReadValue(path, section, "bound_account").trimmed());
      // SkipEmptyParts drops only parts of no length; the test below also drops those made of
      // spaces, so "a, ,b" gives two names.
      for (const QString& a :
           ReadValue(path, section, "accounts").split(',', Qt::SkipEmptyParts))
        if (!a.trimmed().isEmpty()) r.accounts.push_back(ToGBK(a.trimmed()));
      // Up to what the room listing's capacity field holds; the service seats
      // at most as many as it has user ids, and refuses the rest as full.
      r.capacity = ReadIntIn(path, section, "capacity", 100, 0, kMaxRoomCapacity, error);
      // Refers into the local r, so every setting has to be written before r is copied into
      // out.rooms.
      ST_ROOM_CONFIG& c = r.config;
      // The range test precedes the cast, so 256 is reported as an error instead of wrapping to 0.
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
      // Meeting sounds allowed: bit 5 of the configuration's byte 24.
      if (ReadIntIn(path, section, "meeting_sounds", 0, 0, 1, error) != 0) c.reserved24 |= 0x20;
      out.rooms.push_back(r);
    }
    // Ends the load for any number that ReadIntIn refused, in this section or in the values read
    // before the loop.
    if (!error.empty()) return false;
  }
  // Runs after all sections are read, so bound_account may name an account from anywhere in the
  // file.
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
  // The trial admits anyone without a password: only into a room that has none.
  if (out.trialRoom != 0) {
    const CServiceRoom* trial = out.FindRoom(out.trialRoom);
    if (!trial || !trial->passwordMd5.empty() || !trial->boundAccount.empty()) {
      error = "[service] trial_room must name a room without password_md5 and bound_account";
      return false;
    }
  }
  // Comes last because it works on the rooms already in out; its result and message become those
  // of Load.
  return LoadEntryKeys(path, out, error);
}

// Compares GBK bytes exactly, case included, and gives the first match or nullptr. The pointer
// leads into the accounts vector and is invalid once that vector reallocates or the configuration
// is loaded again.
const CServiceAccount* CServiceConfig::FindAccount(const std::string& name) const {
  for (const auto& a : accounts)
    if (a.name == name) return &a;
  return nullptr;
}

// Load admits each number once and never 0, so at most one loaded room matches and 0 finds none.
// The pointer lasts only as long as the rooms vector stays unchanged.
const CServiceRoom* CServiceConfig::FindRoom(DWORD id) const {
  for (const auto& r : rooms)
    if (r.id == id) return &r;
  return nullptr;
}
