// The screens of the sharer benchmark (bench_sharer.sh), on plain Xlib:
//   bench_share_screen picture WxH+X+Y TITLE [VIEWER_DISPLAY OUT_FILE]
//     a window of grey rectangles moving 20 times a second (the encoder always
//     has work); its top-left 96x96 square changes colour every 1.5 s when a
//     viewer's display is given, and each change is timed until the viewer's
//     screen shows it: one line "EPOCH_MS LATENCY_MS" (or "EPOCH_MS timeout"
//     after 10 s) per change into OUT_FILE.
//   bench_share_screen windows N
//     N more top-level windows of 120x80, titled, until ended.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kMarker = 96;

std::atomic<bool> g_stop{false};

long long EpochMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

Window MakeWindow(Display* d, int x, int y, int w, int h, const char* title) {
  const Window root = DefaultRootWindow(d);
  Window win =
      XCreateSimpleWindow(d, root, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h), 0, 0, 0x404040);
  XSizeHints hints{};
  hints.flags = USPosition | PPosition;
  hints.x = x;
  hints.y = y;
  XSetWMNormalHints(d, win, &hints);
  XStoreName(d, win, title);
  // The share set-up lists windows that name their process.
  const unsigned long pid = static_cast<unsigned long>(getpid());
  XChangeProperty(d, win, XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&pid), 1);
  XMapRaised(d, win);
  XSync(d, False);
  return win;
}

struct Rgb {
  int r, g, b;
};
const Rgb kColours[] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}, {255, 0, 255}, {0, 255, 255}};

bool Near(unsigned long px, const Rgb& c) {
  const int r = static_cast<int>((px >> 16) & 0xFF), g = static_cast<int>((px >> 8) & 0xFF),
            b = static_cast<int>(px & 0xFF);
  return std::abs(r - c.r) < 60 && std::abs(g - c.g) < 60 && std::abs(b - c.b) < 60;
}

// Where the viewer's screen shows the colour as a square of at least 16x16
// pixels: its bounding box, false when nowhere. Every fourth pixel is read.
bool Locate(Display* v, const Rgb& c, int* bx, int* by, int* bw, int* bh) {
  const Window root = DefaultRootWindow(v);
  XWindowAttributes a{};
  XGetWindowAttributes(v, root, &a);
  XImage* img = XGetImage(v, root, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height),
                          AllPlanes, ZPixmap);
  if (img == nullptr) return false;
  int x0 = a.width, y0 = a.height, x1 = -1, y1 = -1, n = 0;
  for (int y = 0; y < a.height; y += 4)
    for (int x = 0; x < a.width; x += 4)
      if (Near(XGetPixel(img, x, y), c)) {
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y), ++n;
      }
  XDestroyImage(img);
  // A square of it, not colours strewn over other things on the screen.
  if (n < 16 || x1 - x0 < 16 || y1 - y0 < 16 || n * 16 * 2 < (x1 - x0 + 1) * (y1 - y0 + 1)) return false;
  *bx = x0, *by = y0, *bw = x1 - x0 + 1, *bh = y1 - y0 + 1;
  return true;
}

// The share of the box's middle that shows the colour.
bool Shows(Display* v, int bx, int by, int bw, int bh, const Rgb& c) {
  const int w = std::max(4, bw / 2), h = std::max(4, bh / 2);
  XImage* img = XGetImage(v, DefaultRootWindow(v), bx + bw / 4, by + bh / 4, static_cast<unsigned>(w),
                          static_cast<unsigned>(h), AllPlanes, ZPixmap);
  if (img == nullptr) return false;
  int n = 0;
  for (int y = 0; y < h; y += 2)
    for (int x = 0; x < w; x += 2) n += Near(XGetPixel(img, x, y), c) ? 1 : 0;
  XDestroyImage(img);
  return n * 4 * 10 >= w * h * 9;
}

int Picture(const char* geometry, const char* title, const char* viewer, const char* outFile) {
  int x = 0, y = 0;
  unsigned w = 0, h = 0;
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr || (XParseGeometry(geometry, &x, &y, &w, &h) & (WidthValue | HeightValue)) == 0) return 2;
  const Window win = MakeWindow(d, x, y, static_cast<int>(w), static_cast<int>(h), title);
  std::thread marker;
  if (viewer != nullptr) {
    marker = std::thread([win, viewer, outFile] {
      Display* s = XOpenDisplay(nullptr);
      Display* v = XOpenDisplay(viewer);
      FILE* out = std::fopen(outFile, "w");
      if (s == nullptr || v == nullptr || out == nullptr) return;
      GC gc = XCreateGC(s, win, 0, nullptr);
      int bx = 0, by = 0, bw = 0, bh = 0;
      bool located = false;
      for (int n = 0; !g_stop; ++n) {
        const Rgb& c = kColours[n % 6];
        XSetForeground(s, gc, static_cast<unsigned long>(c.r << 16 | c.g << 8 | c.b));
        XFillRectangle(s, win, gc, 0, 0, kMarker, kMarker);
        XSync(s, False);
        const auto changed = Clock::now();
        const long long at = EpochMs();
        bool seen = false;
        while (!g_stop && Clock::now() - changed < std::chrono::seconds(10)) {
          if (!located) located = Locate(v, c, &bx, &by, &bw, &bh);
          if (located && Shows(v, bx, by, bw, bh, c)) {
            seen = true;
            break;
          }
          std::this_thread::sleep_for(std::chrono::milliseconds(located ? 5 : 50));
        }
        if (g_stop) break;
        // Not seen where it was found before: looked for anew.
        located = located && seen;
        if (seen)
          std::fprintf(out, "%lld %.1f\n", at,
                       std::chrono::duration<double, std::milli>(Clock::now() - changed).count());
        else
          std::fprintf(out, "%lld timeout\n", at);
        std::fflush(out);
        std::this_thread::sleep_until(changed + std::chrono::milliseconds(1500));
      }
      std::fclose(out);
    });
  }
  // The rectangles keep off the marker square.
  GC gc = XCreateGC(d, win, 0, nullptr);
  XRectangle clip[2] = {
      {kMarker, 0, static_cast<unsigned short>(w - kMarker), kMarker},
      {0, kMarker, static_cast<unsigned short>(w), static_cast<unsigned short>(h - kMarker)}};
  XSetClipRectangles(d, gc, 0, 0, clip, 2, Unsorted);
  const int rw = std::max(16, static_cast<int>(w) / 8), rh = std::max(16, static_cast<int>(h) / 7);
  for (int t = 0; !g_stop; ++t) {
    for (int i = 0; i < 12; ++i) {
      const unsigned long grey = static_cast<unsigned long>((i * 37 + t * 11) % 200 + 30);
      XSetForeground(d, gc, grey << 16 | grey << 8 | grey);
      XFillRectangle(d, win, gc, (i * 157 + t * 13) % static_cast<int>(w - rw / 2),
                     (i * 89 + t * 7) % static_cast<int>(h - rh / 2), static_cast<unsigned>(rw),
                     static_cast<unsigned>(rh));
    }
    XFlush(d);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (marker.joinable()) marker.join();
  XCloseDisplay(d);
  return 0;
}

int Windows(int n) {
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) return 2;
  const int sw = DisplayWidth(d, DefaultScreen(d)), sh = DisplayHeight(d, DefaultScreen(d));
  const int columns = std::max(1, (sw - 80) / 130);
  for (int i = 0; i < n; ++i) {
    const std::string title = "extra window " + std::to_string(i + 1);
    // In rows over the lower half of the screen.
    MakeWindow(d, 40 + (i % columns) * 130, sh / 2 + (i / columns) * 90 % std::max(90, sh / 2 - 80), 120, 80,
               title.c_str());
  }
  while (!g_stop) pause();
  XCloseDisplay(d);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  XInitThreads();
  struct sigaction sa {};
  sa.sa_handler = [](int) { g_stop = true; };
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "picture" && argc >= 4)
    return Picture(argv[2], argv[3], argc >= 6 ? argv[4] : nullptr, argc >= 6 ? argv[5] : nullptr);
  if (mode == "windows" && argc >= 3) return Windows(std::atoi(argv[2]));
  std::fprintf(stderr, "usage: %s picture WxH+X+Y TITLE [VIEWER_DISPLAY OUT_FILE] | windows N\n", argv[0]);
  return 2;
}
