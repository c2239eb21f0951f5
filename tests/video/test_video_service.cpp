// Two controllers through the real meeting-service, each with its layout
// manager and the video functions of this folder: the presenter's layout
// arrives and is applied tile for tile; an ordinary participant's is not.
#include <gtest/gtest.h>

#include "Common/AppInfo.h"
#include "Common/ConfigManger.h"
#include "VideoFakes.h"
#include "conference/ConfFixture.h"
#include "conference/ConfManager.h"
#include "conference/MainFrame.h"
#include "conference/PeerCommands.h"
#include "support/ServiceRoom.h"
#include "video/MainFrameVideo.h"

namespace {

using roomtest::StartService;

// The conference tests' main window, but with a real layout manager.
class Window : public fakes::FakeMainWindow {
 public:
  Window(fakes::Recorder* r, XLayoutManager* layout) : fakes::FakeMainWindow(r), m_layout(layout) {}
  kz::views::ILayoutManagerView* GetLayoutManager() override { return m_layout; }
  // The floating tile (none unless a test gives one).
  kz::views::IVideoTileView* extra = nullptr;
  kz::views::IVideoTileView* GetExtraVideo() override { return extra; }
  void SaveLayoutMediaIds(ST_SYNC_LAYOUT* rec) override {
    for (int i = 0; i < kz::conf::kSyncAppliedCells; ++i)
      if (!m_layout->GetVideoWnd(i)->IsCycling()) rec->wVideoUserID[i] = m_layout->GetMediaIDAt(i);
  }

 private:
  XLayoutManager* m_layout;
};

struct Client {
  explicit Client(WORD port) {
    layout.SetTileFactory([this](int i, QWidget*) {
      return std::make_unique<vfakes::FakeTile>(static_cast<HWND32>(5000 + 100 * (++s_clients % 50) + i));
    });
    layout.CreateWindows(nullptr);
    layout.SetAreaRect(1, {0, 0, 1280, 720});
    frame = std::make_unique<XMainFrame>();
    video = std::make_unique<XMainFrameVideo>(frame.get(), &layout);
    frame->SetMainWindow(&wnd);
    frame->SetMediaManager(&media);
    frame->SetControllerVideo(video.get());
    roomtest::UseService(*frame, port);
  }
  ~Client() {
    frame->StopWork();
    frame.reset();
  }
  void Join(const QString& name) {
    ASSERT_EQ(roomtest::Login(*frame, 100, name), 0);
    roomtest::Enter(*frame);
  }
  WORD Id() const { return frame->GetMyUserID(); }
  std::vector<WORD> Tiles(int n) {
    std::vector<WORD> out;
    for (int i = 0; i < n; ++i) out.push_back(layout.GetMediaIDAt(i));
    return out;
  }

  static inline int s_clients = 0;
  fakes::Recorder rec;
  XLayoutManager layout;
  Window wnd{&rec, &layout};
  fakes::FakeMediaManager media{&rec};
  std::unique_ptr<XMainFrame> frame;
  std::unique_ptr<XMainFrameVideo> video;
};

}  // namespace

TEST(VideoThroughTheService, PresenterLayoutIsAppliedAnOrdinaryParticipantsIsNot) {
  g_AppInfo.bMeetMonitor = 0;
  g_AppInfo.bSmartAdjust = 0;
  auto service = StartService();
  Client a(service->Port()), b(service->Port());
  a.Join("alice");
  b.Join("bob");
  const WORD aId = a.Id(), bId = b.Id();
  ASSERT_TRUE(fakes::PumpUntil([&] { return a.wnd.userList.listed.count(bId) == 1; }));

  // Alice becomes presenter and opens Bob's camera, then her own: the
  // presenter's channel 0 goes to tile 0. Each change publishes the layout.
  a.frame->GetConfManager()->ApplyLead();
  ASSERT_TRUE(fakes::PumpUntil([&] { return a.frame->IsLeader() && b.frame->GetLeaderID() == aId; }));
  a.video->MediaVideoRecv(bId, 0);
  a.video->MediaVideoRecv(aId, 0);
  EXPECT_EQ(a.Tiles(3), (std::vector<WORD>{aId, bId, 0}));
  EXPECT_EQ(a.frame->SyncSent().wVideoUserID[0], aId);
  EXPECT_EQ(a.frame->SyncSent().wVideoUserID[1], bId);

  // Bob's client asks the server for Alice's camera and opens his own; both
  // land in the tiles the presenter gave them.
  ASSERT_TRUE(fakes::PumpUntil([&] { return b.Tiles(2) == (std::vector<WORD>{aId, bId}); }))
      << b.Tiles(2)[0] << "," << b.Tiles(2)[1];
  EXPECT_EQ(b.frame->SyncCur().wVideoUserID[0], aId);

  // Alice drags the videos into the other order: Bob follows with a swap.
  a.layout.ExchangeVideoByIndex(0, 1, &a.frame->SyncCur());
  a.frame->SyncWndLayout(1);
  ASSERT_TRUE(fakes::PumpUntil([&] { return b.Tiles(2) == (std::vector<WORD>{bId, aId}); }));

  // Bob, not presenter, swaps his own tiles and publishes: nothing is sent, and
  // a forged layout record from him is dropped by Alice. A chat behind both
  // shows Alice has handled what Bob sent.
  b.layout.ExchangeVideoByIndex(0, 1, &b.frame->SyncCur());
  b.frame->SyncWndLayout(1);
  ST_SYNC_LAYOUT forged;
  kz::conf::ResetSyncLayout(forged);
  forged.mainDisplay = 2;
  forged.wVideoUserID[0] = 999;
  forged.wVideoUserID[1] = 0;
  b.frame->GetConfManager()->Transmit(0, SUBCOMMAND_SYNCWNDLAYOUT, &forged, sizeof(forged));
  roomtest::SendChat(*b.frame, u"done");
  ASSERT_TRUE(fakes::PumpUntil([&] { return !a.wnd.chat.chats.empty(); }));
  EXPECT_EQ(a.Tiles(3), (std::vector<WORD>{bId, aId, 0}));
  EXPECT_EQ(a.frame->SyncCur().wVideoUserID[0], bId);
}

TEST(VideoThroughTheService, OwnTileCaptionFollowsTheLanguage) {
  g_AppInfo.bMeetMonitor = 0;
  g_AppInfo.bSmartAdjust = 0;
  if (!g_ConfigManger.GetLangTable().IsLoaded()) {
    ASSERT_TRUE(g_ConfigManger.LoadLanguageFrom(QStringLiteral(KZ_SOURCE_DIR "/resources/lang")));
  }
  const int before = g_ConfigManger.GetLanguage();
  g_ConfigManger.SetLanguage(0);
  auto service = StartService();
  // The controller's video part as the meeting window makes it: owned by the
  // layout, which goes before the controller.
  XMainFrame frame;
  fakes::Recorder rec;
  fakes::FakeMediaManager media{&rec};
  XLayoutManager layout;
  Window wnd{&rec, &layout};
  layout.SetTileFactory(
      [](int i, QWidget*) { return std::make_unique<vfakes::FakeTile>(static_cast<HWND32>(9000 + i)); });
  layout.CreateWindows(nullptr);
  layout.SetAreaRect(1, {0, 0, 1280, 720});
  frame.SetMainWindow(&wnd);
  frame.SetMediaManager(&media);
  layout.AttachController(&frame, nullptr, 0);
  roomtest::UseService(frame, service->Port());
  ASSERT_EQ(roomtest::Login(frame, 100, "alice"), 0);
  roomtest::Enter(frame);
  XMainFrameVideo* video = layout.GetControllerVideo();
  const WORD aId = frame.GetMyUserID();
  video->MediaVideoRecv(aId, 0);
  ASSERT_EQ(layout.GetMediaIDAt(0), aId);
  layout.AttachRender(aId, video->GetMediaTitle(aId), nullptr);
  ASSERT_EQ(layout.GetVideoWnd(0)->GetCaption(), QString::fromUtf16(u"alice(我)"));
  const struct {
    int language;
    const char16_t* caption;
  } cases[] = {{1, u"alice(Me)"}, {2, u"alice(我)"}, {0, u"alice(我)"}};
  for (const auto& c : cases) {
    g_ConfigManger.SetLanguage(c.language);
    layout.ReloadTexts();
    EXPECT_EQ(layout.GetVideoWnd(0)->GetCaption(), QString::fromUtf16(c.caption)) << c.language;
  }
  g_ConfigManger.SetLanguage(before);
  frame.StopWork();
}

// Bob watches his own camera in the floating tile; the chairman broadcasts
// it: the video goes into the layout and the floating tile closes, instead of
// keeping its last picture beside the live one.
TEST(VideoThroughTheService, BroadcastClosesTheFloatingTileShowingTheSameVideo) {
  g_AppInfo.bMeetMonitor = 0;
  g_AppInfo.bSmartAdjust = 0;
  auto service = StartService();
  Client chair(service->Port()), b(service->Port());
  ASSERT_EQ(roomtest::Login(*chair.frame, 100, "chair", "chair-pw", CS_LOGIN_ACCOUNT), 0);
  roomtest::Enter(*chair.frame);
  b.Join("bob");
  const WORD bId = b.Id();
  b.frame->SetMyMediaState(1, -1, 1, -1, -1, -1);  // a camera on channel 0
  ASSERT_TRUE(fakes::PumpUntil([&] {
    auto u = chair.frame->GetUserItem(bId);
    return u && (u->byChannelMask & 1) != 0;
  }));
  vfakes::FakeTile floating(4999);
  floating.SetPopupMode(true);
  floating.SetMediaID(bId);
  floating.ShowWindow(true);
  b.wnd.extra = &floating;

  chair.frame->GetConfManager()->BroadcastVideo(bId, 1);
  ASSERT_TRUE(fakes::PumpUntil([&] { return b.Tiles(1)[0] == bId; }));
  EXPECT_EQ(floating.GetMediaID(), 0);
  EXPECT_FALSE(floating.IsVisible());
  b.wnd.extra = nullptr;
}
