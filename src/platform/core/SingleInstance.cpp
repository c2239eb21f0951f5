#include "platform/core/SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <cerrno>
#include <cstring>

#include "platform/core/Log.h"

namespace kz {
namespace {

const QByteArray kRequest = "KZ-COME-FORWARD\n";
const QByteArray kAnswer = "OK\n";
// sun_path holds 108 bytes; keep a margin.
constexpr int kMaxSocketPath = 100;

}  // namespace

CSingleInstance::CSingleInstance(const QString& folder, const QString& name)
    : m_folder(QFileInfo(folder).absoluteFilePath()),
      m_name(name),
      m_handler(std::make_shared<std::function<void()>>()) {}

CSingleInstance::~CSingleInstance() {
  if (m_server) {
    m_server->close();  // removes the socket file
    m_server.reset();
  }
  if (m_lockFd >= 0) ::close(m_lockFd);  // releases the lock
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
  QLocalServer::removeServer(socketPath);
  m_server = std::make_unique<QLocalServer>();
  m_server->setSocketOptions(QLocalServer::UserAccessOption);
  if (!m_server->listen(socketPath)) {
    LOG_WARN("cannot listen on %s: %s", QFile::encodeName(socketPath).constData(),
             m_server->errorString().toUtf8().constData());
    m_server.reset();
    return true;  // still the only client, just not reachable
  }
  QLocalServer* server = m_server.get();
  auto handler = m_handler;
  QObject::connect(server, &QLocalServer::newConnection, server, [server, handler] {
    while (QLocalSocket* s = server->nextPendingConnection()) {
      QObject::connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
      QObject::connect(s, &QLocalSocket::readyRead, s, [s, handler] {
        if (!s->canReadLine()) {
          if (s->bytesAvailable() > kRequest.size()) s->abort();  // not one of ours
          return;
        }
        const QByteArray line = s->readLine(kRequest.size() + 1);
        if (line == kRequest) {
          s->write(kAnswer);
          s->flush();
          if (*handler) (*handler)();
        }
        s->disconnectFromServer();
      });
    }
  });
  return true;
}

void CSingleInstance::SetActivateHandler(std::function<void()> handler) {
  *m_handler = std::move(handler);
}

bool CSingleInstance::AskRunningToComeForward(int timeout_ms) const {
  const QString socketPath = SocketPath();
  QDeadlineTimer deadline(timeout_ms);
  // The running client may have taken the lock but not be listening yet.
  for (;;) {
    QLocalSocket s;
    s.connectToServer(socketPath);
    if (s.waitForConnected(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())))) {
      s.write(kRequest);
      if (!s.waitForBytesWritten(static_cast<int>(std::max<qint64>(1, deadline.remainingTime()))))
        return false;
      while (!s.canReadLine()) {
        if (deadline.hasExpired() ||
            !s.waitForReadyRead(static_cast<int>(std::max<qint64>(1, deadline.remainingTime()))))
          return false;
      }
      return s.readLine(16) == kAnswer;
    }
    if (deadline.hasExpired()) return false;
    QThread::msleep(50);
  }
}

}  // namespace kz
