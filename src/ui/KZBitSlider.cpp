/*
 * Draws a slider from up to three images and turns a caller's position into a thumb rectangle.
 * SetPos clamps the value, stores it and lets PlaceThumb derive m_rcThumb, which paintEvent uses
 * both for the thumb and for the start of the fill. The images give the thumb its size and the
 * range gives the scale, so SetImages and SetRange belong before SetPos.
 */
#include "ui/KZBitSlider.h"

#include <QPainter>

#include "Common/SkinStyle.h"
#include "ui/BitSliderModel.h"
#include "ui/ParentNotify.h"
#include "ui/UiMessages.h"

CKZBitSlider::CKZBitSlider(QWidget* parent, bool vertical, int nID)
    : CSliderBase(parent, vertical, true), m_nID(nID) {}

CKZBitSlider::~CKZBitSlider() = default;

void CKZBitSlider::SetImages(const QImage* back, const QImage* fill, const QImage* thumb) {
  m_pBackImage = back;
  m_pFillImage = fill;
  m_pThumbImage = thumb;
  if (thumb) {
    // The scaled size is cut to whole pixels: 15 at a scale of 1.25 gives 18.
    m_nThumbWidth = static_cast<int>(thumb->width() * g_fExchangePW);
    m_nThumbHeight = static_cast<int>(thumb->height() * g_fExchangePW);
    m_rcThumb = ThumbRect({0, m_bVertical ? m_nThumbHeight : m_nThumbWidth});
  }
  update();
}

void CKZBitSlider::SetRange(int nMin, int nMax) {
  if (nMin >= nMax) return;
  m_nMin = nMin;
  m_nMax = nMax;
}

void CKZBitSlider::SetPos(int nPos) {
  const int value = SliderClampPos(nPos, m_nMin, m_nMax);
  // With a range of 0 to 100, SetPos(30) on a vertical slider stores 70.
  m_nPos = m_bVertical ? m_nMax - value : value;
  PlaceThumb();
  update();
}

void CKZBitSlider::PlaceThumb() {
  m_rcThumb = m_bVertical ? ThumbRect(SliderThumbForPos(height(), m_nThumbHeight, m_nPos, m_nMax))
                          : ThumbRect(SliderThumbForPos(width(), m_nThumbWidth, m_nPos, m_nMax));
}

// Owners size the control after creating it; the thumb follows the stored
// position rather than staying where the first size put it.
void CKZBitSlider::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // During a drag the thumb rectangle is left alone, so a resize cannot pull it back to the stored
  // position.
  if (!m_bDragging) PlaceThumb();
}

void CKZBitSlider::paintEvent(QPaintEvent*) {
  const double g = g_fExchangePW;
  const double w = width();
  const double h = height();
  QImage canvas(width(), height(), QImage::Format_ARGB32_Premultiplied);
  canvas.fill(g_clrDlgBody);
  {
    QPainter p(&canvas);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_bVertical) {
      if (m_pBackImage) {
        const double bw = static_cast<int>(m_pBackImage->width() * g);
        p.drawImage(QRectF((w - bw) / 2, 3 * g, bw, h - 7 * g), *m_pBackImage);
      }
      if (m_pFillImage) {
        const double fw = static_cast<int>(m_pFillImage->width() * g);
        const double top = m_rcThumb.top() + 3 * g;
        // The fill ends where the track ends: at scale 1, height 107 and thumb top 40 it starts at
        // 43 and is 60 high, so both stop at 103.
        const double fh = h - 7 * g - m_rcThumb.top();
        if (fh > 0) p.drawImage(QRectF((w - fw) / 2, top, fw, fh), *m_pFillImage);
      }
    } else {
      if (m_pBackImage) {
        const double bh = static_cast<int>(m_pBackImage->height() * g);
        p.drawImage(QRectF(3, (h - bh) / 2, w - 7, bh), *m_pBackImage);
      }
      if (m_pFillImage) {
        const double fh = static_cast<int>(m_pFillImage->height() * g);
        const double fw = w - m_rcThumb.left() - 7;
        if (fw > 0) p.drawImage(QRectF(m_rcThumb.left() + 3, (h - fh) / 2, fw, fh), *m_pFillImage);
      }
    }
    if (m_pThumbImage && !m_rcThumb.isEmpty()) p.drawImage(QRectF(m_rcThumb), *m_pThumbImage);
  }
  QPainter(this).drawImage(0, 0, canvas);
}

// The message carries the control id but no position, so the receiver has to ask the slider for
// it.
void CKZBitSlider::Notify() {
  SendToParent(this, WM_SLIDER_CHANGED, static_cast<WPARAM>(m_nID), 0);
}
