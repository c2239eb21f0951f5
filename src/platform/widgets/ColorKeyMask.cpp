#include "platform/widgets/ColorKeyMask.h"

#include <QWidget>

namespace kz {

QRegion ColorKeyRegion(const QImage& image, COLORREF key) {
  return QRegion(ColorKeyMask(image, key));
}

QBitmap ColorKeyMask(const QImage& image, COLORREF key) {
  if (image.isNull()) return QBitmap();
  const QRgb keyRgb = qRgb(GetRValue(key), GetGValue(key), GetBValue(key));
  QImage src = image.convertToFormat(QImage::Format_RGB32);
  // createMaskFromColor with MaskOutColor leaves the key pixels clear.
  QImage mask = src.createMaskFromColor(keyRgb, Qt::MaskOutColor);
  return QBitmap::fromImage(mask);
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
