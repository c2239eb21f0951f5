/*
 * Turns rectangles, a scale and the layout record into window rectangles and mode bytes; nothing
 * is kept between calls. BarSizesFor gives the sizes with which ComputeMainRects cuts up the
 * client area. ApplyDisplayKind and ApplyMainMode write the layout record, and ModesFor reads it
 * back for the layout manager unless a viewed screen overrides it.
 */
#include "app/MainLayoutGeometry.h"

#include "conference/SyncLayout.h"

namespace kz::app {

namespace {
// The cast drops the fraction: 41 at scale 1.25 is 51.25 and gives 51.
int Scaled(int px, double scale) {
  return static_cast<int>(px * scale);
}
int Width(const RECT& r) {
  return r.right - r.left;
}
int Height(const RECT& r) {
  return r.bottom - r.top;
}
}  // namespace

BarSizes NormalBarSizes(double scale) {
  return {Scaled(70, scale), Scaled(320, scale), Scaled(44, scale)};
}

BarSizes BarSizesFor(bool fullScreenOrVideo, double scale) {
  return fullScreenOrVideo ? BarSizes{} : NormalBarSizes(scale);
}

MainRects ComputeMainRects(const RECT& c, const BarSizes& s, BYTE displayKind) {
  // sideBox stays all zero for other display kinds, so sideHeight below is 0 and the panel starts
  // right under the control bar.
  MainRects r;
  r.controlBar = {c.left, c.top, c.right, c.top + s.bar};
  if (displayKind == 1) {
    // Multiplied before dividing, since 9 / 16 alone is 0 in integers: a panel of 320 gives 180.
    const int h = s.panel * 9 / 16;
    r.sideBox = {c.right - s.panel, c.top + s.bar, c.right, c.top + s.bar + h};
  }
  r.videoArea = {c.left, c.top + s.bar, c.right - s.panel, c.bottom - s.status};
  const int sideHeight = Height(r.sideBox);
  r.panel = {c.right - s.panel, c.top + s.bar + sideHeight, c.right, c.bottom};
  r.statusBar = {c.left, c.bottom - s.status, c.right - s.panel, c.bottom};
  return r;
}

WinModes ModesFor(const ST_SYNC_LAYOUT& l, int screenStatus, bool meetMonitor) {
  if (screenStatus == 2 && !meetMonitor) return {1, 1, 16, 1};
  return {l.productType, l.winmode, l.mainDisplay, l.bySubMode};
}

void ApplyDisplayKind(ST_SYNC_LAYOUT& l, int kind, bool mediaViewActive) {
  l.productType = static_cast<BYTE>(kind);
  if (kind == 1 || kind == 2) {
    l.mainDisplay = mediaViewActive ? 8 : 4;
    l.bySubMode = kind == 1 ? 1 : 0;
  } else {
    l.mainDisplay = 2;
    l.bySubMode = 0;
  }
}

void ApplyMainMode(ST_SYNC_LAYOUT& l, BYTE mode) {
  l.mainDisplay = mode;
  // A record that already has a nonzero productType keeps it and its bySubMode.
  if ((mode == 4 || mode == 8) && l.productType == 0) {
    l.productType = 1;
    l.bySubMode = 1;
  }
}

RECT NormalRect(const RECT& a, double scale) {
  int w = 1024;
  int h = 600;
  // Exactly 1.5 still takes the fixed size.
  if (scale > 1.5) {
    w = Width(a) / 2;
    h = Height(a) / 2;
  }
  // A work area of 1920 x 1040 at its origin gives left 448 and top 220.
  const int left = a.left + (Width(a) - w) / 2;
  const int top = a.top + (Height(a) - h) / 2;
  return {left, top, left + w, top + h};
}

RECT FullDockRect(const RECT& m, double scale) {
  const int w = Scaled(448, scale);
  const int left = m.left + (Width(m) - w) / 2;
  return {left, m.top + 10, left + w, m.top + 10 + Scaled(60, scale)};
}

RECT PullTabRect(const RECT& m, double scale) {
  const int w = Scaled(81, scale);
  const int left = m.left + (Width(m) - w) / 2;
  return {left, m.top + 2, left + w, m.top + 2 + Scaled(41, scale)};
}

RECT ToolBoxRect(const RECT& a, double scale) {
  const int left = a.left + Scaled(50, scale);
  const int top = a.top + Scaled(262, scale);
  return {left, top, left + Scaled(47, scale), top + Scaled(416, scale)};
}

bool IsFullScreenState(bool fullScreen, int s, int c, int t, bool fullVideo) {
  return fullScreen || s == 1 || (s == 2 && t != 0) || (c == 1 && t != 0) || fullVideo;
}

int FindTileIndex(const ST_SYNC_LAYOUT& l, WORD id) {
  // Without this test, id 0 would match the first cell that holds 0.
  if (id == 0) return -1;
  for (int i = 0; i < kz::conf::kSyncAppliedCells; ++i)
    if (l.wVideoUserID[i] == id) return i;
  return -1;
}

}  // namespace kz::app
