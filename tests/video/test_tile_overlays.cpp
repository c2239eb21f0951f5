// The overlays over a tile's video (name label, polling mark, close mark) and
// the speaking tag: what they paint, where they sit, and when the tag hides.
#include <QPainter>

#include "TileTestSupport.h"
#include "video/DlgVoiceIncentive.h"
#include "video/TileOverlays.h"

using namespace vtest;
using namespace kz::video;

namespace {

// A parent that paints one colour, to see what an overlay covers.
class Backdrop : public QWidget {
 public:
  Backdrop() { resize(200, 60); }
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(10, 120, 30)); }
};

int Differing(const QImage& img, QColor base) {
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (img.pixelColor(x, y) != base) ++n;
  return n;
}

}  // namespace

TEST_F(VideoTest, NameLabelPaintsBareTextOnlyWhenItHasSome) {
  Backdrop back;
  auto* label = new CDlgUserName(&back);
  label->setGeometry(0, 0, 170, 45);
  back.show();
  Pump();
  EXPECT_EQ(Differing(back.grab().toImage(), QColor(10, 120, 30)), 0) << "an empty label stays transparent";
  EXPECT_EQ(label->GetTextPaints(), 0);

  label->SetUserName("Alice");
  label->SetColor(RGB(255, 255, 0));
  QImage img = back.grab().toImage();
  // Text in the label's colour, the backdrop everywhere else (no band behind it).
  int yellow = 0;
  for (int y = 0; y < 45; ++y)
    for (int x = 0; x < 170; ++x)
      if (img.pixelColor(x, y) == QColor(255, 255, 0)) ++yellow;
  EXPECT_GT(yellow, 10);
  EXPECT_EQ(img.pixelColor(2, 2), QColor(10, 120, 30));
  EXPECT_EQ(img.pixelColor(160, 40), QColor(10, 120, 30));
  EXPECT_EQ(label->GetColor(), RGB(255, 255, 0));
  EXPECT_TRUE(label->testAttribute(Qt::WA_TransparentForMouseEvents));
}

// The label is painted again with every picture of its tile: the text is
// drawn once and the same pixels come back at each paint, until the text or
// the colour changes.
TEST_F(VideoTest, NameLabelDrawsItsTextOnceForManyPaints) {
  Backdrop back;
  auto* label = new CDlgUserName(&back);
  label->setGeometry(0, 0, 170, 45);
  label->SetUserName("Alice");
  label->SetColor(RGB(255, 255, 0));
  back.show();
  Pump();
  const QImage first = back.grab().toImage();
  const int drawn = label->GetTextPaints();
  EXPECT_GE(drawn, 1);
  for (int i = 0; i < 5; ++i) {
    back.repaint();
    EXPECT_EQ(back.grab().toImage(), first) << i;
  }
  EXPECT_EQ(label->GetTextPaints(), drawn);

  struct Change {
    const char* text;
    COLORREF color;
    QColor seen;
  };
  for (const Change& c : {Change{"Bob", RGB(255, 255, 0), QColor(255, 255, 0)},
                          Change{"Bob", RGB(0, 255, 255), QColor(0, 255, 255)}}) {
    const int before = label->GetTextPaints();
    label->SetUserName(c.text);
    label->SetColor(c.color);
    const QImage img = back.grab().toImage();
    EXPECT_EQ(label->GetTextPaints(), before + 1) << c.text;
    EXPECT_NE(img, first) << c.text;
    int shown = 0;
    for (int y = 0; y < 45; ++y)
      for (int x = 0; x < 170; ++x)
        if (img.pixelColor(x, y) == c.seen) ++shown;
    EXPECT_GT(shown, 10) << c.text;
  }
}

TEST_F(VideoTest, StatusIconPicturesAndAlpha) {
  CDlgVideoStatus polling(1);
  CDlgVideoStatus close(0);
  EXPECT_EQ(polling.CurrentImage(), g_ConfigManger.LoadPNG(986));
  EXPECT_EQ(close.CurrentImage(), g_ConfigManger.LoadPNG(918));
  ASSERT_NE(polling.CurrentImage(), nullptr);
  for (const auto& [percent, alpha] :
       std::vector<std::pair<int, int>>{{100, 254}, {150, 254}, {-5, 254}, {50, 127}, {0, 0}}) {
    EXPECT_EQ(polling.PaintImage(polling.CurrentImage(), true, percent), 1);
    EXPECT_EQ(polling.GetAlpha(), alpha) << percent;
  }
  EXPECT_EQ(polling.PaintImage(nullptr, true, 100), 0) << "no picture: nothing painted";
  EXPECT_EQ(polling.CurrentImage(), nullptr);
  // The close mark hides itself and reports the click; the polling mark lets clicks through.
  int closed = 0;
  close.SetOnClose([&] { ++closed; });
  close.show();
  Mouse(&close, QEvent::MouseButtonPress, {5, 5});
  EXPECT_EQ(closed, 1);
  EXPECT_FALSE(close.isVisible());
  EXPECT_TRUE(polling.testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST_F(VideoTest, TileOverlaysAreChildrenPlacedOverTheVideo) {
  Stage s(QSize(640, 360));
  s.Open(8, "Ann");
  s.Feed(8, 320, 180);
  ASSERT_TRUE(PumpUntil([&] { return s.AllShowing(); }));
  CDlgVideo* tile = s.Tile(0);
  ASSERT_NE(tile->GetNameLabel(), nullptr);
  ASSERT_NE(tile->GetStatusIcon(), nullptr);
  EXPECT_EQ(tile->GetNameLabel()->parentWidget(), tile);
  EXPECT_FALSE(tile->GetNameLabel()->isWindow());
  EXPECT_TRUE(tile->GetNameLabel()->isVisible());
  EXPECT_EQ(tile->GetNameLabel()->GetUserName(), "Ann");
  EXPECT_EQ(tile->GetNameLabel()->geometry(), QRect(0, 0, 170, 45));
  // The polling mark: top right, only while polling.
  EXPECT_FALSE(tile->GetStatusIcon()->isVisible());
  tile->SetCycling(1);
  tile->ShowCycleIcon(TRUE);
  EXPECT_TRUE(tile->GetStatusIcon()->isVisible());
  EXPECT_EQ(tile->GetStatusIcon()->geometry(), QRect(tile->width() - 60, 10, 50, 21));
  tile->ShowCycleIcon(FALSE);
  tile->SetCycling(0);
  EXPECT_FALSE(tile->GetStatusIcon()->isVisible());
  // Names off hides the label; an emptied tile keeps it hidden.
  tile->SetNameShown(0);
  EXPECT_FALSE(tile->GetNameLabel()->isVisible());
  tile->SetNameShown(1);
  EXPECT_TRUE(tile->GetNameLabel()->isVisible());
  tile->SetMediaID(0);
  EXPECT_FALSE(tile->GetNameLabel()->isVisible());
}

TEST_F(VideoTest, FloatingTileCloseMarkClosesItsVideo) {
  CDlgVideo floating(nullptr, VIDEO_TILE_FLOAT);
  floating.resize(320, 240);
  std::vector<WORD> closed;
  floating.SetOnCloseVideo([&](WORD id) { closed.push_back(id); });
  floating.show();
  floating.SetMediaID(40);
  Mouse(&floating, QEvent::MouseMove, {100, 100}, Qt::NoButton);
  ASSERT_TRUE(floating.GetStatusIcon()->isVisible());
  EXPECT_EQ(floating.GetStatusIcon()->geometry(), QRect(298, 0, 22, 22));
  Mouse(floating.GetStatusIcon(), QEvent::MouseButtonPress, {4, 4});
  EXPECT_EQ(closed, std::vector<WORD>{40});
}

// ---------------------------------------------------------------------------
// Speaking tag
// ---------------------------------------------------------------------------

namespace {

// A timer that fires when the test says so, with the time it was set to.
class FakeTimer : public ITagTimer {
 public:
  void Start(int ms, std::function<void()> fire) override {
    armedMs = ms;
    m_fire = std::move(fire);
  }
  void Stop() override { armedMs = 0; }
  bool Armed() const { return armedMs > 0; }
  void Fire() {
    if (!Armed()) return;
    auto fire = m_fire;
    fire();
  }
  int armedMs = 0;

 private:
  std::function<void()> m_fire;
};

class TagSite : public IVoiceTagSite {
 public:
  RECT MainWindowRect() override { return main; }
  int PanelWidth() override { return panel; }
  bool IsFullVideo() override { return fullVideo; }
  bool IsFullScreen() override { return fullScreen; }
  QString MediaTitle(WORD id) override { return QStringLiteral("User %1").arg(id); }
  CDlgVideo* TileOf(WORD id) override {
    auto it = tiles.find(id);
    return it == tiles.end() ? nullptr : it->second;
  }
  bool IsVideoBroadcast(WORD id) override { return broadcast.count(id) != 0; }
  void SetHighlight(WORD id, bool on) override {
    if (on)
      lit.insert(id);
    else
      lit.erase(id);
  }
  bool IgnoresSpeakers() override { return ignore; }
  RECT main{100, 50, 1100, 750};
  int panel = 200;
  bool fullVideo = false, fullScreen = false, ignore = false;
  std::map<WORD, CDlgVideo*> tiles;
  std::set<WORD> broadcast, lit;
};

struct TagStage {
  TagStage() : stage(QSize(800, 450)) {
    auto t = std::make_unique<FakeTimer>();
    timer = t.get();
    tag = new CDlgVoiceIncentive(&site, &stage.main, std::move(t));
    const QPoint origin = stage.main.mapToGlobal(QPoint(0, 0));
    site.main = {origin.x(), origin.y(), origin.x() + 800, origin.y() + 450};
    for (WORD id : {8, 16}) {
      stage.Open(id, QStringLiteral("User %1").arg(id));
      site.tiles[id] = stage.Tile(stage.manager.FindVideoIndex(id));
    }
  }
  ~TagStage() { delete tag; }
  Stage stage;
  TagSite site;
  FakeTimer* timer = nullptr;
  CDlgVoiceIncentive* tag = nullptr;
};

}  // namespace

TEST(SpeakingTagPlaces, BannerAndCorner) {
  struct Case {
    const char* what;
    RECT main;
    int panel;
    bool full;
    double s;
    RECT expected;
  };
  const Case cases[] = {
      {"banner beside the panel", {100, 50, 1100, 750}, 200, false, 1.0, {340, 140, 660, 172}},
      {"full video or screen: centred on the whole window, lower",
       {100, 50, 1100, 750},
       200,
       true,
       1.0,
       {440, 170, 760, 202}},
      {"scaled", {0, 0, 1000, 700}, 0, false, 1.5, {260, 135, 740, 183}},
  };
  for (const Case& c : cases) {
    const RECT rc = BannerRect(c.main, c.panel, c.full, c.s);
    EXPECT_EQ(std::tie(rc.left, rc.top, rc.right, rc.bottom),
              std::tie(c.expected.left, c.expected.top, c.expected.right, c.expected.bottom))
        << c.what;
  }
  const RECT corner = CornerRect({10, 20, 330, 260}, 1.0);
  EXPECT_EQ(std::tie(corner.left, corner.top, corner.right, corner.bottom),
            std::make_tuple(250, 25, 325, 52));
}

TEST_F(VideoTest, SpeakingTagFormsPlacesAndHighlight) {
  TagStage t;
  // Not broadcast: the banner with the title, no highlight.
  t.tag->OnSpeakerNotify(8);
  EXPECT_TRUE(t.tag->isVisible());
  EXPECT_FALSE(t.tag->isWindow()) << "a child of the main window";
  EXPECT_EQ(t.tag->GetForm(), TAG_BANNER);
  EXPECT_EQ(t.tag->GetText(), "User 8 " + GetLangText(3214));
  const RECT banner = BannerRect(t.site.main, 200, false, 1.0);
  const RECT at = t.tag->GetScreenRect();
  EXPECT_EQ(std::tie(at.left, at.top, at.right, at.bottom),
            std::tie(banner.left, banner.top, banner.right, banner.bottom));
  EXPECT_TRUE(t.site.lit.empty());
  EXPECT_EQ(t.timer->armedMs, CDlgVoiceIncentive::kShowMs);

  // Broadcast since: a new report moves it to the tile's corner and lights the renderer.
  t.site.broadcast.insert(8);
  t.tag->OnSpeakerNotify(8);
  EXPECT_EQ(t.tag->GetForm(), TAG_CORNER);
  EXPECT_EQ(t.tag->GetText(), GetLangText(3214));
  CDlgVideo* tile = t.site.tiles[8];
  EXPECT_EQ(tile->GetVoiceTag(), t.tag);
  const RECT corner = CornerRect(kz::wnd::GetWindowRect(tile), 1.0);
  const RECT at2 = t.tag->GetScreenRect();
  EXPECT_EQ(std::tie(at2.left, at2.top, at2.right, at2.bottom),
            std::tie(corner.left, corner.top, corner.right, corner.bottom));
  EXPECT_EQ(t.site.lit, std::set<WORD>{8});

  // Another speaker on another tile: the highlight moves with the tag.
  t.site.broadcast.insert(16);
  t.tag->OnSpeakerNotify(16);
  EXPECT_EQ(t.site.lit, std::set<WORD>{16});
  EXPECT_EQ(tile->GetVoiceTag(), nullptr);
  EXPECT_EQ(t.site.tiles[16]->GetVoiceTag(), t.tag);

  // The tile moves: the tag follows its corner; in full screen it hides instead.
  CDlgVideo* tile16 = t.site.tiles[16];
  tile16->move(tile16->pos() + QPoint(30, 20));
  const RECT moved = CornerRect(kz::wnd::GetWindowRect(tile16), 1.0);
  EXPECT_EQ(t.tag->GetScreenRect().left, moved.left);
  EXPECT_EQ(t.tag->GetScreenRect().top, moved.top);
  t.site.fullScreen = true;
  tile16->move(tile16->pos() - QPoint(30, 20));
  EXPECT_FALSE(t.tag->isVisible());
  EXPECT_EQ(t.tag->GetSpeakerID(), 0);
  EXPECT_TRUE(t.site.lit.empty());
}

TEST_F(VideoTest, SpeakingTagHideTiming) {
  TagStage t;
  t.tag->OnSpeakerNotify(8);
  ASSERT_TRUE(t.tag->isVisible());
  EXPECT_EQ(t.timer->armedMs, 1500);
  // The same speaker again within the time, same form: kept, now for 2500 ms.
  t.tag->OnSpeakerNotify(8);
  EXPECT_TRUE(t.tag->isVisible());
  EXPECT_EQ(t.timer->armedMs, 2500);
  EXPECT_EQ(t.tag->GetStoredID(), 8);
  t.timer->Fire();
  EXPECT_FALSE(t.tag->isVisible());
  EXPECT_EQ(t.tag->GetSpeakerID(), 0);
  EXPECT_FALSE(t.timer->Armed());

  // A speaker too small for his name label gets the banner although broadcast.
  t.site.broadcast.insert(16);
  t.site.tiles[16]->resize(8, 8);
  t.tag->OnSpeakerNotify(16);
  EXPECT_EQ(t.tag->GetForm(), TAG_BANNER);
  EXPECT_TRUE(t.site.lit.empty());
  t.timer->Fire();

  // The previous speaker's video left every tile: a new report only hides the
  // tag; the next one after the timer shows normally.
  t.site.tiles[16]->resize(200, 150);
  t.tag->OnSpeakerNotify(16);
  ASSERT_EQ(t.tag->GetForm(), TAG_CORNER);
  t.site.tiles.erase(16);
  t.tag->OnSpeakerNotify(8);
  EXPECT_FALSE(t.tag->isVisible());
  EXPECT_EQ(t.tag->GetStoredID(), 16) << "kept until the pending timer clears it";
  t.timer->Fire();
  EXPECT_EQ(t.tag->GetStoredID(), 0);
  t.tag->OnSpeakerNotify(8);
  EXPECT_TRUE(t.tag->isVisible());
  EXPECT_EQ(t.tag->GetStoredID(), 8);

  // Reports are ignored while the layout says so.
  t.timer->Fire();
  t.site.ignore = true;
  t.tag->OnSpeakerNotify(8);
  EXPECT_FALSE(t.tag->isVisible());
}

TEST_F(VideoTest, EmptiedTileLetsGoOfTheTag) {
  TagStage t;
  t.site.broadcast.insert(8);
  t.tag->OnSpeakerNotify(8);
  ASSERT_EQ(t.tag->GetForm(), TAG_CORNER);
  CDlgVideo* tile = t.site.tiles[8];
  tile->SetMediaID(0);
  EXPECT_FALSE(t.tag->isVisible());
  EXPECT_EQ(t.tag->GetSpeakerID(), 0);
  EXPECT_EQ(tile->GetVoiceTag(), nullptr);
  EXPECT_TRUE(t.site.lit.empty());
}
