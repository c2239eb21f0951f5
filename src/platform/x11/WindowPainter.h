// Draws pictures into one X11 window through shared memory (MIT-SHM) and a
// display connection of its own, so that a thread other than the GUI's can
// show video without the toolkit's paint and its round trip per picture.
// One thread at a time; the owner locks. Each put waits until the server has
// read the picture, so the next one can be drawn into the same memory.
#pragma once

#include <QImage>
#include <QSize>
#include <memory>
#include <string>

typedef struct _XDisplay Display;

namespace kz::x11 {

// The name of the display a connection is to ("" for none), for a
// connection of one's own to the same display.
std::string DisplayNameOf(Display* display);

class WindowPainter {
 public:
  // Opens the connection (to display; "" for $DISPLAY) and learns the window's depth; IsOpen
  // tells whether pictures can be put (no display, no MIT-SHM or a window
  // that is not 24 or 32 bits deep: no).
  WindowPainter(unsigned long window, const std::string& display);
  ~WindowPainter();
  WindowPainter(const WindowPainter&) = delete;
  WindowPainter& operator=(const WindowPainter&) = delete;

  bool IsOpen() const;
  // The picture to draw into, of size (RGB32 over the shared memory; it stays
  // valid until the next call); null when no memory can be had.
  QImage* Picture(QSize size);
  // A copy of the picture last drawn (null before the first).
  QImage Copy() const;
  // Puts the picture at the window's origin; false when the server refused
  // it (the window gone, a picture of another format).
  bool Put();

 private:
  struct Impl;
  std::unique_ptr<Impl> m;
};

}  // namespace kz::x11
