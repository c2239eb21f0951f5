#include "platform/x11/ScreenGrabber.h"

#include <QRegion>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/core/Log.h"

// X11 last: its macros (Status, Bool, None) clash with Qt's headers.
#include <X11/Xatom.h>
#include <X11/extensions/Xcomposite.h>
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
  int composite = -1;         // -1 not asked yet, 0 none, 1 top-level windows kept off screen
  unsigned long keptOut = 0;  // the marking property's atom
  XImage* shared = nullptr;   // shared image of the current size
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

namespace {

struct TopWindow {
  Window id;
  QRect rect;
  bool marked;
};

bool Marked(Display* d, Window w, Atom keptOut) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const int status =
      XGetWindowProperty(d, w, keptOut, 0, 1, False, AnyPropertyType, &type, &format, &count, &after, &data);
  if (data != nullptr) XFree(data);
  return status == Success && type != 0;
}

}  // namespace

void ScreenGrabber::LeaveOutMarkedWindows() {
  if (!m->last) return;
  if (m->composite < 0) {
    int ev = 0, err = 0;
    m->composite = XCompositeQueryExtension(m->display, &ev, &err) == True ? 1 : 0;
    m->keptOut = XInternAtom(m->display, kKeptOutOfGrabsProperty, False);
    // Every top-level window gets contents of its own that the server still
    // draws on the screen itself; they stay while this connection does.
    if (m->composite != 0) XCompositeRedirectSubwindows(m->display, m->root, CompositeRedirectAutomatic);
  }
  if (m->composite == 0) return;
  TakeLastError();
  Window rootBack = 0, parent = 0, *children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(m->display, m->root, &rootBack, &parent, &children, &count)) return;
  // Bottom to top, the viewable ones. A window manager's frame counts as
  // marked when the window it holds is.
  std::vector<TopWindow> tops;
  bool anyMarked = false;
  for (unsigned int i = 0; i < count; ++i) {
    XWindowAttributes a{};
    if (!XGetWindowAttributes(m->display, children[i], &a) || a.map_state != IsViewable ||
        a.c_class != InputOutput)
      continue;
    bool marked = Marked(m->display, children[i], m->keptOut);
    if (!marked) {
      Window r = 0, p = 0, *inner = nullptr;
      unsigned int n = 0;
      if (XQueryTree(m->display, children[i], &r, &p, &inner, &n)) {
        for (unsigned int k = 0; k < n && !marked; ++k) marked = Marked(m->display, inner[k], m->keptOut);
        if (inner != nullptr) XFree(inner);
      }
    }
    anyMarked = anyMarked || marked;
    tops.push_back(
        {children[i], QRect(a.x, a.y, a.width + 2 * a.border_width, a.height + 2 * a.border_width), marked});
  }
  if (children != nullptr) XFree(children);
  TakeLastError();
  if (!anyMarked) return;
  const QRect& area = m->lastRect;
  auto* base = reinterpret_cast<std::uint8_t*>(m->last->data);
  const int stride = m->last->bytes_per_line;
  for (size_t i = 0; i < tops.size(); ++i) {
    if (!tops[i].marked) continue;
    // What of the marked window shows: not under a window above it.
    QRegion shown(tops[i].rect.intersected(area));
    for (size_t j = i + 1; j < tops.size(); ++j)
      if (!tops[j].marked) shown -= tops[j].rect;
    if (shown.isEmpty()) continue;
    for (const QRect& r : shown) {
      for (int y = r.top(); y <= r.bottom(); ++y)
        std::memset(
            base + static_cast<size_t>(y - area.y()) * stride + static_cast<size_t>(r.x() - area.x()) * 4, 0,
            static_cast<size_t>(r.width()) * 4);
    }
    // The unmarked windows below, bottom first, each over the ones before.
    for (size_t j = 0; j < i; ++j) {
      if (tops[j].marked) continue;
      const QRegion part = shown.intersected(tops[j].rect);
      for (const QRect& r : part) {
        const QPoint at = r.topLeft() - tops[j].rect.topLeft();
        XImage* img = XGetImage(m->display, tops[j].id, at.x(), at.y(), static_cast<unsigned>(r.width()),
                                static_cast<unsigned>(r.height()), AllPlanes, ZPixmap);
        if (TakeLastError() != 0 || img == nullptr || img->bits_per_pixel != 32) {
          if (img != nullptr) XDestroyImage(img);
          continue;
        }
        for (int y = 0; y < r.height(); ++y) {
          std::uint8_t* dst = base + static_cast<size_t>(r.y() - area.y() + y) * stride +
                              static_cast<size_t>(r.x() - area.x()) * 4;
          const auto* src =
              reinterpret_cast<const std::uint8_t*>(img->data) + static_cast<size_t>(y) * img->bytes_per_line;
          std::memcpy(dst, src, static_cast<size_t>(r.width()) * 4);
        }
        XDestroyImage(img);
      }
    }
  }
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
