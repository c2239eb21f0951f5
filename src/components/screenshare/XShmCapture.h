// Capture of a rectangle of an X11 screen with the shared-memory extension
// (one XImage reused frame after frame); plain XGetImage where the server has
// no XShm. One object per thread: it owns its display connection.
#pragma once

#include <QRect>
#include <cstdint>
#include <memory>

#include "platform/core/WinTypes.h"

namespace kz::screenshare {

class XShmCapture {
 public:
  XShmCapture();
  ~XShmCapture();
  XShmCapture(const XShmCapture&) = delete;
  XShmCapture& operator=(const XShmCapture&) = delete;

  bool IsOpen() const;
  // The root window's size.
  QRect ScreenRect() const;
  // A window's current rectangle on the root, over this capture's own
  // connection (the capture loop asks for every frame); empty when it is gone.
  QRect WindowRect(HWND32 window) const;
  // Grabs rect (clipped to the screen) as 32-bit BGRX rows; false when it
  // cannot. data stays valid until the next call.
  bool Grab(const QRect& rect, const std::uint8_t** data, int* stride, QRect* grabbed);
  bool UsesShm() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> m;
};

}  // namespace kz::screenshare
