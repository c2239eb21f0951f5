// The top-level windows a user may share: read from the window manager's
// client list (EWMH) of an X11 display, then filtered. Reading a window's
// process goes no further than its name in /proc; no process is opened.
#pragma once

#include <QRect>
#include <QString>
#include <vector>

#include "platform/core/WinTypes.h"

namespace kz::screenshare {

struct X11WindowInfo {
  HWND32 window = 0;
  DWORD processId = 0;
  QString title;
  QString processName;    // empty when it could not be read
  bool mapped = true;      // viewable
  bool hidden = false;     // _NET_WM_STATE_HIDDEN (minimised)
  bool toolWindow = false; // utility, toolbar, menu, splash, notification
  bool desktopOrDock = false;
  bool hasOwner = false;   // WM_TRANSIENT_FOR another window
  QRect rect;              // on the root window
};

// The windows offered for sharing, in the list's order: mapped, not hidden,
// not tool windows, no owner (the client's own main window excepted), a title,
// a readable process name, and not the desktop or a dock.
std::vector<X11WindowInfo> FilterShareWindows(const std::vector<X11WindowInfo>& all, HWND32 mainWindow);

// The client list of the display in $DISPLAY (empty without a display or a
// window manager's list; then every mapped top-level child of the root).
std::vector<X11WindowInfo> EnumerateX11Windows();

}  // namespace kz::screenshare
