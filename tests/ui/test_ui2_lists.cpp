/*
 * Checks the report list, the icon list box, the volume meter and the static image, partly through
 * their plain helper functions and partly on real widgets. The icon list tests share a fixture
 * whose parent window records the click messages, so a press can be followed from its pixel
 * position to the reported code and row. Row positions assume a scale of 1.0, which is set before
 * those lists are built.
 */
#include <gtest/gtest.h>

#include <QScrollBar>

#include "Common/SkinStyle.h"
#include "Ui2TestSupport.h"
#include "ui/IconListBox.h"
#include "ui/ListCtrlCl.h"
#include "ui/StaticImage.h"
#include "ui/StaticVolume.h"

namespace {

// Alignment is kept as one character per column: 0 left, 1 centre, 2 right. In "021" column 1 is
// therefore right-aligned. Unknown formats and columns outside the string fall back to centre.
TEST(ListCtrlCl, FormatAndAlignmentTable) {
  EXPECT_EQ(ListFormatChar(LVCFMT_LEFT), QChar('0'));
  EXPECT_EQ(ListFormatChar(LVCFMT_RIGHT), QChar('2'));
  EXPECT_EQ(ListFormatChar(LVCFMT_CENTER), QChar('1'));
  EXPECT_EQ(ListFormatChar(7), QChar('1'));
  const QString format = "021";
  const std::pair<int, Qt::Alignment> cases[] = {{0, Qt::AlignLeft},
                                                 {1, Qt::AlignRight},
                                                 {2, Qt::AlignHCenter},
                                                 {3, Qt::AlignHCenter},
                                                 {-1, Qt::AlignHCenter}};
  for (auto [column, align] : cases) EXPECT_EQ(ListColumnAlignment(format, column), align) << column;
}

// Each channel loses step * row and stops at 0. With step 8, row 10 takes off 80, so 171 becomes
// 91; row 30 would take off 240, more than any channel has, and gives black. Step 0 keeps the
// colour flat.
TEST(ListCtrlCl, HeaderGradientTable) {
  struct Case {
    int r, g, b, step, row;
    QColor expected;
  } cases[] = {
      {171, 199, 235, 8, 0, QColor(171, 199, 235)},
      {171, 199, 235, 8, 10, QColor(91, 119, 155)},
      {171, 199, 235, 8, 30, QColor(0, 0, 0)},
      {255, 255, 255, 0, 25, QColor(255, 255, 255)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(HeaderGradientColor(c.r, c.g, c.b, c.step, c.row), c.expected) << c.row;
}

TEST(ListCtrlCl, ColumnsRowsAndRowHeight) {
  g_fExchangePW = 1.0;
  CListCtrlCl list;
  list.resize(400, 300);
  // The position argument does not decide the place: columns are appended in call order, and the
  // result is the real index. Positions 5, 0 and 1 thus yield 0, 1 and 2.
  EXPECT_EQ(list.InsertColumn(5, "Address", LVCFMT_CENTER, 128), 0);
  EXPECT_EQ(list.InsertColumn(0, "Time", LVCFMT_LEFT, 160), 1);
  EXPECT_EQ(list.InsertColumn(1, "State", LVCFMT_RIGHT, 80), 2);
  EXPECT_EQ(list.GetHeader().m_strHeadings, (QStringList{"Address", "Time", "State"}));
  EXPECT_EQ(list.GetHeader().m_strFormat, "102");
  EXPECT_EQ(list.SetHeaderBKColor(255, 255, 255, 0), &list);
  list.SetHeaderFontSize(13, 0);
  EXPECT_EQ(list.GetHeader().m_nFontHeight, 13);

  list.InsertItem(0, "fixed");
  // Both rows go in at position 1, so the second pushes the first down to row 2.
  list.InsertItem(1, "10.0.0.1");
  list.InsertItem(1, "10.0.0.2");
  list.SetItemText(1, 2, "busy");
  EXPECT_FALSE(list.SetItemText(9, 0, "x"));
  EXPECT_EQ(list.GetItemCount(), 3);
  EXPECT_EQ(list.GetItemText(1, 0), "10.0.0.2");
  EXPECT_EQ(list.GetItemText(1, 2), "busy");
  EXPECT_EQ(list.GetFirstSelectedItem(), -1);
  list.SetItemSelected(2, true);
  EXPECT_EQ(list.GetFirstSelectedItem(), 2);

  list.show();
  // Events are processed first so that the list is laid out before its row rectangles are
  // measured.
  QApplication::processEvents();
  const int natural = list.visualItemRect(list.topLevelItem(0)).height();
  EXPECT_GT(natural, 0) << "row height 0 keeps the list's own height";
  list.SetRowHeight(20);
  EXPECT_EQ(list.visualItemRect(list.topLevelItem(0)).height(), 20);
  // Two rows of 20 pixels lie between the tops of rows 0 and 2, which shows there is no gap
  // between rows.
  EXPECT_EQ(list.visualItemRect(list.topLevelItem(2)).top() - list.visualItemRect(list.topLevelItem(0)).top(),
            40);
  list.SetRowHeight(0);
  EXPECT_EQ(list.visualItemRect(list.topLevelItem(0)).height(), natural);

  EXPECT_TRUE(list.DeleteItem(0));
  EXPECT_FALSE(list.DeleteItem(7));
  list.DeleteAllItems();
  EXPECT_EQ(list.GetItemCount(), 0);
}

// The row is y / height + top, so 30 / 24 + 5 = 6. For y = 100 the result 4 + 8 = 12 exceeds the
// ten rows and becomes -1. A negative y needs its own check, since -1 / 24 truncates to 0 and
// would name the first row.
TEST(IconListBox, RowUnderThePointCountsFromTheTopRow) {
  struct Case {
    int y, height, top, count, expected;
  } cases[] = {
      {0, 24, 0, 10, 0},    {23, 24, 0, 10, 0},
      {24, 24, 0, 10, 1},   {30, 24, 5, 10, 6},  // scrolled by five rows
      {100, 24, 8, 10, -1},                      // below the last row
      {-1, 24, 0, 10, -1},  {10, 0, 0, 10, -1},  // no rows of height 0
  };
  for (const Case& c : cases) EXPECT_EQ(IconListRowAt(c.y, c.height, c.top, c.count), c.expected) << c.y;
}

// Raw data attached to a list row. Only the byte at ICONLIST_STATE_OFFSET is ever set, and that
// offset must stay below 134.
struct Record {
  BYTE bytes[134] = {};
};

class IconListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_fExchangePW = 1.0;
    parent.resize(300, 300);
    list = new CIconListBox(&parent);
    // Five rows of 24 pixels fit, far fewer than the 30 added, so the list can scroll.
    list->setGeometry(0, 0, 260, 24 * 5);
    list->SetItemHeight(24);
    for (int i = 0; i < 30; ++i) {
      list->AddString(i == 0 ? "Name" : QString("member %1").arg(i));
      // Odd rows get state 1 and even rows 0.
      records[i].bytes[ICONLIST_STATE_OFFSET] = i % 2;
      list->SetItemDataPtr(i, &records[i]);
    }
    parent.onMessage = [this](UINT, WPARAM w, LPARAM l) {
      EXPECT_EQ(static_cast<HWND32>(w), list->GetSafeHwnd());
      // The message carries a pointer to the click. Its code and index are copied at once, so the
      // tests do not use the pointer after the handler returns.
      const auto* click = reinterpret_cast<const IconListClick*>(l);
      clicks.push_back({click->code, click->index});
    };
    parent.show();
    QApplication::processEvents();
  }
  RecordingParent parent{WM_ICONLIST_CLICK};
  CIconListBox* list = nullptr;
  Record records[30];
  std::vector<std::pair<int, int>> clicks;
};

// With row 10 at the top, y = 53 falls in the third visible row, which is row 12. The press is
// first reported as -2 with index 0, then as -3 with the row, and the order is part of the check.
TEST_F(IconListTest, PressOnARowWhileScrolledNamesThatRow) {
  list->verticalScrollBar()->setValue(10);
  QApplication::processEvents();
  ASSERT_EQ(list->GetTopIndex(), 10);
  SendMouse(list->viewport(), QEvent::MouseButtonPress, {50, 24 * 2 + 5});
  EXPECT_EQ(clicks, (std::vector<std::pair<int, int>>{{-2, 0}, {-3, 12}}));
  EXPECT_EQ(list->GetCurSel(), 12);
}

TEST_F(IconListTest, HeaderRowOnlyReportsThePress) {
  SendMouse(list->viewport(), QEvent::MouseButtonPress, {50, 5});
  EXPECT_EQ(clicks, (std::vector<std::pair<int, int>>{{-2, 0}}));
  EXPECT_EQ(list->GetCurSel(), -1) << "the header cannot be selected";
}

// Code 0 carries the current selection and not the row under the mouse: y = 30 lies in row 1, yet
// the reports say -1 and then 3.
TEST_F(IconListTest, DoubleClickReportsTheSelection) {
  SendMouse(list->viewport(), QEvent::MouseButtonDblClick, {50, 30});
  EXPECT_EQ(clicks, (std::vector<std::pair<int, int>>{{0, -1}})) << "no selection counts as -1";
  clicks.clear();
  list->SetCurSel(3);
  SendMouse(list->viewport(), QEvent::MouseButtonDblClick, {50, 30});
  EXPECT_EQ(clicks, (std::vector<std::pair<int, int>>{{0, 3}}));
}

TEST_F(IconListTest, StateIconFromByte133) {
  QImage present = SolidImage(16, 16, Qt::green), absent = SolidImage(16, 16, Qt::gray);
  list->SetIcons(nullptr, &present, &absent);
  // Addresses are compared, so the list must hand back the very images it was given. Row 1 has
  // state 1 and row 2 state 0.
  EXPECT_EQ(list->StateIconFor(1), &present);
  EXPECT_EQ(list->StateIconFor(2), &absent);
  list->ShowStateIcons(false);
  EXPECT_EQ(list->StateIconFor(1), nullptr);
}

TEST(StaticVolume, LevelIsClampedAndCellsPlaced) {
  CStaticVolume meter;
  const std::pair<int, int> cases[] = {{20, 15}, {-3, 0}, {7, 7}, {15, 15}};
  for (auto [level, expected] : cases) {
    meter.SetLevel(level);
    EXPECT_EQ(meter.GetLevel(), expected) << level;
  }
  // Cells start 7 pixels apart and are 4 wide, so cell 3 begins at 21. Scale 1.5 turns this into
  // 31.5 and 6, while the height is used as passed.
  EXPECT_EQ(CStaticVolume::CellRect(3, 20, 1.0), QRectF(21, 0, 4, 20));
  EXPECT_EQ(CStaticVolume::CellRect(3, 20, 1.5), QRectF(31.5, 0, 6, 20));
}

TEST(StaticImage, PaintsNothingWithoutAnImage) {
  CStaticImage img;
  img.resize(20, 20);
  QImage out(20, 20, QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::transparent);
  // The empty flags keep the widget's background from being painted, which would hide whether the
  // image code itself drew anything.
  img.render(&out, QPoint(), QRegion(), QWidget::RenderFlags());
  EXPECT_EQ(out.pixelColor(10, 10).alpha(), 0);
  QImage red = SolidImage(4, 4, Qt::red);
  img.SetImage(&red);
  img.render(&out, QPoint(), QRegion(), QWidget::RenderFlags());
  EXPECT_EQ(out.pixelColor(10, 10), QColor(Qt::red));
}

}  // namespace
