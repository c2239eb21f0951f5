#include "Common/SkinStyle.h"

#include <QGuiApplication>
#include <QScreen>

ST_SKIN_STYLE g_SkinStyle;

COLORREF g_clrListText = 0;
COLORREF g_clrListBk = 0;
COLORREF g_clrAudio = 0;
COLORREF g_clrBack = 0;
COLORREF g_clrLine = 0;
COLORREF g_clrPlayBack = 0;
COLORREF g_clrComDlgLine = 0;

const QColor g_clrDlgBody(255, 255, 255, 255);
const QColor g_clrDlgBorder(96, 138, 206, 255);

double g_fExchangePW = 1.0;

double ComputeExchangePW(int width, int height) {
  const double sx = width / 1920.0;
  const double sy = height / 1080.0;
  double s = sx > sy ? sx : sy;
  // Steps near common screen sizes snap to factors the skin was drawn for.
  if (s < 1.1) {
    s = 1.0;
  } else if (s > 1.2 && s < 1.4) {
    s = 1.6;
  } else if (s > 1.8 && s < 2.1) {
    s = 2.0;
  }
  return s;
}

double InitScaleFactor() {
  const QScreen* screen = qGuiApp ? QGuiApplication::primaryScreen() : nullptr;
  if (screen) {
    // Logical pixels: Qt has already applied the device pixel ratio.
    const QSize size = screen->geometry().size();
    g_fExchangePW = ComputeExchangePW(size.width(), size.height());
  }
  return g_fExchangePW;
}
