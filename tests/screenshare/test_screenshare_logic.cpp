// The component's pure parts: which windows are offered, where the picture
// goes in the viewer, where a control event lands, which events are taken,
// and the virtual-key table.
#include <gtest/gtest.h>

#include <climits>

#include "components/screenshare/ScreenShare.h"
#include "components/screenshare/X11Windows.h"
#include "components/screenshare/XTestInput.h"
#include "platform/x11/ScreenGrabber.h"

using namespace kz::screenshare;

namespace {

X11WindowInfo Win(HWND32 id, const char* title, const char* process = "editor") {
  X11WindowInfo w;
  w.window = id;
  w.processId = 100 + id;
  w.title = QString::fromUtf8(title);
  w.processName = QString::fromUtf8(process);
  w.rect = QRect(0, 0, 100, 100);
  return w;
}

}  // namespace

TEST(ShareWindowFilter, OnlyVisibleTitledOwnerlessApplicationWindowsAreOffered) {
  constexpr HWND32 kMain = 50;
  struct Case {
    const char* what;
    X11WindowInfo window;
    bool offered;
  };
  std::vector<Case> cases;
  cases.push_back({"ordinary window", Win(1, "Report.odt"), true});
  auto unmapped = Win(2, "unmapped");
  unmapped.mapped = false;
  cases.push_back({"not viewable", unmapped, false});
  auto hidden = Win(3, "minimised");
  hidden.hidden = true;
  cases.push_back({"minimised", hidden, false});
  auto tool = Win(4, "palette");
  tool.toolWindow = true;
  cases.push_back({"tool window", tool, false});
  auto owned = Win(5, "dialog");
  owned.hasOwner = true;
  cases.push_back({"owned dialog", owned, false});
  auto ownMain = Win(kMain, "KZClient");
  ownMain.hasOwner = true;
  cases.push_back({"the client's own main window even when owned", ownMain, true});
  cases.push_back({"no title", Win(6, ""), false});
  cases.push_back({"process name not readable", Win(7, "ghost", ""), false});
  auto dock = Win(8, "panel");
  dock.desktopOrDock = true;
  cases.push_back({"desktop or dock", dock, false});

  std::vector<X11WindowInfo> all;
  for (const Case& c : cases) all.push_back(c.window);
  const auto offered = FilterShareWindows(all, kMain);
  for (const Case& c : cases) {
    const bool found = std::any_of(offered.begin(), offered.end(),
                                   [&](const X11WindowInfo& w) { return w.window == c.window.window; });
    EXPECT_EQ(found, c.offered) << c.what;
  }
  // The list's order is kept.
  ASSERT_EQ(offered.size(), 2u);
  EXPECT_EQ(offered[0].window, 1u);
  EXPECT_EQ(offered[1].window, kMain);
}

TEST(ScreenPlacement, FitOneToOneAndStretch) {
  struct Case {
    QSize picture, client;
    BYTE mode;
    int ox, oy;
    QRect source, target;
  };
  const Case cases[] = {
      // fit: aspect kept, centred (letterbox left and right)
      {{1920, 1080}, {800, 300}, kDisplayFit, 0, 0, {0, 0, 1920, 1080}, {133, 0, 533, 300}},
      // fit: bars above and below
      {{800, 600}, {400, 600}, kDisplayFit, 0, 0, {0, 0, 800, 600}, {0, 150, 400, 300}},
      // one-to-one, picture smaller: centred, whole picture
      {{200, 100}, {400, 300}, kDisplayOneToOne, 0, 0, {0, 0, 200, 100}, {100, 100, 200, 100}},
      // one-to-one, picture larger: the scrolled part
      {{1000, 800}, {400, 300}, kDisplayOneToOne, 50, 20, {50, 20, 400, 300}, {0, 0, 400, 300}},
      // one-to-one: offsets past the end are clamped
      {{1000, 800}, {400, 300}, kDisplayOneToOne, 900, 900, {600, 500, 400, 300}, {0, 0, 400, 300}},
      // stretch: whole picture over the whole client
      {{1920, 1080}, {400, 300}, kDisplayStretch, 0, 0, {0, 0, 1920, 1080}, {0, 0, 400, 300}},
      {{1920, 1080}, {400, 300}, 7, 0, 0, {0, 0, 1920, 1080}, {0, 0, 400, 300}},
      // nothing to place before a picture or without a client area
      {{0, 0}, {400, 300}, kDisplayFit, 0, 0, {}, {}},
      {{640, 480}, {0, 0}, kDisplayStretch, 0, 0, {}, {}},
  };
  for (const Case& c : cases) {
    const ScreenPlacement p = PlaceScreenPicture(c.picture, c.client, c.mode, c.ox, c.oy);
    EXPECT_EQ(p.source, c.source) << c.picture.width() << "x" << c.picture.height() << " mode " << int(c.mode);
    EXPECT_EQ(p.target, c.target) << c.picture.width() << "x" << c.picture.height() << " mode " << int(c.mode);
  }
}

TEST(ScreenPlacement, TheSharedAreaIsCutToTheScreenWithEvenSides) {
  const QRect screen(0, 0, 1920, 1080);
  const struct {
    QRect want, area;
  } cases[] = {
      {QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1080)},    {QRect(10, 20, 301, 201), QRect(10, 20, 300, 200)},
      {QRect(-50, -50, 151, 101), QRect(0, 0, 100, 50)},      {QRect(1800, 1000, 500, 500), QRect(1800, 1000, 120, 80)},
      {QRect(1919, 0, 100, 100), QRect()},                    {QRect(3000, 3000, 10, 10), QRect()},
      {QRect(5, 5, 3, 3), QRect(5, 5, 2, 2)},                 {QRect(), QRect()},
  };
  for (const auto& c : cases)
    EXPECT_EQ(kz::x11::EvenAreaInside(c.want, screen), c.area) << c.want.x() << "," << c.want.y() << " "
                                                              << c.want.width() << "x" << c.want.height();
}

TEST(ControlPoint, LandsOnlyInsideTheSharedMonitorOrWindows) {
  ControlArea desktop{QRect(1920, 0, 1280, 1024), {}};
  ControlArea program{QRect(100, 100, 500, 300), {QRect(100, 100, 200, 300), QRect(400, 100, 200, 100)}};
  // An area whose far corner is the last point an int holds.
  ControlArea edge{QRect(INT_MAX - 19, INT_MAX - 19, 10, 10), {}};
  struct Case {
    const ControlArea* area;
    int x, y;
    bool lands;
    QPoint root;
  };
  const Case cases[] = {
      {&desktop, 0, 0, true, {1920, 0}},
      {&desktop, 1279, 1023, true, {3199, 1023}},
      {&desktop, 1280, 10, false, {}},  // right of the monitor
      {&desktop, 10, 1024, false, {}},
      {&desktop, -1, 10, false, {}},
      {&program, 50, 50, true, {150, 150}},   // in the first window
      {&program, 350, 50, true, {450, 150}},  // in the second
      {&program, 250, 50, false, {}},         // between them: not shared
      {&program, 350, 150, false, {}},        // below the second
      // Offsets no picture has: far outside, never wrapped round into the area.
      {&desktop, INT_MAX, 0, false, {}},
      {&desktop, 0, INT_MAX, false, {}},
      {&desktop, INT_MAX, INT_MAX, false, {}},
      {&edge, INT_MAX - 1, 0, false, {}},
      {&edge, 9, 9, true, {INT_MAX - 10, INT_MAX - 10}},
      {&edge, 10, 0, false, {}},
  };
  for (const Case& c : cases) {
    QPoint root;
    EXPECT_EQ(MapControlPoint(*c.area, c.x, c.y, &root), c.lands) << c.x << "," << c.y;
    if (c.lands) {
      EXPECT_EQ(root, c.root) << c.x << "," << c.y;
    }
  }
}

TEST(ControlEvents, OnlyTheListedKindsAreTaken) {
  struct Case {
    BYTE type, kind;
    WORD msg;
    bool taken;
  };
  const Case cases[] = {
      {2, 1, 0x100, true},  {2, 1, 0x101, true},  {2, 1, 0x102, false},  // WM_CHAR is not one
      {2, 2, 0x200, true},  {2, 2, 0x201, true},  {2, 2, 0x206, true},
      {2, 2, 0x207, false},  // middle button
      {2, 2, 0x20A, true},  {2, 2, 0x20E, false},  // horizontal wheel
      {1, 2, 0x200, false},  // another record type
      {2, 3, 0x200, false},  // unknown kind
      {2, 1, 0x200, false},  // a mouse message as a key
  };
  for (const Case& c : cases) {
    ST_REMOTE_CTRL_EVENT e{c.type, c.kind, c.msg, 0, 0};
    EXPECT_EQ(IsAcceptedControlEvent(e), c.taken) << int(c.type) << "/" << int(c.kind) << "/" << c.msg;
  }
}

TEST(VirtualKeys, MapToKeysyms) {
  struct Case {
    int vk;
    unsigned long keysym;
  };
  const Case cases[] = {
      {'A', 0x61},  {'Z', 0x7a},  {'0', 0x30},   {'9', 0x39},   {0x0D, 0xff0d}, {0x1B, 0xff1b},
      {0x20, 0x20}, {0x25, 0xff51}, {0x70, 0xffbe}, {0x7B, 0xffc9}, {0x2E, 0xffff}, {0xBE, 0x2e},
      {0x01, 0},    {0xFF, 0},    {-5, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(VirtualKeyToKeysym(c.vk), c.keysym) << c.vk;
}
