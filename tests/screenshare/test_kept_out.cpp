// The capture leaves the windows marked as the sharer's own controls out of
// its picture: it shows what lies under them as the screen changes after the
// first picture (windows made, moved, restacked, marked and unmarked, all
// known from the server's events), and where only the desktop lies under
// them, the desktop's background (its published root pixmap, else a fill
// from the pixels around), never a black box.
#include <gtest/gtest.h>

#include <QtGlobal>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#include "XvfbDisplay.h"
#include "platform/x11/ScreenGrabber.h"

// X11 last: its macros clash with Qt's headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

extern XvfbDisplay* g_xvfb;

namespace {

constexpr unsigned long kRoot = 0x3060a0, kBlue = 0x0000ff, kRed = 0xff0000, kGreen = 0x00ff00;
constexpr unsigned long kTileLeft = 0xc08040, kTileRight = 0x40c080;

// The scene: windows of one colour each on a connection of its own.
struct Scene {
  Display* d = XOpenDisplay(nullptr);
  Window root = d ? DefaultRootWindow(d) : 0;
  Atom keptOut = d ? XInternAtom(d, kz::x11::kKeptOutOfGrabsProperty, False) : 0;
  ~Scene() {
    if (!d) return;
    // The root as other tests expect it.
    XSetWindowBackground(d, root, 0);
    XDeleteProperty(d, root, XInternAtom(d, "_XROOTPMAP_ID", False));
    XClearWindow(d, root);
    XCloseDisplay(d);
  }
  Window Make(int x, int y, int w, int h, unsigned long colour) {
    XSetWindowAttributes a{};
    a.override_redirect = True;
    a.background_pixel = colour;
    Window win =
        XCreateWindow(d, root, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h), 0, CopyFromParent,
                      InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
    XMapRaised(d, win);
    return win;
  }
  void Mark(Window w, bool on) {
    const long one = 1;
    if (on)
      XChangeProperty(d, w, keptOut, XA_CARDINAL, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(&one), 1);
    else
      XDeleteProperty(d, w, keptOut);
  }
  // A 64x64 tile, its left half and its right half in two colours, as the
  // root's background and published as such.
  Pixmap PublishTile() {
    Pixmap tile = XCreatePixmap(d, root, 64, 64, static_cast<unsigned>(DefaultDepth(d, DefaultScreen(d))));
    GC gc = XCreateGC(d, tile, 0, nullptr);
    XSetForeground(d, gc, kTileLeft);
    XFillRectangle(d, tile, gc, 0, 0, 32, 64);
    XSetForeground(d, gc, kTileRight);
    XFillRectangle(d, tile, gc, 32, 0, 32, 64);
    XFreeGC(d, gc);
    XSetWindowBackgroundPixmap(d, root, tile);
    XClearWindow(d, root);
    XChangeProperty(d, root, XInternAtom(d, "_XROOTPMAP_ID", False), XA_PIXMAP, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&tile), 1);
    return tile;
  }
};

unsigned long PixelAt(const kz::x11::ScreenGrabber& g, int x, int y) {
  const std::uint8_t* p = g.Pixels() + static_cast<size_t>(y) * g.Stride() + static_cast<size_t>(x) * 4;
  return static_cast<unsigned long>(p[2]) << 16 | static_cast<unsigned long>(p[1]) << 8 | p[0];
}

}  // namespace

TEST(KeptOutWindows, ShowWhatLiesUnderThemAsTheScreenChanges) {
  if (g_xvfb == nullptr) GTEST_SKIP() << "no Xvfb";
  Scene s;
  ASSERT_NE(s.d, nullptr);
  XSetWindowBackground(s.d, s.root, kRoot);
  XClearWindow(s.d, s.root);
  XSync(s.d, False);
  kz::x11::ScreenGrabber grabber;
  ASSERT_TRUE(grabber.IsOpen());
  const QRect screen = grabber.ScreenRect();
  // The first picture: the grabber learns the windows there are.
  ASSERT_TRUE(grabber.Grab(screen));
  grabber.LeaveOutMarkedWindows();

  Window below = 0, marked = 0, above = 0;
  struct Step {
    const char* what;
    std::function<void()> change;
    int x, y;
    unsigned long expected;
  };
  const Step steps[] = {
      {"a window under the marked one",
       [&] {
         below = s.Make(0, 0, 300, 200, kBlue);
         marked = s.Make(50, 50, 100, 60, kRed);
         s.Mark(marked, true);
       },
       100, 80, kBlue},
      {"beside the marked one the screen stays", [] {}, 400, 300, kRoot},
      {"the window moved away: the desktop's colour from around, no black",
       [&] { XMoveWindow(s.d, below, 200, 0); }, 100, 80, kRoot},
      {"a window laid over the marked one shows", [&] { above = s.Make(60, 60, 50, 40, kGreen); }, 80, 75,
       kGreen},
      {"the marked window raised over it: the window, now below, shows", [&] { XRaiseWindow(s.d, marked); },
       80, 75, kGreen},
      {"no longer marked: the window shows itself", [&] { s.Mark(marked, false); }, 100, 80, kRed},
      {"marked again, the desktop's published background under it (left half of a tile)",
       [&] {
         s.Mark(marked, true);
         s.PublishTile();
       },
       140, 100, kTileLeft},
      {"the published background's right half", [] {}, 100, 105, kTileRight},
      {"the window laid over it gone: the background there", [&] { XDestroyWindow(s.d, above); }, 80, 75,
       kTileLeft},
  };
  for (const Step& step : steps) {
    step.change();
    XSync(s.d, False);
    ASSERT_TRUE(grabber.Grab(screen)) << step.what;
    grabber.LeaveOutMarkedWindows();
    EXPECT_EQ(PixelAt(grabber, step.x, step.y), step.expected)
        << step.what << " at " << step.x << "," << step.y << std::hex << ": 0x"
        << PixelAt(grabber, step.x, step.y) << " instead of 0x" << step.expected;
  }
  XDestroyWindow(s.d, below);
  XDestroyWindow(s.d, marked);
  XSync(s.d, False);
}

// Once the grabber follows the server's events, a shared window's place comes
// from them: it must be where the server says after every kind of change,
// also inside a window manager's frame, and empty while not viewable.
TEST(FollowedWindowPlace, IsWhereTheServerSaysAfterEachChange) {
  if (g_xvfb == nullptr) GTEST_SKIP() << "no Xvfb";
  Scene s;
  ASSERT_NE(s.d, nullptr);
  kz::x11::ScreenGrabber grabber;
  ASSERT_TRUE(grabber.IsOpen());
  const QRect screen = grabber.ScreenRect();
  ASSERT_TRUE(grabber.Grab(screen));
  grabber.LeaveOutMarkedWindows();

  // The server's own answer, as the window's inside on the root.
  auto truth = [&](Window w) {
    XWindowAttributes a{};
    if (!XGetWindowAttributes(s.d, w, &a) || a.map_state != IsViewable) return QRect();
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(s.d, w, s.root, 0, 0, &x, &y, &child);
    return QRect(x, y, a.width, a.height);
  };
  Window shared = 0, frame = 0, inner = 0;
  struct Step {
    const char* what;
    std::function<void()> change;
    Window* window;
  };
  const Step steps[] = {
      {"a top-level window", [&] { shared = s.Make(10, 20, 200, 100, kBlue); }, &shared},
      {"moved", [&] { XMoveWindow(s.d, shared, 40, 60); }, &shared},
      {"resized", [&] { XResizeWindow(s.d, shared, 333, 97); }, &shared},
      {"with a border", [&] { XSetWindowBorderWidth(s.d, shared, 3); }, &shared},
      {"unmapped", [&] { XUnmapWindow(s.d, shared); }, &shared},
      {"mapped again", [&] { XMapWindow(s.d, shared); }, &shared},
      {"put in a frame, as a window manager does",
       [&] {
         frame = s.Make(300, 200, 420, 330, kGreen);
         XReparentWindow(s.d, shared, frame, 5, 25);
       },
       &shared},
      {"the frame moved", [&] { XMoveWindow(s.d, frame, 250, 150); }, &shared},
      {"moved inside the frame", [&] { XMoveWindow(s.d, shared, 7, 30); }, &shared},
      {"the frame resized with the window's gravity",
       [&] {
         XSetWindowAttributes a{};
         a.win_gravity = SouthEastGravity;
         XChangeWindowAttributes(s.d, shared, CWWinGravity, &a);
         XResizeWindow(s.d, frame, 460, 350);
       },
       &shared},
      {"the frame unmapped", [&] { XUnmapWindow(s.d, frame); }, &shared},
      {"the frame mapped again", [&] { XMapWindow(s.d, frame); }, &shared},
      {"unmapped inside its frame", [&] { XUnmapWindow(s.d, shared); }, &shared},
      {"mapped inside its frame", [&] { XMapWindow(s.d, shared); }, &shared},
      {"a window two levels down",
       [&] {
         inner = XCreateSimpleWindow(s.d, shared, 11, 13, 50, 40, 0, 0, kRed);
         XMapWindow(s.d, inner);
       },
       &inner},
      {"back on the root", [&] { XReparentWindow(s.d, shared, s.root, 90, 80); }, &shared},
      {"destroyed", [&] { XDestroyWindow(s.d, shared); }, &shared},
  };
  for (const Step& step : steps) {
    step.change();
    XSync(s.d, False);
    ASSERT_TRUE(grabber.Grab(screen)) << step.what;
    grabber.LeaveOutMarkedWindows();
    const Window w = *step.window;
    const QRect expected = truth(w), got = grabber.WindowRect(w);
    EXPECT_EQ(got, expected) << step.what << ": " << got.x() << "," << got.y() << " " << got.width() << "x"
                             << got.height() << " instead of " << expected.x() << "," << expected.y() << " "
                             << expected.width() << "x" << expected.height();
  }
  XDestroyWindow(s.d, frame);
  XSync(s.d, False);
}

// A program that sets the background without publishing it (xsetroot -solid,
// xloadimage -onroot) leaves the property of the picture before: that picture
// is shown under the marked windows only while the bare root shows it, as the
// pictures taken while sharing tell; otherwise the fill from around.
TEST(KeptOutWindows, ShowThePublishedBackgroundOnlyWhileTheRootShowsIt) {
  if (g_xvfb == nullptr) GTEST_SKIP() << "no Xvfb";
  Scene s;
  ASSERT_NE(s.d, nullptr);
  kz::x11::ScreenGrabber grabber;
  ASSERT_TRUE(grabber.IsOpen());
  const QRect screen = grabber.ScreenRect();
  ASSERT_TRUE(grabber.Grab(screen));
  grabber.LeaveOutMarkedWindows();
  const Window marked = s.Make(50, 50, 100, 60, kRed);
  s.Mark(marked, true);
  // Under the marked window, in the left half of a tile.
  const int x = 140, y = 100;
  auto under = [&] {
    EXPECT_TRUE(grabber.Grab(screen));
    grabber.LeaveOutMarkedWindows();
    return PixelAt(grabber, x, y);
  };
  // The root is read again only as pictures come, so a change of it shows
  // within a bounded number of pictures, never at once.
  const int scale = std::max(1, qEnvironmentVariableIntValue("KZ_E2E_WAIT_SCALE"));
  auto soon = [&](unsigned long expected) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10 * scale);
    unsigned long got = under();
    while (got != expected && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      got = under();
    }
    return got;
  };
  std::vector<Window> covers;
  Pixmap tile = 0;
  struct Step {
    const char* what;
    std::function<void()> change;
    bool atOnce;
    unsigned long expected;
  };
  const Step steps[] = {
      {"a published picture the root shows", [&] { tile = s.PublishTile(); }, true, kTileLeft},
      {"no bare root in sight but under the marked window, a picture published anew: nothing to compare, "
       "it is shown",
       [&] {
         covers = {s.Make(0, 0, screen.width(), 50, kBlue),
                   s.Make(0, 110, screen.width(), screen.height() - 110, kBlue), s.Make(0, 50, 50, 60, kBlue),
                   s.Make(150, 50, screen.width() - 150, 60, kBlue)};
         tile = s.PublishTile();
       },
       true, kTileLeft},
      {"the root set to a colour without publishing it: the fill from around",
       [&] {
         for (Window w : covers) XDestroyWindow(s.d, w);
         XSetWindowBackground(s.d, s.root, kRoot);
         XClearWindow(s.d, s.root);
       },
       false, kRoot},
      {"the published picture back on the root, the property untouched: shown again",
       [&] {
         XSetWindowBackgroundPixmap(s.d, s.root, tile);
         XClearWindow(s.d, s.root);
       },
       false, kTileLeft},
  };
  for (const Step& step : steps) {
    step.change();
    XSync(s.d, False);
    const unsigned long got = step.atOnce ? under() : soon(step.expected);
    EXPECT_EQ(got, step.expected) << step.what << std::hex << ": 0x" << got << " instead of 0x"
                                  << step.expected;
  }
  XDestroyWindow(s.d, marked);
  XSync(s.d, False);
}
