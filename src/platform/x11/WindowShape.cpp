/*
 * Turns Qt rectangles into SHAPE requests and runs an input-only X window whose left-button events
 * reach a callback. SetWindowShape makes the shape changes, the catcher's own included, on the
 * connection it is given. PointerCatcher creates its window at the first usable Show and keeps it
 * through Hide until destruction; meanwhile Qt passes native events to nativeEventFilter, which
 * picks out those of that window. Requests are flushed after each group, since Xlib may otherwise
 * hold them in its buffer.
 */
#include "platform/x11/WindowShape.h"

#include <QCoreApplication>

#include "platform/core/Log.h"

// After Qt's headers: Xlib's macros (Bool, Status) break them.
#include <X11/Xlib.h>
#include <X11/cursorfont.h>
#include <X11/extensions/shape.h>
#include <xcb/xcb.h>

namespace kz::x11 {
namespace {

// XRectangle has 16-bit fields, so positions must fit a short and sizes an unsigned short. Empty
// rectangles are dropped, so an empty result tells the caller that there is nothing to add.
std::vector<XRectangle> ToXRects(const std::vector<QRect>& rects) {
  std::vector<XRectangle> out;
  out.reserve(rects.size());
  for (const QRect& r : rects) {
    if (r.isEmpty()) continue;
    out.push_back({static_cast<short>(r.x()), static_cast<short>(r.y()),
                   static_cast<unsigned short>(r.width()), static_cast<unsigned short>(r.height())});
  }
  return out;
}

}  // namespace

bool HasShape(Display* display) {
  int event = 0, error = 0, major = 0, minor = 0;
  if (display == nullptr || !XShapeQueryExtension(display, &event, &error)) return false;
  // Input shapes came with 1.1.
  return XShapeQueryVersion(display, &major, &minor) && (major > 1 || (major == 1 && minor >= 1));
}

void SetWindowShape(Display* display, unsigned long window, ShapeKind kind, const std::vector<QRect>& rects,
                    bool add) {
  // Window 0 is a no-op, which lets SetInput be called before the first Show.
  if (display == nullptr || window == 0) return;
  std::vector<XRectangle> x = ToXRects(rects);
  if (add && x.empty()) return;
  // An empty list with ShapeSet leaves nothing of the window: what is meant.
  XShapeCombineRectangles(display, window, kind == ShapeKind::Visible ? ShapeBounding : ShapeInput, 0, 0,
                          x.data(), static_cast<int>(x.size()), add ? ShapeUnion : ShapeSet, Unsorted);
  XFlush(display);
}

PointerCatcher::PointerCatcher(Display* display, std::function<void(Action, QPoint)> handler)
    : m_display(display), m_handler(std::move(handler)) {
  if (QCoreApplication::instance() != nullptr) QCoreApplication::instance()->installNativeEventFilter(this);
}

PointerCatcher::~PointerCatcher() {
  // The display is the GUI's: it closes with the application.
  if (QCoreApplication::instance() == nullptr) return;
  QCoreApplication::instance()->removeNativeEventFilter(this);
  if (m_display == nullptr) return;
  if (m_window != 0) XDestroyWindow(m_display, m_window);
  if (m_cursor != 0) XFreeCursor(m_display, m_cursor);
  XFlush(m_display);
}

void PointerCatcher::Show(const QRect& area, unsigned long above, const std::vector<QRect>& input) {
  if (m_display == nullptr || area.isEmpty()) return;
  // The window is made once and afterwards only moved and resized, so its id stays the same from
  // one Show to the next.
  if (m_window == 0) {
    if (m_cursor == 0) m_cursor = XCreateFontCursor(m_display, XC_crosshair);
    XSetWindowAttributes a{};
    // Kept out of the window manager's hands, like the board above it.
    a.override_redirect = True;
    a.event_mask = ButtonPressMask | ButtonReleaseMask | Button1MotionMask;
    a.cursor = m_cursor;
    m_window = XCreateWindow(m_display, DefaultRootWindow(m_display), area.x(), area.y(),
                             static_cast<unsigned>(area.width()), static_cast<unsigned>(area.height()), 0, 0,
                             InputOnly, CopyFromParent, CWOverrideRedirect | CWEventMask | CWCursor, &a);
  } else {
    XMoveResizeWindow(m_display, m_window, area.x(), area.y(), static_cast<unsigned>(area.width()),
                      static_cast<unsigned>(area.height()));
  }
  // Shaped before it is mapped: a new window takes input over its full rectangle, so the other
  // order would catch the pointer everywhere for a moment.
  SetWindowShape(m_display, m_window, ShapeKind::Input, input);
  XMapWindow(m_display, m_window);
  // The server accepts a sibling only under the same parent, so above must be a child of the root
  // window, as this one is.
  if (above != 0) {
    XWindowChanges c{};
    c.sibling = above;
    c.stack_mode = Below;
    XConfigureWindow(m_display, m_window, CWSibling | CWStackMode, &c);
  }
  XFlush(m_display);
}

void PointerCatcher::SetInput(const std::vector<QRect>& input) {
  SetWindowShape(m_display, m_window, ShapeKind::Input, input);
}

void PointerCatcher::Hide() {
  if (m_display == nullptr || m_window == 0) return;
  XUnmapWindow(m_display, m_window);
  XFlush(m_display);
}

bool PointerCatcher::nativeEventFilter(const QByteArray& type, void* message, qintptr*) {
  if (m_window == 0 || type != "xcb_generic_event_t" || message == nullptr) return false;
  const auto* e = static_cast<const xcb_generic_event_t*>(message);
  // Core button and motion events share one layout.
  const uint8_t kind = e->response_type & 0x7f;
  // The mask took off the top bit, which marks events sent by a client through SendEvent, so those
  // are handled like the server's own.
  if (kind != XCB_BUTTON_PRESS && kind != XCB_BUTTON_RELEASE && kind != XCB_MOTION_NOTIFY) return false;
  const auto* b = static_cast<const xcb_button_press_event_t*>(message);
  if (b->event != m_window) return false;
  const QPoint at(b->root_x, b->root_y);
  if (kind == XCB_MOTION_NOTIFY) {
    if (b->state & XCB_BUTTON_MASK_1) m_handler(MOVE, at);
  } else if (b->detail == 1) {
    m_handler(kind == XCB_BUTTON_PRESS ? PRESS : RELEASE, at);
  }
  // Other buttons on this window end here too, without a call of the handler; returning true keeps
  // Qt from processing the event.
  return true;
}

}  // namespace kz::x11
