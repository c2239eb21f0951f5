// Level meter made of image cells: cells below the level lit, the rest unlit.
#pragma once

#include <QImage>
#include <QWidget>

class CStaticVolume : public QWidget {
 public:
  explicit CStaticVolume(QWidget* parent = nullptr);

  // Images stay the caller's.
  void SetImages(const QImage* unlit, const QImage* lit);
  // Clamped to 0..maximum; repaints.
  void SetLevel(int level);
  int GetLevel() const { return m_nLevel; }
  int GetMaximum() const { return m_nMax; }

  // Cell i of a meter of the given height at the scale: x = i x 7, width 4.
  static QRectF CellRect(int i, int height, double scale);

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  const QImage* m_pUnlit = nullptr;
  const QImage* m_pLit = nullptr;
  int m_nLevel = 0;
  int m_nMax = 15;
};
