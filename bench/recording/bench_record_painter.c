/* The moving picture of the client recording benchmark: a window at
 * WxH+X+Y whose 16 rectangles of 240x160 move and change colour 30 times a
 * second, as bench_recording paints its screen, so that the encoder has as
 * much to do as there.
 * Usage: bench_record_painter WxH+X+Y (on $DISPLAY, until ended) */
#include <X11/Xlib.h>
#include <stdio.h>
#include <time.h>

int main(int argc, char** argv) {
  int w = 0, h = 0, x = 0, y = 0;
  if (argc < 2 || sscanf(argv[1], "%dx%d+%d+%d", &w, &h, &x, &y) != 4 || w < 240 || h < 160) {
    fprintf(stderr, "usage: bench_record_painter WxH+X+Y\n");
    return 2;
  }
  Display* d = XOpenDisplay(NULL);
  if (d == NULL) return 1;
  XSetWindowAttributes a;
  a.override_redirect = True;
  a.background_pixel = 0x404040;
  Window win = XCreateWindow(d, DefaultRootWindow(d), x, y, (unsigned)w, (unsigned)h, 0, CopyFromParent,
                             InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
  XMapRaised(d, win);
  GC gc = XCreateGC(d, win, 0, NULL);
  const struct timespec frame = {0, 33000000};
  for (int t = 0;; ++t) {
    for (int i = 0; i < 16; ++i) {
      XSetForeground(d, gc, (unsigned long)((i * 0x101010 + t * 0x030507) & 0xFFFFFF));
      XFillRectangle(d, win, gc, (i * 120 + t * 9) % w, (i * 67 + t * 5) % h, 240, 160);
    }
    XFlush(d);
    nanosleep(&frame, NULL);
  }
}
