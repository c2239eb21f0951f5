/*
 * Lists the windows of the X11 session with their title, process, rectangle and state, and picks
 * out those a user can sensibly share. Enumeration opens its own display connection for one pass,
 * reads each window's properties through the two property helpers and only sets flags. The filter
 * then judges those flags without touching X, so it can run on made-up lists. Nothing is kept
 * between calls.
 */
#include "components/screenshare/X11Windows.h"

#include <QFile>

#include "platform/core/Log.h"
#include "platform/x11/ScreenGrabber.h"

// X11 last: its macros (Status, Bool, None) clash with Qt's headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace kz::screenshare {

// Keeps the order of the input. The main window is exempt from the owner test only; it still needs
// a title, a readable process name and a visible, ordinary window.
std::vector<X11WindowInfo> FilterShareWindows(const std::vector<X11WindowInfo>& all, HWND32 mainWindow) {
  std::vector<X11WindowInfo> out;
  for (const X11WindowInfo& w : all) {
    if (!w.mapped || w.hidden) continue;
    if (w.toolWindow) continue;
    if (w.hasOwner && w.window != mainWindow) continue;
    if (w.title.isEmpty()) continue;
    // Tested after the cheaper exclusions, so the log names only windows that passed those.
    if (w.processName.isEmpty()) {
      LOG_DEBUG("window 0x%x of process %u: process name not readable", w.window, w.processId);
      continue;
    }
    if (w.desktopOrDock) continue;
    out.push_back(w);
  }
  return out;
}

namespace {

// Closes the connection on every way out of the enumeration, including the early return, where the
// pointer is null.
struct DisplayCloser {
  Display* d;
  ~DisplayCloser() {
    if (d) XCloseDisplay(d);
  }
};

// A property as a list of 32-bit items (longs on the client side).
std::vector<unsigned long> LongProperty(Display* d, Window w, Atom prop, Atom type) {
  std::vector<unsigned long> out;
  Atom actual = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // The length counts 32-bit units, so at most the first 4096 items are read. A missing property
  // or one of another type yields an empty list.
  if (XGetWindowProperty(d, w, prop, 0, 4096, False, type, &actual, &format, &count, &after, &data) == Success &&
      data != nullptr && format == 32) {
    // Xlib hands out format 32 data as an array of longs, 8 bytes each on 64-bit Linux, so reading
    // it as 32-bit integers would give wrong items.
    const auto* items = reinterpret_cast<const unsigned long*>(data);
    out.assign(items, items + count);
  }
  if (data) XFree(data);
  return out;
}

// Empty when the property is missing or not of the given type, which lets the caller fall back to
// the older window name.
QString TextProperty(Display* d, Window w, Atom prop, Atom type) {
  Atom actual = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  QString text;
  // Titles are cut at 509 characters by the list; 2 KiB of bytes is plenty.
  if (XGetWindowProperty(d, w, prop, 0, 512, False, type, &actual, &format, &count, &after, &data) == Success &&
      data != nullptr && format == 8) {
    text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<int>(count));
  }
  if (data) XFree(data);
  return text;
}

// The process's command name: read, never opened as a process.
QString ProcessName(DWORD pid) {
  if (pid == 0) return {};
  QFile f(QStringLiteral("/proc/%1/comm").arg(pid));
  if (!f.open(QIODevice::ReadOnly)) return {};
  // The kernel ends the name with a newline, which trimmed() removes; it also cuts the names of
  // ordinary processes to 15 characters.
  return QString::fromUtf8(f.read(64)).trimmed();
}

}  // namespace

// Returns windows unfiltered, minimized ones and docks included; the list is empty when no display
// can be opened.
std::vector<X11WindowInfo> EnumerateX11Windows() {
  std::vector<X11WindowInfo> out;
  DisplayCloser dc{x11::OpenDisplay()};
  Display* d = dc.d;
  if (!d) return out;
  const Window root = DefaultRootWindow(d);
  const Atom clientList = XInternAtom(d, "_NET_CLIENT_LIST", False);
  const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
  const Atom netName = XInternAtom(d, "_NET_WM_NAME", False);
  const Atom netPid = XInternAtom(d, "_NET_WM_PID", False);
  const Atom netState = XInternAtom(d, "_NET_WM_STATE", False);
  const Atom stateHidden = XInternAtom(d, "_NET_WM_STATE_HIDDEN", False);
  const Atom netType = XInternAtom(d, "_NET_WM_WINDOW_TYPE", False);
  auto typeAtom = [&](const char* name) { return XInternAtom(d, name, False); };
  const Atom typeDesktop = typeAtom("_NET_WM_WINDOW_TYPE_DESKTOP");
  const Atom typeDock = typeAtom("_NET_WM_WINDOW_TYPE_DOCK");
  const Atom toolTypes[] = {typeAtom("_NET_WM_WINDOW_TYPE_UTILITY"), typeAtom("_NET_WM_WINDOW_TYPE_TOOLBAR"),
                            typeAtom("_NET_WM_WINDOW_TYPE_MENU"), typeAtom("_NET_WM_WINDOW_TYPE_SPLASH"),
                            typeAtom("_NET_WM_WINDOW_TYPE_NOTIFICATION"),
                            typeAtom("_NET_WM_WINDOW_TYPE_DROPDOWN_MENU"),
                            typeAtom("_NET_WM_WINDOW_TYPE_POPUP_MENU"), typeAtom("_NET_WM_WINDOW_TYPE_TOOLTIP")};

  std::vector<unsigned long> windows = LongProperty(d, root, clientList, XA_WINDOW);
  if (windows.empty()) {
    // No window manager: the top-level children of the root stand for its list.
    Window r = 0, parent = 0, *children = nullptr;
    unsigned int n = 0;
    if (XQueryTree(d, root, &r, &parent, &children, &n) && children) {
      windows.assign(children, children + n);
      XFree(children);
    }
  }
  for (unsigned long id : windows) {
    const Window w = static_cast<Window>(id);
    XWindowAttributes attr{};
    // A window may close after the list was read; one whose attributes can't be fetched is
    // skipped.
    if (!XGetWindowAttributes(d, w, &attr)) continue;
    // Input-only windows have no pixels, so there is nothing to share.
    if (attr.c_class == InputOnly) continue;
    X11WindowInfo info;
    info.window = static_cast<HWND32>(w);
    // IsViewable also requires every ancestor to be mapped, so a mapped window inside an unmapped
    // frame counts as not mapped.
    info.mapped = attr.map_state == IsViewable;
    int x = 0, y = 0;
    Window child = 0;
    // The position in attr is relative to the parent, often the window manager's frame.
    // Translating the window's own origin gives root coordinates: a client at (4, 24) in a
    // borderless frame at (100, 50) yields (104, 74).
    XTranslateCoordinates(d, w, root, 0, 0, &x, &y, &child);
    info.rect = QRect(x, y, attr.width, attr.height);
    info.title = TextProperty(d, w, netName, utf8);
    if (info.title.isEmpty()) {
      char* name = nullptr;
      if (XFetchName(d, w, &name) && name) info.title = QString::fromLocal8Bit(name);
      if (name) XFree(name);
    }
    info.title = info.title.left(509);
    const auto pid = LongProperty(d, w, netPid, XA_CARDINAL);
    if (!pid.empty()) info.processId = static_cast<DWORD>(pid.front());
    info.processName = ProcessName(info.processId);
    for (unsigned long s : LongProperty(d, w, netState, XA_ATOM)) {
      if (s == stateHidden) info.hidden = true;
    }
    // The property may list several types in order of preference. One match anywhere is enough, so
    // a window listing utility first and normal second is still a tool window.
    for (unsigned long t : LongProperty(d, w, netType, XA_ATOM)) {
      if (t == typeDesktop || t == typeDock) info.desktopOrDock = true;
      for (Atom tool : toolTypes) {
        if (t == tool) info.toolWindow = true;
      }
    }
    Window owner = 0;
    // A transient hint naming the root stands for no particular owner, so such a window counts as
    // unowned and stays shareable.
    info.hasOwner = XGetTransientForHint(d, w, &owner) && owner != 0 && owner != root;
    out.push_back(std::move(info));
  }
  return out;
}

}  // namespace kz::screenshare
