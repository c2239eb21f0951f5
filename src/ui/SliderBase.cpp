/*
 * Runs a thumb drag on one flag and a watch timer. Press and move go through DragTo, which stores
 * the span and position from SliderDragTo, repaints and calls Notify. The release, a point outside
 * the client or the timer ends the drag through EndDrag.
 */
#include "ui/SliderBase.h"

#include <QCursor>
#include <QMouseEvent>
#include <QWheelEvent>

CSliderBase::CSliderBase(QWidget* parent, bool vertical, bool centreAcross)
    : QWidget(parent), m_bVertical(vertical), m_bCentreAcross(centreAcross) {}

QRect CSliderBase::ThumbRect(const SliderThumbSpan& along) const {
  if (m_bVertical)
    return QRect(m_bCentreAcross ? (width() - m_nThumbWidth) / 2 : 0, along.start, m_nThumbWidth,
                 along.end - along.start);
  return QRect(along.start, m_bCentreAcross ? (height() - m_nThumbHeight) / 2 : 0, along.end - along.start,
               m_nThumbHeight);
}

void CSliderBase::EndDrag() {
  m_bDragging = false;
  KillTimer(TIMER_SLIDER_DRAGWATCH);
}

void CSliderBase::DragTo(const QPoint& pt) {
  // Leaving keeps the last position and sends no Notify.
  if (!rect().contains(pt)) {
    EndDrag();
    return;
  }
  const SliderDragResult r = m_bVertical ? SliderDragTo(pt.y(), height(), m_nThumbHeight, m_nPos, m_nMin)
                                         : SliderDragTo(pt.x(), width(), m_nThumbWidth, m_nPos, m_nMin);
  m_rcThumb = ThumbRect(r.thumb);
  m_nPos = r.pos;
  update();
  Notify();
}

void CSliderBase::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  // Set before DragTo, which may end the drag at once.
  m_bDragging = true;
  SetTimer(TIMER_SLIDER_DRAGWATCH, TIMER_SLIDER_DRAGWATCH_MS);
  DragTo(e->position().toPoint());
}

void CSliderBase::mouseMoveEvent(QMouseEvent* e) {
  if (m_bDragging) DragTo(e->position().toPoint());
}

void CSliderBase::mouseReleaseEvent(QMouseEvent* e) {
  // A drag that has already ended gets no second report here.
  if (e->button() != Qt::LeftButton || !m_bDragging) return;
  EndDrag();
  update();
  Notify();
}

void CSliderBase::wheelEvent(QWheelEvent* e) {
  // Accepting the event keeps it from passing to the parent widget.
  e->accept();
}

void CSliderBase::OnTimer(UINT id) {
  if (id != TIMER_SLIDER_DRAGWATCH) return;
  // Polls the cursor itself, so leaving is noticed even without a move event.
  if (!rect().contains(mapFromGlobal(QCursor::pos()))) EndDrag();
}
