// The remote-screen viewer's arithmetic apart from its window: client points
// to picture pixels in the three display modes, the scroll steps and their
// clamp, the scroll bars the one-to-one mode needs, and the filter that sends
// a mouse event only when its picture pixel or message changed.
#pragma once

#include "platform/core/WinTypes.h"

namespace kz::chatshare {

struct ScreenGeometry {
  int clientW = 0, clientH = 0;
  int picW = 0, picH = 0;
  int offsetX = 0, offsetY = 0;
  BYTE mode = 0;  // 0 fit, 1 one-to-one, other stretch
};

// Picture pixel of a client point; false before a picture size is known (no
// event is sent then). Negative results become 0; there is no upper bound.
bool ClientToPicture(const ScreenGeometry& g, int x, int y, int* px, int* py);

// Scroll codes of the bars (as the window messages number them).
enum ScrollCode {
  SB_LINEUP = 0,
  SB_LINEDOWN = 1,
  SB_PAGEUP = 2,
  SB_PAGEDOWN = 3,
  SB_THUMBPOSITION = 4,
  SB_THUMBTRACK = 5,
  SB_TOP = 6,
  SB_BOTTOM = 7,
  SB_ENDSCROLL = 8
};
// The step of a scroll code in picture pixels (thumb codes: to the position).
int ScrollStep(int code, int thumbPos, int offset);

// Scroll bars of the one-to-one mode and the page sizes (vertical page 16
// less when both bars show).
struct ScrollBars {
  bool horizontal = false, vertical = false;
  int pageW = 0, pageH = 0;
};
ScrollBars ScrollBarsFor(const ScreenGeometry& g);

// Clamps a scroll of (dx, dy) to the range; false when nothing moves.
bool ClampScroll(const ScreenGeometry& g, int pageW, int pageH, int* dx, int* dy);

// Mouse repeat suppression: the last mapped point and message.
class MouseRepeatFilter {
 public:
  // true when the event is to be sent; remembers it either way.
  bool Pass(int x, int y, WORD msg);
  void NoteMessage(WORD msg) { m_lastMsg = msg; }
  void Reset() {
    m_lastX = m_lastY = 0;
    m_lastMsg = 0;
  }

 private:
  int m_lastX = 0, m_lastY = 0;
  WORD m_lastMsg = 0;
};

// Windows virtual key of a Qt key (0 for none). A virtual key names the key
// pressed, not the character: a shifted symbol ('>', '!') is the key that
// carries it on a US keyboard, and the Shift press travels on its own. Keys of
// the numeric keypad (keypad set) are the keypad's own.
int QtKeyToVirtualKey(int qtKey, bool keypad = false);

}  // namespace kz::chatshare
