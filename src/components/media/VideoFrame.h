// A picture inside the engine: planar I420 in one buffer, with its capture
// time so that latency can be measured downstream.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace kz::media {

struct VideoFrame {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> data;  // Y plane, then U, then V (each chroma plane w/2 x h/2)
  std::chrono::steady_clock::time_point captured;
  std::int64_t index = 0;  // frame number of its source
  // Set by a decoder when a newer frame already waits to be decoded: a
  // receiver that shows only the newest picture may skip its own work on it.
  bool newerWaiting = false;

  static std::shared_ptr<VideoFrame> MakeI420(int width, int height);
  std::uint8_t* Y() { return data.data(); }
  std::uint8_t* U() { return data.data() + width * height; }
  std::uint8_t* V() { return U() + (width / 2) * (height / 2); }
  const std::uint8_t* Y() const { return data.data(); }
  const std::uint8_t* U() const { return data.data() + width * height; }
  const std::uint8_t* V() const { return U() + (width / 2) * (height / 2); }
};

using FramePtr = std::shared_ptr<const VideoFrame>;

// Pictures of one source, reused: a capture at 30 frames/s would otherwise
// allocate (and the kernel zero) a fresh picture each frame, and one above
// the allocator's mapping threshold costs a map, a page fault per 4 KiB and an
// unmap every time. A picture comes back when its last holder lets go; a few
// are kept. The pool may go before its pictures.
class VideoFramePool {
 public:
  // An I420 picture of that size; what it holds is left from its last use.
  std::shared_ptr<VideoFrame> Take(int width, int height);

 private:
  struct Shelf {
    std::mutex lock;
    std::vector<std::unique_ptr<VideoFrame>> spare;
  };
  std::shared_ptr<Shelf> m_shelf = std::make_shared<Shelf>();
};
using FrameCallback = std::function<void(const FramePtr&)>;

}  // namespace kz::media
