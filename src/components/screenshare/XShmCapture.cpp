/*
 * Copies a rectangle of the root window into client memory, through a shared-memory image when the
 * server and the screen depth allow it, through XGetImage otherwise. The constructor opens the
 * display and settles the screen rectangle and the method; Grab then clips the request, reuses or
 * rebuilds the image and hands out a pointer into it. That memory stays owned by the object, so
 * the pointer ends with the next Grab or with the capture itself.
 */
#include "components/screenshare/XShmCapture.h"


#include "components/screenshare/X11Windows.h"
#include "platform/core/Log.h"

// X11 last: its macros (Status, Bool, None) clash with Qt's headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

namespace kz::screenshare {

struct XShmCapture::Impl {
  Display* display = nullptr;
  Window root = 0;
  QRect screen;
  bool shm = false;
  XImage* image = nullptr;  // shared image of the current size
  XShmSegmentInfo seg{};
  XImage* plain = nullptr;  // last XGetImage result

  // The server is detached first, and XSync waits until it has done so before the mapping goes.
  // XDestroyImage frees just the structure of a shared image, so the pixels need their own shmdt.
  void FreeShm() {
    if (!image) return;
    XShmDetach(display, &seg);
    XSync(display, False);
    XDestroyImage(image);
    shmdt(seg.shmaddr);
    image = nullptr;
    seg = {};
  }
  bool MakeShm(int w, int h) {
    if (image && image->width == w && image->height == h) return true;
    FreeShm();
    const int screenNo = DefaultScreen(display);
    image = XShmCreateImage(display, DefaultVisual(display, screenNo), DefaultDepth(display, screenNo), ZPixmap,
                            nullptr, &seg, static_cast<unsigned>(w), static_cast<unsigned>(h));
    if (!image) return false;
    // Private, 0600, and marked for removal at once: it goes with the last detach.
    seg.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(image->bytes_per_line) * image->height, IPC_CREAT | 0600);
    if (seg.shmid < 0) {
      XDestroyImage(image);
      image = nullptr;
      return false;
    }
    seg.shmaddr = image->data = static_cast<char*>(shmat(seg.shmid, nullptr, 0));
    seg.readOnly = False;
    const bool attached = seg.shmaddr != reinterpret_cast<char*>(-1) && XShmAttach(display, &seg);
    // The server must have handled the attach before the segment is marked for removal below, or
    // it could find the id already gone.
    XSync(display, False);
    shmctl(seg.shmid, IPC_RMID, nullptr);
    if (!attached) {
      if (seg.shmaddr != reinterpret_cast<char*>(-1)) shmdt(seg.shmaddr);
      image->data = nullptr;
      XDestroyImage(image);
      image = nullptr;
      return false;
    }
    return true;
  }
};

XShmCapture::XShmCapture() : m(std::make_unique<Impl>()) {
  m->display = OpenX11Display();
  if (!m->display) return;
  m->root = DefaultRootWindow(m->display);
  XWindowAttributes attr{};
  XGetWindowAttributes(m->display, m->root, &attr);
  m->screen = QRect(0, 0, attr.width, attr.height);
  m->shm = XShmQueryExtension(m->display) && DefaultDepth(m->display, DefaultScreen(m->display)) >= 24;
  if (!m->shm) LOG_INFO("screen capture without XShm: XGetImage");
}

XShmCapture::~XShmCapture() {
  if (!m->display) return;
  m->FreeShm();
  if (m->plain) XDestroyImage(m->plain);
  XCloseDisplay(m->display);
}

bool XShmCapture::IsOpen() const { return m->display != nullptr; }
QRect XShmCapture::ScreenRect() const { return m->screen; }
QRect XShmCapture::WindowRect(HWND32 window) const { return X11WindowRect(m->display, window); }
bool XShmCapture::UsesShm() const { return m->shm; }

bool XShmCapture::Grab(const QRect& want, const std::uint8_t** data, int* stride, QRect* grabbed) {
  if (!m->display) return false;
  QRect r = want.intersected(m->screen);
  // The encoder works on even sizes.
  r.setWidth(r.width() & ~1);
  // Clearing the lowest bit rounds down: 1367x769 becomes 1366x768. An empty intersection fails
  // the size check that follows.
  r.setHeight(r.height() & ~1);
  if (r.width() < 2 || r.height() < 2) return false;
  // When the segment cannot be made, this frame falls through to XGetImage; m->shm stays set, so
  // the next frame tries again.
  if (m->shm && m->MakeShm(r.width(), r.height())) {
    if (!XShmGetImage(m->display, m->root, m->image, r.x(), r.y(), AllPlanes)) return false;
    *data = reinterpret_cast<const std::uint8_t*>(m->image->data);
    *stride = m->image->bytes_per_line;
    *grabbed = r;
    return m->image->bits_per_pixel == 32;
  }
  // Freeing the previous result here is what ends the life of the pointer handed out last time.
  if (m->plain) XDestroyImage(m->plain);
  m->plain = XGetImage(m->display, m->root, r.x(), r.y(), static_cast<unsigned>(r.width()),
                       static_cast<unsigned>(r.height()), AllPlanes, ZPixmap);
  if (!m->plain || m->plain->bits_per_pixel != 32) return false;
  *data = reinterpret_cast<const std::uint8_t*>(m->plain->data);
  *stride = m->plain->bytes_per_line;
  *grabbed = r;
  return true;
}

}  // namespace kz::screenshare
