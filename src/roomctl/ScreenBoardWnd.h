// The screen board's window: a frameless top-most window over the shared
// area. With a compositing manager it is transparent and the live screen shows
// through; without one (transparent pixels would show black) it holds a still
// picture of the area taken as it opens, so the screen looks frozen while the
// board is up. Strokes of the left button are drawn on an ink layer above
// that; a small strip of tools sits in the lower right corner. The bar's
// registered controls stay usable: over the live screen they are cut out of
// the window, so clicks reach the bar itself; over the still picture (which
// shows the bar as it was) a click on one is sent to the bar as its command.
#pragma once

#include <QImage>
#include <QPixmap>
#include <QRegion>
#include <QWidget>
#include <functional>

class QPushButton;

class CScreenBoardWnd : public QWidget {
 public:
  // The tools' captions by language index (0 Simplified Chinese, 1 English,
  // 2 Traditional Chinese); command sends a callback command to the bar.
  CScreenBoardWnd(int language, float scale, std::function<void(signed char)> command);

  // Covers area (screen coordinates) with a clean sheet; controls[i] is the
  // screen rectangle of the bar's control i (1 exit, 2 share, 3 the tab's
  // collapse icon, 4 that icon at the top; index 0 unused).
  void Open(const QRect& area, const QRect (&controls)[5]);
  void Close();
  // New control rectangles while open.
  void SetControls(const QRect (&controls)[5]);
  bool OverLiveScreen() const { return testAttribute(Qt::WA_TranslucentBackground); }
  void Clear();
  const QImage& Ink() const { return m_ink; }
  bool HasStill() const { return !m_still.isNull(); }
  QPushButton* Tool(int index) const;
  // The pen: red, 4 px at scale 1.
  static QColor PenColour() { return QColor(230, 30, 30); }

  enum Tools { TOOL_CLEAR, TOOL_BAR, TOOL_STOP, TOOL_CLOSE, TOOL_COUNT };

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void LayoutTools();
  void DrawTo(const QPoint& to);
  std::function<void(signed char)> m_command;
  float m_scale;
  QImage m_ink;
  QPixmap m_still;
  QRect m_controls[5];
  QPoint m_last;
  bool m_bDrawing = false;
  bool m_bBarFolded = false;
  QWidget* m_tools = nullptr;
  QPushButton* m_btn[TOOL_COUNT] = {};
};
