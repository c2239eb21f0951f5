// A camera as the engine captures it: synthetic or V4L2. Frames arrive as
// I420 on the source's own thread through the callback given to Start.
#pragma once

#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>
#include <utility>
#include <vector>

#include "components/media/VideoFrame.h"

namespace kz::media {

class CameraSource {
 public:
  virtual ~CameraSource() = default;
  // Starts capturing at (about) the requested size and rate; frames are
  // scaled to exactly width x height (even numbers) before delivery.
  virtual bool Start(int width, int height, int fps, FrameCallback onFrame) = 0;
  // Stops and joins the capture thread; no callback runs after it returns.
  virtual void Stop() = 0;
  virtual QStringList Inputs() const = 0;
  virtual void SelectInput(int index) = 0;
  // Capture sizes the device offers, largest last.
  virtual std::vector<std::pair<int, int>> Formats() const = 0;
  bool IsUnplugged() const { return m_unplugged.load(); }
  // True for the caller that marked it first (it sends the removal notice).
  bool MarkUnplugged() { return !m_unplugged.exchange(true); }

 protected:
  std::atomic<bool> m_unplugged{false};
};

// Opens the camera at path ("synthetic:<id>" or a V4L2 device path); null
// when it cannot be opened.
std::unique_ptr<CameraSource> OpenCameraSource(const QString& path);

// Draws the synthetic test pattern (moving bars and the frame number) into an
// I420 frame. Exposed for tests that check what a window shows.
void DrawTestPattern(VideoFrame& frame, std::int64_t index);

}  // namespace kz::media
