// Scroll bar painted from one skin bitmap of 9 x 3 cells (normal, hot and
// pressed looks). It keeps its own scroll state and reports scrolling to its
// parent window with WM_VSCROLL / WM_HSCROLL, like a native bar control. It is
// also a QScrollBar, so a scroll area can take it as its own (see
// SkinScrollWnd.h).
#pragma once

#include <QImage>
#include <QScrollBar>

#include "platform/core/MessageTarget.h"
#include "ui/SkinScrollModel.h"

constexpr UINT WM_HSCROLL = 0x0114;
constexpr UINT WM_VSCROLL = 0x0115;

// Auto-repeat of a held arrow or track: first a delay, then steps.
constexpr UINT TIMER_SKINBAR_DELAY = 200;
constexpr UINT TIMER_SKINBAR_DELAY_MS = 500;
constexpr UINT TIMER_SKINBAR_REPEAT = 100;
constexpr UINT TIMER_SKINBAR_REPEAT_MS = 100;

class CSkinScrollBar : public QScrollBar, public kz::CMessageTarget {
  Q_OBJECT

 public:
  explicit CSkinScrollBar(Qt::Orientation orientation, QWidget* parent = nullptr);
  ~CSkinScrollBar() override;

  // The bitmap stays the caller's; it must outlive the bar. A bar paints and
  // takes the mouse only once it has one.
  void SetBitmap(const QImage* bitmap);
  const QImage* GetBitmap() const { return m_hSkinBmp; }

  // SBM_SETSCROLLINFO / SBM_GETSCROLLINFO.
  BOOL SetScrollInfo(const SCROLLINFO* si, BOOL redraw = TRUE);
  BOOL GetScrollInfo(SCROLLINFO* si) const;
  // The usual bar-control shorthands over the same state.
  int SetScrollPos(int pos, BOOL redraw = TRUE);
  int GetScrollPos() const { return m_si.nPos; }
  void SetScrollRange(int nMin, int nMax, BOOL redraw = TRUE);

  bool IsVertical() const { return orientation() == Qt::Vertical; }
  int GetCellSize() const { return m_nCellSize; }
  int GetBarThickness() const;

  int HitTest(const QPoint& client) const;
  QRect GetPartRect(int part) const;
  QRect GetSkinCellRect(int part, int row) const;

  // Inside a skinned scroll area the bar's reports go to that area instead of
  // the parent window.
  void SetReportToParent(bool report) { m_bReportToParent = report; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

  // Drag and held-part state, for the owner and the tests.
  bool IsDragging() const { return m_bDragging; }
  int GetHeldPart() const { return m_nHeldPart; }
  int GetHotPart() const { return m_nHotPart; }
  bool IsRepeating() const { return m_bRepeating; }

 signals:
  // Every scroll report (code, position), whether or not a parent window hears it.
  void scrolled(int code, int pos);

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void leaveEvent(QEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void sliderChange(SliderChange change) override;
  void OnTimer(UINT id) override;

 private:
  SkinScrollGeometry Geometry(bool forHitTest) const;
  QRect AlongToRect(const SkinScrollInterval& along) const;
  int Along(const QPoint& p) const { return IsVertical() ? p.y() : p.x(); }
  void Report(int code, int pos);
  void RepeatStep();
  void HandleMove(const QPoint& p, bool synthetic);
  void MirrorToSlider();
  int RowOf(int part) const;
  void DrawCell(class QPainter& p, const QRect& dst, const QRect& src) const;
  void DrawThumb(class QPainter& p, const QRect& thumb, const QRect& cell) const;

  const QImage* m_hSkinBmp = nullptr;
  int m_nCellPixels = 0;
  int m_nCellSize = 15;
  int m_nCellHeight = 15;
  int m_nSkinScale = 1;
  int m_nBarLength = 0;
  SCROLLINFO m_si;
  bool m_bDragging = false;
  QPoint m_ptDragStart;
  int m_nDragStartPos = 0;
  int m_nHeldPart = -1;
  bool m_bRepeating = false;
  int m_nHotPart = -1;
  bool m_bHeldOutside = false;
  bool m_bReportToParent = true;
  bool m_bMirroring = false;
};
