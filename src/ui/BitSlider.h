// Slider drawn unscaled from three bitmaps that the owner fills in; it can
// show its value as a percentage in a tool tip and set its own cursor. It
// tells its parent window WM_SLIDER_CHANGED (wParam m_nNotifyParam) on every
// change during a drag and on the release.
#pragma once

#include <QCursor>
#include <QImage>
#include <QWidget>

#include "ui/SliderBase.h"

class QPainter;

// One bitmap of the slider with its size.
struct SliderBitmap {
  QImage image;
  int width = 0;
  int height = 0;

  explicit SliderBitmap(const QImage& img) : image(img), width(img.width()), height(img.height()) {}
  // cx or cy 0 means the bitmap's own size; bCenter centres it in the given
  // size; bStretch stretches the whole bitmap, else it is copied from
  // (xSrc, ySrc).
  void Draw(QPainter& p, int x, int y, int cx, int cy, int xSrc, int ySrc, bool bStretch, bool bCenter) const;
  void DrawInRect(QPainter& p, const QRect& rc, int xSrc, int ySrc, bool bStretch, bool bCenter) const;
};

class CBitSlider : public CSliderBase {
 public:
  explicit CBitSlider(QWidget* parent = nullptr, bool vertical = false);
  ~CBitSlider() override;

  // Filled by the owner; the slider owns the bitmaps it is given.
  SliderBitmap* m_pThumbBmp = nullptr;
  SliderBitmap* m_pFillBmp = nullptr;
  SliderBitmap* m_pBackBmp = nullptr;
  const QCursor* m_hCursor = nullptr;
  QPoint m_ptThumbOffset;
  bool m_bShowTip = false;
  int m_nNotifyParam = 0;
  using CSliderBase::m_nThumbHeight;
  using CSliderBase::m_nThumbWidth;

  // The tip text shown for the current position ("%d%%").
  QString TipText() const;

  // Draws background, fill and thumb; nothing unless all three are set.
  void DrawSlider(QPainter& p) const;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void enterEvent(QEnterEvent* e) override;
  // Updates the tip, then tells the parent.
  void Notify() override;

 private:
  void UpdateTipText();
};
