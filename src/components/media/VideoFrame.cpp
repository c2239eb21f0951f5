#include "components/media/VideoFrame.h"

namespace kz::media {

std::shared_ptr<VideoFrame> VideoFrame::MakeI420(int width, int height) {
  auto frame = std::make_shared<VideoFrame>();
  frame->width = width;
  frame->height = height;
  frame->data.resize(static_cast<size_t>(width) * height * 3 / 2);
  return frame;
}

}  // namespace kz::media
