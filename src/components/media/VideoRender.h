// Renderer of one media id into one window. The engine owns it; it lives
// until the receive of that media id is stopped.
#pragma once

#include <QImage>

#include "platform/core/WinTypes.h"

class QString;

class IVideoRender {
 public:
  // slot 0: paint the latest frame again (e.g. after the window was exposed).
  virtual void Repaint() = 0;
  // slot 1: save the latest frame, at the stream's own size, as an image
  // file; nonzero on success.
  virtual int SaveSnapshot(const QString& path) = 0;
  // slot 2: drawing rectangle in the window's client coordinates.
  virtual void SetRect(const RECT* rect) = 0;
  // slot 3: the latest frame at the stream's own size (null when none yet),
  // for a caller that writes it elsewhere than on its own thread.
  virtual QImage Snapshot() = 0;
  // slot 4 is not used by the client.
  virtual void Reserved4() {}
  // slot 5: highlight frame on/off.
  virtual void SetHighlight(bool on) = 0;

 protected:
  ~IVideoRender() = default;
};
