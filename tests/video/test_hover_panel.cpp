// The hover panel: grant and broadcast requests by the participant's record
// and the room's limits, only with the rights; when it shows; its leave watch.
#include "TileTestSupport.h"
#include "VideoControlFakes.h"
#include "ui/ButtonCheck.h"
#include "video/DlgCameraCtrl.h"
#include "video/DlgSpeek.h"

using namespace vtest;

namespace {
constexpr WORD kUser = 40;
}

TEST_F(VideoTest, HoverPanelGrantFollowsTheRecordAndTheSpeakerLimit) {
  struct Case {
    const char* name;
    BYTE speak, audio;
    int speakers, max;
    bool rights, known;
    std::vector<std::string> calls;
    BOOL checked;
  };
  const Case cases[] = {
      {"grant", 0, 1, 1, 4, true, true, {"award 40 2"}, TRUE},
      {"grant a raised hand", 1, 1, 3, 4, true, true, {"award 40 2"}, TRUE},
      {"grant at the limit", 0, 1, 4, 4, true, true, {"limit"}, FALSE},
      {"revoke at the limit", 2, 1, 4, 4, true, true, {"award 40 0"}, FALSE},
      {"no audio", 0, 0, 0, 4, true, true, {}, FALSE},
      {"unknown participant", 0, 1, 0, 4, true, false, {}, FALSE},
      {"rights gone", 0, 1, 0, 4, false, true, {}, FALSE},
  };
  for (const Case& c : cases) {
    vfakes::FakeControlSite site;
    site.rights = c.rights;
    site.speakers = c.speakers;
    site.maxSpeakers = c.max;
    if (c.known) {
      ST_USER_ITEM_DEPT& u = site.AddUser(kUser);
      u.bySpeakState = c.speak;
      u.byAudioState = c.audio;
    }
    CDlgSpeek panel(nullptr, &site);
    panel.SetSpeakCheck(c.speak == 2 ? 2 : 0);
    panel.SetMediaID(kUser + 2);
    Mouse(panel.GrantToggle(), QEvent::MouseButtonPress, {4, 4});
    Mouse(panel.GrantToggle(), QEvent::MouseButtonRelease, {4, 4}, Qt::NoButton);
    EXPECT_EQ(site.calls, c.calls) << c.name;
    EXPECT_EQ(panel.IsSpeakChecked(), c.checked) << c.name;
  }
}

TEST_F(VideoTest, HoverPanelBroadcastWithinTheChannelsAndTheLimit) {
  struct Case {
    const char* name;
    BYTE channels, broadcast;
    int count, max;
    bool rights;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"start", 0x04, 0x00, 2, 9, true, {"broadcast 42 1"}},
      {"stop", 0x04, 0x04, 9, 9, true, {"broadcast 42 0"}},
      {"limit reached", 0x04, 0x00, 9, 9, true, {}},
      {"no such channel", 0x01, 0x00, 0, 9, true, {}},
      {"rights gone", 0x04, 0x04, 0, 9, false, {}},
  };
  for (const Case& c : cases) {
    vfakes::FakeControlSite site;
    site.rights = c.rights;
    site.broadcasts = c.count;
    site.maxRecv = c.max;
    ST_USER_ITEM_DEPT& u = site.AddUser(kUser);
    u.byChannelMask = c.channels;
    u.byBroadcastMask = c.broadcast;
    CDlgSpeek panel(nullptr, &site);
    panel.SetMediaID(kUser + 2);
    panel.OnBroadcastClicked();
    EXPECT_EQ(site.calls, c.calls) << c.name;
  }
}

TEST_F(VideoTest, HoverPanelRepaintsOnlyWhatChanged) {
  vfakes::FakeControlSite site;
  CDlgSpeek panel(nullptr, &site);
  const int base = panel.GetTogglePaints();
  panel.SetSpeakCheck(2);
  EXPECT_EQ(panel.GetTogglePaints(), base + 1);
  panel.SetSpeakCheck(2);
  panel.SetBroadcastCheck(0);
  EXPECT_EQ(panel.GetTogglePaints(), base + 1);
  panel.SetBroadcastCheck(1);
  EXPECT_EQ(panel.GetTogglePaints(), base + 2);
  EXPECT_TRUE(panel.IsSpeakChecked());
  EXPECT_TRUE(panel.IsBroadcastChecked());
}

TEST_F(VideoTest, HoverPanelShowsOnlyWhereItMayActAndHidesWhenTheCursorLeaves) {
  struct Case {
    const char* name;
    bool rights;
    WORD media;
    bool polling, pad, shown;
  };
  const Case cases[] = {
      {"presenter over a video", true, kUser, false, false, true},
      {"without rights", false, kUser, false, false, false},
      {"empty tile", true, 0, false, false, false},
      {"polling tile", true, kUser, true, false, false},
      {"camera pad open", true, kUser, false, true, false},
  };
  const RECT tile{100, 100, 420, 280};
  for (const Case& c : cases) {
    vfakes::FakeControlSite site;
    site.rights = c.rights;
    site.AddUser(kUser).bySpeakState = 2;
    CDlgSpeek panel(nullptr, &site);
    EXPECT_EQ(kz::video::ShowHoverPanel(&panel, &site, tile, c.media, c.polling, c.pad), c.shown) << c.name;
    EXPECT_EQ(panel.isVisible(), c.shown) << c.name;
    if (!c.shown) continue;
    EXPECT_EQ(panel.geometry(), QRect(110, 280 - 10 - 37, 76, 37));
    EXPECT_TRUE(panel.IsSpeakChecked());
    // The leave watch keeps the panel while the cursor is on the tile.
    QPoint cursor(200, 200);
    panel.cursorPos = [&cursor] { return cursor; };
    panel.StartLeaveWatch();
    panel.OnTimer(kz::video::TIMER_SPEEK_LEAVE);
    EXPECT_TRUE(panel.isVisible());
    cursor = QPoint(500, 200);
    panel.OnTimer(kz::video::TIMER_SPEEK_LEAVE);
    EXPECT_FALSE(panel.isVisible());
    EXPECT_FALSE(panel.IsTimerActive(kz::video::TIMER_SPEEK_LEAVE));
  }
}

TEST_F(VideoTest, HoverPanelFollowsTheMouseOverATile) {
  vfakes::FakeControlSite site;
  site.AddUser(kUser);
  QWidget tile;
  tile.setGeometry(50, 50, 320, 180);
  tile.show();
  WORD media = kUser;
  bool polling = false;
  kz::video::AttachHoverPanel(&tile, [&] { return media; }, [&] { return polling; }, &site);
  Mouse(&tile, QEvent::MouseMove, {20, 20}, Qt::NoButton);
  CDlgSpeek* panel = kz::video::FindHoverPanel(&tile);
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(panel->isVisible());
  EXPECT_EQ(panel->GetMediaID(), kUser);
  // The camera pad opened: the panel goes.
  kz::video::ToggleCameraPad(&tile, kUser, &site);
  Mouse(&tile, QEvent::MouseMove, {22, 20}, Qt::NoButton);
  EXPECT_FALSE(panel->isVisible());
  kz::video::CloseCameraPad(&tile);
  polling = true;
  Mouse(&tile, QEvent::MouseMove, {24, 20}, Qt::NoButton);
  EXPECT_FALSE(panel->isVisible());
}
