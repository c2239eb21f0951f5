// The remote camera pad: press, hold and release give the commands in order,
// a pad that goes away mid-hold stops the camera, and commands go out only
// with the rights. Then the same through the real meeting-service to a
// second participant's camera.
#include <QPointer>

#include "TileTestSupport.h"
#include "VideoControlFakes.h"
#include "conference/ConfFixture.h"
#include "conference/ConfManager.h"
#include "conference/MainFrame.h"
#include "support/ServiceRoom.h"
#include "ui/KzPngButton.h"
#include "video/DlgCameraCtrl.h"

using namespace vtest;
using kz::video::TIMER_CAMERACTRL_REPEAT;

namespace {

constexpr WORD kMedia = 24 + 1;  // participant 24, channel 1

struct PadStage {
  PadStage() {
    tile.resize(360, 270);
    tile.show();
    pad = kz::video::ToggleCameraPad(&tile, kMedia, &site, [this] { ++closed; });
  }
  void Press(int ctrlId) { Mouse(pad->Button(ctrlId), QEvent::MouseButtonPress, {3, 3}); }
  void Release(int ctrlId) { Mouse(pad->Button(ctrlId), QEvent::MouseButtonRelease, {3, 3}, Qt::NoButton); }
  // One period of the repeat timer, as the clock would give it.
  void Tick() {
    ASSERT_TRUE(pad->IsTimerActive(TIMER_CAMERACTRL_REPEAT));
    pad->OnTimer(TIMER_CAMERACTRL_REPEAT);
  }
  vfakes::FakeControlSite site;
  QWidget tile;
  QPointer<CDlgCameraCtrl> pad;
  int closed = 0;
};

}  // namespace

TEST_F(VideoTest, CameraPadRepeatsTheHeldButtonAndStopsOnRelease) {
  struct Case {
    int ctrlId, code;
  };
  for (const Case c : {Case{1057, 1}, Case{1062, 2}, Case{1061, 3}, Case{1060, 4}, Case{1064, 5}, Case{1063, 6}}) {
    PadStage s;
    ASSERT_NE(s.pad, nullptr);
    s.Press(c.ctrlId);
    EXPECT_EQ(s.pad->GetHeldCode(), c.code);
    // Held 350 ms: at 0, 100, 200 and 300 ms.
    for (int i = 0; i < 3; ++i) s.Tick();
    s.Release(c.ctrlId);
    EXPECT_EQ(s.site.camera, (std::vector<int>{c.code, c.code, c.code, c.code, 0})) << c.ctrlId;
    EXPECT_EQ(s.site.cameraIds.front(), kMedia);
    EXPECT_FALSE(s.pad->IsTimerActive(TIMER_CAMERACTRL_REPEAT));
    EXPECT_EQ(s.pad->GetHeldCode(), -1);
  }
}

TEST_F(VideoTest, CameraPadReleaseWithoutPressAndTheCloseButton) {
  PadStage s;
  // A release over the pad with nothing held still stops the camera.
  Mouse(s.pad, QEvent::MouseButtonRelease, {5, 5}, Qt::NoButton);
  EXPECT_EQ(s.site.camera, (std::vector<int>{0}));

  // "x": its press sends nothing, its release the stop, then the pad closes.
  s.site.camera.clear();
  CKzPngButton* close = s.pad->Button(1029);
  Mouse(close, QEvent::MouseButtonPress, {3, 3});
  EXPECT_TRUE(s.site.camera.empty());
  Mouse(close, QEvent::MouseButtonRelease, {3, 3}, Qt::NoButton);
  EXPECT_EQ(s.site.camera, (std::vector<int>{0}));
  EXPECT_EQ(s.closed, 1);
  EXPECT_EQ(kz::video::FindCameraPad(&s.tile), nullptr);
  Pump();
  EXPECT_TRUE(s.pad.isNull());
}

TEST_F(VideoTest, CameraPadGoingAwayMidHoldStopsTheCamera) {
  struct Case {
    const char* name;
    std::function<void(PadStage&)> away;
    std::vector<WORD> ids;  // media id of each command
  };
  const Case cases[] = {
      {"destroyed with its tile's menu entry", [](PadStage& s) { kz::video::ToggleCameraPad(&s.tile, kMedia, &s.site); },
       {kMedia, kMedia}},
      {"hidden", [](PadStage& s) { s.pad->hide(); }, {kMedia, kMedia}},
      {"given another media id",
       [](PadStage& s) { s.pad->SetMediaID(kMedia + 8, &s.tile); }, {kMedia, kMedia}},
  };
  for (const Case& c : cases) {
    PadStage s;
    s.Press(1057);
    c.away(s);
    EXPECT_EQ(s.site.camera, (std::vector<int>{1, 0})) << c.name;
    EXPECT_EQ(s.site.cameraIds, c.ids) << c.name;
  }
  // The tile destroyed with the pad on it.
  vfakes::FakeControlSite site;
  auto* tile = new QWidget;
  tile->resize(200, 180);
  CDlgCameraCtrl* pad = kz::video::ToggleCameraPad(tile, kMedia, &site);
  Mouse(pad->Button(1064), QEvent::MouseButtonPress, {3, 3});
  delete tile;
  EXPECT_EQ(site.camera, (std::vector<int>{5, 0}));
}

TEST_F(VideoTest, CameraPadSendsOnlyWithTheRights) {
  PadStage s;
  s.site.rights = false;
  s.Press(1061);
  Mouse(s.pad, QEvent::MouseButtonRelease, {5, 5}, Qt::NoButton);
  EXPECT_TRUE(s.site.camera.empty());
  EXPECT_FALSE(s.pad->IsTimerActive(TIMER_CAMERACTRL_REPEAT));

  // Rights lost while a button is held: the next period stops the camera and the hold.
  s.site.rights = true;
  s.Press(1061);
  s.site.rights = false;
  s.Tick();
  EXPECT_EQ(s.site.camera, (std::vector<int>{3, 0}));
  EXPECT_EQ(s.pad->GetHeldCode(), -1);
  EXPECT_FALSE(s.pad->IsTimerActive(TIMER_CAMERACTRL_REPEAT));
}

TEST_F(VideoTest, CameraPadDocksOnTheTilesBottomNinth) {
  PadStage s;
  EXPECT_EQ(s.pad->geometry(), QRect(0, 270 - 30, 360, 30));
  s.tile.resize(450, 360);
  EXPECT_EQ(s.pad->geometry(), QRect(0, 360 - 40, 450, 40));
  // Seven buttons side by side, centred, each 12/9 of the height wide.
  const int b = 40 * 12 / 9, x0 = (450 - 7 * b) / 2;
  int i = 0;
  for (const auto& button : kz::video::CameraPadButtons())
    EXPECT_EQ(s.pad->Button(button.ctrlId)->geometry(), QRect(x0 + b * i++, 0, b, 40)) << button.caption;
}

// --- through the service ------------------------------------------------------

namespace {

struct Member {
  explicit Member(WORD port) {
    frame = std::make_unique<XMainFrame>();
    frame->SetMainWindow(&wnd);
    frame->SetMediaManager(&media);
    roomtest::UseService(*frame, port);
    site = std::make_unique<kz::video::XVideoControlSite>(frame.get(), nullptr);
  }
  ~Member() {
    frame->StopWork();
    frame.reset();
  }
  void Join(const QString& name) {
    ASSERT_EQ(roomtest::Login(*frame, 100, name), 0);
    roomtest::Enter(*frame, /*streamReady=*/false);
  }
  // Camera commands that reached this member's cameras, in order.
  std::vector<std::string> Camera() const {
    std::vector<std::string> out;
    for (const auto& c : rec.calls)
      if (c.rfind("ControlCamera:", 0) == 0) out.push_back(c.substr(14));
    return out;
  }
  fakes::Recorder rec;
  fakes::FakeMainWindow wnd{&rec};
  fakes::FakeMediaManager media{&rec};
  std::unique_ptr<XMainFrame> frame;
  std::unique_ptr<kz::video::XVideoControlSite> site;
};

}  // namespace

TEST_F(VideoTest, CameraPadSteersAnotherParticipantsCameraThroughTheService) {
  auto service = roomtest::StartService();
  Member a(service->Port()), b(service->Port());
  a.Join("alice");
  b.Join("bob");
  ASSERT_TRUE(fakes::PumpUntil([&] { return a.frame->GetUserItem(b.frame->GetMyUserID()) != nullptr; }));
  const WORD bobCamera = b.frame->GetMyUserID() + 1;

  // Not yet presenter: the pad sends nothing.
  QWidget tile;
  tile.resize(320, 180);
  CDlgCameraCtrl* pad = kz::video::ToggleCameraPad(&tile, bobCamera, a.site.get());
  Mouse(pad->Button(1064), QEvent::MouseButtonPress, {3, 3});
  Mouse(pad->Button(1064), QEvent::MouseButtonRelease, {3, 3}, Qt::NoButton);
  EXPECT_EQ(pad->GetHeldCode(), -1);

  a.frame->GetConfManager()->ApplyLead();
  ASSERT_TRUE(fakes::PumpUntil([&] { return a.frame->IsLeader() && b.frame->GetLeaderID() == a.frame->GetMyUserID(); }));
  // Zoom in held for two further periods, then released.
  Mouse(pad->Button(1064), QEvent::MouseButtonPress, {3, 3});
  pad->OnTimer(TIMER_CAMERACTRL_REPEAT);
  pad->OnTimer(TIMER_CAMERACTRL_REPEAT);
  Mouse(pad->Button(1064), QEvent::MouseButtonRelease, {3, 3}, Qt::NoButton);
  ASSERT_TRUE(fakes::PumpUntil([&] { return !b.Camera().empty() && b.Camera().back() == "1,0"; }));
  std::vector<std::string> got = b.Camera();
  // The real timer may add periods of its own; every command before the stop is the zoom.
  ASSERT_GE(got.size(), 4u);
  for (size_t i = 0; i + 1 < got.size(); ++i) EXPECT_EQ(got[i], "1,5") << i;

  // Left held and the pad closed through the tile's entry: Bob's camera stops.
  b.rec.Clear();
  Mouse(pad->Button(1057), QEvent::MouseButtonPress, {3, 3});
  kz::video::ToggleCameraPad(&tile, bobCamera, a.site.get());
  ASSERT_TRUE(fakes::PumpUntil([&] { return b.Camera().size() >= 2; }));
  EXPECT_EQ(b.Camera(), (std::vector<std::string>{"1,1", "1,0"}));

  // Alice's own camera is driven here, not through the network.
  a.rec.Clear();
  CDlgCameraCtrl* own = kz::video::ToggleCameraPad(&tile, a.frame->GetMyUserID(), a.site.get());
  Mouse(own->Button(1061), QEvent::MouseButtonPress, {3, 3});
  Mouse(own->Button(1061), QEvent::MouseButtonRelease, {3, 3}, Qt::NoButton);
  EXPECT_EQ(a.Camera(), (std::vector<std::string>{"0,3", "0,0"}));
}
