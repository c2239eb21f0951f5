// The screen board's window: a frameless top-most window over the shared
// area, the live screen showing through. With a compositing manager it is a
// transparent window. Without one (transparent pixels would show black) the
// window is cut to its strokes and its tool strip, and an invisible window
// beneath it takes the pen over the rest. Strokes of the left button are
// drawn on an ink layer; the strip of tools sits in the lower right corner.
// The bar's registered controls are cut out of what takes the pointer, so
// clicks there reach the bar itself.
#pragma once

#include <QImage>
#include <QRegion>
#include <QWidget>
#include <functional>
#include <memory>

typedef struct _XDisplay Display;

class QPushButton;
namespace kz::x11 {
class PointerCatcher;
}

// What of the board shows and what takes the pointer, in the board's own
// coordinates: the pen is taken over its reach (the shared part of the
// screen) and the tools; where nothing composites the visible part grows with
// each segment of the pen, inside the reach. The bar's controls are holes in
// all of it.
class CBoardShape {
 public:
  // A clean sheet of size area taking the pen over reach and the tools: only
  // the tools show.
  void Reset(const QSize& area, const QRect& tools, const QRegion& reach);
  // The same, taking the pen over the whole area.
  void Reset(const QSize& area, const QRect& tools) { Reset(area, tools, QRect(QPoint(0, 0), area)); }
  void SetHoles(const QRegion& holes);
  // Adds a pen segment (a dot when from == to) of the given width and returns
  // the part that is new to the visible region.
  QRegion AddSegment(const QPoint& from, const QPoint& to, int width);
  // Only the tools again.
  void Clear();
  const QRegion& Visible() const { return m_visible; }
  // The reach and the tools but the holes.
  QRegion Input() const { return m_reach - m_holes; }

 private:
  QRect m_area;
  QRect m_tools;
  QRegion m_reach;  // with the tools
  QRegion m_holes;
  QRegion m_visible;
};

// The rectangle the board takes over target on screen: the target's part on
// the screen, grown (and kept on the screen) where it is too small to hold a
// tool strip of size tools with margin around it, so that every tool can be
// pressed however small the shared window is.
QRect BoardArea(const QRect& target, const QSize& tools, int margin, const QRect& screen);

// Where the board lies, where its tool strip lies and where it takes the pen
// (screen coordinates).
struct BoardPlace {
  QRect board;
  QRect tools;
  QRegion reach;  // the shared part of the screen under the board, the tools included
};
// A desktop share keeps the strip in the lower right corner of BoardArea and
// takes the pen over the whole board. A shared program window keeps its whole
// picture free: the strip goes beside it (below, above, right, left, the
// first that fits on the screen, a gap away) and the board spans both, taking
// the pen only over the window and the strip; only where no side has room
// the strip goes inside as for the desktop. Beside the window the pointer
// reaches what lies below the board.
BoardPlace PlaceBoard(const QRect& target, bool window, const QSize& tools, int margin, const QRect& screen);

class CScreenBoardWnd : public QWidget {
 public:
  // The tools' captions by language index (0 Simplified Chinese, 1 English,
  // 2 Traditional Chinese); command sends a callback command to the bar.
  CScreenBoardWnd(int language, float scale, std::function<void(signed char)> command);

  // Covers target (screen coordinates: the shared monitor, or the shared
  // program's window when window is set) with a clean sheet, placed by
  // PlaceBoard; controls[i] is the screen rectangle of the bar's control i (1
  // exit, 2 share, 3 the tab's collapse icon, 4 that icon at the top; index 0
  // unused).
  void Open(const QRect& target, const QRect (&controls)[5], bool window = false);
  void Close();
  // New control rectangles while open.
  void SetControls(const QRect (&controls)[5]);
  ~CScreenBoardWnd() override;
  // Whether a compositing manager blends the window (else it is cut to shape).
  bool Translucent() const { return testAttribute(Qt::WA_TranslucentBackground); }
  const CBoardShape& Shape() const { return m_shape; }
  void Clear();
  const QImage& Ink() const { return m_ink; }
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
  void LayoutTools(const QRect& tools);
  void Press(const QPoint& at);
  void DrawTo(const QPoint& to);
  void Release(const QPoint& at);
  // Sends the shapes to the X server (no-op off X11).
  void ApplyShape(const QRegion* added);
  // Whether the full-screen bar is down now: it folds itself away after a
  // while, so the board asks the pull tab rather than remembering its last
  // command.
  bool BarDown() const;
  std::function<void(signed char)> m_command;
  float m_scale;
  QImage m_ink;
  CBoardShape m_shape;
  Display* m_display = nullptr;  // the GUI's X connection where the window is shaped
  std::unique_ptr<kz::x11::PointerCatcher> m_catcher;
  QPoint m_last;
  bool m_bDrawing = false;
  bool m_bBarFolded = false;
  QWidget* m_tools = nullptr;
  QPushButton* m_btn[TOOL_COUNT] = {};
};
