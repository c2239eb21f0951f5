// The viewer's conversion of a received picture: every column of it comes
// out in its own colour at any width, and nothing beside the picture is
// written (neither the stride's padding nor past its last row).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "components/media/I420ToBgra.h"
#include "components/media/VideoFrame.h"

using namespace kz::media;

namespace {

// Luma changes from column to column, chroma from pair to pair, so that a
// missing, shifted or misaligned column shows.
std::uint8_t LumaAt(int x, int y) {
  return static_cast<std::uint8_t>(20 + (x * 37 + y * 11) % 210);
}
std::uint8_t UAt(int cx) {
  return static_cast<std::uint8_t>(88 + (cx * 29) % 80);
}
std::uint8_t VAt(int cx) {
  return static_cast<std::uint8_t>(168 - (cx * 23) % 80);
}

// BT.601, limited range, as a viewer sees it.
void Expected(int x, int y, int rgb[3]) {
  const double l = 1.164 * (LumaAt(x, y) - 16), u = UAt(x / 2) - 128, v = VAt(x / 2) - 128;
  const double c[3] = {l + 1.596 * v, l - 0.391 * u - 0.813 * v, l + 2.018 * u};
  for (int i = 0; i < 3; ++i) rgb[i] = std::clamp(static_cast<int>(c[i] + 0.5), 0, 255);
}

}  // namespace

TEST(PictureColumns, EveryColumnOfAReceivedPictureIsConvertedAndNothingBeside) {
  struct Case {
    int w, h, pad;  // pad: bytes of the stride beyond the row
  } cases[] = {
      {100, 44, 0}, {150, 60, 0}, {160, 50, 0}, {162, 76, 0},  // shared windows; 161 is captured as 160
      {104, 8, 0},  {1000, 6, 0},                              // a run's rest past the row's end
      {1284, 4, 0}, {18, 4, 0},   {14, 6, 0},   {2, 2, 0},     // an odd desktop; tails and narrow ones
      {162, 4, 12}, {1000, 2, 8},                              // a padded stride
  };
  constexpr std::uint8_t kUntouched = 0xA5;
  constexpr int kGuard = 64;
  I420ToBgra converter;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " pad " << c.pad);
    auto frame = VideoFrame::MakeI420(c.w, c.h);
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) frame->Y()[y * c.w + x] = LumaAt(x, y);
    for (int cy = 0; cy < c.h / 2; ++cy)
      for (int cx = 0; cx < c.w / 2; ++cx) {
        frame->U()[cy * (c.w / 2) + cx] = UAt(cx);
        frame->V()[cy * (c.w / 2) + cx] = VAt(cx);
      }
    const int stride = c.w * 4 + c.pad;
    std::vector<std::uint8_t> out(static_cast<size_t>(stride) * c.h + kGuard, kUntouched);
    ASSERT_TRUE(converter.Convert(*frame, out.data(), stride));
    int wrong = 0, firstWrong = -1;
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) {
        const std::uint8_t* p = &out[static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 4];
        int rgb[3];
        Expected(x, y, rgb);
        if (std::abs(p[2] - rgb[0]) > 3 || std::abs(p[1] - rgb[1]) > 3 || std::abs(p[0] - rgb[2]) > 3) {
          if (wrong++ == 0) firstWrong = x;
        }
      }
    EXPECT_EQ(wrong, 0) << "first wrong column " << firstWrong;
    int touched = 0;
    for (int y = 0; y < c.h; ++y)
      for (int i = c.w * 4; i < stride; ++i)
        touched += out[static_cast<size_t>(y) * stride + i] != kUntouched;
    for (size_t i = static_cast<size_t>(stride) * c.h; i < out.size(); ++i) touched += out[i] != kUntouched;
    EXPECT_EQ(touched, 0) << "bytes written beside the picture";
  }
}
