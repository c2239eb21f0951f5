// Static control showing one image stretched over its area on a background
// colour. Without an image it paints nothing, not even its background.
#pragma once

#include <QImage>
#include <QWidget>

#include "platform/core/WinTypes.h"

class CStaticImage : public QWidget {
 public:
  explicit CStaticImage(QWidget* parent = nullptr);

  // The image stays the caller's; the control shows it at its next paint.
  void SetImage(const QImage* image);
  const QImage* GetImage() const { return m_pImage; }
  void SetBkColor(COLORREF clr);

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  const QImage* m_pImage = nullptr;
  int m_nReserved = 0;
  COLORREF m_clrBk = RGB(255, 255, 255);
};
