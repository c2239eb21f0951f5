// The system colours the classic-look controls draw with. There is no system
// colour scheme here, so the controls use the default scheme of current
// desktop systems (light theme), which the controls were last seen with.
#pragma once

#include <QColor>

#include "platform/core/WinTypes.h"

namespace kz::ui {

enum SysColor {
  COLOR_WINDOW,
  COLOR_MENU,
  COLOR_MENUTEXT,
  COLOR_HIGHLIGHT,
  COLOR_HIGHLIGHTTEXT,
  COLOR_BTNFACE,
  COLOR_BTNSHADOW,
  COLOR_BTNHIGHLIGHT,
  COLOR_BTNTEXT,
  COLOR_GRAYTEXT,
};

constexpr COLORREF GetSysColorRef(SysColor index) {
  switch (index) {
    case COLOR_WINDOW:
    case COLOR_HIGHLIGHTTEXT:
    case COLOR_BTNHIGHLIGHT:
      return RGB(255, 255, 255);
    case COLOR_MENU:
    case COLOR_BTNFACE:
      return RGB(240, 240, 240);
    case COLOR_MENUTEXT:
    case COLOR_BTNTEXT:
      return RGB(0, 0, 0);
    case COLOR_HIGHLIGHT:
      return RGB(0, 120, 215);
    case COLOR_BTNSHADOW:
      return RGB(160, 160, 160);
    case COLOR_GRAYTEXT:
      return RGB(109, 109, 109);
  }
  return 0;
}

inline QColor SysQColor(SysColor index) {
  const COLORREF c = GetSysColorRef(index);
  return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

// Metrics of the same scheme at scale 1.
constexpr int SM_CYMENU_PX = 20;
constexpr int SM_CXHTHUMB_PX = 16;

}  // namespace kz::ui
