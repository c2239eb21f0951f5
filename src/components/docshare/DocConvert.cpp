#include "components/docshare/DocConvert.h"

#include <poppler/qt6/poppler-qt6.h>
#include <signal.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include "platform/core/Log.h"

namespace kzdoc {

namespace {

struct ExtKind {
  const char* ext;
  SourceKind kind;
};
constexpr ExtKind kExtensions[] = {
    {"pdf", SourceKind::Pdf},           {"png", SourceKind::Image},        {"jpg", SourceKind::Image},
    {"jpeg", SourceKind::Image},        {"bmp", SourceKind::Image},        {"gif", SourceKind::Image},
    {"doc", SourceKind::Word},          {"docx", SourceKind::Word},        {"rtf", SourceKind::Word},
    {"txt", SourceKind::Word},          {"odt", SourceKind::Word},         {"xls", SourceKind::Excel},
    {"xlsx", SourceKind::Excel},        {"ods", SourceKind::Excel},        {"ppt", SourceKind::Presentation},
    {"pptx", SourceKind::Presentation}, {"odp", SourceKind::Presentation}, {"dps", SourceKind::Presentation},
    {"cur", SourceKind::Image},         {"emf", SourceKind::Drawing},      {"wmf", SourceKind::Drawing},
};

}  // namespace

QString SafeExtension(const QString& fileName) {
  const QString ext = QFileInfo(fileName).suffix().toLower();
  for (const auto& e : kExtensions)
    if (ext == QLatin1String(e.ext)) return ext;
  return {};
}

SourceKind KindOf(const QString& fileName) {
  const QString ext = SafeExtension(fileName);
  for (const auto& e : kExtensions)
    if (ext == QLatin1String(e.ext)) return e.kind;
  return SourceKind::Unknown;
}

QString FindOffice(const ConvertOptions& options) {
  if (!options.office.isEmpty()) return QFileInfo(options.office).isExecutable() ? options.office : QString();
  for (const char* name : {"soffice", "libreoffice"}) {
    QString path = QStandardPaths::findExecutable(QString::fromLatin1(name));
    if (!path.isEmpty()) return path;
  }
  return {};
}

void ConvertCaps(const ConvertOptions& options, BYTE& word, BYTE& excel, BYTE& presentation) {
  const BYTE present = FindOffice(options).isEmpty() ? 0 : 1;
  word = excel = presentation = present;
}

QString PagePath(const QString& dir, int page) {
  return QDir(dir).filePath(QStringLiteral("page-%1.png").arg(page));
}

ConvertResult OfficeToPdf(const QString& source, const QString& outDir, const ConvertOptions& options,
                          const std::atomic<bool>* cancel, QString& pdfOut) {
  const QString office = FindOffice(options);
  if (office.isEmpty()) return CONVERT_NO_OFFICE;
  const QString ext = SafeExtension(source);
  if (ext.isEmpty()) return CONVERT_UNSUPPORTED;
  // The office program sees only names we made: a copy under a fixed name in a
  // private folder, and its own profile so that parallel runs never share one.
  QTemporaryDir work(QDir(outDir).filePath(QStringLiteral("office-XXXXXX")));
  if (!work.isValid()) return CONVERT_FAILED;
  // A WPS presentation is the PowerPoint binary format under another name.
  const QString input =
      work.filePath(QStringLiteral("converted.") + (ext == u"dps" ? QStringLiteral("ppt") : ext));
  if (!QFile::copy(source, input)) return CONVERT_FAILED;
  const QString profile = QUrl::fromLocalFile(options.profileDir.isEmpty() ? work.filePath(QStringLiteral("profile"))
                                                                          : options.profileDir)
                              .toString();

  QProcess proc;
  proc.setProgram(office);
  proc.setArguments({QStringLiteral("-env:UserInstallation=") + profile, QStringLiteral("--headless"),
                     QStringLiteral("--norestore"), QStringLiteral("--nologo"), QStringLiteral("--nolockcheck"),
                     QStringLiteral("--convert-to"), QStringLiteral("pdf"), QStringLiteral("--outdir"),
                     work.path(), input});
  proc.setProcessChannelMode(QProcess::MergedChannels);
  proc.setStandardInputFile(QProcess::nullDevice());
  // Its own process group, so that the time limit ends the office's helpers too.
  proc.setChildProcessModifier([] { setpgid(0, 0); });
  proc.start();
  if (!proc.waitForStarted(10000)) {
    LOG_WARN("office program did not start: %s", proc.errorString().toUtf8().constData());
    return CONVERT_FAILED;
  }
  const qint64 pid = proc.processId();
  QElapsedTimer clock;
  clock.start();
  ConvertResult ended = CONVERT_OK;
  while (!proc.waitForFinished(100)) {
    if (proc.state() == QProcess::NotRunning) break;
    if (cancel && cancel->load()) ended = CONVERT_CANCELLED;
    else if (clock.elapsed() > options.timeoutMs) ended = CONVERT_TIMEOUT;
    if (ended != CONVERT_OK) {
      if (pid > 0) ::kill(-static_cast<pid_t>(pid), SIGKILL);
      proc.kill();
      proc.waitForFinished(5000);
      LOG_WARN("office conversion ended after %lld ms (%s)", static_cast<long long>(clock.elapsed()),
               ended == CONVERT_TIMEOUT ? "time limit" : "cancelled");
      return ended;
    }
  }
  if (pid > 0) ::kill(-static_cast<pid_t>(pid), SIGKILL);  // helpers left behind
  const QString produced = work.filePath(QStringLiteral("converted.pdf"));
  if (proc.exitStatus() != QProcess::NormalExit || proc.exitCode() != 0 || !QFileInfo::exists(produced)) {
    LOG_WARN("office conversion failed (exit %d): %s", proc.exitCode(),
             proc.readAll().left(400).constData());
    return CONVERT_FAILED;
  }
  pdfOut = QDir(outDir).filePath(QStringLiteral("converted.pdf"));
  QFile::remove(pdfOut);
  if (!QFile::rename(produced, pdfOut)) return CONVERT_FAILED;
  return CONVERT_OK;
}

ConvertResult RenderPages(const QString& source, SourceKind kind, const QString& outDir, int pageWidth,
                          int maxPages, const PageProgress& progress, const std::atomic<bool>* cancel,
                          int& pages) {
  pages = 0;
  if (kind == SourceKind::Image) {
    QImageReader reader(source);
    reader.setAutoTransform(true);
    QImage img = reader.read();
    if (img.isNull()) return CONVERT_FAILED;
    if (img.width() > pageWidth) img = img.scaledToWidth(pageWidth, Qt::SmoothTransformation);
    if (!img.save(PagePath(outDir, 1), "PNG")) return CONVERT_FAILED;
    pages = 1;
    if (progress) progress(1, 1);
    return CONVERT_OK;
  }
  if (kind != SourceKind::Pdf) return CONVERT_UNSUPPORTED;
  std::unique_ptr<Poppler::Document> doc = Poppler::Document::load(source);
  if (!doc || doc->isLocked()) return CONVERT_FAILED;
  doc->setRenderHint(Poppler::Document::Antialiasing);
  doc->setRenderHint(Poppler::Document::TextAntialiasing);
  const int count = std::min(doc->numPages(), maxPages);
  if (count <= 0) return CONVERT_NO_PAGES;
  for (int i = 0; i < count; ++i) {
    if (cancel && cancel->load()) return CONVERT_CANCELLED;
    std::unique_ptr<Poppler::Page> page = doc->page(i);
    if (!page) return CONVERT_FAILED;
    const QSizeF pts = page->pageSizeF();
    const double dpi = pts.width() > 0 ? pageWidth * 72.0 / pts.width() : 96.0;
    QImage img = page->renderToImage(dpi, dpi);
    if (img.isNull() || !img.save(PagePath(outDir, i + 1), "PNG")) return CONVERT_FAILED;
    pages = i + 1;
    if (progress) progress(pages, count);
  }
  return CONVERT_OK;
}

ConvertResult ConvertToPages(const QString& source, SourceKind kind, const QString& workDir,
                             const ConvertOptions& options, int maxPages, const PageProgress& progress,
                             const std::atomic<bool>* cancel, int& pages) {
  pages = 0;
  switch (kind) {
    case SourceKind::Pdf:
    case SourceKind::Image:
      return RenderPages(source, kind, workDir, options.pageWidth, maxPages, progress, cancel, pages);
    case SourceKind::Word:
    case SourceKind::Excel:
    case SourceKind::Presentation:
    case SourceKind::Drawing: {
      QString pdf;
      ConvertResult r = OfficeToPdf(source, workDir, options, cancel, pdf);
      if (r != CONVERT_OK) return r;
      r = RenderPages(pdf, SourceKind::Pdf, workDir, options.pageWidth, maxPages, progress, cancel, pages);
      QFile::remove(pdf);
      return r;
    }
    default:
      return CONVERT_UNSUPPORTED;
  }
}

}  // namespace kzdoc
