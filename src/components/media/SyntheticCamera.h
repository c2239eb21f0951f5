// Camera that draws a moving test pattern with its frame number.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

#include "components/media/CameraSource.h"

namespace kz::media {

// Start runs a drawing thread that calls the callback for each picture, and Stop or an unplug ends
// it.
class SyntheticCamera final : public CameraSource {
 public:
  explicit SyntheticCamera(QString name);
  ~SyntheticCamera() override;
  bool Start(int width, int height, int fps, FrameCallback onFrame) override;
  void Stop() override;
  QStringList Inputs() const override;
  void SelectInput(int index) override;
  std::vector<std::pair<int, int>> Formats() const override;

 private:
  QString m_name;
  std::mutex m_lock;
  std::condition_variable m_wake;
  // Set under m_lock before m_wake is notified, so a wait between pictures ends early.
  bool m_stop = true;
  std::thread m_thread;
};

}  // namespace kz::media
