// Geometry, hit testing and drag arithmetic of the skinned scroll bar, kept
// apart from painting so that every number can be checked in a table.
#pragma once

#include "platform/core/WinTypes.h"

// Scroll-bar state as the scroll-bar messages carry it.
struct SCROLLINFO {
  UINT cbSize = sizeof(SCROLLINFO);
  UINT fMask = 0;
  int nMin = 0;
  int nMax = 0;
  UINT nPage = 0;
  int nPos = 0;
  int nTrackPos = 0;
};

constexpr UINT SIF_RANGE = 0x0001;
constexpr UINT SIF_PAGE = 0x0002;
constexpr UINT SIF_POS = 0x0004;
constexpr UINT SIF_DISABLENOSCROLL = 0x0008;
constexpr UINT SIF_TRACKPOS = 0x0010;
constexpr UINT SIF_ALL = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS;

// Scroll codes a bar reports (low word of the scroll message's wParam).
constexpr int SB_LINEUP = 0;
constexpr int SB_LINELEFT = 0;
constexpr int SB_LINEDOWN = 1;
constexpr int SB_LINERIGHT = 1;
constexpr int SB_PAGEUP = 2;
constexpr int SB_PAGELEFT = 2;
constexpr int SB_PAGEDOWN = 3;
constexpr int SB_PAGERIGHT = 3;
constexpr int SB_THUMBPOSITION = 4;
constexpr int SB_THUMBTRACK = 5;
constexpr int SB_TOP = 6;
constexpr int SB_BOTTOM = 7;
constexpr int SB_ENDSCROLL = 8;
// Part code for "no part".
constexpr int SB_NONE_PART = -1;

// Cell layout of a skin bitmap of 9 x 3 square cells.
struct SkinScrollCells {
  int cellPixels = 0;  // C: cell edge in bitmap pixels
  int skinScale = 1;   // k: bitmap pixels per logical pixel
  int cellSize = 0;    // c = C / k, logical cell size
  int cellHeight = 0;  // bitmap cell height / k
};

// A skin drawn with cells narrower than 15 pixels would give a skin scale of 0
// and divide by it; such a bitmap is taken at scale 1.
SkinScrollCells SkinScrollCellsFor(int bitmapWidth, int bitmapHeight);

// Column of the skin bitmap for a part (SB_LINEUP, SB_LINEDOWN, SB_PAGEUP,
// SB_PAGEDOWN, SB_THUMBTRACK) of a vertical or horizontal bar; -1 for none.
int SkinScrollColumn(int part, bool vertical);
// Corner square column and row: row 0 with the vertical bar on the right,
// row 1 with it on the left.
constexpr int kSkinScrollCornerColumn = 8;

struct SkinScrollInterval {
  int start = 0;
  int end = 0;  // exclusive
  bool Contains(int v) const { return v >= start && v < end; }
  int Length() const { return end - start; }
  bool operator==(const SkinScrollInterval&) const = default;
};

// Everything along the bar (coordinates along it; across it [0, thickness)).
struct SkinScrollGeometry {
  int thickness = 0;  // T
  int inner = 0;      // I
  int thumb = 0;      // S
  int free = 0;       // E
  int arrow = 0;      // A
  int offset = 0;     // O
  SkinScrollInterval upArrow, trackBefore, thumbPart, trackAfter, downArrow;
};

// Scrollable span nMax - nMin - nPage + 1; 0 or less means all of the range is
// visible.
int SkinScrollSpan(const SCROLLINFO& si);

// Geometry of a bar of length barLength with logical cell size cellSize at
// the interface scale. forHitTest keeps the thumb's length when all of the
// range is visible (hit testing and dragging do, painting does not).
SkinScrollGeometry ComputeSkinScrollGeometry(int barLength, int cellSize, double scale, const SCROLLINFO& si,
                                             bool forHitTest);

// Part under a coordinate along the bar: SB_LINEUP, SB_PAGEUP, SB_THUMBTRACK,
// SB_PAGEDOWN or SB_LINEDOWN; -1 for a coordinate below 0.
int SkinScrollHitTest(const SkinScrollGeometry& g, int along);

// Interval of a part along the bar (empty for an unknown part).
SkinScrollInterval SkinScrollPartInterval(const SkinScrollGeometry& g, int part);

// New track position of a thumb drag that started at dragStartPos and has
// moved by delta pixels along the bar, within nMin .. nMax - nPage + 1.
int SkinScrollDragPosition(const SkinScrollGeometry& g, const SCROLLINFO& si, int dragStartPos, int delta);
