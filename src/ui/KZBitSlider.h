// Slider drawn from three images (track, the track beyond the thumb, thumb)
// scaled by the interface scale. It keeps its own range and position and
// tells its parent window WM_SLIDER_CHANGED (wParam its control id) on every
// change during a drag and on the release. The wheel never moves it.
#pragma once

#include <QImage>
#include <QWidget>

#include "ui/SliderBase.h"

class CKZBitSlider : public CSliderBase {
 public:
  // A vertical slider counts its stored position from the top.
  explicit CKZBitSlider(QWidget* parent = nullptr, bool vertical = false, int nID = 0);
  ~CKZBitSlider() override;

  // Images stay the caller's (the image cache's); any may be null.
  void SetImages(const QImage* back, const QImage* fill, const QImage* thumb);
  // Stored only when nMin < nMax.
  void SetRange(int nMin, int nMax);
  void SetPos(int nPos);
  int GetRangeMin() const { return m_nMin; }
  int GetRangeMax() const { return m_nMax; }

  int GetDlgCtrlID() const { return m_nID; }
  void SetDlgCtrlID(int id) { m_nID = id; }

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void Notify() override;

 private:
  void PlaceThumb();

  const QImage* m_pBackImage = nullptr;
  const QImage* m_pFillImage = nullptr;
  const QImage* m_pThumbImage = nullptr;
  int m_nID = 0;
};
