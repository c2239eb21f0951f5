// An I420 picture into 32-bit BGRA at its own size, every column of it.
//
// swscale's vector path for this conversion (taken when nothing is scaled
// and the height is even) converts each row in whole runs of 16 pixels and
// rounds the row to them by the destination's stride: where the width is no
// multiple of 16 it either leaves the last columns unwritten (100 pixels:
// 96 written) or writes the rest of a run past the row's end (104 pixels:
// 112 written), past the picture's last byte on its last row. Here a picture
// at least one run wide is converted as two pictures of whole runs: the
// columns up to the last whole run, then the last 16 columns. Narrower ones
// take swscale's exact path, slower but small.
#pragma once

#include <cstdint>

struct SwsContext;

namespace kz::media {

struct VideoFrame;

class I420ToBgra {
 public:
  I420ToBgra() = default;
  I420ToBgra(const I420ToBgra&) = delete;
  I420ToBgra& operator=(const I420ToBgra&) = delete;
  ~I420ToBgra();

  // Fills width x height pixels of dst (stride in bytes, at least width * 4)
  // and nothing else. False when no conversion could be made (no swscale
  // library, an empty picture).
  bool Convert(const VideoFrame& frame, std::uint8_t* dst, int dstStride);

 private:
  SwsContext* m_body = nullptr;  // the whole picture, or its columns of whole runs
  SwsContext* m_edge = nullptr;  // the last run
};

}  // namespace kz::media
