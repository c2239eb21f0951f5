// Crash report: a fatal signal leaves Client.dmp with the signal, the address,
// a backtrace and the memory map, prints a fatal line and ends the process
// with that signal.
#include <gtest/gtest.h>
#include <signal.h>

#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>

#include "Common/CrashDump.h"

namespace {

// Kept opaque so that the compiler cannot see the write is through null.
volatile std::uintptr_t g_nullAddress = 0;

[[gnu::noinline]] void WriteThroughNull() {
  *reinterpret_cast<volatile int*>(g_nullAddress) = 42;
}

QByteArray Read(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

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
