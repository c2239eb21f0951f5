// Geometry of every layout as tables: exact rectangles where the rule gives
// them, and for every mode and count that the cells stay inside the area,
// never overlap (except the picture-in-picture inset) and, where the cell
// sizes divide the area, cover it.
#include <gtest/gtest.h>

#include "video/LayoutGeometry.h"
#include "video/TileGeometry.h"

using namespace kz::video;

namespace {

long long Area(const RECT& r) { return static_cast<long long>(r.Width()) * r.Height(); }
bool Empty(const RECT& r) { return r.Width() <= 0 || r.Height() <= 0; }
bool Inside(const RECT& r, const RECT& a) {
  return r.left >= a.left && r.top >= a.top && r.right <= a.right && r.bottom <= a.bottom;
}
bool Overlap(const RECT& a, const RECT& b) {
  return std::max(a.left, b.left) < std::min(a.right, b.right) && std::max(a.top, b.top) < std::min(a.bottom, b.bottom);
}
int CountCells(const RectTable& t) {
  int n = 0;
  for (int i = 0; i < kTileCount; ++i) n += Empty(t[i]) ? 0 : 1;
  return n;
}

LayoutResult Video(BYTE mode, int n, RECT area = {0, 0, 1200, 720}, bool sixOrSeven = false) {
  LayoutInput in;
  in.area = area;
  in.winMode = mode;
  in.videoCount = n;
  in.sixOrSeven = sixOrSeven;
  return BuildLayout(in);
}

}  // namespace

TEST(LayoutGeometry, TemplateChoiceByModeAndCount) {
  struct Case {
    BYTE mode;
    int n;
    bool sixOrSeven;
    int cells;
  };
  const Case cases[] = {
      {6, 0, false, 1},   {6, 1, false, 1},   {7, 2, false, 2},   {8, 3, false, 3},   {9, 4, false, 4},
      {8, 5, false, 5},   {8, 6, false, 8},   {8, 6, true, 6},    {8, 7, true, 7},    {9, 6, true, 8},
      {6, 7, true, 8},    {6, 8, false, 8},   {6, 9, false, 8},   {6, 20, false, 8},  {7, 9, false, 13},
      {7, 30, false, 13}, {8, 13, false, 13}, {8, 14, false, 17}, {8, 36, false, 17}, {9, 13, false, 13},
      {9, 14, false, 22}, {9, 22, false, 22}, {9, 23, false, 33}, {0, 14, false, 17}, {12, 3, false, 3},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ChooseTemplate(c.mode, c.n, c.sixOrSeven), c.cells) << "mode " << int(c.mode) << " n " << c.n;
}

TEST(LayoutGeometry, EveryModeAndCountStaysInsideWithoutOverlap) {
  const RECT areas[] = {{0, 0, 1200, 720}, {37, 51, 37 + 1001, 51 + 563}, {0, 0, 100, 100}};
  for (const RECT& area : areas) {
    for (BYTE mode = 1; mode <= 9; ++mode) {
      for (int n = 0; n <= 37; ++n) {
        const LayoutResult r = Video(mode, n, area);
        for (int i = 0; i < kTileCount; ++i) {
          if (Empty(r.rects[i])) continue;
          EXPECT_TRUE(Inside(r.rects[i], area)) << "mode " << int(mode) << " n " << n << " tile " << i;
          for (int j = i + 1; j < kTileCount; ++j) {
            if (Empty(r.rects[j])) continue;
            const bool inset = mode == LAYOUT_PIP && n != 1 && i == 0 && j == 1;
            EXPECT_EQ(Overlap(r.rects[i], r.rects[j]), inset)
                << "mode " << int(mode) << " n " << n << " tiles " << i << "," << j;
          }
        }
        // No layout has more than 33 cells, so tile 36 is never visible.
        EXPECT_TRUE(Empty(r.rects[36]));
        // A video beyond the cells of its template would land in an empty rectangle.
        const int cells = CountCells(r.rects);
        if (mode >= LAYOUT_AUTO8) {
          EXPECT_EQ(cells, std::max(1, r.templateCells));
        }
        EXPECT_LE(cells, r.wndCount) << "mode " << int(mode) << " n " << n;
      }
    }
  }
}

TEST(LayoutGeometry, CellsCoverTheAreaWhereTheyDivideIt) {
  // 1200 x 720 divides by 2, 3, 4, 5 and 6 both ways.
  const RECT area{0, 0, 1200, 720};
  struct Case {
    BYTE mode;
    int n;
  };
  const Case cases[] = {{1, 1}, {3, 4}, {4, 9}, {5, 16}, {6, 1}, {8, 6}, {6, 8}, {7, 13}, {8, 17}, {9, 22}, {9, 33}};
  for (const Case& c : cases) {
    const LayoutResult r = Video(c.mode, c.n, area);
    long long sum = 0;
    for (int i = 0; i < kTileCount; ++i) sum += Area(r.rects[i]);
    EXPECT_EQ(sum, Area(area)) << "mode " << int(c.mode) << " n " << c.n;
  }
}

TEST(LayoutGeometry, ExactRectangles) {
  struct Case {
    const char* what;
    LayoutResult result;
    int tile;
    RECT expect;
  };
  const RECT a100{0, 0, 100, 100};
  const RECT a{10, 20, 810, 620};  // W 800, H 600
  const Case cases[] = {
      // Fixed grids: the last column and row reach the edge.
      {"nine, first", Video(4, 0, a100), 0, {0, 0, 33, 33}},
      {"nine, last", Video(4, 0, a100), 8, {66, 66, 100, 100}},
      {"four, second", Video(3, 2, a), 1, {410, 20, 810, 320}},
      {"sixteen, 6", Video(5, 3, a), 5, {210, 170, 410, 320}},
      // Picture-in-picture: 4:3 inset a quarter of the height at the bottom right.
      {"pip inset", Video(2, 2, a), 1, {810 - 200, 620 - 150, 810, 620}},
      {"pip big", Video(2, 2, a), 0, a},
      {"pip one video", Video(2, 1, a), 0, a},
      // Templates.
      {"T2 left", Video(8, 2, a), 0, {10, 170, 410, 470}},
      {"T2 right", Video(8, 2, a), 1, {410, 170, 810, 470}},
      {"T3 big", Video(8, 3, a), 0, {10, 20 + 75, 610, 20 + 75 + 450}},
      {"T3 second", Video(8, 3, a), 1, {610, 170, 810, 320}},
      {"T4 third", Video(8, 4, a), 3, {610, 395, 810, 545}},
      {"T5 fourth", Video(8, 5, a), 4, {610, 470, 810, 620}},
      {"T6 bottom", Video(8, 6, a, true), 5, {542, 420, 808, 620}},
      {"T7 shifted row", Video(8, 7, a, true), 4, {10 + 100, 470, 10 + 100 + 200, 620}},
      {"T8 bottom row", Video(8, 8, a), 7, {610, 470, 810, 620}},
      {"T13 block", Video(8, 10, a), 4, {610, 170, 810, 320}},
      {"T13 last", Video(8, 10, a), 12, {610, 470, 810, 620}},
      {"T17 block", Video(8, 14, a), 6, {650, 260, 810, 380}},
      {"T22 block", Video(9, 14, a), 6, {650, 140, 810, 260}},
      {"T33 last", Video(9, 30, a), 32, {675, 520, 808, 620}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.result.rects[c.tile], c.expect) << c.what;
}

TEST(LayoutGeometry, AutomaticModes) {
  struct Case {
    BYTE kind, mode;
    bool automatic;
  };
  const Case cases[] = {{0, 6, true},  {0, 9, true},  {0, 5, false}, {0, 1, false},
                        {0, 0, true},  {0, 12, true}, {1, 8, false}, {2, 8, false}};
  for (const Case& c : cases) EXPECT_EQ(IsAutoMode(c.kind, c.mode), c.automatic) << int(c.kind) << "/" << int(c.mode);
}

TEST(LayoutGeometry, CountsAndFallbacks) {
  const RECT a{0, 0, 800, 600};
  const LayoutResult pipOne = Video(2, 1, a);
  EXPECT_TRUE(pipOne.pipAsSingle);
  EXPECT_EQ(pipOne.wndCount, 1);
  EXPECT_FALSE(Video(2, 2, a).pipAsSingle);
  // Mode 6 never has more than 8 cells; the 9th video has no rectangle.
  const LayoutResult six = Video(6, 20, a);
  EXPECT_EQ(six.wndCount, 8);
  EXPECT_EQ(CountCells(six.rects), 8);
  // A mode outside 1..9 is laid out as mode 8.
  EXPECT_EQ(Video(0, 14, a).wndCount, 17);
  EXPECT_EQ(Video(0, 14, a).templateCells, 17);
  // T1 leaves the cell count as it was.
  LayoutInput in;
  in.area = a;
  in.winMode = 8;
  in.videoCount = 1;
  in.cellCount = 13;
  EXPECT_EQ(BuildLayout(in).cellCount, 13);
  in.videoCount = 4;
  EXPECT_EQ(BuildLayout(in).cellCount, 4);
}

TEST(LayoutGeometry, DataAndMixedKinds) {
  LayoutInput in;
  in.area = {0, 0, 1000, 500};
  in.side = {1000, 0, 1200, 112};
  in.wndCount = 17;
  struct Case {
    BYTE kind, mainDisplay;
    int mainEntry;
  };
  const Case cases[] = {{1, 2, kRectDoc},        {1, 4, kRectDoc},      {1, 8, kRectMediaPlay},
                        {1, 16, kRectScreenPlay}, {2, 8, kRectMediaPlay}, {2, 16, kRectDoc}};
  for (const Case& c : cases) {
    in.displayKind = c.kind;
    in.mainDisplay = c.mainDisplay;
    const LayoutResult r = BuildLayout(in);
    for (int e = kRectDoc; e < kRectCount; ++e)
      EXPECT_EQ(Empty(r.rects[e]), e != c.mainEntry) << int(c.kind) << "/" << int(c.mainDisplay) << " entry " << e;
    if (c.kind == 1) {
      EXPECT_EQ(r.rects[0], in.side);
      EXPECT_EQ(CountCells(r.rects), 1);
      EXPECT_EQ(r.wndCount, 17);  // left as it was
      EXPECT_EQ(r.rects[c.mainEntry], in.area);
    } else {
      EXPECT_EQ(r.wndCount, 5);
      EXPECT_EQ(CountCells(r.rects), 5);
      EXPECT_EQ(r.rects[0], (RECT{0, 0, 200, 100}));
      EXPECT_EQ(r.rects[4], (RECT{0, 400, 200, 500}));
      EXPECT_EQ(r.rects[c.mainEntry], (RECT{200, 0, 1000, 500}));
    }
  }
  // In the video kind the side box goes to the document window only with flag 2.
  in.displayKind = 0;
  in.winFlag = 2;
  EXPECT_EQ(BuildLayout(in).rects[kRectDoc], in.side);
  in.winFlag = 0;
  EXPECT_EQ(BuildLayout(in).rects[kRectMediaPlay], in.side);
}

// The re-layout after a count change compares the template on screen with the
// one the count calls for in the current mode.
TEST(LayoutGeometry, TemplateRecheck) {
  struct Case {
    const char* what;
    BYTE mode;
    int applied, n;
    bool sixOrSeven, changed;
  };
  const Case cases[] = {
      {"nothing applied yet", 8, 0, 3, false, true},
      {"same template", 8, 13, 12, false, false},
      {"mode 9 grows past 22", 9, 22, 23, false, true},
      {"mode 9 within 22", 9, 22, 20, false, false},
      {"mode 9 from 13 to 14", 9, 13, 14, false, true},
      {"mode 6 past 8 keeps T8", 6, 8, 12, false, false},
      {"mode 8 six of seven", 8, 6, 6, true, false},
      {"mode 8 six to seven", 8, 6, 7, true, true},
      {"mode 8 seven back to six", 8, 7, 6, true, true},
      {"mode 8 six without the option", 8, 8, 6, false, false},
  };
  for (const Case& c : cases) EXPECT_EQ(TemplateChanged(c.mode, c.applied, c.n, c.sixOrSeven), c.changed) << c.what;
}

TEST(TileGeometry, LetterBoxAndOverlays) {
  struct Case {
    RECT in;
    int aspect;
    RECT out;
  };
  const Case cases[] = {
      {{0, 0, 400, 300}, ASPECT_4_3, {0, 0, 400, 300}},     {{0, 0, 800, 300}, ASPECT_4_3, {200, 0, 600, 300}},
      {{0, 0, 400, 600}, ASPECT_4_3, {0, 150, 400, 450}},   {{0, 0, 1600, 600}, ASPECT_16_9, {267, 0, 1333, 600}},
      {{0, 0, 640, 480}, ASPECT_16_9, {0, 60, 640, 420}},   {{5, 5, 645, 485}, ASPECT_FILL, {5, 5, 645, 485}},
      {{1, 1, 639, 359}, ASPECT_16_9, {2, 1, 638, 359}},
  };
  for (const Case& c : cases) EXPECT_EQ(LetterBox(c.in, c.aspect), c.out) << c.in.right << "x" << c.in.bottom;
  EXPECT_EQ(VideoRect({0, 0, 100, 90}, false, false, ASPECT_FILL), (RECT{1, 1, 99, 89}));
  EXPECT_EQ(VideoRect({0, 0, 100, 90}, true, false, ASPECT_FILL), (RECT{0, 0, 100, 90}));
  EXPECT_EQ(VideoRect({0, 0, 100, 92}, false, true, ASPECT_FILL), (RECT{1, 1, 99, 81}));
  EXPECT_EQ(CycleIconRect({100, 200, 500, 500}, 1.0), (RECT{440, 210, 490, 231}));
  EXPECT_EQ(CycleIconRect({100, 200, 500, 205}, 1.0).top, -1600);
  EXPECT_EQ(NameLabelRect({100, 200, 500, 500}, 1.5), (RECT{100, 200, 355, 267}));
  EXPECT_EQ(NameLabelRect({}, 1.0), RECT{});
}
