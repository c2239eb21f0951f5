/*
 * Paints a slider from three bitmaps, background, fill and thumb, copied unscaled one over the
 * other, and reports changes to its parent. DrawSlider takes the layout from the thumb rectangle
 * and changes no state; Notify refreshes the tip first and sends the message last.
 */
#include "ui/BitSlider.h"

#include <QMouseEvent>
#include <QPainter>

#include "ui/ParentNotify.h"
#include "ui/UiMessages.h"

void SliderBitmap::Draw(QPainter& p, int x, int y, int cx, int cy, int xSrc, int ySrc, bool bStretch,
                        bool bCenter) const {
  if (image.isNull()) return;
  if (cx == 0) cx = width;
  if (cy == 0) cy = height;
  // Centring replaces the caller's x and y: a 40 wide bitmap in a width of 100 starts at 30, one
  // wider than the area at 0.
  if (bCenter) {
    x = cx > width ? (cx - width) / 2 : 0;
    y = cy > height ? (cy - height) / 2 : 0;
  }
  if (bStretch) {
    if (x > 0 || y > 0) {
      cx = width;
      cy = height;
    }
    p.drawImage(QRect(x, y, cx, cy), image);
  } else {
    p.drawImage(QPoint(x, y), image, QRect(xSrc, ySrc, cx, cy));
  }
}

void SliderBitmap::DrawInRect(QPainter& p, const QRect& rc, int xSrc, int ySrc, bool bStretch,
                              bool bCenter) const {
  Draw(p, rc.left(), rc.top(), rc.width(), rc.height(), xSrc, ySrc, bStretch, bCenter);
}

CBitSlider::CBitSlider(QWidget* parent, bool vertical) : CSliderBase(parent, vertical, false) {}

CBitSlider::~CBitSlider() {
  delete m_pThumbBmp;
  delete m_pFillBmp;
  delete m_pBackBmp;
}

QString CBitSlider::TipText() const {
  // The text presumes a range of 0 to 100; a vertical slider shows the remainder, so position 30
  // reads 70%.
  return QStringLiteral("%1%").arg(m_bVertical ? 100 - m_nPos : m_nPos);
}

void CBitSlider::UpdateTipText() {
  if (m_bShowTip) setToolTip(TipText());
}

void CBitSlider::DrawSlider(QPainter& p) const {
  if (!m_pThumbBmp || !m_pFillBmp || !m_pBackBmp) return;
  m_pBackBmp->Draw(p, 0, 0, 0, 0, 0, 0, false, false);
  if (m_bVertical) {
    const int top = m_rcThumb.bottom() + 1;
    if (height() > top) m_pFillBmp->Draw(p, 0, top, width(), height() - top, 0, 5, false, false);
  } else {
    // The fill ends at the thumb's centre; the thumb, drawn last, covers its edge.
    const int centre = m_rcThumb.left() + m_ptThumbOffset.x() + m_nThumbWidth / 2;
    if (centre > 0) m_pFillBmp->Draw(p, 0, 0, centre, height(), 0, 0, false, false);
  }
  m_pThumbBmp->Draw(p, m_rcThumb.left() + m_ptThumbOffset.x(), m_rcThumb.top() + m_ptThumbOffset.y(), 0, 0, 0,
                    0, false, false);
}

void CBitSlider::paintEvent(QPaintEvent*) {
  QImage canvas(size(), QImage::Format_ARGB32_Premultiplied);
  canvas.fill(Qt::white);
  {
    // The inner block ends this painter before the finished canvas is copied to the widget.
    QPainter p(&canvas);
    DrawSlider(p);
  }
  QPainter(this).drawImage(0, 0, canvas);
}

void CBitSlider::enterEvent(QEnterEvent* e) {
  QWidget::enterEvent(e);
  if (m_hCursor)
    setCursor(*m_hCursor);
  else
    unsetCursor();
}

void CBitSlider::Notify() {
  UpdateTipText();
  SendToParent(this, WM_SLIDER_CHANGED, static_cast<WPARAM>(m_nNotifyParam), 0);
}
