// The own picture's scaler: its vector kernels give exactly what the plain
// one gives, the plain one is a bilinear filter, and a picture comes out of
// the whole path where swscale's bilinear filter puts it.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "components/media/PictureScaler.h"
#include "components/media/SwScaleLibrary.h"
#include "components/media/VideoFrame.h"

using namespace kz::media;

namespace {

std::vector<std::uint8_t> Noise(int h, int stride, std::uint32_t seed) {
  std::vector<std::uint8_t> v(static_cast<size_t>(stride) * h);
  for (auto& b : v) {
    seed = seed * 1664525u + 1013904223u;
    b = static_cast<std::uint8_t>(seed >> 24);
  }
  return v;
}

// Bilinear by the book, in floating point, pixel centres aligned.
double Reference(const std::vector<std::uint8_t>& s, int sw, int sh, int stride, int dw, int dh, int x, int y,
                 int c) {
  auto axis = [](int i, int n, int m, int& lo, double& f) {
    const double p = std::clamp((i + 0.5) * m / n - 0.5, 0.0, m - 1.0);
    lo = std::min(static_cast<int>(p), m - 2);
    f = p - lo;
  };
  int x0, y0;
  double fx, fy;
  axis(x, dw, sw, x0, fx);
  axis(y, dh, sh, y0, fy);
  auto at = [&](int xx, int yy) { return s[static_cast<size_t>(yy) * stride + xx * 4 + c]; };
  const double top = at(x0, y0) * (1 - fx) + at(x0 + 1, y0) * fx;
  const double bottom = at(x0, y0 + 1) * (1 - fx) + at(x0 + 1, y0 + 1) * fx;
  return top * (1 - fy) + bottom * fy;
}

// The picture's bytes ending where an unreadable page begins: a kernel that
// reads past the last row's pixels faults.
class Guarded {
 public:
  explicit Guarded(const std::vector<std::uint8_t>& bytes) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    m_size = (bytes.size() + page - 1) / page * page + page;
    m_base = static_cast<std::uint8_t*>(mmap(nullptr, m_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    mprotect(m_base + m_size - page, page, PROT_NONE);
    m_data = m_base + m_size - page - bytes.size();
    std::copy(bytes.begin(), bytes.end(), m_data);
  }
  ~Guarded() { munmap(m_base, m_size); }
  const std::uint8_t* data() const { return m_data; }

 private:
  std::uint8_t* m_base = nullptr;
  std::uint8_t* m_data = nullptr;
  size_t m_size = 0;
};

}  // namespace

TEST(PictureScaler, EveryKernelResamplesLikeABilinearFilter) {
  struct Case {
    int sw, sh, dw, dh;
  } cases[] = {
      {640, 480, 958, 684},  // the own picture in a broadcast room's largest tile
      {1280, 720, 958, 684}, {640, 480, 320, 240},  // at most halved
      {640, 480, 640, 480},  {2, 2, 1, 1},    {2, 2, 37, 29}, {17, 9, 33, 13},  // tails of every kernel
      {3, 5, 4, 3},          {101, 57, 51, 29}, {16, 4, 24, 6}, {40, 8, 33, 8}, {24, 6, 12, 3},
  };
  const BgraResampler::Kernel kernels[] = {BgraResampler::Kernel::kPlain, BgraResampler::Kernel::kSsse3,
                                           BgraResampler::Kernel::kAvx2};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.sw << "x" << k.sh << " -> " << k.dw << "x" << k.dh);
    ASSERT_TRUE(BgraResampler::Suits(k.sw, k.sh, k.dw, k.dh));
    const int stride = k.sw * 4 + 12;  // strides are not widths
    const auto src = Noise(k.sh, stride, static_cast<std::uint32_t>(k.sw * 131 + k.dh));
    // The last row ends at the unreadable page, its padding cut off.
    const Guarded guarded({src.begin(), src.end() - 12});
    const int dstride = k.dw * 4 + 20;
    std::vector<std::uint8_t> plain;
    for (auto kernel : kernels) {
      if (kernel == BgraResampler::Kernel::kAvx2 && BgraResampler::Best() != kernel) continue;
      if (kernel == BgraResampler::Kernel::kSsse3 && BgraResampler::Best() == BgraResampler::Kernel::kPlain)
        continue;
      std::vector<std::uint8_t> dst(static_cast<size_t>(dstride) * k.dh, 0xEE);
      BgraResampler r;
      r.Resample(guarded.data(), k.sw, k.sh, stride, dst.data(), k.dw, k.dh, dstride, kernel);
      for (int y = 0; y < k.dh; ++y)  // nothing written past a row's pixels
        for (int b = k.dw * 4; b < dstride; ++b) ASSERT_EQ(dst[static_cast<size_t>(y) * dstride + b], 0xEE);
      if (plain.empty()) {
        plain = dst;
        // Positions in 64ths of a pixel, each pass rounded: on noise, where
        // neighbours differ by up to 255, within 5 levels of the exact
        // filter (a pixel off would be ~100); equal sizes copy.
        for (int y = 0; y < k.dh; ++y)
          for (int x = 0; x < k.dw; ++x)
            for (int c = 0; c < 4; ++c) {
              const int got = dst[static_cast<size_t>(y) * dstride + x * 4 + c];
              const double want = Reference(src, k.sw, k.sh, stride, k.dw, k.dh, x, y, c);
              ASSERT_NEAR(got, want, k.sw == k.dw && k.sh == k.dh ? 0 : 5.0) << x << "," << y << " channel " << c;
            }
      } else {
        ASSERT_EQ(dst, plain) << "kernel " << static_cast<int>(kernel);
      }
    }
  }
}

TEST(PictureScaler, PicturesShrunkBelowHalfOrTooSmallAreLeftToSwscale) {
  EXPECT_TRUE(BgraResampler::Suits(640, 480, 320, 240));
  EXPECT_FALSE(BgraResampler::Suits(640, 480, 319, 240));
  EXPECT_FALSE(BgraResampler::Suits(640, 480, 248, 148));  // the member list's tile
  EXPECT_FALSE(BgraResampler::Suits(1, 480, 958, 684));
  EXPECT_FALSE(BgraResampler::Suits(640, 1, 958, 684));
}

// Through the whole path, against swscale's own bilinear filter: a smooth
// picture with a sharp edge, up and down in size; one shrunk below half is
// swscale's alone, with the filter the caller named.
TEST(PictureScaler, ThePictureLandsWhereSwscalesBilinearFilterPutsIt) {
  struct Case {
    int sw, sh, dw, dh;
    bool resampled;
  } cases[] = {{640, 480, 958, 684, true},
               {1280, 720, 958, 684, true},
               {854, 480, 958, 684, true},  // no whole runs of 16 pixels across
               {640, 480, 640, 480, false},
               {640, 480, 248, 148, false}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.sw << "x" << k.sh << " -> " << k.dw << "x" << k.dh);
    auto frame = VideoFrame::MakeI420(k.sw, k.sh);
    for (int y = 0; y < k.sh; ++y)
      for (int x = 0; x < k.sw; ++x)
        frame->Y()[y * k.sw + x] = static_cast<std::uint8_t>(x < k.sw / 3 ? 30 : 40 + (x + y) * 180 / (k.sw + k.sh));
    for (int i = 0; i < k.sw / 2 * k.sh / 2; ++i) {
      frame->U()[i] = static_cast<std::uint8_t>(100 + i % (k.sw / 2) * 60 / (k.sw / 2));
      frame->V()[i] = static_cast<std::uint8_t>(150 - i / (k.sw / 2) * 40 / (k.sh / 2));
    }
    const int stride = k.dw * 4;
    std::vector<std::uint8_t> ours(static_cast<size_t>(stride) * k.dh), theirs(ours.size());
    PictureScaler scaler;
    ASSERT_TRUE(scaler.Scale(*frame, ours.data(), k.dw, k.dh, stride, SWS_FAST_BILINEAR));
    const int flags = k.resampled ? SWS_BILINEAR | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT : SWS_FAST_BILINEAR;
    SwsContext* sws = kz::swscale::sws_getContext(k.sw, k.sh, AV_PIX_FMT_YUV420P, k.dw, k.dh, AV_PIX_FMT_BGRA,
                                                  flags, nullptr, nullptr, nullptr);
    ASSERT_NE(sws, nullptr);
    const std::uint8_t* src[3] = {frame->Y(), frame->U(), frame->V()};
    const int srcStride[3] = {k.sw, k.sw / 2, k.sw / 2};
    std::uint8_t* dst[1] = {theirs.data()};
    kz::swscale::sws_scale(sws, src, srcStride, 0, k.sh, dst, &stride);
    kz::swscale::sws_freeContext(sws);
    if (!k.resampled) {
      EXPECT_EQ(ours, theirs);
      continue;
    }
    double sum = 0;
    int worst = 0;
    for (size_t i = 0; i < ours.size(); ++i) {
      if (i % 4 == 3) continue;  // alpha
      const int d = std::abs(ours[i] - theirs[i]);
      sum += d;
      worst = std::max(worst, d);
    }
    EXPECT_LT(sum / (ours.size() * 3 / 4), 1.5);
    EXPECT_LT(worst, 40);  // at the edge, where half a pixel's shift shows 70 and more
    // The edge itself: the column where the picture turns from dark to light.
    const int row = k.dh / 2 * stride;
    int oursEdge = 0, theirsEdge = 0;
    for (int x = 1; x < k.dw; ++x) {
      if (!oursEdge && ours[row + x * 4 + 1] > 60) oursEdge = x;
      if (!theirsEdge && theirs[row + x * 4 + 1] > 60) theirsEdge = x;
    }
    EXPECT_NEAR(oursEdge, theirsEdge, 1);
  }
}
