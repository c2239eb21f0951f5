/*
 * Draws pictures into an existing window over a display connection of its own, through one 32-bit
 * image in shared memory. The constructor settles whether server and window allow it; Picture then
 * hands out a QImage laid over the segment, and Put has the server copy that to the window. The
 * segment is kept while the size stays. Once it can't be made, the painter closes for good, and
 * Picture gives null and Put false.
 */
#include "platform/x11/WindowPainter.h"

#include "platform/core/Log.h"
#include "platform/x11/ScreenGrabber.h"

// X11 last: its macros (Status, Bool, None) clash with Qt's headers.
#include "platform/x11/SharedImage.h"

namespace kz::x11 {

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

  // The QImage goes first, as it only points into the segment about to be unmapped. Without an
  // image this does nothing.
  void FreeShm() {
    picture = QImage();
    DetachSharedImage(display, shared, seg);
  }

  bool MakeShm(int w, int h) {
    // The same size keeps the segment and its pixels; going from 640x480 to 640x360 makes a new
    // one and loses them.
    if (shared && shared->width == w && shared->height == h) return true;
    FreeShm();
    shared = AttachSharedImage(display, visual, depth, w, h, true, seg);
    if (!shared) return false;
    // Pictures are drawn as 32-bit RGB: a server that wants another layout keeps the toolkit's painting.
    if (shared->bits_per_pixel != 32 || shared->red_mask != 0xff0000 || shared->green_mask != 0xff00 ||
        shared->blue_mask != 0xff) {
      DetachSharedImage(display, shared, seg);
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
  // A failed attribute query leaves depth at 0, so it is refused here and logged as such.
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
  // The image and the GC need the connection, so it closes last.
  if (!m->display) return;
  m->FreeShm();
  if (m->gc) XFreeGC(m->display, m->gc);
  XCloseDisplay(m->display);
}

bool WindowPainter::IsOpen() const {
  return m->open;
}

// A deep copy, which outlives the segment; null before the first Picture.
QImage WindowPainter::Copy() const {
  return m->picture.copy();
}

QImage* WindowPainter::Picture(QSize size) {
  if (!m->open || size.isEmpty()) return nullptr;
  if (!m->MakeShm(size.width(), size.height())) {
    // Later calls return at once instead of trying a refused segment for every picture.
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
