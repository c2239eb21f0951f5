// Watches one X display for the roads: every change of a program window's
// place, size or visibility, as the X server reports it, one line each:
//   MILLISECONDS WINDOW PID SHOWN X Y WIDTH HEIGHT ROLE
// (WINDOW and PID in decimal, SHOWN 1 while the window and all its parents are
// mapped, X and Y on the screen, ROLE the window's X window role, "-" for
// none or when the window went before it could be read). A program window is
// one that names its process (_NET_WM_PID), as xdotool's --pid finds them.
// The server queues its events for us, so a window that comes and goes
// between two looks of a road is still written down, with the geometry it
// had.
//
// Usage: kz_window_watch DISPLAY FILE  ("ready" is written once it watches)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

typedef struct {
  Window id, parent;
  int x, y, width, height, border, mapped;
  unsigned long pid;
  int pid_asked;
  // WM_WINDOW_ROLE, read when the window is learned of and, still unknown,
  // when it is mapped (a program sets it before it maps the window); a window
  // gone by then has none.
  char role[64];
  // The request whose answer its state was last read from: an event from
  // before it is already part of that state.
  unsigned long as_of;
  // What was written last: shown, x, y, width, height.
  int last[5];
} Tracked;

static Tracked* windows = NULL;
static size_t count = 0, capacity = 0;
static Window root;
static Atom pid_atom, role_atom;

static int ignore_errors(Display* display, XErrorEvent* error) {
  (void)display;
  (void)error;
  return 0;
}

static Tracked* find(Window id) {
  for (size_t i = 0; i < count; i++)
    if (windows[i].id == id) return &windows[i];
  return NULL;
}

static Tracked* add(Window id, Window parent, int x, int y, int width, int height, int border) {
  Tracked* t = find(id);
  if (t == NULL) {
    if (count == capacity) {
      capacity = capacity ? capacity * 2 : 256;
      windows = realloc(windows, capacity * sizeof *windows);
      if (windows == NULL) exit(1);
    }
    t = &windows[count++];
    memset(t, 0, sizeof *t);
    t->last[0] = -1;
  }
  t->id = id;
  t->parent = parent;
  t->x = x;
  t->y = y;
  t->width = width;
  t->height = height;
  t->border = border;
  return t;
}

// The window an event tells of, unless the event is older than its state.
static Tracked* current(Window id, const XEvent* e) {
  Tracked* t = find(id);
  return t != NULL && e->xany.serial >= t->as_of ? t : NULL;
}

static void forget(Window id) {
  for (size_t i = 0; i < count; i++) {
    if (windows[i].id != id) continue;
    windows[i] = windows[--count];
    return;
  }
}

static void ask_pid(Display* display, Tracked* t) {
  Atom type;
  int format;
  unsigned long items, after;
  unsigned char* data = NULL;
  if (XGetWindowProperty(display, t->id, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                         &data) == Success &&
      data != NULL) {
    if (type == XA_CARDINAL && format == 32 && items == 1) t->pid = *(unsigned long*)data;
    XFree(data);
  }
  t->pid_asked = 1;
}

// A role of spaces or of other than printable characters is written as "?".
static void ask_role(Display* display, Tracked* t) {
  Atom type;
  int format;
  unsigned long items, after;
  unsigned char* data = NULL;
  if (XGetWindowProperty(display, t->id, role_atom, 0, sizeof t->role / 4, False, AnyPropertyType, &type,
                         &format, &items, &after, &data) == Success &&
      data != NULL) {
    if (format == 8 && items > 0) {
      size_t n = items < sizeof t->role - 1 ? items : sizeof t->role - 1;
      for (size_t i = 0; i < n; i++) t->role[i] = data[i] > ' ' && data[i] < 127 ? (char)data[i] : '?';
      t->role[n] = 0;
    }
    XFree(data);
  }
}

// Shown when it and every parent up to the root are mapped; its place on the
// screen is the sum of the places inside each parent.
static int place_of(Tracked* t, int* x, int* y) {
  int shown = 1;
  *x = 0;
  *y = 0;
  for (Tracked* w = t; w != NULL;) {
    shown = shown && w->mapped;
    *x += w->x + (w == t ? 0 : w->border);
    *y += w->y + (w == t ? 0 : w->border);
    if (w->parent == root) return shown;
    w = find(w->parent);
  }
  return 0;  // a parent we do not know: not on the screen
}

static long long milliseconds(void) {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  return (long long)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

static void write_changes(FILE* out) {
  for (size_t i = 0; i < count; i++) {
    Tracked* t = &windows[i];
    if (t->pid == 0) continue;
    int x, y;
    const int shown = place_of(t, &x, &y);
    const int now[5] = {shown, x, y, t->width, t->height};
    if (memcmp(now, t->last, sizeof now) == 0) continue;
    // A window never shown is of no interest until it is.
    if (!shown && t->last[0] <= 0) {
      memcpy(t->last, now, sizeof now);
      continue;
    }
    memcpy(t->last, now, sizeof now);
    fprintf(out, "%lld %lu %lu %d %d %d %d %d %s\n", milliseconds(), (unsigned long)t->id, t->pid, shown, x, y,
            t->width, t->height, t->role[0] ? t->role : "-");
  }
  fflush(out);
}

// From the moment its events are asked for, a window's changes come as
// events; what happened to it before is read once, right after asking. Asked
// for on the window itself as well as on its parent: a window manager puts a
// new window into a frame it has just made, and maps it there, before a busy
// watcher has learned of the frame, whose own events would come too late.
// Events from before that reading, still queued, are older than what was read
// and are passed over.
static const long watched_events = StructureNotifyMask | SubstructureNotifyMask;
static void track(Display* display, Window id) {
  XSelectInput(display, id, watched_events);
  const unsigned long as_of = NextRequest(display);
  XWindowAttributes a;
  Window root_back, parent = None, *children = NULL;
  unsigned int n = 0;
  if (!XGetWindowAttributes(display, id, &a) ||
      !XQueryTree(display, id, &root_back, &parent, &children, &n)) {
    forget(id);  // gone already
    return;
  }
  Tracked* t = add(id, parent, a.x, a.y, a.width, a.height, a.border_width);
  t->mapped = a.map_state != IsUnmapped;
  t->as_of = as_of;
  ask_pid(display, t);
  ask_role(display, t);
  for (unsigned int i = 0; i < n; i++) track(display, children[i]);
  if (children) XFree(children);
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s DISPLAY FILE\n", argv[0]);
    return 2;
  }
  Display* display = XOpenDisplay(argv[1]);
  if (display == NULL) {
    fprintf(stderr, "cannot open display %s\n", argv[1]);
    return 1;
  }
  FILE* out = fopen(argv[2], "a");
  if (out == NULL) return 1;
  XSetErrorHandler(ignore_errors);
  root = DefaultRootWindow(display);
  pid_atom = XInternAtom(display, "_NET_WM_PID", False);
  role_atom = XInternAtom(display, "WM_WINDOW_ROLE", False);
  XSelectInput(display, root, SubstructureNotifyMask);
  Window root_back, parent_back, *children = NULL;
  unsigned int n = 0;
  if (XQueryTree(display, root, &root_back, &parent_back, &children, &n)) {
    for (unsigned int i = 0; i < n; i++) track(display, children[i]);
    if (children) XFree(children);
  }
  XSync(display, False);
  fprintf(out, "ready\n");
  write_changes(out);
  for (;;) {
    XEvent e;
    XNextEvent(display, &e);
    Tracked* t = NULL;
    switch (e.type) {
      case CreateNotify: {
        track(display, e.xcreatewindow.window);
        break;
      }
      case DestroyNotify:
        // Reported to the window and to its parent: forgotten once.
        forget(e.xdestroywindow.window);
        break;
      case MapNotify:
        t = current(e.xmap.window, &e);
        if (t) {
          t->mapped = 1;
          if (t->pid == 0) ask_pid(display, t);
          if (t->role[0] == 0) ask_role(display, t);
        }
        break;
      case UnmapNotify:
        t = current(e.xunmap.window, &e);
        if (t) t->mapped = 0;
        break;
      case ConfigureNotify: {
        const XConfigureEvent* c = &e.xconfigure;
        t = current(c->window, &e);
        if (t && !c->send_event) {
          t->x = c->x;
          t->y = c->y;
          t->width = c->width;
          t->height = c->height;
          t->border = c->border_width;
        }
        break;
      }
      case ReparentNotify: {
        const XReparentEvent* r = &e.xreparent;
        t = find(r->window);
        if (t && e.xany.serial < t->as_of) break;
        if (t) {
          t->parent = r->parent;
          t->x = r->x;
          t->y = r->y;
        } else {
          track(display, r->window);
        }
        break;
      }
      default:
        break;
    }
    write_changes(out);
  }
}
