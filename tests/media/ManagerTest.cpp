// The media device manager over the engine with synthetic cameras and a
// recording stand-in for the conference side.
#include <gtest/gtest.h>

#include <QFile>
#include <cstring>
#include <mutex>

#include "Common/AppInfo.h"
#include "Common/ConfigManger.h"
#include "MediaTestUtil.h"
#include "components/media/EngineHooks.h"
#include "components/media/SyntheticDevices.h"
#include "media/MediaManager.h"
#include "platform/core/Profile.h"

using namespace kz::media;
namespace profile = kz::profile;

namespace {

// The fixture gives each test the same starting point in the process-wide state that the manager
// reads: two INI files, the list of synthetic cameras and the room limits in g_AppInfo. A test
// changes that state first, then builds an XMediaManager on the FakeSite, calls CreateMedia and
// usually StartCapture, and compares the manager's maps and masks with what the site recorded. The
// order matters, because the constructor already loads the settings: INI values written later
// would not be in MediaParam.
class ManagerTest : public ::testing::Test {
 protected:
  // Files, plugged cameras and g_AppInfo outlive a test, so they are reset before each one rather
  // than relied on. With 8 cameras allowed and mode 0 the camera count is not the limiting factor
  // until a test lowers it.
  void SetUp() override {
    QFile::remove(VideoIni());
    QFile::remove(ClientIni());
    UnplugAllSyntheticCameras();
    g_AppInfo.byMaxCameras = 8;
    g_AppInfo.bVideoCapMode = 0;
    g_AppInfo.byCurCapVideoID = 0;
    g_AppInfo.wMaxVideoWidth = 1920;
    g_AppInfo.wMaxVideoHeight = 1080;
    g_AppInfo.wMaxBitrate = 2000;
    g_AppInfo.bUseTCP = 0;
  }
  static QString VideoIni() { return g_ConfigManger.GetConfigVideoIniPath(); }
  static QString ClientIni() { return g_ConfigManger.GetClientIniPath(); }
  // Camera i gets the id "c<i>" and the name "Camera <i>"; the capture map later shows it with the
  // path "synthetic:c<i>".
  static void PlugCameras(int n) {
    for (int i = 0; i < n; ++i) PlugSyntheticCamera(QString("c%1").arg(i), QString("Camera %1").arg(i));
  }
  // Collects the indexes of the non-null slots among the eight, so an expected layout can be
  // written as a list, and an empty list means that every channel was released.
  static std::vector<int> Channels(XMediaManager& m) {
    std::vector<int> out;
    for (int ch = 0; ch < 8; ++ch)
      if (m.GetMediaControls()[ch]) out.push_back(ch);
    return out;
  }
  FakeSite site;
};

}  // namespace

TEST_F(ManagerTest, ChannelsFollowTheRoomLimitAndTheCameraMode) {
  PlugCameras(4);
  // Four cameras are plugged in all cases. A limit of 2 gives channels 0 and 1, single camera mode
  // gives channel 0 alone, and a limit of 0 still leaves channel 0. Channel 7 is there in every
  // row, whatever the limit.
  struct Case {
    int maxCameras, singleMode;
    std::vector<int> channels;
  } cases[] = {{2, 0, {0, 1, 7}}, {8, 1, {0, 7}}, {8, 0, {0, 1, 2, 3, 7}}, {0, 0, {0, 7}}};
  for (const auto& c : cases) {
    g_AppInfo.byMaxCameras = static_cast<BYTE>(c.maxCameras);
    g_AppInfo.bVideoCapMode = static_cast<BYTE>(c.singleMode);
    // A new manager per case, built after the limits are set, so no channel of the case before can
    // be mistaken for one of this case.
    XMediaManager m(&site);
    ASSERT_EQ(m.CreateMedia(&site.handler), 1);
    EXPECT_EQ(Channels(m), c.channels) << c.maxCameras << "/" << c.singleMode;
    EXPECT_NE(m.GetAudioControl(), nullptr);
    for (int ch = 0; ch < 8; ++ch)
      EXPECT_EQ(m.GetVideoControl(ch) != nullptr, m.GetMediaControls()[ch] != nullptr);
    EXPECT_EQ(m.GetVideoControl(8), nullptr);
    EXPECT_EQ(m.GetVideoControl(-1), nullptr);
    // Another participant's ids go to channel 0, mine to their channel.
    EXPECT_EQ(m.GetMediaObject(1234), m.GetMediaControls()[0]);
    EXPECT_EQ(m.GetMediaObject(site.myId + 7), m.GetMediaControls()[7]);
    // Statistics come from channel 0 within the caller's capacity; without it the count stays.
    BYTE samples[8];
    // The guard pattern shows an overrun: the buffer has 8 bytes but the call is told 6, so
    // samples[6] must still be 0xEE afterwards. The -5 in bytes likewise shows whether the count
    // was written at all.
    std::memset(samples, 0xEE, sizeof samples);
    int bytes = -5;
    m.GetMediaControls()[0]->RecvVideo(1234, 0, nullptr, 77, 0x9D00);
    m.GetMediaControls()[0]->RecvVideo(1235, 0, nullptr, 77, 0x9D00);
    m.GetStatistics(samples, 6, &bytes);
    EXPECT_EQ(bytes, 6);
    EXPECT_EQ(samples[6], 0xEE);
    m.ReleaseMedia();
    EXPECT_EQ(Channels(m), std::vector<int>{});
    EXPECT_EQ(m.GetAudioControl(), nullptr);
    // ReleaseMedia has removed channel 0, the source of the statistics, so the call must return
    // without touching the count.
    bytes = -5;
    m.GetStatistics(samples, sizeof samples, &bytes);
    EXPECT_EQ(bytes, -5);
  }
}

TEST_F(ManagerTest, ConnectReportsThroughTheHandlerAndDisconnectRestoresSending) {
  PlugCameras(2);
  XMediaManager m(&site);
  m.CreateMedia(&site.handler);
  // A refusing port gives the failure notice; the address is cut to its field.
  m.ConnectMediaServer(site.myId, "127.0.0.1\0garbage", 1, 9, 77);
  EXPECT_STREQ(m.MediaServer(), "127.0.0.1");
  // Of these 21 characters 15 remain, which makes 16 bytes with the terminator. In the call
  // before, the embedded zero ends the address, so "garbage" is never seen.
  m.ConnectMediaServer(site.myId, "1234567890.1234567890", 1, 9, 77);
  EXPECT_STREQ(m.MediaServer(), "1234567890.1234");
  EXPECT_EQ(m.BaseMediaID(), site.myId);
  // The result comes through the handler and not as a return value, so the test waits until the
  // field leaves -1; 0 then stands for the failure.
  ASSERT_TRUE(WaitFor([&] { return site.handler.mediaConnected != -1; }));
  EXPECT_EQ(site.handler.mediaConnected, 0);
  m.EnableVideo(1, 0);
  // A channel's media id is the base id plus the channel number, so switching off channel 1
  // reports myId + 1.
  EXPECT_EQ(site.closedVideos, std::vector<WORD>{static_cast<WORD>(site.myId + 1)});
  m.DisconnectMediaServer();
  EXPECT_EQ(m.BaseMediaID(), 0);
  m.SetServerAddr("10.20.30.40.50.60.70");
  EXPECT_STREQ(m.MediaServer(), "10.20.30.40.50.");
}

// A new user's data folder gets the shipped files: every camera channel must
// load at the device settings' restored defaults (640 X 480, 15 frames/s,
// level 5 with that level's stream values), not at the bare load defaults
// (176 X 144 at level 1).
TEST_F(ManagerTest, AFreshDataFolderLoadsTheRestoredDefaults) {
  // Checks the precondition: if an INI file were left over, the values below could come from it
  // and not from the seeded one.
  ASSERT_FALSE(QFile::exists(VideoIni()));
  g_ConfigManger.InitDataSaveDir();  // seeds the data folder as at a first start
  ASSERT_TRUE(QFile::exists(VideoIni()));
  XMediaManager m(&site);
  m.LoadConfig();
  for (int ch = 0; ch < 7; ++ch) {
    SCOPED_TRACE(ch);
    const ST_VIDEO_CONFIG& v = m.MediaParam().video[ch];
    int width = 0, height = 0;
    XMediaManager::GetResolution(v.Size, &width, &height);
    // The record is packed: its fields are read by value (+), since a
    // reference to one may stand at an odd address.
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    EXPECT_EQ(+v.Input, 0);
    EXPECT_EQ(+v.Codec, 0);
    EXPECT_EQ(+v.EncodeMode, 1);
    EXPECT_EQ(+v.FrameRate, 15);
    EXPECT_EQ(+v.KeyInterval, 15);
    EXPECT_EQ(+v.LevelSelect, 5);
    EXPECT_EQ(+v.MaxBitrate, 0);
    EXPECT_EQ(+v.CommPort, 0);
    EXPECT_EQ(+v.CameraType, 0);
    EXPECT_EQ(+v.NetStatus, 1);
    EXPECT_EQ(+v.CommAddr, 0);
    EXPECT_EQ(+v.CameBtl, 9600);
    // Level 5's values: big-stream quality and rate, normal-stream quality and rate.
    EXPECT_EQ(std::vector<int>({v.byBigValue, v.bitRateBig, v.byNormalValue, v.bitRateNormal}),
              std::vector<int>({85, 512, 75, 256}));
  }
}

TEST_F(ManagerTest, CaptureStartRespectsRoomLimitsAndFilters) {
  PlugCameras(4);
  // The room allows two cameras of the four plugged, and the INI below asks for a larger picture
  // on channel 0 than the room's 640 x 480.
  g_AppInfo.byMaxCameras = 2;
  g_AppInfo.wMaxVideoWidth = 640;
  g_AppInfo.wMaxVideoHeight = 480;
  // Sections count from 1 and channels from 0, so VideoConfig-1 belongs to channel 0 and
  // VideoConfig-2 to channel 1.
  profile::WriteInt(VideoIni(), "VideoConfig-1", "Size", 21);  // 1280 x 720
  profile::WriteInt(VideoIni(), "VideoConfig-2", "Size", 30);  // out of the table: 640 x 480
  profile::WriteInt(ClientIni(), "VideoFormat", "filter", 1);
  profile::WriteInt(ClientIni(), "VideoFormat", "nformatnum", 2);
  profile::WriteString(ClientIni(), "VideoFormat", "0", "640*480");
  profile::WriteString(ClientIni(), "VideoFormat", "1", "320*240");
  XMediaManager m(&site);
  // Checked before CreateMedia: the constructor has already read the INI and replaced the
  // impossible 30 by 8, the index of 640 x 480.
  EXPECT_EQ(m.MediaParam().video[1].Size, 8);
  m.CreateMedia(&site.handler);
  m.StartCapture();
  ASSERT_EQ(m.CaptureMap().size(), 2u);
  EXPECT_EQ(m.CaptureMap().at(0).path, "synthetic:c0");
  EXPECT_EQ(m.CaptureMap().at(1).path, "synthetic:c1");
  // One bit per capturing channel: channels 0 and 1 give 1 + 2 = 0x03.
  EXPECT_EQ(m.m_byVideoMask, 0x03);
  EXPECT_EQ(m.m_nCaptureCount, 2);
  EXPECT_EQ(m.m_bAudioOpen, 1);
  // Listed sizes in the order of the keys, only those the camera has.
  const ST_FORMAT_NAMES& f = m.Formats(0);
  ASSERT_EQ(f.count, 2);
  EXPECT_STREQ(f.names[0], "640 X 480");
  EXPECT_STREQ(f.names[1], "320 X 240");
  ASSERT_FALSE(site.states.empty());
  EXPECT_EQ(site.states.back().mask, 0x03);
  EXPECT_EQ(profile::ReadInt(VideoIni(), "VideoParam", "VideoCount", 0), 2);
  // The 4481-byte block names the capturing cameras in channel order.
  BYTE info[sizeof(ST_DEVICE_INFO)];
  m.GetDeviceInfo(info);
  auto* di = reinterpret_cast<ST_DEVICE_INFO*>(info);
  EXPECT_EQ(ReadListStrings(di->szCameras, sizeof di->szCameras),
            (QList<QByteArray>{"Camera 0", "Camera 1"}));
  EXPECT_EQ(ReadListStrings(di->szInputs[0], 250), QList<QByteArray>{"Camera 0"});
  m.DestroyMedia();
  EXPECT_TRUE(m.CaptureMap().empty());
  EXPECT_EQ(m.m_byVideoMask, 0);
}

// The remembered camera number 3 points past an empty list. StartCapture has to bring it back to 0
// and start nothing, and a later switch to a missing camera must not create a capture entry
// either.
TEST_F(ManagerTest, EmptyCameraListStartsNothingAndStaysSound) {
  g_AppInfo.bVideoCapMode = 1;
  g_AppInfo.byCurCapVideoID = 3;
  XMediaManager m(&site);
  m.CreateMedia(&site.handler);
  m.StartCapture();
  EXPECT_TRUE(m.CaptureMap().empty());
  EXPECT_EQ(m.m_byVideoMask, 0);
  EXPECT_EQ(g_AppInfo.byCurCapVideoID, 0);
  m.SwitchCurCapVideo(5);  // no such camera
  EXPECT_TRUE(m.CaptureMap().empty());
}

TEST_F(ManagerTest, ListAreasKeepTheFitRule) {
  char area[250] = {};
  int pos = 0;
  std::string name(30, 'n');
  int fitted = 0;
  // A string fits if position + length + 2 is at most the area size, and then moves the position
  // by length + 1. With 30 characters the eighth starts at 217 and needs 249 of 250 bytes; it
  // leaves the position at 248, where a ninth would need 280.
  for (int i = 0; i < 16; ++i)
    if (AppendListString(area, sizeof area, pos, name.c_str())) ++fitted;
  EXPECT_EQ(fitted, 8);
  EXPECT_EQ(pos, 248);
  EXPECT_EQ(ReadListStrings(area, sizeof area).size(), 8);
  char small[10] = {};
  pos = 0;
  EXPECT_TRUE(AppendListString(small, sizeof small, pos, "abcdefg"));  // 0 + 7 + 2 <= 10
  EXPECT_FALSE(AppendListString(small, sizeof small, pos, "x"));       // 8 + 1 + 2 > 10
}

TEST_F(ManagerTest, DeviceInformationGoesOnlyToEntitledUsersWithExactSize) {
  PlugCameras(1);
  XMediaManager m(&site);
  m.CreateMedia(&site.handler);
  m.StartCapture();
  // User 5 is the only administrator, so the request for 9 must leave no record at all, while the
  // one for 5 leaves exactly one, carrying the full 4481-byte block.
  site.admins = {5};
  m.SendDeviceInfo(9);  // neither administrator nor presenter
  EXPECT_TRUE(site.sent.empty());
  m.SendDeviceInfo(5);
  ASSERT_EQ(site.sent.size(), 1u);
  EXPECT_EQ(site.sent[0], std::make_tuple(WORD{5}, WORD{0x104}, 4481));
  auto formats = ReadListStrings(m.DeviceInfo().szAudioFormats, 250);
  ASSERT_FALSE(formats.isEmpty());
  EXPECT_TRUE(formats[0].startsWith("006"));
  EXPECT_EQ(ReadListStrings(m.DeviceInfo().szAudioIn, 250), QList<QByteArray>{"Synthetic Microphone"});
  EXPECT_EQ(ReadListStrings(m.DeviceInfo().szAudioOut, 250), QList<QByteArray>{"Synthetic Speaker"});
}

TEST_F(ManagerTest, RemoteParametersAreCheckedAndAppliedOnlyWhenChanged) {
  PlugCameras(2);
  XMediaManager m(&site);
  m.CreateMedia(&site.handler);
  m.ConnectMediaServer(site.myId, "127.0.0.1", 1, 0, 77);
  m.StartCapture();
  ASSERT_EQ(m.m_byVideoMask, 0x03);
  // A copy of the settings in force. It is the valid base from which the blocks below are made,
  // and the reference that shows whether a refused block changed anything.
  ST_MEDIA_PARAM p = m.MediaParam();

  // Wrong lengths and out-of-range fields change nothing.
  auto states = site.states.size();
  m.SetRemoteParam(reinterpret_cast<const BYTE*>(&p), 206);
  m.SetRemoteParam(static_cast<const BYTE*>(nullptr), 207);
  struct Bad {
    const char* what;
    std::function<void(ST_MEDIA_PARAM&)> change;
  } bad[] = {{"capture device", [](ST_MEDIA_PARAM& q) { q.Capture = 9; }},
             {"audio format position", [](ST_MEDIA_PARAM& q) { q.Formate = 3; }},
             {"switch", [](ST_MEDIA_PARAM& q) { q.AEC = 2; }},
             {"video count", [](ST_MEDIA_PARAM& q) { q.VideoCount = 9; }},
             {"frame rate", [](ST_MEDIA_PARAM& q) { q.video[0].FrameRate = 0; }},
             {"level", [](ST_MEDIA_PARAM& q) { q.video[1].LevelSelect = 99; }},
             {"max bit rate index", [](ST_MEDIA_PARAM& q) { q.video[0].MaxBitrate = 21; }}};
  // Each block differs from the valid one in a single field, so a refusal can only be due to that
  // field. Comparing all 207 bytes also shows that a block is refused as a whole, not applied up
  // to the bad field.
  for (const auto& b : bad) {
    ST_MEDIA_PARAM q = p;
    b.change(q);
    m.SetRemoteParam(reinterpret_cast<const BYTE*>(&q), 207);
    EXPECT_EQ(std::memcmp(&m.MediaParam(), &p, 207), 0) << b.what;
  }
  // A refused block must not publish a state to the site either.
  EXPECT_EQ(site.states.size(), states);

  // The settings in force: no restart, no INI write.
  QFile::remove(VideoIni());
  // The INI file was just removed, and a write would create it again, so its absence after the
  // call proves that nothing was saved.
  m.SetRemoteParam(reinterpret_cast<const BYTE*>(&p), 207);
  EXPECT_FALSE(QFile::exists(VideoIni()));
  EXPECT_EQ(m.m_byVideoMask, 0x03);

  // A new size restarts channel 1 and is saved; Size 24 turns channel 0 off.
  ST_MEDIA_PARAM q = p;
  q.video[1].Size = 3;
  q.video[0].Size = 24;
  m.SetRemoteParam(reinterpret_cast<const BYTE*>(&q), 207);
  // Only bit 1 is left: channel 0 is off, while channel 1 captures again at its new size.
  EXPECT_EQ(m.m_byVideoMask, 0x02);
  EXPECT_EQ(site.closedVideos.back(), site.myId);
  EXPECT_EQ(m.GetVideoControl(0)->GetInputCount(), 0);  // its camera stopped
  EXPECT_EQ(m.GetVideoControl(1)->GetInputCount(), 1);
  EXPECT_EQ(profile::ReadInt(VideoIni(), "VideoConfig-2", "Size", -1), 3);
  EXPECT_EQ(site.allFailed, 0);
  // Channel 0 is already off in q, so this stops the last capturing channel. Only now is the site
  // told that all have failed; with one channel still running the counter stayed at 0.
  q.video[1].Size = 24;
  m.SetRemoteParam(reinterpret_cast<const BYTE*>(&q), 207);
  EXPECT_EQ(m.m_byVideoMask, 0);
  EXPECT_EQ(site.allFailed, 1);
}

// Frame numbers of what channel 0 encodes: a synthetic camera counts from 0
// again when its capture restarts.
struct EncodedFrames {
  // The observer writes the fields while the test body polls them, so each access takes the lock.
  std::mutex lock;
  std::int64_t last = -1;
  bool restarted = false;
  // With last at -1 the first frame after a reset can't count as a restart, since no frame number
  // is below it.
  void Reset() {
    std::lock_guard l(lock);
    last = -1;
    restarted = false;
  }
  std::int64_t Last() {
    std::lock_guard l(lock);
    return last;
  }
  bool Restarted() {
    std::lock_guard l(lock);
    return restarted;
  }
};

TEST_F(ManagerTest, RemoteParametersRestartOnlyWhatChanged) {
  // The key names profile 2, level 1. Channel 0 starts at Size 1, whose width does not select that
  // profile, so these values can only show up after the change to 640 x 480 further down.
  profile::WriteString(VideoIni(), "VideoLevel-2-1", "H264", "90,80,500,400");
  profile::WriteInt(VideoIni(), "VideoConfig-1", "CameraType", 6);
  profile::WriteInt(VideoIni(), "VideoConfig-1", "CommPort", 2);
  PlugCameras(1);
  XMediaManager m(&site);
  m.CreateMedia(&site.handler);
  m.ConnectMediaServer(site.myId, "127.0.0.1", 1, 0, 77);
  m.StartCapture();
  ASSERT_EQ(m.m_byVideoMask, 0x01);
  ASSERT_EQ(m.MediaParam().video[0].Size, 1);
  EncodedFrames frames;
  SetEncodedObserver([&, id = site.myId](WORD media, const EncodedPacket& p) {
    // Frames of other media ids would have their own numbering and could look like a restart of
    // channel 0.
    if (media != id) return;
    std::lock_guard l(frames.lock);
    if (p.frameIndex < frames.last) frames.restarted = true;
    frames.last = p.frameIndex;
  });
  // Applies a block and waits until it is clear whether the capture went on. If frame 10 was the
  // last one before the call, a capture that runs on ends the wait at frame 13, while a restarted
  // one begins at 0 again, which is below 10 and sets the restart flag. A failed ASSERT in here
  // leaves only the lambda, not the test.
  auto apply = [&](const ST_MEDIA_PARAM& q) {
    frames.Reset();
    ASSERT_TRUE(WaitFor([&] { return frames.Last() >= 0; }));
    std::int64_t before = frames.Last();
    m.SetRemoteParam(reinterpret_cast<const BYTE*>(&q), 207);
    ASSERT_TRUE(WaitFor([&] { return frames.Restarted() || frames.Last() > before + 2; }));
  };

  // The settings in force and a change of input only: the capture runs on.
  ST_MEDIA_PARAM p = m.MediaParam();
  apply(p);
  EXPECT_FALSE(frames.Restarted());
  p.video[0].Input = 1;
  apply(p);
  EXPECT_FALSE(frames.Restarted());
  // The input is saved although the capture was not restarted for it.
  EXPECT_EQ(profile::ReadInt(VideoIni(), "VideoConfig-1", "Input", -1), 1);

  // A new size restarts the capture with the level values of the profile its width selects.
  p.video[0].Size = 8;  // 640 x 480: profile 2
  apply(p);
  EXPECT_TRUE(frames.Restarted());
  EXPECT_EQ(m.m_byVideoMask, 0x01);
  const ST_VIDEO_CONFIG& vc = m.MediaParam().video[0];
  EXPECT_EQ(
      std::make_tuple(int(vc.byBigValue), int(vc.byNormalValue), int(vc.bitRateBig), int(vc.bitRateNormal)),
      std::make_tuple(90, 80, 500, 400));
  // The observer holds a reference to the local frames, so it is removed before they go out of
  // scope.
  SetEncodedObserver({});

  // New serial settings of the channel whose camera controller exists replace the controller.
  m.ControlCamera(0, 3);
  ST_MEDIA_PARAM q = m.MediaParam();
  q.video[0].CameraType = 2;
  q.video[0].CommAddr = 4;
  m.SetRemoteParam(reinterpret_cast<const BYTE*>(&q), 207);
  // A create entry holds the camera type less 1, the address, the baud rate and the port. Type 6
  // gives "create 5 0 9600 2"; the new type 2 at address 4 gives "create 1 4 9600 2", and the old
  // controller is released before that.
  EXPECT_EQ(site.ptz,
            (std::vector<std::string>{"create 5 0 9600 2", "cmd 3", "release", "create 1 4 9600 2"}));
  EXPECT_EQ(m.CameraCtrlIndex(), 0);
  q.video[0].CommPort = -1;  // no serial camera any more: released, none made
  m.SetRemoteParam(reinterpret_cast<const BYTE*>(&q), 207);
  EXPECT_EQ(site.ptz.back(), "release");
  // With no port there is no controller to make, so the command adds nothing and the release stays
  // the last entry.
  m.ControlCamera(0, 1);
  EXPECT_EQ(site.ptz.back(), "release");
}

TEST_F(ManagerTest, UnpluggedBroadcastCameraHasAGracePeriod) {
  PlugCameras(2);
  XMediaManager m(&site);
  m.CreateMedia(&site.handler);
  m.StartCapture();
  site.broadcasting = {site.myId};  // channel 0 is broadcast, channel 1 is not

  // Nobody receives channel 1, so its camera is dropped at once and nothing is queued.
  UnplugSyntheticCamera("c1");
  m.CheckCameraState();
  EXPECT_EQ(m.CaptureMap().count(1), 0u);
  EXPECT_TRUE(m.RemovedMap().empty());
  EXPECT_EQ(site.states.back().count, 1);

  UnplugSyntheticCamera("c0");
  m.CheckCameraState();
  // Channel 0 is being broadcast, so its removal is queued and the timer started, although the
  // capture itself has already ended.
  ASSERT_EQ(m.RemovedMap().count(0), 1u);
  EXPECT_EQ(site.timerOn, 1);
  EXPECT_TRUE(m.CaptureMap().empty());

  // Back within the grace period: same channel, broadcast never cancelled.
  site.now += 10000;
  m.CheckRemovedDevices();
  EXPECT_TRUE(site.broadcasts.empty());
  PlugSyntheticCamera("c0", "Camera 0");
  m.CaptureInsertedDevices();
  ASSERT_EQ(m.CaptureMap().count(0), 1u);
  EXPECT_EQ(m.CaptureMap().at(0).path, "synthetic:c0");
  EXPECT_TRUE(m.RemovedMap().empty());
  EXPECT_EQ(m.m_byVideoMask & 1, 1);

  // Gone for good: the broadcast ends after the grace period and the timer stops.
  UnplugSyntheticCamera("c0");
  m.CheckCameraState();
  ASSERT_EQ(m.RemovedMap().size(), 1u);
  // At 15000 after the removal the broadcast still stands; the next 5000 bring it to 20000, where
  // it is cancelled. The clock is the site's own, so no real time passes.
  site.now += 15000;
  m.CheckRemovedDevices();
  EXPECT_TRUE(site.broadcasts.empty());
  site.now += 5000;
  m.CheckRemovedDevices();
  EXPECT_EQ(site.broadcasts, (std::vector<std::pair<WORD, BYTE>>{{site.myId, 0}}));
  EXPECT_TRUE(m.RemovedMap().empty());
  EXPECT_EQ(site.timerOn, 0);

  // A new camera takes the lowest free channel and its list position.
  PlugSyntheticCamera("c9", "Camera 9");
  m.CaptureInsertedDevices();
  ASSERT_EQ(m.CaptureMap().count(0), 1u);
  EXPECT_EQ(m.CaptureMap().at(0).path, "synthetic:c9");
  EXPECT_EQ(m.CaptureMap().at(0).index, 0);
  // Paths are compared without regard to case, and a camera that is no longer plugged gives -1.
  EXPECT_EQ(m.FindDeviceIndex("SYNTHETIC:C9"), 0);
  EXPECT_EQ(m.FindDeviceIndex("synthetic:c0"), -1);
}

TEST_F(ManagerTest, SingleCameraModeNeverQueuesRemovalsAndSwitchesCameras) {
  PlugCameras(2);
  g_AppInfo.bVideoCapMode = 1;
  XMediaManager m(&site);
  m.CreateMedia(&site.handler);
  m.StartCapture();
  ASSERT_EQ(m.CaptureMap().at(0).path, "synthetic:c0");
  // In this mode the camera changes but the channel doesn't: the capture stays in slot 0 with
  // another path, and the choice is stored both in g_AppInfo and in the INI file.
  m.SwitchCurCapVideo(1);
  EXPECT_EQ(m.CaptureMap().at(0).path, "synthetic:c1");
  EXPECT_EQ(g_AppInfo.byCurCapVideoID, 1);
  EXPECT_EQ(profile::ReadInt(VideoIni(), "VideoParam", "CurCapVideoID", -1), 1);
  // Being broadcast is what queues a removal in the mode with several cameras; here the entry must
  // simply vanish.
  site.broadcasting = {site.myId};
  UnplugSyntheticCamera("c1");
  m.CheckCameraState();
  EXPECT_TRUE(m.RemovedMap().empty());
  EXPECT_TRUE(m.CaptureMap().empty());
}

TEST_F(ManagerTest, CameraCommandsGoToTheControllerOfTheirChannel) {
  profile::WriteInt(VideoIni(), "VideoConfig-2", "CameraType", 6);
  profile::WriteInt(VideoIni(), "VideoConfig-2", "CommPort", 2);
  profile::WriteInt(VideoIni(), "VideoConfig-2", "CommAddr", 1);
  profile::WriteInt(VideoIni(), "VideoConfig-3", "CameraType", 1);
  profile::WriteInt(VideoIni(), "VideoConfig-3", "CommPort", 3);
  profile::WriteInt(VideoIni(), "VideoConfig-3", "CameBtl", 2400);
  XMediaManager m(&site);
  m.ControlCamera(0, 1);  // no serial camera on channel 0
  m.ControlCamera(8, 1);  // outside the channels
  m.ControlCamera(-1, 1);
  EXPECT_TRUE(site.ptz.empty());
  m.ControlCamera(1, 1);
  // Command 9 reaches the controller as "cmd 0". The controller made for command 1 is used again,
  // so there is no second create entry.
  m.ControlCamera(1, 9);
  // Only one controller exists at a time: a command for channel 2 releases that of channel 1
  // first, then creates its own from VideoConfig-3, type 1, 2400 baud, port 3.
  m.ControlCamera(2, 6);
  EXPECT_EQ(site.ptz, (std::vector<std::string>{"create 5 1 9600 2", "cmd 1", "cmd 0", "release",
                                                "create 0 0 2400 3", "cmd 6"}));
  EXPECT_EQ(m.CameraCtrlIndex(), 2);
}

TEST_F(ManagerTest, LevelsProfilesAndResolutions) {
  // The four numbers are big quality, normal quality, big rate and normal rate. The next two
  // entries test the parsing: one has only three numbers, the other a trailing comma.
  profile::WriteString(VideoIni(), "VideoLevel-2-3", "H264", "90,80,500,400");
  profile::WriteString(VideoIni(), "VideoLevel-2-4", "H264", "90,80,500");
  profile::WriteString(VideoIni(), "VideoLevel-2-5", "H264", "91,81,501,401,");
  profile::WriteInt(VideoIni(), "VideoParam", "LevelNum", 25);
  for (int n = 1; n <= 21; ++n)
    profile::WriteInt(ClientIni(), QString("VideoLevel-1-%1").arg(n), "LevelName", 100 * n);
  XMediaManager m(&site);
  // LevelNum asks for 25 and 21 names are written, but only levels 1 to 20 hold a value; 0 and 21
  // give 0.
  EXPECT_EQ(m.LevelValue(0), 0);
  EXPECT_EQ(m.LevelValue(20), 2000);
  EXPECT_EQ(m.LevelValue(21), 0);

  struct Case {
    int level;
    int big, normal, bitBig, bitNormal;
  } cases[] = {{3, 90, 80, 500, 400}, {4, 1, 2, 3, 4}, {5, 91, 81, 501, 401}, {6, 85, 75, 300, 100}};
  // The start values 1 to 4 make an untouched record visible. Level 4 with its incomplete entry
  // leaves them as they are, level 5 is read despite the comma, and level 6, which has no entry,
  // gets the defaults 85, 75, 300 and 100.
  for (const auto& c : cases) {
    ST_VIDEO_CONFIG vc{};
    vc.byBigValue = 1;
    vc.byNormalValue = 2;
    vc.bitRateBig = 3;
    vc.bitRateNormal = 4;
    m.ApplyVideoLevel(c.level, 0, &vc, 2);
    EXPECT_EQ(
        std::make_tuple(int(vc.byBigValue), int(vc.byNormalValue), int(vc.bitRateBig), int(vc.bitRateNormal)),
        std::make_tuple(c.big, c.normal, c.bitBig, c.bitNormal))
        << c.level;
  }

  struct Res {
    int index, w, h;
  } res[] = {{0, 160, 120}, {8, 640, 480}, {21, 1280, 720}, {23, 1920, 1080}, {24, 320, 240}, {-1, 320, 240}};
  // An index outside the table, 24 or -1, gives 320 x 240 here. That differs from loading, where
  // an INI size out of range becomes index 8, 640 x 480.
  for (const auto& r : res) {
    int w = 0, h = 0;
    XMediaManager::GetResolution(r.index, &w, &h);
    EXPECT_EQ(std::make_pair(w, h), std::make_pair(r.w, r.h)) << r.index;
  }
  struct Prof {
    int width, profile;
  } profs[] = {{352, 1}, {640, 2}, {800, 2}, {900, 2}, {1024, 3}, {1280, 3}, {1920, 3}, {176, 1}};
  // The order of the rows matters, because one manager carries its profile from row to row. A
  // width between the bands that followed 1280 would report 3 and not 2.
  for (const auto& p : profs) {
    m.SelectLevelProfile(p.width);
    EXPECT_EQ(m.LevelProfile(), p.profile) << p.width;  // widths between the bands keep the last profile
  }
}

TEST_F(ManagerTest, CameraNamesTravelInGbk) {
  PlugSyntheticCamera("zh", QString::fromUtf8("会议摄像头"));
  XMediaManager m(&site);
  m.CreateMedia(&site.handler);
  m.StartCapture();
  auto names = ReadListStrings(m.DeviceInfo().szCameras, 400);
  ASSERT_EQ(names.size(), 1);
  // 会 is BB E1 in GBK.
  EXPECT_EQ(names[0].size(), 10);
  EXPECT_EQ(static_cast<unsigned char>(names[0][0]), 0xBB);
  EXPECT_EQ(static_cast<unsigned char>(names[0][1]), 0xE1);
}

TEST_F(ManagerTest, RemovalRenumbersTheRemainingCameras) {
  PlugCameras(3);
  XMediaManager m(&site);
  m.CreateMedia(&site.handler);
  m.StartCapture();
  ASSERT_EQ(m.CaptureMap().size(), 3u);
  // The current camera is c2 at position 2. Once c0 is gone c2 stands at position 1, and the
  // number must follow the camera, not keep pointing at the old position.
  g_AppInfo.byCurCapVideoID = 2;
  UnplugSyntheticCamera("c0");
  m.CheckCameraState();
  // Positions follow the engine's list: c1 is now first, c2 second.
  EXPECT_EQ(m.CaptureMap().at(1).index, 0);
  EXPECT_EQ(m.CaptureMap().at(2).index, 1);
  EXPECT_EQ(g_AppInfo.byCurCapVideoID, 1);
  // Video count: highest capturing channel + 1.
  EXPECT_EQ(site.states.back().count, 3);
  // The channels themselves don't move: 1 and 2 go on capturing, which is 2 + 4 = 0x06, and the
  // count stays 3 with channel 0 empty.
  EXPECT_EQ(site.states.back().mask, 0x06);
}

TEST_F(ManagerTest, AudioOpensWithTheConfiguredParameters) {
  profile::WriteInt(VideoIni(), "AudioConfig", "ANS", 0);
  profile::WriteInt(VideoIni(), "AudioConfig", "AGC", 1);
  profile::WriteInt(VideoIni(), "AudioConfig", "HighLost", 1);
  profile::WriteInt(VideoIni(), "AudioConfig", "FECLevel", 5);
  profile::WriteInt(VideoIni(), "AudioConfig", "FormateID", 8);
  profile::WriteInt(VideoIni(), "AudioConfig", "Capture", 4);  // beyond the one microphone: device 0
  XMediaManager m(&site);
  EXPECT_EQ(m.MediaParam().Capture, 0);
  m.CreateMedia(&site.handler);
  m.StartCapture();
  EXPECT_EQ(m.m_bAudioOpen, 1);
  EXPECT_EQ(m.m_nAudioInCount, 1);
  // AEC, VAD, automatic volume and local play are not in the INI written above, so their rows
  // check the load defaults; the other rows check the written values.
  struct Case {
    int id, value;
  } cases[] = {{AUDIO_PARAM_ANS, 0},     {AUDIO_PARAM_AEC, 1},       {AUDIO_PARAM_AGC, 1},
               {AUDIO_PARAM_VAD, 1},     {AUDIO_PARAM_FEC_LEVEL, 5}, {AUDIO_PARAM_FORMAT, 8},
               {AUDIO_PARAM_AUTOVOL, 1}, {AUDIO_PARAM_LOCAL_PLAY, 0}};
  for (const auto& c : cases) {
    int v = -1;
    ASSERT_TRUE(m.GetAudioControl()->GetParam(c.id, &v));
    EXPECT_EQ(v, c.value) << c.id;
  }
  // The audio state is published with the device count.
  bool published = std::any_of(site.states.begin(), site.states.end(),
                               [](const FakeSite::State& s) { return s.audio == 1 && s.devices == 1; });
  // It is enough that one of the published states shows the open audio with one device; it need
  // not be the last.
  EXPECT_TRUE(published);
}

TEST_F(ManagerTest, DestroyMediaKeepsTheRemovalQueue) {
  PlugCameras(2);
  XMediaManager m(&site);
  m.CreateMedia(&site.handler);
  m.StartCapture();
  // Channel 1 must be broadcast, or its removal would not be queued and there would be nothing for
  // DestroyMedia to keep.
  site.broadcasting = {static_cast<WORD>(site.myId + 1)};
  UnplugSyntheticCamera("c1");
  m.CheckCameraState();
  ASSERT_EQ(m.RemovedMap().size(), 1u);
  m.DestroyMedia();
  EXPECT_TRUE(m.CaptureMap().empty());
  // Captures, audio control and capture count are gone after DestroyMedia, but the queued removal
  // is still there.
  EXPECT_EQ(m.RemovedMap().size(), 1u);
  EXPECT_EQ(m.GetAudioControl(), nullptr);
  EXPECT_EQ(m.m_nCaptureCount, 0);
}
