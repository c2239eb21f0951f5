/* Sets the desktop's background as desktop setters (Esetroot, feh) do: a
 * pixmap of the screen's size, red on its left half and lime on its right,
 * becomes the root window's background and is published in _XROOTPMAP_ID and
 * ESETROOT_PMAP_ID; the pixmap outlives this program.
 * Usage: kz_desktop_background (on $DISPLAY) */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <stdio.h>

int main(void) {
  Display* d = XOpenDisplay(NULL);
  if (d == NULL) {
    fprintf(stderr, "no display\n");
    return 1;
  }
  const int screen = DefaultScreen(d);
  const Window root = RootWindow(d, screen);
  const unsigned w = (unsigned)DisplayWidth(d, screen), h = (unsigned)DisplayHeight(d, screen);
  XSetCloseDownMode(d, RetainPermanent);
  Pixmap pm = XCreatePixmap(d, root, w, h, (unsigned)DefaultDepth(d, screen));
  GC gc = XCreateGC(d, pm, 0, NULL);
  XSetForeground(d, gc, 0xff0000);
  XFillRectangle(d, pm, gc, 0, 0, w / 2, h);
  XSetForeground(d, gc, 0x00ff00);
  XFillRectangle(d, pm, gc, (int)(w / 2), 0, w - w / 2, h);
  XFreeGC(d, gc);
  XSetWindowBackgroundPixmap(d, root, pm);
  XClearWindow(d, root);
  const char* names[] = {"_XROOTPMAP_ID", "ESETROOT_PMAP_ID"};
  for (int i = 0; i < 2; ++i)
    XChangeProperty(d, root, XInternAtom(d, names[i], False), XA_PIXMAP, 32, PropModeReplace,
                    (const unsigned char*)&pm, 1);
  XCloseDisplay(d);
  return 0;
}
