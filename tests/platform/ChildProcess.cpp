#include "platform/ChildProcess.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>
#include <cstdio>
#include <cstring>

#include "platform/core/Profile.h"
#include "platform/core/SingleInstance.h"

namespace kz::test {
namespace {

// write-ini <file> <section> <key> <value>
int WriteIni(const QStringList& a) {
  if (a.size() != 4) return 2;
  return profile::WriteString(a[0], a[1], a[2], a[3]) ? 0 : 1;
}

// write-ini-unprivileged <file> <section> <key> <value>: as write-ini, but as
// the unprivileged user "nobody" when started by root.
int WriteIniUnprivileged(const QStringList& a) {
  if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return 4;
  return WriteIni(a);
}

// write-file <path> <text>: writes text as it arrived in argv.
int WriteFile(const QStringList& a) {
  if (a.size() != 2) return 2;
  QFile f(a[0] + ".part");
  if (!f.open(QIODevice::WriteOnly)) return 1;
  f.write(a[1].toUtf8());
  f.close();
  return f.rename(a[0]) ? 0 : 1;
}

// hold-lock <folder>: takes the single-instance lock, says "LOCKED", and exits
// after a later start has asked it to come forward (or after a long while).
int HoldLock(const QStringList& a) {
  if (a.size() != 1) return 2;
  CSingleInstance instance(a[0], "Client");
  if (!instance.TryLock()) return 5;
  instance.SetActivateHandler([] {
    std::printf("ACTIVATED\n");
    std::fflush(stdout);
    QCoreApplication::exit(0);
  });
  std::printf("LOCKED\n");
  std::fflush(stdout);
  QTimer::singleShot(30000, [] { QCoreApplication::exit(4); });
  return QCoreApplication::exec();
}

// ask <folder>: a later start; 0 when the running client answered.
int Ask(const QStringList& a) {
  if (a.size() != 1) return 2;
  CSingleInstance instance(a[0], "Client");
  if (instance.TryLock()) return 5;
  return instance.AskRunningToComeForward(10000) ? 0 : 6;
}

}  // namespace

bool RunChildRole(int argc, char** argv, int* rc) {
  if (argc < 3 || std::strcmp(argv[1], "--child-role") != 0) return false;
  QCoreApplication app(argc, argv);
  QStringList args;
  for (int i = 3; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
  const QString role = QString::fromLocal8Bit(argv[2]);
  if (role == "write-ini") {
    *rc = WriteIni(args);
  } else if (role == "write-ini-unprivileged") {
    *rc = WriteIniUnprivileged(args);
  } else if (role == "write-file") {
    *rc = WriteFile(args);
  } else if (role == "hold-lock") {
    *rc = HoldLock(args);
  } else if (role == "ask") {
    *rc = Ask(args);
  } else {
    *rc = 3;
  }
  return true;
}

QString SelfPath() {
  return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

int RunChild(const QString& role, const QStringList& args, int timeout_ms) {
  QProcess p;
  p.setProcessChannelMode(QProcess::ForwardedChannels);
  p.start(SelfPath(), QStringList{QStringLiteral("--child-role"), role} + args);
  if (!p.waitForStarted(timeout_ms) || !p.waitForFinished(timeout_ms)) {
    p.kill();
    p.waitForFinished();
    return -1;
  }
  return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

}  // namespace kz::test
