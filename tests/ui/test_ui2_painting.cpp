// Pixel checks of what the controls paint: which skin cell lands where, and
// the header gradient.
#include <gtest/gtest.h>

#include "Common/SkinStyle.h"
#include "Ui2TestSupport.h"
#include "ui/KZBitSlider.h"
#include "ui/ListCtrlCl.h"
#include "ui/SkinScrollBar.h"
#include "ui/SysColors.h"

namespace {

// DrawChildren without DrawWindowBackground leaves out the widget's own background, so a pixel the
// control does not paint keeps the white fill. The tests rely on this to tell painted areas from
// untouched ones.
QImage Render(QWidget* w) {
  QImage img(w->size(), QImage::Format_RGB32);
  img.fill(Qt::white);
  w->render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
  return img;
}

// The test skin codes column and row into red and green.
std::pair<int, int> CellAt(const QImage& img, QPoint p) {
  const QColor c = img.pixelColor(p);
  // Integer division turns the colour back into a cell: red 50 with green 80 gives {2, 2}. An
  // unpainted white pixel gives {12, 6}, which matches none of the expected cells, so it fails the
  // check instead of passing as a cell.
  return {(c.red() - 10) / 20, c.green() / 40};
}

TEST(SkinScrollBarPainting, CellsByPartAndState) {
  g_fExchangePW = 1.0;
  const QImage skin = MakeScrollSkin();
  QWidget parent;
  auto* bar = new CSkinScrollBar(Qt::Vertical, &parent);
  bar->setGeometry(0, 0, 15, 200);
  EXPECT_EQ(Render(bar).pixelColor(7, 100), QColor(Qt::white)) << "nothing without a bitmap";

  bar->SetBitmap(&skin);
  SCROLLINFO si;
  // Position 45 in 0 to 99 with a page of 10 puts the 17-pixel thumb at 91 to 108, between arrows
  // of 15 pixels each. So y = 100 hits the thumb, and 50 and 150 hit the track on either side of
  // it.
  si.fMask = SIF_ALL;
  si.nMax = 99;
  si.nPage = 10;
  si.nPos = 45;
  bar->SetScrollInfo(&si);
  QImage img = Render(bar);
  EXPECT_EQ(CellAt(img, {7, 7}), std::make_pair(0, 0));    // up arrow
  EXPECT_EQ(CellAt(img, {7, 192}), std::make_pair(1, 0));  // down arrow
  EXPECT_EQ(CellAt(img, {7, 100}), std::make_pair(2, 0));  // thumb
  EXPECT_EQ(CellAt(img, {7, 50}), std::make_pair(3, 0));   // track before
  EXPECT_EQ(CellAt(img, {7, 150}), std::make_pair(3, 0));  // track after

  // The row of the cell is the state of the part: 0 normal, 1 hot, 2 pressed.
  SendMouse(bar, QEvent::MouseMove, {7, 100});
  EXPECT_EQ(CellAt(Render(bar), {7, 100}), std::make_pair(2, 1)) << "hot thumb";
  SendMouse(bar, QEvent::MouseButtonPress, {7, 195});
  img = Render(bar);
  EXPECT_EQ(CellAt(img, {7, 192}), std::make_pair(1, 2)) << "held arrow pressed";
  SendMouse(bar, QEvent::MouseMove, {7, 60});
  EXPECT_EQ(CellAt(Render(bar), {7, 192}), std::make_pair(1, 0)) << "normal while the cursor is off it";
  SendMouse(bar, QEvent::MouseButtonRelease, {7, 60});

  // With SIF_PAGE only the page changes. A page of 100 covers all positions from 0 to 99, so the
  // spot where the thumb was shows the track.
  si.fMask = SIF_PAGE;
  si.nPage = 100;
  bar->SetScrollInfo(&si);
  EXPECT_EQ(CellAt(Render(bar), {7, 100}), std::make_pair(3, 0)) << "all visible: no thumb";

  auto* horz = new CSkinScrollBar(Qt::Horizontal, &parent);
  horz->SetBitmap(&skin);
  horz->setGeometry(0, 0, 200, 15);
  // si still carries nMax 99 and nPos 45, so the thumb takes the same interval, now along x. The
  // horizontal cells lie four columns after their vertical counterparts.
  si.fMask = SIF_ALL;
  si.nPage = 10;
  horz->SetScrollInfo(&si);
  img = Render(horz);
  EXPECT_EQ(CellAt(img, {7, 7}), std::make_pair(4, 0));
  EXPECT_EQ(CellAt(img, {100, 7}), std::make_pair(6, 0));
  EXPECT_EQ(CellAt(img, {192, 7}), std::make_pair(5, 0));
  EXPECT_EQ(CellAt(img, {150, 7}), std::make_pair(7, 0));
}

TEST(KZBitSliderPainting, TrackBeforeAndFillAfterTheThumb) {
  g_fExchangePW = 1.0;
  const QImage back = SolidImage(50, 4, Qt::blue), fill = SolidImage(50, 4, Qt::gray),
               thumb = SolidImage(10, 10, Qt::red);
  CKZBitSlider s;
  s.resize(200, 20);
  s.SetImages(&back, &fill, &thumb);
  // The 10-pixel thumb leaves 190 pixels free, so position 50 puts it at 95 to 105. x = 40 lies
  // before it and shows the first image, x = 150 after it and shows the second.
  s.SetPos(50);
  const QImage img = Render(&s);
  EXPECT_EQ(img.pixelColor(40, 10), QColor(Qt::blue));
  EXPECT_EQ(img.pixelColor(150, 10), QColor(Qt::gray));
  EXPECT_EQ(img.pixelColor(s.GetThumbRect().center()), QColor(Qt::red));
  EXPECT_EQ(img.pixelColor(100, 2), QColor(Qt::white)) << "body colour around the track";
}

TEST(ListCtrlClPainting, HeaderGradientRows) {
  g_fExchangePW = 1.0;
  CListCtrlCl list;
  list.resize(300, 120);
  list.InsertColumn(0, "", LVCFMT_LEFT, 100);
  list.show();
  // Pending layout work has to run first, so that the header has its final size when it is
  // rendered.
  QApplication::processEvents();
  QWidget* header = &list.GetHeader();
  const QImage img = Render(header);
  ASSERT_GT(img.height(), 11);
  EXPECT_EQ(img.pixelColor(50, 0), QColor(171, 199, 235));
  // Ten rows below the top each channel has dropped by 80.
  EXPECT_EQ(img.pixelColor(50, 10), QColor(91, 119, 155));
  EXPECT_EQ(img.pixelColor(200, 10), QColor(91, 119, 155)) << "right of the last column";
  list.SetHeaderBKColor(255, 255, 255, 0);
  EXPECT_EQ(Render(header).pixelColor(200, img.height() - 1), QColor(255, 255, 255));
}

TEST(ListCtrlClPainting, CellsAlignedAndSelectedRowHighlightedAcross) {
  g_fExchangePW = 1.0;
  CListCtrlCl list;
  list.resize(330, 120);
  list.InsertColumn(0, "Address", LVCFMT_LEFT, 110);
  list.InsertColumn(1, "Time", LVCFMT_CENTER, 110);
  list.InsertColumn(2, "State", LVCFMT_RIGHT, 110);
  list.SetRowHeight(20);
  for (int r = 0; r < 2; ++r) {
    list.InsertItem(r, "A");
    list.SetItemText(r, 1, "A");
    list.SetItemText(r, 2, "A");
  }
  list.SetItemSelected(1, true);
  list.show();
  QApplication::processEvents();
  const QImage img = Render(list.viewport());
  const QColor highlight = kz::ui::SysQColor(kz::ui::COLOR_HIGHLIGHT);
  // Every column of the selected row carries the selection; the other row
  // keeps the list's background. Probed above the text, whose glyphs (with
  // whatever font earlier tests left) may cover a cell's middle.
  for (int x : {2, 55, 108, 112, 165, 218, 222, 275, 328}) {
    // Rows are 20 pixels high, so y = 22 is two pixels into row 1 and y = 2 is the same spot in
    // row 0.
    EXPECT_EQ(img.pixelColor(x, 22), highlight) << x;
    EXPECT_NE(img.pixelColor(x, 2), highlight) << x;
  }
  // Where the one-letter text lies in each cell of the unselected row.
  const auto inkSpan = [&](int x0, int x1) {
    int first = -1, last = -1;
    for (int x = x0; x < x1; ++x)
      for (int y = 0; y < 20; ++y)
        if (img.pixelColor(x, y).lightness() < 128) {
          if (first < 0) first = x;
          last = x;
        }
    // Both results are gaps in pixels to the cell's edges; x1 itself is outside the cell. Ink from
    // 3 to 9 in a cell from 0 to 110 gives {3, 100}.
    return std::make_pair(first - x0, x1 - 1 - last);
  };
  const auto [leftGap0, rightGap0] = inkSpan(0, 110);
  EXPECT_LT(leftGap0, 10) << "left-aligned";
  const auto [leftGap1, rightGap1] = inkSpan(110, 220);
  EXPECT_NEAR(leftGap1, rightGap1, 3) << "centred";
  const auto [leftGap2, rightGap2] = inkSpan(220, 330);
  EXPECT_LT(rightGap2, 10) << "right-aligned";
  EXPECT_GT(leftGap2, 80);
}

}  // namespace
