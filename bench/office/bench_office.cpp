// Prints how long office documents take to become PDFs: each conversion with
// an office process of its own, and through one office kept running with its
// profile (the client's local conversions), the first of which starts it.
//   bench-office [--runs N] [--pages P]
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>

#include "components/docshare/DocConvert.h"

using namespace kzdoc;

namespace {

// An RTF document of `pages` pages of text.
QString MakeDocument(const QString& dir, int pages) {
  QByteArray rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 DejaVu Sans;}}\\fs28 ";
  for (int p = 1; p <= pages; ++p) {
    rtf += "Page " + QByteArray::number(p) + "\\par ";
    for (int line = 0; line < 20; ++line) rtf += "A line of text that fills the page a little.\\par ";
    if (p < pages) rtf += "\\page ";
  }
  rtf += "}";
  const QString path = QDir(dir).filePath(QStringLiteral("document.rtf"));
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly)) return {};
  f.write(rtf);
  return path;
}

// Milliseconds of one conversion, or -1.
double Convert(const QString& source, const QString& work, const ConvertOptions& options,
               COfficeServer* server, int& run) {
  const QString out = QDir(work).filePath(QStringLiteral("out-%1").arg(++run));
  QDir().mkpath(out);
  QElapsedTimer clock;
  clock.start();
  QString pdf;
  const ConvertResult r = OfficeToPdf(source, out, options, nullptr, pdf, server);
  const double ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
  return r == CONVERT_OK ? ms : -1;
}

}  // namespace

int main(int argc, char** argv) {
  // Nothing is shown: no display is needed.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  int runs = 3, pages = 3;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--runs")) runs = std::max(1, std::atoi(argv[i + 1]));
    if (!std::strcmp(argv[i], "--pages")) pages = std::max(1, std::atoi(argv[i + 1]));
  }
  if (FindOffice(ConvertOptions()).isEmpty()) {
    std::fprintf(stderr, "bench-office: no office suite installed\n");
    return 1;
  }
  QTemporaryDir dir;
  const QString source = MakeDocument(dir.path(), pages);
  if (source.isEmpty()) return 1;
  int run = 0, failed = 0;

  std::printf("%d-page document to PDF, %d conversions each:\n", pages, runs);
  ConvertOptions own;  // a new profile per conversion
  std::printf("  own office and new profile each:");
  for (int i = 0; i < runs; ++i) {
    const double ms = Convert(source, dir.path(), own, nullptr, run);
    failed += ms < 0;
    std::printf(" %.0f ms", ms);
  }
  std::printf("\n");

  ConvertOptions kept;
  // The client's kind of folder: a run that is stopped leaves none behind
  // once the next run (or client) makes its own.
  COfficeProfileFolder folder;
  kept.profileDir = QDir(folder.Path()).filePath(QStringLiteral("profile"));
  COfficeServer server;
  std::printf("  one kept office (the first starts it and makes its profile):");
  for (int i = 0; i < runs + 1; ++i) {
    const double ms = Convert(source, dir.path(), kept, &server, run);
    failed += ms < 0;
    std::printf(" %.0f ms", ms);
  }
  std::printf("\n");
  server.Stop();
  if (failed) std::printf("  %d conversions failed\n", failed);
  return failed ? 1 : 0;
}
