/*
 * Turns state flags and sizes into drawing choices: an image slot with caption colour and font, a
 * body or text brush, a rectangle, an opacity. The functions keep no state and paint nothing, so
 * the same input gives the same answer. In the state choosers the order of the tests is the
 * priority. Every function that takes a scale factor passes it through SafeScale first.
 */
#include "ui/ControlStateRules.h"

#include <cmath>

namespace kz::ui {

namespace {
bool Has(const PngButtonInput& in, PngImage i) {
  return in.hasImage[static_cast<int>(i)];
}
}  // namespace

// Pressed wins over disabled, disabled over hover, and only then comes the resting look. Image,
// colour and font are set separately because a checked button mixes slots.
PngButtonFace ChoosePngButtonFace(const PngButtonInput& in) {
  PngButtonFace f;
  if (in.pressed) {
    f.image = in.checked && Has(in, PngImage::CheckedPressed) ? PngImage::CheckedPressed : PngImage::Pressed;
    f.color = f.font = PngState::Pressed;
  } else if (in.disabled) {
    // A checked-pressed image marks a button with checked images; disabled and
    // checked it falls back to the normal picture.
    if (in.checked && Has(in, PngImage::CheckedPressed))
      f.image = PngImage::Normal;
    else
      f.image = Has(in, PngImage::Disabled) ? PngImage::Disabled : PngImage::Normal;
    f.color = f.font = PngState::Disabled;
  } else if (in.hover) {
    if (in.checked && Has(in, PngImage::CheckedHover)) {
      f.image = PngImage::CheckedHover;
      // A checked button that has its own hover picture takes the pressed caption colour, while
      // its font still follows the hover.
      f.color = PngState::Pressed;
    } else {
      f.image = Has(in, PngImage::Hover) ? PngImage::Hover : PngImage::Normal;
      f.color = PngState::Hover;
    }
    f.font = PngState::Hover;
    // Set in the hover branch alone, so a pressed or disabled button shows no tip.
    f.showTip = in.tipOn;
  } else {
    if (in.checked && Has(in, PngImage::Checked)) {
      f.image = PngImage::Checked;
      f.color = PngState::Pressed;
    } else {
      f.image = PngImage::Normal;
      f.color = PngState::Normal;
    }
    f.font = PngState::Normal;
  }
  return f;
}

GdiBody ChooseGdiBtnBody(bool focus, bool hover, bool useBk, bool useFocusBk, bool useHoverBk) {
  if (focus) {
    if (useFocusBk) return GdiBody::Focus;
    if (useHoverBk && hover) return GdiBody::Hover;
    if (useBk) return GdiBody::Normal;
    return GdiBody::None;
  }
  // A hovered button without a hover colour borrows the focus colour before the normal one. With
  // no colour enabled it falls through to None.
  if (hover && (useBk || useFocusBk || useHoverBk)) {
    if (useHoverBk) return GdiBody::Hover;
    if (useFocusBk) return GdiBody::Focus;
    return GdiBody::Normal;
  }
  return useBk ? GdiBody::Normal : GdiBody::None;
}

GdiText ChooseGdiBtnText(bool linkStyle, bool disabled, bool hasDisableBrush, bool focus, bool hasFocusFont,
                         bool hasFocusBrush) {
  if (linkStyle) return GdiText::Normal;
  if (disabled && hasDisableBrush) return GdiText::Disabled;
  if (focus && hasFocusFont && hasFocusBrush) return GdiText::Focus;
  return GdiText::Normal;
}

QRect GdiImagePlacement(QSize client, QSize image, double scale, bool halfSize, bool stretchWhenTooLarge) {
  if (image.isEmpty()) return {};
  const double f = halfSize ? 0.5 : 1.0;
  const double s = SafeScale(scale);
  const int w = static_cast<int>(image.width() * s * f);
  const int h = static_cast<int>(image.height() * s * f);
  const int x = (client.width() - w) / 2;
  const int y = (client.height() - h) / 2;
  // A negative offset means the picture is too large: 22 pixels in a 20 pixel client give x = -1,
  // and the whole client is filled.
  if (stretchWhenTooLarge && (x < 0 || y < 0)) return QRect(QPoint(0, 0), client);
  return QRect(x, y, w, h);
}

QRect TabAccentBar(QSize client, double scale) {
  const int left = (client.width() - 24) / 2;
  const int bottom = client.height();
  const int top = static_cast<int>(bottom - 2 * SafeScale(scale));
  // The corners are inclusive, hence the -1. A 100 x 30 client at scale 1 gives columns 38 to 61
  // and rows 28 to 29; only the height scales.
  return QRect(QPoint(left, top), QPoint(left + 24 - 1, bottom - 1));
}

QRect TabNewMark(QSize client, int textWidth, double scale) {
  // Half of client plus text width is the right edge of centred text: 100 and 40 give 70, plus a
  // gap of 2 at scale 1.
  const int x = (client.width() + textWidth) / 2 + static_cast<int>(2 * SafeScale(scale));
  const int y = (client.height() - 5) / 2;
  return QRect(x, y, 5, 5);
}

int LayeredConstantAlpha(int percent) {
  if (percent < 0 || percent > 100) percent = 100;
  return static_cast<int>(percent * 2.54);
}

double SafeScale(double scale) {
  // Infinity is greater than zero, so the sign test alone would let it through.
  return std::isfinite(scale) && scale > 0 ? scale : 1.0;
}

int ScalePx(double value, double scale) {
  return static_cast<int>(value * SafeScale(scale));
}

}  // namespace kz::ui
