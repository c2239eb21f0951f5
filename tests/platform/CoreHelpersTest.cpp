/*
 * Checks the helpers a client process rests on: clocks, cleaning of outside text, logging, file
 * operations, starting programs, the single-instance lock and the decision whether a session bus
 * can be launched. Tests that touch the disk work in temporary folders. Where a second process is
 * needed, the program starts itself again in a child role and judges it by its output, its files
 * or its exit code. A running instance answers requests from its event loop, so when this process
 * has to answer, it pumps the loop while a thread or a child does the asking.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "platform/ChildProcess.h"
#include "support/Pump.h"
#include "platform/core/Files.h"
#include "platform/core/Log.h"
#include "platform/core/SessionBus.h"
#include "platform/core/OutsideText.h"
#include "platform/core/Process.h"
#include "platform/core/SingleInstance.h"
#include "platform/core/Tick.h"

namespace kz {
namespace {

using kz::test::PumpUntil;

// Child processes get longer than the usual limit to start and answer.
constexpr int kChildLimitMs = 15000;

QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void Write(const QString& path, const QByteArray& data) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(data);
}

// The mask leaves at most 0777, so the 0xFFFF of a failed stat() cannot equal an expected mode.
unsigned Mode(const QString& path) {
  struct stat st {};
  return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 0777) : 0xFFFF;
}

TEST(TickTest, ThirtyTwoBitCounterIsLowPartOfSixtyFourBitClock) {
  for (int i = 0; i < 100; ++i) {
    // The 32-bit readings lie between two 64-bit ones, so their distance from the first cannot
    // exceed the whole span. With before = 0xFFFFFFFF and tick = 1 the unsigned difference is 2; a
    // reading from before the start would wrap to a huge number and fail.
    const UINT64 before = GetTickCount64();
    const DWORD tick = GetTickCount();
    const DWORD mm = timeGetTime();
    const UINT64 after = GetTickCount64();
    ASSERT_LE(before, after);
    // Unsigned differences stay correct across the 32-bit wrap.
    EXPECT_LE(static_cast<DWORD>(tick - static_cast<DWORD>(before)), static_cast<DWORD>(after - before));
    EXPECT_LE(static_cast<DWORD>(mm - tick), static_cast<DWORD>(after - before));
  }
}

TEST(OutsideTextTest, ControlCharactersEscapedForLogsAndStrippedFromNames) {
  struct {
    const char* in;
    const char* escaped;
    const char* stripped;
  } cases[] = {
      {"plain", "plain", "plain"},
      {"a\nb", "a\\nb", "ab"},
      {"a\r\n[JoinConfHander.cpp:1] <x>", "a\\r\\n[JoinConfHander.cpp:1] <x>", "a[JoinConfHander.cpp:1] <x>"},
      {"t\tab\x1b[2Jdel\x7f", "t\\tab\\x1B[2Jdel\\x7F", "tab[2Jdel"},
      {"\xe5\xbc\xa0\xe4\xb8\x89", "\xe5\xbc\xa0\xe4\xb8\x89", "\xe5\xbc\xa0\xe4\xb8\x89"},  // UTF-8 stays
      {"c1\xc2\x85x", "c1\xc2\x85x", "c1x"},  // NEL: one character, a control
  };
  // Escaping works on bytes and stripping on characters. That is why U+0085, two bytes in UTF-8,
  // passes the escaping untouched but is stripped.
  for (const auto& c : cases) {
    EXPECT_EQ(EscapeControlBytes(c.in), c.escaped) << c.in;
    EXPECT_EQ(StripControlChars(QString::fromUtf8(c.in)), QString::fromUtf8(c.stripped)) << c.in;
    char16_t field[8];
    // Seven characters leave room for the terminator. The field is filled with 0xFFFF first, to
    // show how far the in-place version writes: of an "a", a line break and a "b" it keeps 2
    // characters, and places 2 to 7 must all become 0.
    const QString in = QString::fromUtf8(c.in).left(7);
    std::fill(std::begin(field), std::end(field), u'\xFFFF');
    for (qsizetype i = 0; i < in.size(); ++i) field[i] = in[i].unicode();
    field[in.size()] = 0;
    StripControlChars(field);
    const QString kept = StripControlChars(in);
    EXPECT_EQ(QString::fromUtf16(field), kept) << c.in;
    for (qsizetype i = kept.size(); i < 8; ++i) EXPECT_EQ(field[i], 0) << c.in << " at " << i;
  }
}

TEST(LogTest, AValueWithLineBreaksStaysOnItsOwnLine) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString log = dir.filePath("KZClient.log");
  Write(dir.filePath("log.properties"),
        "log4cpp.rootCategory=DEBUG, f\n"
        "log4cpp.appender.f=FileAppender\n"
        "log4cpp.appender.f.fileName=" +
            QFile::encodeName(log) +
            "\n"
            "log4cpp.appender.f.layout=PatternLayout\n"
            "log4cpp.appender.f.layout.ConversionPattern=%p %m%n\n");
  ASSERT_TRUE(log::Configure(dir.filePath("log.properties")));
  // The pattern ends a record with a line break, so a raw break inside the value would start a
  // line that looks like a record of its own.
  LOG_INFO("name=%s", "eve\n[CommandLine.cpp:86] <命令行参数：forged>\r");
  // Shut down before reading, so that the file is complete. __LINE__ - 2 points at the LOG_INFO
  // statement, so nothing may be inserted between it and the comparison.
  log::Shutdown();
  EXPECT_EQ(ReadAll(log), "INFO [CoreHelpersTest.cpp:" + QByteArray::number(__LINE__ - 2) +
                              "] <name=eve\\n[CommandLine.cpp:86] <命令行参数：forged>\\r>\n");
}

TEST(FilesTest, CreateFolderTree) {
  QTemporaryDir dir;
  const QString deep = dir.filePath("a/b/c");
  EXPECT_TRUE(file::CreateFolderTree(deep));
  EXPECT_TRUE(file::IsFolder(deep));
  // The folders made on the way are private to the user as well, not just the last one.
  for (const char* sub : {"a", "a/b", "a/b/c"}) EXPECT_EQ(Mode(dir.filePath(sub)), 0700u) << sub;
  EXPECT_TRUE(file::CreateFolderTree(deep));  // existing: still true
  EXPECT_TRUE(file::CreateFolderTree(dir.filePath("a/b/c/")));
  Write(dir.filePath("plain"), "x");
  EXPECT_FALSE(file::CreateFolderTree(dir.filePath("plain/sub")));
  EXPECT_FALSE(file::CreateFolderTree(QString()));
}

TEST(FilesTest, CopyRemoveAndSize) {
  QTemporaryDir dir;
  const QString src = dir.filePath("src.bin"), dst = dir.filePath("dst.bin");
  Write(src, QByteArray(100000, 'q'));
  ::chmod(QFile::encodeName(src).constData(), 0640);
  EXPECT_TRUE(file::CopyNoOverwrite(src, dst));
  EXPECT_EQ(ReadAll(dst), ReadAll(src));
  EXPECT_EQ(Mode(dst), 0640u);

  Write(dir.filePath("other"), "keep me");
  // A refused copy leaves the content of an existing target alone, and a missing source or a
  // folder as source leaves no empty target behind.
  EXPECT_FALSE(file::CopyNoOverwrite(src, dir.filePath("other")));
  EXPECT_EQ(ReadAll(dir.filePath("other")), "keep me");
  EXPECT_FALSE(file::CopyNoOverwrite(dir.filePath("missing"), dir.filePath("new")));
  EXPECT_FALSE(file::CopyNoOverwrite(dir.path(), dir.filePath("new")));
  EXPECT_FALSE(file::Exists(dir.filePath("new")));

  struct {
    QString path;
    qint64 size;
  } sizes[] = {{src, 100000}, {dir.filePath("other"), 7}, {dir.filePath("missing"), -1}, {dir.path(), -1}};
  for (const auto& c : sizes) EXPECT_EQ(file::FileSize(c.path), c.size) << c.path.toStdString();

  QDir(dir.path()).mkpath("full/inner");
  // Removal does not descend into a folder. It succeeds for what is already gone, because the
  // wanted state is reached.
  EXPECT_FALSE(file::Remove(dir.filePath("full")));  // not empty
  EXPECT_TRUE(file::Remove(dir.filePath("full/inner")));
  EXPECT_TRUE(file::Remove(dst));
  EXPECT_FALSE(file::Exists(dst));
  EXPECT_TRUE(file::Remove(dst));  // nothing left: true
}

TEST(FilesTest, ExecutableDirIsThisProgramsFolder) {
  EXPECT_EQ(file::ExecutableDir(), QFileInfo(test::SelfPath()).absolutePath());
}

TEST(ProcessTest, ArgumentsReachTheProgramUninterpreted) {
  QTemporaryDir dir;
  const QString out = dir.filePath("out.txt");
  // A shell would run the substitution and create the file "pwned". Passed on as a plain argument,
  // the text has to arrive with its quotes and non-ASCII characters unchanged.
  const QString text = QString::fromUtf8("$(touch %1/pwned); `id` | ; 'a b' \"c\" * 中文").arg(dir.path());
  qint64 pid = 0;
  ASSERT_TRUE(process::Start(test::SelfPath(), {"--child-role", "write-file", out, text}, dir.path(), &pid));
  EXPECT_GT(pid, 0);
  // Start() does not wait for the program to end. The child writes to a ".part" file and then
  // renames it, so once the name exists the text is complete.
  ASSERT_TRUE(PumpUntil([&] { return QFile::exists(out); }, kChildLimitMs));
  EXPECT_EQ(QString::fromUtf8(ReadAll(out)), text);
  EXPECT_FALSE(QFile::exists(dir.filePath("pwned")));
  EXPECT_FALSE(process::Start(dir.filePath("no-such-program"), {}));
  EXPECT_FALSE(process::Start(QString(), {}));
}

TEST(ProcessTest, OpenUrlAcceptsOnlyWebAddresses) {
  for (const char* url : {"", "file:///etc/passwd", "javascript:alert(1)", "ftp://example.com/", "--help",
                          "http://", "/usr/bin/xterm"})
    EXPECT_FALSE(process::OpenUrl(url)) << url;
}

class SingleInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
  QTemporaryDir dir_;
};

TEST_F(SingleInstanceTest, SecondHolderIsRefusedAndReachesTheFirst) {
  // A short folder keeps the socket beside the lock; a deep one moves it.
  const QString deep = dir_.filePath(QString(60, 'd') + "/" + QString(60, 'e'));
  ASSERT_TRUE(QDir().mkpath(deep));
  for (const QString& folder : {dir_.path(), deep}) {
    CSingleInstance first(folder, "Client");
    ASSERT_TRUE(first.TryLock());
    EXPECT_EQ(Mode(first.LockPath()), 0600u);
    EXPECT_EQ(Mode(first.SocketPath()), 0600u);  // other users cannot reach it
    int activations = 0;
    first.SetActivateHandler([&] { ++activations; });

    CSingleInstance second(folder, "Client");
    EXPECT_FALSE(second.TryLock());
    EXPECT_FALSE(second.IsLocked());
    // The ask blocks, so it runs beside the event loop that serves it.
    bool answered = false;
    // The handler runs in this thread's event loop. Joining before pumping would block that loop
    // until the request times out. The flag is read only after the join, when the thread no longer
    // writes it.
    std::thread asker([&] { answered = second.AskRunningToComeForward(10000); });
    ASSERT_TRUE(PumpUntil([&] { return activations == 1; }, kChildLimitMs));
    asker.join();
    EXPECT_TRUE(answered);
    EXPECT_LT(QFile::encodeName(first.SocketPath()).size(), 108);
  }
  CSingleInstance alone(dir_.path(), "Client");
  EXPECT_TRUE(alone.TryLock());  // released with its holder
  CSingleInstance other(dir_.path(), "Other");
  EXPECT_TRUE(other.TryLock());  // a different name is a different lock
}

TEST_F(SingleInstanceTest, AHolderThatGivesUpLetsALaterStartInAndLeavesItReachable) {
  // Held by pointer so that it can be destroyed at a chosen moment, after the later instance has
  // taken over the lock and the socket.
  auto ending = std::make_unique<CSingleInstance>(dir_.path(), "Client");
  ASSERT_TRUE(ending->TryLock());
  ending->Release();
  EXPECT_FALSE(ending->IsLocked());
  CSingleInstance later(dir_.path(), "Client");
  ASSERT_TRUE(later.TryLock());
  int activations = 0;
  later.SetActivateHandler([&] { ++activations; });
  ending.reset();  // the ending client's last steps leave the later one's socket alone
  CSingleInstance third(dir_.path(), "Client");
  EXPECT_FALSE(third.TryLock());
  bool answered = false;
  std::thread asker([&] { answered = third.AskRunningToComeForward(10000); });
  ASSERT_TRUE(PumpUntil([&] { return activations == 1; }, kChildLimitMs));
  asker.join();
  EXPECT_TRUE(answered);
}

TEST_F(SingleInstanceTest, StrangersAreClosedUnansweredAndChangeNothing) {
  CSingleInstance running(dir_.path(), "Client");
  ASSERT_TRUE(running.TryLock());
  int activations = 0;
  running.SetActivateHandler([&] { ++activations; });
  const QByteArray path = QFile::encodeName(running.SocketPath());
  const QByteArray strangers[] = {"WRONG\n", "kz-come-forward\n", "KZ-COME-FORWARD-AND-NO-END-OF-LINE",
                                  QByteArray(4096, 'x'), "\n"};
  for (const QByteArray& message : strangers) {
    // Non-blocking, because the client under test runs in this same thread: a waiting recv() would
    // keep it from closing the connection.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)), 0);
    ASSERT_GT(::send(fd, message.constData(), message.size(), MSG_NOSIGNAL), 0);
    // The running client ends the connection without a word.
    QByteArray answer;
    bool closed = false;
    ASSERT_TRUE(PumpUntil(
        [&] {
          char buffer[64];
          const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
          if (n > 0) answer.append(buffer, n);
          // 0 is an orderly end. An error other than EAGAIN counts as closed too, since a peer
          // that closes with unread data can cause a reset.
          closed = n == 0 || (n < 0 && errno != EAGAIN);
          return closed;
        },
        kChildLimitMs))
        << message.left(40).constData();
    ::close(fd);
    EXPECT_TRUE(answer.isEmpty()) << message.left(40).constData();
  }
  EXPECT_EQ(activations, 0);
  // The right request still works afterwards.
  CSingleInstance later(dir_.path(), "Client");
  bool answered = false;
  std::thread asker([&] { answered = later.AskRunningToComeForward(10000); });
  ASSERT_TRUE(PumpUntil([&] { return activations == 1; }, kChildLimitMs));
  asker.join();
  EXPECT_TRUE(answered);
}

TEST_F(SingleInstanceTest, UnwritableFolderRunsUnguarded) {
  const QString file = dir_.filePath("plain");
  Write(file, "x");
  CSingleInstance instance(file + "/sub", "Client");  // below a file: no lock possible
  // TryLock() returns true when no lock can be made, so that the client still starts; only
  // IsLocked() tells whether it is guarded.
  EXPECT_TRUE(instance.TryLock());
  EXPECT_FALSE(instance.IsLocked());
  CSingleInstance fresh(dir_.filePath("new/folder"), "Client");  // a missing folder is made
  EXPECT_TRUE(fresh.TryLock());
  EXPECT_TRUE(fresh.IsLocked());
}

TEST_F(SingleInstanceTest, NobodyAnswersWhenNoneRuns) {
  CSingleInstance lonely(dir_.path(), "Client");
  EXPECT_FALSE(lonely.AskRunningToComeForward(200));
}

TEST_F(SingleInstanceTest, TwoProcesses) {
  // A child holds the lock; this process is the later start.
  QProcess holder;
  holder.start(test::SelfPath(), {"--child-role", "hold-lock", dir_.path()});
  ASSERT_TRUE(holder.waitForStarted());
  // The child takes the lock some time after its start, so its report has to be awaited. A child
  // that ends early stops the wait at once, and the comparison of its output then fails.
  ASSERT_TRUE(PumpUntil([&] { return holder.canReadLine() || holder.state() == QProcess::NotRunning; },
                        kChildLimitMs));
  ASSERT_EQ(holder.readLine(), "LOCKED\n");

  CSingleInstance me(dir_.path(), "Client");
  EXPECT_FALSE(me.TryLock());
  // This may block without a thread, as the child answers from its own event loop. The child then
  // exits with 0; 4 would mean that nobody asked it within 30 s.
  EXPECT_TRUE(me.AskRunningToComeForward(10000));
  ASSERT_TRUE(holder.waitForFinished(15000));
  EXPECT_EQ(holder.readAll(), "ACTIVATED\n");
  EXPECT_EQ(holder.exitCode(), 0);
  EXPECT_TRUE(me.TryLock());  // the lock died with its holder
}

TEST_F(SingleInstanceTest, LockOfAKilledProcessIsFreeAndLaterStartsReachTheNewHolder) {
  QProcess holder;
  holder.start(test::SelfPath(), {"--child-role", "hold-lock", dir_.path()});
  ASSERT_TRUE(holder.waitForStarted());
  ASSERT_TRUE(PumpUntil([&] { return holder.canReadLine() || holder.state() == QProcess::NotRunning; },
                        kChildLimitMs));
  ASSERT_EQ(holder.readLine(), "LOCKED\n");
  holder.kill();  // no chance to clean up its socket
  ASSERT_TRUE(holder.waitForFinished(15000));

  CSingleInstance me(dir_.path(), "Client");
  // The killed process may have left its socket file behind, which must not keep the new holder
  // from being reached.
  ASSERT_TRUE(me.TryLock());
  int activations = 0;
  me.SetActivateHandler([&] { ++activations; });
  QProcess later;
  later.start(test::SelfPath(), {"--child-role", "ask", dir_.path()});
  ASSERT_TRUE(later.waitForStarted());
  // Now this process has to answer, so it pumps its event loop instead of blocking in
  // waitForFinished(). Exit code 5 would mean that the child got the lock, 6 that nobody answered.
  ASSERT_TRUE(PumpUntil([&] { return later.state() == QProcess::NotRunning; }, kChildLimitMs));
  EXPECT_EQ(later.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(later.exitCode(), 0);
  EXPECT_EQ(activations, 1);
}

}  // namespace
}  // namespace kz

TEST(SessionBusTest, LaunchIsDoomedOnlyWithNothingToReachAndNoLauncher) {
  struct Case {
    const char* name;
    kz::sessionbus::Environment env;
    bool doomed;
  };
  const Case cases[] = {
      {"address given", {"unix:path=/run/user/1/bus", nullptr, ":0", false, false}, false},
      {"bus in the runtime folder", {nullptr, "/run/user/1", ":0", true, false}, false},
      {"runtime folder without a bus", {nullptr, "/run/user/1", ":0", false, false}, true},
      {"empty address counts as none", {"", nullptr, ":0", false, false}, true},
      {"launcher installed", {nullptr, nullptr, ":0", false, true}, false},
      {"no display: no launch tried", {nullptr, nullptr, nullptr, false, false}, false},
      {"empty display", {nullptr, nullptr, "", false, false}, false},
  };
  // A launch is doomed only when four things meet: a display, no address, no bus in the runtime
  // folder and no launcher. One change is enough to avoid it: the first row differs from the one
  // with the empty address in the address alone.
  for (const Case& c : cases) EXPECT_EQ(kz::sessionbus::LaunchIsDoomed(c.env), c.doomed) << c.name;
}

// The child reports by its exit code, so its checks are folded into one. The outcome depends on
// the machine: with dbus-launch installed nothing is forgone; without it the address variable gets
// set, yet MayBeReached() stays false.
TEST(SessionBusTest, ForgoingTheLaunchLeavesNoBusToReach) {
  // Runs in a child: the process's environment is changed.
  EXPECT_EXIT(
      {
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
        setenv("XDG_RUNTIME_DIR", "/nonexistent-runtime", 1);
        setenv("DISPLAY", ":99", 1);
        const bool launcher = access("/usr/bin/dbus-launch", X_OK) == 0;
        const bool forgone = kz::sessionbus::ForgoDoomedLaunch();
        const bool ok = forgone == !launcher && !kz::sessionbus::MayBeReached() &&
                        (launcher || std::getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr);
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  // An address that is already given is kept as it is and suffices by itself to count as
  // reachable.
  EXPECT_EXIT(
      {
        setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/tmp/some-bus", 1);
        const bool forgone = kz::sessionbus::ForgoDoomedLaunch();
        const bool ok = !forgone && kz::sessionbus::MayBeReached() &&
                        std::string(std::getenv("DBUS_SESSION_BUS_ADDRESS")) == "unix:path=/tmp/some-bus";
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}
