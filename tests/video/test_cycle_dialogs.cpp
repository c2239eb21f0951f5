// The polling settings and filter dialogs: what they show for the stored
// values, what OK writes to Client.ini and reads back, the commands they
// post, and the filter they leave in the polling object.
#include <QKeyEvent>

#include "TileTestSupport.h"
#include "participants/SelectUserTree.h"
#include "platform/core/Profile.h"
#include "ui/ComboBoxXP.h"
#include "ui/KzPngButton.h"
#include "video/DlgCycleSet.h"
#include "video/VideoCycle.h"

using namespace vtest;
using namespace kz::video;

namespace {

class NoSite : public ICycleSite {
 public:
  void RecvNextVideoInWnd(ILayoutTile*, WORD) override {}
  void ClearPolledTile(ILayoutTile*, WORD) override {}
  void StopPendingVideo(WORD) override {}
  void SyncWndLayout(BYTE) override {}
  bool CanPollInto(ILayoutTile*) override { return true; }
};

class IdleTicker : public IPollTicker {
 public:
  void Start(int, int, std::function<void()>) override { running = true; }
  void SetInterval(int ms) override { interval = ms; }
  void Stop() override { running = false; }
  bool IsRunning() const override { return running; }
  bool running = false;
  int interval = 0;
};

class CycleDialogTest : public VideoTest {
 protected:
  void SetUp() override {
    VideoTest::SetUp();
    ini = g_ConfigManger.GetClientIniPath();
    ASSERT_FALSE(ini.isEmpty());
  }
  void Store(const char* key, int value) { kz::profile::WriteInt(ini, "appinfo", key, value); }
  void Reload() { g_ConfigManger.ReadAppInfo(); }
  int Ini(const char* key) { return kz::profile::ReadInt(ini, "appinfo", key, -1); }

  QString ini;
  NoSite site;
  CVideoCycle cycle{&site, std::make_unique<IdleTicker>()};
  std::vector<unsigned> posted;
  CDlgCycleSet* MakeSet(QWidget* parent) {
    return new CDlgCycleSet([this] { return &cycle; }, [this](unsigned id) { posted.push_back(id); },
                            [] { return true; }, parent);
  }
  // The filter as the main window makes it: with the participants' selection tree.
  CDlgCycleFilter* MakeFilter(QWidget* parent) {
    return new CDlgCycleFilter(
        nullptr, [this] { return &cycle; }, &kz::participants::MakeSelectUserList, parent);
  }
};

// The tree's rows: the tick of each entry, in row order.
std::vector<int> Ticks(CSelectUserTree* tree, const std::vector<WORD>& ids) {
  std::vector<int> ticks;
  for (WORD id : ids) ticks.push_back(tree->Entry(id) != nullptr ? tree->Entry(id)->nChecked : -1);
  return ticks;
}

}  // namespace

TEST_F(CycleDialogTest, StoredValuesSelectTheirEntries) {
  struct Case {
    int mode;
    int seconds;
    const char* shown;
  };
  const Case cases[] = {
      {CYCLE_SET_POLLING, 10, "10s"},     {CYCLE_SET_POLLING, 20, "20 s"},  {CYCLE_SET_POLLING, 120, "120 s"},
      {CYCLE_SET_POLLING, 45, "10s"},     {CYCLE_SET_POLLING, 15, "10s"},   {CYCLE_SET_AUTOPAGE, 10, "10s"},
      {CYCLE_SET_AUTOPAGE, 30, "30 s"},   {CYCLE_SET_AUTOPAGE, 5, "15s"},   {CYCLE_SET_AUTOPAGE, 0, "15s"},
      {CYCLE_SET_AUTOPAGE, 200, "15s"},   {CYCLE_SET_AUTOPAGE, 20, "15s"},
  };
  for (const Case& c : cases) {
    const QStringList items = CycleIntervalItems(c.mode);
    EXPECT_EQ(items.value(CycleIntervalIndex(c.mode, c.seconds)), c.shown) << c.mode << " " << c.seconds;
  }
  EXPECT_EQ(CycleCountIndex(3), 2);
  EXPECT_EQ(CycleCountIndex(0), -1);
  EXPECT_EQ(CycleCountIndex(18), -1);
}

TEST_F(CycleDialogTest, PageTurnPeriodAndTilesPerPageHaveFloors) {
  for (const auto& [stored, used] : std::vector<std::pair<int, int>>{{0, 15}, {1, 15}, {9, 15}, {10, 10}, {120, 120},
                                                                      {255, 255}})
    EXPECT_EQ(PageTurnSeconds(stored), used) << stored;
  for (const auto& [stored, used] : std::vector<std::pair<int, int>>{{-3, 1}, {0, 1}, {1, 1}, {16, 16}})
    EXPECT_EQ(TilesPerPage(stored), used) << stored;
}

TEST_F(CycleDialogTest, PollingSettingsRoundTripThroughClientIni) {
  QWidget main;
  main.resize(800, 600);
  Store("cycleinterval", 45);
  Store("cyclecount", 3);
  Reload();
  CDlgCycleSet* dlg = MakeSet(&main);
  dlg->Show(CYCLE_SET_POLLING);
  EXPECT_TRUE(dlg->isVisible());
  EXPECT_EQ(dlg->IntervalList()->currentText(), "10s");
  EXPECT_EQ(dlg->CountList()->currentText(), "3");
  EXPECT_TRUE(dlg->FilterButton()->isVisibleTo(dlg));
  EXPECT_FALSE(dlg->CountList()->isVisibleTo(dlg)) << "the window count stays hidden";
  dlg->OkButton()->click();
  EXPECT_FALSE(dlg->isVisible());
  EXPECT_EQ(Ini("cycleinterval"), 10);
  EXPECT_EQ(Ini("cyclecount"), 3);
  EXPECT_EQ(cycle.GetCycleInterval(), 10000);
  EXPECT_EQ(posted, std::vector<unsigned>{ID_VIDEO_CYCLE_START});

  // A new choice survives a reload of the settings.
  dlg->Show(CYCLE_SET_POLLING);
  dlg->IntervalList()->setCurrentIndex(4);
  dlg->CountList()->setCurrentIndex(6);
  dlg->OkButton()->click();
  g_AppInfo.nCycleInterval = 0;
  g_AppInfo.nCycleCount = 0;
  Reload();
  EXPECT_EQ(g_AppInfo.nCycleInterval, 120);
  EXPECT_EQ(g_AppInfo.nCycleCount, 7);
  EXPECT_EQ(cycle.GetCycleInterval(), 120000);
  dlg->Show(CYCLE_SET_POLLING);
  EXPECT_EQ(dlg->IntervalList()->currentText(), "120 s");
  EXPECT_EQ(dlg->CountList()->currentText(), "7");

  // Nothing selected: the values and keys stay, the command is still posted.
  dlg->IntervalList()->setCurrentIndex(-1);
  dlg->CountList()->setCurrentIndex(-1);
  dlg->OkButton()->click();
  EXPECT_EQ(Ini("cycleinterval"), 120);
  EXPECT_EQ(Ini("cyclecount"), 7);
  EXPECT_EQ(posted.size(), 3u);

  // The filter button asks the main window for the filter and stays open.
  dlg->Show(CYCLE_SET_POLLING);
  dlg->FilterButton()->click();
  EXPECT_EQ(posted.back(), ID_VIDEO_CYCLE_FILTER);
  EXPECT_TRUE(dlg->isVisible());
  delete dlg;
}

TEST_F(CycleDialogTest, PageTurnSettingsRoundTripThroughClientIni) {
  QWidget main;
  Store("bWatchAutoTime", 5);
  Reload();
  CDlgCycleSet* dlg = MakeSet(&main);
  dlg->Show(CYCLE_SET_AUTOPAGE);
  EXPECT_EQ(dlg->IntervalList()->currentText(), "15s");
  EXPECT_FALSE(dlg->FilterButton()->isVisibleTo(dlg));
  dlg->OkButton()->click();
  EXPECT_EQ(Ini("bWatchAutoTime"), 15);
  EXPECT_EQ(posted, std::vector<unsigned>{ID_VIDEO_AUTOPAGE_START});
  dlg->Show(CYCLE_SET_AUTOPAGE);
  dlg->IntervalList()->setCurrentIndex(3);
  dlg->OkButton()->click();
  g_AppInfo.bWatchAutoTime = 0;
  Reload();
  EXPECT_EQ(g_AppInfo.bWatchAutoTime, 60);
  EXPECT_EQ(cycle.GetCycleInterval(), 6000) << "the page turn leaves the polling period alone";
  delete dlg;
}

TEST_F(CycleDialogTest, KeysDoNotCloseEitherDialog) {
  QWidget main;
  CDlgCycleSet* set = MakeSet(&main);
  auto* filter = MakeFilter(&main);
  set->Show(CYCLE_SET_POLLING);
  filter->Show(0);
  for (QWidget* dlg : {static_cast<QWidget*>(set), static_cast<QWidget*>(filter)}) {
    for (int key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
      QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
      QApplication::sendEvent(dlg, &press);
      Pump(2);
      EXPECT_TRUE(dlg->isVisible()) << key;
    }
  }
  EXPECT_TRUE(posted.empty());
  delete set;
  delete filter;
}

TEST_F(CycleDialogTest, FilterRowsPerChannel) {
  auto in = [](WORD id) { return id == 16 || id == 18; };
  const auto rows = CycleFilterRows(16, "Ann", 0x05, 3, in);
  const std::vector<CycleFilterItem> expected = {{16, "Ann", true}, {18, "Ann-3", true}};
  EXPECT_EQ(rows, expected);
  // Channels at or above the channel count are not listed.
  EXPECT_EQ(CycleFilterRows(16, "Ann", 0x05, 2, in).size(), 1u);
  EXPECT_TRUE(CycleFilterRows(16, "Ann", 0, 8, in).empty());
}

TEST_F(CycleDialogTest, FilterDialogWritesThePollingFilter) {
  QWidget main;
  auto* dlg = MakeFilter(&main);
  dlg->SetUserSource([](const std::function<void(WORD, const QString&, BYTE, BYTE)>& add) {
    add(8, "Ann", 0x05, 3);
    add(16, "Bob", 0x01, 1);
  });
  for (WORD id : {8, 10, 16}) cycle.AddToFilter(id);
  dlg->Show(0);
  auto* tree = dynamic_cast<CSelectUserTree*>(dlg->List());
  ASSERT_NE(tree, nullptr) << "the filter lists the participants in their selection tree";
  EXPECT_EQ(tree->parentWidget(), dlg);
  ASSERT_EQ(tree->GetRowCount(), 3);
  ASSERT_NE(tree->Entry(10), nullptr);
  EXPECT_EQ(tree->Entry(10)->strName, "Ann-3");
  EXPECT_EQ(dlg->GetSelectAllState(), 1);

  // A click on the second row's box unticks it; the tree's notice clears the
  // select-all box; a second click ticks it and the box follows again.
  const int h = tree->GetItemHeight();
  // The box column is at the viewport's right edge (which moves when the
  // scroll bar goes): x -1 stands for it.
  auto click = [tree, h](int x) {
    const QPoint pt(x < 0 ? tree->viewport()->width() - 5 : x, h + h / 2);
    Mouse(tree->viewport(), QEvent::MouseButtonPress, pt);
    Mouse(tree->viewport(), QEvent::MouseButtonRelease, pt, Qt::NoButton);
  };
  const int box = -1;
  click(box);
  EXPECT_EQ(Ticks(tree, {8, 10, 16}), (std::vector<int>{1, 0, 1}));
  EXPECT_TRUE(PumpUntil([&] { return dlg->GetSelectAllState() == 0; }));
  click(box);
  EXPECT_TRUE(PumpUntil([&] { return dlg->GetSelectAllState() == 1; }));
  // A click on the caption leaves the tick alone.
  click(10);
  EXPECT_EQ(Ticks(tree, {8, 10, 16}), (std::vector<int>{1, 1, 1}));
  // Unticked once more, OK removes that id and marks a custom filter.
  click(box);
  EXPECT_TRUE(PumpUntil([&] { return dlg->GetSelectAllState() == 0; }));
  dlg->ClickOk();
  EXPECT_FALSE(dlg->isVisible());
  EXPECT_TRUE(cycle.IsInFilter(8));
  EXPECT_FALSE(cycle.IsInFilter(10));
  EXPECT_TRUE(cycle.IsInFilter(16));
  EXPECT_EQ(cycle.IsCustomFilter(), 1);

  // Shown again, the list is rebuilt from the filter (not added to); select
  // all ticks every row and OK clears the custom flag.
  dlg->Show(0);
  EXPECT_EQ(tree->GetRowCount(), 3);
  EXPECT_EQ(Ticks(tree, {8, 10, 16}), (std::vector<int>{1, 0, 1}));
  EXPECT_EQ(dlg->GetSelectAllState(), 0);
  dlg->OnSelectAll();
  EXPECT_EQ(Ticks(tree, {8, 10, 16}), (std::vector<int>{1, 1, 1}));
  dlg->ClickOk();
  EXPECT_TRUE(cycle.IsInFilter(10));
  EXPECT_EQ(cycle.IsCustomFilter(), 0);

  // Select all off unticks everything; OK empties the filter of these ids.
  dlg->Show(0);
  dlg->OnSelectAll();
  dlg->ClickOk();
  for (WORD id : {8, 10, 16}) EXPECT_FALSE(cycle.IsInFilter(id));
  EXPECT_EQ(cycle.IsCustomFilter(), 1);
  delete dlg;
}

TEST_F(CycleDialogTest, FilterWithoutAConferenceIsEmptyAndUnticked) {
  QWidget main;
  auto* dlg = MakeFilter(&main);
  dlg->Show(0);
  auto* tree = dynamic_cast<CSelectUserTree*>(dlg->List());
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(tree->GetRowCount(), 0);
  EXPECT_EQ(dlg->GetSelectAllState(), 0);
  delete dlg;
}
