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
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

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

bool IsBlank(const std::string& line) {
  return line.find_first_not_of(" \t\r") == std::string::npos;
}

bool IsCommentLine(const std::string& line) {
  size_t p = line.find_first_not_of(" \t");
  return p != std::string::npos && (line[p] == ';' || line[p] == '#');
}

// SimpleIni keeps comments that precede a section or key; a comment block at
// the very end of the file has nothing to hang on, so it is carried over here.
std::string TrailingComments(const std::string& text) {
  size_t end = text.size();
  size_t blockStart = text.size();
  bool sawComment = false;
  while (end > 0) {
    size_t lineStart = text.rfind('\n', end - 1);
    lineStart = (lineStart == std::string::npos) ? 0 : lineStart + 1;
    std::string line = text.substr(lineStart, end - lineStart);
    if (!line.empty() && line.back() == '\n') line.pop_back();
    if (IsCommentLine(line)) {
      sawComment = true;
    } else if (!IsBlank(line)) {
      // Something that is neither comment nor blank precedes the block.
      if (!sawComment) return {};
      std::string tail = text.substr(blockStart);
      size_t first = tail.find_first_not_of("\r\n");
      return first == std::string::npos ? std::string() : tail.substr(first);
    }
    blockStart = lineStart;
    if (lineStart == 0) break;
    end = lineStart - 1;
  }
  // The whole file is comments: SimpleIni keeps it as the file comment.
  return {};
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

struct Loaded {
  CSimpleIniA ini{true /*utf8*/, true /*multi key*/, false /*multi line*/};
  std::string text;
  bool exists = false;
  bool failed = false;  // exists but could not be read or parsed: must not be written
};

void Load(const QString& file, Loaded& l) {
  l.ini.SetSpaces(false);
  l.ini.SetQuotes(false);
  ReadResult r = ReadWholeFile(file, l.text);
  l.exists = r == ReadResult::Read;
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

// Windows strips one pair of matching quotes around a value.
QString Unquote(const char* raw) {
  QString v = QString::fromUtf8(raw);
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
std::string Name(const QString& name) {
  return name.trimmed().toStdString();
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

bool Save(const QString& file, Loaded& l) {
  std::string out;
  if (l.ini.Save(out, false) < 0) return false;
  std::string tail = TrailingComments(l.text);
  if (!tail.empty()) {
    if (!out.empty() && out.back() != '\n') out += '\n';
    out += '\n';
    out += tail;
    if (out.back() != '\n') out += '\n';
  }
  return AtomicWrite(file, out);
}

}  // namespace

QString ReadString(const QString& file, const QString& section, const QString& key, const QString& def,
                   int capacity) {
  QString result = def;
  {
    std::lock_guard<std::mutex> lock(FileMutex(file));
    Loaded l;
    Load(file, l);
    const char* v = l.ini.GetValue(Name(section).c_str(), Name(key).c_str(), nullptr);
    if (v) result = Unquote(v);
  }
  if (capacity > 0 && result.size() > capacity - 1) {
    qsizetype n = capacity - 1;
    // Never keep half of a surrogate pair.
    if (n > 0 && result.at(n - 1).isHighSurrogate()) --n;
    result.truncate(n);
  }
  return result;
}

int ReadInt(const QString& file, const QString& section, const QString& key, int def) {
  const QString marker = QStringLiteral("\x01");
  QString v = ReadString(file, section, key, marker).trimmed();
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

bool WriteString(const QString& file, const QString& section, const QString& key, const QString& value) {
  if (!ValidName(section) || !ValidName(key)) return false;
  std::lock_guard<std::mutex> lock(FileMutex(file));
  Loaded l;
  Load(file, l);
  if (l.failed) return false;
  std::string v = EncodeValue(value);
  std::string sec = Name(section), k = Name(key);
  // An existing key keeps its spelling (and its place and comment).
  CSimpleIniA::TNamesDepend names;
  if (l.ini.GetAllKeys(sec.c_str(), names)) {
    SI_NoCase<char> less;
    for (const auto& e : names) {
      if (!less(e.pItem, k.c_str()) && !less(k.c_str(), e.pItem)) {
        k = e.pItem;
        break;
      }
    }
  }
  if (l.ini.SetValue(sec.c_str(), k.c_str(), v.c_str(), nullptr, true) < 0) return false;
  return Save(file, l);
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
  if (!l.ini.Delete(Name(section).c_str(), Name(key).c_str())) return true;
  return Save(file, l);
}

bool DeleteSection(const QString& file, const QString& section) {
  std::lock_guard<std::mutex> lock(FileMutex(file));
  Loaded l;
  Load(file, l);
  if (l.failed) return false;
  if (!l.exists) return true;
  if (!l.ini.Delete(Name(section).c_str(), nullptr)) return true;
  return Save(file, l);
}

QStringList Sections(const QString& file) {
  std::lock_guard<std::mutex> lock(FileMutex(file));
  Loaded l;
  Load(file, l);
  CSimpleIniA::TNamesDepend names;
  l.ini.GetAllSections(names);
  names.sort(CSimpleIniA::Entry::LoadOrder());
  QStringList out;
  for (const auto& e : names) {
    // SimpleIni files keys above the first section under the empty section.
    if (*e.pItem) out << QString::fromUtf8(e.pItem);
  }
  return out;
}

QStringList Keys(const QString& file, const QString& section) {
  std::lock_guard<std::mutex> lock(FileMutex(file));
  Loaded l;
  Load(file, l);
  CSimpleIniA::TNamesDepend names;
  if (!l.ini.GetAllKeys(Name(section).c_str(), names)) return {};
  names.sort(CSimpleIniA::Entry::LoadOrder());
  QStringList out;
  for (const auto& e : names) {
    QString k = QString::fromUtf8(e.pItem);
    // A key repeated in the file is one key (the first one is read).
    if (!out.contains(k, Qt::CaseInsensitive)) out << k;
  }
  return out;
}

}  // namespace kz::profile
