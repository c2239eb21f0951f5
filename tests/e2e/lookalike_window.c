/* A window that passes for one of a client's: it carries the client's process
 * id (_NET_WM_PID, set before it is mapped, so the window watcher and
 * xdotool's --pid take it for the client's), a name and, when given, an X
 * window role (WM_WINDOW_ROLE, as a client's window carries one), has the
 * given size and place, stands outside any window manager's frames as the
 * client's tips do, and lies at the bottom of the stack, where a search of the window tree
 * (xdotool's) meets it first. Its id (decimal) on the output once it is
 * mapped; SIGUSR1 puts it at the bottom again and writes "lowered"; it stays
 * until the program is ended.
 * Usage: kz_lookalike PID WIDTH HEIGHT X Y NAME [ROLE] (on $DISPLAY) */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static volatile sig_atomic_t lower_asked;
static void ask_lower(int sig) {
  (void)sig;
  lower_asked = 1;
}

int main(int argc, char** argv) {
  if (argc != 7 && argc != 8) {
    fprintf(stderr, "usage: kz_lookalike PID WIDTH HEIGHT X Y NAME [ROLE]\n");
    return 2;
  }
  const unsigned long pid = strtoul(argv[1], NULL, 10);
  const unsigned width = (unsigned)atoi(argv[2]), height = (unsigned)atoi(argv[3]);
  Display* d = XOpenDisplay(NULL);
  if (d == NULL) {
    fprintf(stderr, "no display\n");
    return 1;
  }
  const int screen = DefaultScreen(d);
  XSetWindowAttributes a;
  a.override_redirect = True;
  a.background_pixel = 0x808080;
  const Window w = XCreateWindow(d, RootWindow(d, screen), atoi(argv[4]), atoi(argv[5]), width, height, 0,
                                 CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
  XChangeProperty(d, w, XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                  (const unsigned char*)&pid, 1);
  XStoreName(d, w, argv[6]);
  if (argc == 8)
    XChangeProperty(d, w, XInternAtom(d, "WM_WINDOW_ROLE", False), XA_STRING, 8, PropModeReplace,
                    (const unsigned char*)argv[7], (int)strlen(argv[7]));
  sigset_t usr1, others;
  sigemptyset(&usr1);
  sigaddset(&usr1, SIGUSR1);
  sigprocmask(SIG_BLOCK, &usr1, &others);
  signal(SIGUSR1, ask_lower);
  XMapWindow(d, w);
  XLowerWindow(d, w);
  XSync(d, False);
  printf("%lu\n", (unsigned long)w);
  fflush(stdout);
  for (;;) {
    sigsuspend(&others);
    if (!lower_asked) continue;
    lower_asked = 0;
    XLowerWindow(d, w);
    XSync(d, False);
    printf("lowered\n");
    fflush(stdout);
  }
}
