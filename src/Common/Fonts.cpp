/*
 * Sets up the shared interface fonts so that Chinese text still renders where the requested face
 * is not installed. CreateDefaultFonts registers the substitutes, builds one font, swaps in the
 * system font if none of the listed faces exists, and publishes the globals last. Copies of
 * g_fontDefault taken earlier keep their old size, since QFont is a value.
 */
#include "Common/Fonts.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>

QFont g_fontDefault;
QFont g_fontLarge;
QFont* g_pGdiFontDefault = &g_fontDefault;
QString g_strDefaultFontFace = QString::fromUtf8(DEFAULT_FONT_FACE);

namespace {

// Installed faces that carry Chinese glyphs, most preferred first.
const QStringList& CjkFaces() {
  static const QStringList faces = {
      QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC"),
      QStringLiteral("Source Han Sans SC"),  QStringLiteral("WenQuanYi Zen Hei"),
      QStringLiteral("Droid Sans Fallback"), QStringLiteral("DejaVu Sans")};
  return faces;
}

}  // namespace

void InstallFontFallbacks() {
  QFont::insertSubstitutions(QString::fromUtf8(DEFAULT_FONT_FACE), CjkFaces());
  QFont::insertSubstitutions(QString::fromUtf8(SONG_FONT_FACE), CjkFaces());
  QFont::insertSubstitutions(QStringLiteral("Microsoft YaHei"), CjkFaces());
  QFont::insertSubstitutions(QStringLiteral("SimSun"), CjkFaces());
}

int DefaultFontPixelSize(double scale) {
  return static_cast<int>(12 * scale);
}
int LargeFontPixelSize(double scale) {
  // The cast drops the fraction: at scale 1.25 this gives 17 from 17.5, while the default font
  // gets exactly 15.
  return static_cast<int>(14 * scale);
}

void CreateDefaultFonts(double scale) {
  InstallFontFallbacks();
  QFont font(QString::fromUtf8(DEFAULT_FONT_FACE));
  font.setPixelSize(DefaultFontPixelSize(scale));
  font.setWeight(QFont::Normal);
  font.setStyleStrategy(QFont::PreferAntialias);
  g_strDefaultFontFace = QString::fromUtf8(DEFAULT_FONT_FACE);
  // Font queries need the application object, so without one the requested face is kept unchecked.
  if (qGuiApp && !QFontInfo(font).exactMatch()) {
    // Neither the face nor a substitute is installed: the system's general
    // font, unscaled, as a last resort.
    bool found = false;
    for (const QString& face : CjkFaces()) found = found || QFontDatabase::hasFamily(face);
    if (!found) {
      font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
      // A font defined in points reports a pixel size of -1.
      if (font.pixelSize() <= 0) font.setPixelSize(11);
      g_strDefaultFontFace = font.family();
    }
  }
  g_fontDefault = font;
  g_pGdiFontDefault = &g_fontDefault;
  g_fontLarge = font;
  g_fontLarge.setPixelSize(LargeFontPixelSize(scale));
}
