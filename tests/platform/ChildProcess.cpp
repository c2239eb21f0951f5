#include "platform/ChildProcess.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <cstring>

#include "platform/core/Profile.h"

namespace kz::test {
namespace {

// write-ini <file> <section> <key> <value>
int WriteIni(const QStringList& a) {
  if (a.size() != 4) return 2;
  return profile::WriteString(a[0], a[1], a[2], a[3]) ? 0 : 1;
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
