// Slider drawn from three images (track, the track beyond the thumb, thumb)
// scaled by the interface scale. It keeps its own range and position and
// tells its parent window WM_SLIDER_CHANGED (wParam its control id) on every
// change during a drag and on the release. The wheel never moves it.
#pragma once

#include <QImage>
#include <QWidget>

#include "platform/core/MessageTarget.h"

// While the button is held the drag ends as soon as the cursor is outside.
constexpr UINT TIMER_SLIDER_DRAGWATCH = 1000;
constexpr UINT TIMER_SLIDER_DRAGWATCH_MS = 100;

class CKZBitSlider : public QWidget, public kz::CMessageTarget {
 public:
  // A vertical slider counts its stored position from the top.
  explicit CKZBitSlider(QWidget* parent = nullptr, bool vertical = false, int nID = 0);
  ~CKZBitSlider() override;

  // Images stay the caller's (the image cache's); any may be null.
  void SetImages(const QImage* back, const QImage* fill, const QImage* thumb);
  // Stored only when nMin < nMax.
  void SetRange(int nMin, int nMax);
  void SetPos(int nPos);
  // As stored: for a vertical slider counted from the top (maximum - value).
  int GetPos() const { return m_nPos; }
  int GetRangeMin() const { return m_nMin; }
  int GetRangeMax() const { return m_nMax; }
  bool IsVertical() const { return m_bVertical; }
  bool IsDragging() const { return m_bDragging; }
  QRect GetThumbRect() const { return m_rcThumb; }

  int GetDlgCtrlID() const { return m_nID; }
  void SetDlgCtrlID(int id) { m_nID = id; }

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void OnTimer(UINT id) override;

 private:
  void DragTo(const QPoint& pt);
  void EndDrag();
  void PlaceThumb();
  void Notify();

  const QImage* m_pBackImage = nullptr;
  const QImage* m_pFillImage = nullptr;
  const QImage* m_pThumbImage = nullptr;
  bool m_bDragging = false;
  QRect m_rcThumb;
  int m_nThumbWidth = 0;
  int m_nThumbHeight = 0;
  int m_nPos = 0;
  int m_nMin = 0;
  int m_nMax = 100;
  bool m_bVertical = false;
  int m_nID = 0;
};
