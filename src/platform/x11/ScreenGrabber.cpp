#include "platform/x11/ScreenGrabber.h"

#include <QRegion>
#include <QSize>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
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
  long long blocking = 0;  // requests that waited for the server's answer

  // The top-level windows, bottom first, as the X server's events describe
  // them since the first picture that left marked windows out.
  struct Inner {
    Window id;
    bool marked;
    QRect rect;  // inside its frame, border excluded
    int border = 0;
    bool mapped = false;
  };
  struct Top {
    Window id = 0;
    QRect rect;  // border included
    int border = 0;
    int depth = 0;
    bool viewable = false;
    bool drawn = false;  // InputOutput
    bool marked = false;
    std::vector<Inner> inner;  // a window manager's frame holds the client's window
    bool Marked() const {
      return marked || std::any_of(inner.begin(), inner.end(), [](const Inner& k) { return k.marked; });
    }
  };
  std::vector<Top> tops;
  bool following = false;  // tops kept from the server's events
  Atom rootPmapAtoms[2] = {0, 0};
  Pixmap rootPixmap = 0;  // the desktop's published background, 0 when none
  // Whether the root still shows it: a program that sets the background
  // without publishing it leaves the old picture's property behind.
  bool rootPixmapShown = true;
  std::chrono::steady_clock::time_point nextRootCheck;  // the epoch: at the next picture
  Pixmap probe = 0;                                     // the published picture's samples, side by side
  Pixmap under = 0;                                     // what lies under the marked windows, put together
  QSize underSize;
  GC gc = nullptr;

  void Watch();
  void AddTop(Window w);
  void AddInner(Top& t, Window w);
  void ReadRootPixmap();
  void Restack(Window w, Window below);
  void Handle(const XEvent& e);
  void HandlePending();
  std::optional<QRect> FollowedRect(Window w) const;
  void FillFromAround(const QRegion& desk);
  void CheckRootPixmap();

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
  if (m->under != 0) XFreePixmap(m->display, m->under);
  if (m->probe != 0) XFreePixmap(m->display, m->probe);
  if (m->gc != nullptr) XFreeGC(m->display, m->gc);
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
  // A window the events describe needs no question to the server.
  if (m->following) {
    m->HandlePending();
    if (const auto r = m->FollowedRect(window)) return *r;
  }
  TakeLastError();
  XWindowAttributes attr{};
  m->blocking += 2;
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
  ++m->blocking;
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

template <typename T, typename Id>
auto FindById(std::vector<T>& v, Id id) {
  return std::find_if(v.begin(), v.end(), [id](const T& t) { return t.id == id; });
}

}  // namespace

void ScreenGrabber::Impl::Watch() {
  // The root's children and their changes come as events from now on; the
  // list is read once.
  XSelectInput(display, root, SubstructureNotifyMask | PropertyChangeMask);
  following = true;
  rootPmapAtoms[0] = XInternAtom(display, "_XROOTPMAP_ID", False);
  rootPmapAtoms[1] = XInternAtom(display, "ESETROOT_PMAP_ID", False);
  blocking += 2;
  ReadRootPixmap();
  Window rootBack = 0, parent = 0, *children = nullptr;
  unsigned int count = 0;
  ++blocking;
  if (!XQueryTree(display, root, &rootBack, &parent, &children, &count)) return;
  for (unsigned int i = 0; i < count; ++i) AddTop(children[i]);
  if (children != nullptr) XFree(children);
  TakeLastError();
}

void ScreenGrabber::Impl::AddTop(Window w) {
  if (FindById(tops, w) != tops.end()) return;
  // Watched before it is read: no change between the two is missed.
  XSelectInput(display, w, SubstructureNotifyMask | PropertyChangeMask);
  TakeLastError();
  XWindowAttributes a{};
  ++blocking;
  if (!XGetWindowAttributes(display, w, &a) || TakeLastError() != 0) return;
  Top t;
  t.id = w;
  t.rect = QRect(a.x, a.y, a.width + 2 * a.border_width, a.height + 2 * a.border_width);
  t.border = a.border_width;
  t.viewable = a.map_state == IsViewable;
  t.drawn = a.c_class == InputOutput;
  t.depth = a.depth;
  ++blocking;
  t.marked = Marked(display, w, keptOut);
  // A window manager's frame counts as marked when the window it holds is.
  Window r = 0, p = 0, *inner = nullptr;
  unsigned int n = 0;
  ++blocking;
  if (XQueryTree(display, w, &r, &p, &inner, &n)) {
    for (unsigned int k = 0; k < n; ++k) AddInner(t, inner[k]);
    if (inner != nullptr) XFree(inner);
  }
  TakeLastError();
  tops.push_back(std::move(t));
}

void ScreenGrabber::Impl::AddInner(Top& t, Window w) {
  if (FindById(t.inner, w) != t.inner.end()) return;
  XSelectInput(display, w, PropertyChangeMask);
  TakeLastError();
  XWindowAttributes a{};
  ++blocking;
  if (!XGetWindowAttributes(display, w, &a) || TakeLastError() != 0) return;
  Inner k{w, false, QRect(a.x + a.border_width, a.y + a.border_width, a.width, a.height), a.border_width,
          a.map_state != IsUnmapped};
  ++blocking;
  k.marked = Marked(display, w, keptOut);
  t.inner.push_back(k);
}

std::optional<QRect> ScreenGrabber::Impl::FollowedRect(Window w) const {
  for (const Top& t : tops) {
    const QPoint inside = t.rect.topLeft() + QPoint(t.border, t.border);
    if (t.id == w) {
      if (!t.viewable) return QRect();
      return QRect(inside, t.rect.size() - QSize(2 * t.border, 2 * t.border));
    }
    for (const Inner& k : t.inner) {
      if (k.id != w) continue;
      if (!t.viewable || !k.mapped) return QRect();
      return k.rect.translated(inside);
    }
  }
  return std::nullopt;
}

void ScreenGrabber::Impl::HandlePending() {
  while (XPending(display) > 0) {
    XEvent e;
    XNextEvent(display, &e);
    Handle(e);
  }
}

void ScreenGrabber::Impl::ReadRootPixmap() {
  rootPixmap = 0;
  // A newly published picture is taken as shown until the screen says else.
  rootPixmapShown = true;
  nextRootCheck = {};
  for (Atom atom : rootPmapAtoms) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    ++blocking;
    const int status = XGetWindowProperty(display, root, atom, 0, 1, False, AnyPropertyType, &type, &format,
                                          &count, &after, &data);
    Pixmap pm = 0;
    // Setters write it as a PIXMAP; a plain 32-bit number is taken too.
    if (status == Success && format == 32 && count == 1 && data != nullptr)
      pm = static_cast<Pixmap>(*reinterpret_cast<unsigned long*>(data));
    if (data != nullptr) XFree(data);
    if (pm == 0) continue;
    // Tiled from, so of the screen's own depth.
    Window r = 0;
    int x = 0, y = 0;
    unsigned int w = 0, h = 0, b = 0, pmDepth = 0;
    ++blocking;
    if (XGetGeometry(display, pm, &r, &x, &y, &w, &h, &b, &pmDepth) && TakeLastError() == 0 &&
        static_cast<int>(pmDepth) == depth) {
      rootPixmap = pm;
      return;
    }
  }
  TakeLastError();
}

void ScreenGrabber::Impl::Restack(Window w, Window below) {
  auto it = FindById(tops, w);
  if (it == tops.end()) return;
  Top t = std::move(*it);
  tops.erase(it);
  if (below == 0) {
    tops.insert(tops.begin(), std::move(t));
    return;
  }
  auto at = FindById(tops, below);
  tops.insert(at == tops.end() ? tops.end() : at + 1, std::move(t));
}

void ScreenGrabber::Impl::Handle(const XEvent& e) {
  switch (e.type) {
    case CreateNotify:
      if (e.xcreatewindow.parent == root) {
        AddTop(e.xcreatewindow.window);
      } else if (auto t = FindById(tops, e.xcreatewindow.parent); t != tops.end()) {
        AddInner(*t, e.xcreatewindow.window);
      }
      break;
    case DestroyNotify:
      if (e.xdestroywindow.event == root) {
        if (auto t = FindById(tops, e.xdestroywindow.window); t != tops.end()) tops.erase(t);
      } else if (auto t = FindById(tops, e.xdestroywindow.event); t != tops.end()) {
        if (auto k = FindById(t->inner, e.xdestroywindow.window); k != t->inner.end()) t->inner.erase(k);
      }
      break;
    case MapNotify:
    case UnmapNotify: {
      const bool mapped = e.type == MapNotify;
      const Window w = mapped ? e.xmap.window : e.xunmap.window;
      const Window parent = mapped ? e.xmap.event : e.xunmap.event;
      if (parent == root) {
        if (auto t = FindById(tops, w); t != tops.end()) t->viewable = mapped;
      } else if (auto t = FindById(tops, parent); t != tops.end()) {
        if (auto k = FindById(t->inner, w); k != t->inner.end()) k->mapped = mapped;
      }
      break;
    }
    case ConfigureNotify: {
      const XConfigureEvent& c = e.xconfigure;
      if (c.event == root) {
        if (auto t = FindById(tops, c.window); t != tops.end()) {
          t->rect = QRect(c.x, c.y, c.width + 2 * c.border_width, c.height + 2 * c.border_width);
          t->border = c.border_width;
        }
        Restack(c.window, c.above);
      } else if (auto t = FindById(tops, c.event); t != tops.end()) {
        if (auto k = FindById(t->inner, c.window); k != t->inner.end()) {
          k->rect = QRect(c.x + c.border_width, c.y + c.border_width, c.width, c.height);
          k->border = c.border_width;
        }
      }
      break;
    }
    case GravityNotify: {
      // A frame's resize that moved the window it holds.
      const XGravityEvent& g = e.xgravity;
      if (auto t = FindById(tops, g.event); t != tops.end() && g.event != root) {
        if (auto k = FindById(t->inner, g.window); k != t->inner.end())
          k->rect.moveTopLeft(QPoint(g.x + k->border, g.y + k->border));
      }
      break;
    }
    case CirculateNotify:
      if (e.xcirculate.event == root) {
        if (e.xcirculate.place == PlaceOnTop) {
          Restack(e.xcirculate.window, tops.empty() ? 0 : tops.back().id);
        } else {
          Restack(e.xcirculate.window, 0);
        }
      }
      break;
    case ReparentNotify: {
      const XReparentEvent& r = e.xreparent;
      if (r.event == root) {
        if (r.parent == root) {
          AddTop(r.window);
        } else if (auto t = FindById(tops, r.window); t != tops.end()) {
          tops.erase(t);
        }
      } else if (auto t = FindById(tops, r.event); t != tops.end()) {
        if (r.parent == r.event) {
          AddInner(*t, r.window);
        } else if (auto k = FindById(t->inner, r.window); k != t->inner.end()) {
          t->inner.erase(k);
        }
      }
      break;
    }
    case PropertyNotify: {
      const XPropertyEvent& p = e.xproperty;
      if (p.window == root) {
        if (p.atom == rootPmapAtoms[0] || p.atom == rootPmapAtoms[1]) ReadRootPixmap();
      } else if (p.atom == keptOut) {
        const bool set = p.state == PropertyNewValue;
        for (Top& t : tops) {
          if (t.id == p.window) t.marked = set;
          for (Inner& k : t.inner)
            if (k.id == p.window) k.marked = set;
        }
      }
      break;
    }
    default:
      break;
  }
}

void ScreenGrabber::Impl::FillFromAround(const QRegion& desk) {
  // Each row of a hole runs from the pixel left of it to the one right of it;
  // at a picture's edge the one pixel beside it is carried on.
  const QRect& area = lastRect;
  auto* base = reinterpret_cast<std::uint8_t*>(last->data);
  const int stride = last->bytes_per_line;
  for (const QRect& r : desk) {
    for (int y = r.top(); y <= r.bottom(); ++y) {
      std::uint8_t* row = base + static_cast<size_t>(y - area.y()) * stride;
      const int x0 = r.left() - area.x(), x1 = r.right() - area.x();
      const bool hasLeft = x0 > 0, hasRight = x1 + 1 < area.width();
      std::uint8_t black[4] = {0, 0, 0, 0};
      const std::uint8_t* left = hasLeft ? row + (x0 - 1) * 4 : hasRight ? row + (x1 + 1) * 4 : black;
      const std::uint8_t* right = hasRight ? row + (x1 + 1) * 4 : left;
      const int span = x1 - x0 + 2;
      for (int x = x0; x <= x1; ++x) {
        const int wr = x - x0 + 1, wl = span - wr;
        for (int c = 0; c < 4; ++c)
          row[x * 4 + c] = static_cast<std::uint8_t>((left[c] * wl + right[c] * wr) / span);
      }
    }
  }
}

void ScreenGrabber::Impl::CheckRootPixmap() {
  // Programs such as xsetroot and xloadimage change the root's background
  // and leave the property of the picture before in place, and send no event
  // for it: so the screen itself is asked, a few pixels of the bare root in
  // the picture just grabbed against the published picture tiled from the
  // root's origin, again at most once a second as pictures come.
  constexpr auto kEvery = std::chrono::seconds(1);
  constexpr int kSamples = 8, kColumns = 16, kRows = 9, kTolerance = 2;
  const auto now = std::chrono::steady_clock::now();
  if (now < nextRootCheck) return;
  nextRootCheck = now + kEvery;
  const QRect& area = lastRect;
  QRegion bare(area);
  for (const Top& t : tops)
    if (t.viewable && t.drawn) bare -= t.rect;
  // Where no root shows there is nothing to compare: the last finding holds.
  if (bare.isEmpty()) return;
  // Spread over the area, and the middle of bare pieces a grid misses.
  std::vector<QPoint> found;
  for (int j = 0; j < kRows; ++j) {
    for (int i = 0; i < kColumns; ++i) {
      const QPoint p(area.x() + (2 * i + 1) * area.width() / (2 * kColumns),
                     area.y() + (2 * j + 1) * area.height() / (2 * kRows));
      if (bare.contains(p)) found.push_back(p);
    }
  }
  for (const QRect& r : bare) {
    if (found.size() >= static_cast<size_t>(kSamples)) break;
    found.push_back(r.center());
  }
  const int n = static_cast<int>(std::min(found.size(), static_cast<size_t>(kSamples)));
  if (probe == 0) probe = XCreatePixmap(display, root, kSamples, 1, static_cast<unsigned>(depth));
  TakeLastError();
  XSetTile(display, gc, rootPixmap);
  XSetFillStyle(display, gc, FillTiled);
  std::vector<QPoint> samples;
  for (int i = 0; i < n; ++i) {
    const QPoint p = found[static_cast<size_t>(i) * found.size() / static_cast<size_t>(n)];
    samples.push_back(p);
    XSetTSOrigin(display, gc, i - p.x(), -p.y());
    XFillRectangle(display, probe, gc, i, 0, 1, 1);
  }
  ++blocking;
  XImage* img = XGetImage(display, probe, 0, 0, static_cast<unsigned>(n), 1, AllPlanes, ZPixmap);
  // The published picture freed meanwhile shows nowhere.
  bool shown = TakeLastError() == 0 && img != nullptr;
  if (shown && img->bits_per_pixel == 32) {
    const auto* shot = reinterpret_cast<const std::uint8_t*>(last->data);
    int differ = 0;
    for (int i = 0; i < n; ++i) {
      const QPoint& p = samples[static_cast<size_t>(i)];
      const std::uint8_t* got = shot + static_cast<size_t>(p.y() - area.y()) * last->bytes_per_line +
                                static_cast<size_t>(p.x() - area.x()) * 4;
      const auto* want = reinterpret_cast<const std::uint8_t*>(img->data) + static_cast<size_t>(i) * 4;
      for (int c = 0; c < 3; ++c) {
        if (std::abs(got[c] - want[c]) > kTolerance) {
          ++differ;
          break;
        }
      }
    }
    // Most samples, not all: a window moved between the grab and the
    // events read since does not count against the picture.
    shown = differ * 2 <= n;
  }
  if (img != nullptr) XDestroyImage(img);
  if (shown != rootPixmapShown)
    LOG_INFO("screen capture: the published desktop background is %s",
             shown ? "shown again" : "no longer shown");
  rootPixmapShown = shown;
}

void ScreenGrabber::LeaveOutMarkedWindows() {
  if (!m->last) return;
  Display* d = m->display;
  if (m->composite < 0) {
    int ev = 0, err = 0;
    m->composite = XCompositeQueryExtension(d, &ev, &err) == True ? 1 : 0;
    m->keptOut = XInternAtom(d, kKeptOutOfGrabsProperty, False);
    m->blocking += 2;
    if (m->composite == 0) return;
    // Every top-level window gets contents of its own that the server still
    // draws on the screen itself; they stay while this connection does.
    XCompositeRedirectSubwindows(d, m->root, CompositeRedirectAutomatic);
    m->Watch();
  }
  if (m->composite == 0) return;
  // The window list follows the events queued since the last picture: no
  // request waits for an answer while nothing changes.
  m->HandlePending();
  const QRect& area = m->lastRect;
  // From the top down each marked window claims what of it shows: not under
  // a window above it, nor claimed by a marked one above.
  struct Claim {
    size_t index;
    QRegion region;
  };
  std::vector<Claim> claims;
  QRegion covered;
  for (size_t i = m->tops.size(); i-- > 0;) {
    const Impl::Top& t = m->tops[i];
    if (!t.viewable || !t.drawn) continue;
    if (t.Marked()) {
      const QRegion c = QRegion(t.rect.intersected(area)) - covered;
      if (!c.isEmpty()) claims.push_back({i, c});
    }
    covered += t.rect;
  }
  if (claims.empty()) return;
  QRegion hole, desk;
  for (const Claim& c : claims) hole += c.region;
  const QRect bound = hole.boundingRect();
  if (m->under == 0 || m->underSize != bound.size()) {
    if (m->under != 0) XFreePixmap(d, m->under);
    m->under = XCreatePixmap(d, m->root, static_cast<unsigned>(bound.width()),
                             static_cast<unsigned>(bound.height()), static_cast<unsigned>(m->depth));
    m->underSize = bound.size();
  }
  if (m->gc == nullptr) {
    XGCValues v{};
    v.graphics_exposures = False;
    v.subwindow_mode = IncludeInferiors;
    m->gc = XCreateGC(d, m->root, GCGraphicsExposures | GCSubwindowMode, &v);
  }
  // The desktop's own background first, where it is published and the
  // root still shows it.
  if (m->rootPixmap != 0) m->CheckRootPixmap();
  const bool tiled = m->rootPixmap != 0 && m->rootPixmapShown;
  if (tiled) {
    XSetTile(d, m->gc, m->rootPixmap);
    XSetFillStyle(d, m->gc, FillTiled);
    XSetTSOrigin(d, m->gc, -bound.x(), -bound.y());
  } else {
    XSetFillStyle(d, m->gc, FillSolid);
    XSetForeground(d, m->gc, 0);
  }
  XFillRectangle(d, m->under, m->gc, 0, 0, static_cast<unsigned>(bound.width()),
                 static_cast<unsigned>(bound.height()));
  // Then what shows of each window below a claim, copied on the server from
  // the contents it keeps of them: one answer for the whole picture however
  // many windows there are. A window of another depth cannot be copied into
  // it and is read on its own.
  struct Apart {
    Window id;
    QPoint origin;
    QRegion region;
  };
  std::vector<Apart> apart;
  for (const Claim& c : claims) {
    QRegion left = c.region;
    for (size_t j = c.index; j-- > 0 && !left.isEmpty();) {
      const Impl::Top& t = m->tops[j];
      if (!t.viewable || !t.drawn || t.Marked()) continue;
      const QRegion part = left.intersected(t.rect);
      left -= t.rect;
      if (part.isEmpty()) continue;
      const QPoint origin = t.rect.topLeft() + QPoint(t.border, t.border);
      if (t.depth != m->depth) {
        apart.push_back({t.id, origin, part});
        continue;
      }
      for (const QRect& r : part)
        XCopyArea(d, t.id, m->under, m->gc, r.x() - origin.x(), r.y() - origin.y(),
                  static_cast<unsigned>(r.width()), static_cast<unsigned>(r.height()), r.x() - bound.x(),
                  r.y() - bound.y());
    }
    desk += left;
  }
  auto* base = reinterpret_cast<std::uint8_t*>(m->last->data);
  const int stride = m->last->bytes_per_line;
  auto put = [&](XImage* img, const QRect& r, QPoint from) {
    for (int y = 0; y < r.height(); ++y)
      std::memcpy(base + static_cast<size_t>(r.y() - area.y() + y) * stride +
                      static_cast<size_t>(r.x() - area.x()) * 4,
                  img->data + static_cast<size_t>(from.y() + y) * img->bytes_per_line +
                      static_cast<size_t>(from.x()) * 4,
                  static_cast<size_t>(r.width()) * 4);
  };
  ++m->blocking;
  XImage* img = XGetImage(d, m->under, 0, 0, static_cast<unsigned>(bound.width()),
                          static_cast<unsigned>(bound.height()), AllPlanes, ZPixmap);
  if (img != nullptr && img->bits_per_pixel == 32) {
    for (const QRect& r : hole) put(img, r, r.topLeft() - bound.topLeft());
  } else {
    // Nothing to show of what lies below: the holes are filled from around.
    desk = hole;
  }
  if (img != nullptr) XDestroyImage(img);
  for (const Apart& a : apart) {
    for (const QRect& r : a.region) {
      ++m->blocking;
      XImage* part =
          XGetImage(d, a.id, r.x() - a.origin.x(), r.y() - a.origin.y(), static_cast<unsigned>(r.width()),
                    static_cast<unsigned>(r.height()), AllPlanes, ZPixmap);
      if (part != nullptr && part->bits_per_pixel == 32) put(part, r, QPoint(0, 0));
      if (part != nullptr) XDestroyImage(part);
    }
  }
  if (!tiled) m->FillFromAround(desk);
  TakeLastError();
}

long long ScreenGrabber::BlockingRequests() const {
  return m->blocking;
}

void ScreenGrabber::DrawCursor() {
  if (!m->fixes || !m->last) return;
  ++m->blocking;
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
