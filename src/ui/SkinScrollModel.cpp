/*
 * Turns a bitmap size and a SCROLLINFO into the pixel layout of a scroll bar.
 * ComputeSkinScrollGeometry divides the bar into arrow, track, thumb, track and arrow, each
 * interval starting where the previous one ends. Hit testing, part lookup and dragging read that
 * result and keep no state of their own.
 */
#include "ui/SkinScrollModel.h"

#include <algorithm>

SkinScrollCells SkinScrollCellsFor(int bitmapWidth, int bitmapHeight) {
  SkinScrollCells cells;
  // A bitmap 270 wide gives 30-pixel cells, scale 2 and a logical cell size of 15.
  cells.cellPixels = std::max(0, bitmapWidth / 9);
  cells.skinScale = std::max(1, cells.cellPixels / 15);
  cells.cellSize = cells.cellPixels / cells.skinScale;
  cells.cellHeight = std::max(0, bitmapHeight / 3) / cells.skinScale;
  return cells;
}

int SkinScrollColumn(int part, bool vertical) {
  int column = -1;
  switch (part) {
    case SB_LINEUP:
      column = 0;
      break;
    case SB_LINEDOWN:
      column = 1;
      break;
    case SB_THUMBTRACK:
      column = 2;
      break;
    case SB_PAGEUP:
    case SB_PAGEDOWN:
      column = 3;
      break;
    default:
      return -1;
  }
  // Horizontal parts use the same order four columns further on, so SB_LINEUP moves from column 0
  // to 4.
  return vertical ? column : column + 4;
}

int SkinScrollSpan(const SCROLLINFO& si) {
  // Widened first, since nMax - nMin can overflow an int and the unsigned nPage would turn a
  // negative result into a huge one. Range 0..99 with page 10 gives 90.
  return static_cast<int>(static_cast<long long>(si.nMax) - si.nMin - static_cast<long long>(si.nPage) + 1);
}

SkinScrollGeometry ComputeSkinScrollGeometry(int barLength, int cellSize, double scale, const SCROLLINFO& si,
                                             bool forHitTest) {
  SkinScrollGeometry g;
  const int length = std::max(0, barLength);
  g.thickness = static_cast<int>(cellSize * scale);
  g.inner = std::max(0, static_cast<int>(length - 2.0 * cellSize * scale));

  const long long range = static_cast<long long>(si.nMax) - si.nMin + 1;
  const int span = SkinScrollSpan(si);
  if (g.inner >= 6 && range > 0) {
    // With 200 inner pixels, page 10 and range 100, the thumb is 20 long and 180 pixels stay free.
    g.thumb = static_cast<int>(static_cast<long long>(si.nPage) * g.inner / range);
    g.thumb = std::max(g.thumb, 6);
    // A page larger than the range would give a thumb longer than its track.
    g.thumb = std::min(g.thumb, g.inner);
  }
  if (!forHitTest && span <= 0) g.thumb = 0;
  g.free = g.inner - g.thumb;

  // Without inner room the arrows share the bar, half each, instead of overlapping.
  g.arrow = g.inner == 0 ? length / 2 : g.thickness;
  // -1 in nTrackPos selects nPos; any other value, 0 included, wins over it.
  const int pos = si.nTrackPos != -1 ? si.nTrackPos : si.nPos;
  if (span <= 0) {
    g.offset = g.free / 2;
  } else {
    // Counted from nMin: a range that does not start at 0 still puts the
    // first position at the track's start and the last at its end.
    g.offset =
        static_cast<int>(static_cast<long long>(g.free) * (static_cast<long long>(pos) - si.nMin) / span);
    // A position outside the range must not push the thumb over an arrow.
    g.offset = std::clamp(g.offset, 0, g.free);
  }

  const int a = g.arrow;
  g.upArrow = {0, a};
  g.trackBefore = {a, a + g.offset};
  g.thumbPart = {a + g.offset, a + g.offset + g.thumb};
  g.trackAfter = {a + g.offset + g.thumb, std::max(a + g.offset + g.thumb, length - a)};
  g.downArrow = {length - a, length};
  return g;
}

int SkinScrollHitTest(const SkinScrollGeometry& g, int along) {
  // The ends rise along the bar, so testing them in order is enough and an empty part is passed
  // over. Coordinates past the bar's end still give SB_LINEDOWN.
  if (along < 0) return SB_NONE_PART;
  if (along < g.upArrow.end) return SB_LINEUP;
  if (along < g.trackBefore.end) return SB_PAGEUP;
  if (along < g.thumbPart.end) return SB_THUMBTRACK;
  if (along < g.trackAfter.end) return SB_PAGEDOWN;
  return SB_LINEDOWN;
}

SkinScrollInterval SkinScrollPartInterval(const SkinScrollGeometry& g, int part) {
  switch (part) {
    case SB_LINEUP:
      return g.upArrow;
    case SB_PAGEUP:
      return g.trackBefore;
    case SB_THUMBTRACK:
      return g.thumbPart;
    case SB_PAGEDOWN:
      return g.trackAfter;
    case SB_LINEDOWN:
      return g.downArrow;
    default:
      return {};
  }
}

int SkinScrollDragPosition(const SkinScrollGeometry& g, const SCROLLINFO& si, int dragStartPos, int delta) {
  const int span = SkinScrollSpan(si);
  // A thumb as large as its track leaves nothing to drag along.
  const long long moved = g.free <= 0 ? 0 : static_cast<long long>(span) * delta / g.free;
  // The highest reachable position is nMin + span (nMax - nPage + 1).
  const long long last = std::max<long long>(si.nMin, static_cast<long long>(si.nMin) + span);
  // last is never below nMin, as std::clamp requires. With span 90 and 180 free pixels, a delta of
  // 20 moves 10 positions.
  return static_cast<int>(std::clamp<long long>(dragStartPos + moved, si.nMin, last));
}
