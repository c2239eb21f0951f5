// The PDF half of document conversion, loaded on first use: poppler and its
// chain (NSS, TIFF...) are mapped only by a program that renders a page.
#include <poppler/qt6/poppler-qt6.h>

#include <QImage>

#include "components/docshare/DocConvert.h"

extern "C" __attribute__((visibility("default"))) int kzpdf_render_pages(
    const QString& source, const QString& outDir, int pageWidth, int maxPages,
    const kzdoc::PageProgress& progress, const std::atomic<bool>* cancel, int* pages) {
  using namespace kzdoc;
  *pages = 0;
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
    // The image's size is settled before any bitmap is made: a page of any
    // shape fits the page box. What the renderer cannot draw comes back as
    // an image of another size (1 x 1), never as the page.
    const QSizeF pts = page->pageSizeF();
    const QSize size = PageImageSize(pts, pageWidth);
    if (size.isEmpty()) return CONVERT_FAILED;
    const double dpiX = size.width() * 72.0 / pts.width(), dpiY = size.height() * 72.0 / pts.height();
    QImage img = page->renderToImage(dpiX, dpiY, 0, 0, size.width(), size.height());
    if (img.size() != size || !img.save(PagePath(outDir, i + 1), "PNG")) return CONVERT_FAILED;
    *pages = i + 1;
    if (progress) progress(*pages, count);
  }
  return CONVERT_OK;
}
