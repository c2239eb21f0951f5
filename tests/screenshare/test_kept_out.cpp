// The capture leaves the windows marked as the sharer's own controls out of
// its picture: it shows what lies under them as the screen changes after the
// first picture (windows made, moved, restacked, marked and unmarked, all
// known from the server's events), and where only the desktop lies under
// them, the desktop's background (its published root pixmap, else a fill
// from the pixels around), never a black box.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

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
  void PublishTile() {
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
