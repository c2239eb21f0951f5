// The renderer's hand-off to the window: every picture pushed while the GUI
// thread was busy is painted, in order, each in a paint of its own, at the
// size of the drawing rectangle.
#include <gtest/gtest.h>

#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "TileTestSupport.h"
#include "components/media/PictureScaler.h"
#include "components/media/SwScaleLibrary.h"
#include "components/media/VideoRenderer.h"
#include "components/media/VideoSurface.h"
#include "platform/core/MessageTarget.h"

using namespace kz::media;

namespace {

// A window that paints what it was handed and notes, per paint, the grey
// level of the picture painted (each test picture is one flat grey).
struct PaintingTile : QWidget, kz::CMessageTarget, IVideoSurface {
  QImage picture;
  std::vector<int> painted;
  std::vector<QSize> sizes;
  LPARAM firstSize = 0;
  PaintingTile() {
    OnMessage(0x9D00, [this](WPARAM, LPARAM l) -> LRESULT {
      firstSize = l;
      return 0;
    });
    resize(200, 120);
    show();
    RegisterVideoSurface(GetSafeHwnd(), this);
  }
  ~PaintingTile() override { UnregisterVideoSurface(GetSafeHwnd()); }
  void PresentVideoFrame(const QImage& frame, const RECT&, bool) override {
    picture = frame;
    update();
  }
  void paintEvent(QPaintEvent*) override {
    if (picture.isNull()) return;
    QPainter(this).drawImage(0, 0, picture);
    painted.push_back(qGray(picture.pixel(0, 0)));
    sizes.push_back(picture.size());
  }
};

FramePtr Grey(int w, int h, int y) {
  auto f = VideoFrame::MakeI420(w, h);
  std::fill(f->Y(), f->Y() + w * h, static_cast<std::uint8_t>(y));
  std::fill(f->U(), f->data.data() + f->data.size(), static_cast<std::uint8_t>(128));
  return f;
}

// Dark with a bright band over its right 16 columns, grey chroma: a column
// lost or shifted at the right edge shows as another level than the band's.
FramePtr BrightRightEdge(int w, int h) {
  auto f = VideoFrame::MakeI420(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) f->Y()[y * w + x] = static_cast<std::uint8_t>(x < w - 16 ? 40 : 200);
  std::fill(f->U(), f->data.data() + f->data.size(), static_cast<std::uint8_t>(128));
  return f;
}

// The grey a luma value of the (limited-range) stream shows as.
int Shown(int y) {
  return std::clamp((y - 16) * 255 / 219, 0, 255);
}

}  // namespace

TEST(VideoRendererHandOff, PicturesPushedWhileTheGuiIsBusyArePaintedInTurn) {
  PaintingTile tile;
  ASSERT_TRUE(vtest::PumpUntil([&] { return tile.isVisible(); }));
  VideoRenderer renderer(801, tile.GetSafeHwnd(), 0x9D00);
  // The GUI thread runs no events while three pictures come.
  for (int y : {60, 120, 180}) renderer.PushFrame(Grey(640, 360, y));
  ASSERT_TRUE(vtest::PumpUntil([&] { return tile.painted.size() >= 3; }));
  ASSERT_EQ(tile.painted.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i)
    EXPECT_NEAR(tile.painted[i], Shown(60 + 60 * static_cast<int>(i)), 4) << i;
  EXPECT_EQ(tile.sizes.front(), QSize(640, 360));
  EXPECT_EQ(tile.firstSize, static_cast<LPARAM>(640 | (360 << 16)));
  EXPECT_EQ(renderer.Skipped(), 0u);

  // With a drawing rectangle the picture comes at its size; more than the
  // waiting bound behind, the oldest go.
  RECT rect{10, 10, 74, 46};
  renderer.SetRect(&rect);
  const std::size_t before = tile.painted.size();
  const int pushed = static_cast<int>(VideoRenderer::kMaxWaiting) + 3;
  for (int i = 0; i < pushed; ++i) renderer.PushFrame(Grey(640, 360, 40 + 20 * i));
  const int last = Shown(40 + 20 * (pushed - 1));
  ASSERT_TRUE(vtest::PumpUntil(
      [&] { return tile.painted.size() > before && std::abs(tile.painted.back() - last) <= 4; }));
  EXPECT_EQ(tile.picture.size(), QSize(64, 36));
  EXPECT_EQ(tile.sizes.back(), QSize(64, 36));
  EXPECT_GE(tile.painted.size() - before, VideoRenderer::kMaxWaiting);
  EXPECT_EQ(tile.painted.size() - before + renderer.Skipped(), static_cast<std::size_t>(pushed));
}

// The own camera's pictures: the capturing thread only leaves them; another
// thread converts the newest, at the rectangle's size, and only after the
// window took the previous one. A camera faster than the window therefore
// costs no conversions that are never painted.
TEST(VideoRendererHandOff, TheOwnCamerasNewestPictureIsConvertedOnlyWhenTheWindowTakesIt) {
  PaintingTile tile;
  ASSERT_TRUE(vtest::PumpUntil([&] { return tile.isVisible(); }));
  VideoRenderer renderer(808, tile.GetSafeHwnd(), 0x9D00);
  RECT rect{0, 0, 160, 90};
  renderer.SetRect(&rect);
  // The GUI thread runs no events: the first picture is converted and waits
  // for the window; those after it only replace each other.
  renderer.ShowLatest(Grey(640, 360, 50));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (renderer.Converted() == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(renderer.Converted(), 1u);
  for (int y = 60; y <= 200; y += 10) renderer.ShowLatest(Grey(640, 360, y));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(renderer.Converted(), 1u);

  // Once the window takes the first, the newest follows; the ones between
  // were never converted.
  ASSERT_TRUE(vtest::PumpUntil(
      [&] { return !tile.painted.empty() && std::abs(tile.painted.back() - Shown(200)) <= 4; }));
  EXPECT_NEAR(tile.painted.front(), Shown(50), 4);
  EXPECT_EQ(renderer.Converted(), 2u);
  EXPECT_EQ(tile.painted.size(), 2u);
  EXPECT_EQ(tile.sizes.back(), QSize(160, 90));
  EXPECT_EQ(tile.firstSize, static_cast<LPARAM>(640 | (360 << 16)));

  // Paused, nothing more is converted; the renderer ends with its thread.
  renderer.SetPaused(true);
  renderer.ShowLatest(Grey(640, 360, 100));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(renderer.Converted(), 2u);
}

// A window that draws pictures itself gets them on the thread that
// converts them, one after the other without waiting for the GUI thread: the
// own camera's on the renderer's converter, the remote ones on the decoding
// thread that pushes them. When it stops drawing, the last picture goes to
// its surface again.
TEST(VideoRendererHandOff, AWindowThatDrawsItselfGetsItsPicturesWithoutTheGuiThread) {
  struct DrawingTarget : IDirectVideoTarget {
    std::mutex lock;
    bool accept = true;
    std::vector<int> drawn;
    std::vector<QSize> sizes;
    std::thread::id thread;
    bool Draw(QSize size, bool, const std::function<bool(QImage&)>& fill) override {
      std::lock_guard guard(lock);
      if (!accept) return false;
      QImage image(size, QImage::Format_RGB32);
      if (!fill(image)) return false;
      drawn.push_back(qGray(image.pixel(0, 0)));
      sizes.push_back(size);
      thread = std::this_thread::get_id();
      return true;
    }
    std::size_t Count() {
      std::lock_guard guard(lock);
      return drawn.size();
    }
  };
  struct Road {
    const char* name;
    bool remote;  // pushed by a decoding thread, else left by the camera
  };
  for (const Road road : {Road{"own camera", false}, Road{"remote", true}}) {
    SCOPED_TRACE(road.name);
    PaintingTile tile;
    ASSERT_TRUE(vtest::PumpUntil([&] { return tile.isVisible(); }));
    auto target = std::make_shared<DrawingTarget>();
    RegisterDirectVideoTarget(tile.GetSafeHwnd(), target);
    VideoRenderer renderer(809, tile.GetSafeHwnd(), 0x9D00);
    RECT rect{0, 0, 160, 90};
    renderer.SetRect(&rect);
    const auto waitFor = [&](std::size_t n) {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (target->Count() < n && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      return target->Count() >= n;
    };
    // No events run on the GUI thread, and still every picture is drawn.
    std::thread::id pusher;
    for (int y : {50, 100, 150}) {
      const std::size_t before = target->Count();
      std::thread push([&] {
        if (road.remote)
          renderer.PushFrame(Grey(640, 360, y));
        else
          renderer.ShowLatest(Grey(640, 360, y));
      });
      pusher = push.get_id();
      push.join();
      ASSERT_TRUE(waitFor(before + 1)) << y;
    }
    {
      std::lock_guard guard(target->lock);
      EXPECT_NEAR(target->drawn.back(), Shown(150), 4);
      EXPECT_EQ(target->sizes.back(), QSize(160, 90));
      EXPECT_NE(target->thread, std::this_thread::get_id());
      // The remote picture is drawn by the thread that decoded it.
      if (road.remote) {
        EXPECT_EQ(target->thread, pusher);
      }
    }
    // The window is told the stream's size once, as with painted pictures.
    ASSERT_TRUE(vtest::PumpUntil([&] { return tile.firstSize != 0; }));
    EXPECT_EQ(tile.firstSize, static_cast<LPARAM>(640 | (360 << 16)));
    EXPECT_TRUE(tile.painted.empty());

    // A repaint draws the last picture again...
    renderer.Repaint();
    ASSERT_TRUE(waitFor(4));
    // ...and once the window no longer draws, its surface gets it.
    {
      std::lock_guard guard(target->lock);
      target->accept = false;
    }
    renderer.Repaint();
    ASSERT_TRUE(vtest::PumpUntil([&] { return !tile.painted.empty(); }));
    EXPECT_NEAR(tile.painted.back(), Shown(150), 4);
    EXPECT_EQ(tile.sizes.back(), QSize(160, 90));
    // Later pictures go the surface's way too.
    if (road.remote) {
      renderer.PushFrame(Grey(640, 360, 200));
      ASSERT_TRUE(vtest::PumpUntil([&] { return std::abs(tile.painted.back() - Shown(200)) <= 4; }));
    }
    UnregisterDirectVideoTarget(tile.GetSafeHwnd());
  }
}

// Converted pictures come in images of the renderer's pool: once the window
// let a picture go, its image carries a later one, so a stream costs a few
// images, not one per picture. A new drawing rectangle gets images of its size.
TEST(VideoRendererHandOff, ConvertedPicturesReuseTheImagesTheWindowLetGo) {
  PaintingTile tile;
  ASSERT_TRUE(vtest::PumpUntil([&] { return tile.isVisible(); }));
  VideoRenderer renderer(802, tile.GetSafeHwnd(), 0x9D00);
  RECT rect{0, 0, 96, 54};
  renderer.SetRect(&rect);
  constexpr int kPictures = 40;
  for (int i = 0; i < kPictures; ++i) {
    renderer.PushFrame(Grey(640, 360, 40 + 4 * i));
    ASSERT_TRUE(vtest::PumpUntil([&] { return tile.painted.size() == static_cast<std::size_t>(i + 1); }))
        << i;
    EXPECT_NEAR(tile.painted.back(), Shown(40 + 4 * i), 4) << i;
  }
  EXPECT_EQ(renderer.Converted(), static_cast<std::uint64_t>(kPictures));
  // The window's picture and the one being filled (the renderer's newest is
  // one of them): the image the window lets go carries the next picture.
  EXPECT_EQ(renderer.ImagesMade(), 2u);
  EXPECT_LE(renderer.ImagesSpare(), ImagePool::kSpares);
  EXPECT_EQ(tile.sizes.back(), QSize(96, 54));

  const std::uint64_t before = renderer.ImagesMade();
  RECT larger{0, 0, 128, 72};
  renderer.SetRect(&larger);
  for (int y : {100, 150, 200}) renderer.PushFrame(Grey(640, 360, y));
  ASSERT_TRUE(vtest::PumpUntil([&] { return tile.painted.size() == kPictures + 3u; }));
  EXPECT_EQ(tile.sizes.back(), QSize(128, 72));
  EXPECT_NEAR(tile.painted.back(), Shown(200), 4);
  EXPECT_GT(renderer.ImagesMade(), before);
}

// A window that fell behind has several pictures waiting, each in an image of
// its own; once it caught up, the pool keeps no more than its spare of them,
// and a stream it keeps up with again needs no new image.
TEST(VideoRendererHandOff, ImagesOfABacklogAreFreedOnceTheWindowCaughtUp) {
  PaintingTile tile;
  ASSERT_TRUE(vtest::PumpUntil([&] { return tile.isVisible(); }));
  VideoRenderer renderer(803, tile.GetSafeHwnd(), 0x9D00);
  RECT rect{0, 0, 96, 54};
  renderer.SetRect(&rect);
  // The GUI thread is busy: nothing is handed over while these come.
  constexpr int kBacklog = static_cast<int>(VideoRenderer::kMaxWaiting);
  for (int i = 0; i < kBacklog; ++i) renderer.PushFrame(Grey(640, 360, 60 + 10 * i));
  EXPECT_EQ(renderer.ImagesMade(), static_cast<std::uint64_t>(kBacklog));
  ASSERT_TRUE(vtest::PumpUntil([&] { return tile.painted.size() == static_cast<std::size_t>(kBacklog); }));
  EXPECT_LE(renderer.ImagesSpare(), ImagePool::kSpares);
  const std::uint64_t made = renderer.ImagesMade();
  for (int i = 0; i < 10; ++i) {
    renderer.PushFrame(Grey(640, 360, 100 + 5 * i));
    ASSERT_TRUE(vtest::PumpUntil([&] {
      return tile.painted.size() == static_cast<std::size_t>(kBacklog + i + 1);
    })) << i;
    EXPECT_LE(renderer.ImagesSpare(), ImagePool::kSpares) << i;
  }
  EXPECT_EQ(renderer.ImagesMade(), made);
  EXPECT_EQ(renderer.Skipped(), 0u);
}

// The pool itself: an image let go carries the next picture of its size; one
// of another size is made anew; images outlive the pool and stay whole.
// Every way a picture becomes an image keeps its right-most column: at its
// own size (a remote picture painted without a rectangle, the own picture,
// a snapshot), resampled larger, scaled below half. swscale's unscaled
// conversion works in runs of 16 pixels and lost the columns past the last
// whole run (a 854x480 media file its right 6).
TEST(VideoRendererHandOff, TheRightmostColumnKeepsItsColourAtAnyWidth) {
  const int band = std::clamp((200 - 16) * 255 / 219, 0, 255);
  // The first pixel of the image's two right-most columns that is not the
  // band's level: "" when none.
  auto rightEdge = [&](const QImage& image) -> std::string {
    if (image.isNull()) return "no image";
    for (int y = 0; y < image.height(); ++y)
      for (int x = image.width() - 2; x < image.width(); ++x) {
        const QRgb p = image.pixel(x, y);
        if (std::abs(qRed(p) - band) > 4 || std::abs(qGreen(p) - band) > 4 || std::abs(qBlue(p) - band) > 4)
          return std::to_string(x) + "," + std::to_string(y) + ": " + std::to_string(qRed(p)) + "," +
                 std::to_string(qGreen(p)) + "," + std::to_string(qBlue(p));
      }
    return "";
  };
  struct Case {
    int w, h;
  } cases[] = {{100, 40}, {150, 30}, {161, 24}, {162, 36}, {854, 480}, {640, 480}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    const FramePtr frame = BrightRightEdge(c.w, c.h);
    // The own picture's scaler, into images cleared to black.
    PictureScaler scaler;
    for (QSize to : {QSize(c.w, c.h), QSize(c.w * 3 / 2, c.h * 3 / 2), QSize(c.w / 3, c.h / 3)}) {
      SCOPED_TRACE(testing::Message() << "scaled to " << to.width() << "x" << to.height());
      QImage image(to, QImage::Format_RGB32);
      image.fill(Qt::black);
      ASSERT_TRUE(scaler.Scale(*frame, image.bits(), to.width(), to.height(),
                               static_cast<int>(image.bytesPerLine()), SWS_FAST_BILINEAR));
      EXPECT_EQ(rightEdge(image), "");
    }
    // A remote picture and the own one, painted at their own size, and
    // their snapshots.
    for (bool own : {false, true}) {
      SCOPED_TRACE(own ? "own picture" : "remote picture");
      PaintingTile tile;
      ASSERT_TRUE(vtest::PumpUntil([&] { return tile.isVisible(); }));
      VideoRenderer renderer(830, tile.GetSafeHwnd(), 0x9D00);
      if (own)
        renderer.ShowLatest(frame);
      else
        renderer.PushFrame(frame);
      ASSERT_TRUE(vtest::PumpUntil([&] { return !tile.painted.empty(); }));
      EXPECT_EQ(tile.picture.size(), QSize(c.w, c.h));
      EXPECT_EQ(rightEdge(tile.picture), "");
      EXPECT_EQ(rightEdge(renderer.Snapshot()), "");
    }
  }
}

TEST(ImagePoolTest, ImagesComeBackWhenTheirLastHolderLetsGo) {
  auto pool = std::make_unique<ImagePool>();
  const uchar* first = nullptr;
  const uchar* second = nullptr;
  {
    QImage a = pool->Take(QSize(64, 48));
    ASSERT_FALSE(a.isNull());
    EXPECT_EQ(a.format(), QImage::Format_RGB32);
    EXPECT_EQ(a.size(), QSize(64, 48));
    first = a.constBits();
    QImage held = a;  // a second holder: the image is not back yet
    a = QImage();
    QImage b = pool->Take(QSize(64, 48));
    second = b.constBits();
    EXPECT_NE(second, first);
    EXPECT_EQ(pool->Made(), 2u);
  }
  // Both are back, one of them kept: the next picture is in it, the one
  // after in a new image.
  EXPECT_EQ(pool->Spares(), ImagePool::kSpares);
  QImage again = pool->Take(QSize(64, 48));
  EXPECT_TRUE(again.constBits() == first || again.constBits() == second);
  EXPECT_EQ(pool->Made(), 2u);
  QImage andAgain = pool->Take(QSize(64, 48));
  EXPECT_EQ(pool->Made(), 3u);
  EXPECT_EQ(pool->Spares(), 0u);
  QImage other = pool->Take(QSize(32, 24));
  EXPECT_EQ(other.size(), QSize(32, 24));
  EXPECT_EQ(pool->Made(), 4u);
  EXPECT_TRUE(pool->Take(QSize()).isNull());
  // The pool goes first; its images remain usable and are freed by their holders.
  other.fill(Qt::red);
  pool.reset();
  EXPECT_EQ(other.pixel(31, 23), QColor(Qt::red).rgb());
}
