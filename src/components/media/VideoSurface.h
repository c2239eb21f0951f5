// Where renderers paint. A window that shows video registers a surface under
// its 32-bit handle on the GUI thread; renderers hand their latest frame to it
// on the GUI thread (never from an engine thread). The widget side lives with
// the windows; this header has no widget dependency.
#pragma once

#include "platform/core/WinTypes.h"

class QImage;

namespace kz::media {

class IVideoSurface {
 public:
  // Called on the GUI thread with the latest frame (RGB32), the drawing
  // rectangle set on the renderer (empty = whole window) and the highlight flag.
  virtual void PresentVideoFrame(const QImage& frame, const RECT& rect, bool highlight) = 0;

 protected:
  ~IVideoSurface() = default;
};

// GUI thread only. A surface must be unregistered before it is destroyed.
void RegisterVideoSurface(HWND32 hwnd, IVideoSurface* surface);
void UnregisterVideoSurface(HWND32 hwnd);

}  // namespace kz::media
