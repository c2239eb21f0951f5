/*
 * Draws a scroll bar from a skin image and handles its mouse input, with the state kept in m_si in
 * the manner of a Windows scroll bar. A press or drag does not change the position itself: Report
 * tells listeners, and one of them is expected to answer with SetScrollPos or SetScrollInfo. The
 * QScrollBar base holds a mirrored copy, and changes made through it come back by sliderChange. At
 * most one of three mouse states holds at a time: dragging the thumb, holding an arrow or track
 * part, or hovering.
 */
#include "ui/SkinScrollBar.h"

#include <QCursor>
#include <QMouseEvent>
#include <QPainter>

#include "Common/SkinStyle.h"
#include "ui/ParentNotify.h"

CSkinScrollBar::CSkinScrollBar(Qt::Orientation orientation, QWidget* parent)
    : QScrollBar(orientation, parent) {
  // -1 stands for no drag in progress; mouseReleaseEvent puts it back.
  m_si.nTrackPos = -1;
  // Without tracking, moves arrive just while a button is down and the hover look would not work.
  setMouseTracking(true);
  setAttribute(Qt::WA_OpaquePaintEvent, false);
}

CSkinScrollBar::~CSkinScrollBar() = default;

// Keeps the pointer, not a copy, so the image has to live as long as the bar uses it. With a null
// or empty image the bar paints nothing and ignores presses and moves.
void CSkinScrollBar::SetBitmap(const QImage* bitmap) {
  m_hSkinBmp = bitmap && !bitmap->isNull() ? bitmap : nullptr;
  if (!m_hSkinBmp) {
    update();
    return;
  }
  const SkinScrollCells cells = SkinScrollCellsFor(m_hSkinBmp->width(), m_hSkinBmp->height());
  m_nCellPixels = cells.cellPixels;
  m_nSkinScale = cells.skinScale;
  m_nCellSize = cells.cellSize;
  m_nCellHeight = cells.cellHeight;
  // Same place in the parent, thickness of one bitmap cell.
  if (IsVertical())
    resize(m_nCellPixels, height());
  else
    resize(width(), m_nCellPixels);
  updateGeometry();
  update();
}

int CSkinScrollBar::GetBarThickness() const {
  return static_cast<int>(m_nCellSize * g_fExchangePW);
}

// The length is twice the thickness plus 20: a thickness of 12 asks for 44, against a minimum of
// 24.
QSize CSkinScrollBar::sizeHint() const {
  const int t = GetBarThickness();
  return IsVertical() ? QSize(t, 2 * t + 20) : QSize(2 * t + 20, t);
}

QSize CSkinScrollBar::minimumSizeHint() const {
  const int t = GetBarThickness();
  return IsVertical() ? QSize(t, 2 * t) : QSize(2 * t, t);
}

// Takes just the fields named in the mask; a track position is not accepted, as it belongs to the
// drag. The position is stored as given, while the Qt side clamps its own copy to the range.
BOOL CSkinScrollBar::SetScrollInfo(const SCROLLINFO* si, BOOL redraw) {
  if (!si) return FALSE;
  if (si->fMask & SIF_PAGE) m_si.nPage = si->nPage;
  if (si->fMask & SIF_POS) m_si.nPos = si->nPos;
  if (si->fMask & SIF_RANGE) {
    m_si.nMin = si->nMin;
    m_si.nMax = si->nMax;
  }
  MirrorToSlider();
  if (redraw) {
    // The arrows do not change with the scroll state.
    const SkinScrollGeometry g = Geometry(false);
    // The span from the start of one track part to the end of the other covers the thumb at its
    // old and new place.
    update(AlongToRect({g.trackBefore.start, g.trackAfter.end}));
  }
  return TRUE;
}

BOOL CSkinScrollBar::GetScrollInfo(SCROLLINFO* si) const {
  if (!si) return FALSE;
  if (si->fMask & SIF_PAGE) si->nPage = m_si.nPage;
  if (si->fMask & SIF_POS) si->nPos = m_si.nPos;
  if (si->fMask & SIF_TRACKPOS) si->nTrackPos = m_si.nTrackPos;
  if (si->fMask & SIF_RANGE) {
    si->nMin = m_si.nMin;
    si->nMax = m_si.nMax;
  }
  return TRUE;
}

int CSkinScrollBar::SetScrollPos(int pos, BOOL redraw) {
  const int old = m_si.nPos;
  SCROLLINFO si;
  // With this mask alone, the range and page stay as they are.
  si.fMask = SIF_POS;
  si.nPos = pos;
  SetScrollInfo(&si, redraw);
  return old;
}

void CSkinScrollBar::SetScrollRange(int nMin, int nMax, BOOL redraw) {
  SCROLLINFO si;
  si.fMask = SIF_RANGE;
  si.nMin = nMin;
  si.nMax = nMax;
  SetScrollInfo(&si, redraw);
}

// The QScrollBar side mirrors the state so that a scroll area reading it (or
// a caller using the Qt interface) sees the same numbers.
void CSkinScrollBar::MirrorToSlider() {
  // The setters below call sliderChange at once. Without this flag the first of them would copy
  // the old Qt page and position back over m_si.
  m_bMirroring = true;
  const long long page = m_si.nPage;
  // A Windows range includes the page, a Qt maximum does not: 0 to 99 with page 10 becomes a
  // maximum of 90. The wide type keeps the signed and unsigned mix from wrapping.
  const long long top = page > 0 ? static_cast<long long>(m_si.nMax) - page + 1 : m_si.nMax;
  setRange(m_si.nMin, static_cast<int>(std::max<long long>(m_si.nMin, top)));
  setPageStep(static_cast<int>(std::max<UINT>(1, m_si.nPage)));
  // Comes after the range, since setValue clamps to the range in force.
  setValue(m_si.nPos);
  m_bMirroring = false;
}

// The reverse of MirrorToSlider: maximum 90 with page step 10 gives nMax 99.
void CSkinScrollBar::sliderChange(SliderChange change) {
  QScrollBar::sliderChange(change);
  if (m_bMirroring) return;
  // A scroll area changed the bar through the Qt interface.
  m_si.nMin = minimum();
  m_si.nPage = static_cast<UINT>(pageStep());
  m_si.nMax = maximum() + pageStep() - 1;
  m_si.nPos = value();
  update();
}

SkinScrollGeometry CSkinScrollBar::Geometry(bool forHitTest) const {
  // The live size: a hidden bar gets its resize event only when shown.
  return ComputeSkinScrollGeometry(IsVertical() ? height() : width(), m_nCellSize, g_fExchangePW, m_si,
                                   forHitTest);
}

QRect CSkinScrollBar::AlongToRect(const SkinScrollInterval& along) const {
  const int t = GetBarThickness();
  // The end is exclusive, so an interval without length gives an empty rectangle, which DrawCell
  // skips.
  if (along.end <= along.start) return {};
  return IsVertical() ? QRect(0, along.start, t, along.Length()) : QRect(along.start, 0, along.Length(), t);
}

int CSkinScrollBar::HitTest(const QPoint& client) const {
  // Hit tests and drags use the hit-test geometry; painting and GetPartRect use the other one.
  return SkinScrollHitTest(Geometry(true), Along(client));
}

QRect CSkinScrollBar::GetPartRect(int part) const {
  return AlongToRect(SkinScrollPartInterval(Geometry(false), part));
}

// The column follows the part and the row its look: 0 normal, 1 hot, 2 pressed.
QRect CSkinScrollBar::GetSkinCellRect(int part, int row) const {
  const int column = SkinScrollColumn(part, IsVertical());
  if (column < 0) return {};
  return QRect(column * m_nCellPixels, row * m_nCellPixels, m_nCellPixels, m_nCellPixels);
}

void CSkinScrollBar::resizeEvent(QResizeEvent* e) {
  QScrollBar::resizeEvent(e);
  m_nBarLength = IsVertical() ? height() : width();
}

// Dragging or holding one part keeps the others from looking hot. A held arrow drops to the normal
// look while the pointer is off it and is pressed again when it returns.
int CSkinScrollBar::RowOf(int part) const {
  if (part == SB_THUMBTRACK) {
    if (m_bDragging) return 2;
    return m_nHotPart == SB_THUMBTRACK && m_nHeldPart == -1 ? 1 : 0;
  }
  if (part == SB_LINEUP || part == SB_LINEDOWN) {
    if (m_nHeldPart == part) return m_bHeldOutside ? 0 : 2;
    return m_nHotPart == part && m_nHeldPart == -1 && !m_bDragging ? 1 : 0;
  }
  return 0;  // the track has no hot or pressed look
}

void CSkinScrollBar::DrawCell(QPainter& p, const QRect& dst, const QRect& src) const {
  if (dst.isEmpty() || src.isEmpty()) return;
  if (dst.size() == src.size())
    p.drawImage(dst.topLeft(), *m_hSkinBmp, src);
  else
    p.drawImage(dst, *m_hSkinBmp, src);
}

void CSkinScrollBar::DrawThumb(QPainter& p, const QRect& thumb, const QRect& cell) const {
  if (thumb.isEmpty()) return;
  // The two ends keep 3 pixels of length and the middle stretches: a thumb 40 long on a 16 pixel
  // cell draws 34 pixels from 10. For a thumb of 6 or less the middle is empty and is skipped.
  constexpr int kCap = 3;
  if (IsVertical()) {
    DrawCell(p, QRect(thumb.left(), thumb.top(), thumb.width(), kCap),
             QRect(cell.left(), cell.top(), cell.width(), kCap));
    DrawCell(p, QRect(thumb.left(), thumb.top() + kCap, thumb.width(), thumb.height() - 2 * kCap),
             QRect(cell.left(), cell.top() + kCap, cell.width(), cell.height() - 2 * kCap));
    DrawCell(p, QRect(thumb.left(), thumb.bottom() - kCap + 1, thumb.width(), kCap),
             QRect(cell.left(), cell.bottom() - kCap + 1, cell.width(), kCap));
  } else {
    DrawCell(p, QRect(thumb.left(), thumb.top(), kCap, thumb.height()),
             QRect(cell.left(), cell.top(), kCap, cell.height()));
    DrawCell(p, QRect(thumb.left() + kCap, thumb.top(), thumb.width() - 2 * kCap, thumb.height()),
             QRect(cell.left() + kCap, cell.top(), cell.width() - 2 * kCap, cell.height()));
    DrawCell(p, QRect(thumb.right() - kCap + 1, thumb.top(), kCap, thumb.height()),
             QRect(cell.right() - kCap + 1, cell.top(), kCap, cell.height()));
  }
}

void CSkinScrollBar::paintEvent(QPaintEvent*) {
  if (!m_hSkinBmp) return;
  QPainter p(this);
  const SkinScrollGeometry g = Geometry(false);
  DrawCell(p, AlongToRect(g.upArrow), GetSkinCellRect(SB_LINEUP, RowOf(SB_LINEUP)));
  DrawCell(p, AlongToRect(g.downArrow), GetSkinCellRect(SB_LINEDOWN, RowOf(SB_LINEDOWN)));
  DrawCell(p, AlongToRect(g.trackBefore), GetSkinCellRect(SB_PAGEUP, 0));
  DrawCell(p, AlongToRect(g.trackAfter), GetSkinCellRect(SB_PAGEDOWN, 0));
  DrawThumb(p, AlongToRect(g.thumbPart), GetSkinCellRect(SB_THUMBTRACK, RowOf(SB_THUMBTRACK)));
}

// The message holds the low 16 bits of the position, so 70000 arrives as 4464. The signal carries
// it whole, and during a drag GetScrollInfo gives it whole with SIF_TRACKPOS.
void CSkinScrollBar::Report(int code, int pos) {
  emit scrolled(code, pos);
  if (!m_bReportToParent) return;
  const UINT msg = IsVertical() ? WM_VSCROLL : WM_HSCROLL;
  SendToParent(this, msg, MAKELONG(static_cast<WORD>(code), static_cast<WORD>(pos)),
               static_cast<LPARAM>(GetSafeHwnd()));
}

void CSkinScrollBar::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton || !m_hSkinBmp) return;
  const QPoint pt = e->position().toPoint();
  const int part = HitTest(pt);
  if (part == SB_NONE_PART) return;
  if (part == SB_THUMBTRACK) {
    m_bDragging = true;
    m_ptDragStart = pt;
    // nDragStartPos stays fixed for the whole drag, while nTrackPos follows the mouse.
    m_si.nTrackPos = m_nDragStartPos = m_si.nPos;
    update(GetPartRect(SB_THUMBTRACK));
    return;
  }
  m_nHeldPart = part;
  m_bHeldOutside = false;
  // The first step is reported at once; the timer then waits before the repeats begin.
  Report(part, 0);
  SetTimer(TIMER_SKINBAR_DELAY, TIMER_SKINBAR_DELAY_MS);
  update(GetPartRect(part));
}

void CSkinScrollBar::mouseDoubleClickEvent(QMouseEvent*) {
  // A double click gives no second press.
}

void CSkinScrollBar::mouseMoveEvent(QMouseEvent* e) {
  HandleMove(e->position().toPoint(), false);
}

void CSkinScrollBar::leaveEvent(QEvent* e) {
  QScrollBar::leaveEvent(e);
  // Counts as a move to nowhere: it clears the hover look and marks a held part as left, but does
  // not disturb a drag.
  HandleMove(QPoint(-1, -1), true);
}

void CSkinScrollBar::wheelEvent(QWheelEvent* e) {
  // A bar inside a scroll area scrolls it with the wheel as the native one did;
  // a stand-alone bar leaves the wheel to its parent window.
  if (m_bReportToParent) {
    e->ignore();
    return;
  }
  QScrollBar::wheelEvent(e);
}

void CSkinScrollBar::HandleMove(const QPoint& pt, bool synthetic) {
  if (!m_hSkinBmp) return;
  if (m_bDragging) {
    if (synthetic) return;
    const SkinScrollGeometry g = Geometry(true);
    // Worked out from the start of the drag, not from the last move, so rounding does not add up
    // along the way.
    const int pos = SkinScrollDragPosition(g, m_si, m_nDragStartPos, Along(pt) - Along(m_ptDragStart));
    if (pos == m_si.nTrackPos) return;
    // Taken before nTrackPos changes, so that the union repaints both the old and the new place.
    const QRect oldThumb = GetPartRect(SB_THUMBTRACK);
    m_si.nTrackPos = pos;
    update(oldThumb.united(GetPartRect(SB_THUMBTRACK)));
    Report(SB_THUMBTRACK, pos);
    return;
  }
  if (m_nHeldPart == -1) {
    const int part = synthetic ? SB_NONE_PART : HitTest(pt);
    if (part != m_nHotPart) {
      const int old = m_nHotPart;
      m_nHotPart = part;
      update(GetPartRect(old));
      update(GetPartRect(part));
    }
    return;
  }
  const bool outside = synthetic || !GetPartRect(m_nHeldPart).contains(pt);
  if (outside != m_bHeldOutside) {
    m_bHeldOutside = outside;
    update(GetPartRect(m_nHeldPart));
  }
}

void CSkinScrollBar::OnTimer(UINT id) {
  if (id == TIMER_SKINBAR_DELAY) {
    // Tells mouseReleaseEvent which of the two timers to stop.
    m_bRepeating = true;
    KillTimer(TIMER_SKINBAR_DELAY);
    SetTimer(TIMER_SKINBAR_REPEAT, TIMER_SKINBAR_REPEAT_MS);
    RepeatStep();
  } else if (id == TIMER_SKINBAR_REPEAT) {
    RepeatStep();
  }
}

void CSkinScrollBar::RepeatStep() {
  // The timer goes on while the pointer is off the part, so stepping resumes when it comes back.
  if (m_nHeldPart == -1 || m_bHeldOutside) return;
  bool stop = false;
  if (m_nHeldPart == SB_LINEUP) {
    stop = m_si.nPos <= m_si.nMin;
  } else if (m_nHeldPart == SB_LINEDOWN) {
    // The highest reachable position is nMax - nPage + 1; stopping only at
    // nMax would repeat for ever once the page is larger than one.
    stop = m_si.nPos >= m_si.nMax || m_si.nPos >= std::max(m_si.nMin, SkinScrollSpan(m_si) + m_si.nMin);
  } else {
    // Paging ends when the thumb has reached the pointer; going on would carry it past.
    stop = GetPartRect(SB_THUMBTRACK).contains(mapFromGlobal(QCursor::pos()));
  }
  // The part stays held, but no timer runs any more: stepping starts again just with a new press.
  if (stop) {
    KillTimer(TIMER_SKINBAR_REPEAT);
    KillTimer(TIMER_SKINBAR_DELAY);
    return;
  }
  Report(m_nHeldPart, 0);
}

void CSkinScrollBar::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  if (!m_bDragging) {
    if (m_nHeldPart == -1) return;
    if (m_bRepeating) {
      KillTimer(TIMER_SKINBAR_REPEAT);
      m_bRepeating = false;
    } else {
      KillTimer(TIMER_SKINBAR_DELAY);
    }
    const int held = m_nHeldPart;
    m_nHeldPart = -1;
    update(GetPartRect(held));
    return;
  }
  m_bDragging = false;
  // Read before the reports, because a listener may move the thumb while it handles them.
  const QRect dragged = GetPartRect(SB_THUMBTRACK);
  Report(SB_THUMBPOSITION, m_si.nTrackPos);
  Report(SB_ENDSCROLL, 0);
  // Reset after both reports, so that a listener can still read the final track position.
  m_si.nTrackPos = -1;
  // The thumb may have ended up elsewhere than under the pointer, so hover is tested again at its
  // new place.
  m_nHotPart = GetPartRect(SB_THUMBTRACK).contains(e->position().toPoint()) ? SB_THUMBTRACK : SB_NONE_PART;
  update(dragged.united(GetPartRect(SB_THUMBTRACK)));
}
