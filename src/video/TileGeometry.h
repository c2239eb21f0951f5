// Rectangles inside one video tile: the video rectangle with its letter-box
// bars, the places of the overlays and of the placeholder. Pure functions,
// all integer arithmetic; s is the interface scale factor.
#pragma once

#include "platform/core/WinTypes.h"

namespace kz::video {

// Aspect modes of a tile.
constexpr int ASPECT_FILL = 1;
constexpr int ASPECT_4_3 = 2;
constexpr int ASPECT_16_9 = 3;

// Shrinks rc to the aspect (4:3 or 16:9) by equal margins; fill leaves it.
RECT LetterBox(RECT rc, int aspect);

// The rectangle the renderer draws into: the client rectangle less a 1-pixel
// frame (not for an enlarged or floating-kind tile), less the bottom ninth
// while the camera pad is open, letter-boxed.
RECT VideoRect(const RECT& client, bool fullClient, bool cameraPad, int aspect);

// Overlay places from the tile's window rectangle R.
RECT CycleIconRect(const RECT& R, double s);  // off-screen when R is under 10 pixels high
RECT NameLabelRect(const RECT& R, double s);  // empty at 0,0 when R is empty
RECT HoverPanelRect(const RECT& R, double s, int leftInset);
RECT CloseIconRect(const RECT& R, double s);

// Placeholder of an empty or paused tile: picture (imgW x imgH drawn at half
// size) above a text box, both centred together in the client rectangle.
struct PlaceholderPlace {
  RECT image;
  RECT text;
};
PlaceholderPlace PlaceholderLayout(const RECT& client, int imgW, int imgH, int textBoxW, double s);

// Minimum client size of a floating tile.
constexpr int kFloatMinWidth = 124;
constexpr int kFloatMinHeight = 93;

}  // namespace kz::video
