// Local office conversions share one office process kept running with its
// profile; it is started on first use and again after it died, and it ends
// with the program that started it, however that program ends. What a dead
// program left (its profile folder, an office still running) is cleaned
// when the next one makes its folder.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "DocTestSupport.h"

namespace {

using namespace kzdoctest;

TEST(OfficeServerTest, ConversionsShareOneKeptOfficeThatIsStartedAgainAfterItDies) {
  if (FindOffice(ConvertOptions()).isEmpty()) GTEST_SKIP() << "no office suite installed";
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString docx = MakeDocx(dir.filePath("report.docx"));
  ASSERT_FALSE(docx.isEmpty());
  ConvertOptions options;
  options.profileDir = dir.filePath("profile");
  // A descriptor the program holds without close-on-exec, as a connection may.
  int held[2];
  ASSERT_EQ(0, ::pipe(held));
  COfficeServer server;
  int run = 0;
  // Each conversion yields the document's two pages.
  auto convert = [&] {
    const QString out = dir.filePath(QStringLiteral("out-%1").arg(++run));
    if (!QDir().mkpath(out)) return false;
    QString pdf;
    const ConvertResult r = OfficeToPdf(docx, out, options, nullptr, pdf, &server);
    int pages = 0;
    return r == CONVERT_OK &&
           RenderPages(pdf, SourceKind::Pdf, out, 320, 10, {}, nullptr, pages) == CONVERT_OK && pages == 2;
  };

  ASSERT_TRUE(convert());
  const qint64 first = server.ProcessId();
  ASSERT_NE(0, first);
  // The kept office holds none of the program's descriptors: with our end
  // closed, the pipe reads as ended at once.
  ::close(held[1]);
  ASSERT_EQ(0, ::fcntl(held[0], F_SETFL, O_NONBLOCK));
  char c;
  EXPECT_EQ(0, ::read(held[0], &c, 1)) << "the office holds a descriptor of the program";
  ::close(held[0]);
  // The office does not end itself after a conversion handed to it.
  ASSERT_TRUE(convert());
  EXPECT_EQ(first, server.ProcessId());
  EXPECT_EQ(0, ::kill(static_cast<pid_t>(first), 0));

  // Killed (with its helpers), it is started again for the next conversion.
  ASSERT_EQ(0, ::kill(-static_cast<pid_t>(first), SIGKILL));
  siginfo_t info{};
  ASSERT_EQ(0, ::waitid(P_PID, static_cast<id_t>(first), &info, WEXITED | WNOWAIT));
  ASSERT_TRUE(convert());
  const qint64 second = server.ProcessId();
  EXPECT_NE(0, second);
  EXPECT_NE(first, second);

  server.Stop();
  EXPECT_EQ(0, server.ProcessId());
  EXPECT_NE(0, ::kill(static_cast<pid_t>(second), 0)) << "the office outlived Stop";
}

}  // namespace

namespace {

using namespace kzdoctest;

int WaitScale() {
  const int scale = qEnvironmentVariableIntValue("KZ_E2E_WAIT_SCALE");
  return scale > 0 ? scale : 1;
}

// Calls f(pid, state, parent, group) for each process (from /proc/<pid>/stat).
template <class F>
void ForEachProcess(F f) {
  for (const QString& name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(name));
    if (name.toInt() <= 0 || !stat.open(QIODevice::ReadOnly)) continue;
    const QByteArray line = stat.readAll();
    // pid (comm) state ppid pgrp ...: the name may hold spaces.
    const QList<QByteArray> rest = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (rest.size() > 2) f(static_cast<pid_t>(name.toInt()), rest[0], rest[1].toInt(), rest[2].toInt());
  }
}

// Whether a process of the group runs (zombies, which only wait to be
// reaped, do not count).
bool GroupRuns(pid_t group) {
  bool runs = false;
  ForEachProcess([&](pid_t, const QByteArray& state, int, int pgrp) { runs |= pgrp == group && state != "Z"; });
  return runs;
}

// Polls until no process of the group runs; false after ms.
bool GroupEnds(pid_t group, int ms) {
  QElapsedTimer t;
  t.start();
  while (GroupRuns(group)) {
    if (t.elapsed() > ms) return false;
    QThread::msleep(50);
  }
  return true;
}

// Children of a process.
std::vector<pid_t> ChildrenOf(pid_t parent) {
  std::vector<pid_t> out;
  ForEachProcess([&](pid_t pid, const QByteArray&, int ppid, int) {
    if (ppid == parent) out.push_back(pid);
  });
  return out;
}

// This test program as a holder of a kept office (see main.cpp).
struct Holder {
  QProcess process;
  pid_t office = 0;
  bool Start(const char* mode, const QString& where) {
    process.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(mode), where});
    if (!process.waitForStarted(10000 * WaitScale())) return false;
    // The first start of a profile takes the office tens of seconds.
    QElapsedTimer t;
    t.start();
    while (!process.canReadLine() && t.elapsed() < 240000 * WaitScale()) process.waitForReadyRead(1000);
    office = static_cast<pid_t>(process.readLine().trimmed().toInt());
    return office > 0 && GroupRuns(office);
  }
  pid_t Pid() const { return static_cast<pid_t>(process.processId()); }
};

}  // namespace

TEST(OfficeServerTest, TheKeptOfficeEndsWithTheProgramThatStartedItHoweverItEnds) {
  if (FindOffice(ConvertOptions()).isEmpty()) GTEST_SKIP() << "no office suite installed";
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const struct {
    const char* how;
    bool killed;
  } cases[] = {{"killed with SIGKILL", true}, {"ended normally", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    Holder holder;
    ASSERT_TRUE(holder.Start("--hold-office", dir.path()));
    if (c.killed) ::kill(holder.Pid(), SIGKILL);
    else holder.process.closeWriteChannel();
    ASSERT_TRUE(holder.process.waitForFinished(10000 * WaitScale()));
    EXPECT_TRUE(GroupEnds(holder.office, 5000 * WaitScale())) << "the office outlived its program";
  }
}

// Private memory of a process (resident pages no other process shares), in kB.
long PrivateKb(pid_t pid) {
  QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
  if (!rollup.open(QIODevice::ReadOnly)) return -1;
  long kb = 0;
  for (const QByteArray& line : rollup.readAll().split('\n'))
    if (line.startsWith("Private_"))
      kb += line.mid(line.indexOf(':') + 1).trimmed().split(' ').value(0).toLong();
  return kb;
}

TEST(OfficeServerTest, TheKeptOfficesGuardCostsWhatItsWorkNeeds) {
  if (FindOffice(ConvertOptions()).isEmpty()) GTEST_SKIP() << "no office suite installed";
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // The holder has written its heap since the guard started.
  Holder holder;
  ASSERT_TRUE(holder.Start("--hold-office", dir.path()));
  std::vector<pid_t> guards;
  for (pid_t kid : ChildrenOf(holder.Pid()))
    if (kid != holder.office) guards.push_back(kid);
  ASSERT_EQ(1u, guards.size()) << "the office's guard";
  QFile comm(QStringLiteral("/proc/%1/comm").arg(guards[0]));
  ASSERT_TRUE(comm.open(QIODevice::ReadOnly));
  EXPECT_EQ("kz-office-guard", comm.readAll().trimmed());
  const long kb = PrivateKb(guards[0]);
  ASSERT_GE(kb, 0);
  EXPECT_LT(kb, 2048) << "the guard's private memory, kB";
  // And it still does its work.
  ::kill(holder.Pid(), SIGKILL);
  ASSERT_TRUE(holder.process.waitForFinished(10000 * WaitScale()));
  EXPECT_TRUE(GroupEnds(holder.office, 5000 * WaitScale())) << "the office outlived its program";
}

TEST(OfficeServerTest, WhatADeadProgramLeftIsCleanedAndALiveOnesOfficeKept) {
  if (FindOffice(ConvertOptions()).isEmpty()) GTEST_SKIP() << "no office suite installed";
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  const QStringList pattern{QStringLiteral("kz-office-*")};
  // A program alive, with its own folder and office.
  Holder live;
  ASSERT_TRUE(live.Start("--hold-office-folder", root.path()));
  // Another one and its guard killed at once: its office runs on, its folder stays.
  Holder dead;
  ASSERT_TRUE(dead.Start("--hold-office-folder", root.path()));
  const std::vector<pid_t> kids = ChildrenOf(dead.Pid());
  ASSERT_EQ(2u, kids.size()) << "the office and its guard";
  for (pid_t kid : kids)
    if (kid != dead.office) ::kill(kid, SIGKILL);
  ::kill(dead.Pid(), SIGKILL);
  ASSERT_TRUE(dead.process.waitForFinished(10000 * WaitScale()));
  QThread::msleep(500);
  ASSERT_TRUE(GroupRuns(dead.office)) << "nothing left to clean";
  ASSERT_EQ(2, QDir(root.path()).entryList(pattern, QDir::Dirs).size());

  // The next start cleans the dead one's and only that.
  COfficeProfileFolder next(root.path());
  ASSERT_FALSE(next.Path().isEmpty());
  EXPECT_TRUE(GroupEnds(dead.office, 5000 * WaitScale())) << "the dead program's office runs on";
  EXPECT_TRUE(GroupRuns(live.office)) << "a live program's office was ended";
  const QStringList left = QDir(root.path()).entryList(pattern, QDir::Dirs);
  EXPECT_EQ(2, left.size()) << left.join(' ').toStdString();
  EXPECT_TRUE(left.contains(QFileInfo(next.Path()).fileName()));

  live.process.closeWriteChannel();
  ASSERT_TRUE(live.process.waitForFinished(10000 * WaitScale()));
  EXPECT_TRUE(GroupEnds(live.office, 5000 * WaitScale()));
  EXPECT_EQ(1, QDir(root.path()).entryList(pattern, QDir::Dirs).size()) << "a folder left by a normal end";
}
