// The video tile as a widget: what it paints (placeholder, black before the
// first picture, the picture, letter-box bars), the rectangle it gives its
// renderer, double click to enlarge and dragging one tile onto another.
#include "TileTestSupport.h"

using namespace vtest;

namespace {

QColor At(const QImage& img, int x, int y) { return img.pixelColor(x, y); }
bool Near(QColor a, QColor b, int tol = 12) {
  return std::abs(a.red() - b.red()) <= tol && std::abs(a.green() - b.green()) <= tol &&
         std::abs(a.blue() - b.blue()) <= tol;
}

}  // namespace

TEST_F(VideoTest, TilePaintsPlaceholderBlackThenPicture) {
  CDlgVideo tile;
  tile.resize(320, 180);
  tile.show();
  QImage img = tile.grab().toImage();
  EXPECT_TRUE(Near(At(img, 20, 20), QColor(248, 248, 248), 2));
  // The placeholder picture sits in the middle.
  EXPECT_FALSE(Near(At(img, 160, 80), QColor(248, 248, 248), 2));

  kz::media::VideoRenderer render(24, tile.GetSafeHwnd(), WM_VIDEO_FIRSTFRAME);
  tile.SetRender(&render);  // no media id: nothing attached
  img = tile.grab().toImage();
  EXPECT_TRUE(Near(At(img, 20, 20), QColor(248, 248, 248), 2));

  tile.SetMediaID(24);
  tile.SetRender(&render);
  img = tile.grab().toImage();
  // Away from the name label in the top-left corner, which the shipped colour shows.
  EXPECT_TRUE(Near(At(img, 160, 120), Qt::black, 2))
      << "black until the first picture, not " << At(img, 160, 120).name().toStdString();
  render.PushFrame(MakeBars(640, 360, 0));
  ASSERT_TRUE(PumpUntil([&] { return tile.HasFirstFrame() != 0; }));
  img = tile.grab().toImage();
  // The first bar is white (Y 235), the last black; the picture fills the tile less its frame.
  EXPECT_TRUE(Near(At(img, 10, 170), QColor(235, 235, 235), 20));
  EXPECT_TRUE(Near(At(img, 310, 170), QColor(16, 16, 16), 20));
  // Unbinding returns to the placeholder.
  tile.SetMediaID(0);
  img = tile.grab().toImage();
  EXPECT_TRUE(Near(At(img, 20, 20), QColor(248, 248, 248), 2));
}

TEST_F(VideoTest, LetterBoxRectanglesAndBars) {
  struct Case {
    QSize size;
    int aspect;
    RECT rect;   // what the renderer is told
    QPoint bar;  // a point that must be black
  };
  const Case cases[] = {
      {{402, 302}, kz::video::ASPECT_FILL, {1, 1, 401, 301}, {-1, -1}},
      {{802, 302}, kz::video::ASPECT_4_3, {201, 1, 601, 301}, {100, 150}},
      {{402, 602}, kz::video::ASPECT_4_3, {1, 151, 401, 451}, {200, 60}},
      {{642, 482}, kz::video::ASPECT_16_9, {1, 61, 641, 421}, {320, 30}},
      {{1602, 602}, kz::video::ASPECT_16_9, {268, 1, 1334, 601}, {100, 300}},
  };
  for (const Case& c : cases) {
    CDlgVideo tile;
    tile.resize(c.size);
    tile.show();
    FakeRender render;
    tile.SetMediaID(32);
    tile.SetRender(&render);
    tile.ApplyAspect(c.aspect);
    EXPECT_EQ(render.rect, c.rect) << c.size.width() << "x" << c.size.height() << " aspect " << c.aspect;
    // A resize keeps the mode.
    tile.resize(c.size + QSize(0, 0));
    if (c.bar.x() < 0) continue;
    tile.PresentVideoFrame(QImage(QSize(c.rect.right - c.rect.left, c.rect.bottom - c.rect.top),
                                  QImage::Format_RGB32),
                           c.rect, false);
    const QImage img = tile.grab().toImage();
    EXPECT_TRUE(Near(At(img, c.bar.x(), c.bar.y()), Qt::black, 2)) << "bar of " << c.size.width() << "x"
                                                                     << c.size.height();
  }
}

TEST_F(VideoTest, DoubleClickEnlargesOnlyForPresenterOrAdmin) {
  struct Case {
    const char* what;
    WORD leader;
    bool admin, monitor;
    WORD id;
    std::vector<std::pair<WORD, int>> posted;
  };
  const Case cases[] = {
      {"presenter toggles twice", 8, false, false, 16, {{16, 1}, {16, 0}}},
      {"administrator", 0, true, false, 16, {{16, 1}, {16, 0}}},
      {"administrator in meeting monitoring", 0, true, true, 16, {}},
      {"ordinary participant", 0, false, false, 16, {}},
      {"empty tile", 8, false, false, 0, {}},
  };
  for (const Case& c : cases) {
    Stage s;
    s.site.leader = c.leader;
    s.site.admin = c.admin;
    g_AppInfo.bMeetMonitor = c.monitor;
    if (c.id != 0) s.Open(c.id, "Bob");
    CDlgVideo* tile = s.Tile(0);
    Mouse(tile, QEvent::MouseMove, QPoint(40, 40), Qt::NoButton);
    // Hovering offers the tile's controls to those who may double-click it.
    EXPECT_EQ(tile->IsHoverActive(), !c.posted.empty()) << c.what;
    DoubleClick(tile, QPoint(50, 50));
    DoubleClick(tile, QPoint(50, 50));
    EXPECT_EQ(s.site.fullVideo, c.posted) << c.what;
    g_AppInfo.bMeetMonitor = 0;
  }
}

TEST_F(VideoTest, DragOntoAnotherTileSwapsForThePresenter) {
  struct Case {
    const char* what;
    WORD leader;
    int target;
    std::vector<WORD> expect;
  };
  const Case cases[] = {
      {"presenter drops on a video", 8, 2, {24, 16, 8}},
      {"presenter drops on an empty tile", 8, 4, {8, 16, 24}},
      {"ordinary participant", 0, 2, {8, 16, 24}},
  };
  for (const Case& c : cases) {
    Stage s;
    s.site.leader = c.leader;
    s.manager.SetWinMode(0, 5, 2, 0);  // 4x4: every tile has a cell
    s.manager.UpdateLayout(1);
    for (WORD id : {8, 16, 24}) s.Open(id, QString::number(id));
    CDlgVideo* from = s.Tile(0);
    const QPoint target = s.Tile(c.target)->mapToGlobal(QPoint(20, 20));
    s.site.syncs.clear();
    Mouse(from, QEvent::MouseButtonPress, QPoint(30, 30));
    Mouse(from, QEvent::MouseButtonRelease, from->mapFromGlobal(target), Qt::NoButton);
    EXPECT_EQ(std::vector<WORD>({s.manager.GetMediaIDAt(0), s.manager.GetMediaIDAt(1), s.manager.GetMediaIDAt(2)}),
              c.expect)
        << c.what;
    const bool swapped = c.expect.front() != 8;
    EXPECT_EQ(s.site.syncs.size(), swapped ? 1u : 0u) << c.what;
    if (swapped) {
      // The windows changed places: the dragged tile now sits in the target's cell.
      EXPECT_EQ(kz::wnd::ToRECT(from->geometry()), s.manager.GetTargetRect(2)) << c.what;
      EXPECT_EQ(s.site.rec.wVideoUserID[0], 24);
    }
  }
}

TEST_F(VideoTest, FloatingTileKeepsAReadableSize) {
  QWidget main;
  main.resize(400, 300);
  CDlgVideo tile(&main);
  tile.SetPopupMode(true);
  EXPECT_TRUE(tile.IsPopupMode());
  tile.resize(50, 40);
  EXPECT_GE(tile.width(), kz::video::kFloatMinWidth);
  EXPECT_GE(tile.height(), kz::video::kFloatMinHeight);
  tile.SetPopupMode(false);
  EXPECT_FALSE(tile.IsPopupMode());
  EXPECT_EQ(tile.parentWidget(), &main);
}

TEST_F(VideoTest, NameLabelFollowsTheRules) {
  Stage s;
  s.Open(40, "Alice");
  CDlgVideo* tile = s.Tile(0);
  EXPECT_TRUE(tile->IsLabelShown());
  tile->SetVideoPaused(1);
  EXPECT_FALSE(tile->IsLabelShown());
  tile->SetVideoPaused(0);
  EXPECT_TRUE(tile->IsLabelShown());
  g_AppInfo.nShowVideoName = 0;
  tile->ShowNameLabel(TRUE);
  EXPECT_FALSE(tile->IsLabelShown());
  g_AppInfo.nShowVideoName = 1;
  // A tile too small for a picture keeps its label hidden.
  s.manager.SetWinMode(0, 1, 2, 0);
  s.manager.SetAreaRect(1, {0, 0, 8, 8});
  s.manager.UpdateLayout(1);
  tile->ShowNameLabel(TRUE);
  EXPECT_FALSE(tile->IsLabelShown());
}
