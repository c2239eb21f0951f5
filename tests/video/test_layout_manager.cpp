// The layout manager against recording tiles: which tile a media id goes to,
// compaction and refill when one leaves, swaps, full video and the layout
// record's cells, and that a layout that changed nothing moves nothing.
#include <gtest/gtest.h>

#include "Common/AppInfo.h"
#include "VideoFakes.h"
#include "components/cs/CsManager.h"
#include "components/cs/CsRecords.h"

using vfakes::Bench;

namespace {

class LayoutManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_AppInfo.bMeetMonitor = 0;
    g_AppInfo.bSmartAdjust = 0;
    g_AppInfo.bSixOrSevenWinMode = 0;
  }
  void TearDown() override { g_AppInfo.bMeetMonitor = 0; }
  Bench b;
};

std::vector<WORD> V(std::initializer_list<int> ids) { return std::vector<WORD>(ids.begin(), ids.end()); }

}  // namespace

TEST_F(LayoutManagerTest, NewManagerDefaultsAndLookups) {
  EXPECT_EQ(b.manager.GetWinMode(), 8);
  EXPECT_EQ(b.manager.GetDisplayKind(), 0);
  EXPECT_EQ(b.manager.GetMainDisplayMode(), 2);
  for (int i = 0; i < 37; ++i) EXPECT_EQ(b.Tile(i)->GetWindowTag(), i);
  EXPECT_EQ(b.manager.GetVideoWnd(37), nullptr);
  EXPECT_EQ(b.manager.GetMediaIDAt(-1), 0);
  EXPECT_EQ(b.manager.FindMediaIndexFrom(0, 0), -1);
  EXPECT_EQ(b.manager.FindVideoWnd(0), nullptr);
  // Every tile busy: the first free index falls back to 0.
  for (int i = 0; i < 37; ++i) b.Tile(i)->id = static_cast<WORD>(8 * (i + 1));
  EXPECT_EQ(b.manager.GetFirstFreeIndex(), 0);
  EXPECT_EQ(b.manager.GetLastUsedIndex(), 36);
  EXPECT_EQ(b.manager.GetVideoCount(), 37);
}

TEST_F(LayoutManagerTest, PlacingVideos) {
  struct Case {
    const char* what;
    std::function<void(Bench&)> arrange;
    WORD id;
    int expectTile;  // -1: no tile
  };
  const Case cases[] = {
      {"first free tile", [](Bench& t) { t.Add(8); }, 16, 1},
      {"already shown keeps its tile", [](Bench& t) { t.Add(8), t.Add(16); }, 16, 1},
      {"a polling tile is never taken", [](Bench& t) { t.Tile(0)->cycling = 1; }, 16, 1},
      {"synchronised into the presenter's cell",
       [](Bench& t) {
         t.site.leader = 40;
         t.site.old.wVideoUserID[5] = 16;
         t.Add(24);
       },
       16, 5},
      {"synchronised cell taken even when it shows another video",
       [](Bench& t) {
         t.site.leader = 40;
         t.site.old.wVideoUserID[5] = 16;
         t.Tile(5)->id = 64;
       },
       16, 5},
      {"synchronised cell polling: first free tile instead",
       [](Bench& t) {
         t.site.leader = 40;
         t.site.old.wVideoUserID[5] = 16;
         t.Tile(5)->cycling = 1;
       },
       16, 0},
      {"no presenter: the previous layout is not consulted", [](Bench& t) { t.site.old.wVideoUserID[5] = 16; }, 16,
       0},
      {"the presenter's channel 0 goes to tile 0",
       [](Bench& t) {
         t.site.leader = 40;
         t.Add(8), t.Add(16);
       },
       40, 0},
      {"the presenter's video shown elsewhere stays there when announced again",
       [](Bench& t) {
         t.site.leader = 40;
         t.Add(8), t.Add(40);
         t.manager.ExchangeVideoByIndex(0, 1, &t.site.rec);
       },
       40, 1},
      {"every tile busy",
       [](Bench& t) {
         for (int i = 0; i < 37; ++i) t.Tile(i)->id = static_cast<WORD>(800 + 8 * i);
       },
       16, -1},
  };
  for (const Case& c : cases) {
    Bench t;
    c.arrange(t);
    const HWND32 hwnd = t.Add(c.id);
    if (c.expectTile < 0) {
      EXPECT_EQ(hwnd, 0u) << c.what;
      continue;
    }
    EXPECT_EQ(t.manager.FindMediaIndexFrom(0, c.id), c.expectTile) << c.what;
    EXPECT_EQ(hwnd, t.manager.GetVideoWnd(c.expectTile)->GetSafeHwnd()) << c.what;
    EXPECT_EQ(t.site.rec.wVideoUserID[c.expectTile], c.id) << c.what;
    EXPECT_TRUE(t.manager.IsRecvWnd(hwnd)) << c.what;
  }
}

TEST_F(LayoutManagerTest, MediaFileAndZeroTouchNoTile) {
  b.manager.SetMediaPlayRenderHook([](void*) {}, 4242);
  EXPECT_EQ(b.Add(0), 0u);
  EXPECT_EQ(b.Add(23), 4242u);
  EXPECT_EQ(b.site.rec.wVideoUserID[36], 23);
  EXPECT_EQ(b.manager.GetVideoCount(), 0);
  EXPECT_EQ(b.manager.DelVideo(23, &b.site.rec, 1), 0);
}

TEST_F(LayoutManagerTest, RemovingCompactsOrRefills) {
  struct Case {
    const char* what;
    bool monitor;
    WORD leader;
    std::vector<WORD> order;  // ordered user list (monitoring); all but 200 are shown
    std::vector<WORD> expect;
  };
  const std::vector<WORD> seven = V({8, 16, 24, 32, 40, 48, 56});
  const Case cases[] = {
      {"the last video moves into the gap", false, 0, {}, V({8, 16, 56, 32, 40, 48, 0})},
      {"another presenter: the gap stays", false, 104, {}, V({8, 16, 0, 32, 40, 48, 56})},
      {"I am presenter: the gap closes", false, 8, {}, V({8, 16, 56, 32, 40, 48, 0})},
      {"monitoring refills from the user list", true, 104, V({8, 16, 24, 32, 40, 48, 56, 200}),
       V({8, 16, 200, 32, 40, 48, 56})},
      {"monitoring, nobody left: the last moves in despite a presenter", true, 104, seven,
       V({8, 16, 56, 32, 40, 48, 0})},
  };
  for (const Case& c : cases) {
    Bench t;
    t.site.leader = c.leader;
    t.site.order = c.order;
    for (WORD id : seven) t.Add(id);
    t.site.flagged.insert(seven.begin(), seven.end());
    t.site.monitorIndex = 7;
    g_AppInfo.bMeetMonitor = c.monitor;
    EXPECT_EQ(t.manager.DelVideo(24, &t.site.rec, 1), 1) << c.what;
    EXPECT_EQ(t.Ids(7), c.expect) << c.what;
    EXPECT_EQ(t.Slots(7), c.expect) << c.what;
    g_AppInfo.bMeetMonitor = 0;
  }
}

TEST_F(LayoutManagerTest, RemoveAndCompactMovesTheLeaverToTheEnd) {
  for (WORD id : {8, 16, 24, 32}) {
    b.Add(id);
    b.site.broadcast[id] = 1;
  }
  b.manager.RemoveAndCompact(16, &b.site.rec);
  EXPECT_EQ(b.Ids(4), V({8, 32, 24, 16}));
  b.manager.DelVideo(16, &b.site.rec, 1);
  EXPECT_EQ(b.Ids(4), V({8, 32, 24, 0}));
  // The enlarged video leaving ends full video first.
  b.site.rec.wFullVideoID = 8;
  b.manager.RemoveAndCompact(8, &b.site.rec);
  EXPECT_EQ(b.site.leftFull, V({8}));
  EXPECT_EQ(b.manager.RemoveAndCompact(999, &b.site.rec), 0);
}

TEST_F(LayoutManagerTest, PictureInPicture) {
  b.manager.SetWinMode(0, 2, 2, 0);
  b.Add(8);
  b.manager.UpdateLayout(1);
  EXPECT_EQ(b.manager.GetWinMode(), 2);
  EXPECT_EQ(b.manager.GetWndCount(), 1);
  EXPECT_EQ(b.Tile(0)->rect, (RECT{0, 0, 1200, 720}));
  b.Add(16);
  EXPECT_EQ(b.manager.GetWndCount(), 2);
  EXPECT_EQ(b.Tile(1)->rect, (RECT{1200 - 240, 720 - 180, 1200, 720}));
  EXPECT_GT(b.Tile(1)->raised, 0);
  // A point in the inset finds tile 1 although tile 0 contains it too.
  EXPECT_EQ(b.manager.GetVideoWndAt({1100, 700}), b.Tile(1));
  EXPECT_EQ(b.manager.GetVideoWndAt({100, 100}), b.Tile(0));
  // One of two leaving: the other is alone in the single layout.
  b.site.broadcast[8] = b.site.broadcast[16] = 1;
  b.manager.RemoveAndCompact(16, &b.site.rec);
  EXPECT_EQ(b.manager.GetWndCount(), 1);
  EXPECT_EQ(b.manager.GetWinMode(), 2);
  EXPECT_TRUE(b.Tile(1)->rect.Width() == 0);
}

TEST_F(LayoutManagerTest, SwapsAndFullVideo) {
  for (WORD id : {8, 16, 24}) b.Add(id);
  EXPECT_EQ(b.manager.ExchangeVideoByIndex(1, 1, &b.site.rec), 0);
  EXPECT_EQ(b.manager.ExchangeVideoByIndex(1, 37, &b.site.rec), 0);
  EXPECT_EQ(b.manager.ExchangeDlgVideoEx(nullptr, b.Tile(0), &b.site.rec), 0);
  vfakes::FakeTile* t0 = b.Tile(0);
  vfakes::FakeTile* t2 = b.Tile(2);
  const RECT r0 = t0->rect, r2 = t2->rect;
  EXPECT_EQ(b.manager.ExchangeVideoByIndex(0, 2, &b.site.rec), 1);
  EXPECT_EQ(b.Ids(3), V({24, 16, 8}));
  EXPECT_EQ(b.Slots(3), V({24, 16, 8}));
  EXPECT_EQ(t0->rect, r2);
  EXPECT_EQ(t2->rect, r0);
  EXPECT_EQ(t0->GetWindowTag(), 2);
  // Dropping onto an empty tile swaps nothing.
  EXPECT_EQ(b.manager.SwapVideosAtPoints({10, 10}, {b.Tile(5)->rect.left + 1, b.Tile(5)->rect.top + 1},
                                            &b.site.rec),
            0);

  // Full video: the tile of the id is enlarged and fills the monitor's work area.
  b.manager.SetFullScreenVideo(16, 1, -1);
  EXPECT_EQ(b.manager.GetEnlargedWnd(), b.Tile(1));
  EXPECT_EQ(b.Tile(1)->rect, (RECT{0, 0, 1920, 1040}));
  EXPECT_EQ(b.Tile(0)->rect.Width(), 0);
  // Swapping the enlarged tile keeps the enlarged cell and records the other id.
  b.manager.ExchangeVideoByIndex(1, 2, &b.site.rec);
  EXPECT_EQ(b.manager.GetEnlargedWnd(), b.Tile(1));
  EXPECT_EQ(b.Tile(1)->IsEnlarged(), 1);
  EXPECT_EQ(b.site.rec.wFullVideoID, 8);
  EXPECT_EQ(b.manager.GetEnlargedID(), 8);
  // The enlarged id arriving again goes to the enlarged tile.
  b.Tile(1)->id = 0;
  b.manager.AddVideo(8, 0, &b.site.rec, b.site.old);
  EXPECT_EQ(b.manager.FindMediaIndexFrom(0, 8), 1);
  b.manager.SetFullScreenVideo(8, 0, -1);
  EXPECT_EQ(b.manager.GetEnlargedWnd(), nullptr);
  EXPECT_EQ(b.Tile(1)->IsEnlarged(), 0);
}

TEST_F(LayoutManagerTest, FloatingTileSwapsWindowsNotEntries) {
  for (WORD id : {8, 16}) b.Add(id);
  vfakes::FakeTile floating(77);
  floating.tag = kz::video::TILE_FLOATING;
  floating.popup = true;
  floating.visible = true;
  floating.id = 48;
  floating.rect = {2000, 100, 2320, 340};
  b.site.floating = &floating;
  vfakes::FakeTile* docked = b.Tile(1);
  const RECT dockedRect = docked->rect;
  EXPECT_EQ(b.manager.ExchangeDlgVideoEx(&floating, docked, &b.site.rec), 1);
  // The docked tile's window floats where the floating one was; the floating one docks.
  EXPECT_TRUE(docked->popup);
  EXPECT_TRUE(docked->topMost);
  EXPECT_FALSE(floating.popup);
  EXPECT_EQ(docked->rect, (RECT{2000, 100, 2320, 340}));
  EXPECT_EQ(floating.rect, dockedRect);
  EXPECT_EQ(b.manager.GetVideoWnd(1), &floating);
  EXPECT_EQ(b.site.floating, docked);
  EXPECT_EQ(docked->GetWindowTag(), kz::video::TILE_FLOATING);
  EXPECT_EQ(b.site.rec.wVideoUserID[1], 48);
  // The video that floats now is shown, the one docked again paused, as the controller counts them.
  EXPECT_EQ(b.site.videoStates, (std::vector<std::pair<WORD, int>>{{48, 1}, {16, 0}}));
  b.manager.ExchangeDlgVideoEx(docked, &floating, &b.site.rec);  // back, so the bench owns its tiles again
}

TEST_F(LayoutManagerTest, TemplateFollowsTheCountAndPlacingIsMinimal) {
  for (WORD mode : {6, 7, 8, 9}) {
    Bench t;
    t.manager.SetWinMode(0, static_cast<BYTE>(mode), 2, 0);
    t.manager.UpdateLayout(1);
    for (int n = 1; n <= 36; ++n) {
      t.Add(static_cast<WORD>(8 * n));
      // Every shown video of the mode's cells has a rectangle.
      const int cells = std::min(n, t.manager.GetWndCount());
      for (int i = 0; i < cells; ++i)
        EXPECT_GT(t.Tile(i)->rect.Width(), 0) << "mode " << mode << " n " << n << " tile " << i;
    }
    for (int n = 36; n >= 1; --n) {
      t.manager.DelVideo(static_cast<WORD>(8 * n), &t.site.rec, 1);
      const int left = n - 1, cells = std::min(left, t.manager.GetWndCount());
      for (int i = 0; i < cells; ++i)
        EXPECT_GT(t.Tile(i)->rect.Width(), 0) << "mode " << mode << " down to " << left << " tile " << i;
    }
  }
  // Laying out again with nothing changed moves no window and repaints nothing.
  b.Add(8), b.Add(16), b.Add(24);
  b.manager.UpdateLayout(1);
  const int moves = b.manager.GetMoveCount(), invalidates = b.manager.GetInvalidateCount();
  b.manager.UpdateLayout(1);
  EXPECT_EQ(b.manager.GetMoveCount(), moves);
  EXPECT_EQ(b.manager.GetInvalidateCount(), invalidates);
  // One more video re-lays out, moving only what changed.
  b.Add(32);
  EXPECT_GT(b.manager.GetMoveCount(), moves);
  EXPECT_LE(b.manager.GetMoveCount() - moves, 5);
  EXPECT_EQ(b.manager.GetInvalidateCount(), invalidates + 1);
}

TEST_F(LayoutManagerTest, TileThirtySixHasNoRectangleAndNoSlot) {
  b.manager.SetWinMode(0, 9, 2, 0);
  for (int i = 0; i < 36; ++i) b.Tile(i)->id = static_cast<WORD>(800 + 8 * i);
  b.Add(16);
  EXPECT_EQ(b.manager.FindMediaIndexFrom(0, 16), 36);
  EXPECT_EQ(b.Tile(36)->rect.Width(), 0);
  EXPECT_EQ(b.site.rec.wVideoUserID[36], 0);
}

TEST_F(LayoutManagerTest, StoppedPollingTileGivesUpItsCell) {
  for (WORD id : {8, 16, 24}) b.Add(id);
  b.Tile(3)->cycling = 1;  // polling, nothing shown yet: it counts as occupied
  // Tile 1 stops polling while showing 16: the video leaves, the last occupied
  // tile (the polling one) moves into the gap.
  b.Tile(1)->host->OnTileStoppedCycling(b.Tile(1), 16);
  EXPECT_EQ(b.site.requeued, V({16}));
  EXPECT_EQ(b.Ids(3), V({8, 0, 24}));
  EXPECT_EQ(b.Slots(3), V({8, 0, 24}));
  EXPECT_EQ(b.Tile(1)->cycling, 1);
  // That tile stops polling without a video: the occupied tiles close the gap.
  b.Tile(1)->cycling = 0;
  b.Tile(1)->host->OnTileStoppedCycling(b.Tile(1), 0);
  EXPECT_EQ(b.Ids(3), V({8, 24, 0}));
  EXPECT_EQ(b.Slots(3), V({8, 24, 0}));
}

namespace {
// A polling object that never ticks (the test has no clock to run).
class IdleTicker : public kz::video::IPollTicker {
 public:
  void Start(int, int, std::function<void()>) override { running = true; }
  void SetInterval(int) override {}
  void Stop() override { running = false; }
  bool IsRunning() const override { return running; }
  bool running = false;
};
class NoSite : public kz::video::ICycleSite {
 public:
  void RecvNextVideoInWnd(kz::video::ILayoutTile*, WORD) override {}
  void ClearPolledTile(kz::video::ILayoutTile*, WORD) override {}
  void StopPendingVideo(WORD) override {}
  void SyncWndLayout(BYTE) override {}
  bool CanPollInto(kz::video::ILayoutTile*) override { return true; }
};
}  // namespace

TEST_F(LayoutManagerTest, StartingPollingMarksFreeTilesWithinTheReceiveLimit) {
  struct Case {
    int cycleCount, maxRecv, broadcast, queued, busyTiles;
    int expectMarked;
    std::vector<int> notices;
  };
  const Case cases[] = {
      {2, 9, 8, 3, 0, 1, {}},      // 9 - 8 leaves one
      {2, 9, 9, 3, 0, 0, {3157}},  // at the limit
      {2, 9, 12, 3, 0, 0, {3157}},
      {2, 9, 0, 0, 0, 0, {3160}},  // nothing to poll
      {3, 9, 0, 3, 2, 3, {}},      // busy tiles are passed over
      {0, 9, 0, 3, 0, 0, {}},      // a quota below 1 marks nothing
      {2, 9, 0, 3, 37, 0, {}},     // no free tile: polling on, nothing marked
  };
  for (const Case& c : cases) {
    Bench t;
    NoSite cycleSite;
    auto ticker = std::make_unique<IdleTicker>();
    auto cycle = std::make_unique<kz::video::CVideoCycle>(&cycleSite, std::move(ticker));
    auto* raw = cycle.get();
    t.manager.SetVideoCycle(std::move(cycle));
    g_AppInfo.nCycleCount = c.cycleCount;
    g_AppInfo.byMaxRecvVideo = static_cast<BYTE>(c.maxRecv);
    t.site.broadcastCount = c.broadcast;
    for (int i = 0; i < c.queued; ++i) raw->AddToFilter(static_cast<WORD>(8 * (i + 1)));
    for (int i = 0; i < c.busyTiles; ++i) t.Tile(i)->id = static_cast<WORD>(800 + 8 * i);
    struct Users : IUserManager {
      void SetUserHandler(IUserHandler*) override {}
      BOOL IsUserPresent(WORD) override { return TRUE; }
      int GetUserCount() override { return 0; }
      int GetUserList(ST_USER_RECORD*, int) override { return 0; }
      BYTE ForEachUser(const std::function<bool(ST_USER_ITEM_DEPT*)>&) override { return 1; }
      BOOL ModifyUserPrivateData(WORD, const std::function<void(ST_USER_PRIVATEDATA*)>&) override { return FALSE; }
      int GetUserName(WORD, char16_t*, int) override { return 0; }
      int GetSpeakerCount() override { return 0; }
      void RemoveUser(WORD) override {}
      std::shared_ptr<ST_USER_ITEM_DEPT> GetUserItem(WORD id, BYTE) override {
        auto u = std::make_shared<ST_USER_ITEM_DEPT>();
        u->wUserID = id;
        u->byChannelMask = 1;
        return u;
      }
      void SetUserItem(WORD, const ST_USER_ITEM_DEPT&, BYTE) override {}
      std::shared_ptr<ST_USER_PRIVATEDATA> GetUserPrivateData(WORD) override { return nullptr; }
    } users;
    raw->SetUserManager(&users);
    for (int i = 0; i < c.queued; ++i) raw->PushBack(static_cast<WORD>(8 * (i + 1)));
    t.manager.StartCycleInFreeWnds();
    int marked = 0;
    for (int i = 0; i < 37; ++i) marked += t.Tile(i)->cycling;
    const std::string what = "count " + std::to_string(c.cycleCount) + " broadcast " + std::to_string(c.broadcast) +
                             " busy " + std::to_string(c.busyTiles);
    EXPECT_EQ(marked, c.expectMarked) << what;
    EXPECT_EQ(static_cast<int>(raw->CycleWindows().size()), c.expectMarked) << what;
    EXPECT_EQ(t.site.notices, c.notices) << what;
    for (int i = 0; i < c.busyTiles && i < 37; ++i) EXPECT_EQ(t.Tile(i)->cycling, 0) << what;
    t.manager.StopCycleInAllWnds();
    EXPECT_TRUE(raw->CycleWindows().empty()) << what;
    raw->SetUserManager(nullptr);
  }
  g_AppInfo.nCycleCount = 0;
  g_AppInfo.byMaxRecvVideo = 0;
}
