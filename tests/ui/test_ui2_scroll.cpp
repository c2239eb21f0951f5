/*
 * Checks skinned scrolling in three layers, from plain arithmetic up to a whole scroll area.
 * Tables first pin down the functions that turn a length and a SCROLLINFO into arrow, track and
 * thumb intervals, hits and drag positions. A bar in a recording parent then gets synthetic mouse
 * events and timer calls made by hand, and the messages it sends are compared. The last tests put
 * the skinned bars on real Qt views and check that view and bar move each other. Pixel values hold
 * only for the scale factor in force, so tests that depend on it set it through a guard.
 */
#include <gtest/gtest.h>

#include <QCursor>
#include <QListWidget>
#include <QTextEdit>

#include "Common/SkinStyle.h"
#include "Ui2TestSupport.h"
#include "platform/widgets/WndBase.h"
#include "ui/SkinScrollBar.h"
#include "ui/SkinScrollWnd.h"

namespace {

// A track position of -1 means that no drag is going on. fMask is left alone here, so a caller
// that hands the result to SetScrollInfo sets it first, as the fixture does.
SCROLLINFO Info(int nMin, int nMax, UINT nPage, int nPos, int nTrackPos = -1) {
  SCROLLINFO si;
  si.nMin = nMin;
  si.nMax = nMax;
  si.nPage = nPage;
  si.nPos = nPos;
  si.nTrackPos = nTrackPos;
  return si;
}

// Sets the global scale factor for one scope. The member initializer saves the old value before
// the constructor body overwrites it, and the destructor puts it back even when an ASSERT leaves
// the test early.
struct ScaleGuard {
  double old = g_fExchangePW;
  explicit ScaleGuard(double s) { g_fExchangePW = s; }
  ~ScaleGuard() { g_fExchangePW = old; }
};

TEST(SkinScrollModel, CellsOfTheSkinBitmap) {
  // The bitmap is nine cells wide and three high: 135 / 9 = 15 pixels. At 270 a cell has 30
  // pixels, which counts as a skin drawn at scale 2 and gives a size of 15 again.
  struct Case {
    int w, h;
    int cellPixels, skinScale, cellSize, cellHeight;
  } cases[] = {
      {135, 45, 15, 1, 15, 15},
      {270, 90, 30, 2, 15, 15},
      {90, 30, 10, 1, 10, 10},  // narrower than 15: scale 0 is taken as 1
      {0, 0, 0, 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.w);
    const SkinScrollCells cells = SkinScrollCellsFor(c.w, c.h);
    EXPECT_EQ(cells.cellPixels, c.cellPixels);
    EXPECT_EQ(cells.skinScale, c.skinScale);
    EXPECT_EQ(cells.cellSize, c.cellSize);
    EXPECT_EQ(cells.cellHeight, c.cellHeight);
  }
  // Vertical parts use columns 0 to 3 in the order up, down, thumb, track, and horizontal ones
  // follow from 4. A code that is not a part of the bar gives -1.
  EXPECT_EQ(SkinScrollColumn(SB_LINEUP, true), 0);
  EXPECT_EQ(SkinScrollColumn(SB_PAGEDOWN, true), 3);
  EXPECT_EQ(SkinScrollColumn(SB_THUMBTRACK, false), 6);
  EXPECT_EQ(SkinScrollColumn(SB_LINEDOWN, false), 5);
  EXPECT_EQ(SkinScrollColumn(SB_ENDSCROLL, true), -1);
}

// In the "middle" row the arrows leave 200 - 30 = 170 pixels, and the thumb gets 170 * 10 / 100 =
// 17 of them. The 153 free pixels are spread over 90 steps, so position 45 lies at 76.5, cut to
// 76, and the thumb starts at 15 + 76 = 91. At scale 1.5 an arrow is 22.5 pixels: it is reported
// as 22, but the track is 200 - 45 = 155.
TEST(SkinScrollModel, GeometryTable) {
  struct Case {
    const char* name;
    int length, cell;
    double scale;
    SCROLLINFO si;
    bool hitTest;
    int arrow, inner, thumb, offset;
    SkinScrollInterval thumbPart;
  } cases[] = {
      {"middle", 200, 15, 1.0, Info(0, 99, 10, 45), false, 15, 170, 17, 76, {91, 108}},
      {"track position wins", 200, 15, 1.0, Info(0, 99, 10, 0, 90), false, 15, 170, 17, 153, {168, 185}},
      {"scaled", 200, 15, 1.5, Info(0, 99, 10, 0), false, 22, 155, 15, 0, {22, 37}},
      {"small page gets 6", 200, 15, 1.0, Info(0, 999, 1, 0), false, 15, 170, 6, 0, {15, 21}},
      {"all visible: no thumb", 200, 15, 1.0, Info(0, 9, 10, 0), false, 15, 170, 0, 85, {100, 100}},
      {"all visible, hit test keeps it", 200, 15, 1.0, Info(0, 9, 10, 0), true, 15, 170, 170, 0, {15, 185}},
      {"short bar", 20, 15, 1.0, Info(0, 99, 10, 0), false, 10, 0, 0, 0, {10, 10}},
      {"empty range", 200, 15, 1.0, Info(0, -1, 0, 0), false, 15, 170, 0, 85, {100, 100}},
      {"page beyond range", 200, 15, 1.0, Info(0, 99, 200, 0), true, 15, 170, 170, 0, {15, 185}},
      {"position beyond range", 200, 15, 1.0, Info(0, 99, 10, 500), false, 15, 170, 17, 153, {168, 185}},
      {"range from 100: first", 200, 15, 1.0, Info(100, 199, 10, 100), false, 15, 170, 17, 0, {15, 32}},
      {"range from 100: middle", 200, 15, 1.0, Info(100, 199, 10, 145), false, 15, 170, 17, 76, {91, 108}},
      {"range from 100: last", 200, 15, 1.0, Info(100, 199, 10, 190), false, 15, 170, 17, 153, {168, 185}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // hitTest matters only when everything is visible: for painting the thumb shrinks to an empty
    // interval in the middle of the track, 15 + 85 = 100, while for hit testing it fills the
    // track.
    const SkinScrollGeometry g = ComputeSkinScrollGeometry(c.length, c.cell, c.scale, c.si, c.hitTest);
    EXPECT_EQ(g.arrow, c.arrow);
    EXPECT_EQ(g.inner, c.inner);
    EXPECT_EQ(g.thumb, c.thumb);
    EXPECT_EQ(g.offset, c.offset);
    EXPECT_EQ(g.thumbPart, c.thumbPart);
    EXPECT_EQ(g.upArrow.start, 0);
    EXPECT_EQ(g.downArrow.end, c.length);
    // Intervals are half-open, so the end of the thumb may equal the start of the arrow without
    // overlapping it.
    EXPECT_LE(g.thumbPart.end, g.downArrow.start) << "thumb runs into the down arrow";
  }
}

TEST(SkinScrollModel, HitTestTable) {
  // The thumb covers 91 up to but not including 108, so 107 is still the thumb and 108 already
  // pages down. Points past the far end count as the down arrow, whereas points before the start
  // are no part at all.
  const SkinScrollGeometry g = ComputeSkinScrollGeometry(200, 15, 1.0, Info(0, 99, 10, 45), true);
  const std::pair<int, int> cases[] = {
      {-1, -1},           {0, SB_LINEUP},      {14, SB_LINEUP},      {15, SB_PAGEUP},
      {90, SB_PAGEUP},    {91, SB_THUMBTRACK}, {107, SB_THUMBTRACK}, {108, SB_PAGEDOWN},
      {184, SB_PAGEDOWN}, {185, SB_LINEDOWN},  {199, SB_LINEDOWN},   {400, SB_LINEDOWN}};
  for (auto [along, part] : cases) EXPECT_EQ(SkinScrollHitTest(g, along), part) << along;

  // With all of the range visible the thumb still takes the track for hits.
  const SkinScrollGeometry all = ComputeSkinScrollGeometry(200, 15, 1.0, Info(0, 9, 10, 0), true);
  EXPECT_EQ(SkinScrollHitTest(all, 16), SB_THUMBTRACK);
  EXPECT_EQ(SkinScrollHitTest(all, 184), SB_THUMBTRACK);
}

TEST(SkinScrollModel, DragArithmetic) {
  const SCROLLINFO si = Info(0, 99, 10, 45);
  // The 153 free pixels stand for 90 positions, so dragging 17 pixels moves 17 * 90 / 153 = 10
  // positions, from 45 to 55. Results are held between 0 and 90, the last position that still
  // shows a full page.
  const SkinScrollGeometry g = ComputeSkinScrollGeometry(200, 15, 1.0, si, true);
  struct Case {
    int start, delta, expected;
  } cases[] = {
      {45, 0, 45}, {45, 17, 55}, {45, -17, 35}, {45, -1000, 0}, {45, 1000, 90}, {0, 153, 90},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SkinScrollDragPosition(g, si, c.start, c.delta), c.expected) << c.delta;

  // A range that does not start at 0 reaches from nMin to nMax - nPage + 1.
  const SCROLLINFO shifted = Info(100, 199, 10, 145);
  const SkinScrollGeometry sg = ComputeSkinScrollGeometry(200, 15, 1.0, shifted, true);
  const Case shiftedCases[] = {{145, 17, 155}, {145, -1000, 100}, {145, 1000, 190}, {100, 153, 190}};
  for (const Case& c : shiftedCases)
    EXPECT_EQ(SkinScrollDragPosition(sg, shifted, c.start, c.delta), c.expected) << c.delta;

  // A thumb as large as its track cannot be dragged, and nothing divides by 0.
  const SCROLLINFO full = Info(0, 9, 10, 0);
  const SkinScrollGeometry fg = ComputeSkinScrollGeometry(200, 15, 1.0, full, true);
  ASSERT_EQ(fg.free, 0);
  EXPECT_EQ(SkinScrollDragPosition(fg, full, 0, 50), 0);
  EXPECT_EQ(SkinScrollDragPosition(fg, full, 0, -50), 0);
}

// A stand-alone bar in a parent window: presses, repeats and drags as the
// parent hears them.
class TestBar : public CSkinScrollBar {
 public:
  using CSkinScrollBar::CSkinScrollBar;
  using CSkinScrollBar::OnTimer;
};

class SkinScrollBarTest : public ::testing::Test {
 protected:
  // The parent owns the bar, so nothing deletes it here. The messages are cleared last, so that
  // each test counts only what its own input causes.
  void SetUp() override {
    parent.resize(100, 300);
    bar = new TestBar(Qt::Vertical, &parent);
    bar->SetBitmap(&skin);
    bar->setGeometry(0, 0, 15, 200);
    SCROLLINFO si = Info(0, 99, 10, 45);
    si.fMask = SIF_ALL;
    bar->SetScrollInfo(&si);
    parent.messages.clear();
  }
  // Unpacks each recorded message into scroll code (low word) and position (high word). On the way
  // it checks that the message is a vertical scroll and names this bar as its sender.
  std::vector<std::pair<int, int>> Codes() const {
    std::vector<std::pair<int, int>> out;
    for (const auto& m : parent.messages) {
      EXPECT_EQ(m.msg, WM_VSCROLL);
      EXPECT_EQ(static_cast<HWND32>(m.lParam), bar->GetSafeHwnd());
      out.push_back({LOWORD(m.wParam), HIWORD(m.wParam)});
    }
    return out;
  }
  // Order matters: members are destroyed in reverse, so the parent and its bar go first, then the
  // skin whose address the bar was given, and the scale is restored last.
  ScaleGuard scale{1.0};
  QImage skin = MakeScrollSkin();
  RecordingParent parent{WM_VSCROLL, WM_HSCROLL};
  TestBar* bar = nullptr;
};

TEST_F(SkinScrollBarTest, ScrollInfoRoundTripAndTrackPosOutsideDrag) {
  SCROLLINFO out;
  out.fMask = SIF_ALL;
  ASSERT_TRUE(bar->GetScrollInfo(&out));
  EXPECT_EQ(out.nMin, 0);
  EXPECT_EQ(out.nMax, 99);
  EXPECT_EQ(out.nPage, 10u);
  EXPECT_EQ(out.nPos, 45);
  EXPECT_EQ(out.nTrackPos, -1);
  // Mask bits decide what is copied.
  SCROLLINFO pos;
  pos.fMask = SIF_POS;
  pos.nPos = 7;
  pos.nMax = 5000;
  bar->SetScrollInfo(&pos);
  out.fMask = SIF_ALL;
  bar->GetScrollInfo(&out);
  EXPECT_EQ(out.nPos, 7);
  EXPECT_EQ(out.nMax, 99);
  // Position 7 gives an offset of 153 * 7 / 90 = 11, so the thumb starts at y = 26.
  EXPECT_EQ(bar->GetPartRect(SB_THUMBTRACK), QRect(0, 15 + 153 * 7 / 90, 15, 17));
}

TEST_F(SkinScrollBarTest, ArrowPressRepeatsUntilTheEndAndStopsOnRelease) {
  // The press, the delay tick and the repeat tick each send one SB_LINEDOWN, which makes three.
  // The parent does not react, so the position stays at 45 until the test moves it.
  SendMouse(bar, QEvent::MouseButtonPress, {7, 195});
  EXPECT_EQ(bar->GetHeldPart(), SB_LINEDOWN);
  EXPECT_TRUE(bar->IsTimerActive(TIMER_SKINBAR_DELAY));
  bar->OnTimer(TIMER_SKINBAR_DELAY);
  EXPECT_TRUE(bar->IsRepeating());
  EXPECT_FALSE(bar->IsTimerActive(TIMER_SKINBAR_DELAY));
  EXPECT_TRUE(bar->IsTimerActive(TIMER_SKINBAR_REPEAT));
  bar->OnTimer(TIMER_SKINBAR_REPEAT);
  EXPECT_EQ(Codes(),
            (std::vector<std::pair<int, int>>{{SB_LINEDOWN, 0}, {SB_LINEDOWN, 0}, {SB_LINEDOWN, 0}}));

  // Off the arrow the repeat pauses.
  SendMouse(bar, QEvent::MouseMove, {7, 100});
  bar->OnTimer(TIMER_SKINBAR_REPEAT);
  EXPECT_EQ(parent.messages.size(), 3u);
  SendMouse(bar, QEvent::MouseMove, {7, 195});

  // At the last position the repeat stops by itself.
  bar->SetScrollPos(90);
  bar->OnTimer(TIMER_SKINBAR_REPEAT);
  EXPECT_EQ(parent.messages.size(), 3u);
  EXPECT_FALSE(bar->IsTimerActive(TIMER_SKINBAR_REPEAT));

  SendMouse(bar, QEvent::MouseButtonRelease, {7, 195});
  EXPECT_EQ(bar->GetHeldPart(), -1);
  EXPECT_FALSE(bar->IsRepeating());
  EXPECT_EQ(parent.messages.size(), 3u) << "no SB_ENDSCROLL after an arrow";
}

TEST_F(SkinScrollBarTest, HeldTrackPagesUntilTheThumbReachesTheCursor) {
  // The parent pages by ten as a list would.
  parent.onMessage = [this](UINT, WPARAM w, LPARAM) {
    if (LOWORD(w) == SB_PAGEDOWN) bar->SetScrollPos(bar->GetScrollPos() + 10);
  };
  // The real cursor is moved too, because sent events alone do not change what QCursor::pos()
  // returns. Where the platform does not report the new place, the test is skipped.
  QCursor::setPos(bar->mapToGlobal(QPoint(7, 150)));
  if (bar->mapFromGlobal(QCursor::pos()) != QPoint(7, 150))
    GTEST_SKIP() << "no settable cursor on this platform";
  SendMouse(bar, QEvent::MouseButtonPress, {7, 150});
  bar->OnTimer(TIMER_SKINBAR_DELAY);
  bar->OnTimer(TIMER_SKINBAR_REPEAT);
  // Three pages lead from 45 over 55 and 65 to 75. At 65 the thumb covers 125 to 142 and misses y
  // = 150; at 75 it covers 142 to 159, so paging ends there.
  EXPECT_EQ(bar->GetScrollPos(), 75);
  EXPECT_TRUE(bar->GetPartRect(SB_THUMBTRACK).contains(QPoint(7, 150)));
  bar->OnTimer(TIMER_SKINBAR_REPEAT);
  EXPECT_EQ(bar->GetScrollPos(), 75) << "no page once the thumb is under the cursor";
  EXPECT_FALSE(bar->IsTimerActive(TIMER_SKINBAR_REPEAT));
  EXPECT_EQ(Codes().size(), 3u);
  SendMouse(bar, QEvent::MouseButtonRelease, {7, 150});
}

TEST_F(SkinScrollBarTest, ThumbDragReportsTrackThenPositionAndEnd) {
  // y = 95 lies within the thumb, 91 to 108. Grabbing it sends nothing; the first message comes
  // when the track position changes.
  SendMouse(bar, QEvent::MouseButtonPress, {7, 95});
  EXPECT_TRUE(bar->IsDragging());
  EXPECT_TRUE(parent.messages.empty());
  SendMouse(bar, QEvent::MouseMove, {7, 95 + 17});
  SCROLLINFO si;
  si.fMask = SIF_TRACKPOS | SIF_POS;
  bar->GetScrollInfo(&si);
  EXPECT_EQ(si.nTrackPos, 55);
  // During the drag the bar reports only a track position. The position proper stays at 45, since
  // moving it is left to the parent.
  EXPECT_EQ(si.nPos, 45);
  SendMouse(bar, QEvent::MouseMove, {7, 95 + 17});  // same position: nothing new
  SendMouse(bar, QEvent::MouseButtonRelease, {7, 95 + 17});
  EXPECT_EQ(Codes(), (std::vector<std::pair<int, int>>{
                         {SB_THUMBTRACK, 55}, {SB_THUMBPOSITION, 55}, {SB_ENDSCROLL, 0}}));
  bar->GetScrollInfo(&si);
  EXPECT_EQ(si.nTrackPos, -1);
  EXPECT_FALSE(bar->IsDragging());
}

TEST_F(SkinScrollBarTest, DoubleClickIsOnePressAndTrackPressPages) {
  // Qt delivers a double click as press, release, double click, release. Only the first press
  // pages, and neither release on the track adds an SB_ENDSCROLL.
  SendMouse(bar, QEvent::MouseButtonPress, {7, 150});
  SendMouse(bar, QEvent::MouseButtonRelease, {7, 150});
  SendMouse(bar, QEvent::MouseButtonDblClick, {7, 150});
  SendMouse(bar, QEvent::MouseButtonRelease, {7, 150});
  EXPECT_EQ(Codes(), (std::vector<std::pair<int, int>>{{SB_PAGEDOWN, 0}}));
}

TEST_F(SkinScrollBarTest, HotPartFollowsTheMouseAndLeaves) {
  SendMouse(bar, QEvent::MouseMove, {7, 5});
  EXPECT_EQ(bar->GetHotPart(), SB_LINEUP);
  SendMouse(bar, QEvent::MouseMove, {7, 100});
  EXPECT_EQ(bar->GetHotPart(), SB_THUMBTRACK);
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(bar, &leave);
  EXPECT_EQ(bar->GetHotPart(), -1);
}

// Sizes host to 300 x 300 and gives it a 200 x 120 list of rows rows.
QListWidget& AddList(QWidget& host, int rows) {
  host.resize(300, 300);
  auto& list = *new QListWidget(&host);
  list.setGeometry(0, 0, 200, 120);
  for (int i = 0; i < rows; ++i) list.addItem(QString("row %1").arg(i));
  return list;
}

TEST(SkinScrollWnd, AreaTakesTheSkinnedBarsAndScrollsThroughThem) {
  ScaleGuard scale(1.0);
  QImage skin = MakeScrollSkin();
  QWidget host;
  QListWidget& list = AddList(host, 100);
  host.show();
  QApplication::processEvents();

  CSkinScrollWnd* frame = SkinScrollWindow(&list, &skin);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(SkinScrollWindow(&list, &skin), frame) << "a second call returns the same frame";
  auto* vert = qobject_cast<CSkinScrollBar*>(list.verticalScrollBar());
  ASSERT_NE(vert, nullptr);
  EXPECT_EQ(vert, frame->GetVertBar());
  EXPECT_EQ(frame->GetBarThickness(), 15);
  // The new bars get their range once the pending layout has run.
  QApplication::processEvents();

  SCROLLINFO si;
  si.fMask = SIF_ALL;
  vert->GetScrollInfo(&si);
  EXPECT_EQ(si.nMin, 0);
  EXPECT_GT(si.nMax, 0);
  EXPECT_EQ(si.nPos, 0);
  const int before = list.verticalScrollBar()->value();
  // The area's own scrolling shows in the skinned bar, and the bar's arrow
  // scrolls the area.
  SendMouse(vert, QEvent::MouseButtonPress, {5, vert->height() - 3});
  SendMouse(vert, QEvent::MouseButtonRelease, {5, vert->height() - 3});
  EXPECT_EQ(list.verticalScrollBar()->value(), before + 1);
  vert->GetScrollInfo(&si);
  EXPECT_EQ(si.nPos, before + 1);
  list.scrollToBottom();
  vert->GetScrollInfo(&si);
  EXPECT_EQ(si.nPos, list.verticalScrollBar()->maximum());

  ShowSkinScrollWindow(&list, SW_HIDE);
  EXPECT_FALSE(list.isVisible());
  ShowSkinScrollWindow(&list, SW_SHOW);
  EXPECT_TRUE(list.isVisible());
  MoveSkinScrollWindow(&list, 5, 6, 150, 90);
  EXPECT_EQ(list.geometry(), QRect(5, 6, 150, 90));

  // After unskinning the list has no frame registered and its vertical bar is no longer a skinned
  // one. A repeated call still reports success.
  EXPECT_TRUE(UnskinScrollWindow(&list));
  EXPECT_EQ(GetSkinScrollWnd(&list), nullptr);
  EXPECT_EQ(qobject_cast<CSkinScrollBar*>(list.verticalScrollBar()), nullptr);
  EXPECT_TRUE(UnskinScrollWindow(&list)) << "unskinning twice is harmless";
}

TEST(SkinScrollWnd, DraggingTheThumbScrollsTheArea) {
  ScaleGuard scale(1.0);
  QImage skin = MakeScrollSkin();
  QWidget host;
  QListWidget& list = AddList(host, 100);
  host.show();
  CSkinScrollWnd* frame = SkinScrollWindow(&list, &skin);
  ASSERT_NE(frame, nullptr);
  QApplication::processEvents();

  CSkinScrollBar* vert = frame->GetVertBar();
  // The grip point has to be read before the drag, because the thumb moves away from it.
  const QPoint grip = vert->GetPartRect(SB_THUMBTRACK).center();
  SendMouse(vert, QEvent::MouseButtonPress, grip);
  SendMouse(vert, QEvent::MouseMove, grip + QPoint(0, 30));
  SCROLLINFO si;
  si.fMask = SIF_ALL;
  vert->GetScrollInfo(&si);
  EXPECT_GT(si.nTrackPos, 0);
  EXPECT_EQ(list.verticalScrollBar()->value(), si.nTrackPos) << "the area follows the thumb";
  SendMouse(vert, QEvent::MouseButtonRelease, grip + QPoint(0, 30));
  vert->GetScrollInfo(&si);
  EXPECT_EQ(si.nTrackPos, -1);
  EXPECT_GT(si.nPos, 0);
  EXPECT_EQ(si.nPos, list.verticalScrollBar()->value());
  // The drop point is rounded to a whole position and back to pixels, so the thumb may end up
  // slightly off the cursor.
  EXPECT_NEAR(vert->GetPartRect(SB_THUMBTRACK).center().y(), grip.y() + 30, 3)
      << "the thumb stays where it was dropped";
}

TEST(SkinScrollWnd, LeftScrollBarPutsBarAndCornerOnTheLeft) {
  ScaleGuard scale(1.0);
  QImage skin = MakeScrollSkin();
  QWidget host;
  QListWidget& list = AddList(host, 50);
  // Both bars are forced on, since the corner cell lies where the two meet.
  list.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  list.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  list.setLayoutDirection(Qt::RightToLeft);
  host.show();
  CSkinScrollWnd* frame = SkinScrollWindow(&list, &skin);
  ASSERT_NE(frame, nullptr);
  QApplication::processEvents();

  struct Case {
    Qt::LayoutDirection direction;
    int cornerSide;
    bool barOnLeft;
    int cornerX;
    int cornerRow;
  } cases[] = {
      {Qt::RightToLeft, 1, true, 7, 1},
      {Qt::LeftToRight, 2, false, 200 - 8, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cornerSide);
    // The second round changes the direction after the area has been skinned, so the frame must
    // also follow a later change.
    list.setLayoutDirection(c.direction);
    QApplication::processEvents();
    EXPECT_EQ(frame->GetCornerSide(), c.cornerSide);
    // The list is 200 wide, so x = 100 separates a bar on the left from one on the right.
    EXPECT_EQ(frame->GetVertBar()->mapTo(&list, QPoint(0, 0)).x() < 100, c.barOnLeft);
    QImage img(list.size(), QImage::Format_RGB32);
    list.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    // The test skin codes the column in red and the row in green.
    const QColor corner = img.pixelColor(c.cornerX, 120 - 8);
    EXPECT_EQ((corner.red() - 10) / 20, kSkinScrollCornerColumn);
    EXPECT_EQ(corner.green() / 40, c.cornerRow);
  }
}

TEST(SkinScrollWnd, DestroyingTheWindowTakesTheFrameAlong) {
  QImage skin = MakeScrollSkin();
  auto* edit = new QTextEdit;
  // The QPointer turns null when the frame is destroyed, so it can be tested after the edit is
  // gone.
  QPointer<CSkinScrollWnd> frame = SkinScrollWindow(edit, &skin);
  ASSERT_TRUE(frame);
  delete edit;
  EXPECT_FALSE(frame);
  QWidget plain;
  EXPECT_EQ(SkinScrollWindow(&plain, &skin), nullptr) << "nothing to skin without scroll bars";
}

}  // namespace
