#include "ui/KZBitSlider.h"

#include <QCursor>
#include <QMouseEvent>
#include <QPainter>

#include "Common/SkinStyle.h"
#include "ui/BitSliderModel.h"
#include "ui/ParentNotify.h"
#include "ui/UiMessages.h"

CKZBitSlider::CKZBitSlider(QWidget* parent, bool vertical, int nID)
    : QWidget(parent), m_bVertical(vertical), m_nID(nID) {}

CKZBitSlider::~CKZBitSlider() = default;

void CKZBitSlider::SetImages(const QImage* back, const QImage* fill, const QImage* thumb) {
  m_pBackImage = back;
  m_pFillImage = fill;
  m_pThumbImage = thumb;
  if (thumb) {
    m_nThumbWidth = static_cast<int>(thumb->width() * g_fExchangePW);
    m_nThumbHeight = static_cast<int>(thumb->height() * g_fExchangePW);
    if (m_bVertical)
      m_rcThumb = QRect((width() - m_nThumbWidth) / 2, 0, m_nThumbWidth, m_nThumbHeight);
    else
      m_rcThumb = QRect(0, (height() - m_nThumbHeight) / 2, m_nThumbWidth, m_nThumbHeight);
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
  m_nPos = m_bVertical ? m_nMax - value : value;
  PlaceThumb();
  update();
}

void CKZBitSlider::PlaceThumb() {
  if (m_bVertical) {
    const SliderThumbSpan t = SliderThumbForPos(height(), m_nThumbHeight, m_nPos, m_nMax);
    m_rcThumb = QRect((width() - m_nThumbWidth) / 2, t.start, m_nThumbWidth, t.end - t.start);
  } else {
    const SliderThumbSpan t = SliderThumbForPos(width(), m_nThumbWidth, m_nPos, m_nMax);
    m_rcThumb = QRect(t.start, (height() - m_nThumbHeight) / 2, t.end - t.start, m_nThumbHeight);
  }
}

// Owners size the control after creating it; the thumb follows the stored
// position rather than staying where the first size put it.
void CKZBitSlider::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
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

void CKZBitSlider::Notify() {
  SendToParent(this, WM_SLIDER_CHANGED, static_cast<WPARAM>(m_nID), 0);
}

void CKZBitSlider::EndDrag() {
  m_bDragging = false;
  KillTimer(TIMER_SLIDER_DRAGWATCH);
}

void CKZBitSlider::DragTo(const QPoint& pt) {
  if (!rect().contains(pt)) {
    EndDrag();
    return;
  }
  if (m_bVertical) {
    const SliderDragResult r = SliderDragTo(pt.y(), height(), m_nThumbHeight, m_nPos, m_nMin);
    m_rcThumb =
        QRect((width() - m_nThumbWidth) / 2, r.thumb.start, m_nThumbWidth, r.thumb.end - r.thumb.start);
    m_nPos = r.pos;
  } else {
    const SliderDragResult r = SliderDragTo(pt.x(), width(), m_nThumbWidth, m_nPos, m_nMin);
    m_rcThumb =
        QRect(r.thumb.start, (height() - m_nThumbHeight) / 2, r.thumb.end - r.thumb.start, m_nThumbHeight);
    m_nPos = r.pos;
  }
  update();
  Notify();
}

void CKZBitSlider::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  m_bDragging = true;
  SetTimer(TIMER_SLIDER_DRAGWATCH, TIMER_SLIDER_DRAGWATCH_MS);
  DragTo(e->position().toPoint());
}

void CKZBitSlider::mouseMoveEvent(QMouseEvent* e) {
  if (m_bDragging) DragTo(e->position().toPoint());
}

void CKZBitSlider::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton || !m_bDragging) return;
  EndDrag();
  update();
  Notify();
}

void CKZBitSlider::wheelEvent(QWheelEvent* e) {
  e->accept();
}

void CKZBitSlider::OnTimer(UINT id) {
  if (id != TIMER_SLIDER_DRAGWATCH) return;
  if (!rect().contains(mapFromGlobal(QCursor::pos()))) EndDrag();
}
