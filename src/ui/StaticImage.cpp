/*
 * Stretches a borrowed image over the whole widget without keeping its proportions.
 */
#include "ui/StaticImage.h"

#include <QPainter>

#include "Common/SkinStyle.h"

CStaticImage::CStaticImage(QWidget* parent) : QWidget(parent) {}

void CStaticImage::SetImage(const QImage* image) {
  // Only the pointer is kept, so the image must outlive its use here.
  m_pImage = image;
  m_nReserved = 0;
  update();
}

void CStaticImage::SetBkColor(COLORREF clr) {
  m_clrBk = clr;
  update();
}

void CStaticImage::paintEvent(QPaintEvent*) {
  if (!m_pImage) return;
  QPainter p(this);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.setRenderHint(QPainter::Antialiasing);
  // Shows through where the image is transparent.
  p.fillRect(rect(), ColorFromRef(m_clrBk));
  p.drawImage(QRectF(rect()), *m_pImage);
}
