// Reads pictures of an X11 screen: XShm when the server offers it (one shared
// segment reused while the size stays, no copy through the socket), plain
// XGetImage otherwise. Screen sharing and local recording both capture with
// it; each decides itself which rectangle it reads. One object per thread: it
// owns its display connection.
#pragma once

#include <QRect>
#include <cstdint>
#include <memory>

typedef struct _XDisplay Display;

namespace kz::x11 {

// A connection to a display ("" or null: $DISPLAY) for one thread, null
// without one. X errors (a window gone meanwhile) are logged and kept for
// TakeLastError instead of ending the program.
Display* OpenDisplay(const char* name = nullptr);
// The code of the last X error on this thread (0: none), then forgets it.
int TakeLastError();

// The property that marks a window of this program as its own control over
// the desktop (the full-screen bar and its pull tab): a grab leaves such
// windows out of its picture.
constexpr const char* kKeptOutOfGrabsProperty = "_KZ_KEPT_OUT_OF_GRABS";

// want clipped to the screen with even sizes, as a video encoder takes it;
// empty when less than 2x2 remains.
QRect EvenAreaInside(const QRect& want, const QRect& screen);

class ScreenGrabber {
 public:
  explicit ScreenGrabber(const char* display = nullptr);
  ~ScreenGrabber();
  ScreenGrabber(const ScreenGrabber&) = delete;
  ScreenGrabber& operator=(const ScreenGrabber&) = delete;

  bool IsOpen() const;
  // The root window's size.
  QRect ScreenRect() const;
  int Depth() const;
  // A window's current rectangle on the root (its frame excluded); empty when
  // it is gone or not viewable. Once LeaveOutMarkedWindows follows the
  // server's events, a top-level window or one a window manager's frame holds
  // is answered from them without a request that waits.
  QRect WindowRect(unsigned long window) const;
  // Reads rect, which the caller keeps inside the screen, as 32-bit BGRX rows;
  // false when the server refused (area gone, connection lost, another pixel
  // format). Pixels stay valid until the next Grab.
  bool Grab(const QRect& rect);
  const std::uint8_t* Pixels() const;
  int Stride() const;
  // Puts back, in the last grabbed picture, what lies under the windows marked
  // with kKeptOutOfGrabsProperty: the windows below them as they are drawn
  // (the server keeps each top-level window's contents while this grabber
  // lives, with the Composite extension); where none is, the desktop's
  // published background (the root pixmap) while the root still shows it,
  // else a fill from the pixels around. Whether it does is read from a few
  // pixels of bare root in the picture, at most once a second. The windows are known from the server's events
  // after the first call: one request waits for an answer per picture with a marked window in it, none
  // without, however many windows there are. Without Composite the picture stays as grabbed.
  void LeaveOutMarkedWindows();
  // Draws the pointer (XFixes) into the last grabbed picture.
  void DrawCursor();
  bool UsesShm() const;
  // The requests so far that waited for the server's answer (a round trip
  // each), for the capture's own figures.
  long long BlockingRequests() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> m;
};

}  // namespace kz::x11
