// Where every window of the video area sits, as pure functions of the two
// areas the main window hands over, the four mode bytes and the number of
// videos. No window is touched here; XLayoutManager moves the windows.
#pragma once

#include <array>

#include "platform/core/WinTypes.h"

namespace kz::video {

// Entries of the rectangle table: 0..36 the tiles, then the three main windows.
constexpr int kTileCount = 37;
constexpr int kRectDoc = 37;
constexpr int kRectMediaPlay = 38;
constexpr int kRectScreenPlay = 39;
constexpr int kRectCount = 40;

// Display kinds (byte 9 of the layout record).
constexpr BYTE DISPLAY_VIDEO = 0;
constexpr BYTE DISPLAY_DATA = 1;
constexpr BYTE DISPLAY_MIXED = 2;
// Main display modes (byte 1 of the layout record).
constexpr BYTE MAIN_VIDEO = 2;
constexpr BYTE MAIN_DOC = 4;
constexpr BYTE MAIN_MEDIA = 8;
constexpr BYTE MAIN_SCREEN = 16;
// Layout modes (byte 0 of the layout record); 6..9 choose a template by count.
constexpr BYTE LAYOUT_SINGLE = 1;
constexpr BYTE LAYOUT_PIP = 2;
constexpr BYTE LAYOUT_FOUR = 3;
constexpr BYTE LAYOUT_NINE = 4;
constexpr BYTE LAYOUT_SIXTEEN = 5;
constexpr BYTE LAYOUT_AUTO8 = 6;
constexpr BYTE LAYOUT_AUTO13 = 7;
constexpr BYTE LAYOUT_AUTO22 = 8;
constexpr BYTE LAYOUT_AUTO33 = 9;

// Menu commands that select the layout modes 1..9 (index = mode - 1).
constexpr UINT kLayoutCommands[9] = {32855, 32856, 32857, 32858, 32859, 32851, 32852, 32853, 32854};

using RectTable = std::array<RECT, kRectCount>;

struct LayoutInput {
  RECT side{};  // area 0: the 16:9 box above the participant panel (data kind only)
  RECT area{};  // area 1: the video area
  BYTE displayKind = DISPLAY_VIDEO;
  BYTE winMode = LAYOUT_AUTO22;
  BYTE mainDisplay = MAIN_VIDEO;
  BYTE winFlag = 0;
  int videoCount = 0;      // tiles showing a video or polling (picture-in-picture: without the large one)
  bool sixOrSeven = false;  // bSixOrSevenWinMode: 6 and 7 videos get their own templates in mode 8
  int wndCount = 0;         // the counts before this layout; kept where a layout leaves them
  int cellCount = 0;
};

struct LayoutResult {
  RectTable rects{};
  int wndCount = 0;
  int cellCount = 0;
  // Cell count of the template an automatic mode applied; 0 for every other layout.
  int templateCells = 0;
  // The picture-in-picture mode with one video fell back to the single layout.
  bool pipAsSingle = false;
};

// Modes 6..9 of the video kind (and any mode outside 1..9, laid out as 8).
bool IsAutoMode(BYTE displayKind, BYTE winMode);
// Layout mode actually laid out: anything outside 1..9 is mode 8.
BYTE EffectiveMode(BYTE winMode);
// Tile cells of a layout mode of the video kind.
int WndCountOfMode(BYTE winMode);
// Cell count of the template an automatic mode uses for n videos.
int ChooseTemplate(BYTE winMode, int videoCount, bool sixOrSeven);
// Whether a re-layout is due after the video count changed: the template in
// use differs from the one the count now calls for.
bool TemplateChanged(BYTE winMode, int appliedTemplate, int videoCount, bool sixOrSeven);

LayoutResult BuildLayout(const LayoutInput& in);

// Template cells inside area (tile 0 first); cells beyond the template stay empty.
void BuildTemplate(int cells, const RECT& area, RectTable& out);

}  // namespace kz::video
