/*
 * Plays remote keyboard and pointer actions into an X11 display as XTest events. A key goes from
 * virtual-key code to keysym to the keycode of the server's current keyboard mapping, while
 * pointer actions are sent directly. The injecting methods first ask IsOpen and do nothing without
 * a display or the extension, and they flush after each event.
 */
#include "components/screenshare/XTestInput.h"


#include "components/screenshare/X11Windows.h"
#include "platform/core/Log.h"
#include "platform/x11/ScreenGrabber.h"

// X11 last: its macros (Status, Bool, None) clash with Qt's headers.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace kz::screenshare {

namespace {

struct VkKeysym {
  int vk;
  unsigned long keysym;
};

// Virtual keys that are not letters or digits.
constexpr VkKeysym kKeys[] = {
    {0x08, XK_BackSpace}, {0x09, XK_Tab},       {0x0D, XK_Return},    {0x10, XK_Shift_L},  {0x11, XK_Control_L},
    {0x12, XK_Alt_L},     {0x13, XK_Pause},     {0x14, XK_Caps_Lock}, {0x1B, XK_Escape},   {0x20, XK_space},
    {0x21, XK_Prior},     {0x22, XK_Next},      {0x23, XK_End},       {0x24, XK_Home},     {0x25, XK_Left},
    {0x26, XK_Up},        {0x27, XK_Right},     {0x28, XK_Down},      {0x2C, XK_Print},    {0x2D, XK_Insert},
    {0x2E, XK_Delete},    {0x5B, XK_Super_L},   {0x5C, XK_Super_R},   {0x5D, XK_Menu},     {0x60, XK_KP_0},
    {0x61, XK_KP_1},      {0x62, XK_KP_2},      {0x63, XK_KP_3},      {0x64, XK_KP_4},     {0x65, XK_KP_5},
    {0x66, XK_KP_6},      {0x67, XK_KP_7},      {0x68, XK_KP_8},      {0x69, XK_KP_9},     {0x6A, XK_KP_Multiply},
    {0x6B, XK_KP_Add},    {0x6D, XK_KP_Subtract}, {0x6E, XK_KP_Decimal}, {0x6F, XK_KP_Divide}, {0x90, XK_Num_Lock},
    {0x91, XK_Scroll_Lock}, {0xA0, XK_Shift_L}, {0xA1, XK_Shift_R},   {0xA2, XK_Control_L}, {0xA3, XK_Control_R},
    {0xA4, XK_Alt_L},     {0xA5, XK_Alt_R},     {0xBA, XK_semicolon}, {0xBB, XK_equal},    {0xBC, XK_comma},
    {0xBD, XK_minus},     {0xBE, XK_period},    {0xBF, XK_slash},     {0xC0, XK_grave},    {0xDB, XK_bracketleft},
    {0xDC, XK_backslash}, {0xDD, XK_bracketright}, {0xDE, XK_apostrophe},
};

}  // namespace

// Letters map to the lower-case keysym, since Shift arrives as a key of its own: 0x43 ('C') gives
// XK_a + 2, which is XK_c. Digits and function keys are computed the same way, so 0x74 gives
// XK_F5; the rest is searched in the table.
unsigned long VirtualKeyToKeysym(int vk) {
  if (vk >= 'A' && vk <= 'Z') return XK_a + static_cast<unsigned long>(vk - 'A');
  if (vk >= '0' && vk <= '9') return XK_0 + static_cast<unsigned long>(vk - '0');
  if (vk >= 0x70 && vk <= 0x87) return XK_F1 + static_cast<unsigned long>(vk - 0x70);  // F1..F24
  for (const VkKeysym& k : kKeys) {
    if (k.vk == vk) return k.keysym;
  }
  return 0;
}

struct XTestInput::Impl {
  Display* display = nullptr;
  bool xtest = false;
};

XTestInput::XTestInput() : m(std::make_unique<Impl>()) {
  m->display = x11::OpenDisplay();
  if (!m->display) return;
  int ev = 0, err = 0, major = 0, minor = 0;
  m->xtest = XTestQueryExtension(m->display, &ev, &err, &major, &minor);
  if (!m->xtest) LOG_WARN("the X server has no XTest: remote input is not injected");
}

XTestInput::~XTestInput() {
  if (m->display) XCloseDisplay(m->display);
}

// The connection stays open when XTest is missing, so a display alone is not enough.
bool XTestInput::IsOpen() const { return m->display != nullptr && m->xtest; }

bool XTestInput::Key(int vk, bool down) {
  if (!IsOpen()) return false;
  const unsigned long sym = VirtualKeyToKeysym(vk);
  if (sym == 0) return false;
  const KeyCode code = XKeysymToKeycode(m->display, sym);
  // The keysym may be known and still sit on no key of the current mapping; keycode 0 says so and
  // cannot be injected.
  if (code == 0) return false;
  XTestFakeKeyEvent(m->display, code, down ? True : False, CurrentTime);
  // Nothing here waits for a reply, so without the flush the event could stay in Xlib's output
  // buffer until some later request.
  XFlush(m->display);
  return true;
}

void XTestInput::MoveTo(QPoint p) {
  if (!IsOpen()) return;
  XTestFakeMotionEvent(m->display, DefaultScreen(m->display), p.x(), p.y(), CurrentTime);
  XFlush(m->display);
}

void XTestInput::Button(int button, bool down) {
  if (!IsOpen()) return;
  XTestFakeButtonEvent(m->display, static_cast<unsigned>(button), down ? True : False, CurrentTime);
  XFlush(m->display);
}

// One call is one wheel step, so the press needs its matching release, or the server would go on
// seeing the button as held.
void XTestInput::Wheel(bool forward) {
  // X reports a wheel step as a click of button 4 (away from the user) or 5.
  Button(forward ? 4 : 5, true);
  Button(forward ? 4 : 5, false);
}

}  // namespace kz::screenshare
