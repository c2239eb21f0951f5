#include "recording/X11ScreenSource.h"

// Qt's headers first: Xlib defines macros (Bool, None, ...) that clash with them.
#include "platform/core/Log.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xfixes.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace kz::recording {

namespace {
// Xlib's default error handler ends the process; a vanished window or a
// refused read is an ordinary failure here.
thread_local int g_lastXError = 0;
int QuietErrorHandler(Display*, XErrorEvent* e) {
  g_lastXError = e->error_code;
  return 0;
}
}  // namespace

struct CX11ScreenSource::Impl {
  Display* dpy = nullptr;
  Window root = 0;
  bool shmAvailable = false;
  bool fixesAvailable = false;
  XImage* image = nullptr;
  XShmSegmentInfo shm{};
  bool shmAttached = false;
  std::vector<std::uint8_t> copy;  // XGetImage path: the pixels, BGRX
  int stride = 0;

  void FreeImage() {
    if (image) {
      if (shmAttached) {
        XShmDetach(dpy, &shm);
        XSync(dpy, False);
      }
      XDestroyImage(image);  // frees the struct; data points into the segment
      image = nullptr;
    }
    if (shm.shmaddr && shm.shmaddr != reinterpret_cast<char*>(-1)) shmdt(shm.shmaddr);
    shm = {};
    shmAttached = false;
  }
};

CX11ScreenSource::CX11ScreenSource() : m(std::make_unique<Impl>()) {}

CX11ScreenSource::~CX11ScreenSource() {
  Close();
}

bool CX11ScreenSource::Open(const std::string& display) {
  Close();
  XSetErrorHandler(QuietErrorHandler);
  m->dpy = XOpenDisplay(display.empty() ? nullptr : display.c_str());
  if (!m->dpy) {
    LOG_WARN("recording: cannot open X display '%s'", display.c_str());
    return false;
  }
  m->root = DefaultRootWindow(m->dpy);
  int major = 0, minor = 0;
  Bool pixmaps = False;
  m->shmAvailable = XShmQueryVersion(m->dpy, &major, &minor, &pixmaps) == True;
  int evBase = 0, errBase = 0;
  m->fixesAvailable = XFixesQueryExtension(m->dpy, &evBase, &errBase) == True;
  return true;
}

void CX11ScreenSource::Close() {
  if (!m->dpy) return;
  m->FreeImage();
  XCloseDisplay(m->dpy);
  m->dpy = nullptr;
  m->copy.clear();
}

bool CX11ScreenSource::IsOpen() const {
  return m->dpy != nullptr;
}

ScreenRect CX11ScreenSource::RootRect() const {
  if (!m->dpy) return {};
  const int scr = DefaultScreen(m->dpy);
  return {0, 0, DisplayWidth(m->dpy, scr), DisplayHeight(m->dpy, scr)};
}

bool CX11ScreenSource::WindowRect(unsigned long window, ScreenRect* rect) const {
  if (!m->dpy || window == 0) return false;
  g_lastXError = 0;
  XWindowAttributes attr{};
  if (!XGetWindowAttributes(m->dpy, window, &attr) || g_lastXError != 0) return false;
  int x = 0, y = 0;
  Window child = 0;
  if (!XTranslateCoordinates(m->dpy, window, m->root, 0, 0, &x, &y, &child)) return false;
  *rect = {x, y, attr.width, attr.height};
  return attr.map_state == IsViewable;
}

bool CX11ScreenSource::SetArea(const ScreenRect& want) {
  if (!m->dpy) return false;
  const ScreenRect root = RootRect();
  ScreenRect a = want;
  a.x = std::clamp(a.x, 0, std::max(0, root.width - 16));
  a.y = std::clamp(a.y, 0, std::max(0, root.height - 16));
  a.width = std::min(a.width, root.width - a.x);
  a.height = std::min(a.height, root.height - a.y);
  if (a.width < 16 || a.height < 16) return false;
  m->FreeImage();
  m_area = a;
  Visual* visual = DefaultVisual(m->dpy, DefaultScreen(m->dpy));
  const int depth = DefaultDepth(m->dpy, DefaultScreen(m->dpy));
  if (depth != 24 && depth != 32) {
    LOG_WARN("recording: screen depth %d is not supported", depth);
    return false;
  }
  if (m->shmAvailable) {
    m->image = XShmCreateImage(m->dpy, visual, static_cast<unsigned>(depth), ZPixmap, nullptr, &m->shm,
                               static_cast<unsigned>(a.width), static_cast<unsigned>(a.height));
    if (m->image) {
      m->shm.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(m->image->bytes_per_line) * m->image->height,
                            IPC_CREAT | 0600);
      if (m->shm.shmid >= 0) {
        m->shm.shmaddr = m->image->data = static_cast<char*>(shmat(m->shm.shmid, nullptr, 0));
        m->shm.readOnly = False;
        // Marked for removal now: the segment goes away with the last user,
        // even if this process is killed.
        shmctl(m->shm.shmid, IPC_RMID, nullptr);
        g_lastXError = 0;
        if (m->shm.shmaddr != reinterpret_cast<char*>(-1) && XShmAttach(m->dpy, &m->shm)) {
          XSync(m->dpy, False);
          m->shmAttached = g_lastXError == 0;
        }
      }
      if (!m->shmAttached) {
        // A server on another machine cannot share memory: plain reads then.
        if (m->image) {
          m->image->data = nullptr;
          XDestroyImage(m->image);
          m->image = nullptr;
        }
        if (m->shm.shmaddr && m->shm.shmaddr != reinterpret_cast<char*>(-1)) shmdt(m->shm.shmaddr);
        m->shm = {};
        m->shmAvailable = false;
      }
    }
  }
  m->stride = a.width * 4;
  if (!m->shmAttached) m->copy.assign(static_cast<size_t>(m->stride) * a.height, 0);
  return true;
}

bool CX11ScreenSource::Grab() {
  if (!m->dpy || m_area.width <= 0) return false;
  g_lastXError = 0;
  if (m->shmAttached) {
    if (!XShmGetImage(m->dpy, m->root, m->image, m_area.x, m_area.y, AllPlanes)) return false;
    m->stride = m->image->bytes_per_line;
  } else {
    XImage* img = XGetImage(m->dpy, m->root, m_area.x, m_area.y, static_cast<unsigned>(m_area.width),
                            static_cast<unsigned>(m_area.height), AllPlanes, ZPixmap);
    if (!img) return false;
    const int line = std::min(img->bytes_per_line, m_area.width * 4);
    for (int yy = 0; yy < m_area.height; ++yy)
      std::memcpy(m->copy.data() + static_cast<size_t>(yy) * m_area.width * 4,
                  img->data + static_cast<size_t>(yy) * img->bytes_per_line, static_cast<size_t>(line));
    XDestroyImage(img);
    m->stride = m_area.width * 4;
  }
  if (g_lastXError != 0) return false;
  if (m_bDrawCursor) DrawCursor();
  return true;
}

void CX11ScreenSource::DrawCursor() {
  if (!m->fixesAvailable) return;
  XFixesCursorImage* cur = XFixesGetCursorImage(m->dpy);
  if (!cur) return;
  // The image's top-left is the pointer position less the hot spot, in the
  // area's own coordinates.
  const int left = cur->x - cur->xhot - m_area.x;
  const int top = cur->y - cur->yhot - m_area.y;
  std::uint8_t* base = const_cast<std::uint8_t*>(Pixels());
  for (int cy = 0; cy < cur->height; ++cy) {
    const int py = top + cy;
    if (py < 0 || py >= m_area.height) continue;
    for (int cx = 0; cx < cur->width; ++cx) {
      const int px = left + cx;
      if (px < 0 || px >= m_area.width) continue;
      // XFixes gives premultiplied ARGB in unsigned longs.
      const auto argb = static_cast<std::uint32_t>(cur->pixels[cy * cur->width + cx]);
      const unsigned a = argb >> 24;
      if (a == 0) continue;
      std::uint8_t* p = base + static_cast<size_t>(py) * Stride() + static_cast<size_t>(px) * 4;
      const unsigned inv = 255 - a;
      p[0] = static_cast<std::uint8_t>((argb & 0xFF) + p[0] * inv / 255);
      p[1] = static_cast<std::uint8_t>(((argb >> 8) & 0xFF) + p[1] * inv / 255);
      p[2] = static_cast<std::uint8_t>(((argb >> 16) & 0xFF) + p[2] * inv / 255);
    }
  }
  XFree(cur);
}

const std::uint8_t* CX11ScreenSource::Pixels() const {
  if (m->shmAttached && m->image) return reinterpret_cast<const std::uint8_t*>(m->image->data);
  return m->copy.data();
}

int CX11ScreenSource::Stride() const {
  return m->stride;
}

bool CX11ScreenSource::UsesShm() const {
  return m->shmAttached;
}

}  // namespace kz::recording
