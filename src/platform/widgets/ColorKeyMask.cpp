/*
 * Turns the pixels of an image that differ from a key colour into a region, which then serves as a
 * bitmap mask or as a widget's shape. The mask and the shape both come from ColorKeyRegion, so
 * they match the key alike.
 */
#include "platform/widgets/ColorKeyMask.h"

#include <QPainter>
#include <QWidget>
#include <vector>

namespace kz {

QRegion ColorKeyRegion(const QImage& image, COLORREF key) {
  if (image.isNull()) return QRegion();
  const QImage src = image.convertToFormat(QImage::Format_ARGB32);
  // COLORREF and QRgb order their channels differently, so the key is rebuilt channel by channel;
  // the mask drops the alpha that qRgb sets.
  const QRgb keyRgb = qRgb(GetRValue(key), GetGValue(key), GetBValue(key)) & 0xFFFFFF;
  // Runs of kept pixels, row by row: already in the banded order setRects wants.
  std::vector<QRect> runs;
  const int width = src.width();
  const int height = src.height();
  for (int y = 0; y < height; ++y) {
    const QRgb* line = reinterpret_cast<const QRgb*>(src.constScanLine(y));
    int x = 0;
    while (x < width) {
      while (x < width && (line[x] & 0xFFFFFF) == keyRgb) ++x;
      const int start = x;
      while (x < width && (line[x] & 0xFFFFFF) != keyRgb) ++x;
      // In a row of 6 with the key at 0, 1 and 4, the runs are 2-3 and 5. A row ending in the key
      // leaves start at width and adds nothing.
      if (x > start) runs.emplace_back(start, y, x - start, 1);
    }
  }
  QRegion region;
  region.setRects(runs.data(), static_cast<int>(runs.size()));
  return region;
}

QBitmap ColorKeyMask(const QImage& image, COLORREF key) {
  if (image.isNull()) return QBitmap();
  QBitmap mask(image.size());
  mask.clear();
  QPainter p(&mask);
  p.setClipRegion(ColorKeyRegion(image, key));
  p.fillRect(mask.rect(), Qt::color1);
  return mask;
}

void ApplyColorKey(QWidget* widget, const QImage& image, COLORREF key) {
  if (!widget || image.isNull()) return;
  QImage face = image;
  // Nearest-pixel scaling keeps the key colour exact.
  if (face.size() != widget->size() && !widget->size().isEmpty())
    face = face.scaled(widget->size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
  widget->setMask(ColorKeyRegion(face, key));
}

}  // namespace kz
