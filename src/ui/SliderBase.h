// Drag handling shared by the bitmap sliders. A left-button drag moves the
// thumb to the cursor and reports every change and the release through
// Notify; the drag ends as soon as the cursor is outside the client (watched
// on a timer while the button is held). The wheel never moves a slider.
#pragma once

#include <QRect>
#include <QWidget>

#include "platform/core/MessageTarget.h"
#include "ui/BitSliderModel.h"

constexpr UINT TIMER_SLIDER_DRAGWATCH = 1000;
constexpr UINT TIMER_SLIDER_DRAGWATCH_MS = 100;

class CSliderBase : public QWidget, public kz::CMessageTarget {
 public:
  // As stored: for a vertical slider counted from the top.
  int GetPos() const { return m_nPos; }
  bool IsVertical() const { return m_bVertical; }
  bool IsDragging() const { return m_bDragging; }
  QRect GetThumbRect() const { return m_rcThumb; }

 protected:
  // centreAcross: the thumb is centred across the track, else it sits at the
  // top (left) edge.
  CSliderBase(QWidget* parent, bool vertical, bool centreAcross);

  // Tells the owner of a change, during a drag and on the release.
  virtual void Notify() = 0;

  // The thumb's rectangle for a span along the track.
  QRect ThumbRect(const SliderThumbSpan& along) const;
  void DragTo(const QPoint& pt);
  void EndDrag();

  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void OnTimer(UINT id) override;

  int m_nThumbWidth = 0;
  int m_nThumbHeight = 0;
  bool m_bDragging = false;
  QRect m_rcThumb;
  int m_nPos = 0;
  int m_nMin = 0;
  int m_nMax = 100;
  bool m_bVertical = false;

 private:
  bool m_bCentreAcross = false;
};
