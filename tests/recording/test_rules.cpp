// Small rules of local recording.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "recording/RecordRules.h"
#include "recording/ScreenCapture2020.h"

using namespace kz::recording;

TEST(RecordRules, QualityFromProcessor) {
  struct Case {
    std::uint32_t mhz;
    unsigned count;
    int bits, fps;
  } cases[] = {
      {0, 8, 512000, 10},    {3500, 2, 384000, 6}, {2000, 4, 384000, 7},
      {3001, 4, 768000, 10}, {3000, 4, 384000, 8}, {2001, 16, 384000, 8},
  };
  for (const Case& c : cases) {
    const QualityChoice q = QualityRule(c.mhz, c.count);
    EXPECT_EQ(q.bitRate, c.bits) << c.mhz << " MHz " << c.count;
    EXPECT_EQ(q.frameRate, c.fps) << c.mhz << " MHz " << c.count;
  }
}

TEST(RecordRules, OutputSizeOfTheMonitor) {
  struct Case {
    int w, h;
    Size out;
  } cases[] = {
      {2560, 1440, {1920, 1080}}, {1440, 2560, {1080, 1920}}, {1600, 900, {1600, 896}},
      {1366, 768, {1360, 768}},   {1280, 720, {1280, 720}},   {1920, 1080, {1920, 1080}},
  };
  for (const Case& c : cases) EXPECT_EQ(RecordOutputSize(c.w, c.h), c.out) << c.w << "x" << c.h;
}

TEST(RecordRules, GrabAreaIsCentredAndEncoderSizeFollowsIt) {
  const CaptureArea a = GrabArea(1366, 768);
  EXPECT_EQ(a.width, 1360);
  EXPECT_EQ(a.left, 3);
  EXPECT_EQ(a.height, 768);
  EXPECT_EQ(a.top, 0);
  struct Case {
    int w, h;
    Size enc;
  } cases[] = {{1920, 1080, {1920, 1080}}, {1600, 900, {1600, 896}}, {2560, 1080, {1920, 1080}}};
  for (const Case& c : cases) EXPECT_EQ(GrabEncoderSize(GrabArea(c.w, c.h), 1920, 1080), c.enc) << c.w;
}

TEST(RecordRules, FrameRateIsClamped) {
  EXPECT_EQ(ClampFrameRate(0), 1);
  EXPECT_EQ(ClampFrameRate(-5), 1);
  EXPECT_EQ(ClampFrameRate(15), 15);
  EXPECT_EQ(ClampFrameRate(1000), 60);
}

// The pictures waiting for the encoder: at every rate the settings allow and
// at the sizes a recording has (the 1080p monitor, a smaller one, a window
// alone), never more bytes than the bound unless three pictures need more,
// never more than a second's worth, and at 1080p as many at the highest
// rate as at the usual ones (a second of them there was 190 MB).
TEST(RecordRules, ThePicturesKeptAreBoundedByBytes) {
  struct Case {
    int width, height;
  };
  for (const Case c : {Case{1920, 1080}, Case{1080, 1920}, Case{1280, 800}, Case{296, 200}, Case{8, 8}}) {
    const std::size_t bytes = static_cast<std::size_t>(c.width) * c.height * 3 / 2;
    for (int fps = -1; fps <= 61; ++fps) {
      SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " at " + std::to_string(fps));
      const std::size_t n = PicturesToKeep(c.width, c.height, fps);
      EXPECT_GE(n, 3u);
      if (n > 3) {
        EXPECT_LE(n * bytes, kMostPictureBytes);
        EXPECT_LE(n, static_cast<std::size_t>(ClampFrameRate(fps)));
      }
      // More would fit and a second's worth is not reached: one more is kept.
      if ((n + 1) * bytes <= kMostPictureBytes) {
        EXPECT_GE(n, static_cast<std::size_t>(ClampFrameRate(fps)));
      }
    }
  }
  EXPECT_EQ(PicturesToKeep(1920, 1080, 60), PicturesToKeep(1920, 1080, 15));
  EXPECT_LE(PicturesToKeep(1920, 1080, 60) * 1920 * 1080 * 3 / 2, std::size_t{40} << 20);
  // A small window at a low rate still keeps a second.
  EXPECT_EQ(PicturesToKeep(296, 200, 10), 10u);
}

TEST(RecordRules, TimeStampScaleKeepsSeconds) {
  struct Case {
    std::int64_t freq;
    double scale;
    std::uint32_t units;
  } cases[] = {{500000, 0.5, 250000}, {10000000, 0.1, 1000000}, {1000000000, 0.001, 1000000}, {0, 1000000.0, 1000000}};
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(TimeStampScale(c.freq), c.scale) << c.freq;
    EXPECT_EQ(TimeStampUnits(c.freq), c.units) << c.freq;
  }
}

TEST(RecordRules, FreeSpaceThresholds) {
  EXPECT_EQ(JudgeFreeSpace(1023.99), DiskVerdict::Stop);
  EXPECT_EQ(JudgeFreeSpace(1024.0), DiskVerdict::Low);
  EXPECT_EQ(JudgeFreeSpace(3095.9), DiskVerdict::Low);
  EXPECT_EQ(JudgeFreeSpace(3096.0), DiskVerdict::Fine);
  EXPECT_GT(FreeMegabytes("/tmp"), 0.0);
  EXPECT_LT(FreeMegabytes("/nonexistent-folder"), 0.0);
}

TEST(RecordRules, FileNames) {
  const RecordPaths p = PathsForMp4("/home/u/rec.v1/Rec_2026-12-14_231500.mp4");
  EXPECT_EQ(p.h264, "/home/u/rec.v1/Rec_2026-12-14_231500.h264");
  EXPECT_EQ(p.aac, "/home/u/rec.v1/Rec_2026-12-14_231500.aac");
  EXPECT_EQ(p.vtimestamp, "/home/u/rec.v1/Rec_2026-12-14_231500.vtimestamp");
  const std::string stem = RecordStem(0);
  EXPECT_EQ(stem.size(), std::string("Rec_1970-01-01_000000").size());
  EXPECT_EQ(stem.rfind("Rec_19", 0), 0u);
}

// Screen pixels (B, G, R, unused; lines padded beyond the picture) become
// studio-range BT.601 I420: each colour lands where the standard puts it and
// a chroma sample is the mean of its 2x2 pixels.
TEST(RecordRules, ScreenPixelsToI420) {
  struct Rgb {
    int r, g, b;
  };
  auto luma = [](Rgb c) { return 16 + (65.481 * c.r + 128.553 * c.g + 24.966 * c.b) / 255; };
  auto cb = [](Rgb c) { return 128 + (-37.797 * c.r - 74.203 * c.g + 112.0 * c.b) / 255; };
  auto cr = [](Rgb c) { return 128 + (112.0 * c.r - 93.786 * c.g - 18.214 * c.b) / 255; };
  // Five 2x2 blocks of one colour each, then one of white and black pixels.
  const Rgb colours[] = {{255, 255, 255}, {0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  const int w = 12, h = 2, stride = w * 4 + 8;
  std::vector<std::uint8_t> screen(static_cast<size_t>(stride) * h, 0xEE);
  auto put = [&](int x, int y, Rgb c) {
    std::uint8_t* p = &screen[static_cast<size_t>(y) * stride + x * 4];
    p[0] = static_cast<std::uint8_t>(c.b);
    p[1] = static_cast<std::uint8_t>(c.g);
    p[2] = static_cast<std::uint8_t>(c.r);
  };
  for (int i = 0; i < 5; ++i)
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 2; ++x) put(2 * i + x, y, colours[i]);
  const Rgb white = colours[0], black = colours[1];
  put(10, 0, white), put(11, 0, black), put(10, 1, black), put(11, 1, white);
  std::vector<std::uint8_t> out(w * h * 3 / 2);
  BgrxToI420(screen.data(), stride, w, h, out.data());
  const std::uint8_t* Y = out.data();
  const std::uint8_t* U = Y + w * h;
  const std::uint8_t* V = U + w * h / 4;
  for (int i = 0; i < 5; ++i) {
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 2; ++x) EXPECT_NEAR(Y[y * w + 2 * i + x], luma(colours[i]), 1.0) << "colour " << i;
    EXPECT_NEAR(U[i], cb(colours[i]), 1.0) << "colour " << i;
    EXPECT_NEAR(V[i], cr(colours[i]), 1.0) << "colour " << i;
  }
  EXPECT_NEAR(Y[10], 235, 1.0);
  EXPECT_NEAR(Y[11], 16, 1.0);
  EXPECT_NEAR(U[5], 128, 1.0);
  EXPECT_NEAR(V[5], 128, 1.0);
}
