// Pictures of any size, however small or odd, converted for a viewer at
// their own size or scaled: nothing is read past the picture's planes or
// written beside the image. Each plane and the image end right before a page
// that cannot be touched, and the stride's padding of every row carries
// guard bytes; a picture without a whole chroma pair is dropped untouched.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "components/media/I420ToBgra.h"
#include "components/media/PictureScaler.h"
#include "components/media/SwScaleLibrary.h"
#include "components/media/VideoFrame.h"

using namespace kz::media;

namespace {

// `bytes` of memory that end where an unreadable page begins.
class Guarded {
 public:
  explicit Guarded(std::size_t bytes) : m_bytes(bytes) {
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    m_length = (bytes + page - 1) / page * page + page;
    void* map = mmap(nullptr, m_length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    EXPECT_NE(map, MAP_FAILED);
    m_map = static_cast<std::uint8_t*>(map);
    EXPECT_EQ(mprotect(m_map + m_length - page, page, PROT_NONE), 0);
  }
  ~Guarded() { munmap(m_map, m_length); }
  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;
  std::uint8_t* data() {
    return m_map + m_length - static_cast<std::size_t>(sysconf(_SC_PAGESIZE)) - m_bytes;
  }

 private:
  std::size_t m_bytes, m_length = 0;
  std::uint8_t* m_map = nullptr;
};

std::uint8_t LumaAt(int x, int y) {
  return static_cast<std::uint8_t>(20 + (x * 37 + y * 11) % 210);
}
std::uint8_t UAt(int cx, int cy) {
  return static_cast<std::uint8_t>(88 + (cx * 29 + cy * 7) % 80);
}
std::uint8_t VAt(int cx, int cy) {
  return static_cast<std::uint8_t>(168 - (cx * 23 + cy * 5) % 80);
}

// A picture in VideoFrame's layout, each plane in memory of its own.
struct Picture {
  int w, h;
  Guarded y{static_cast<std::size_t>(w) * h};
  Guarded u{static_cast<std::size_t>(w / 2) * (h / 2)};
  Guarded v{static_cast<std::size_t>(w / 2) * (h / 2)};
  Picture(int width, int height) : w(width), h(height) {
    for (int r = 0; r < h; ++r)
      for (int c = 0; c < w; ++c) y.data()[r * w + c] = LumaAt(c, r);
    for (int r = 0; r < h / 2; ++r)
      for (int c = 0; c < w / 2; ++c) {
        u.data()[r * (w / 2) + c] = UAt(c, r);
        v.data()[r * (w / 2) + c] = VAt(c, r);
      }
  }
  I420ToBgra::Planes Planes() { return {y.data(), u.data(), v.data(), w, h}; }
  // The same picture as the decoder hands it on.
  VideoFrame Frame() {
    VideoFrame f;
    f.width = w;
    f.height = h;
    f.data.resize(static_cast<std::size_t>(w) * h * 3 / 2);
    std::memcpy(f.Y(), y.data(), static_cast<std::size_t>(w) * h);
    std::memcpy(f.U(), u.data(), static_cast<std::size_t>(w / 2) * (h / 2));
    std::memcpy(f.V(), v.data(), static_cast<std::size_t>(w / 2) * (h / 2));
    return f;
  }
};

// BT.601, limited range; a last odd column or row has the pair before it.
void Expected(const Picture& p, int x, int y, int rgb[3]) {
  const int cx = std::min(x / 2, p.w / 2 - 1), cy = std::min(y / 2, p.h / 2 - 1);
  const double l = 1.164 * (LumaAt(x, y) - 16), u = UAt(cx, cy) - 128, v = VAt(cx, cy) - 128;
  const double c[3] = {l + 1.596 * v, l - 0.391 * u - 0.813 * v, l + 2.018 * u};
  for (int i = 0; i < 3; ++i) rgb[i] = std::clamp(static_cast<int>(c[i] + 0.5), 0, 255);
}

constexpr std::uint8_t kUntouched = 0xA5;
constexpr int kPad = 8;  // bytes of each row's stride beyond its pixels

// An image of w x h whose last row ends at the unreadable page; `pad`
// bytes of each row's stride beyond its pixels (none: a QImage's rows).
struct Image {
  int w, h, pad, stride = w * 4 + pad;
  Guarded memory{static_cast<std::size_t>(stride) * (h - 1) + static_cast<std::size_t>(w) * 4};
  Image(int width, int height, int padding = kPad) : w(width), h(height), pad(padding) {
    std::memset(memory.data(), kUntouched, static_cast<std::size_t>(stride) * (h - 1) + w * 4);
  }
  std::uint8_t* Pixel(int x, int y) { return memory.data() + static_cast<std::size_t>(y) * stride + x * 4; }
  // Padding bytes written.
  int Beside() {
    int n = 0;
    for (int y = 0; y + 1 < h; ++y)
      for (int i = 0; i < pad; ++i) n += Pixel(w, y)[i] != kUntouched;
    return n;
  }
  // Pixels left as they were (a converted pixel is opaque).
  int Unwritten() {
    int n = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) n += Pixel(x, y)[3] != 0xFF;
    return n;
  }
  int Written() {
    int n = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        for (int i = 0; i < 4; ++i) n += Pixel(x, y)[i] != kUntouched;
    return n;
  }
};

struct Size {
  int w, h;
  bool operator==(const Size&) const = default;
};

// Every picture from 1x1 to 16x16, and wider ones up to three runs.
std::vector<Size> Sources(int maxW) {
  std::vector<Size> out;
  for (int h = 1; h <= 16; ++h)
    for (int w = 1; w <= maxW; ++w) out.push_back({w, h});
  return out;
}

// Targets of the renderer's and the own picture's scaling: tiles (some of a
// width no multiple of 8), and a window shrunk to almost nothing.
const Size kTargets[] = {{2, 2},   {3, 2},    {7, 5},     {16, 16},  {17, 16},
                         {33, 17}, {160, 90}, {318, 179}, {321, 181}};

// A tile's rectangle squeezed: one side from 1 to 16 pixels, the other up
// to a few hundred.
std::vector<Size> NarrowTargets() {
  std::vector<Size> out;
  for (int side = 1; side <= 16; ++side)
    for (int other : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 31, 90, 181, 385}) {
      out.push_back({side, other});
      if (other > 16) out.push_back({other, side});
    }
  return out;
}

// Whether swscale makes a scaler for that pair at all (it refuses some
// extreme ones, 789x4 to 3x385 among them).
bool SwscaleScales(Size from, Size to) {
  SwsContext* c = kz::swscale::sws_getContext(from.w, from.h, AV_PIX_FMT_YUV420P, to.w, to.h, AV_PIX_FMT_BGRA,
                                              SWS_BILINEAR, nullptr, nullptr, nullptr);
  kz::swscale::sws_freeContext(c);
  return c != nullptr;
}

// Scales `picture` to t by both of the viewers' ways: into the image whole,
// or (a side under 2, or a pair swscale refuses) not at all.
void ScaleBothWays(I420ToBgra& converter, PictureScaler& own, Picture& picture, Size t) {
  const Size from{picture.w, picture.h};
  const bool sizes = I420ToBgra::Shows(from.w, from.h) && I420ToBgra::Shows(t.w, t.h);
  const bool scales = from == t || SwscaleScales(from, t);
  const bool shows = sizes && scales;
  const bool ownShows = sizes && (scales || (BgraResampler::Best() != BgraResampler::Kernel::kPlain &&
                                             BgraResampler::Suits(from.w, from.h, t.w, t.h)));
  for (const int pad : {0, kPad}) {
    {
      Image image(t.w, t.h, pad);
      EXPECT_EQ(converter.Scale(picture.Planes(), image.memory.data(), t.w, t.h, image.stride, SWS_BILINEAR),
                shows);
      EXPECT_EQ(image.Beside(), 0) << "bytes written beside the rows";
      EXPECT_EQ(shows ? image.Unwritten() : image.Written(), 0);
    }
    {
      // The own picture's way takes a VideoFrame: its planes are the
      // frame's, inside one buffer, so only the image is guarded here.
      const VideoFrame frame = picture.Frame();
      Image image(t.w, t.h, pad);
      EXPECT_EQ(own.Scale(frame, image.memory.data(), t.w, t.h, image.stride, SWS_BILINEAR), ownShows);
      EXPECT_EQ(image.Beside(), 0) << "bytes written beside the rows";
      EXPECT_EQ(ownShows ? image.Unwritten() : image.Written(), 0);
    }
  }
}

}  // namespace

TEST(PictureSizes, EverySmallPictureAtItsOwnSizeStaysInsideItsPlanesAndImage) {
  I420ToBgra converter;
  for (const Size s : Sources(48)) {
    SCOPED_TRACE(testing::Message() << s.w << "x" << s.h);
    Picture picture(s.w, s.h);
    Image image(s.w, s.h);
    const bool converted = converter.Convert(picture.Planes(), image.memory.data(), image.stride);
    EXPECT_EQ(image.Beside(), 0) << "bytes written beside the rows";
    if (!I420ToBgra::Shows(s.w, s.h)) {
      EXPECT_FALSE(converted);
      EXPECT_EQ(image.Written(), 0) << "a picture too small to show was written";
      continue;
    }
    ASSERT_TRUE(converted);
    int wrong = 0;
    for (int y = 0; y < s.h; ++y)
      for (int x = 0; x < s.w; ++x) {
        int rgb[3];
        Expected(picture, x, y, rgb);
        const std::uint8_t* p = image.Pixel(x, y);
        wrong += std::abs(p[2] - rgb[0]) > 3 || std::abs(p[1] - rgb[1]) > 3 || std::abs(p[0] - rgb[2]) > 3;
      }
    EXPECT_EQ(wrong, 0) << "pixels of another colour";
  }
}

TEST(PictureSizes, EverySmallPictureScaledStaysInsideItsPlanesAndImage) {
  I420ToBgra converter;
  PictureScaler own;  // the own picture's tile, resampled or scaled by swscale
  std::vector<Size> sources = Sources(16);
  // Larger ones shrunk to a few pixels: swscale's filter is wider than them.
  for (const Size large : {Size{64, 36}, Size{100, 64}, Size{640, 360}}) sources.push_back(large);
  for (const Size s : sources)
    for (const Size t : kTargets) {
      SCOPED_TRACE(testing::Message() << s.w << "x" << s.h << " to " << t.w << "x" << t.h);
      Picture picture(s.w, s.h);
      ScaleBothWays(converter, own, picture, t);
    }
}

TEST(PictureSizes, EveryPictureScaledToANarrowOrLowImageStaysInsideIt) {
  I420ToBgra converter;
  PictureScaler own;
  for (const Size s :
       {Size{2, 2}, Size{3, 3}, Size{7, 5}, Size{16, 16}, Size{64, 64}, Size{789, 4}, Size{640, 480}}) {
    Picture picture(s.w, s.h);
    for (const Size t : NarrowTargets()) {
      SCOPED_TRACE(testing::Message() << s.w << "x" << s.h << " to " << t.w << "x" << t.h);
      ScaleBothWays(converter, own, picture, t);
    }
  }
}
