#include "platform/x11/StartState.h"

// After Qt's headers: Xlib's macros (Bool, Status) break them.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace kz::x11 {

void SetNormalStartState(Display* display, unsigned long window) {
  if (display == nullptr || window == 0) return;
  XWMHints* hints = XGetWMHints(display, window);
  if (hints == nullptr) return;
  if ((hints->flags & StateHint) != 0 && hints->initial_state != NormalState) {
    hints->initial_state = NormalState;
    XSetWMHints(display, window, hints);
    // Out before the toolkit's map request on the same connection.
    XFlush(display);
  }
  XFree(hints);
}

}  // namespace kz::x11
