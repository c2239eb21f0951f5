// Turning an uploaded file into page images: office files through LibreOffice
// in headless mode (a child process with an argument list, a private profile
// folder and a time limit), PDF pages through poppler, images as one page.
// Runs on worker threads only; nothing here touches a window.
#pragma once

#include <QString>
#include <atomic>
#include <functional>

#include "platform/core/WinTypes.h"

namespace kzdoc {

enum class SourceKind { Unknown, Pdf, Image, Word, Excel, Presentation, Drawing };

// By the file name's extension (case-insensitive).
SourceKind KindOf(const QString& fileName);
// The lower-case extension when it is one we convert, else empty.
QString SafeExtension(const QString& fileName);

struct ConvertOptions {
  QString office;           // the LibreOffice program; empty: found on PATH
  int timeoutMs = 120000;   // an office conversion running longer is ended
  int pageWidth = 1280;     // pixels of a rendered page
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

// Office file -> PDF in outDir (outDir/converted.pdf). cancel is polled.
ConvertResult OfficeToPdf(const QString& source, const QString& outDir, const ConvertOptions& options,
                          const std::atomic<bool>* cancel, QString& pdfOut);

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

QString PagePath(const QString& dir, int page);

}  // namespace kzdoc
