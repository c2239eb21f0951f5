// The renderer's hand-off to the window: every picture pushed while the GUI
// thread was busy is painted, in order, each in a paint of its own, at the
// size of the drawing rectangle.
#include <gtest/gtest.h>

#include <QPainter>
#include <QWidget>
#include <algorithm>

#include "TileTestSupport.h"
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
