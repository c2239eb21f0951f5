#include "platform/x11/ScreenGrabber.h"

#include <mutex>
#include <utility>

#include "platform/core/Log.h"

// X11 last: its macros (Status, Bool, None) clash with Qt's headers.
#include <X11/extensions/Xfixes.h>

#include "platform/x11/SharedImage.h"

namespace kz::x11 {

namespace {
thread_local int g_lastError = 0;
}  // namespace

Display* OpenDisplay(const char* name) {
  static std::once_flag once;
  std::call_once(once, [] {
    XInitThreads();
    // Xlib's default handler ends the process; one handler for the whole
    // program, since Xlib keeps only one.
    XSetErrorHandler([](Display*, XErrorEvent* e) {
      g_lastError = e->error_code;
      LOG_DEBUG("X11 error %d on request %d", e->error_code, e->request_code);
      return 0;
    });
  });
  Display* d = XOpenDisplay(name != nullptr && *name != '\0' ? name : nullptr);
  if (!d) LOG_WARN("cannot open X display '%s'", name ? name : "");
  return d;
}

int TakeLastError() {
  return std::exchange(g_lastError, 0);
}

QRect EvenAreaInside(const QRect& want, const QRect& screen) {
  QRect r = want.intersected(screen);
  r.setWidth(r.width() & ~1);
  r.setHeight(r.height() & ~1);
  return r.width() < 2 || r.height() < 2 ? QRect() : r;
}

struct ScreenGrabber::Impl {
  Display* display = nullptr;
  Window root = 0;
  QRect screen;
  int depth = 0;
  bool shm = false;
  bool fixes = false;
  XImage* shared = nullptr;  // shared image of the current size
  XShmSegmentInfo seg{};
  XImage* plain = nullptr;  // last XGetImage result
  XImage* last = nullptr;   // what Pixels shows
  QRect lastRect;

  void FreeShm() { DetachSharedImage(display, shared, seg); }
  bool MakeShm(int w, int h) {
    if (shared && shared->width == w && shared->height == h) return true;
    FreeShm();
    const int screenNo = DefaultScreen(display);
    shared = AttachSharedImage(display, DefaultVisual(display, screenNo), depth, w, h, false, seg);
    return shared != nullptr;
  }
};

ScreenGrabber::ScreenGrabber(const char* displayName) : m(std::make_unique<Impl>()) {
  m->display = OpenDisplay(displayName);
  if (!m->display) return;
  m->root = DefaultRootWindow(m->display);
  const int screenNo = DefaultScreen(m->display);
  m->screen = QRect(0, 0, DisplayWidth(m->display, screenNo), DisplayHeight(m->display, screenNo));
  m->depth = DefaultDepth(m->display, screenNo);
  int major = 0, minor = 0;
  Bool pixmaps = False;
  m->shm = XShmQueryVersion(m->display, &major, &minor, &pixmaps) == True && m->depth >= 24;
  if (!m->shm) LOG_INFO("screen capture without XShm: XGetImage");
  int evBase = 0, errBase = 0;
  m->fixes = XFixesQueryExtension(m->display, &evBase, &errBase) == True;
}

ScreenGrabber::~ScreenGrabber() {
  if (!m->display) return;
  m->FreeShm();
  if (m->plain) XDestroyImage(m->plain);
  XCloseDisplay(m->display);
}

bool ScreenGrabber::IsOpen() const {
  return m->display != nullptr;
}

QRect ScreenGrabber::ScreenRect() const {
  return m->screen;
}

int ScreenGrabber::Depth() const {
  return m->depth;
}

bool ScreenGrabber::UsesShm() const {
  return m->shm;
}

QRect ScreenGrabber::WindowRect(unsigned long window) const {
  if (!m->display || window == 0) return {};
  TakeLastError();
  XWindowAttributes attr{};
  if (!XGetWindowAttributes(m->display, window, &attr) || TakeLastError() != 0) return {};
  if (attr.map_state != IsViewable) return {};
  int x = 0, y = 0;
  Window child = 0;
  if (!XTranslateCoordinates(m->display, window, m->root, 0, 0, &x, &y, &child)) return {};
  return QRect(x, y, attr.width, attr.height);
}

bool ScreenGrabber::Grab(const QRect& r) {
  m->last = nullptr;
  if (!m->display || r.isEmpty()) return false;
  TakeLastError();
  if (m->shm && m->MakeShm(r.width(), r.height())) {
    if (!XShmGetImage(m->display, m->root, m->shared, r.x(), r.y(), AllPlanes)) return false;
    m->last = m->shared;
  } else {
    // A server on another machine cannot share memory: plain reads from now on.
    m->shm = false;
    if (m->plain) XDestroyImage(m->plain);
    m->plain = XGetImage(m->display, m->root, r.x(), r.y(), static_cast<unsigned>(r.width()),
                         static_cast<unsigned>(r.height()), AllPlanes, ZPixmap);
    m->last = m->plain;
  }
  if (!m->last || m->last->bits_per_pixel != 32 || TakeLastError() != 0) {
    m->last = nullptr;
    return false;
  }
  m->lastRect = r;
  return true;
}

const std::uint8_t* ScreenGrabber::Pixels() const {
  return m->last ? reinterpret_cast<const std::uint8_t*>(m->last->data) : nullptr;
}

int ScreenGrabber::Stride() const {
  return m->last ? m->last->bytes_per_line : 0;
}

void ScreenGrabber::DrawCursor() {
  if (!m->fixes || !m->last) return;
  XFixesCursorImage* cur = XFixesGetCursorImage(m->display);
  if (!cur) return;
  const QRect& area = m->lastRect;
  // The image's top-left is the pointer position less the hot spot, in the
  // area's own coordinates.
  const int left = cur->x - cur->xhot - area.x();
  const int top = cur->y - cur->yhot - area.y();
  auto* base = reinterpret_cast<std::uint8_t*>(m->last->data);
  const int stride = m->last->bytes_per_line;
  for (int cy = 0; cy < cur->height; ++cy) {
    const int py = top + cy;
    if (py < 0 || py >= area.height()) continue;
    for (int cx = 0; cx < cur->width; ++cx) {
      const int px = left + cx;
      if (px < 0 || px >= area.width()) continue;
      // XFixes gives premultiplied ARGB in unsigned longs.
      const auto argb = static_cast<std::uint32_t>(cur->pixels[cy * cur->width + cx]);
      const unsigned a = argb >> 24;
      if (a == 0) continue;
      std::uint8_t* p = base + static_cast<size_t>(py) * stride + static_cast<size_t>(px) * 4;
      const unsigned inv = 255 - a;
      p[0] = static_cast<std::uint8_t>((argb & 0xFF) + p[0] * inv / 255);
      p[1] = static_cast<std::uint8_t>(((argb >> 8) & 0xFF) + p[1] * inv / 255);
      p[2] = static_cast<std::uint8_t>(((argb >> 16) & 0xFF) + p[2] * inv / 255);
    }
  }
  XFree(cur);
}

}  // namespace kz::x11
