/*
 * Drives the toolkit's hand-painted buttons, label and tip through their states and checks what
 * they paint and which messages they send. A typical test builds a control, often under a Recorder
 * that keeps the messages it was told to listen for, moves it into a state with Enter, Leave,
 * Mouse or a setter, and then reads single pixels of the image Render returns. Messages are
 * counted after Pump or WaitFor, because they arrive through the event loop. The scale, the
 * picture cache and the host hooks are globals that the controls share, so a test sets them before
 * it places or paints the control concerned.
 */
#include <QTemporaryDir>

#include "Ui1TestSupport.h"
#include "ui/ButtonCheck.h"
#include "ui/JVGdiBtn.h"
#include "ui/JVGdiBtnImage.h"
#include "ui/KZTabButtonGDI.h"
#include "ui/KzPngButton.h"
#include "ui/TransparentStatic.h"
#include "ui/UiMessages.h"
#include "ui/XEBmpButton.h"
#include "ui/XETip.h"

using namespace ui1test;

namespace {

// The pictures are members of the fixture and buttons receive only their addresses. They outlive
// the buttons made in a test body, and a button must not delete them.
class PngButtonTest : public ToolkitTest {
 protected:
  // Each state has a colour of its own, so a single pixel tells which picture was painted.
  QImage normal = Solid(Qt::red), pressed = Solid(Qt::blue), hover = Solid(Qt::green),
         disabled = Solid(Qt::gray), checked = Solid(Qt::yellow), checkedPressed = Solid(Qt::magenta),
         checkedHover = Solid(Qt::cyan);
};

}  // namespace

// Pins which picture wins when several flags hold at once: pressed beats hover, and the checked
// set replaces the plain one except on a disabled button.
TEST_F(PngButtonTest, EachStateShowsItsImage) {
  struct Case {
    const char* name;
    bool hover, down, disabled, checked;
    QColor expect;
  };
  // The pressed rows also set hover, as a mouse button goes down over the control. The last row is
  // the odd one: disabled and checked together give the normal picture (red), neither the disabled
  // one (gray) nor the checked one (yellow).
  const Case cases[] = {
      {"normal", false, false, false, false, Qt::red},
      {"hover", true, false, false, false, Qt::green},
      {"pressed", true, true, false, false, Qt::blue},
      {"disabled", false, false, true, false, Qt::gray},
      {"checked", false, false, false, true, Qt::yellow},
      {"checked hover", true, false, false, true, Qt::cyan},
      {"checked pressed", true, true, false, true, Qt::magenta},
      {"checked disabled shows normal", false, false, true, true, Qt::red},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Recorder parent({});
    parent.resize(100, 60);
    auto* btn = new CKzPngButton(&parent, 1035);
    btn->SetImages(&normal, &pressed, &hover, &disabled, &checked, &checkedPressed, &checkedHover);
    btn->MoveWindow(10, 10, 40, 24);
    if (c.hover) Enter(btn);
    if (c.down) btn->setDown(true);
    if (c.disabled) btn->Enable(FALSE);
    btn->SetChecked(c.checked);
    const QImage img = Render(btn);
    // (20, 12) is the middle of the 40 by 24 button. Id 1035 is one of those MoveWindow does not
    // enlarge, so the size is exactly the one asked for.
    EXPECT_EQ(img.pixelColor(20, 12), c.expect);
  }
}

// Hover and pressed differ when their picture is absent: hover borrows the normal picture, pressed
// borrows nothing.
TEST_F(PngButtonTest, PressedWithoutImageShowsOnlyTheBackground) {
  Recorder parent({});
  auto* btn = new CKzPngButton(&parent, 1035);
  btn->SetImages(&normal, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  btn->MoveWindow(0, 0, 40, 24);
  Enter(btn);
  EXPECT_EQ(Render(btn).pixelColor(20, 12), QColor(Qt::red));  // hover falls back to normal
  btn->setDown(true);
  // White is the ground handed to Render, so finding it in the middle shows that the button
  // painted no picture at all, not even the red normal one.
  EXPECT_EQ(Render(btn, Qt::white).pixelColor(20, 12), QColor(Qt::white));
}

// Skin pictures are decoded when a state first shows them, not when the
// button is made; a picture the skin lacks gives way to the next choice, as a
// missing one always did.
TEST_F(PngButtonTest, SkinPicturesAreDecodedWhenFirstShown) {
  // kMissing has to stay an id for which the skin holds no picture; the other three must exist, or
  // the fallback row and the cache counts below lose their meaning.
  constexpr UINT kNormal = 598, kPressed = 594, kHover = 596, kMissing = 1;
  struct Case {
    const char* name;
    UINT hover;  // the hover picture asked for
    bool enter, down;
    UINT shown;  // whose pixels the button shows
  };
  const Case cases[] = {
      {"normal", kHover, false, false, kNormal},
      {"hover", kHover, true, false, kHover},
      {"pressed", kHover, true, true, kPressed},
      {"hover missing from the skin shows normal", kMissing, true, false, kNormal},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cache is global. Without this, a picture decoded in the previous case would still be
    // counted and the check for zero before the first paint would fail.
    g_ConfigManger.ClearImageCache();
    Recorder parent({});
    parent.resize(300, 80);
    auto* btn = new CKzPngButton(&parent, 1035);
    btn->LoadImages(kNormal, kPressed, c.hover);
    btn->MoveWindow(0, 0, 160, 40);
    EXPECT_EQ(g_ConfigManger.ImageCacheSize(), 0) << "nothing decoded before the first paint";
    if (c.enter) Enter(btn);
    if (c.down) btn->setDown(true);
    const QImage lazy = Render(btn);
    // This holds for the missing hover picture too: the failed lookup adds no entry, and the one
    // entry is the normal picture shown in its place.
    EXPECT_EQ(g_ConfigManger.ImageCacheSize(), 1) << "only the picture shown is decoded";
    // The same picture handed over decoded paints the same pixels.
    auto* eager = new CKzPngButton(&parent, 1035);
    // The cache owns this picture; the button merely points to it. The next clearing of the cache
    // comes after the end of the loop body, when the parent has already destroyed both buttons.
    const QImage* shown = g_ConfigManger.LoadPNG(c.shown);
    ASSERT_NE(shown, nullptr);
    eager->SetImages(shown, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    eager->MoveWindow(0, 0, 160, 40);
    // Comparing whole images, not one pixel, also catches a difference in how the picture is
    // stretched to 160 by 40.
    EXPECT_EQ(lazy, Render(eager));
  }
  g_ConfigManger.ClearImageCache();
}

// MoveWindow grows a button by 5 scaled units on each side and paints the picture inset by the
// same margin, so the visible picture stays where the caller asked. A fixed set of ids is left at
// the exact rectangle.
TEST_F(PngButtonTest, MoveWindowInflatesExceptListedIds) {
  for (double scale : {1.0, 1.5}) {
    g_fExchangePW = scale;
    Recorder parent({});
    auto* inflated = new CKzPngButton(&parent, 1000);
    inflated->SetImages(&normal, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    inflated->MoveWindow(20, 20, 40, 24);
    // each coordinate truncated on its own: at 1.5, 20 - 7.5 gives 12 and 40 + 15 gives 55
    const int m = static_cast<int>(5 * scale);
    // At scale 1.0 this is (15, 15, 50, 34); at 1.5 it is (12, 12, 55, 39), the height coming from
    // 24 + 15.
    EXPECT_EQ(inflated->geometry(),
              QRect(static_cast<int>(20 - 5 * scale), static_cast<int>(20 - 5 * scale),
                    static_cast<int>(40 + 10 * scale), static_cast<int>(24 + 10 * scale)));
    const QImage img = Render(inflated, Qt::white);
    EXPECT_EQ(img.pixelColor(1, 1), QColor(Qt::white)) << "margin stays unpainted";
    // The margin m is 5 at scale 1.0 and 7 at 1.5 (7.5 truncated), so the probe at (6, 6) or (8,
    // 8) lies just inside the picture.
    EXPECT_EQ(img.pixelColor(m + 1, m + 1), QColor(Qt::red));
    for (int id : {1035, 1036, 1039, 1040, 1041, 1043, 1051, 1251, 1305}) {
      // A child on the stack is fine here: it is destroyed at the end of each pass, before the
      // parent, and a QObject takes itself off its parent's child list when it dies.
      CKzPngButton plain(&parent, id);
      plain.MoveWindow(20, 20, 40, 24);
      EXPECT_EQ(plain.geometry(), QRect(20, 20, 40, 24)) << id;
      EXPECT_FALSE(plain.IsInflated());
    }
  }
  // a zero scale counts as 1 for the margin and the inset alike, so the
  // picture still fills the rectangle asked for
  g_fExchangePW = 0.0;
  Recorder parent({});
  auto* zero = new CKzPngButton(&parent, 1000);
  zero->SetImages(&normal, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  zero->MoveWindow(20, 20, 40, 24);
  // With the scale taken as 1 the margin is 5: 20 - 5 = 15, 40 + 10 = 50 and 24 + 10 = 34. The
  // pixel at (6, 6) is then the first one well inside the picture.
  EXPECT_EQ(zero->geometry(), QRect(15, 15, 50, 34));
  EXPECT_EQ(Render(zero, Qt::white).pixelColor(6, 6), QColor(Qt::red));
}

// Without pictures the button falls back on its background colour. A caption needs a text and also
// a call to SetTextOffset before it is drawn.
TEST_F(PngButtonTest, CaptionAndBackground) {
  Recorder parent({});
  auto* btn = new CKzPngButton(&parent, 1035);
  btn->SetBkColor(RGB(0, 0, 255));
  btn->MoveWindow(0, 0, 60, 24);
  EXPECT_EQ(Render(btn).pixelColor(30, 12), QColor(Qt::blue));
  btn->SetText(QStringLiteral("WWWWWW"));
  btn->SetTextColors(RGB(255, 255, 0), 0, 0, 0);
  // Rendered with text and colours already set but no offset yet, so that the only change before
  // the next image is the offset call.
  const QImage plain = Render(btn);
  btn->SetTextOffset(0, 0);  // switches caption drawing on
  const QImage withText = Render(btn);
  EXPECT_NE(plain, withText);
  bool yellow = false;
  // Looks over the whole button for one pixel close to yellow and stops at the first. The
  // tolerance of 60 is there because smoothed glyph edges mix the text colour with the blue behind
  // it.
  for (int x = 0; x < 60 && !yellow; ++x)
    for (int y = 0; y < 24 && !yellow; ++y) yellow = Near(withText.pixelColor(x, y), Qt::yellow, 60);
  EXPECT_TRUE(yellow);
  // a button that draws its background fully transparent
  auto* clear = new CKzPngButton(&parent, 1244);
  // The colour is set exactly as for the first button; only the id differs, and with id 1244 the
  // white ground shows through.
  clear->SetBkColor(RGB(0, 0, 255));
  clear->MoveWindow(0, 0, 40, 24);
  EXPECT_EQ(Render(clear, Qt::white).pixelColor(20, 12), QColor(Qt::white));
}

// Follows one hover from start to end: the notice to the parent carries the control id, the tip
// comes up during the hover paint, and leaving empties it again.
TEST_F(PngButtonTest, HoverNotifiesParentAndShowsTip) {
  Recorder parent({WM_BTN_HOVER});
  parent.resize(200, 100);
  auto* btn = new CKzPngButton(&parent, 1234);
  btn->SetImages(&normal, nullptr, &hover, nullptr, nullptr, nullptr, nullptr);
  btn->MoveWindow(50, 30, 40, 24);
  btn->SetHoverNotify(1)->SetTipText(QStringLiteral("Microphone"));
  parent.show();
  Enter(btn);
  EXPECT_EQ(btn->IsHover(), 1);
  // The notice does not arrive inside Enter, so the event loop has to run. ASSERT stops the test
  // here because messages[0] is read next and would be out of range on an empty list.
  ASSERT_TRUE(WaitFor([&] { return parent.Count(WM_BTN_HOVER) > 0; }));
  EXPECT_EQ(parent.messages[0].wParam, 1234u);
  EXPECT_EQ(parent.messages[0].lParam, 0);
  Render(btn);  // the hover paint shows the tip beside the button
  ASSERT_NE(btn->Tip(), nullptr);
  EXPECT_TRUE(btn->Tip()->IsVisible());
  EXPECT_EQ(btn->Tip()->MidWnd()->Text(), QStringLiteral("Microphone"));
  // The tip starts exactly at the button's right edge. Its pieces are placed in screen
  // coordinates, hence the mapping of (width, 0) to global.
  EXPECT_EQ(btn->Tip()->LeftWnd()->geometry().left(), btn->mapToGlobal(QPoint(btn->width(), 0)).x());
  Leave(btn);
  EXPECT_EQ(btn->IsHover(), 0);
  EXPECT_TRUE(btn->Tip()->MidWnd()->Text().isEmpty());
  // Ending the tip clears its text and shrinks the pieces to nothing, so emptiness and size are
  // what to test; visibility would not tell.
  EXPECT_EQ(btn->Tip()->MidWnd()->size(), QSize(0, 0));
}

// A click or the button going away ends the tip even though the mouse never
// left (entering full screen hides the bar under the mouse); leaving and coming
// back shows it again.
TEST_F(PngButtonTest, TheTipEndsWithAClickOrWithTheButton) {
  enum class Ending { Press, Hide };
  for (Ending ending : {Ending::Press, Ending::Hide}) {
    QWidget parent;
    parent.resize(200, 100);
    auto* btn = new CKzPngButton(&parent, 1234);
    btn->SetImages(&normal, nullptr, &hover, nullptr, nullptr, nullptr, nullptr);
    btn->MoveWindow(50, 30, 40, 24);
    btn->SetTipText(QStringLiteral("Full screen"));
    parent.show();
    Enter(btn);
    // The tip is raised by painting in the hover state, not by the enter event itself, so this
    // render has to come before its text is read.
    Render(btn);
    ASSERT_EQ(btn->Tip()->MidWnd()->Text(), QStringLiteral("Full screen"));
    if (ending == Ending::Press)
      Mouse(btn, QEvent::MouseButtonPress);
    else
      btn->hide();
    EXPECT_TRUE(btn->Tip()->MidWnd()->Text().isEmpty());
    // In the Press case the button is still visible and this changes nothing; in the Hide case it
    // brings the button back without a new enter event, which must not revive the tip.
    btn->show();
    Render(btn);  // repaints of the still hovered or shown again button
    EXPECT_TRUE(btn->Tip()->MidWnd()->Text().isEmpty()) << static_cast<int>(ending);
    // Ends the press first, so that the following leave and enter meet a button that is no longer
    // held down.
    if (ending == Ending::Press) Mouse(btn, QEvent::MouseButtonRelease);
    // Only a fresh leave and enter bring the tip back; the repaint above has shown that painting
    // alone does not.
    Leave(btn);
    Enter(btn);
    Render(btn);
    EXPECT_EQ(btn->Tip()->MidWnd()->Text(), QStringLiteral("Full screen")) << static_cast<int>(ending);
  }
}

// The tip is three windows in a row: a left cap, a middle part as wide as its text needs and a
// right cap. The caps and the height depend on the scale alone.
TEST_F(ToolkitTest, XETipSizesFollowTheScale) {
  // From 1.0 to 1.5 the height goes from 20 to 30 and the cap from 3 to 4, since 4.5 is truncated.
  for (auto [scale, height, cap] : {std::tuple{1.0, 20, 3}, std::tuple{1.5, 30, 4}}) {
    g_fExchangePW = scale;
    CXETip tip;
    ASSERT_TRUE(tip.Create());
    tip.Show(100, 200, QString());
    EXPECT_FALSE(tip.IsVisible()) << "an empty text shows nothing";
    tip.Show(100, 200, QStringLiteral("Hello"));
    EXPECT_EQ(tip.LeftWnd()->geometry(), QRect(100, 200, cap, height));
    const QRect mid = tip.MidWnd()->geometry();
    EXPECT_EQ(mid.topLeft(), QPoint(100 + cap, 200));
    // QRect::right() is left + width - 1, so the next free column, where the right cap begins, is
    // right() + 1.
    EXPECT_EQ(tip.RightWnd()->geometry(), QRect(mid.right() + 1, 200, cap, height));
    tip.Show(100, 200, QStringLiteral("A much longer text"));
    EXPECT_GT(tip.MidWnd()->width(), mid.width());
    // Hide shrinks the windows to zero size and leaves them formally visible, so IsVisible stays
    // true after it while it is false for a tip that was never given a text.
    tip.Hide();
    EXPECT_TRUE(tip.IsVisible()) << "hidden by shrinking";
    EXPECT_EQ(tip.LeftWnd()->size(), QSize(0, 0));
  }
}

// Walks through what decides the body colour: nothing at first, the focus colour under hover or
// focus, then the colour from SetBkColor when its switch is on.
TEST_F(ToolkitTest, GdiButtonBodyFollowsFocusAndHover) {
  Recorder parent({});
  parent.resize(120, 60);
  auto* btn = new CJVGdiBtn(&parent);
  btn->setGeometry(10, 10, 80, 30);
  const QColor focusBlue(191, 217, 255);
  EXPECT_EQ(Render(btn).pixelColor(30, 15), QColor(Qt::white)) << "no body by default";
  btn->SetHoverTrack(true);
  Enter(btn);
  EXPECT_TRUE(btn->IsHover());
  EXPECT_EQ(Render(btn).pixelColor(30, 15), focusBlue) << "hover shows the focus colour";
  Leave(btn);
  parent.show();
  btn->setFocus();
  Pump();
  // Whether the button really gets the focus depends on the platform activating the window, so the
  // focus colour is checked only when it did.
  if (btn->HasFocus()) {
    EXPECT_EQ(Render(btn).pixelColor(30, 15), focusBlue);
  }
  // Focus has to go first, because the focus colour would otherwise stand in for the body colour
  // tested next.
  btn->clearFocus();
  btn->SetBkColor(true, RGB(10, 20, 30));
  Pump();
  EXPECT_EQ(Render(btn).pixelColor(30, 15), QColor(10, 20, 30));
  // The button is 80 by 30, so its last pixel is (79, 29); one pixel in from there the body has
  // already ended.
  EXPECT_EQ(Render(btn).pixelColor(78, 28), QColor(Qt::white)) << "the body stops short of the corner";
  // With the switch off the colour passed along is not painted.
  btn->SetBkColor(false, RGB(200, 0, 0));
  EXPECT_EQ(Render(btn).pixelColor(30, 15), QColor(Qt::white));
  // Turns the body on, off and on again with three different colours: the last one passed must
  // show, not the 0x123456 left from the first call.
  btn->SetBkColor(true, 0x123456);
  btn->SetBkColor(false, RGB(200, 0, 0));
  btn->SetBkColor(true, RGB(10, 20, 30));
  EXPECT_EQ(Render(btn).pixelColor(30, 15), QColor(10, 20, 30));
}

// A button can hold two kinds of picture: those from the cache, which it merely borrows, and those
// read from a file, which belong to it. Releasing must treat them differently.
TEST_F(ToolkitTest, GdiImageButtonNeverDeletesCachedImages) {
  const QImage* cached = g_ConfigManger.LoadPNG(444);
  ASSERT_NE(cached, nullptr);
  // QImage copies share their pixels until one is written to, so this keeps the original content
  // for the comparison at the end even if the cached picture were changed.
  const QImage before = *cached;
  {
    CJVGdiBtnImage btn;
    btn.resize(40, 30);
    btn.SetImageId(444, 0, false, 0);
    EXPECT_EQ(btn.Image(), cached);
    // For a borrowed picture FreeImage just forgets the pointer.
    btn.FreeImage();
    EXPECT_EQ(btn.Image(), nullptr);
    // The same cached picture now sits in both slots when the block ends, so the destructor has to
    // leave it alone twice.
    btn.SetImageId(444, 444, false, 0);
  }
  // Getting the same address again shows that the cache entry survived the button.
  EXPECT_EQ(g_ConfigManger.LoadPNG(444), cached);
  EXPECT_EQ(*cached, before);

  QTemporaryDir dir;
  const QString path = dir.filePath("own.png");
  ASSERT_TRUE(Solid(Qt::red, {20, 20}).save(path));
  CJVGdiBtnImage own;
  own.resize(40, 30);
  own.SetImageFile(path, QString(), false, 0);
  ASSERT_NE(own.Image(), nullptr);
  EXPECT_EQ(Render(&own).pixelColor(20, 15), QColor(Qt::red));  // 10x10 at half size, centred
  // Centred in 40 by 30, the 10 by 10 picture covers x 15 to 24 and y 10 to 19, so (20, 15) hits
  // it and (2, 2) lies outside.
  EXPECT_EQ(Render(&own).pixelColor(2, 2), QColor(Qt::white));
  own.SetImageId(444, 0, false, 0);  // replacing a file image releases it
  EXPECT_EQ(own.Image(), cached);
  // The button has by now gone from an owned picture to a borrowed one, and this release must
  // follow the kind it holds at present.
  own.FreeImage();
  EXPECT_EQ(g_ConfigManger.LoadPNG(444), cached);
}

// Shows the body and the picture separately: a black body colour counts as none, and selecting the
// button swaps in the second file's picture.
TEST_F(ToolkitTest, GdiImageButtonBodyAndSelection) {
  QImage normal = Solid(Qt::red, {20, 20}), second = Solid(Qt::blue, {20, 20});
  QTemporaryDir dir;
  ASSERT_TRUE(normal.save(dir.filePath("n.png")));
  ASSERT_TRUE(second.save(dir.filePath("h.png")));
  CJVGdiBtnImage btn;
  btn.resize(40, 30);
  btn.SetImageFile(dir.filePath("n.png"), dir.filePath("h.png"), true, 0);
  EXPECT_EQ(Render(&btn).pixelColor(3, 3), QColor(Qt::white)) << "black body colour means no body";
  btn.SetBkColor(true, RGB(0, 128, 0));
  // At the left edge and half the height the pixel is clear of both the centred picture and the
  // corners, so only the body can colour it.
  EXPECT_EQ(Render(&btn).pixelColor(3, 15), QColor(0, 128, 0));
  btn.SetSelected(true);
  EXPECT_TRUE(btn.IsSelected());
  EXPECT_EQ(Render(&btn).pixelColor(20, 15), QColor(Qt::blue));
}

// The mark and the selection exclude each other: selecting removes a mark, and a mark set on a
// selected tab is dropped.
TEST_F(ToolkitTest, TabButtonSelectionAndNewMark) {
  CKZTabButtonGDI tab;
  tab.resize(100, 30);
  tab.setText(QStringLiteral("Chat"));
  tab.SetNewMark();
  EXPECT_TRUE(tab.HasNewMark());
  // Taken before selecting, as the proof further down that the mark alone draws no line along the
  // bottom edge.
  const QImage marked = Render(&tab);
  tab.Select();
  EXPECT_FALSE(tab.HasNewMark()) << "selecting clears a pending mark";
  tab.SetNewMark();
  EXPECT_FALSE(tab.HasNewMark()) << "a selected tab ignores the mark";
  const QImage selected = Render(&tab);
  // Row 29 is the last of the 30 rows. Row 27 is white again, so the selection line is at most two
  // pixels thick.
  EXPECT_EQ(selected.pixelColor(50, 29), QColor(57, 138, 241));
  EXPECT_EQ(selected.pixelColor(50, 27), QColor(Qt::white));
  EXPECT_EQ(marked.pixelColor(50, 29), QColor(Qt::white));
  tab.Unselect();
  EXPECT_EQ(Render(&tab).pixelColor(50, 29), QColor(Qt::white));
}

// Left alignment takes precedence over centring, whatever the order of the calls, and with neither
// set the text stands at the right.
TEST_F(ToolkitTest, LabelAlignmentRules) {
  CTransparentStatic label;
  EXPECT_EQ(label.TextAlignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
  label.SetAlignLeft();
  label.SetAlignCenter();
  EXPECT_EQ(label.TextAlignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
  // The centring asked for while left was in force was remembered, and it takes effect once left
  // is cleared.
  label.ClearAlignLeft();
  EXPECT_EQ(label.TextAlignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
  label.SetLineAlignment(1);
  EXPECT_EQ(label.TextAlignment() & Qt::AlignVertical_Mask, Qt::AlignVCenter);
  const int base = label.Font().pixelSize();
  label.SetFontSizeAdd(2);
  EXPECT_EQ(label.Font().pixelSize(), base + 2);
  // Bold takes one pixel off the size: from a base of 12, adding 2 gives 14 and bold then gives
  // 13, which is base + 1.
  label.SetFontBold();
  EXPECT_EQ(label.Font().pixelSize(), base + 1);
  EXPECT_EQ(label.Font().weight(), QFont::DemiBold);
  label.SetWindowText(QStringLiteral("Width"));
  EXPECT_GT(label.GetTextWidth(), 1);
}

TEST_F(ToolkitTest, LabelShowsWholeLinesAndEndsCutTextWithAnEllipsis) {
  const QFont font = g_fontDefault;
  const QFontMetrics fm(font);
  const QString text = QStringLiteral("one two three four five six seven eight nine ten eleven twelve");
  // Just wide enough for two of the longer words, so the twelve words wrap into several lines.
  const int width = fm.horizontalAdvance(QStringLiteral("three four")) + 4;
  const int lineCount = CTransparentStatic::FitLines(text, font, width, 1000).size();
  // The cases below cut the text to at most three lines, so it must need four or more for an
  // ellipsis to be due in each of them.
  ASSERT_GE(lineCount, 4);
  struct Case {
    int height;
    int lines;
  };
  // The first line takes the font height and each further one a line spacing. With a height of 15
  // and a spacing of 16, three lines need 47 pixels; at 46 only two fit, as a line is shown whole
  // or left out.
  const Case cases[] = {{fm.height() + 2 * fm.lineSpacing(), 3},
                        {fm.height() + 2 * fm.lineSpacing() - 1, 2},
                        {fm.height(), 1},
                        {fm.height() / 2, 1}};  // a label lower than a line still shows one
  for (const auto& c : cases) {
    SCOPED_TRACE(c.height);
    const QStringList lines = CTransparentStatic::FitLines(text, font, width, c.height);
    ASSERT_EQ(lines.size(), c.lines);
    EXPECT_TRUE(lines.last().endsWith(QChar(0x2026))) << lines.last().toStdString();
    // The width limit also covers the last line, so the text has to give up room for the ellipsis
    // added to it.
    for (const QString& line : lines) EXPECT_LE(fm.horizontalAdvance(line), width);
  }
  const QStringList all = CTransparentStatic::FitLines(text, font, width, 1000);
  EXPECT_FALSE(all.last().endsWith(QChar(0x2026))) << "nothing cut, no ellipsis";
  // Joining with spaces and then collapsing repeated ones makes it irrelevant whether a line keeps
  // its trailing space, while a lost or doubled word would still show.
  EXPECT_EQ(all.join(QLatin1Char(' ')).simplified(), text);
  for (const QString& line : CTransparentStatic::FitLines(QString(40, QLatin1Char('W')), font, width, 1000))
    EXPECT_LE(fm.horizontalAdvance(line), width) << "a long word is broken to the width";
  // A line break in the text starts a new line too. "first" would easily fit into 500 pixels, but
  // it still gets the ellipsis because "second" was cut off below it.
  const QStringList broken =
      CTransparentStatic::FitLines(QStringLiteral("first\nsecond"), font, 500, fm.height());
  ASSERT_EQ(broken.size(), 1);
  EXPECT_TRUE(broken[0].startsWith(QStringLiteral("first")));
  EXPECT_TRUE(broken[0].endsWith(QChar(0x2026)));
}

// A parent that paints its own background, as the dialogs do.
class PaintedParent : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(40, 80, 120)); }
};

// The label covers the whole parent and has no ground of its own, so a shorter text must leave the
// parent's colour where the longer one stood.
TEST_F(ToolkitTest, LabelTextChangeLeavesNoTrace) {
  PaintedParent parent;
  parent.resize(300, 40);
  auto* label = new CTransparentStatic(&parent);
  label->setGeometry(0, 0, 300, 40);
  label->SetAlignLeft()->SetLineAlignment(1)->SetTextColor(RGB(255, 255, 255));
  label->SetWindowText(QStringLiteral("A long text that covers the right half too"));
  auto whiteRight = [&](const QImage& img) {
    int n = 0;
    // Counts light pixels in the right half. The parent's colour (40, 80, 120) has a lightness of
    // (120 + 40) / 2 = 80, far below the limit of 200, so only the white text is counted.
    for (int x = 150; x < 300; ++x)
      for (int y = 0; y < 40; ++y) n += img.pixelColor(x, y).lightness() > 200;
    return n;
  };
  // Makes sure the long text reaches the right half at all; otherwise the zero expected after the
  // change would prove nothing.
  ASSERT_GT(whiteRight(Render(&parent)), 0);
  label->SetWindowText(QStringLiteral("Short"));
  EXPECT_EQ(whiteRight(Render(&parent)), 0);
  EXPECT_EQ(Render(&parent).pixelColor(250, 20), QColor(40, 80, 120));
}

// Runs one full enter, press, release, leave sequence per row and counts what went out. Clicks and
// hovers go to the parent, the press and release reports to the status bar supplied by the host.
TEST_F(ToolkitTest, CheckButtonReports) {
  struct Case {
    const char* name;
    bool checkMode, checked, hoverReport, clickReport, pressReport, disabled;
    int clicks, downs, ups, hovers;
  };
  // With click and press reports both on, the press report is left out but the release report
  // still goes out, hence 0 downs and 1 up. A hover report counts twice, once for entering and
  // once for leaving.
  const Case cases[] = {
      {"click report", false, false, false, true, false, false, 1, 0, 0, 0},
      {"check mode, unchecked", true, false, false, true, false, false, 1, 0, 0, 0},
      {"check mode, already checked: no click", true, true, false, true, false, false, 0, 0, 0, 0},
      {"press report only", false, false, false, false, true, false, 0, 1, 1, 0},
      {"click and press: press sends only the click", false, false, false, true, true, false, 1, 0, 1, 0},
      {"hover report", false, false, true, false, false, false, 0, 0, 0, 2},
      {"no reports", false, false, false, false, false, false, 0, 0, 0, 0},
      // As a disabled window gets no mouse input at all: no hover either.
      {"disabled", false, false, true, true, false, true, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Recorder parent({WM_BUTTONCHECK_CLICK, WM_BUTTONCHECK_HOVER});
    Recorder statusBar({WM_BTN_DOWN, WM_BTN_UP});
    // The hook refers to a recorder that lives for one pass of the loop, so it is taken away again
    // at the end of the pass, before the recorder is destroyed.
    kz::ui::UiHost().statusBar = [&] { return static_cast<kz::CMessageTarget*>(&statusBar); };
    auto* btn = new CButtonCheck(&parent, 0xFFFD);
    btn->resize(40, 20);
    btn->SetItemValue(77);
    if (c.checkMode) btn->SetCheckMode();
    btn->SetCheck(c.checked);
    btn->SetHoverReport(c.hoverReport);
    if (c.clickReport) btn->SetClickReport();
    btn->SetPressReport(c.pressReport);
    if (c.disabled) btn->EnableWindow(FALSE);
    Enter(btn);
    // The button keeps track of hover only when it is to report it, so an enabled button without
    // that switch says 0 even under the mouse.
    EXPECT_EQ(btn->IsHover(), c.hoverReport && !c.disabled ? 1 : 0);
    Mouse(btn, QEvent::MouseButtonPress);
    Mouse(btn, QEvent::MouseButtonRelease);
    Leave(btn);
    Pump();
    EXPECT_EQ(parent.Count(WM_BUTTONCHECK_CLICK), c.clicks);
    EXPECT_EQ(parent.Count(WM_BUTTONCHECK_HOVER), c.hovers);
    EXPECT_EQ(statusBar.Count(WM_BTN_DOWN), c.downs);
    EXPECT_EQ(statusBar.Count(WM_BTN_UP), c.ups);
    // Messages to the parent identify the button twice: wParam is its control id and lParam the
    // value from SetItemValue.
    for (const auto& m : parent.messages) {
      EXPECT_EQ(m.wParam, 0xFFFDu);
      EXPECT_EQ(m.lParam, 77);
    }
    // The status bar sees the fixed number 1053 and not the id of the button that was pressed.
    for (const auto& m : statusBar.messages) EXPECT_EQ(m.wParam, 1053u);
    EXPECT_EQ(btn->GetCheck(), c.checked ? 1 : 0) << "clicking never changes the check";
    kz::ui::UiHost().statusBar = nullptr;
  }
}

// A double click matters only in check mode, where it goes to the document tab strip with wParam 2
// and the item value; otherwise it reports nothing.
TEST_F(ToolkitTest, CheckButtonDoubleClickAndChangedMark) {
  Recorder parent({WM_BUTTONCHECK_CLICK});
  Recorder tab({WM_DOCPAGE_BTN});
  kz::ui::UiHost().docPageTab = [&] { return static_cast<kz::CMessageTarget*>(&tab); };
  auto* plain = new CButtonCheck(&parent, 0xFFFE);
  plain->resize(40, 20);
  plain->SetClickReport();
  plain->SetItemValue(5);
  Mouse(plain, QEvent::MouseButtonDblClick);
  auto* page = new CButtonCheck(&parent, 0xFFFE);
  page->resize(40, 20);
  page->SetCheckMode()->SetClickReport()->SetCheck(1);
  page->SetItemValue(9);
  Mouse(page, QEvent::MouseButtonDblClick);
  Pump();
  // Both buttons were double-clicked, so exactly one message, carrying the item value 9, shows
  // that the plain button sent none.
  ASSERT_EQ(tab.messages.size(), 1u);
  EXPECT_EQ(tab.messages[0].wParam, 2u);
  EXPECT_EQ(tab.messages[0].lParam, 9);
  EXPECT_EQ(parent.Count(WM_BUTTONCHECK_CLICK), 0) << "a double click is no click report";

  CButtonCheck b;
  EXPECT_EQ(b.m_bChanged, 0);
  // Setting the value the button already has leaves the changed mark alone; only a real change
  // raises it.
  b.SetCheck(0);
  EXPECT_EQ(b.m_bChanged, 0);
  b.SetCheck(1);
  EXPECT_EQ(b.m_bChanged, 1);
  // The button raises the mark and never lowers it here; whoever repaints the button resets it,
  // and the test takes that role.
  b.m_bChanged = 0;
  b.SetWindowText(QStringLiteral("x"));
  EXPECT_EQ(b.m_bChanged, 1);
  b.m_bChanged = 0;
  b.ShowWindow(0);
  EXPECT_EQ(b.m_bChanged, 1);
  EXPECT_TRUE(b.isHidden());
}

TEST_F(ToolkitTest, BitmapButtonCaptionColourByState) {
  struct Case {
    const char* name;
    bool hover, down, disabled;
    QColor expect;
  };
  // The text colours are passed in the order normal, hover, pressed, disabled. The pressed row
  // also hovers, so it shows that pressed wins.
  const Case cases[] = {{"normal", false, false, false, QColor(255, 0, 0)},
                        {"hover", true, false, false, QColor(0, 160, 0)},
                        {"pressed", true, true, false, QColor(0, 0, 255)},
                        {"disabled", false, false, true, QColor(160, 160, 160)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CXEBmpButton btn;
    btn.resize(80, 26);
    btn.setText(QStringLiteral("MMMM"));
    btn.SetDrawText(1)->SetTextColors(RGB(255, 0, 0), RGB(0, 160, 0), RGB(0, 0, 255), RGB(160, 160, 160));
    if (c.hover) Enter(&btn);
    if (c.down) btn.setDown(true);
    if (c.disabled) btn.setEnabled(false);
    const QImage img = Render(&btn, Qt::white);
    int hits = 0;
    for (int x = 0; x < img.width(); ++x)
      for (int y = 0; y < img.height(); ++y) hits += img.pixelColor(x, y) == c.expect;
    EXPECT_GT(hits, 0);
  }
  CXEBmpButton silent;
  silent.resize(80, 26);
  silent.setText(QStringLiteral("MMMM"));
  const QImage blank = Render(&silent, Qt::white);
  EXPECT_EQ(blank.pixelColor(40, 13), QColor(Qt::white)) << "no caption unless asked";
}
