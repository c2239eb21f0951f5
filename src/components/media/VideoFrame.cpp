#include "components/media/VideoFrame.h"

namespace kz::media {

std::shared_ptr<VideoFrame> VideoFrame::MakeI420(int width, int height) {
  auto frame = std::make_shared<VideoFrame>();
  frame->width = width;
  frame->height = height;
  frame->data.resize(static_cast<size_t>(width) * height * 3 / 2);
  return frame;
}

std::shared_ptr<VideoFrame> VideoFramePool::Take(int width, int height) {
  // The newest picture, the window's, the one being converted for it and the
  // one being filled are out at once at most, usually.
  constexpr std::size_t kKeep = 4;
  const std::size_t bytes = static_cast<size_t>(width) * height * 3 / 2;
  std::unique_ptr<VideoFrame> frame;
  {
    std::lock_guard lock(m_shelf->lock);
    while (!m_shelf->spare.empty() && !frame) {
      frame = std::move(m_shelf->spare.back());
      m_shelf->spare.pop_back();
      // Another size: the pool changed size with its source; drop the old ones.
      if (frame->data.size() != bytes) frame.reset();
    }
  }
  if (!frame) {
    frame = std::make_unique<VideoFrame>();
    frame->data.resize(bytes);
  }
  frame->width = width;
  frame->height = height;
  frame->captured = {};
  frame->index = 0;
  return std::shared_ptr<VideoFrame>(frame.release(), [shelf = m_shelf](VideoFrame* f) {
    std::unique_ptr<VideoFrame> back(f);
    std::lock_guard lock(shelf->lock);
    if (shelf->spare.size() < kKeep) shelf->spare.push_back(std::move(back));
  });
}

}  // namespace kz::media
