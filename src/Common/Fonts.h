// The shared interface fonts. Windows copy g_fontDefault and change size or
// weight. Created by CreateDefaultFonts once the QGuiApplication exists.
#pragma once

#include <QFont>
#include <QString>

// Face the interface asks for; on this system it falls back to an installed
// CJK face (see InstallFontFallbacks).
inline constexpr const char* DEFAULT_FONT_FACE = "微软雅黑";
inline constexpr const char* SONG_FONT_FACE = "宋体";

extern QFont g_fontDefault;  // 12 px x scale, normal weight
extern QFont g_fontLarge;    // 14 px x scale, same face
// The shared font for code that paints text itself with a QPainter.
extern QFont* g_pGdiFontDefault;
// Face name actually used.
extern QString g_strDefaultFontFace;

// Maps "微软雅黑" and "宋体" to installed faces that carry Chinese glyphs.
void InstallFontFallbacks();
// Pixel heights of the two fonts at a scale factor (12 x s and 14 x s, truncated).
int DefaultFontPixelSize(double scale);
int LargeFontPixelSize(double scale);
// Creates g_fontDefault, g_pGdiFontDefault and g_fontLarge for the scale.
void CreateDefaultFonts(double scale);
