// Prints the conversion time per page (poppler rendering of a PDF; LibreOffice
// plus rendering of an office file) and the annotation round trip from the
// presenter through an in-process meeting-service to a follower (p50/p99).
//   bench-docs [--strokes N]
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "components/cs/CsManager.h"
#include "components/docshare/DocShare.h"
#include "service/MeetingService.h"

using namespace kzdoc;

namespace {

// Measures two unrelated things in turn: page conversion, timed around single blocking calls, and
// annotation strokes, timed from the presenter's send until the follower's state shows them. Both
// sides and the service live in this process, so Wait has to run the event loop while it polls a
// condition; it gives up after ms. Between polls it sleeps 200 microseconds, which a stroke's time
// can include. Failed conversions are counted and reported through the exit code at the end, while
// a failed set-up of the annotation part returns at once.
template <class Pred>
bool Wait(Pred pred, int ms = 30000) {
  QElapsedTimer t;
  t.start();
  while (!pred()) {
    if (t.elapsed() > ms) return false;
    QCoreApplication::processEvents();
    QThread::usleep(200);
  }
  return true;
}

// Sorts its own copy and takes the nearest rank, without interpolation. With 300 values and p =
// 0.99 the index is 0.99 * 299 + 0.5 = 296.51, cut to 296. An empty list gives 0.
double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * (v.size() - 1) + 0.5))];
}

}  // namespace

int main(int argc, char** argv) {
  // Set before the QApplication exists, because Qt picks its platform plugin while constructing
  // it; offscreen lets the program run without a display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  int strokes = 300;
  // Stopping one short of argc guarantees that a value follows the option. A value that is not a
  // number reads as 0 and is raised to 10.
  for (int i = 1; i + 1 < argc; ++i)
    if (!std::strcmp(argv[i], "--strokes")) strokes = std::max(10, std::atoi(argv[i + 1]));

  QTemporaryDir dir;
  // A 20-page PDF.
  const QString pdf = dir.filePath("bench.pdf");
  {
    // The block ends the painter and then the writer, in reverse order of declaration, so the PDF
    // is complete on disk before it is rendered.
    QPdfWriter w(pdf);
    w.setResolution(72);
    QPainter p(&w);
    for (int i = 0; i < 20; ++i) {
      if (i) w.newPage();
      p.setFont(QFont("DejaVu Sans", 20));
      p.drawText(60, 80, QStringLiteral("Page %1").arg(i + 1));
      // Thirty squares in six columns and five rows: k = 13 falls in column 1, row 2, at x = 140,
      // y = 300. The hue reaches 29 * 12 = 348, inside the 0 to 359 that QColor accepts.
      for (int k = 0; k < 30; ++k) p.fillRect(60 + (k % 6) * 80, 120 + (k / 6) * 90, 60, 60, QColor::fromHsv(k * 12, 200, 220));
    }
  }
  ConvertOptions opts;
  int pages = 0;
  QElapsedTimer t;
  t.start();
  QDir().mkpath(dir.filePath("pdf"));
  ConvertResult r = RenderPages(pdf, SourceKind::Pdf, dir.filePath("pdf"), opts.pageWidth, MAX_PAGES, {}, nullptr, pages);
  std::printf("PDF rendering (poppler, %d px wide): %d pages in %.0f ms, %.1f ms per page (result %d)\n",
              opts.pageWidth, pages, double(t.elapsed()), pages ? double(t.elapsed()) / pages : 0.0, r);
  // A figure of conversions that failed is no figure: said, and the run fails.
  int failed = 0;
  if (r != CONVERT_OK || pages == 0) {
    std::fprintf(stderr,
                 "bench-docs: the PDF was not rendered (result %d; is libkzpdf.so beside the program?)\n", r);
    ++failed;
  }

  // An office file of several pages through LibreOffice, then rendering.
  const QString txt = dir.filePath("bench.txt");
  {
    QFile f(txt);
    f.open(QIODevice::WriteOnly);
    for (int i = 0; i < 400; ++i) f.write(QStringLiteral("Line %1 of the benchmark document.\n").arg(i).toUtf8());
  }
  if (FindOffice(opts).isEmpty()) {
    std::printf("office conversion: no LibreOffice installed\n");
  } else {
    // Both runs use the same profile directory, so the second one finds what the first left there
    // and shows the cost without setting up a profile.
    for (const char* run : {"first run (new profile)", "second run (profile kept)"}) {
      opts.profileDir = dir.filePath("profile");
      QDir().mkpath(dir.filePath("office"));
      t.restart();
      r = ConvertToPages(txt, SourceKind::Word, dir.filePath("office"), opts, MAX_PAGES, {}, nullptr, pages);
      std::printf("office conversion (LibreOffice + poppler), %s: %d pages in %.0f ms, %.0f ms per page (result %d)\n",
                  run, pages, double(t.elapsed()), pages ? double(t.elapsed()) / pages : 0.0, r);
      if (r != CONVERT_OK || pages == 0) {
        std::fprintf(stderr, "bench-docs: the office conversion failed (result %d)\n", r);
        ++failed;
      }
    }
  }

  // Annotation round trip presenter -> service -> follower.
  CServiceConfig config;
  std::string error;
  if (!CServiceConfig::Load(KZ_SOURCE_DIR "/tests/service/service-test.ini", config, error)) {
    std::fprintf(stderr, "bench-docs: %s\n", error.c_str());
    return 1;
  }
  CMeetingService service(std::move(config));
  // Port 0 lets the system choose a free port; the logins below ask the service which one it got.
  if (!service.Start(0)) {
    std::fprintf(stderr, "bench-docs: the meeting service did not start\n");
    return 1;
  }
  ICsManager* csA = JV_CreateCsManager();
  ICsManager* csB = JV_CreateCsManager();
  if (csA->Login("127.0.0.1", service.Port(), 100, "Presenter", "", CS_LOGIN_NUMBER) != 0 ||
      csB->Login("127.0.0.1", service.Port(), 100, "Follower", "", CS_LOGIN_NUMBER) != 0) {
    std::fprintf(stderr, "bench-docs: login failed\n");
    return 1;
  }
  csA->ApplyLead();
  QWidget wa, wb;
  CDocShare a(&wa, 0), b(&wb, 0);
  b.SetFollowLead(1, false);
  a.SetFollowLead(0, true);
  auto login = [&](CDocShare& s, ICsManager* cs) {
    ST_ROOM_INFO info;
    cs->GetRoomInfo(&info);
    // Kept in a local that outlives the wait below, since the login structure holds only a pointer
    // to its characters.
    std::u16string host = u"127.0.0.1";
    ST_DOC_LOGIN l;
    l.nAccountID = static_cast<int>(info.dwMyAccountID);
    l.nConfID = 100;
    l.wPortA = service.Port();
    l.pszAddrA = host.c_str();
    l.wUserID = info.wMyUserID;  // the document server takes this login's ticket
    s.Login(&l);
    // Success is read from the session's state, which is polled while events are processed, and
    // not from the Login call itself.
    return Wait([&] { return s.State().loggedIn; });
  };
  if (!login(a, csA) || !login(b, csB)) {
    std::fprintf(stderr, "bench-docs: document login failed\n");
    return 1;
  }
  a.NewWhiteboard();
  if (!Wait([&] { return b.State().active != 0; })) {
    std::fprintf(stderr, "bench-docs: no whiteboard\n");
    return 1;
  }
  const DWORD view = b.State().active;
  std::vector<double> rtt;
  for (int i = 0; i < strokes; ++i) {
    Annotation an;
    an.tool = 1;
    // x runs from 100 to 100 + 39 * 200 = 7900. y depends on the stroke, from 100 to 9000, and
    // repeats after 90 strokes.
    for (int k = 0; k < 40; ++k) an.points.push_back({static_cast<WORD>(100 + k * 200), static_cast<WORD>(100 + (i % 90) * 100)});
    QElapsedTimer s;
    s.start();
    a.SendAnnot(an);
    // The next stroke is sent only once the follower holds i + 1 of them, so strokes do not queue
    // behind one another and each time belongs to one stroke. A timeout ends the loop and leaves
    // rtt short.
    if (!Wait([&] { return b.State().views[view].annots[1].size() == static_cast<std::size_t>(i + 1); })) break;
    rtt.push_back(s.nsecsElapsed() / 1e6);
  }
  std::printf("annotation presenter -> follower (%zu strokes of 40 points): p50 %.2f ms, p99 %.2f ms, max %.2f ms\n",
              rtt.size(), Percentile(rtt, 0.5), Percentile(rtt, 0.99), Percentile(rtt, 1.0));
  JV_DestroyCsManager(csA);
  JV_DestroyCsManager(csB);
  // The percentiles above cover just the strokes that arrived, so a short count makes the run fail
  // even though figures were printed.
  if (rtt.size() != static_cast<std::size_t>(strokes)) {
    std::fprintf(stderr, "bench-docs: %zu of %d strokes arrived\n", rtt.size(), strokes);
    ++failed;
  }
  if (failed) std::fprintf(stderr, "bench-docs: %d part(s) failed\n", failed);
  return failed ? 1 : 0;
}
