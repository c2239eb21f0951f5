// Windows that a window manager iconified along with their owner.
//
// A window manager that iconifies a window iconifies the windows it owns (on
// X11 its transients) with it, and the toolkit then keeps "minimised" as their
// state. One of them that the program hides meanwhile keeps that state while
// hidden; shown again, it asks the window manager to start it iconified, and
// the window manager iconifies its owner with it: a meeting window restored
// from the task bar went away again at once, each time.
#pragma once

namespace kz::wnd {

// Once per program, after the application object: a window owned by another
// that the program hides while it is iconified forgets that state once the
// window manager has let it go, so that it is shown again as an ordinary
// window. Nothing off X11.
void InstallIconicStateRepair();

}  // namespace kz::wnd
