// The meeting window's rules without a window: rectangles per mode and scale,
// window rectangles, the full-screen bar's state, the timer table, the key
// filter, the document conversion rule and the layout commands.
#include <gtest/gtest.h>

#include "app/MainLayoutGeometry.h"
#include "app/MainWindowRules.h"
#include "conference/SyncLayout.h"

using namespace kz::app;

namespace {

bool Same(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string Str(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

TEST(MainLayoutGeometry, RectanglesPerModeAndScale) {
  struct Case {
    double scale;
    bool collapsed;  // full screen or full video
    BYTE kind;
    RECT client;
    RECT bar, side, video, panel, status;
  };
  const Case cases[] = {
      // Video display at scale 1: bar 70, panel 320, status 44.
      {1.0, false, 0, {0, 0, 1280, 800}, {0, 0, 1280, 70}, {0, 0, 0, 0}, {0, 70, 960, 756}, {960, 70, 1280, 800},
       {0, 756, 960, 800}},
      // Data display: a side box 320 x 9 / 16 = 180 high above the panel.
      {1.0, false, 1, {0, 0, 1280, 800}, {0, 0, 1280, 70}, {960, 70, 1280, 250}, {0, 70, 960, 756},
       {960, 250, 1280, 800}, {0, 756, 960, 800}},
      // Mixed display has no side box.
      {1.0, false, 2, {0, 0, 1280, 800}, {0, 0, 1280, 70}, {0, 0, 0, 0}, {0, 70, 960, 756}, {960, 70, 1280, 800},
       {0, 756, 960, 800}},
      // Scale 2: 140, 640, 88; the side box 360 high.
      {2.0, false, 0, {0, 0, 2560, 1600}, {0, 0, 2560, 140}, {0, 0, 0, 0}, {0, 140, 1920, 1512},
       {1920, 140, 2560, 1600}, {0, 1512, 1920, 1600}},
      {2.0, false, 1, {0, 0, 2560, 1600}, {0, 0, 2560, 140}, {1920, 140, 2560, 500}, {0, 140, 1920, 1512},
       {1920, 500, 2560, 1600}, {0, 1512, 1920, 1600}},
      // Full screen at either scale: the video area is the whole client.
      {1.0, true, 0, {0, 0, 1920, 1080}, {0, 0, 1920, 0}, {0, 0, 0, 0}, {0, 0, 1920, 1080}, {1920, 0, 1920, 1080},
       {0, 1080, 1920, 1080}},
      {2.0, true, 1, {0, 0, 3840, 2160}, {0, 0, 3840, 0}, {3840, 0, 3840, 0}, {0, 0, 3840, 2160},
       {3840, 0, 3840, 2160}, {0, 2160, 3840, 2160}},
  };
  for (const Case& c : cases) {
    const MainRects r = ComputeMainRects(c.client, BarSizesFor(c.collapsed, c.scale), c.kind);
    SCOPED_TRACE("scale " + std::to_string(c.scale) + " collapsed " + std::to_string(c.collapsed) + " kind " +
                 std::to_string(c.kind));
    EXPECT_TRUE(Same(r.controlBar, c.bar)) << Str(r.controlBar);
    EXPECT_TRUE(Same(r.sideBox, c.side)) << Str(r.sideBox);
    EXPECT_TRUE(Same(r.videoArea, c.video)) << Str(r.videoArea);
    EXPECT_TRUE(Same(r.panel, c.panel)) << Str(r.panel);
    EXPECT_TRUE(Same(r.statusBar, c.status)) << Str(r.statusBar);
  }
}

TEST(MainLayoutGeometry, NormalRectAndFullScreenBarPlacement) {
  const RECT work{0, 0, 2560, 1400};
  // Above 1.5 half the work area; at 1.25 and exactly 1.5 1024 x 600; centred.
  EXPECT_TRUE(Same(NormalRect(work, 2.0), RECT{640, 350, 1920, 1050}));
  EXPECT_TRUE(Same(NormalRect(work, 1.25), RECT{768, 400, 1792, 1000}));
  EXPECT_TRUE(Same(NormalRect(work, 1.5), RECT{768, 400, 1792, 1000}));
  // A second monitor right of the first: the bar and its tab lie on it.
  const RECT second{1920, 0, 3840, 1080};
  EXPECT_TRUE(Same(FullDockRect(second, 1.0), RECT{1920 + 736, 10, 1920 + 1184, 70}));
  EXPECT_TRUE(Same(PullTabRect(second, 1.0), RECT{1920 + 919, 2, 1920 + 1000, 43}));
  EXPECT_TRUE(Same(FullDockRect(RECT{0, 0, 1920, 1080}, 2.0), RECT{512, 10, 1408, 130}));
  EXPECT_TRUE(Same(ToolBoxRect(RECT{100, 50, 2000, 1000}, 1.0), RECT{150, 312, 197, 728}));
}

TEST(MainLayoutGeometry, ModesAndFullScreenState) {
  ST_SYNC_LAYOUT l;
  kz::conf::ResetSyncLayout(l);
  // A meeting starts with the zero record.
  EXPECT_EQ(ModesFor(l, 0, false), (WinModes{0, 0, 0, 0}));
  // Viewing a shared screen takes the area, unless meeting monitoring runs.
  EXPECT_EQ(ModesFor(l, 2, false), (WinModes{1, 1, 16, 1}));
  EXPECT_EQ(ModesFor(l, 2, true), (WinModes{0, 0, 0, 0}));
  // Kinds of the layout pop-up and main display switches.
  ApplyDisplayKind(l, 1, false);
  EXPECT_EQ(ModesFor(l, 0, false), (WinModes{1, 0, 4, 1}));
  ApplyDisplayKind(l, 2, true);
  EXPECT_EQ(ModesFor(l, 0, false), (WinModes{2, 0, 8, 0}));
  ApplyDisplayKind(l, 0, true);
  EXPECT_EQ(ModesFor(l, 0, false), (WinModes{0, 0, 2, 0}));
  ApplyMainMode(l, 4);  // a document opened in video display
  EXPECT_EQ(ModesFor(l, 0, false), (WinModes{1, 0, 4, 1}));
  ApplyMainMode(l, 2);
  EXPECT_EQ(ModesFor(l, 0, false), (WinModes{1, 0, 2, 1}));

  struct Case {
    bool full;
    int s, c, t;
    bool video;
    bool expect;
  };
  const Case cases[] = {
      {false, 0, 0, 0, false, false}, {true, 0, 0, 0, false, true},  {false, 1, 0, 0, false, true},
      {false, 2, 0, 0, false, false}, {false, 2, 0, 1, false, true}, {false, 0, 1, 0, false, false},
      {false, 0, 1, 1, false, true},  {false, 0, 2, 1, false, false}, {false, 0, 0, 0, true, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsFullScreenState(c.full, c.s, c.c, c.t, c.video), c.expect)
        << c.full << c.s << c.c << c.t << c.video;
}

TEST(MainLayoutGeometry, SavedTileIndex) {
  ST_SYNC_LAYOUT l;
  kz::conf::ResetSyncLayout(l);
  l.wVideoUserID[5] = 17;
  l.wVideoUserID[36] = 40;  // the media file's cell is not a tile
  EXPECT_EQ(FindTileIndex(l, 17), 5);
  EXPECT_EQ(FindTileIndex(l, 40), -1);
  EXPECT_EQ(FindTileIndex(l, 0), -1);
}

TEST(MainWindowRules, TimerTable) {
  struct Case {
    UINT id;
    UINT period;
    bool oneShot;
  };
  const Case cases[] = {
      {3, 100, true},      {4, 50, true},     {6, 100, true},   {7, 3600000, false}, {8, 15000, false},
      {9, 10000, false},   {10, 1000, false}, {15, 50000, false}, {17, 10, true},    {18, 5000, false},
  };
  int n = 0;
  for (const MainTimer* t = MainTimersBegin(); t != MainTimersEnd(); ++t) ++n;
  EXPECT_EQ(n, static_cast<int>(std::size(cases)));
  for (const Case& c : cases) {
    const MainTimer* t = FindMainTimer(c.id);
    ASSERT_NE(t, nullptr) << c.id;
    EXPECT_EQ(t->periodMs, c.period) << t->name;
    EXPECT_EQ(t->oneShot, c.oneShot) << t->name;
  }
  // The pump and the data-server login are the controller's.
  EXPECT_EQ(FindMainTimer(1), nullptr);
  EXPECT_EQ(FindMainTimer(2), nullptr);
  // Slices of 30 minutes; tick counts wrap.
  EXPECT_FALSE(IsSliceDue(30 * 60000 - 1, 0, 30));
  EXPECT_TRUE(IsSliceDue(30 * 60000, 0, 30));
  EXPECT_TRUE(IsSliceDue(100, 0xFFFFFFFFu - 30 * 60000 + 100, 30));
  // A slice length of 0 means one file for the whole recording.
  EXPECT_FALSE(IsSliceDue(0xFFFFFFFFu, 0, 0));
}

TEST(MainWindowRules, KeyFilter) {
  using K = KeyInput;
  struct Case {
    K in;
    KeyDecision out;
  };
  const Case cases[] = {
      {{K::SysKeyDown, VK_MENU_}, {true}},
      {{K::SysKeyUp, VK_MENU_}, {true}},
      {{K::KeyDown, VK_RETURN_}, {true}},
      {{K::KeyDown, VK_SPACE_}, {true}},
      {{K::KeyDown, 'C', true}, {true}},               // Ctrl+C swallowed everywhere
      {{K::KeyDown, VK_SCROLL_, true}, {false}},       // Ctrl+Scroll Lock passes
      {{K::KeyDown, 'A'}, {false}},                    // letters reach the focused edit
      {{K::KeyUp, VK_RETURN_}, {false}},
      {{K::KeyDown, VK_ESCAPE_, false, false, true, true}, {true}},  // participant: swallowed, nothing left
      {{K::KeyDown, VK_ESCAPE_, false, true, true, true}, {true, KeyAction::LeaveFullVideo}},
      {{K::KeyDown, VK_ESCAPE_, false, true, false, true}, {true, KeyAction::ToggleFullScreen}},
      {{K::KeyDown, VK_ESCAPE_, false, true, false, false}, {true}},
  };
  for (const Case& c : cases) {
    const KeyDecision d = FilterMainWindowKey(c.in);
    EXPECT_EQ(d.swallow, c.out.swallow) << c.in.vk << " kind " << c.in.kind;
    EXPECT_EQ(d.action, c.out.action) << c.in.vk;
  }
  EXPECT_EQ(VirtualKeyOf(Qt::Key_F2), 0x71);
  EXPECT_EQ(VirtualKeyOf(Qt::Key_PageDown), 0x22);
  EXPECT_EQ(VirtualKeyOf(Qt::Key_Enter), VK_RETURN_);
  EXPECT_EQ(VirtualKeyOf(Qt::Key_C), 'C');
}

TEST(MainWindowRules, DocumentConversion) {
  EXPECT_EQ(FileExtension("/tmp/Report.DOCX"), "docx");
  EXPECT_EQ(FileExtension("/tmp/notes"), "");
  EXPECT_EQ(FileExtension("/tmp/a.b/c.Pdf"), "pdf");
  struct Case {
    const char* ext;
    ConvertCaps caps;
    bool local;
  };
  const Case cases[] = {
      {"docx", {true, false, 0}, true},  {"docx", {false, true, 1}, false}, {"txt", {false, true, 1}, false},
      {"xlsx", {false, true, 0}, true},  {"xls", {true, false, 1}, false},  {"ppt", {false, false, 2}, true},
      {"dps", {false, false, 2}, false}, {"dps", {false, false, 1}, true},  {"pptx", {true, true, 0}, false},
      {"pdf", {false, false, 0}, true},  {"", {false, false, 0}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(CanConvertLocally(c.ext, c.caps), c.local) << c.ext;
}

TEST(MainWindowRules, LayoutCommands) {
  const std::pair<UINT, BYTE> cases[] = {{32851, 6}, {32852, 7}, {32853, 8}, {32854, 9}, {32855, 1},
                                         {32856, 2}, {32857, 3}, {32858, 4}, {32859, 5}, {32860, 0},
                                         {32784, 0}};
  for (auto [command, mode] : cases) EXPECT_EQ(LayoutModeOfCommand(command), mode) << command;
}

}  // namespace
