// Qt's headers (through the grabber's) before X11's: its macros (Status,
// Bool, None) clash with them.
#include "platform/x11/ScreenGrabber.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include "platform/x11/SharedImage.h"

namespace kz::x11 {

namespace {
// shmat reports failure with this value, not with null; a failed shmget is given it too, so one
// comparison covers both.
char* const kNoSegment = reinterpret_cast<char*>(-1);
}  // namespace

XImage* AttachSharedImage(Display* display, Visual* visual, int depth, int w, int h, bool readOnly,
                          XShmSegmentInfo& seg) {
  seg = {};
  XImage* image = XShmCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, nullptr, &seg,
                                  static_cast<unsigned>(w), static_cast<unsigned>(h));
  if (!image) return nullptr;
  seg.shmid =
      shmget(IPC_PRIVATE, static_cast<size_t>(image->bytes_per_line) * image->height, IPC_CREAT | 0600);
  seg.shmaddr = image->data = seg.shmid >= 0 ? static_cast<char*>(shmat(seg.shmid, nullptr, 0)) : kNoSegment;
  seg.readOnly = readOnly ? True : False;
  // Forgets older errors, so that the check below sees only what the attach caused.
  TakeLastError();
  const bool attached = seg.shmaddr != kNoSegment && XShmAttach(display, &seg);
  // XShmAttach only queues a request. The wait lets the server attach before the segment is marked
  // for removal, and brings in its refusal, if any, for TakeLastError.
  XSync(display, False);
  if (seg.shmid >= 0) shmctl(seg.shmid, IPC_RMID, nullptr);
  if (!attached || TakeLastError() != 0) {
    if (seg.shmaddr != kNoSegment) shmdt(seg.shmaddr);
    // XDestroyImage would free the data as heap memory, which a segment is not.
    image->data = nullptr;
    XDestroyImage(image);
    seg = {};
    return nullptr;
  }
  return image;
}

void DetachSharedImage(Display* display, XImage*& image, XShmSegmentInfo& seg) {
  if (!image) return;
  // The server lets go first, then this process unmaps; seg is cleared last because both steps
  // read it.
  XShmDetach(display, &seg);
  XSync(display, False);
  image->data = nullptr;  // the segment's, not the heap's
  XDestroyImage(image);
  shmdt(seg.shmaddr);
  image = nullptr;
  seg = {};
}

}  // namespace kz::x11
