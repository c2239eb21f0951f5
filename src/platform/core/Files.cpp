/*
 * Wraps POSIX file calls for QString paths, which are turned into the file system's byte encoding
 * before each call. Failures come back as false, -1 or an empty string, and no state is kept
 * between calls. Most checks follow symbolic links; removal looks at the link itself.
 */
#include "platform/core/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/core/Log.h"

namespace kz::file {
namespace {

QByteArray Native(const QString& path) {
  return QFile::encodeName(path);
}

// write may take fewer bytes than asked, so the pointer and count advance until nothing is left; a
// call interrupted by a signal is repeated.
bool WriteAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

}  // namespace

bool Exists(const QString& path) {
  struct stat st {};
  return !path.isEmpty() && ::stat(Native(path).constData(), &st) == 0;
}

bool IsFolder(const QString& path) {
  struct stat st {};
  return !path.isEmpty() && ::stat(Native(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool CreateFolderTree(const QString& path, unsigned mode) {
  if (path.isEmpty()) return false;
  const QString abs = QFileInfo(path).absoluteFilePath();
  // Walk from the root inwards, creating what is missing.
  qsizetype pos = 1;
  // For "/a/b" the search from 1 finds the slash at 2 and handles "/a"; the next, from 3, finds
  // none and handles the whole path.
  for (;;) {
    qsizetype slash = abs.indexOf(u'/', pos);
    const QString part = slash < 0 ? abs : abs.left(slash);
    if (!part.isEmpty() && !IsFolder(part)) {
      // EEXIST is tolerated because another process may create the folder after the check; if a
      // plain file holds the name, the final IsFolder returns false.
      if (::mkdir(Native(part).constData(), mode) != 0 && errno != EEXIST) {
        LOG_DEBUG("CreateDirectory %s fail: %s", Native(part).constData(), std::strerror(errno));
        return false;
      }
    }
    if (slash < 0) break;
    pos = slash + 1;
  }
  return IsFolder(abs);
}

bool CopyNoOverwrite(const QString& src, const QString& dst) {
  int in = ::open(Native(src).constData(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  struct stat st {};
  if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(in);
    return false;
  }
  // O_EXCL makes the existence test and the creation one atomic step.
  int out = ::open(Native(dst).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 0777);
  if (out < 0) {
    ::close(in);
    return false;
  }
  bool ok = true;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    if (!WriteAll(out, buf, static_cast<size_t>(n))) {
      ok = false;
      break;
    }
  }
  ::close(in);
  // close can report a delayed write error, so it counts towards the result.
  if (::close(out) != 0) ok = false;
  // Reached only when this call created dst, so an earlier file is never deleted.
  if (!ok) ::unlink(Native(dst).constData());
  return ok;
}

bool Remove(const QString& path) {
  const QByteArray p = Native(path);
  struct stat st {};
  if (path.isEmpty()) return false;
  if (::lstat(p.constData(), &st) != 0) return errno == ENOENT;
  return (S_ISDIR(st.st_mode) ? ::rmdir(p.constData()) : ::unlink(p.constData())) == 0;
}

qint64 FileSize(const QString& path) {
  struct stat st {};
  if (path.isEmpty() || ::stat(Native(path).constData(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return static_cast<qint64>(st.st_size);
}

QString ExecutableDir() {
  char buf[PATH_MAX];
  // readlink adds no terminating zero, hence the explicit length below.
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return QString();
  return QFileInfo(QFile::decodeName(QByteArray(buf, static_cast<int>(n)))).absolutePath();
}

}  // namespace kz::file
