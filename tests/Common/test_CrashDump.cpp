// Crash report: a fatal signal leaves Client.dmp with the signal, the address,
// a backtrace and the memory map, prints a fatal line and ends the process
// with that signal.
#include <gtest/gtest.h>
#include <signal.h>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Common/CrashDump.h"

namespace {

// Kept opaque so that the compiler cannot see the write is through null.
volatile std::uintptr_t g_nullAddress = 0;

[[gnu::noinline]] void WriteThroughNull() {
  *reinterpret_cast<volatile int*>(g_nullAddress) = 42;
}

using Fn = void (*)();
volatile Fn g_nullFunction = nullptr;

// Jumps to address 0: the unwinder cannot go on from there. Clang's check of
// a called function's type would read the callee's first bytes and fault in
// this function instead, before the jump.
#if defined(__clang__)
[[gnu::noinline, clang::no_sanitize("function")]] void CallThroughNull() {
#else
[[gnu::noinline]] void CallThroughNull() {
#endif
  g_nullFunction();
  asm volatile("");  // keeps the call a call, not a jump
}

QByteArray Read(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The absolute addresses of the report's backtrace, in order.
std::vector<std::uintptr_t> BacktraceAddresses(const QByteArray& report) {
  std::vector<std::uintptr_t> out;
  const int begin = report.indexOf("backtrace:\n");
  const int end = report.indexOf("memory map:\n");
  if (begin < 0 || end < begin) return out;
  static const QRegularExpression re(QStringLiteral(R"(\[0x([0-9a-f]+)\]$)"),
                                     QRegularExpression::MultilineOption);
  for (auto it = re.globalMatch(QString::fromLatin1(report.mid(begin, end - begin))); it.hasNext();)
    out.push_back(static_cast<std::uintptr_t>(it.next().captured(1).toULongLong(nullptr, 16)));
  return out;
}

bool Within(std::uintptr_t address, void (*fn)()) {
  const auto start = reinterpret_cast<std::uintptr_t>(fn);
  return address >= start && address < start + 256;
}

}  // namespace

TEST(CrashDumpDeathTest, TheBacktraceStartsAtTheFaultAndNamesTheCallerOfABadJump) {
  GTEST_FLAG_SET(death_test_style, "fast");
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString dump = dir.path() + "/Client.dmp";
  struct Case {
    const char* name;
    void (*crash)();
    // The function of the first frame, or null when the first frame is the bad address 0.
    void (*first)();
    // The function of the frame after it.
    void (*second)();
  };
  const Case cases[] = {
      {"null write", &WriteThroughNull, &WriteThroughNull, nullptr},
      {"call through null", &CallThroughNull, nullptr, &CallThroughNull},
  };
  for (const Case& c : cases) {
    QFile::remove(dump);
    EXPECT_EXIT(
        {
          InstallCrashHandler(dump);
          c.crash();
        },
        ::testing::KilledBySignal(SIGSEGV), "")
        << c.name;
    const QByteArray report = Read(dump);
    const std::vector<std::uintptr_t> frames = BacktraceAddresses(report);
    ASSERT_GE(frames.size(), 2u) << c.name << "\n" << report.left(2000).constData();
    if (c.first != nullptr) {
      EXPECT_TRUE(Within(frames[0], c.first)) << c.name << ": the handler's own frames come first";
    } else {
      EXPECT_EQ(frames[0], 0u) << c.name;
      EXPECT_TRUE(Within(frames[1], c.second)) << c.name << ": the caller of the bad jump is missing\n"
                                               << report.left(2000).constData();
    }
  }
}

TEST(CrashDumpDeathTest, FatalSignalsLeaveAReportAndKillTheProcess) {
  // "fast": the child is a fork of this process, so it writes into the
  // temporary folder made here.
  GTEST_FLAG_SET(death_test_style, "fast");
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString dump = dir.path() + "/Client.dmp";
  struct Case {
    int signal;
    const char* name;
    void (*crash)();
  };
  const Case cases[] = {
      {SIGSEGV, "SIGSEGV", [] { WriteThroughNull(); }},
      {SIGABRT, "SIGABRT", [] { std::abort(); }},
      {SIGFPE, "SIGFPE", [] { ::raise(SIGFPE); }},
  };
  for (const Case& c : cases) {
    QFile::remove(dump);
    EXPECT_EXIT(
        {
          InstallCrashHandler(dump);
          c.crash();
        },
        ::testing::KilledBySignal(c.signal), "FATAL .*进程退出产生dump文件 signal ")
        << c.name;
    const QByteArray report = Read(dump);
    EXPECT_TRUE(report.contains(QByteArray("signal: ") + c.name)) << report.left(200).constData();
    EXPECT_TRUE(report.contains("address: 0x"));
    EXPECT_TRUE(report.contains("backtrace:\n"));
    EXPECT_TRUE(report.contains("memory map:\n"));
    EXPECT_TRUE(report.contains("[stack]")) << "the memory map is complete";
    EXPECT_EQ(QFile(dump).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
  }
  // The report of a crash in a null write names the fault address 0.
  QFile::remove(dump);
  EXPECT_EXIT(
      {
        InstallCrashHandler(dump);
        WriteThroughNull();
      },
      ::testing::KilledBySignal(SIGSEGV), "address 0x0\n");
  EXPECT_TRUE(Read(dump).contains("address: 0x0\n"));
}

TEST(CrashDumpDeathTest, TooLongPathStillEndsTheProcessWithoutAFile) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const QString longPath = "/tmp/" + QString(5000, u'x') + "/Client.dmp";
  EXPECT_EXIT(
      {
        if (InstallCrashHandler(longPath)) std::_Exit(3);
        if (!CrashDumpPath().isEmpty()) std::_Exit(4);
        ::raise(SIGBUS);
      },
      ::testing::KilledBySignal(SIGBUS), "进程退出产生dump文件 signal SIGBUS");
}
