/*
 * Paints a row of cells into an off-screen image, then copies it to the widget in one step; the
 * level decides how many cells are lit.
 */
#include "ui/StaticVolume.h"

#include <QPainter>
#include <algorithm>

#include "Common/SkinStyle.h"

CStaticVolume::CStaticVolume(QWidget* parent) : QWidget(parent) {}

void CStaticVolume::SetImages(const QImage* unlit, const QImage* lit) {
  m_pUnlit = unlit;
  m_pLit = lit;
  update();
}

void CStaticVolume::SetLevel(int level) {
  m_nLevel = std::clamp(level, 0, m_nMax);
  update();
}

QRectF CStaticVolume::CellRect(int i, int height, double scale) {
  // At scale 2, cell 3 starts at 42 and is 8 wide, 6 short of the next.
  return QRectF(i * 7 * scale, 0, 4 * scale, height);
}

void CStaticVolume::paintEvent(QPaintEvent*) {
  QImage canvas(size(), QImage::Format_ARGB32_Premultiplied);
  canvas.fill(g_clrDlgBody);
  {
    // The enclosing block ends this painter before the canvas is drawn.
    QPainter p(&canvas);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < m_nMax; ++i) {
      const QImage* cell = i < m_nLevel ? m_pLit : m_pUnlit;
      if (cell) p.drawImage(CellRect(i, height(), g_fExchangePW), *cell);
    }
  }
  QPainter(this).drawImage(0, 0, canvas);
}
