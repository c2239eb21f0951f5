// Which window a top-level window belongs to, as the window system sees it.
#pragma once

class QWidget;

namespace kz::wnd {

// Makes a plain top-level window (or dialog) the dialog of its parent's window
// while it has a parent and owned is true, and a window of its own otherwise.
// On X11 a dialog names that window in WM_TRANSIENT_FOR: a window manager keeps
// it above its owner and minimises it with it, and window lists (the sharing
// set-up's) leave it out. A plain window with a parent tells the window system
// of no owner. Tool windows and pop-ups keep their kind.
void SetOwnedByParent(QWidget* w, bool owned = true);

}  // namespace kz::wnd

namespace kz::wnd {

// For an owner shown again after the program hid it (unmapped, mapped anew):
// its shown dialogs name it in WM_TRANSIENT_FOR once more and are raised above
// it, in the order they stood. A window manager (openbox) drops a dialog's tie
// to an owner it lets go and does not take it up when the owner comes back,
// so the owner's next raise (a click on it) would cover its dialogs for good.
// From then on the owner keeps its windows above it: once the window manager
// has it on the screen again (its first exposure) they are tied and raised
// anew (a window shown before that, as the status bar's strip is shown with
// the meeting window's children, was tied to nothing), and a window of it
// shown later is tied anew and raised if it stands below the owner.
void ReclaimOwnedWindows(QWidget* owner);

}  // namespace kz::wnd
