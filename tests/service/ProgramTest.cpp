// The configuration file and the meeting-service program's command line.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <thread>

#include "ServiceTestUtil.h"

using namespace kztest;

namespace {

// Tests the service's configuration loader directly and its program by running the built
// executable. The loader tests write small ini texts to a temporary directory and check the parsed
// values or the error text, and one loads the configuration in the source tree. The program tests
// start a child process, read its exit code or output, and find the listening port there before a
// client logs in. That order matters because they pass port 0, which leaves the choice of port to
// the system. KZ_BIN_DIR in the environment overrides the built-in directory of the executable.
QString Bin() {
  return qEnvironmentVariable("KZ_BIN_DIR", KZ_BINARY_DIR "/bin") + "/meeting-service";
}

// Well-formed digest of 32 lower-case hex digits, so that a case using it is refused for its other
// key and not for the password.
const char* kDigest = "0123456789abcdef0123456789abcdef";

TEST(ServiceConfigTest, InvalidValuesAreRefusedWithAMessage) {
  struct {
    const char* what;
    std::string text;
    const char* mentions;
  } const cases[] = {
      {"no room", "[service]\nfull_wait_s = 5\n", "room"},
      {"clear-text password", "[room 1]\npassword_md5 = secret\n", "password_md5"},
      {"account without password", "[account a]\nrole = 1\n[room 1]\n", "password_md5"},
      {"room number not a number", "[room x]\n", "room number"},
      {"room number twice", "[room 1]\n[room 01]\n", "room number"},
      {"capacity out of range", "[room 1]\ncapacity = -3\n", "capacity"},
      {"capacity beyond the listing's field", "[room 1]\ncapacity = 65536\n", "capacity"},
      {"speaker maximum not a number", "[room 1]\nmax_speakers = many\n", "max_speakers"},
      {"bound to no account", "[room 1]\nbound_account = ghost\n", "bound_account"},
      {"bound to an administrator",
       std::string("[account boss]\nrole = 0\npassword_md5 = ") + kDigest +
           "\n[room 1]\nbound_account = boss\n",
       "bound_account"},
      {"trial in no room", "[service]\ntrial_room = 2\n[room 1]\n", "trial_room"},
      {"trial in a guarded room",
       std::string("[service]\ntrial_room = 1\n[room 1]\npassword_md5 = ") + kDigest + "\n", "trial_room"},
      {"department key", "[departments]\nzero = x\n[room 1]\n", "departments"},
      {"misspelt key", "[room 1]\n; guarded\n\npasword_md5 = 0123\n", "bad.ini:4: unknown key 'pasword_md5'"},
      {"key of another section", "[service]\ncapacity = 3\n[room 1]\n", "bad.ini:2: unknown key"},
      {"line without '='", "[room 1]\ncapacity 5\n", "bad.ini:2: line is not key = value"},
      {"misspelt section", "[room 1]\n[rom 2]\nname = x\n", "bad.ini:2: unknown section"},
      {"key before any section", "name = x\n[room 1]\n", "bad.ini:1: key outside a section"},
      {"header without ']'", "[room 1\n", "bad.ini:1: section header"},
  };
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QString path = dir.filePath("bad.ini");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(c.text.c_str());
    f.close();
    // Fresh for every case, so a message left by an earlier one cannot satisfy the search.
    CServiceConfig config;
    std::string error;
    EXPECT_FALSE(CServiceConfig::Load(path, config, error));
    EXPECT_NE(std::string::npos, error.find(c.mentions)) << error;
  }
  CServiceConfig config;
  std::string error;
  EXPECT_FALSE(CServiceConfig::Load(dir.filePath("missing.ini"), config, error));

  QFile good(dir.filePath("good.ini"));
  ASSERT_TRUE(good.open(QIODevice::WriteOnly));
  // Comments, blank lines and comments behind values are fine.
  good.write(QString("; demo\n\n[account Ann]\n  password_md5 = %1\n# rooms\n[Room 7]  ; the one\nName = Seven\n"
                     "password_md5 = %2\ncapacity = 100 ; ample\n[room 8]\ncapacity = 65535\n")
                 .arg(kDigest, QString(kDigest).toUpper())
                 .toUtf8());
  // Closing flushes what QFile still buffers; Load opens the file by name and could otherwise see
  // it incomplete.
  good.close();
  ASSERT_TRUE(CServiceConfig::Load(good.fileName(), config, error)) << error;
  // Rooms keep the order of the file: index 0 is room 7, index 1 is room 8. "[Room 7]" and "Name"
  // also show that sections and keys may be capitalised.
  ASSERT_EQ(2u, config.rooms.size());
  EXPECT_EQ(kDigest, config.rooms[0].passwordMd5);  // digests compare in lower case
  EXPECT_EQ(100, config.rooms[0].capacity);
  EXPECT_EQ(65535, config.rooms[1].capacity);  // large rooms are measured above 4,000
  // The file sets no max_speakers, so 4 is the default.
  EXPECT_EQ(4, WORD{config.rooms[0].config.wMaxSpeakers});
  ASSERT_NE(nullptr, config.FindAccount("Ann"));  // names keep their case
  // The file gives no id either; the first account gets 1001.
  EXPECT_EQ(1001u, config.FindAccount("Ann")->id);
}

TEST(ServiceConfigTest, TheDefaultConfigurationLoads) {
  CServiceConfig config;
  std::string error;
  ASSERT_TRUE(CServiceConfig::Load(KZ_SOURCE_DIR "/resources/meeting-service.ini", config, error)) << error;
  // The groups may overlap: a room with both a password and a bound account counts as guarded and
  // as bound, but a free room has neither.
  int free = 0, guarded = 0, bound = 0;
  for (const auto& r : config.rooms) {
    free += r.passwordMd5.empty() && r.boundAccount.empty();
    guarded += !r.passwordMd5.empty();
    bound += !r.boundAccount.empty();
  }
  EXPECT_GE(free, 1);
  EXPECT_GE(guarded, 1);
  EXPECT_GE(bound, 1);
}

// Exit code 2 stands for refused arguments, including a bot room that the loaded configuration
// lacks, and 1 for a configuration that cannot be read.
TEST(ServiceProgramTest, CommandLine) {
  struct {
    QStringList args;
    int exitCode;
  } const cases[] = {
      {{"--port", "abc"}, 2},
      {{"--port", "70000"}, 2},
      {{"--bots"}, 2},
      {{"--bots", "65536"}, 2},
      {{"--unknown"}, 2},
      {{"--help"}, 0},
      {{"--config", "/nonexistent/service.ini", "--port", "0"}, 1},
      {{"--config", ConfigPath(), "--port", "0", "--bots", "1", "--room", "999"}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    QProcess p;
    p.start(Bin(), c.args);
    ASSERT_TRUE(p.waitForFinished(kWaitMs));
    // Checked as well because the exit code means nothing after a crash.
    EXPECT_EQ(QProcess::NormalExit, p.exitStatus());
    EXPECT_EQ(c.exitCode, p.exitCode());
  }
}

TEST(ServiceProgramTest, BotsJoinTheRoom) {
  QProcess p;
  p.start(Bin(), {"--config", ConfigPath(), "--port", "0", "--bots", "3", "--room", "100"});
  ASSERT_TRUE(p.waitForStarted(kWaitMs));
  // Output may arrive in pieces, so it is gathered until the awaited text is complete.
  QByteArray out;
  while (!out.contains("bots joined") && p.waitForReadyRead(kWaitMs)) out += p.readAllStandardOutput();
  EXPECT_TRUE(out.contains("3 of 3 bots joined room 100")) << out.toStdString();
  auto match = QRegularExpression("127\\.0\\.0\\.1:(\\d+)").match(QString::fromUtf8(out));
  ASSERT_TRUE(match.hasMatch());
  TestClient me;
  ASSERT_EQ(CS_LOGIN_OK, me.Login(static_cast<WORD>(match.captured(1).toUInt()), 100, "me"));
  // Three bots and this client.
  EXPECT_EQ(4, me.Users()->GetUserCount());
  p.terminate();  // SIGTERM: an orderly stop
  ASSERT_TRUE(p.waitForFinished(kWaitMs));
  EXPECT_EQ(QProcess::NormalExit, p.exitStatus());
  EXPECT_EQ(0, p.exitCode());
  ASSERT_TRUE(me.WaitFor(OfType(CSMSG_CLOSED)));
}

// Times the threads of a process went to sleep and were woken (voluntary
// context switches), summed over its threads.
long long Wakeups(qint64 pid) {
  long long sum = 0;
  const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
  for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile status(tasks.filePath(tid + "/status"));
    // A thread can end between the listing and the opening; it is then skipped.
    if (!status.open(QIODevice::ReadOnly)) continue;
    // The prefix is 24 characters long, hence mid(24). Matching at the start of the line keeps out
    // the nonvoluntary counter.
    for (const QByteArray& line : status.readAll().split('\n'))
      if (line.startsWith("voluntary_ctxt_switches:")) sum += line.mid(24).trimmed().toLongLong();
  }
  return sum;
}

// A service with a participant in a room and nothing to do sleeps: its
// threads wake only for work (they polled every 50, 100 and 250 ms, some
// 20-30 wake-ups a second). Counted over two seconds, whatever the load.
TEST(ServiceProgramTest, AnIdleServiceDoesNotWake) {
  QProcess p;
  p.start(Bin(), {"--config", ConfigPath(), "--port", "0"});
  ASSERT_TRUE(p.waitForStarted(kWaitMs));
  QByteArray out;
  while (!out.contains("listening on") && p.waitForReadyRead(kWaitMs)) out += p.readAllStandardOutput();
  auto match = QRegularExpression("127\\.0\\.0\\.1:(\\d+)").match(QString::fromUtf8(out));
  ASSERT_TRUE(match.hasMatch()) << out.toStdString();
  // The client runs in the test's own process, so its threads are not in the count.
  TestClient me;
  ASSERT_EQ(CS_LOGIN_OK, me.Login(static_cast<WORD>(match.captured(1).toUInt()), 100, "me"));
  // What the login brought settles first.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  // The counters run from each thread's start, so only the difference of two readings tells about
  // the idle time.
  const long long before = Wakeups(p.processId());
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const long long woken = Wakeups(p.processId()) - before;
  EXPECT_LE(woken, 2) << "wake-ups of an idle service in two seconds";
  p.terminate();
  ASSERT_TRUE(p.waitForFinished(kWaitMs));
}

}  // namespace
