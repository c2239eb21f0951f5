/*
 * Sends synthetic key, mouse, wheel, focus and drop events to the edit and combo box widgets and
 * checks the resulting text, selection, colours, pixels and popup size. One shared helper tries to
 * change a copy-only edit, so both edit classes face the same sequence. Tables cover the plain
 * functions beneath the widgets: key filters, colour conversion, button look, arrow shape and
 * hover tracking. The clipboard and the scale factor g_fExchangePW are process-wide, so the tests
 * that depend on them set them first.
 */
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDialog>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>

#include "Common/SkinStyle.h"
#include "Ui2TestSupport.h"
#include "ui/ComboBoxXP.h"
#include "ui/EditXP.h"
#include "ui/KZEditEx.h"
#include "ui/SysColors.h"

namespace {

using kz::ui::COLOR_HIGHLIGHT;
using kz::ui::GetSysColorRef;

// Every way of changing the text that a user has: typing, deleting, the paste
// keys, the edit's own context menu, the middle button and a drop.
template <typename Edit>
void ExpectNoChangeFromAnyPaste(Edit& edit) {
  // Both clipboard buffers are filled because the paste keys read the ordinary one, while a middle
  // click pastes from the selection buffer on platforms that have one.
  QApplication::clipboard()->setText("PASTED");
  QApplication::clipboard()->setText("PASTED", QClipboard::Selection);
  const QString before = edit.text();
  // The text given with a Control key is the control character a keyboard would produce: V is the
  // 22nd letter, hence 0x16, and X the 24th, hence 0x18.
  SendKey(&edit, Qt::Key_V, Qt::ControlModifier, "\x16");
  SendKey(&edit, Qt::Key_Insert, Qt::ShiftModifier);
  SendKey(&edit, Qt::Key_X, Qt::ControlModifier, "\x18");
  SendKey(&edit, Qt::Key_Delete);
  SendKey(&edit, Qt::Key_Backspace);
  SendKey(&edit, Qt::Key_A, Qt::NoModifier, "a");
  SendKey(&edit, Qt::Key_Z, Qt::ControlModifier, "\x1a");
  // The release alone is enough, since QLineEdit does its middle-button paste on release and not
  // on press.
  SendMouse(&edit, QEvent::MouseButtonRelease, {5, 5}, Qt::MiddleButton);
  QMimeData mime;
  mime.setText("DROPPED");
  QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&edit, &drop);
  EXPECT_EQ(edit.text(), before);

  // The context menu offers no action that changes the text, and triggering
  // whatever it has leaves the text alone.
  std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
  for (QAction* a : menu->actions()) {
    // Dropping the mnemonic mark and the case turns "&Paste" into "paste". A prefix is compared
    // because Qt may add a tab and the shortcut after the word.
    const QString t = a->text().remove('&').toLower();
    if (t.startsWith("paste") || t.startsWith("cut") || t.startsWith("delete") || t.startsWith("undo") ||
        t.startsWith("redo")) {
      EXPECT_FALSE(a->isEnabled()) << t.toStdString();
    }
    // Actions outside the five words are triggered too, so one that altered the text under another
    // label would show up in the comparison below.
    if (!a->isSeparator()) a->trigger();
  }
  EXPECT_EQ(edit.text(), before);

  // Copy still works.
  edit.selectAll();
  // Cleared first so that the text found afterwards must come from this copy and not from the
  // menu's actions. The caller has to set a non-empty text, or an edit that copied nothing would
  // match as well.
  QApplication::clipboard()->clear();
  SendKey(&edit, Qt::Key_C, Qt::ControlModifier, "\x03");
  EXPECT_EQ(QApplication::clipboard()->text(), before);
}

// Key and modifiers are judged together. C passes with Control but not alone, and 3 passes with
// Control plus the keypad modifier but not with Control alone.
TEST(CopyOnlyEdit, KeysLetThrough) {
  struct Case {
    int key;
    Qt::KeyboardModifiers mods;
    bool allowed;
  } cases[] = {
      {Qt::Key_C, Qt::ControlModifier, true},  {Qt::Key_3, Qt::ControlModifier | Qt::KeypadModifier, true},
      {Qt::Key_C, Qt::NoModifier, false},      {Qt::Key_V, Qt::ControlModifier, false},
      {Qt::Key_Delete, Qt::NoModifier, false}, {Qt::Key_Insert, Qt::ShiftModifier, false},
      {Qt::Key_3, Qt::ControlModifier, false},
  };
  for (const Case& c : cases) EXPECT_EQ(CopyOnlyAllowsKey(c.key, c.mods), c.allowed) << c.key;
}

TEST(CopyOnlyEdit, KZEditExCannotBeChangedByAnyPaste) {
  CKZEditEx edit;
  edit.setText("room 42");
  edit.SetCopyOnly(true);
  ExpectNoChangeFromAnyPaste(edit);
  // Taken out of copy-only mode the edit takes typing again.
  edit.SetCopyOnly(false);
  // The helper left the whole text selected. Moving the cursor to position 7, the end of "room
  // 42", drops that selection; otherwise the typed letter would replace the text and leave just
  // "a".
  edit.setCursorPosition(edit.text().size());
  SendKey(&edit, Qt::Key_A, Qt::NoModifier, "a");
  EXPECT_EQ(edit.text(), "room 42a");
}

TEST(CopyOnlyEdit, EditXPCannotBeChangedByAnyPaste) {
  CEditXP edit;
  edit.setText("user@example");
  // The setter hands back the edit itself, so calls can be chained.
  EXPECT_EQ(edit.SetCopyOnly(true), &edit);
  EXPECT_TRUE(edit.IsCopyOnly());
  ExpectNoChangeFromAnyPaste(edit);
}

TEST(KZEditEx, ColoursFollowFocusAndEnabledState) {
  QWidget host;
  auto* edit = new CKZEditEx(&host);
  auto* other = new QLineEdit(&host);
  host.show();
  EXPECT_FALSE(edit->HasBkBrush()) << "the parent's colours until SetBkColor";
  // In both setters the first colour applies without focus and the second with it.
  EXPECT_EQ(edit->SetBkColor(RGB(1, 2, 3), RGB(4, 5, 6)), edit);
  edit->SetTextColor(RGB(10, 10, 10), RGB(20, 20, 20));
  EXPECT_EQ(edit->CurrentBkColor(), RGB(1, 2, 3));
  EXPECT_EQ(edit->CurrentTextColor(), RGB(10, 10, 10));
  // The focus events are sent directly, so the result does not depend on the window system really
  // activating the host window.
  QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
  QApplication::sendEvent(edit, &in);
  EXPECT_TRUE(edit->IsFocused());
  EXPECT_EQ(edit->CurrentBkColor(), RGB(4, 5, 6));
  EXPECT_EQ(edit->CurrentTextColor(), RGB(20, 20, 20));
  // The colour must also reach the palette, because that is what Qt paints the edit from.
  EXPECT_EQ(edit->palette().color(QPalette::Base), QColor(4, 5, 6));
  QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
  QApplication::sendEvent(edit, &out);
  EXPECT_EQ(edit->CurrentBkColor(), RGB(1, 2, 3));
  edit->setEnabled(false);
  // No disabled colour was set here, so red is the edit's own default and takes the place of the
  // unfocused text colour. The background keeps its unfocused value.
  EXPECT_EQ(edit->CurrentTextColor(), RGB(255, 0, 0));
  EXPECT_EQ(edit->CurrentBkColor(), RGB(1, 2, 3));
  EXPECT_EQ(edit->palette().color(QPalette::Disabled, QPalette::Text), QColor(255, 0, 0));
  (void)other;
}

TEST(EditXP, PromptOnlyForNonEmptyText) {
  CEditXP edit;
  edit.SetPromptText("");
  EXPECT_FALSE(edit.HasPrompt());
  edit.SetPromptText("Meeting number");
  EXPECT_TRUE(edit.HasPrompt());
  EXPECT_EQ(edit.GetPromptText(), "Meeting number");
}

// Grey pixels of the prompt (RGB 153 blended toward the white body) inside the
// frame; the edit's own text is drawn red here so that it cannot pass for them.
int PromptPixels(CEditXP& edit) {
  QImage img(edit.size(), QImage::Format_RGB32);
  img.fill(Qt::white);
  // Empty render flags leave out the window background and child widgets that render() would
  // otherwise draw by default.
  edit.render(&img, QPoint(), QRegion(), QWidget::RenderFlags());
  int n = 0;
  // Skipping three pixels on each side keeps the frame out of the count. For a 170 by 26 edit, 164
  // by 20 pixels are examined.
  for (int y = 3; y < img.height() - 3; ++y)
    for (int x = 3; x < img.width() - 3; ++x) {
      const QColor c = img.pixelColor(x, y);
      // Equal channels mean grey. A full prompt pixel of 153 counts, as do blended edges up to
      // 229, while white at 255 and red text with unequal channels do not.
      if (c.red() == c.green() && c.green() == c.blue() && c.red() >= 150 && c.red() < 230) ++n;
    }
  return n;
}

TEST(EditXP, PromptShowsOnlyWhileEmpty) {
  CEditXP edit;
  edit.resize(170, 26);
  QPalette pal = edit.palette();
  pal.setColor(QPalette::Text, Qt::red);
  pal.setColor(QPalette::Base, Qt::white);
  edit.setPalette(pal);
  edit.SetPromptText("");
  EXPECT_EQ(PromptPixels(edit), 0) << "an empty prompt shows nothing";
  edit.SetPromptText("Meeting number");
  // A lower bound is used because the exact number of grey pixels varies with the font and its
  // smoothing.
  EXPECT_GT(PromptPixels(edit), 10);
  edit.setText("8812");
  EXPECT_EQ(PromptPixels(edit), 0) << "no prompt over the text";
  // Emptying the edit must bring the prompt back without a second SetPromptText.
  edit.clear();
  EXPECT_GT(PromptPixels(edit), 10);
}

// The filter admits just the arrows, both Enter keys and Escape. Home, End, PageDown, F4 and Space
// are refused although an ordinary combo box reacts to them.
TEST(ComboBoxXP, ListOnlyKeysTable) {
  const std::pair<int, bool> cases[] = {
      {Qt::Key_Up, true},     {Qt::Key_Down, true},   {Qt::Key_Return, true},    {Qt::Key_Enter, true},
      {Qt::Key_Escape, true}, {Qt::Key_A, false},     {Qt::Key_Home, false},     {Qt::Key_End, false},
      {Qt::Key_F4, false},    {Qt::Key_Space, false}, {Qt::Key_PageDown, false},
  };
  for (auto [key, allowed] : cases) EXPECT_EQ(ComboListOnlyAllowsKey(key), allowed) << key;
}

TEST(ComboBoxXP, ListOnlySelectsWithArrowsNotLetters) {
  CComboBoxXP combo;
  // The items start with different letters, so a keyboard search for "c" would visibly jump to
  // index 2, as would End.
  combo.addItems({"apple", "banana", "cherry"});
  combo.setCurrentIndex(0);
  combo.SetListOnly(true, RGB(255, 255, 255));
  SendKey(&combo, Qt::Key_C, Qt::NoModifier, "c");
  EXPECT_EQ(combo.currentIndex(), 0);
  SendKey(&combo, Qt::Key_End);
  EXPECT_EQ(combo.currentIndex(), 0);
  SendKey(&combo, Qt::Key_Down);
  EXPECT_EQ(combo.currentIndex(), 1);
  SendKey(&combo, Qt::Key_Up);
  EXPECT_EQ(combo.currentIndex(), 0);

  // The dropped list holds to the same keys: a letter does not move its
  // highlight, Down and Enter choose.
  combo.show();
  combo.showPopup();
  QApplication::processEvents();
  QAbstractItemView* list = combo.view();
  ASSERT_TRUE(list->isVisible());
  SendKey(list, Qt::Key_C, Qt::NoModifier, "c");
  EXPECT_EQ(list->currentIndex().row(), 0);
  SendKey(list, Qt::Key_Down);
  EXPECT_EQ(list->currentIndex().row(), 1);
  // Return has to do two things here: close the list and carry its highlighted row over to the
  // combo.
  SendKey(list, Qt::Key_Return);
  EXPECT_FALSE(list->isVisible());
  EXPECT_EQ(combo.currentIndex(), 1);

  // Without list-only mode a letter picks the item as usual.
  CComboBoxXP plain;
  plain.addItems({"apple", "banana", "cherry"});
  SendKey(&plain, Qt::Key_C, Qt::NoModifier, "c");
  EXPECT_EQ(plain.currentIndex(), 2);
}

TEST(ComboBoxXP, DroppedListStaysWithinAHundredPixels) {
  struct Case {
    double scale;
    int items;
  } cases[] = {{1.0, 30}, {1.5, 30}, {1.0, 2}};
  const double old = g_fExchangePW;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale);
    // Set before the combo is built, so that construction, sizing and the popup all run under the
    // scale of this case.
    g_fExchangePW = c.scale;
    CComboBoxXP combo;
    combo.resize(150, 26);
    for (int i = 0; i < c.items; ++i) combo.addItem(QString("item %1").arg(i));
    combo.show();
    combo.showPopup();
    QApplication::processEvents();
    QWidget* popup = combo.view()->window();
    ASSERT_NE(popup, combo.window());
    // The limit covers the combo and its list together. With a combo 26 pixels high, the popup may
    // take 74 pixels at scale 1.0 and 124 at scale 1.5.
    EXPECT_LE(combo.height() + popup->height(), static_cast<int>(100 * c.scale));
    EXPECT_GE(popup->height(), combo.view()->sizeHintForRow(0)) << "at least one row shows";
    // Every row can be reached: the rows that do not fit are scrolled to.
    const int shown = combo.view()->viewport()->height() / combo.view()->sizeHintForRow(0);
    EXPECT_EQ(combo.view()->verticalScrollBar()->isVisible(), shown < c.items) << shown << " rows shown";
    if (shown < c.items) {
      // The scroll bar counts rows, not pixels: if 4 of 30 rows show, its maximum is 26.
      EXPECT_EQ(combo.view()->verticalScrollBar()->maximum(), c.items - shown);
    }
    // Whole rows only, also after a step of the wheel.
    QAbstractItemView* view = combo.view();
    const int row = view->sizeHintForRow(0);
    EXPECT_EQ(view->viewport()->height() % row, 0) << view->viewport()->height() << " for rows of " << row;
    if (shown < c.items) {
      // An angle delta of -120 is one notch of the wheel downwards.
      QWheelEvent step(QPointF(5, 5), view->viewport()->mapToGlobal(QPointF(5, 5)), QPoint(0, 0), QPoint(0, -120),
                       Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
      QApplication::sendEvent(view->viewport(), &step);
      EXPECT_GT(view->verticalScrollBar()->value(), 0);
      // The row found at the top edge must begin exactly at 0; any other value would mean that it
      // is cut off.
      EXPECT_EQ(view->visualRect(view->indexAt(QPoint(1, 1))).top(), 0);
    }
    combo.hidePopup();
  }
  g_fExchangePW = old;
}

TEST(ComboBoxXP, KeepsEnterFromTheDialogsDefaultButton) {
  QDialog dlg;
  auto* ok = new QPushButton("OK", &dlg);
  ok->setDefault(true);
  int clicks = 0;
  QObject::connect(ok, &QPushButton::clicked, [&] { ++clicks; });
  // The ordinary combo serves as the control. It proves that Enter reaches the default button in
  // this dialog, so an unchanged count later is the doing of CComboBoxXP.
  auto* plain = new QComboBox(&dlg);
  auto* combo = new CComboBoxXP(&dlg);
  combo->SetListOnly(true, RGB(255, 255, 255));
  combo->addItems({"a", "b"});
  // The dialog must be visible, because QDialog clicks its default button on Enter only if that
  // button is showing.
  dlg.show();
  SendKey(plain, Qt::Key_Return);
  ASSERT_EQ(clicks, 1) << "a plain combo lets Enter through to the default button";
  SendKey(combo, Qt::Key_Return);
  SendKey(combo, Qt::Key_Enter);
  EXPECT_EQ(clicks, 1);
}

TEST(ComboBoxXP, WheelDoesNothingWhileClosed) {
  CComboBoxXP combo;
  combo.addItems({"a", "b", "c"});
  // Starting from the middle item leaves room on both sides, so a wheel step in either direction
  // would change the index.
  combo.setCurrentIndex(1);
  QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(0, 0), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(&combo, &wheel);
  EXPECT_EQ(combo.currentIndex(), 1);
  // A new combo has the guard on. Passing 0 turns it off, and the same event then moves the
  // selection.
  combo.SetWheelGuard(0);
  QApplication::sendEvent(&combo, &wheel);
  EXPECT_NE(combo.currentIndex(), 1);
}

TEST(ComboBoxXP, ButtonLookByState) {
  // The hot and dropped fills derive from the highlight colour, so the expected values are
  // computed from it. The disabled flag outranks the hot one: both disabled rows expect the same
  // look.
  const COLORREF highlight = GetSysColorRef(COLOR_HIGHLIGHT);
  struct Case {
    const char* name;
    WORD flags;
    COLORREF fill, arrow;
  } cases[] = {
      {"normal", DBF_DOWNARROW, RGB(215, 215, 215), RGB(0, 0, 0)},
      {"disabled", DBF_DOWNARROW | DBF_DISABLED, RGB(215, 215, 215), RGB(109, 109, 109)},
      {"disabled and hot", DBF_DOWNARROW | DBF_DISABLED | DBF_HOT, RGB(215, 215, 215), RGB(109, 109, 109)},
      {"hot", DBF_DOWNARROW | DBF_HOT, AdjustColorHls(highlight, 70, -57), RGB(0, 0, 0)},
      {"dropped", DBF_DOWNARROW | DBF_PRESSED, AdjustColorHls(highlight, 50, -50), RGB(240, 240, 240)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DrawButtonLook look = CDrawButton::LookFor(c.flags);
    EXPECT_EQ(look.fill, c.fill);
    EXPECT_EQ(look.arrow, c.arrow);
  }
  // The hot fills are lighter, less saturated forms of the highlight.
  const DWORD hot = ColorToHls(AdjustColorHls(highlight, 70, -57));
  const DWORD base = ColorToHls(highlight);
  EXPECT_GT((hot >> 8) & 0xFF, (base >> 8) & 0xFF);
  EXPECT_LT((hot >> 16) & 0xFF, (base >> 16) & 0xFF);
}

// A line holds its left x, right x and y. The first is the tip at the middle, 100 + 16 / 2 = 108;
// four lines higher the arrow has widened by 4 on both sides, to 104..112. Scale 1.0 gives 5 lines
// and scale 2.0 gives 9.
TEST(ComboBoxXP, ArrowPointsDown) {
  const auto lines = CDrawButton::ArrowLines(QRect(100, 0, 16, 24), 1.0);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], (CDrawButton::ArrowLine{108, 108, 14}));
  EXPECT_EQ(lines[4], (CDrawButton::ArrowLine{104, 112, 10}));
  EXPECT_EQ(CDrawButton::ArrowLines(QRect(0, 0, 32, 48), 2.0).size(), 9u);
}

// Hue, lightness and saturation are packed from the low byte up, each scaled to 0..255 and
// truncated. Yellow's 60 degrees become 60 * 255 / 360 = 42.5, stored as 42, and a lightness of
// one half becomes 127.
TEST(ColorHls, ConversionTable) {
  struct Case {
    COLORREF rgb;
    int h, l, s;
  } cases[] = {
      // Red's hue of 360 is not above 360, so it packs as 255.
      {RGB(255, 0, 0), 255, 127, 255}, {RGB(0, 255, 0), 85, 127, 255},  {RGB(0, 0, 255), 170, 127, 255},
      {RGB(0, 0, 0), 0, 0, 0},         {RGB(255, 255, 255), 0, 255, 0}, {RGB(255, 255, 0), 42, 127, 255},
  };
  for (const Case& c : cases) {
    const DWORD hls = ColorToHls(c.rgb);
    EXPECT_EQ(static_cast<int>(hls & 0xFF), c.h) << std::hex << c.rgb;
    EXPECT_EQ(static_cast<int>((hls >> 8) & 0xFF), c.l) << std::hex << c.rgb;
    EXPECT_EQ(static_cast<int>((hls >> 16) & 0xFF), c.s) << std::hex << c.rgb;
  }
  EXPECT_EQ(HlsToColor(0x00008000), RGB(128, 128, 128)) << "no saturation: grey of the lightness";
  // The round trip loses one step because the lightness 127.5 was stored as 127, and twice 127 is
  // 254.
  EXPECT_EQ(HlsToColor(ColorToHls(RGB(0, 0, 255))), RGB(0, 0, 254));
  EXPECT_EQ(AdjustColorHls(RGB(0, 0, 0), 100, 0), RGB(255, 255, 255));
  // Hues outside the circle wrap around: 420 - 360 = 60 and -30 + 360 = 330.
  EXPECT_EQ(HueToRgb(0.0, 1.0, 420), HueToRgb(0.0, 1.0, 60));
  EXPECT_EQ(HueToRgb(0.0, 1.0, -30), HueToRgb(0.0, 1.0, 330));
}

// A true result means the hot state changed. Entering the edit part makes it the tracked widget,
// so the combo's own leave is ignored and just the edit's leave ends the hot state.
TEST(MouseTracker, EditPartKeepsTheHotState) {
  QWidget combo, edit;
  CMouseTracker t;
  t.Bind(&combo, false);
  EXPECT_TRUE(t.OnMouseEnter());
  EXPECT_FALSE(t.OnMouseEnter());
  EXPECT_FALSE(t.OnMouseEnter(&edit)) << "moving onto the edit part is no new entry";
  EXPECT_FALSE(t.OnMouseLeave()) << "the combo's leave is not the tracked one";
  EXPECT_TRUE(t.IsInside());
  EXPECT_TRUE(t.OnMouseLeave(&edit));
  EXPECT_FALSE(t.IsInside());
  EXPECT_FALSE(t.OnMouseLeave(&edit));
}

}  // namespace
