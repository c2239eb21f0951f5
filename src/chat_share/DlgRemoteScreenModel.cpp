/*
 * Works out picture pixels, scroll limits and key codes from plain numbers, without touching a
 * window. Scrolling chains three functions: ScrollStep gives the wanted step, ScrollBarsFor the
 * page sizes, and ClampScroll trims the step with both. ClientToPicture reads the same geometry,
 * so a scrolled picture maps the mouse correctly only with current offsets. Only MouseRepeatFilter
 * keeps state between calls.
 */
#include "chat_share/DlgRemoteScreenModel.h"

#include <Qt>
#include <algorithm>

namespace kz::chatshare {

bool ClientToPicture(const ScreenGeometry& g, int x, int y, int* px, int* py) {
  // Before the first picture size the mapping would divide by zero.
  if (g.picW <= 0 || g.picH <= 0 || g.clientW <= 0 || g.clientH <= 0) return false;
  int X = 0, Y = 0;
  // Fit uses the smaller scale for both axes and centres the rest. A 1920x1080 picture in a
  // 960x600 client has scale 0.5 and a top margin of 30, so (480, 300) maps to (960, 540). A point
  // in the top margin comes out negative and becomes 0.
  if (g.mode == 0) {
    const float sx = static_cast<float>(g.clientW) / g.picW, sy = static_cast<float>(g.clientH) / g.picH;
    const float s = sy < sx ? sy : sx;
    const float ox = (g.clientW - g.picW * s) / 2, oy = (g.clientH - g.picH * s) / 2;
    X = static_cast<int>((x - ox) / s);
    Y = static_cast<int>((y - oy) / s);
  } else if (g.mode == 1) {
    // A smaller picture is centred, a larger one starts at its offset. A picture 800 wide in a
    // client of 1000 has a margin of 100, so x 150 is pixel 50; one 1920 wide at offset 300 maps x
    // 150 to 450.
    const int mx = g.clientW > g.picW ? (g.clientW - g.picW) / 2 : 0;
    const int my = g.clientH > g.picH ? (g.clientH - g.picH) / 2 : 0;
    X = x - mx + g.offsetX;
    Y = y - my + g.offsetY;
  } else {
    // Stretch scales each axis on its own: 1920 pixels across 960 give 0.5, so x 100 is pixel 200.
    const double sx = static_cast<double>(g.clientW) / g.picW, sy = static_cast<double>(g.clientH) / g.picH;
    X = static_cast<int>(x / sx);
    Y = static_cast<int>(y / sy);
  }
  *px = std::max(X, 0);
  *py = std::max(Y, 0);
  return true;
}

// Line and page steps are fixed, whatever the page size. The thumb codes give the distance from
// the current offset, and codes not listed give 0.
int ScrollStep(int code, int thumbPos, int offset) {
  switch (code) {
    case SB_LINEUP:
      return -2;
    case SB_LINEDOWN:
      return 2;
    case SB_PAGEUP:
      return -20;
    case SB_PAGEDOWN:
      return 20;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
      return thumbPos - offset;
    default:
      return 0;
  }
}

ScrollBars ScrollBarsFor(const ScreenGeometry& g) {
  ScrollBars b;
  // Pages are filled in for all modes, but bars are asked for only in mode 1. A 1920x1080 picture
  // in a 1000x800 client needs both bars and gets a page of 1000 by 784, so it can scroll 296 rows
  // down.
  b.pageW = std::min(g.picW, g.clientW);
  b.pageH = std::min(g.picH, g.clientH);
  if (g.mode != 1) return b;
  // Strictly smaller: a picture exactly as large as the client needs no bar.
  b.horizontal = g.clientW < g.picW;
  b.vertical = g.clientH < g.picH;
  if (b.vertical && b.horizontal) b.pageH -= 16;
  return b;
}

// The step is held between minus the offset and what remains beyond the page. With a picture of
// 1920, a page of 1000 and an offset of 910, a step of 20 becomes 10. dx and dy are rewritten even
// when the result is false.
bool ClampScroll(const ScreenGeometry& g, int pageW, int pageH, int* dx, int* dy) {
  *dx = std::max(*dx, -g.offsetX);
  *dx = std::min(*dx, g.picW - pageW - g.offsetX);
  *dy = std::max(*dy, -g.offsetY);
  *dy = std::min(*dy, g.picH - pageH - g.offsetY);
  return *dx != 0 || *dy != 0;
}

bool MouseRepeatFilter::Pass(int x, int y, WORD msg) {
  // A second move on pixel (5, 5) is dropped, but a button press there passes because its message
  // differs.
  const bool send = x >= 0 && y >= 0 && (x != m_lastX || y != m_lastY || msg != m_lastMsg);
  m_lastX = x;
  m_lastY = y;
  m_lastMsg = msg;
  return send;
}

int QtKeyToVirtualKey(int k, bool keypad) {
  struct Pair {
    int qt, vk;
  };
  // The keypad goes first because Qt gives its digits the same codes as the main row: Key_5
  // becomes 0x65 with keypad set and '5' without.
  if (keypad) {
    if (k >= Qt::Key_0 && k <= Qt::Key_9) return 0x60 + (k - Qt::Key_0);
    // Period and comma share 0x6E, since the keypad's decimal key carries either sign depending on
    // the layout.
    static constexpr Pair kPad[] = {
        {Qt::Key_Asterisk, 0x6A}, {Qt::Key_Plus, 0x6B},  {Qt::Key_Minus, 0x6D},
        {Qt::Key_Period, 0x6E},   {Qt::Key_Slash, 0x6F}, {Qt::Key_Comma, 0x6E},
    };
    for (const Pair& p : kPad) {
      if (p.qt == k) return p.vk;
    }
    // Enter and the cursor keys of the keypad are the main ones below.
  }
  if (k >= Qt::Key_A && k <= Qt::Key_Z) return 'A' + (k - Qt::Key_A);
  if (k >= Qt::Key_0 && k <= Qt::Key_9) return '0' + (k - Qt::Key_0);
  // The function keys are consecutive in both numberings: F5 is 0x70 + 4 = 0x74.
  if (k >= Qt::Key_F1 && k <= Qt::Key_F24) return 0x70 + (k - Qt::Key_F1);
  static constexpr Pair kKeys[] = {
      {Qt::Key_Backspace, 0x08},
      {Qt::Key_Tab, 0x09},
      {Qt::Key_Return, 0x0D},
      {Qt::Key_Enter, 0x0D},
      {Qt::Key_Shift, 0x10},
      {Qt::Key_Control, 0x11},
      {Qt::Key_Alt, 0x12},
      {Qt::Key_Pause, 0x13},
      {Qt::Key_CapsLock, 0x14},
      {Qt::Key_Escape, 0x1B},
      {Qt::Key_Space, 0x20},
      {Qt::Key_PageUp, 0x21},
      {Qt::Key_PageDown, 0x22},
      {Qt::Key_End, 0x23},
      {Qt::Key_Home, 0x24},
      {Qt::Key_Left, 0x25},
      {Qt::Key_Up, 0x26},
      {Qt::Key_Right, 0x27},
      {Qt::Key_Down, 0x28},
      {Qt::Key_Print, 0x2C},
      {Qt::Key_Insert, 0x2D},
      {Qt::Key_Delete, 0x2E},
      {Qt::Key_Meta, 0x5B},
      {Qt::Key_Menu, 0x5D},
      {Qt::Key_NumLock, 0x90},
      {Qt::Key_ScrollLock, 0x91},
      {Qt::Key_Semicolon, 0xBA},
      {Qt::Key_Equal, 0xBB},
      {Qt::Key_Comma, 0xBC},
      {Qt::Key_Minus, 0xBD},
      {Qt::Key_Period, 0xBE},
      {Qt::Key_Slash, 0xBF},
      {Qt::Key_QuoteLeft, 0xC0},
      {Qt::Key_BracketLeft, 0xDB},
      {Qt::Key_Backslash, 0xDC},
      {Qt::Key_BracketRight, 0xDD},
      {Qt::Key_Apostrophe, 0xDE},
      // Shifted symbols: the key that carries them.
      {Qt::Key_Exclam, '1'},
      {Qt::Key_At, '2'},
      {Qt::Key_NumberSign, '3'},
      {Qt::Key_Dollar, '4'},
      {Qt::Key_Percent, '5'},
      {Qt::Key_AsciiCircum, '6'},
      {Qt::Key_Ampersand, '7'},
      {Qt::Key_Asterisk, '8'},
      {Qt::Key_ParenLeft, '9'},
      {Qt::Key_ParenRight, '0'},
      {Qt::Key_Colon, 0xBA},
      {Qt::Key_Plus, 0xBB},
      {Qt::Key_Less, 0xBC},
      {Qt::Key_Underscore, 0xBD},
      {Qt::Key_Greater, 0xBE},
      {Qt::Key_Question, 0xBF},
      {Qt::Key_AsciiTilde, 0xC0},
      {Qt::Key_BraceLeft, 0xDB},
      {Qt::Key_Bar, 0xDC},
      {Qt::Key_BraceRight, 0xDD},
      {Qt::Key_QuoteDbl, 0xDE},
  };
  for (const Pair& p : kKeys) {
    if (p.qt == k) return p.vk;
  }
  // Callers treat 0 as no key and send nothing.
  return 0;
}

}  // namespace kz::chatshare
