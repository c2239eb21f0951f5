// The viewer's side of a shared screen: each decoded picture is converted into
// an image that the viewer window then holds. Images are reused once the
// window (and whoever else took a copy) let them go, never while held.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "ScreenViewTestSupport.h"
#include "components/media/VideoFrame.h"
#include "components/screenshare/ScreenShare.h"

using namespace kz::screenshare;

namespace {

kz::media::FramePtr Grey(QSize size, int y) {
  auto f = kz::media::VideoFrame::MakeI420(size.width(), size.height());
  std::fill(f->Y(), f->Y() + size.width() * size.height(), static_cast<std::uint8_t>(y));
  std::fill(f->U(), f->data.data() + f->data.size(), static_cast<std::uint8_t>(128));
  return f;
}

// The grey a luma value of the (limited-range) stream shows as.
int Shown(int y) {
  return std::clamp((y - 16) * 255 / 219, 0, 255);
}

// The first pixel of the image that is not `pixel`, as "x,y"; "" when none.
std::string Differs(const QImage& image, QRgb pixel) {
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixel(x, y) != pixel) return std::to_string(x) + "," + std::to_string(y);
  return "";
}

}  // namespace

// Pictures of a stream, some kept by a second holder (as a painter or a
// snapshot would), some converted twice before the window had its turn, and
// a change of size. Every picture kept still shows its own grey at the end,
// so no later picture was converted into it; once the window keeps up, the
// pictures come in the images it let go, not in new ones.
TEST(ScreenViewImages, PicturesGoIntoImagesTheWindowLetGoAndNeverIntoHeldOnes) {
  Viewer window;
  CScreenShare share;
  // No server: the share only views (its own id 8, the sharer 16).
  share.Login(nullptr, 0, 8, 0, nullptr, window.GetSafeHwnd());
  ASSERT_EQ(share.StartRecv(16, 0), 1);

  const QSize small(64, 48), larger(96, 64);
  struct Step {
    QSize size;
    int level;
    bool keep;       // a second holder keeps the picture the window got to the end
    bool presented;  // the window has its turn before the next picture
  } steps[] = {
      {small, 50, true, true},    {small, 70, false, true},   {small, 90, false, true},
      {small, 110, true, true},   {small, 130, false, false}, {small, 150, false, true},
      {small, 170, false, false}, {small, 190, true, true},   {small, 210, false, true},
      {larger, 60, false, true},  {larger, 80, true, true},   {larger, 100, false, true},
  };
  struct Kept {
    QImage image;
    QRgb pixel;
    int level;
  };
  std::vector<Kept> kept;
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << s.size.width() << "x" << s.size.height() << " grey " << s.level);
    const int before = window.presents;
    share.HandOnPicture(Grey(s.size, s.level));
    if (!s.presented) continue;
    ASSERT_TRUE(WaitFor([&] { return window.presents > before; }));
    ASSERT_EQ(window.picture.size(), s.size);
    const QRgb pixel = window.picture.pixel(0, 0);
    EXPECT_NEAR(qGray(pixel), Shown(s.level), 2);
    EXPECT_EQ(Differs(window.picture, pixel), "");
    if (s.keep) kept.push_back({window.picture, pixel, s.level});
  }
  for (const Kept& k : kept) EXPECT_EQ(Differs(k.image, k.pixel), "") << "grey " << k.level;

  // A window that keeps up needs two images: the one it paints and the one
  // being filled (the first may still need a new one: the last kept image
  // is out of the turn).
  std::uint64_t made = 0;
  for (int level = 40; level <= 220; level += 20) {
    const int before = window.presents;
    share.HandOnPicture(Grey(larger, level));
    ASSERT_TRUE(WaitFor([&] { return window.presents > before; }));
    EXPECT_NEAR(qGray(window.picture.pixel(95, 63)), Shown(level), 2) << level;
    if (level == 40) made = share.ViewImagesMade();
  }
  EXPECT_EQ(share.ViewImagesMade(), made);
  for (const Kept& k : kept) EXPECT_EQ(Differs(k.image, k.pixel), "") << "grey " << k.level;
  share.StopRecv(0);
}
