// Meeting-monitoring pages: counts, turning with wrap, the automatic turn
// driven by hand in place of its clock, and the page tab's rules.
#include "TileTestSupport.h"
#include "app/MainWindowChildren.h"
#include "conference/MainFrame.h"
#include "roomctl/RoomCtlHost.h"
#include "video/MainFrameVideo.h"
#include "VideoControlFakes.h"
#include "ui/KzPngButton.h"
#include "video/DlgVideoPageTab.h"
#include "video/VideoPaging.h"

using namespace vtest;

TEST(VideoPaging, PageCountAndPeriodRules) {
  struct Count {
    int users, tiles, pages;
  };
  for (const Count c : {Count{10, 4, 3}, Count{8, 4, 2}, Count{0, 9, 0}, Count{1, 16, 1}, Count{5, 0, 5},
                        Count{5, -3, 5}, Count{-2, 4, 0}})
    EXPECT_EQ(kz::video::PageCountFor(c.users, c.tiles), c.pages) << c.users << "/" << c.tiles;
  struct Period {
    int seconds, ms;
  };
  for (const Period p : {Period{0, 10000}, Period{3, 10000}, Period{-5, 10000}, Period{10, 10000}, Period{45, 45000}})
    EXPECT_EQ(kz::video::AutoPagePeriodMs(p.seconds), p.ms) << p.seconds;
}

TEST(VideoPaging, TurnsWrapAndTheLastPageBounds) {
  vfakes::FakeControlSite site;
  site.userCount = 10;
  site.tilesPerPage = 4;
  kz::video::CVideoPaging paging(&site);
  paging.SetCurPage(5);
  paging.UpdatePageCount();
  EXPECT_EQ(paging.GetPageCount(), 3);
  EXPECT_EQ(paging.GetCurPage(), 3);

  // From the last page on to the first, and back from the first to the last.
  EXPECT_TRUE(paging.Next());
  EXPECT_EQ(paging.GetCurPage(), 1);
  EXPECT_TRUE(paging.Previous());
  EXPECT_EQ(paging.GetCurPage(), 3);
  EXPECT_TRUE(paging.Previous());
  EXPECT_EQ(paging.GetCurPage(), 2);
  EXPECT_EQ(site.calls, (std::vector<std::string>{"clear", "page 0", "clear", "page 8", "clear", "page 4"}));

  // The automatic turn goes on like the next button.
  site.calls.clear();
  paging.Tick();
  EXPECT_EQ(paging.GetCurPage(), 3);
  EXPECT_EQ(site.calls, (std::vector<std::string>{"clear", "page 8"}));
}

TEST(VideoPaging, ASinglePageOnlyRefillsMissingTiles) {
  struct Case {
    int users, videos;
    std::vector<std::string> tick;
  };
  for (const Case& c : {Case{3, 1, {"page 0"}}, Case{3, 3, {}}, Case{0, 0, {}}}) {
    vfakes::FakeControlSite site;
    site.userCount = c.users;
    site.tilesPerPage = 4;
    site.videoCount = c.videos;
    kz::video::CVideoPaging paging(&site);
    paging.SetCurPage(1);
    paging.UpdatePageCount();
    EXPECT_FALSE(paging.Next());
    EXPECT_FALSE(paging.Previous());
    EXPECT_TRUE(site.calls.empty());
    paging.Tick();
    EXPECT_EQ(site.calls, c.tick) << c.users << " users, " << c.videos << " videos";
    EXPECT_EQ(paging.GetCurPage(), c.users > 0 ? 1 : 0);
  }
}

TEST_F(VideoTest, VideoPageTabShowsWhileMonitoringAndDrivesTheMainWindow) {
  vfakes::FakeControlSite site;
  site.userCount = 10;
  site.tilesPerPage = 4;
  QWidget bar;
  CDlgVideoPageTab tab(&bar, &site);
  EXPECT_FALSE(tab.isVisible());
  bar.show();

  // Entering monitoring marks the nine-tile button, whatever layout was marked.
  tab.SelectLayoutButton(1);
  tab.UpdatePageCount();
  EXPECT_TRUE(tab.isVisible());
  EXPECT_TRUE(tab.Button(1320)->GetChecked());
  EXPECT_FALSE(tab.Button(1318)->GetChecked());
  EXPECT_EQ(tab.CountText(), "/3");
  EXPECT_EQ(tab.PageText(), "1");

  tab.OnCommand(1251);
  EXPECT_EQ(tab.PageText(), "3");
  tab.OnCommand(1321);
  EXPECT_TRUE(tab.Button(1321)->GetChecked());
  EXPECT_FALSE(tab.Button(1320)->GetChecked());

  // The automatic button asks for its settings; once on, it runs at no less than 10 s.
  g_AppInfo.bWatchAutoTime = 2;
  tab.OnCommand(1253);
  EXPECT_FALSE(tab.IsAutoPage());
  tab.SetAutoPage(1);
  EXPECT_TRUE(tab.IsTimerActive(kz::video::TIMER_VIDEOPAGE_AUTO));
  EXPECT_EQ(tab.AutoPeriodMs(), 10000);
  EXPECT_EQ(tab.Button(1253)->text(), GetLangText(2644));
  tab.OnTimer(kz::video::TIMER_VIDEOPAGE_AUTO);
  EXPECT_EQ(tab.PageText(), "1");
  tab.OnCommand(1253);
  EXPECT_FALSE(tab.IsAutoPage());
  EXPECT_FALSE(tab.IsTimerActive(kz::video::TIMER_VIDEOPAGE_AUTO));
  EXPECT_EQ(site.calls, (std::vector<std::string>{"clear", "page 8", "command 32859", "command 32788", "clear",
                                                  "page 0"}));

  // Fewer users shrink the page count; leaving monitoring hides the tab and ends the turn.
  tab.SetAutoPage(1);
  site.userCount = 3;
  tab.UpdatePageCount();
  EXPECT_EQ(tab.CountText(), "/1");
  site.monitoring = false;
  tab.UpdatePageCount();
  EXPECT_FALSE(tab.isVisible());
  EXPECT_FALSE(tab.IsAutoPage());
  EXPECT_FALSE(tab.IsTimerActive(kz::video::TIMER_VIDEOPAGE_AUTO));
  g_AppInfo.bWatchAutoTime = 0;
}

// The meeting's control bar carries the page tab once the layout manager made
// the meeting's video controls; the bar's refresh shows it while monitoring.
TEST_F(VideoTest, ControlBarCarriesThePageTabWhileMonitoring) {
  XMainFrame frame;
  XLayoutManager layout;
  layout.AttachController(&frame, nullptr, 0);
  ASSERT_EQ(kz::video::CurrentControlSite(), layout.GetControlSite());
  kz::roomctl::CRoomCtlHost host;
  std::vector<UINT> posted;
  host.postCommand = [&posted](UINT id) { posted.push_back(id); };
  QWidget main;
  main.resize(1280, 120);
  {
    kz::app::CControlBarChild bar(&main, &host);
    auto* tab = qobject_cast<CDlgVideoPageTab*>(host.videoPageTab);
    ASSERT_NE(tab, nullptr);
    bar.Widget()->setGeometry(0, 0, 1280, 110);
    bar.Widget()->show();
    main.show();
    EXPECT_FALSE(tab->isVisible());

    g_AppInfo.bMeetMonitor = 1;
    bar.RefreshVideoPageTab();
    EXPECT_TRUE(tab->isVisible());
    EXPECT_EQ(tab->CountText(), "/0");
    // The controller restarting monitoring sets the page through the meeting's video functions.
    layout.GetControllerVideo()->SetVideoPage(1);
    EXPECT_EQ(tab->PageText(), "1");
    tab->OnCommand(1318);
    EXPECT_EQ(posted, (std::vector<UINT>{32855}));
    bar.SetAutoPageTurn(true);
    EXPECT_TRUE(bar.IsAutoPageTurn());

    g_AppInfo.bMeetMonitor = 0;
    bar.RefreshVideoPageTab();
    EXPECT_FALSE(tab->isVisible());
    EXPECT_FALSE(bar.IsAutoPageTurn());
  }
  EXPECT_EQ(host.videoPageTab, nullptr);
  EXPECT_FALSE(static_cast<bool>(host.videoUpdatePageCount));
}
