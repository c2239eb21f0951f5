// Video polling with a fake clock: the ticker only records, and the test runs
// each pass itself. The real timekeeper thread is checked separately: its
// passes arrive on the GUI thread and stopping ends it at once.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <map>

#include "TileTestSupport.h"
#include "VideoFakes.h"
#include "components/cs/CsManager.h"
#include "components/cs/CsRecords.h"
#include "video/VideoCycle.h"

namespace {

using kz::video::CVideoCycle;
using kz::video::ILayoutTile;

class Users : public IUserManager {
 public:
  void Add(WORD id, const std::u16string& name, BYTE channels) {
    auto u = std::make_shared<ST_USER_ITEM_DEPT>();
    u->wUserID = id;
    std::copy(name.begin(), name.begin() + std::min<size_t>(name.size(), 31), u->szName);
    u->byChannelMask = channels;
    users[id] = u;
  }
  void SetUserHandler(IUserHandler*) override {}
  BOOL IsUserPresent(WORD id) override { return users.count(id) ? TRUE : FALSE; }
  int GetUserCount() override { return static_cast<int>(users.size()); }
  int GetUserList(ST_USER_RECORD*, int) override { return 0; }
  BYTE ForEachUser(const std::function<bool(ST_USER_ITEM_DEPT*)>& fn) override {
    for (auto& [id, u] : users)
      if (!fn(u.get())) return 0;
    return 1;
  }
  BOOL ModifyUserPrivateData(WORD, const std::function<void(ST_USER_PRIVATEDATA*)>&) override { return FALSE; }
  int GetUserName(WORD, char16_t*, int) override { return 0; }
  int GetSpeakerCount() override { return 0; }
  void RemoveUser(WORD id) override { users.erase(id); }
  std::shared_ptr<ST_USER_ITEM_DEPT> GetUserItem(WORD id, BYTE) override {
    auto it = users.find(id);
    return it == users.end() ? nullptr : it->second;
  }
  void SetUserItem(WORD, const ST_USER_ITEM_DEPT&, BYTE) override {}
  std::shared_ptr<ST_USER_PRIVATEDATA> GetUserPrivateData(WORD) override { return nullptr; }
  std::map<WORD, std::shared_ptr<ST_USER_ITEM_DEPT>> users;
};

class FakeTicker : public kz::video::IPollTicker {
 public:
  explicit FakeTicker(std::vector<std::string>* log) : log(log) {}
  void Start(int firstMs, int intervalMs, std::function<void()>) override {
    running = true;
    log->push_back("start " + std::to_string(firstMs) + " " + std::to_string(intervalMs));
  }
  void SetInterval(int ms) override { log->push_back("interval " + std::to_string(ms)); }
  void Stop() override {
    if (running) log->push_back("stop");
    running = false;
  }
  bool IsRunning() const override { return running; }
  std::vector<std::string>* log;
  bool running = false;
};

// Switches at once, as the meeting does for an empty tile: the tile shows the
// id and the id it showed goes back to the queue's end.
class Site : public kz::video::ICycleSite {
 public:
  void RecvNextVideoInWnd(ILayoutTile* tile, WORD id) override {
    switches.push_back({tile->GetWindowTag(), id});
    const WORD previous = tile->GetMediaID();
    tile->SetMediaID(id);
    if (previous != 0 && cycle != nullptr) cycle->PushBack(previous);
  }
  void ClearPolledTile(ILayoutTile* tile, WORD id) override {
    cleared.push_back(id);
    tile->SetMediaID(0);
  }
  void StopPendingVideo(WORD id) override { stoppedPending.push_back(id); }
  void SyncWndLayout(BYTE send) override { syncs.push_back(send); }
  bool CanPollInto(ILayoutTile* tile) override { return tile->IsVisible(); }
  CVideoCycle* cycle = nullptr;
  std::vector<std::pair<int, WORD>> switches;
  std::vector<WORD> cleared, stoppedPending;
  std::vector<BYTE> syncs;
};

struct Rig {
  Rig() {
    auto t = std::make_unique<FakeTicker>(&tickerLog);
    ticker = t.get();
    cycle = std::make_unique<CVideoCycle>(&site, std::move(t));
    site.cycle = cycle.get();
    cycle->SetUserManager(&users);
    for (int i = 0; i < 3; ++i) {
      tiles.push_back(std::make_unique<vfakes::FakeTile>(static_cast<HWND32>(100 + i)));
      tiles.back()->tag = i;
      tiles.back()->visible = true;
      tiles.back()->cycling = 1;
    }
  }
  std::vector<std::string> tickerLog;
  FakeTicker* ticker;
  Users users;
  Site site;
  // Tiles outlive the polling object, as the layout's tiles outlive the meeting's.
  std::vector<std::unique_ptr<vfakes::FakeTile>> tiles;
  std::unique_ptr<CVideoCycle> cycle;
};

}  // namespace

TEST(VideoCycle, QueueTakesExistingChannelsOnceAndNeverTheBroadcastPicture) {
  Rig r;
  r.users.Add(8, u"alice", 0x85);  // channels 0, 2 and 7
  r.users.Add(16, u"会议广播画面 1", 0x01);
  r.users.Add(24, u"bob", 0x01);
  for (WORD u : {8, 16, 24, 8}) r.cycle->PushBackUser(u);
  r.cycle->PushBack(9);   // channel 1 does not exist
  r.cycle->PushBack(0);   // no id
  r.cycle->PushBack(40);  // nobody
  EXPECT_EQ(r.cycle->Queue(), (std::deque<WORD>{8, 10, 24}));
  // Channel 7 is never polled; the broadcast picture's channel is filtered in but never queued.
  EXPECT_TRUE(r.cycle->IsInFilter(8) && r.cycle->IsInFilter(10) && r.cycle->IsInFilter(24));
  EXPECT_FALSE(r.cycle->IsInFilter(15));
  EXPECT_EQ(r.cycle->GetCycleCount(), 3);
}

TEST(VideoCycle, PassesRotateTheQueueSkippingWhatTheFilterRefuses) {
  Rig r;
  for (WORD u : {8, 16, 24, 32}) {
    r.users.Add(u, u"user", 0x01);
    r.cycle->PushBackUser(u);
  }
  // A custom filter: 16 is not polled but keeps its place.
  r.cycle->RemoveFromFilter(16);
  r.cycle->SetCustomFilter(1);
  r.users.Add(40, u"late", 0x01);
  r.cycle->PushBackUser(40);  // joins after the user chose: queued, not allowed
  EXPECT_FALSE(r.cycle->IsInFilter(40));
  EXPECT_EQ(r.cycle->GetCycleCount(), 3);

  r.cycle->AddCycleWindow(r.tiles[0].get(), 0);
  r.cycle->AddCycleWindow(r.tiles[1].get(), 1);
  r.cycle->AddCycleWindow(r.tiles[0].get(), 0);  // listed once
  EXPECT_EQ(r.tickerLog, (std::vector<std::string>{"start 100 6000"}));
  struct Step {
    std::vector<std::pair<int, WORD>> switches;
    std::deque<WORD> queue;
  };
  const std::vector<Step> steps = {
      {{{0, 8}, {1, 24}}, {16, 32, 40}},
      {{{0, 32}, {1, 8}}, {16, 40, 24}},   // 8 and 24 went back to the end
      {{{0, 24}, {1, 32}}, {16, 40, 8}},
  };
  for (size_t i = 0; i < steps.size(); ++i) {
    r.site.switches.clear();
    r.cycle->RunPass();
    EXPECT_EQ(r.site.switches, steps[i].switches) << "pass " << i;
    EXPECT_EQ(r.cycle->Queue(), steps[i].queue) << "pass " << i;
  }
  EXPECT_EQ(r.site.syncs, (std::vector<BYTE>{1, 1, 1}));
  // A hidden tile is passed over; nothing allowed left: the tile keeps its video.
  r.tiles[1]->visible = false;
  r.cycle->RemoveFromFilter(8);
  r.site.switches.clear();
  r.cycle->RunPass();
  EXPECT_TRUE(r.site.switches.empty());
  EXPECT_EQ(r.tiles[0]->id, 24);
}

TEST(VideoCycle, ParticipantLeavingMidwayLeavesItsTileAndTheQueue) {
  Rig r;
  for (WORD u : {8, 16, 24}) {
    r.users.Add(u, u"user", 0x03);
    r.cycle->PushBackUser(u);
  }
  r.cycle->AddCycleWindow(r.tiles[0].get(), 0);
  r.cycle->AddCycleWindow(r.tiles[1].get(), 1);
  r.cycle->RunPass();  // tile 0 shows 8, tile 1 shows 9
  r.tiles[2]->next = 17;  // not listed: untouched
  r.cycle->AddCycleWindow(r.tiles[2].get(), 2);
  r.cycle->RemoveUser(8);
  // Each channel's tile gives its video up.
  EXPECT_EQ(r.site.cleared, (std::vector<WORD>{8, 9}));
  EXPECT_EQ(r.tiles[0]->id, 0);
  EXPECT_EQ(r.tiles[1]->id, 0);
  // A pending next id is given up instead.
  r.cycle->RemoveMediaID(17);
  EXPECT_EQ(r.tiles[2]->next, 0);
  EXPECT_EQ(r.site.stoppedPending, (std::vector<WORD>{17}));
  for (WORD id : r.cycle->Queue()) EXPECT_NE(id & ~7, 8);
  EXPECT_FALSE(r.cycle->IsInFilter(8));
}

TEST(VideoCycle, WorkerRunsWhileTilesAreListedAndPeriodStaysInBounds) {
  Rig r;
  const std::vector<std::pair<int, int>> periods = {{5000, 10000}, {20000, 20000}, {600000, 500000}};
  for (auto [given, stored] : periods) {
    r.cycle->SetCycleInterval(given);
    EXPECT_EQ(r.cycle->GetCycleInterval(), stored) << given;
  }
  r.tickerLog.clear();
  r.cycle->AddCycleWindow(r.tiles[0].get(), 0);
  r.cycle->AddCycleWindow(r.tiles[1].get(), 1);
  r.cycle->RemoveCycleWindow(r.tiles[0].get());
  EXPECT_TRUE(r.ticker->running);
  r.cycle->RemoveCycleWindow(r.tiles[1].get());
  EXPECT_FALSE(r.ticker->running);
  r.cycle->AddCycleWindow(r.tiles[2].get(), 2);  // a new worker
  EXPECT_EQ(r.tickerLog, (std::vector<std::string>{"start 100 500000", "stop", "start 100 500000"}));
  // Stopping: every tile stops polling, the list empties; the queue stays unless asked.
  r.users.Add(8, u"user", 0x01);
  r.cycle->PushBackUser(8);
  r.cycle->AddCycleWindow(r.tiles[0].get(), 0);
  r.cycle->StopCycle(false);
  EXPECT_FALSE(r.ticker->running);
  EXPECT_TRUE(r.cycle->CycleWindows().empty());
  EXPECT_EQ(r.tiles[0]->cycling, 0);
  EXPECT_EQ(r.tiles[2]->cycling, 0);
  EXPECT_EQ(r.cycle->GetCycleCount(), 1);
  r.cycle->RunPass();  // a pass posted before the stop does nothing
  EXPECT_TRUE(r.site.switches.empty());
  r.cycle->StopCycle(true);
  EXPECT_EQ(r.cycle->GetCycleCount(), 0);
  EXPECT_FALSE(r.cycle->IsInFilter(8));
}

TEST(VideoCycle, ThreadTickerPostsPassesToTheGuiThreadAndStopsAtOnce) {
  kz::video::CThreadTicker ticker;
  int passes = 0;
  bool onGui = true;
  QThread* gui = QThread::currentThread();
  ticker.Start(1, 1, [&] {
    ++passes;
    onGui = onGui && QThread::currentThread() == gui;
  });
  ASSERT_TRUE(vtest::PumpUntil([&] { return passes >= 3; }));
  EXPECT_TRUE(onGui);
  ticker.Stop();
  EXPECT_FALSE(ticker.IsRunning());
  // Passes already posted are dropped after the stop.
  const int after = passes;
  vtest::Pump();
  EXPECT_EQ(passes, after);
}
