// Turning an uploaded file into page images: office files through LibreOffice
// in headless mode (a child process with an argument list, a private profile
// folder and a time limit), PDF pages through poppler, images as one page.
// Runs on worker threads only; nothing here touches a window.
#pragma once

#include <QDir>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <mutex>

#include "platform/core/WinTypes.h"

namespace kzdoc {

enum class SourceKind { Unknown, Pdf, Image, Word, Excel, Presentation, Drawing };

// By the file name's extension (case-insensitive).
SourceKind KindOf(const QString& fileName);
// The lower-case extension when it is one we convert, else empty.
QString SafeExtension(const QString& fileName);

struct ConvertOptions {
  QString office;          // the LibreOffice program; empty: found on PATH
  int timeoutMs = 120000;  // an office conversion running longer is ended
  int pageWidth = 1280;    // pixels of a rendered page
  // The office's private profile folder; empty: a new one per run. A folder
  // given here must not be used by two runs at once.
  QString profileDir;
};

// The office program that would be started, or empty when none is installed.
QString FindOffice(const ConvertOptions& options);
// What can be converted here: word (doc, docx, rtf, txt), excel (xls, xlsx),
// presentation (ppt, pptx) - 1 each when an office suite is present.
void ConvertCaps(const ConvertOptions& options, BYTE& word, BYTE& excel, BYTE& presentation);

enum ConvertResult {
  CONVERT_OK = 0,
  CONVERT_UNSUPPORTED = 1,
  CONVERT_NO_OFFICE = 2,
  CONVERT_FAILED = 3,
  CONVERT_TIMEOUT = 4,
  CONVERT_CANCELLED = 5,
  CONVERT_NO_PAGES = 6,
};

// One office process kept running with a fixed profile, so that conversions
// after the first skip the office's start-up (seconds each, tens of seconds
// for the first start that makes the profile). A conversion started with the
// same profile hands its work to this process and ends when it is done. The
// process holds a small document of ours open: without an open document the
// office ends itself after a handed-over conversion.
//
// The office does not outlive the program, however the program ends: beside
// it runs a small guard process (kz-office-guard, a program of ours beside
// this one, without Qt) that holds the reading end of a pipe whose writing
// end only this program holds. When
// the pipe ends (the program exited, crashed or was killed) or the office's
// first process ends, the guard ends the office's process group (SIGTERM,
// then SIGKILL after at most 3 s) and itself.
class COfficeServer {
 public:
  COfficeServer() = default;
  ~COfficeServer();
  COfficeServer(const COfficeServer&) = delete;
  COfficeServer& operator=(const COfficeServer&) = delete;

  // Running and ready for `office` with `profileDir`: started on the first
  // call, again after it died or when the program or profile changed. False
  // when it could not be made ready within timeoutMs (or cancel was set);
  // a conversion then starts an office of its own as without a server.
  bool Ready(const QString& office, const QString& profileDir, int timeoutMs,
             const std::atomic<bool>* cancel);
  // Ends the process (and its helpers).
  void Stop();
  // The process id while one runs (it may have died since), else 0.
  qint64 ProcessId() const;

 private:
  bool Alive();
  void StopLocked();
  bool StartGuard();
  void EndGuard();

  mutable std::mutex m_lock;
  qint64 m_pid = 0;
  int m_guardPipe = -1;  // the writing end; closed, the guard ends the office
  qint64 m_guardPid = 0;
  QString m_office, m_profile;
};

// A folder for a kept office's profile (the office's own below it), owned
// by this object: made under `root` on first use, locked (flock on its
// owner.lock) while the object lives and removed with it. A program that
// died leaves its folder unlocked; making a new folder first cleans those:
// an office still running on one is ended, the folder removed. A folder
// whose lock is held is another living program's and is left alone.
class COfficeProfileFolder {
 public:
  explicit COfficeProfileFolder(QString root = QDir::tempPath());
  ~COfficeProfileFolder();
  COfficeProfileFolder(const COfficeProfileFolder&) = delete;
  COfficeProfileFolder& operator=(const COfficeProfileFolder&) = delete;

  // The folder, made (after the clean-up) on the first call; empty when it
  // could not be made.
  QString Path();
  // Ends the offices and removes the folders of owners that are gone.
  static void CleanLeftovers(const QString& root);

 private:
  QString m_root, m_path;
  int m_lockFd = -1;
};

// Office file -> PDF in outDir (outDir/converted.pdf). cancel is polled.
// With a server and a profile folder in options, the server does the work
// (and is restarted when a conversion ran into the time limit).
ConvertResult OfficeToPdf(const QString& source, const QString& outDir, const ConvertOptions& options,
                          const std::atomic<bool>* cancel, QString& pdfOut, COfficeServer* server = nullptr);

// A page image is at most pageWidth wide and kPageHeightInWidths times that
// tall (1280 x 5120 px, 25 MiB while drawn): a page too tall for that box at
// the full width is drawn narrower. Its size for a page of that shape, or an
// empty size when a side would come out under one pixel (refused).
constexpr int kPageHeightInWidths = 4;
inline QSize PageImageSize(const QSizeF& page, int pageWidth) {
  if (!(page.width() > 0 && page.height() > 0) || pageWidth <= 0) return {};
  const double maxHeight = static_cast<double>(pageWidth) * kPageHeightInWidths;
  const double scale = std::min(pageWidth / page.width(), maxHeight / page.height());
  const double w = std::floor(page.width() * scale + 0.5), h = std::floor(page.height() * scale + 0.5);
  if (w < 1 || h < 1) return {};
  return QSize(static_cast<int>(std::min<double>(w, pageWidth)), static_cast<int>(std::min(h, maxHeight)));
}

// Progress of page rendering: (pages done, page count).
using PageProgress = std::function<void(int done, int count)>;

// PDF or image -> outDir/page-N.png (N from 1), at most maxPages pages.
ConvertResult RenderPages(const QString& source, SourceKind kind, const QString& outDir, int pageWidth,
                          int maxPages, const PageProgress& progress, const std::atomic<bool>* cancel,
                          int& pages);

// The whole way from an uploaded file to page images.
ConvertResult ConvertToPages(const QString& source, SourceKind kind, const QString& workDir,
                             const ConvertOptions& options, int maxPages, const PageProgress& progress,
                             const std::atomic<bool>* cancel, int& pages);

inline QString PagePath(const QString& dir, int page) {
  return QDir(dir).filePath(QStringLiteral("page-%1.png").arg(page));
}

}  // namespace kzdoc
