/*
 * Tests WQMenu from its item records through measuring and drawing to the choice of a command.
 * Items are appended by hand or read from a binary template built here, and the results are
 * checked in the records, in the underlying QMenu and in rendered pixels. Choices are made with
 * synthetic keys, both for the blocking call and for the one that reports through a callback.
 * Scale, drawing mode and disabled-item selection are global settings that affect measuring or
 * drawing, so tests that change the latter two put them back.
 */
#include <gtest/gtest.h>

#include <QTimer>

#include "Common/SkinStyle.h"
#include "Ui2TestSupport.h"
#include "ui/SysColors.h"
#include "ui/WQMenu.h"

namespace {

// Remembers the drawing mode when created and restores it when destroyed, so a test that ends
// early through a failed ASSERT does not pass its mode on to later tests.
struct DrawModeGuard {
  int classic = g_nMenuDrawModeClassic;
  ~DrawModeGuard() { g_nMenuDrawModeClassic = classic; }
};

TEST(WQMenu, CurrentSystemsTakeTheModernPath) {
  EXPECT_EQ(g_nWinVersionType, 1);
  EXPECT_FALSE(IsKnownShellVersion());
  EXPECT_FALSE(IsXPThemeLook());
  EXPECT_FALSE(IsFlatDrawMode());
  // Each channel moves the given fraction of its way to 255 and is truncated: 240 + 15 * 0.6 =
  // 249, and 100 + 155 * 0.5 = 177.5 becomes 177. The factors 0 and 1.5 leave the colour
  // unchanged.
  EXPECT_EQ(BlendToWhite(RGB(240, 240, 240), 0.6), RGB(249, 249, 249));
  EXPECT_EQ(BlendToWhite(RGB(0, 100, 200), 0.5), RGB(127, 177, 227));
  EXPECT_EQ(BlendToWhite(RGB(1, 2, 3), 0), RGB(1, 2, 3));
  EXPECT_EQ(BlendToWhite(RGB(1, 2, 3), 1.5), RGB(1, 2, 3));
}

TEST(WQMenu, AppendNormalisesSeparatorsAndKeepsRecords) {
  WQMenu menu;
  ASSERT_TRUE(menu.CreatePopupMenu());
  menu.AppendMenu(MF_STRING, 40007, "Auto");
  // Id 0 makes a separator whatever else is passed: the text does not count and the check flag is
  // dropped from the record. The next call shows that MF_BYPOSITION, in contrast, is kept.
  menu.AppendMenu(MF_STRING | MF_CHECKED, 0, "ignored");
  menu.AppendMenu(MF_BYPOSITION, 0);
  menu.AppendMenu(MF_GRAYED, 40001, "256kbps");
  ASSERT_EQ(menu.GetMenuItemCount(), 4);
  EXPECT_EQ(menu.GetItemData(0)->nFlags, MF_OWNERDRAW);
  EXPECT_EQ(menu.GetItemData(1)->nFlags, MF_SEPARATOR | MF_OWNERDRAW);
  EXPECT_EQ(menu.GetItemData(2)->nFlags, MF_SEPARATOR | MF_OWNERDRAW | MF_BYPOSITION);
  EXPECT_EQ(menu.GetItemData(0)->GetText(), "Auto");
  EXPECT_EQ(menu.GetItemData(0)->nSharedImage, -1);
  EXPECT_EQ(menu.GetMenuItemID(3), 40001u);

  // The result is the state before the call, so setting the check returns unchecked and clearing
  // it returns checked. An id that is not in the menu gives 0xFFFFFFFF.
  EXPECT_EQ(menu.CheckMenuItem(40007, MF_CHECKED), MF_UNCHECKED);
  EXPECT_EQ(menu.CheckMenuItem(40007, MF_UNCHECKED), MF_CHECKED);
  EXPECT_EQ(menu.CheckMenuItem(3, MF_BYPOSITION | MF_CHECKED), MF_UNCHECKED);
  EXPECT_TRUE(menu.GetSafeHmenu()->actions().at(3)->isChecked());
  EXPECT_EQ(menu.CheckMenuItem(99999, MF_CHECKED), 0xFFFFFFFFu);
  EXPECT_FALSE(menu.GetSafeHmenu()->actions().at(3)->isEnabled());

  EXPECT_TRUE(menu.DestroyMenu());
  EXPECT_EQ(menu.GetMenuItemCount(), 0);
  EXPECT_EQ(menu.GetSafeHmenu(), nullptr);
  EXPECT_TRUE(menu.DestroyMenu()) << "destroying twice is harmless";
  EXPECT_FALSE(menu.AppendMenu(MF_STRING, 1, "no menu"));
}

TEST(WQMenu, MeasuringTable) {
  g_fExchangePW = 1.0;
  DrawModeGuard guard;
  WQMenu menu;
  menu.CreatePopupMenu();
  menu.AppendMenu(MF_STRING, 1, "Delete record");
  menu.AppendMenu(MF_STRING, 0);
  menu.AppendMenu(MF_STRING, 2, "Copy\tCtrl+C");
  // Text widths depend on the font in use, so they are measured at run time and the table adds
  // only the fixed margins: 2 * 16 + 1 = 33 for the normal look and 16 + 7 + 8 = 31 for the flat
  // one.
  const int textWidth = WQMenu::MeasureTextWidth("Delete record");
  const int tabbedWidth = WQMenu::MeasureTextWidth("Copy\tCtrl+C");
  ASSERT_GT(textWidth, 0);
  EXPECT_GT(tabbedWidth, WQMenu::MeasureTextWidth("Copy")) << "the accelerator counts in the width";

  struct Case {
    const char* name;
    int classicMode;
    int item;
    int width, height;
  } cases[] = {
      {"text", 0, 0, textWidth + 2 * 16 + 1, 20},
      {"separator", 0, 1, 0, 10},
      {"tabbed text", 0, 2, tabbedWidth + 33, 20},
      {"flat text", 1, 0, 16 + 7 + textWidth + 8, 22},
      {"flat separator", 1, 1, 0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_nMenuDrawModeClassic = c.classicMode;
    // No case expects -1, so a size that MeasureItem failed to write would be noticed.
    int w = -1, h = -1;
    menu.MeasureItem(*menu.GetItemData(c.item), &w, &h);
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);
  }
}

TEST(WQMenu, CheckedItemShowsTheTickAndNarrowSelection) {
  g_fExchangePW = 1.0;
  WQMenu menu;
  menu.CreatePopupMenu();
  menu.AppendMenu(MF_STRING | MF_CHECKED, 7, "One");
  QImage canvas(120, 20, QImage::Format_RGB32);
  QPainter p(&canvas);
  menu.DrawItem(p, *menu.GetItemData(0), QRect(0, 0, 120, 20), ODS_SELECTED | ODS_CHECKED);
  // Painting has to be finished before the pixels are read.
  p.end();
  const QColor highlight = kz::ui::SysQColor(kz::ui::COLOR_HIGHLIGHT);
  EXPECT_NE(canvas.pixelColor(20, 10), highlight) << "the selection starts right of the icon column";
  EXPECT_EQ(canvas.pixelColor(21, 10), highlight);
  // Tick column 0 starts 2 pixels down in a box at (1, 2): pixels (5, 8)..(5, 10).
  EXPECT_EQ(canvas.pixelColor(5, 8), QColor(0, 0, 0));
  EXPECT_EQ(canvas.pixelColor(5, 10), QColor(0, 0, 0));
  // The tick column is three pixels high, from 8 to 10, so the pixel below it must no longer be
  // black.
  EXPECT_NE(canvas.pixelColor(5, 11), QColor(0, 0, 0));
}

// Pixels of one colour in the text column of a drawn item.
int ColourCount(const QImage& img, const QColor& c) {
  int n = 0;
  // Counting starts at x = 26 to leave out the icon column. Only exact matches count, so blended
  // edge pixels of the text are ignored.
  for (int y = 0; y < img.height(); ++y)
    for (int x = 26; x < img.width(); ++x) n += img.pixelColor(x, y) == c;
  return n;
}

TEST(WQMenu, DisabledItemTextBySelection) {
  using namespace kz::ui;
  g_fExchangePW = 1.0;
  WQMenu menu;
  menu.CreatePopupMenu();
  menu.AppendMenu(MF_STRING | MF_GRAYED, 9, "1024kbps WWW");
  const auto draw = [&](UINT state) {
    QImage canvas(160, 20, QImage::Format_RGB32);
    QPainter p(&canvas);
    menu.DrawItem(p, *menu.GetItemData(0), QRect(0, 0, 160, 20), state);
    return canvas;
  };
  const QColor back = SysQColor(COLOR_MENU), grey = SysQColor(COLOR_GRAYTEXT);
  const QColor light = SysQColor(COLOR_BTNHIGHLIGHT), highlight = SysQColor(COLOR_HIGHLIGHT);

  // Not selected: a white copy one pixel down and right under the grey text.
  const QImage plain = draw(ODS_GRAYED);
  EXPECT_GT(ColourCount(plain, grey), 0);
  EXPECT_GT(ColourCount(plain, light), 0);
  EXPECT_EQ(ColourCount(plain, highlight), 0);

  // Selected (disabled items show the selection): the text in the menu's
  // background colour on the selection, no grey and no white copy.
  const QImage selected = draw(ODS_GRAYED | ODS_SELECTED);
  EXPECT_GT(ColourCount(selected, highlight), 0);
  EXPECT_GT(ColourCount(selected, back), 0);
  EXPECT_EQ(ColourCount(selected, grey), 0);
  EXPECT_EQ(ColourCount(selected, light), 0);

  // With selecting disabled items switched off the selection is dropped.
  g_bMenuSelectDisabled = 0;
  EXPECT_EQ(ColourCount(draw(ODS_GRAYED | ODS_SELECTED), highlight), 0);
  // The flag is global and the selected drawing above relies on it being on, so it is switched on
  // again for whatever draws next.
  g_bMenuSelectDisabled = 1;
}

TEST(WQMenu, ChosenCommandIsPostedToTheOwner) {
  RecordingParent owner{WM_COMMAND};
  WQMenu menu;
  menu.CreatePopupMenu();
  menu.AppendMenu(MF_STRING, 0);
  menu.AppendMenu(MF_STRING, 32831, "Delete");
  menu.AppendMenu(MF_STRING, 32832, "Clear");
  // TrackPopupMenu does not return until the menu closes. The keys are therefore queued beforehand
  // and arrive from inside its event loop; sent after the call, they would come too late.
  QTimer::singleShot(0, [&] {
    QMenu* popup = menu.GetSafeHmenu();
    SendKey(popup, Qt::Key_Down);
    // The separator is skipped by the arrow key: the first Down lands on "Delete" and the second
    // on "Clear", whose id 32832 is expected below.
    SendKey(popup, Qt::Key_Down);
    SendKey(popup, Qt::Key_Return);
  });
  EXPECT_TRUE(menu.TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, 10, 10, &owner));
  EXPECT_TRUE(owner.messages.empty()) << "posted, not sent";
  QApplication::processEvents();
  ASSERT_EQ(owner.messages.size(), 1u);
  EXPECT_EQ(owner.messages[0].wParam, 32832u);

  QTimer::singleShot(0, [&] {
    SendKey(menu.GetSafeHmenu(), Qt::Key_Down);
    SendKey(menu.GetSafeHmenu(), Qt::Key_Return);
  });
  // With TPM_RETURNCMD the chosen id is the return value, and closing the menu with Escape gives
  // 0.
  EXPECT_EQ(menu.TrackPopupMenu(TPM_RETURNCMD, 10, 10, &owner), 32831);
  QTimer::singleShot(0, [&] { SendKey(menu.GetSafeHmenu(), Qt::Key_Escape); });
  EXPECT_EQ(menu.TrackPopupMenu(TPM_RETURNCMD, 10, 10, &owner), 0);
}

// The menu shown without a nested loop: PopupMenu returns while the menu is
// up; the item picked reaches the callback once; a menu closed without a
// choice reports nothing; a second showing reports to its own callback only.
TEST(WQMenu, PopupReturnsAtOnceAndReportsTheChoiceLater) {
  WQMenu menu;
  menu.CreatePopupMenu();
  menu.AppendMenu(MF_STRING, 0);
  menu.AppendMenu(MF_STRING, 16, "About");
  std::vector<UINT> first, second;
  menu.PopupMenu(10, 10, [&](UINT id) { first.push_back(id); });
  // The same pointer is used for the later showings too, so the test relies on PopupMenu keeping
  // its QMenu between them.
  QMenu* popup = menu.GetSafeHmenu();
  EXPECT_TRUE(popup->isVisible());
  EXPECT_TRUE(first.empty());
  // No timer is needed here, because the call has already returned and the keys can be sent
  // directly.
  SendKey(popup, Qt::Key_Down);
  SendKey(popup, Qt::Key_Return);
  EXPECT_EQ(first, std::vector<UINT>{16});
  EXPECT_FALSE(popup->isVisible());

  menu.PopupMenu(10, 10, [&](UINT id) { second.push_back(id); });
  SendKey(popup, Qt::Key_Escape);
  EXPECT_FALSE(popup->isVisible());
  EXPECT_TRUE(second.empty());
  menu.PopupMenu(10, 10, [&](UINT id) { second.push_back(id); });
  SendKey(popup, Qt::Key_Down);
  SendKey(popup, Qt::Key_Return);
  EXPECT_EQ(first, std::vector<UINT>{16});
  EXPECT_EQ(second, std::vector<UINT>{16});
}

// Builds template bytes: four zero bytes, then for each item its flags, its id, the UTF-16 text
// and a zero word. Words are stored low byte first, so id 100 becomes 64 00 in hex. Nesting
// follows from order alone: a popup's children come right after it, up to the one marked MF_END.
QByteArray Template(std::initializer_list<std::tuple<WORD, WORD, const char16_t*>> items) {
  QByteArray t(4, '\0');
  auto word = [&](WORD w) {
    t.append(static_cast<char>(w & 0xFF));
    t.append(static_cast<char>(w >> 8));
  };
  for (auto [flags, id, text] : items) {
    word(flags);
    // A popup entry has no id word. Writing one would make a reader take the id for the start of
    // the text.
    if (!(flags & MF_POPUP)) word(id);
    for (const char16_t* c = text; *c; ++c) word(*c);
    word(0);
  }
  return t;
}

TEST(WQMenu, LoadsAMenuTemplate) {
  WQMenu menu;
  // "Exit" ends the File submenu and "Help" ends the top level, which leaves two top-level items
  // and three entries under File, the empty one with id 0 being a separator.
  const QByteArray tmpl = Template({{MF_POPUP, 0, u"File"},
                                    {0, 100, u"Open\tCtrl+O"},
                                    {0, 0, u""},
                                    {MF_END, 101, u"Exit"},
                                    {MF_END, 200, u"Help"}});
  ASSERT_TRUE(menu.LoadMenu(tmpl));
  ASSERT_EQ(menu.GetMenuItemCount(), 2);
  EXPECT_EQ(menu.GetItemData(0)->nFlags, MF_BYPOSITION | MF_POPUP);
  EXPECT_EQ(menu.GetItemData(1)->nFlags, MF_BYPOSITION);
  QMenu* file = menu.GetSafeHmenu()->actions().at(0)->menu();
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->actions().size(), 3);
  EXPECT_TRUE(file->actions().at(1)->isSeparator());
  EXPECT_TRUE(g_menuPopupList.contains(file));
  menu.DestroyMenu();
  // By now the pointer serves only as a value to look up; the submenu behind it must not be
  // accessed after DestroyMenu.
  EXPECT_FALSE(g_menuPopupList.contains(file));

  // A template cut short is refused and leaves no menu behind.
  EXPECT_FALSE(menu.LoadMenu(tmpl.left(tmpl.size() - 6)));
  EXPECT_EQ(menu.GetSafeHmenu(), nullptr);
  // The length is given explicitly because a lone zero byte would otherwise count as an empty
  // string. One byte is too short even for the four leading ones.
  EXPECT_FALSE(menu.LoadMenu(QByteArray("\x00", 1)));
  EXPECT_FALSE(menu.LoadMenu(4711u));
}

}  // namespace
