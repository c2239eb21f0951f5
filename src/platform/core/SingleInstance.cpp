#include "platform/core/SingleInstance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/core/Log.h"

namespace kz {
namespace {

const QByteArray kRequest = "KZ-COME-FORWARD\n";
const QByteArray kAnswer = "OK\n";
// sun_path holds 108 bytes; keep a margin for the name the socket is first
// bound under (up to 7 bytes longer).
constexpr int kMaxSocketPath = 100;

bool Address(const QByteArray& path, sockaddr_un* addr) {
  std::memset(addr, 0, sizeof(*addr));
  addr->sun_family = AF_UNIX;
  if (path.isEmpty() || path.size() >= static_cast<qsizetype>(sizeof(addr->sun_path))) return false;
  std::memcpy(addr->sun_path, path.constData(), static_cast<std::size_t>(path.size()));
  return true;
}

// Listens on `path`, reachable by this user only: bound under a private name,
// made owner-only, then moved into place, so that nobody can connect while
// the socket still has the default mode. -1 on failure (errno kept).
int Listen(const QByteArray& path) {
  const QByteArray temporary = path + '.' + QByteArray::number(static_cast<qint64>(::getpid()), 16);
  sockaddr_un addr{};
  if (!Address(temporary, &addr)) {
    errno = ENAMETOOLONG;
    return -1;
  }
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  ::unlink(temporary.constData());
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) != 0 ||
      ::chmod(temporary.constData(), S_IRUSR | S_IWUSR) != 0 || ::listen(fd, 8) != 0 ||
      ::rename(temporary.constData(), path.constData()) != 0) {
    const int error = errno;
    ::unlink(temporary.constData());
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

// One connection of a later start: it sends its request line, gets the
// answer, and is closed; anything else is closed unanswered.
void Serve(int fd, QObject* owner, std::shared_ptr<std::function<void()>> handler) {
  auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, owner);
  // Closed with its watcher, also when the listener goes first.
  QObject::connect(notifier, &QObject::destroyed, [fd] { ::close(fd); });
  auto received = std::make_shared<QByteArray>();
  QObject::connect(notifier, &QSocketNotifier::activated, notifier, [fd, notifier, received, handler] {
    char buffer[64];
    const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    bool answer = false;
    if (n > 0) {
      received->append(buffer, n);
      const qsizetype end = received->indexOf('\n');
      if (end < 0 && received->size() <= kRequest.size()) return;  // the rest is on its way
      answer = end >= 0 && received->left(end + 1) == kRequest;
    }
    notifier->setEnabled(false);
    if (answer) {
      [[maybe_unused]] const ssize_t sent = ::send(fd, kAnswer.constData(), kAnswer.size(), MSG_NOSIGNAL);
    }
    notifier->deleteLater();
    if (answer && *handler) (*handler)();
  });
}

}  // namespace

CSingleInstance::CSingleInstance(const QString& folder, const QString& name)
    : m_folder(QFileInfo(folder).absoluteFilePath()),
      m_name(name),
      m_handler(std::make_shared<std::function<void()>>()) {}

CSingleInstance::~CSingleInstance() {
  Release();
}

void CSingleInstance::Release() {
  // The socket goes before the lock: once the lock is free, the path may be
  // a later client's.
  if (m_listenFd >= 0) {
    m_listener.reset();  // its open connections close with it
    ::close(m_listenFd);
    ::unlink(QFile::encodeName(m_listenPath).constData());
    m_listenFd = -1;
  }
  if (m_lockFd >= 0) ::close(m_lockFd);  // releases the lock
  m_lockFd = -1;
}

QString CSingleInstance::LockPath() const {
  return m_folder + u'/' + m_name + QStringLiteral(".lock");
}

QString CSingleInstance::SocketPath() const {
  QString path = m_folder + u'/' + m_name + QStringLiteral(".sock");
  if (QFile::encodeName(path).size() < kMaxSocketPath) return path;
  // A deep data folder: a name derived from it in the runtime folder.
  QString base = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (base.isEmpty() || !QFileInfo(base).isDir()) base = QDir::tempPath();
  const QByteArray hash = QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha1).toHex().left(24);
  return base + QStringLiteral("/kz-") + QString::fromLatin1(hash) + QStringLiteral(".sock");
}

bool CSingleInstance::TryLock() {
  if (m_lockFd >= 0) return true;
  const QByteArray lockPath = QFile::encodeName(LockPath());
  QDir().mkpath(m_folder);
  int fd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    // Refusing to start because of an unwritable folder would lock the user
    // out; run unguarded instead.
    LOG_WARN("cannot open lock file %s: %s", lockPath.constData(), std::strerror(errno));
    return true;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  m_lockFd = fd;
  const QByteArray pid = QByteArray::number(static_cast<qint64>(::getpid())) + '\n';
  if (::ftruncate(fd, 0) == 0 && ::write(fd, pid.constData(), pid.size()) < 0) {
    // The pid is only informative.
  }

  // Holding the lock, any socket left at the path is a dead client's.
  const QString socketPath = SocketPath();
  const QByteArray encoded = QFile::encodeName(socketPath);
  ::unlink(encoded.constData());
  const int listenFd = Listen(encoded);
  if (listenFd < 0) {
    LOG_WARN("cannot listen on %s: %s", encoded.constData(), std::strerror(errno));
    return true;  // still the only client, just not reachable
  }
  m_listenFd = listenFd;
  m_listenPath = socketPath;
  m_listener = std::make_unique<QSocketNotifier>(listenFd, QSocketNotifier::Read);
  QSocketNotifier* listener = m_listener.get();
  auto handler = m_handler;
  QObject::connect(listener, &QSocketNotifier::activated, listener, [listenFd, listener, handler] {
    for (;;) {
      const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) return;
      Serve(fd, listener, handler);
    }
  });
  return true;
}

void CSingleInstance::SetActivateHandler(std::function<void()> handler) {
  *m_handler = std::move(handler);
}

bool CSingleInstance::AskRunningToComeForward(int timeout_ms) const {
  sockaddr_un addr{};
  if (!Address(QFile::encodeName(SocketPath()), &addr)) return false;
  QDeadlineTimer deadline(timeout_ms);
  auto remaining = [&] { return static_cast<int>(std::max<qint64>(1, deadline.remainingTime())); };
  // The running client may have taken the lock but not be listening yet.
  for (;;) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) == 0) {
      bool answered = false;
      if (::send(fd, kRequest.constData(), kRequest.size(), MSG_NOSIGNAL) == kRequest.size()) {
        QByteArray got;
        while (!got.contains('\n') && got.size() < 16 && !deadline.hasExpired()) {
          pollfd p{fd, POLLIN, 0};
          const int ready = ::poll(&p, 1, remaining());
          if (ready < 0 && errno == EINTR) continue;
          if (ready <= 0) break;
          char buffer[16];
          const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
          if (n <= 0) break;
          got.append(buffer, n);
        }
        answered = got == kAnswer;
      }
      ::close(fd);
      return answered;
    }
    ::close(fd);
    if (deadline.hasExpired()) return false;
    QThread::msleep(50);
  }
}

}  // namespace kz
