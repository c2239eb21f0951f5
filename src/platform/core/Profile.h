// INI profile functions with the semantics of the Windows profile API, over
// SimpleIni: section and key names are case-insensitive, the file is re-read on
// every call. A write replaces, adds or removes only its own line and keeps
// every other byte of the file (comments, lines without '=', text above the
// first section, repeated keys). A file that starts with the UTF-16LE byte
// order mark is read as UTF-16 and written back so. Writes are atomic (temp
// file + rename) and new files are created with mode 0600.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>

namespace kz::profile {

// Value of [section] key, or def when the file, section or key is missing.
// capacity counts characters including the terminator as in the Windows API:
// a non-zero capacity cuts the result to capacity - 1 characters.
QString ReadString(const QString& file, const QString& section, const QString& key,
                   const QString& def = QString(), int capacity = 0);

// Integer value: leading digits (with sign) of the value, def when missing or
// when the value does not start with a number.
int ReadInt(const QString& file, const QString& section, const QString& key, int def);

// Writes a key (creating file and section as needed). false when the file
// cannot be written, or exists and cannot be read (it is then left alone).
bool WriteString(const QString& file, const QString& section, const QString& key,
                 const QString& value);
bool WriteInt(const QString& file, const QString& section, const QString& key, int value);

bool DeleteKey(const QString& file, const QString& section, const QString& key);
bool DeleteSection(const QString& file, const QString& section);

// The file as it stands now, for reading many keys of it at once (one read
// and one consistent view instead of one read per key). Reads give what the
// functions above give for the file at the moment the snapshot was taken.
struct Parsed;

class Snapshot {
 public:
  explicit Snapshot(const QString& file);
  ~Snapshot();
  QString ReadString(const QString& section, const QString& key, const QString& def = QString(),
                     int capacity = 0) const;
  int ReadInt(const QString& section, const QString& key, int def) const;

 private:
  std::shared_ptr<const Parsed> m_parsed;
};

// Names in file order.
QStringList Sections(const QString& file);
QStringList Keys(const QString& file, const QString& section);

}  // namespace kz::profile
