// The real kzclient against a meeting-service in this process: joins a room
// from the command line, keeps its password out of the log and the process
// list, lets one client run per data folder, and stops in order on SIGTERM.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "EntryFakes.h"
#include "service/MeetingService.h"

using fakes::WaitFor;

namespace {

// KZ_BIN_DIR, when set, wins over the path compiled in, so the same test can run against binaries
// elsewhere. A variable that is set but empty still wins and gives "/kzclient".
QString Bin(const char* name) {
  return qEnvironmentVariable("KZ_BIN_DIR", KZ_BINARY_DIR "/bin") + "/" + name;
}

// One client process with a data folder of its own. Two objects therefore never share a folder; a
// test that needs sharing copies the environment of an existing one.
struct Program {
  explicit Program(WORD port) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", home.path());
    // The command lines in these tests carry an address but no port, so the port the service got
    // reaches the client this way.
    env.insert("KZ_DS_PORT", QString::number(port));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
  }
  // A failed ASSERT leaves the test early with the client still running. It is killed and waited
  // for here, before the members go and the temporary folder is removed.
  ~Program() {
    if (process.state() != QProcess::NotRunning) {
      process.kill();
      process.waitForFinished(5000);
    }
  }
  void Start(const QStringList& args) { process.start(Bin("kzclient"), args); }
  // Reads the whole file anew on each call. A log that does not exist yet reads as empty, so
  // polling may begin before the client has created it.
  QString Log() const {
    QFile f(home.path() + "/OrlentaData/loglog/KZClient.log");
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  }
  // The wait also ends when the process does, so a client that dies early fails at once instead of
  // using up the timeout. The second look at the log then decides the result.
  bool WaitForLog(const QString& text, int ms = 20000) {
    return WaitFor([&] { return Log().contains(text) || process.state() == QProcess::NotRunning; }, ms) &&
           Log().contains(text);
  }
  QTemporaryDir home;
  QProcess process;
};

const char* const kSecret = "PwSecret8765";

}  // namespace

TEST(Program, JoinsFromTheCommandLineAndStopsInOrder) {
  CServiceConfig config;
  std::string error;
  ASSERT_TRUE(CServiceConfig::Load(KZ_SOURCE_DIR "/tests/app/entry-service.ini", config, error)) << error;
  CMeetingService service(std::move(config));
  ASSERT_TRUE(service.Start(0));

  Program first(service.Port());
  first.Start({QStringLiteral("kzclient://ip=127.0.0.1&name=first&pwd=%1&confid=1001&type=1").arg(kSecret)});
  ASSERT_TRUE(first.WaitForLog("meeting window shown")) << first.Log().toStdString()
                                                               << first.process.readAll().toStdString();
  // Start-up in its order, up to the meeting.
  const QString log = first.Log();
  // Each search starts where the previous step was found. A step that is missing or too early
  // gives -1, which fails, and the max keeps the old position so the later steps are still
  // checked.
  qsizetype at = 0;
  for (const char* step : {"日志库初始化成功", "数据保存目录", "协议版本", "客户端版本", "分辨率",
                           "media codecs built in", "entry: in meeting room 1001", "meeting window shown"}) {
    const qsizetype next = log.indexOf(QString::fromUtf8(step), at);
    EXPECT_GE(next, at) << step;
    at = std::max(at, next);
  }
  EXPECT_FALSE(log.contains(kSecret));
  // The password was part of the argument given at start, so this checks what the running process
  // shows now. Arguments are separated by NUL bytes here, which QByteArray searches past.
  QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(first.process.processId()));
  ASSERT_TRUE(cmdline.open(QIODevice::ReadOnly));
  EXPECT_FALSE(cmdline.readAll().contains(kSecret));

  // A second start on the same data folder asks the first forward and ends.
  QProcess second;
  second.setProcessEnvironment(first.process.processEnvironment());
  second.start(Bin("kzclient"), {"127.0.0.1", "second", "", "1001", "1"});
  ASSERT_TRUE(second.waitForFinished(15000));
  EXPECT_EQ(second.exitCode(), 0);
  EXPECT_EQ(first.process.state(), QProcess::Running);

  // Another data folder runs beside it.
  Program other(service.Port());
  other.Start({"127.0.0.1", "other", "", "1001", "1"});
  ASSERT_TRUE(other.WaitForLog("entry: in meeting room 1001")) << other.Log().toStdString();

  for (Program* p : {&first, &other}) {
    p->process.terminate();
    ASSERT_TRUE(p->process.waitForFinished(15000));
    // A process ended by the signal itself would report CrashExit; NormalExit means the client
    // handled SIGTERM and returned.
    EXPECT_EQ(p->process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p->process.exitCode(), 0);
    const QString end = p->Log();
    const qsizetype stopping = end.indexOf("client stopping");
    // Must stop the test on -1, since any position of the second text would pass the comparison
    // below.
    ASSERT_GE(stopping, 0);
    EXPECT_GT(end.indexOf("client stopped"), stopping);
  }
  service.Stop();
}

TEST(Program, WithClientExitALaterStartWaitsForTheFirstToEnd) {
  CServiceConfig config;
  std::string error;
  ASSERT_TRUE(CServiceConfig::Load(KZ_SOURCE_DIR "/tests/app/entry-service.ini", config, error)) << error;
  CMeetingService service(std::move(config));
  ASSERT_TRUE(service.Start(0));

  Program first(service.Port());
  first.Start({"127.0.0.1", "first", "", "1001", "1"});
  ASSERT_TRUE(first.WaitForLog("meeting window shown")) << first.Log().toStdString();
  QFile ini(first.home.path() + "/OrlentaData/Client.ini");
  ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
  QByteArray text = ini.readAll();
  ini.close();
  // Edited while the first client runs and before the later one starts. If the key is not in the
  // file, the text stays as it was.
  text.replace("clientexit=0", "clientexit=1");
  ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
  ini.write(text);
  ini.close();

  QProcess later;
  // Same data folder, hence the same log file: the entry line of the later client is the second
  // one counted in the log of the first.
  later.setProcessEnvironment(first.process.processEnvironment());
  later.setProcessChannelMode(QProcess::MergedChannels);
  later.start(Bin("kzclient"), {"127.0.0.1", "later", "", "1001", "1"});
  // Without this, a program that failed to start would also make the wait below return false.
  ASSERT_TRUE(later.waitForStarted(5000));
  // Still waiting while the first runs.
  EXPECT_FALSE(later.waitForFinished(2500));
  first.process.terminate();
  ASSERT_TRUE(first.process.waitForFinished(15000));
  // The later client goes on once the first has gone.
  EXPECT_TRUE(WaitFor([&] { return first.Log().count("entry: in meeting room 1001") == 2; }, 20000))
      << first.Log().toStdString();
  later.terminate();
  ASSERT_TRUE(later.waitForFinished(15000));
  EXPECT_EQ(later.exitCode(), 0);
  service.Stop();
}
