#include "platform/widgets/ColorKeyMask.h"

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

}  // namespace kz
