// Camera through Video4Linux2: YUYV or MJPEG capture over mmap buffers,
// converted to I420 with libswscale (MJPEG decoded with libavcodec first).
#pragma once

#include <thread>

#include "components/media/CameraSource.h"

namespace kz::media {

// ioctl on a device, retried while a signal interrupts it.
int Xioctl(int fd, unsigned long request, void* arg);

class V4l2Camera final : public CameraSource {
 public:
  ~V4l2Camera() override;
  // Null when the path is no capture device.
  static std::unique_ptr<V4l2Camera> Open(const QString& path);

  bool Start(int width, int height, int fps, FrameCallback onFrame) override;
  void Stop() override;
  QStringList Inputs() const override { return m_inputs; }
  void SelectInput(int index) override;
  std::vector<std::pair<int, int>> Formats() const override { return m_formats; }

 private:
  V4l2Camera() = default;
  void CaptureLoop(int width, int height, FrameCallback onFrame);

  int m_fd = -1;
  QStringList m_inputs;
  std::vector<std::pair<int, int>> m_formats;
  bool m_hasYuyv = false;
  bool m_hasMjpeg = false;
  int m_stopPipe[2] = {-1, -1};
  std::thread m_thread;
};

}  // namespace kz::media
