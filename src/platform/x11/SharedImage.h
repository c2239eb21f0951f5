// X11 images in shared memory (MIT-SHM), for the screen grabber and the
// window painter. Includes Xlib: include it after Qt's headers.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

namespace kz::x11 {

// A w x h image of visual and depth over a private segment (0600, marked for
// removal at once: it goes with the last detach, even if this process is
// killed), attached to the display; null when the system or the server
// refuses it (seg is then cleared).
XImage* AttachSharedImage(Display* display, Visual* visual, int depth, int w, int h, bool readOnly,
                          XShmSegmentInfo& seg);
// Detaches and frees what AttachSharedImage made; image becomes null.
void DetachSharedImage(Display* display, XImage*& image, XShmSegmentInfo& seg);

}  // namespace kz::x11
