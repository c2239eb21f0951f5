// Local office conversions share one office process kept running with its
// profile; it is started on first use and again after it died.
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
