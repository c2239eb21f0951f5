// The state an X11 window asks for when it is mapped (WM_HINTS initial_state).
#pragma once

typedef struct _XDisplay Display;

namespace kz::x11 {

// Makes a window that is mapped again start in the normal state. A toolkit
// that minimised the window leaves its start state at iconic; when the window
// manager restores it (a task bar), nothing sets it back, and hiding and
// showing the window again would bring it back minimised. Other hints stay.
void SetNormalStartState(Display* display, unsigned long window);

}  // namespace kz::x11
