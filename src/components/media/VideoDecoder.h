// Decoding thread of one received video stream: H.264 with libavcodec, the
// picture handed on as I420 (the renderer converts and scales it on this same
// thread). Frames wait in a short queue and are all decoded, a key frame
// arriving behind them included, unless the queue reaches back further than
// kMaxBehind: then the next key frame is skipped to. A decoder that
// falls behind by more than the queue drops it and restarts at a key frame
// (asking for one), so memory never grows and capture and the GUI thread never
// wait for decoding. After a frame that does not decode, the rest up to the
// next key frame is dropped.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "components/media/VideoFrame.h"

namespace kz::media {

class VideoDecoder {
 public:
  struct Input {
    std::vector<std::uint8_t> annexB;
    bool keyFrame = false;
    std::chrono::steady_clock::time_point captured;
    std::chrono::steady_clock::time_point pushed{};  // set by Push
  };
  using PictureCallback = std::function<void(const FramePtr&)>;
  // Called on the decoding thread when the stream must restart at a key frame.
  using KeyFrameCallback = std::function<void()>;

  static constexpr std::size_t kMaxQueued = 30;  // a second at 30 frames a second
  // How far the queue may reach back in the stream's time (capture times of
  // its first and last frame) before a key frame arriving replaces it.
  static constexpr std::chrono::milliseconds kMaxBehind{400};

  // A decoder with a name reports every five seconds in the log how long its
  // frames waited: from capture to arrival, in the queue, and decoding.
  VideoDecoder(PictureCallback onPicture, KeyFrameCallback onNeedKey, std::string name = {});
  ~VideoDecoder();
  VideoDecoder(const VideoDecoder&) = delete;
  VideoDecoder& operator=(const VideoDecoder&) = delete;

  // Any thread; never blocks on decoding.
  void Push(Input frame);
  std::uint64_t Decoded() const { return m_decoded; }
  std::uint64_t Dropped() const { return m_dropped; }

 private:
  void Loop();

  PictureCallback m_onPicture;
  std::string m_name;
  KeyFrameCallback m_onNeedKey;
  std::mutex m_lock;
  std::condition_variable m_wake;
  std::deque<Input> m_queue;
  std::size_t m_deepest = 0;  // the queue's greatest length since the last report
  bool m_waitKey = false;
  bool m_stop = false;
  std::atomic<std::uint64_t> m_decoded{0};
  std::atomic<std::uint64_t> m_dropped{0};
  std::thread m_thread;
};

}  // namespace kz::media
