// An I420 picture into 32-bit BGRA, at its own size (every column of it) or
// scaled, reading nothing past its planes and writing nothing beside the
// image.
//
// swscale's vector path for this conversion (taken when nothing is scaled
// and the height is even) converts each row in whole runs of 16 pixels and
// rounds the row to them by the destination's stride: where the width is no
// multiple of 16 it either leaves the last columns unwritten (100 pixels:
// 96 written) or writes the rest of a run past the row's end (104 pixels:
// 112 written), past the picture's last byte on its last row. Here a picture
// at least one run wide is converted as two pictures of whole runs: the
// columns up to the last whole run, then the last 16 columns.
//
// Scaled, a row whose width is no multiple of 8 pixels may be written 8
// bytes past its end (every even width of that kind from 2 up, 958
// included, at any height above 2, from any source), on the last row past
// the image. Only rows of whole groups of 8 are written straight into the
// image; others are scaled into rows of this class's with a run of room
// after each, and their own columns copied (at 958x684 about a fifth more
// than straight).
//
// Its other paths are no safer at the edges: a picture narrower than a run
// is read past its chroma rows (up to 8 bytes) and written past each row
// (width 2: 8 bytes past the last), a scaled one narrower than 7 pixels or
// shrunk to a few is read past its rows, and an odd size is read by whole
// chroma pairs where a picture holds only the pairs inside it. Such
// pictures are first copied into a picture of their own with room after
// every row, extended by their last column and row; then no read or write
// of swscale's can leave memory of this class's. A picture without one
// whole chroma pair (a side of 1 pixel) is not shown at all.
#pragma once

#include <cstdint>
#include <vector>

struct SwsContext;

namespace kz::media {

struct VideoFrame;

class I420ToBgra {
 public:
  // A picture's planes in VideoFrame's layout: luma width x height, each
  // chroma plane (width / 2) x (height / 2), rows without padding.
  struct Planes {
    const std::uint8_t* y = nullptr;
    const std::uint8_t* u = nullptr;
    const std::uint8_t* v = nullptr;
    int width = 0;
    int height = 0;
  };
  static Planes Of(const VideoFrame& frame);

  // Whether a picture of that size is converted at all: it needs a chroma
  // pair each way. A smaller one is dropped by every viewer.
  static bool Shows(int width, int height) { return width >= 2 && height >= 2; }

  I420ToBgra() = default;
  I420ToBgra(const I420ToBgra&) = delete;
  I420ToBgra& operator=(const I420ToBgra&) = delete;
  ~I420ToBgra();

  // Fills width x height pixels of dst (stride in bytes, at least width * 4)
  // and nothing else. False when no conversion could be made (no swscale
  // library, a picture too small to show).
  bool Convert(const VideoFrame& frame, std::uint8_t* dst, int dstStride);
  bool Convert(const Planes& picture, std::uint8_t* dst, int dstStride);

  // Fills dstW x dstH pixels of dst with the picture scaled by swscale's
  // filter `flags` (at its own size: Convert) and nothing else.
  bool Scale(const VideoFrame& frame, std::uint8_t* dst, int dstW, int dstH, int dstStride, int flags);
  bool Scale(const Planes& picture, std::uint8_t* dst, int dstW, int dstH, int dstStride, int flags);

 private:
  // The picture copied with room: columns up to a whole run and 32 more,
  // rows to an even count and 2 more, chroma for every pair begun.
  Planes Padded(const Planes& picture);
  bool ConvertRuns(const Planes& picture, int lumaStride, std::uint8_t* dst, int dstStride);

  SwsContext* m_body = nullptr;        // the whole picture, or its columns of whole runs
  SwsContext* m_edge = nullptr;        // the last run
  SwsContext* m_scaled = nullptr;      // scaling
  std::vector<std::uint8_t> m_padded;  // Padded's planes
  int m_paddedStride = 0;              // their luma stride
  std::vector<std::uint8_t> m_out;  // a picture converted or scaled with room, before its columns are taken
};

}  // namespace kz::media
