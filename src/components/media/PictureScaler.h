// The own camera's picture in a large tile: I420 to 32-bit BGRA at another
// size. swscale converts and scales in one pass, but once it scales it leaves
// its vector paths for the colour conversion and costs about 0.9 ms for a
// 640x480 picture shown at 958x684, a third of what encoding the frame costs.
// Here the picture is converted at its own size (swscale's unscaled vector
// path, 0.1 ms), then resampled bilinearly with SSSE3 or AVX2 where the
// processor has them: each source row needed is resampled across once, and
// each output row blends the two source rows around it. Positions are pixel
// centres, weights in 64ths: the look of any bilinear filter.
//
// A bilinear filter reads two source pixels per output pixel, so a picture
// shrunk to less than half its width or height would lose detail between
// them: Suits says so, and swscale's filter named by the caller scales it,
// as it does on a processor without SSSE3 (the plain kernel, kept as the
// reference of the others, is several times slower than swscale).
#pragma once

#include <cstdint>
#include <vector>

#include "components/media/I420ToBgra.h"

namespace kz::media {

struct VideoFrame;

// Resamples 32-bit pixels (any channel order) bilinearly; the tables of one
// size pair are kept for the next picture. Not thread-safe: one per thread.
class BgraResampler {
 public:
  enum class Kernel { kPlain, kSsse3, kAvx2 };
  // The best kernel this processor runs.
  static Kernel Best();

  // Both sides at least 2 pixels, each side at most halved.
  static bool Suits(int srcW, int srcH, int dstW, int dstH);

  // Strides in bytes; source and destination must not overlap. The kernel
  // is Best() or a plainer one (tests compare them).
  void Resample(const std::uint8_t* src, int srcW, int srcH, int srcStride, std::uint8_t* dst, int dstW,
                int dstH, int dstStride, Kernel kernel = Best());

 private:
  void Prepare(int srcW, int srcH, int dstW, int dstH);
  const std::uint8_t* Row(const std::uint8_t* src, int srcStride, int y, Kernel kernel);

  int m_srcW = 0, m_srcH = 0, m_dstW = 0, m_dstH = 0;
  std::vector<std::int32_t> m_x;     // left source pixel of each output column
  std::vector<std::int8_t> m_xw;     // its weights: (64 - f, f) per channel, 8 per column
  std::vector<std::uint8_t> m_picks;  // the wide kernel's shuffles, 16 bytes per pair of columns
  int m_spanEnd = 0;                  // the columns it serves
  std::vector<std::uint8_t> m_rows;   // two source rows resampled across
  int m_rowOf[2] = {-1, -1};
};

// An I420 picture into a BGRA image of any size (the own picture's tile).
class PictureScaler {
 public:
  PictureScaler() = default;
  PictureScaler(const PictureScaler&) = delete;
  PictureScaler& operator=(const PictureScaler&) = delete;

  // `fallbackFlags` are swscale's filter for what the resampler does not
  // suit. False when no conversion could be made (no swscale library).
  bool Scale(const VideoFrame& frame, std::uint8_t* dst, int dstW, int dstH, int dstStride, int fallbackFlags);

 private:
  I420ToBgra m_own;                       // at the picture's own size, or scaled by swscale
  std::vector<std::uint8_t> m_converted;  // the picture at its own size
  BgraResampler m_resampler;
};

}  // namespace kz::media
