#include "platform/core/Profile.h"

// SimpleIni is header-only here: byte strings kept as UTF-8, ASCII
// case-insensitive names.
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFileInfo>
#include <QStringDecoder>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Log.h"

namespace kz::profile {
namespace {

// One mutex per file so that two threads updating the same file do not lose
// each other's keys between read and rename.
std::mutex& FileMutex(const QString& file) {
  static std::mutex registryMutex;
  static std::map<QString, std::unique_ptr<std::mutex>> mutexes;
  QString key = QFileInfo(file).absoluteFilePath();
  std::lock_guard<std::mutex> lock(registryMutex);
  auto& slot = mutexes[key];
  if (!slot) slot = std::make_unique<std::mutex>();
  return *slot;
}

enum class ReadResult { Read, Missing, Failed };

// Only a missing file reads as empty; a file that exists but cannot be read
// (another user's, not a regular file, a read error) is a failure, so that a
// write never replaces it with the one new key.
ReadResult ReadWholeFile(const QString& file, std::string& out) {
  out.clear();
  // Non-blocking: a FIFO put in the file's place must not hang the caller.
  int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return errno == ENOENT ? ReadResult::Missing : ReadResult::Failed;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return ReadResult::Failed;
  }
  char buf[8192];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return ReadResult::Failed;
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return ReadResult::Read;
}

// A line that opens a section header but has no ']' before its end is no
// header. SimpleIni skips such a line but hands its text on as the section of
// the key that follows, a name that spans two lines and is written back as a
// different header. The line is made a comment instead: the keys below it
// belong to the section above, on every read and after every write, and the
// line's text survives a write.
void CommentOutBrokenHeaders(std::string& text) {
  auto isBreak = [](char c) { return c == '\n' || c == '\r'; };
  std::string out;
  out.reserve(text.size() + 16);
  size_t pos = 0;
  // The reader skips a UTF-8 byte order mark before the first line.
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    out.append(text, 0, 3);
    pos = 3;
  }
  while (pos < text.size()) {
    size_t end = pos;
    while (end < text.size() && !isBreak(text[end])) ++end;
    size_t first = text.find_first_not_of(" \t", pos);
    if (first < end && text[first] == '[' &&
        std::memchr(text.data() + first, ']', end - first) == nullptr)
      out += ';';
    while (end < text.size() && isBreak(text[end])) ++end;
    out.append(text, pos, end - pos);
    pos = end;
  }
  text.swap(out);
}

// UTF-8 text of the file to a string, a leading U+FEFF kept: it begins a
// value or a name as written (QString::fromUtf8 takes it for a byte order
// mark and drops it). The file's own mark is skipped before this.
QString Decode(std::string_view utf8) {
  QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
  return decoder.decode(QByteArrayView(utf8.data(), static_cast<qsizetype>(utf8.size())));
}

struct Loaded {
  CSimpleIniA ini{true /*utf8*/, true /*multi key*/, false /*multi line*/};
  std::string text;      // as the reader sees it (UTF-8, broken headers commented out)
  std::string original;  // the file's text in UTF-8, as it stands: what a write edits
  bool utf16 = false;    // the file is UTF-16LE with its byte order mark
  bool exists = false;
  bool failed = false;  // exists but could not be read or parsed: must not be written
};

constexpr char kUtf16Bom[] = "\xFF\xFE";

// Builds l from the file's bytes as read (r says how the read went).
void Parse(const QString& file, ReadResult r, Loaded& l) {
  l.ini.SetSpaces(false);
  l.ini.SetQuotes(false);
  l.exists = r == ReadResult::Read;
  // Windows reads a file that starts with the UTF-16LE byte order mark as UTF-16.
  if (l.text.size() >= 2 && l.text.compare(0, 2, kUtf16Bom) == 0) {
    l.utf16 = true;
    const auto units = static_cast<qsizetype>((l.text.size() - 2) / 2);
    QString decoded(units, Qt::Uninitialized);
    std::memcpy(decoded.data(), l.text.data() + 2, static_cast<std::size_t>(units) * 2);
    l.text = decoded.toStdString();
  }
  l.original = l.text;
  // The parser stops at a NUL byte; what follows one is still the file's
  // (and where a write may put a key), so the reader sees a blank there.
  std::replace(l.text.begin(), l.text.end(), '\0', ' ');
  CommentOutBrokenHeaders(l.text);
  if (r == ReadResult::Failed) {
    LOG_WARN("profile %s cannot be read: %s", file.toUtf8().constData(), std::strerror(errno));
    l.failed = true;
  } else if (l.exists && l.ini.LoadData(l.text) < 0) {
    LOG_WARN("profile %s could not be parsed", file.toUtf8().constData());
    l.failed = true;
    l.ini.Reset();
    l.ini.SetSpaces(false);
  }
}

void Load(const QString& file, Loaded& l) {
  const ReadResult r = ReadWholeFile(file, l.text);
  Parse(file, r, l);
}

// Reads parse the file only when its bytes differ from the last parse of it:
// the client reads many keys of the same few files at start, each read once
// parsed the whole file. The bytes are still read on every call, so a change
// by anyone (another process, an editor) is seen at once.
}  // namespace

struct Parsed {
  std::string bytes;
  Loaded loaded;
};

namespace {

std::shared_ptr<const Parsed> LoadForReading(const QString& file) {
  static std::mutex cacheMutex;
  static std::map<QString, std::shared_ptr<const Parsed>> cache;
  auto fresh = std::make_shared<Parsed>();
  const ReadResult r = ReadWholeFile(file, fresh->bytes);
  if (r == ReadResult::Read) {
    std::lock_guard<std::mutex> lock(cacheMutex);
    auto it = cache.find(file);
    if (it != cache.end() && it->second->bytes == fresh->bytes) return it->second;
  }
  fresh->loaded.text = fresh->bytes;
  Parse(file, r, fresh->loaded);
  if (r == ReadResult::Read && !fresh->loaded.failed) {
    std::lock_guard<std::mutex> lock(cacheMutex);
    // A handful of files in practice; the bound only keeps odd callers small.
    if (cache.size() >= 32) cache.clear();
    cache[file] = fresh;
  }
  return fresh;
}

// Windows strips one pair of matching quotes around a value.
QString Unquote(const char* raw) {
  QString v = Decode(raw);
  if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front())
    return v.mid(1, v.size() - 2);
  return v;
}

// Quotes a value that would otherwise not read back as written (surrounding
// white space is trimmed on read, surrounding quotes are stripped).
std::string EncodeValue(const QString& value) {
  QString v = value;
  // A line break in a value would start new lines of the file (and could
  // smuggle keys or sections into it).
  v.replace(u'\r', u' ').replace(u'\n', u' ');
  bool needQuotes = !v.isEmpty() && (v.front().isSpace() || v.back().isSpace());
  if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front()) needQuotes = true;
  if (needQuotes) v = u'"' + v + u'"';
  return v.toStdString();
}

// Names are compared without surrounding white space, as the file is read.
// Only blanks and tabs, as the parser trims them (a form feed is part of a name).
std::string Name(const QString& name) {
  const std::string s = name.toStdString();
  const std::size_t a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return {};
  return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

// A name that could not be read back as the same section or key.
bool ValidName(const QString& name) {
  QString n = name.trimmed();
  if (n.isEmpty() || n.front() == u';' || n.front() == u'#' || n.front() == u'[') return false;
  return !n.contains(u'\n') && !n.contains(u'\r') && !n.contains(u']') && !n.contains(u'=');
}

// Writes text to a temporary file beside file and renames it over file. New
// files are private to the user; an existing file keeps its mode.
bool AtomicWrite(const QString& file, const std::string& text) {
  QByteArray path = QFile::encodeName(QFileInfo(file).absoluteFilePath());
  QByteArray tmpl = path + ".XXXXXX";
  int fd = ::mkstemp(tmpl.data());  // mode 0600
  if (fd < 0) {
    LOG_WARN("profile %s: cannot create temporary file: %s", path.constData(), std::strerror(errno));
    return false;
  }
  struct stat st {};
  if (::stat(path.constData(), &st) == 0) ::fchmod(fd, st.st_mode & 07777);
  const char* p = text.data();
  size_t left = text.size();
  bool ok = true;
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  if (ok && ::fsync(fd) != 0) ok = false;
  if (::close(fd) != 0) ok = false;
  if (ok && ::rename(tmpl.constData(), path.constData()) != 0) ok = false;
  if (!ok) {
    LOG_WARN("profile %s: write failed: %s", path.constData(), std::strerror(errno));
    ::unlink(tmpl.constData());
  }
  return ok;
}

// --- writes: only the line a write touches changes ---------------------------

struct Line {
  std::size_t begin = 0, end = 0, next = 0;  // text, its end, after the line break
};

std::vector<Line> SplitLines(const std::string& t) {
  std::vector<Line> lines;
  std::size_t pos = t.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  while (pos < t.size()) {
    Line l;
    l.begin = pos;
    while (pos < t.size() && t[pos] != '\n' && t[pos] != '\r') ++pos;
    l.end = pos;
    if (pos < t.size() && t[pos] == '\r') ++pos;
    if (pos < t.size() && t[pos] == '\n' && (pos == l.end || t[pos - 1] == '\r')) ++pos;
    l.next = pos;
    lines.push_back(l);
  }
  return lines;
}

std::string Trim(const std::string& s) {
  const std::size_t a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return {};
  return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

bool SameName(const std::string& a, const std::string& b) {
  SI_NoCase<char> less;
  return !less(a.c_str(), b.c_str()) && !less(b.c_str(), a.c_str());
}

// The section a header line names (false for any other line, and for a '['
// line without its ']', which the reader does not take as a header either).
bool HeaderName(const std::string& t, const Line& l, std::string& name) {
  const std::string line = t.substr(l.begin, l.end - l.begin);
  const std::size_t first = line.find_first_not_of(" \t");
  if (first == std::string::npos || line[first] != '[') return false;
  const std::size_t close = line.find(']', first);
  if (close == std::string::npos) return false;
  name = Trim(line.substr(first + 1, close - first - 1));
  return true;
}

// The key a key line names, and where its '=' is.
bool KeyName(const std::string& t, const Line& l, std::string& name, std::size_t& eq) {
  const std::string line = t.substr(l.begin, l.end - l.begin);
  const std::size_t first = line.find_first_not_of(" \t");
  if (first == std::string::npos || line[first] == ';' || line[first] == '#' || line[first] == '[')
    return false;
  const std::size_t at = line.find('=');
  if (at == std::string::npos) return false;
  name = Trim(line.substr(0, at));
  eq = l.begin + at;
  return true;
}

// Where [section] key stands: every section of that name is searched in file
// order (the reader merges them); the first is where a new key goes.
struct Place {
  int header = -1;  // first header of the section
  int key = -1;     // the key's line
  std::size_t eq = 0;
  int lastKey = -1;     // last key line of the first section (else its header)
  int sectionEnd = -1;  // first line after the first section
};

Place Find(const std::string& t, const std::vector<Line>& lines, const std::string& section,
           const std::string& key) {
  // Names as the reader sees them (a NUL byte reads as a blank); positions are the same.
  std::string v = t;
  std::replace(v.begin(), v.end(), '\0', ' ');
  Place p;
  bool inside = false, inFirst = false;
  for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
    std::string name;
    std::size_t eq = 0;
    if (HeaderName(v, lines[i], name)) {
      if (inFirst) p.sectionEnd = i;
      inFirst = false;
      inside = SameName(name, section);
      if (inside && p.header < 0) {
        p.header = p.lastKey = i;
        inFirst = true;
      }
    } else if (inside && KeyName(v, lines[i], name, eq)) {
      if (inFirst) p.lastKey = i;
      if (p.key < 0 && SameName(name, key)) {
        p.key = i;
        p.eq = eq;
      }
    }
  }
  if (p.header >= 0 && p.sectionEnd < 0) p.sectionEnd = static_cast<int>(lines.size());
  return p;
}

// The line break the file uses (its first one), "\n" for a file without.
std::string LineBreak(const std::string& t, const std::vector<Line>& lines) {
  for (const Line& l : lines)
    if (l.next > l.end) return t.substr(l.end, l.next - l.end);
  return "\n";
}

// Inserts a whole line after line i (or at the start of the text for -1).
void InsertLineAfter(std::string& t, const std::vector<Line>& lines, int i, const std::string& text) {
  const std::string br = LineBreak(t, lines);
  std::size_t at;
  if (i < 0) {
    at = t.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  } else {
    at = lines[i].next;
    if (lines[i].next == lines[i].end) {  // the last line had no break of its own
      t.insert(at, br);
      at += br.size();
    }
  }
  t.insert(at, text + br);
}

bool Save(const QString& file, const Loaded& l, const std::string& text) {
  // A value written as it already stands changes nothing: no new file and no
  // wait for the disk (the client rewrites one such key at every start).
  if (l.exists && text == l.original) return true;
  if (!l.utf16) return AtomicWrite(file, text);
  const QString back = Decode(text);
  std::string bytes(kUtf16Bom, 2);
  bytes.append(reinterpret_cast<const char*>(back.utf16()), static_cast<std::size_t>(back.size()) * 2);
  return AtomicWrite(file, bytes);
}

}  // namespace

namespace {

QString ValueOf(const Parsed& parsed, const QString& section, const QString& key, const QString& def,
                int capacity) {
  QString result = def;
  const char* v = parsed.loaded.ini.GetValue(Name(section).c_str(), Name(key).c_str(), nullptr);
  if (v) result = Unquote(v);
  if (capacity > 0 && result.size() > capacity - 1) {
    qsizetype n = capacity - 1;
    // Never keep half of a surrogate pair.
    if (n > 0 && result.at(n - 1).isHighSurrogate()) --n;
    result.truncate(n);
  }
  return result;
}

int IntOf(const Parsed& parsed, const QString& section, const QString& key, int def) {
  const QString marker = QStringLiteral("\x01");
  QString v = ValueOf(parsed, section, key, marker, 0).trimmed();
  if (v == marker) return def;
  qsizetype i = 0;
  bool negative = false;
  if (i < v.size() && (v[i] == u'-' || v[i] == u'+')) negative = v[i++] == u'-';
  qsizetype digitsStart = i;
  long long n = 0;
  while (i < v.size() && v[i] >= u'0' && v[i] <= u'9') {
    if (n <= INT_MAX) n = n * 10 + (v[i].unicode() - u'0');
    ++i;
  }
  if (i == digitsStart) return def;
  if (negative) n = -n;
  if (n > INT_MAX) return INT_MAX;
  if (n < INT_MIN) return INT_MIN;
  return static_cast<int>(n);
}

std::shared_ptr<const Parsed> LockedLoad(const QString& file) {
  std::lock_guard<std::mutex> lock(FileMutex(file));
  return LoadForReading(file);
}

}  // namespace

QString ReadString(const QString& file, const QString& section, const QString& key, const QString& def,
                   int capacity) {
  return ValueOf(*LockedLoad(file), section, key, def, capacity);
}

int ReadInt(const QString& file, const QString& section, const QString& key, int def) {
  return IntOf(*LockedLoad(file), section, key, def);
}

Snapshot::Snapshot(const QString& file) : m_parsed(LockedLoad(file)) {}
Snapshot::~Snapshot() = default;

QString Snapshot::ReadString(const QString& section, const QString& key, const QString& def,
                             int capacity) const {
  return ValueOf(*m_parsed, section, key, def, capacity);
}

int Snapshot::ReadInt(const QString& section, const QString& key, int def) const {
  return IntOf(*m_parsed, section, key, def);
}

bool WriteString(const QString& file, const QString& section, const QString& key, const QString& value) {
  if (!ValidName(section) || !ValidName(key)) return false;
  std::lock_guard<std::mutex> lock(FileMutex(file));
  Loaded l;
  Load(file, l);
  if (l.failed) return false;
  const std::string v = EncodeValue(value), sec = Name(section), k = Name(key);
  std::string t = l.original;
  const std::vector<Line> lines = SplitLines(t);
  const Place p = Find(t, lines, sec, k);
  if (p.key >= 0) {
    // The key keeps its spelling and everything up to its '='.
    t.replace(p.eq + 1, lines[p.key].end - p.eq - 1, v);
  } else if (p.header >= 0) {
    InsertLineAfter(t, lines, p.lastKey, k + "=" + v);
  } else {
    InsertLineAfter(t, lines, static_cast<int>(lines.size()) - 1, "[" + sec + "]");
    const std::vector<Line> more = SplitLines(t);
    InsertLineAfter(t, more, static_cast<int>(more.size()) - 1, k + "=" + v);
  }
  return Save(file, l, t);
}

bool WriteInt(const QString& file, const QString& section, const QString& key, int value) {
  return WriteString(file, section, key, QString::number(value));
}

bool DeleteKey(const QString& file, const QString& section, const QString& key) {
  std::lock_guard<std::mutex> lock(FileMutex(file));
  Loaded l;
  Load(file, l);
  if (l.failed) return false;
  if (!l.exists) return true;
  std::string t = l.original;
  const std::vector<Line> lines = SplitLines(t);
  // Every line of the key goes (a repeated key would else come back on the next read).
  bool any = false;
  for (;;) {
    const std::vector<Line> lines = SplitLines(t);
    const Place p = Find(t, lines, Name(section), Name(key));
    if (p.key < 0) break;
    t.erase(lines[p.key].begin, lines[p.key].next - lines[p.key].begin);
    any = true;
  }
  return any ? Save(file, l, t) : true;
}

bool DeleteSection(const QString& file, const QString& section) {
  std::lock_guard<std::mutex> lock(FileMutex(file));
  Loaded l;
  Load(file, l);
  if (l.failed) return false;
  if (!l.exists) return true;
  std::string t = l.original;
  bool any = false;
  for (;;) {
    const std::vector<Line> lines = SplitLines(t);
    const Place p = Find(t, lines, Name(section), std::string());
    if (p.header < 0) break;
    const std::size_t to =
        p.sectionEnd < static_cast<int>(lines.size()) ? lines[p.sectionEnd].begin : t.size();
    t.erase(lines[p.header].begin, to - lines[p.header].begin);
    any = true;
  }
  return any ? Save(file, l, t) : true;
}

QStringList Sections(const QString& file) {
  std::lock_guard<std::mutex> lock(FileMutex(file));
  const auto parsed = LoadForReading(file);
  CSimpleIniA::TNamesDepend names;
  parsed->loaded.ini.GetAllSections(names);
  names.sort(CSimpleIniA::Entry::LoadOrder());
  QStringList out;
  for (const auto& e : names) {
    // SimpleIni files keys above the first section under the empty section.
    if (*e.pItem) out << Decode(e.pItem);
  }
  return out;
}

QStringList Keys(const QString& file, const QString& section) {
  std::lock_guard<std::mutex> lock(FileMutex(file));
  const auto parsed = LoadForReading(file);
  CSimpleIniA::TNamesDepend names;
  if (!parsed->loaded.ini.GetAllKeys(Name(section).c_str(), names)) return {};
  names.sort(CSimpleIniA::Entry::LoadOrder());
  QStringList out;
  for (const auto& e : names) {
    QString k = Decode(e.pItem);
    // A key repeated in the file is one key (the first one is read).
    if (!out.contains(k, Qt::CaseInsensitive)) out << k;
  }
  return out;
}

}  // namespace kz::profile
