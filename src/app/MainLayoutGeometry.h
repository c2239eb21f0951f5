// Geometry of the meeting window, without a window: the rectangles of the
// bars, the side box, the video area and the participant panel, the mode bytes
// handed to the layout manager, the normal and full-screen window rectangles,
// the place of the full-screen bar and its pull tab, and when the full-screen
// bar belongs on screen.
#pragma once

#include "platform/core/WinTypes.h"

struct ST_SYNC_LAYOUT;

namespace kz::app {

struct BarSizes {
  int bar = 0;     // control bar height
  int panel = 0;   // participant panel width
  int status = 0;  // status bar height
  bool operator==(const BarSizes&) const = default;
};

// 70, 320 and 44 times the scale; all 0 in full screen and full video.
BarSizes NormalBarSizes(double scale);
BarSizes BarSizesFor(bool fullScreenOrVideo, double scale);

struct MainRects {
  RECT controlBar{};
  RECT sideBox{};
  RECT videoArea{};
  RECT panel{};
  RECT statusBar{};
};

// client: the window's client rectangle; displayKind 1 opens the side box
// above the panel (panel width x 9 / 16 high).
MainRects ComputeMainRects(const RECT& client, const BarSizes& sizes, BYTE displayKind);

struct WinModes {
  BYTE displayKind = 0;
  BYTE layoutMode = 0;
  BYTE mainMode = 0;
  BYTE fourth = 0;
  bool operator==(const WinModes&) const = default;
};

// The modes the layout manager gets: a shared screen I view takes the whole
// area unless meeting monitoring is on; otherwise the layout record's bytes.
WinModes ModesFor(const ST_SYNC_LAYOUT& layout, int screenStatus, bool meetMonitor);

// Modes the layout pop-up's display kind gives (kind 1 and 2 show documents or
// the shared media next to the videos).
void ApplyDisplayKind(ST_SYNC_LAYOUT& layout, int kind, bool mediaViewActive);
// Main display mode m; a document or media view in video-only display opens
// the side-by-side display.
void ApplyMainMode(ST_SYNC_LAYOUT& layout, BYTE mode);

// Normal window: half the work area above scale 1.5, else 1024 x 600, centred.
RECT NormalRect(const RECT& workArea, double scale);

// The full-screen bar (448 x 60) and its pull tab (81 x 41), centred at the
// top of the monitor, in screen coordinates (the monitor's origin included).
RECT FullDockRect(const RECT& monitor, double scale);
RECT PullTabRect(const RECT& monitor, double scale);
// The annotation tool column at the left of the work area.
RECT ToolBoxRect(const RECT& workArea, double scale);

// The full-screen state that shows the full-screen bar.
bool IsFullScreenState(bool fullScreen, int screenStatus, int controlState, int screenTag, bool fullVideo);

// Index 0..35 whose media id is id in the record, -1 when absent or for 0.
int FindTileIndex(const ST_SYNC_LAYOUT& l, WORD id);

}  // namespace kz::app
