#include "platform/x11/WindowPainter.h"

#include "platform/core/Log.h"
#include "platform/x11/ScreenGrabber.h"

// X11 last: its macros (Status, Bool, None) clash with Qt's headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

namespace kz::x11 {

namespace {
char* const kNoSegment = reinterpret_cast<char*>(-1);
}  // namespace

struct WindowPainter::Impl {
  Display* display = nullptr;
  Window window = 0;
  Visual* visual = nullptr;
  int depth = 0;
  GC gc = nullptr;
  bool open = false;
  XImage* shared = nullptr;
  XShmSegmentInfo seg{};
  QImage picture;  // over the segment

  void FreeShm() {
    if (!shared) return;
    picture = QImage();
    XShmDetach(display, &seg);
    XSync(display, False);
    shared->data = nullptr;
    XDestroyImage(shared);
    shmdt(seg.shmaddr);
    shared = nullptr;
    seg = {};
  }

  bool MakeShm(int w, int h) {
    if (shared && shared->width == w && shared->height == h) return true;
    FreeShm();
    shared = XShmCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, nullptr, &seg,
                             static_cast<unsigned>(w), static_cast<unsigned>(h));
    if (!shared) return false;
    if (shared->bits_per_pixel != 32 || shared->red_mask != 0xff0000 || shared->green_mask != 0xff00 ||
        shared->blue_mask != 0xff) {
      XDestroyImage(shared);
      shared = nullptr;
      return false;
    }
    // Private, 0600, and marked for removal at once: it goes with the last
    // detach, even if this process is killed.
    seg.shmid =
        shmget(IPC_PRIVATE, static_cast<size_t>(shared->bytes_per_line) * shared->height, IPC_CREAT | 0600);
    seg.shmaddr = shared->data =
        seg.shmid >= 0 ? static_cast<char*>(shmat(seg.shmid, nullptr, 0)) : kNoSegment;
    seg.readOnly = True;
    TakeLastError();
    const bool attached = seg.shmaddr != kNoSegment && XShmAttach(display, &seg);
    XSync(display, False);
    if (seg.shmid >= 0) shmctl(seg.shmid, IPC_RMID, nullptr);
    if (!attached || TakeLastError() != 0) {
      if (seg.shmaddr != kNoSegment) shmdt(seg.shmaddr);
      shared->data = nullptr;
      XDestroyImage(shared);
      shared = nullptr;
      seg = {};
      return false;
    }
    picture =
        QImage(reinterpret_cast<uchar*>(shared->data), w, h, shared->bytes_per_line, QImage::Format_RGB32);
    return true;
  }
};

std::string DisplayNameOf(Display* display) {
  const char* name = display != nullptr ? XDisplayString(display) : nullptr;
  return name != nullptr ? name : "";
}

WindowPainter::WindowPainter(unsigned long window, const std::string& display) : m(std::make_unique<Impl>()) {
  if (window == 0) return;
  m->display = OpenDisplay(display.c_str());
  if (!m->display) return;
  m->window = window;
  int major = 0, minor = 0;
  Bool pixmaps = False;
  XWindowAttributes attr{};
  TakeLastError();
  const bool shm = XShmQueryVersion(m->display, &major, &minor, &pixmaps) == True;
  const bool known = XGetWindowAttributes(m->display, window, &attr) != 0;
  const int error = TakeLastError();
  if (!shm || !known || error != 0 || (attr.depth != 24 && attr.depth != 32)) {
    LOG_INFO(
        "video drawn through the toolkit: no shared memory drawing into window 0x%lx (MIT-SHM %d, "
        "window %d, error %d, depth %d)",
        window, shm, known, error, attr.depth);
    return;
  }
  m->visual = attr.visual;
  m->depth = attr.depth;
  m->gc = XCreateGC(m->display, window, 0, nullptr);
  m->open = m->gc != nullptr;
}

WindowPainter::~WindowPainter() {
  if (!m->display) return;
  m->FreeShm();
  if (m->gc) XFreeGC(m->display, m->gc);
  XCloseDisplay(m->display);
}

bool WindowPainter::IsOpen() const {
  return m->open;
}

QImage* WindowPainter::Picture(QSize size) {
  if (!m->open || size.isEmpty()) return nullptr;
  if (!m->MakeShm(size.width(), size.height())) {
    m->open = false;
    return nullptr;
  }
  return &m->picture;
}

bool WindowPainter::Put() {
  if (!m->open || !m->shared) return false;
  TakeLastError();
  XShmPutImage(m->display, m->window, m->gc, m->shared, 0, 0, 0, 0, static_cast<unsigned>(m->shared->width),
               static_cast<unsigned>(m->shared->height), False);
  // The next picture is drawn into the same memory: wait until it was read.
  XSync(m->display, False);
  return TakeLastError() == 0;
}

}  // namespace kz::x11
