/*
 * Checks the rules that turn a control's state into what it draws: which picture, body colour or
 * text brush a button uses, where an image or tab accent goes, and how opacity and scale are
 * converted. The rules are plain functions without widgets, so each case is a set of flags or
 * sizes and an expected value. For the picture buttons, a table row names the available images by
 * letters, Input() turns the row into the function's argument, and the test compares all four
 * parts of the answer.
 */
#include <gtest/gtest.h>

#include "ui/ControlStateRules.h"

using namespace kz::ui;

namespace {

struct PngCase {
  const char* name;
  bool pressed, disabled, hover, checked;
  const char* images;  // letters of the present images: n p h c C(checked-pressed) H(checked-hover) d
  bool tipOn;
  PngImage image;
  // Colour and font state are separate because they can differ: a checked button at rest with its
  // own image has the Pressed colour and the Normal font.
  PngState color;
  PngState font;
  bool showTip;
};

PngButtonInput Input(const PngCase& c) {
  PngButtonInput in;
  in.pressed = c.pressed;
  in.disabled = c.disabled;
  in.hover = c.hover;
  in.checked = c.checked;
  in.tipOn = c.tipOn;
  // A letter's position here is its slot in hasImage, so "h" sets slot 2 and "d" slot 6. The order
  // has to match the slots the rule reads, and a row may use just these letters, since find()
  // gives no valid index for others.
  const std::string letters = "nphcCHd";
  for (const char* p = c.images; *p; ++p) in.hasImage[letters.find(*p)] = true;
  return in;
}

}  // namespace

TEST(PngButtonFace, StateTable) {
  using I = PngImage;
  using S = PngState;
  // A missing image does not fall back the same way in every state. Hover and disabled go back to
  // Normal, while pressed keeps its empty slot, so nothing is drawn there. Checked images count
  // once "c" is present, and a checked, pressed button without "C" uses Pressed. The tip needs
  // hover and tipOn, and pressing suppresses it.
  const PngCase cases[] = {
      {"normal", false, false, false, false, "nphd", false, I::Normal, S::Normal, S::Normal, false},
      {"only normal image, hover", false, false, true, false, "n", false, I::Normal, S::Hover, S::Hover,
       false},
      {"only normal image, pressed draws the empty slot", true, false, false, false, "n", false, I::Pressed,
       S::Pressed, S::Pressed, false},
      {"only normal image, disabled", false, true, false, false, "n", false, I::Normal, S::Disabled,
       S::Disabled, false},
      {"hover with tip", false, false, true, false, "nh", true, I::Hover, S::Hover, S::Hover, true},
      {"disabled image", false, true, false, false, "nd", false, I::Disabled, S::Disabled, S::Disabled,
       false},
      {"checked without checked images looks unchecked", false, false, false, true, "nph", false, I::Normal,
       S::Normal, S::Normal, false},
      {"checked, hover, no checked images", false, false, true, true, "nph", false, I::Hover, S::Hover,
       S::Hover, false},
      {"checked with image", false, false, false, true, "nphcCH", false, I::Checked, S::Pressed, S::Normal,
       false},
      {"checked hover", false, false, true, true, "nphcCH", false, I::CheckedHover, S::Pressed, S::Hover,
       false},
      {"checked pressed", true, false, true, true, "nphcCH", false, I::CheckedPressed, S::Pressed, S::Pressed,
       false},
      {"checked pressed without image", true, false, false, true, "nphc", false, I::Pressed, S::Pressed,
       S::Pressed, false},
      {"disabled checked with checked-pressed image shows normal", false, true, false, true, "nphcCHd", false,
       I::Normal, S::Disabled, S::Disabled, false},
      {"disabled checked without checked-pressed image", false, true, false, true, "nphcd", false,
       I::Disabled, S::Disabled, S::Disabled, false},
      {"pressed wins over hover and tip", true, false, true, false, "nph", true, I::Pressed, S::Pressed,
       S::Pressed, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const PngButtonFace f = ChoosePngButtonFace(Input(c));
    EXPECT_EQ(f.image, c.image);
    EXPECT_EQ(f.color, c.color);
    EXPECT_EQ(f.font, c.font);
    EXPECT_EQ(f.showTip, c.showTip);
  }
}

TEST(GdiBtnBody, ColourTable) {
  struct Case {
    bool focus, hover, useBk, useFocus, useHover;
    GdiBody body;
  };
  // All rows fit one order of choice: hover with useHover gives Hover; otherwise focus or hover
  // with useFocus gives Focus; otherwise useBk gives Normal, and failing that None. For example,
  // focus with useBk and useHover but without useFocus ends at Normal.
  const Case cases[] = {
      // a default button: no body until focus or hover, then the focus colour
      {false, false, false, true, false, GdiBody::None},  {true, false, false, true, false, GdiBody::Focus},
      {false, true, false, true, false, GdiBody::Focus},  {false, true, true, true, true, GdiBody::Hover},
      {false, true, true, false, false, GdiBody::Normal}, {false, true, false, false, false, GdiBody::None},
      {true, true, true, false, true, GdiBody::Hover},    {true, false, true, false, true, GdiBody::Normal},
      {true, false, false, false, false, GdiBody::None},  {false, false, true, true, true, GdiBody::Normal},
  };
  for (const auto& c : cases) {
    // Rows have no names, so the five flags are put in the trace to identify a failing one.
    SCOPED_TRACE(testing::Message() << c.focus << c.hover << c.useBk << c.useFocus << c.useHover);
    EXPECT_EQ(ChooseGdiBtnBody(c.focus, c.hover, c.useBk, c.useFocus, c.useHover), c.body);
  }
}

TEST(GdiBtnText, BrushTable) {
  // link style always draws the normal brush
  EXPECT_EQ(ChooseGdiBtnText(true, true, true, true, true, true), GdiText::Normal);
  // disabled without a disabled brush keeps the normal colour
  EXPECT_EQ(ChooseGdiBtnText(false, true, false, false, false, false), GdiText::Normal);
  // Every flag after the first is set here, which shows that the disabled brush is chosen ahead of
  // the focus one.
  EXPECT_EQ(ChooseGdiBtnText(false, true, true, true, true, true), GdiText::Disabled);
  // focus colour only once a focus font exists
  EXPECT_EQ(ChooseGdiBtnText(false, false, false, true, false, true), GdiText::Normal);
  EXPECT_EQ(ChooseGdiBtnText(false, false, false, true, true, true), GdiText::Focus);
}

TEST(GdiImagePlacement, CentredOrStretched) {
  // 40x40 picture at half size, scale 1: 20x20 centred in 30x24
  EXPECT_EQ(GdiImagePlacement({30, 24}, {40, 40}, 1.0, true), QRect(5, 2, 20, 20));
  // full size does not fit: stretched over the client area
  EXPECT_EQ(GdiImagePlacement({30, 24}, {40, 40}, 1.0, false), QRect(0, 0, 30, 24));
  // scale 1.5 at half size: 30x30 fits 30x30 exactly
  EXPECT_EQ(GdiImagePlacement({30, 30}, {40, 40}, 1.5, true), QRect(0, 0, 30, 30));
  // no picture, or an empty one: nothing to draw; zero scale counts as 1
  EXPECT_TRUE(GdiImagePlacement({30, 24}, {0, 0}, 1.0, true).isNull());
  // Without this rule a zero scale would shrink the picture to nothing; the result has to equal
  // the first case, with margins (30 - 20) / 2 = 5 and (24 - 20) / 2 = 2.
  EXPECT_EQ(GdiImagePlacement({30, 24}, {40, 40}, 0.0, true), QRect(5, 2, 20, 20));
}

TEST(TabButtonGeometry, AccentBarAndMark) {
  // The bar is centred, (100 - 24) / 2 = 38, and sits on the bottom edge. Scale changes its
  // thickness but not its width: at 2.0 it is 4 high, starts at 30 - 4 = 26 and is still 24 wide.
  EXPECT_EQ(TabAccentBar({100, 30}, 1.0), QRect(38, 28, 24, 2));
  EXPECT_EQ(TabAccentBar({100, 30}, 2.0), QRect(38, 26, 24, 4));
  // A span of 40 centred in 100 ends at 70, and the mark starts 2 further on. Vertically, (30 - 5)
  // / 2 is cut to 12.
  EXPECT_EQ(TabNewMark({100, 30}, 40, 1.0), QRect(72, 12, 5, 5));
}

TEST(LayeredAlpha, PercentToConstantAlpha) {
  // The values fit percent * 254 / 100 cut to a whole number: 25 gives 63.5, so 63. Full opacity
  // is 254, not 255, and a percentage outside 0 to 100 counts as full.
  const std::pair<int, int> cases[] = {{100, 254}, {50, 127}, {25, 63},  {0, 0},
                                       {150, 254}, {-1, 254}, {255, 254}};
  for (auto [percent, alpha] : cases) EXPECT_EQ(LayeredConstantAlpha(percent), alpha) << percent;
}

TEST(Scale, ZeroAndNegativeScaleCountAsOne) {
  EXPECT_EQ(ScalePx(60, 0.0), 60);
  EXPECT_EQ(ScalePx(60, -2.0), 60);
  EXPECT_EQ(ScalePx(60, 1.5), 90);
  // 31 * 1.5 is 46.5, and the fraction is dropped, not rounded up.
  EXPECT_EQ(ScalePx(31, 1.5), 46);
}
