// Skin style, skin colours and the interface scale factor.
#pragma once

#include <QColor>

#include "platform/core/WinTypes.h"

struct ST_SKIN_STYLE {
  double dScale = 0;          // copy of g_fExchangePW when the skin colours were loaded
  COLORREF clrTitleBand = 0;  // the accent: title bands and highlighted elements
  union {
    COLORREF clrLightBk = 0;  // light grey of bars, status bar, documents, tiles
    COLORREF clrSeparator;    // the same grey as edge line and tab-strip background
  };
  COLORREF clrDarkBand = 0;  // dark grey of the bulletin strip and the control bar
  int nTitleBandHeight = 0;  // already scaled
  int nToolBarHeight = 36;   // already scaled once the skin is loaded
  int nStatusBarHeight = 30;
};

extern ST_SKIN_STYLE g_SkinStyle;

// Colours read from Skin.ini for the current skin (R | G << 8 | B << 16).
extern COLORREF g_clrListText;
extern COLORREF g_clrListBk;
extern COLORREF g_clrAudio;
extern COLORREF g_clrBack;
extern COLORREF g_clrLine;
extern COLORREF g_clrPlayBack;
extern COLORREF g_clrComDlgLine;

// Body and frame of the program's dialogs.
extern const QColor g_clrDlgBody;
extern const QColor g_clrDlgBorder;

// Interface scale factor: every pixel size is multiplied by it and truncated.
// 1.0 until InitScaleFactor.
extern double g_fExchangePW;

// Scale factor for a primary screen of width x height logical pixels.
double ComputeExchangePW(int width, int height);
// Sets g_fExchangePW once from the primary screen's logical size (the device
// pixel ratio is already applied by Qt, so it is not applied again). Needs a
// QGuiApplication. Returns the factor.
double InitScaleFactor();

// Pixel size times the scale factor, truncated as everywhere in the interface.
inline int ScalePx(double px) {
  return static_cast<int>(px * g_fExchangePW);
}

inline QColor ColorFromRef(COLORREF c) {
  return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}
