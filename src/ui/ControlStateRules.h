// State rules of the skinned controls, kept apart from their painting so that
// they can be checked as tables: which image, caption colour and font a PNG
// button shows, which body colour a GDI+ button draws, where an image button
// puts its picture, and the layered windows' opacity.
#pragma once

#include <QRect>
#include <QSize>

namespace kz::ui {

// The seven state images of CKzPngButton, in the order LoadImages takes them
// apart from disabled (which LoadImages takes fourth).
enum class PngImage { Normal, Pressed, Hover, Checked, CheckedPressed, CheckedHover, Disabled, None };
enum class PngState { Normal, Hover, Pressed, Disabled };  // caption colour and font slots

struct PngButtonInput {
  bool pressed = false;
  bool disabled = false;
  bool hover = false;
  bool checked = false;
  bool hasImage[7] = {};  // indexed by PngImage
  bool tipOn = false;
};

struct PngButtonFace {
  PngImage image = PngImage::None;  // may name a slot that is empty: nothing is drawn then
  PngState color = PngState::Normal;
  PngState font = PngState::Normal;
  bool showTip = false;
};

PngButtonFace ChoosePngButtonFace(const PngButtonInput& in);

// Body colour of CJVGdiBtn.
enum class GdiBody { None, Normal, Focus, Hover };
GdiBody ChooseGdiBtnBody(bool focus, bool hover, bool useBk, bool useFocusBk, bool useHoverBk);

// Caption brush of CJVGdiBtn (link style always uses the normal brush).
enum class GdiText { Normal, Focus, Disabled };
GdiText ChooseGdiBtnText(bool linkStyle, bool disabled, bool hasDisableBrush, bool focus, bool hasFocusFont,
                         bool hasFocusBrush);

// Where CJVGdiBtnImage draws its picture: centred at the scaled size, or, with
// stretchWhenTooLarge, over the whole client area when the scaled picture does
// not fit. Empty when there is nothing to draw.
QRect GdiImagePlacement(QSize client, QSize image, double scale, bool halfSize,
                        bool stretchWhenTooLarge = true);

// Accent bar and new-content dot of CKZTabButtonGDI.
QRect TabAccentBar(QSize client, double scale);
QRect TabNewMark(QSize client, int textWidth, double scale);

// Constant alpha of a layered window for an opacity in percent: out-of-range
// values count as 100, and 100 gives 254 (percent x 2.54, truncated).
int LayeredConstantAlpha(int percent);

// A zero, negative or non-finite scale factor would collapse every size to
// nothing (and stall animations that step by a scaled amount): treat it as 1.
double SafeScale(double scale);
// value x scale, truncated, with SafeScale applied.
int ScalePx(double value, double scale);

}  // namespace kz::ui
