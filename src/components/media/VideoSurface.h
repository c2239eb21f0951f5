// Where renderers paint. A window that shows video registers a surface under
// its 32-bit handle on the GUI thread; renderers hand their latest frame to it
// on the GUI thread (never from an engine thread). The widget side lives with
// the windows; this header has no widget dependency.
#pragma once

#include <QSize>
#include <functional>
#include <memory>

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

// A window that can show a renderer's pictures on the thread that converts
// them, without the GUI thread (the window's own drawing memory). Any thread.
class IDirectVideoTarget {
 public:
  virtual ~IDirectVideoTarget() = default;
  // Has fill convert the picture into an RGB32 image of size, then shows it
  // (with the highlight frame when asked). false: nothing was shown, the
  // picture goes to the window's surface on the GUI thread as before.
  virtual bool Draw(QSize size, bool highlight, const std::function<bool(QImage&)>& fill) = 0;
};

// Registered by the window on the GUI thread, looked up by renderers on theirs.
void RegisterDirectVideoTarget(HWND32 hwnd, std::shared_ptr<IDirectVideoTarget> target);
void UnregisterDirectVideoTarget(HWND32 hwnd);
std::shared_ptr<IDirectVideoTarget> FindDirectVideoTarget(HWND32 hwnd);

}  // namespace kz::media
