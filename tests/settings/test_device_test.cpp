// The device test window: the microphone test and the test sound on the
// engine's synthetic devices (levels move, mute and local playback restored,
// device choice written to the INI files), the camera enable mask with its
// preview, and the format probe on samples our build made.
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include "Common/AppInfo.h"
#include "Common/ConfigManger.h"
#include "SettingsTestSupport.h"
#include "components/media/AudioControl.h"
#include "components/media/SyntheticDevices.h"
#include "media/MediaManager.h"
#include "media/MediaTestUtil.h"
#include "platform/core/Profile.h"
#include "settings/DlgTestAVideo.h"
#include "ui/ComboBoxXP.h"
#include "ui/KZTabButtonGDI.h"
#include "ui/KzPngButton.h"
#include "ui/StaticVolume.h"
#include "ui/TransparentStatic.h"
#include "views/VideoViews.h"

using namespace settingstest;

namespace {

int Param(IAudioControl* a, int id) {
  int v = -1;
  a->GetParam(id, &v);
  return v;
}

// A 16-bit PCM WAV file of a 440 Hz tone.
QString WriteTone(const QTemporaryDir& dir, int seconds) {
  QByteArray data;
  for (int i = 0; i < 22050 * seconds; ++i) {
    const auto s = static_cast<qint16>(12000 * std::sin(2 * M_PI * 440 * i / 22050.0));
    char b[2];
    qToLittleEndian(s, b);
    data.append(b, 2);
  }
  const QString path = dir.filePath("music.wav");
  QFile f(path);
  f.open(QIODevice::WriteOnly);
  f.write(WavFile(1, 16, data));
  return path;
}

// A preview tile that records what is shown in it.
class FakeTile : public kz::views::IVideoTileView {
 public:
  int IsCycling() const override { return 0; }
  int IsEnlarged() const override { return 0; }
  bool IsPopupMode() const override { return false; }
  int IsVideoPaused() const override { return 0; }
  void SetVideoPaused(int) override {}
  void SetCaption(const QString&) override {}
  QString GetCaption() const override { return {}; }
  WORD GetMediaID() const override { return 0; }
  void SetMediaID(WORD) override {}
  void SetNextMediaID(WORD, bool) override {}
  void SetRecvParam(int) override {}
  int GetRecvParam() const override { return 0; }
  void SetRender(void*) override {}
  void SetSpeakState(BYTE) override {}
  void ShowWindow(bool show) override { shown = show; }
  void Invalidate() override {}
  HWND32 GetSafeHwnd() const override { return 0; }
  bool shown = false;
};

class DeviceTest : public ui1test::ToolkitTest {
 protected:
  void SetUp() override {
    ToolkitTest::SetUp();
    kz::media::SetDeviceSource(kz::media::DeviceSource::Synthetic);
    kz::media::SetSyntheticAudio(true, true);
    g_AppInfo.bVideoCapMode = 0;
  }
  void TearDown() override {
    g_AppInfo.strMusicMidWav.clear();
    ToolkitTest::TearDown();
  }
  static QString VideoIni() { return g_ConfigManger.GetConfigVideoIniPath(); }
  HostRecorder rec;
  FakeSite site;
};

}  // namespace

TEST_F(DeviceTest, MicrophoneTestMovesTheMeterAndRestoresMuteAndLocalPlayback) {
  XMediaManager media(&site);
  ASSERT_EQ(media.CreateMedia(&site.handler), 1);
  media.OpenAudio();
  IAudioControl* audio = media.GetAudioControl();
  ASSERT_NE(audio, nullptr);
  rec.host.media = [&] { return &media; };
  // Capture beyond the device count selects the first microphone.
  kz::profile::WriteString(VideoIni(), "AudioConfig", "Capture", "5");
  kz::profile::WriteString(VideoIni(), "AudioConfig", "LocalPlay", "0");
  CDlgTestAVideo w(nullptr, &rec.host);
  w.Create();
  w.ShowTest();
  ASSERT_TRUE(ui1test::WaitFor([&] { return !w.IsLoadingAudio(); }));
  CComboBoxXP* mics = w.Combo(CDlgTestAVideo::IDC_MIC);
  ASSERT_GT(mics->count(), 0);
  EXPECT_EQ(mics->currentIndex(), 0);
  EXPECT_EQ(w.Capture(), 5);

  const int one = 1;
  audio->SetParam(AUDIO_PARAM_CAPTURE_MUTE, &one);
  w.Button(CDlgTestAVideo::IDC_MIC_TEST)->click();
  EXPECT_TRUE(w.IsMicTesting());
  EXPECT_EQ(w.Capture(), 0);  // device 0 reopened
  EXPECT_EQ(Param(audio, AUDIO_PARAM_CAPTURE_MUTE), 0);
  EXPECT_EQ(Param(audio, AUDIO_PARAM_LOCAL_PLAY), 1);
  EXPECT_FALSE(mics->isEnabled());
  EXPECT_EQ(w.Button(CDlgTestAVideo::IDC_MIC_TEST)->text(), GetLangText(2644));
  // The synthetic microphone's tone moves the meter.
  EXPECT_TRUE(ui1test::WaitFor([&] { return w.Meter(CDlgTestAVideo::IDC_MIC_METER)->GetLevel() > 0; }));
  w.Button(CDlgTestAVideo::IDC_MIC_TEST)->click();
  EXPECT_FALSE(w.IsMicTesting());
  EXPECT_EQ(Param(audio, AUDIO_PARAM_CAPTURE_MUTE), 1);
  EXPECT_EQ(Param(audio, AUDIO_PARAM_LOCAL_PLAY), 0);
  EXPECT_EQ(w.Meter(CDlgTestAVideo::IDC_MIC_METER)->GetLevel(), 0);
  EXPECT_TRUE(mics->isEnabled());

  // With local playback stored on, stopping the test leaves it on.
  kz::profile::WriteString(VideoIni(), "AudioConfig", "LocalPlay", "1");
  w.LoadAudioDevices();
  ASSERT_TRUE(ui1test::WaitFor([&] { return !w.IsLoadingAudio(); }));
  w.OnMicTest();
  w.OnMicTest();
  EXPECT_EQ(Param(audio, AUDIO_PARAM_LOCAL_PLAY), 1);

  // Switching to the video tab stops a running test.
  w.OnMicTest();
  w.SelectTab(CDlgTestAVideo::TAB_VIDEO);
  EXPECT_FALSE(w.IsMicTesting());
  EXPECT_EQ(Param(audio, AUDIO_PARAM_CAPTURE_MUTE), 1);

  // Automatic gain goes to the engine and ConfigVideo.ini.
  w.SelectTab(CDlgTestAVideo::TAB_AUDIO);
  const int agc = Param(audio, AUDIO_PARAM_AGC);
  w.Button(CDlgTestAVideo::IDC_AGC)->click();
  EXPECT_NE(Param(audio, AUDIO_PARAM_AGC), agc);
  EXPECT_EQ(kz::profile::ReadInt(VideoIni(), "AudioConfig", "AGC", -1), Param(audio, AUDIO_PARAM_AGC));
  // A new speaker row is written with its endpoint id.
  CComboBoxXP* speakers = w.Combo(CDlgTestAVideo::IDC_SPEAKER);
  if (speakers->count() > 1) {
    w.OnSpeakerChanged(1);
    EXPECT_EQ(kz::profile::ReadInt(VideoIni(), "AudioConfig", "Player", -1), 1);
    EXPECT_EQ(kz::profile::ReadString(g_ConfigManger.GetClientIniPath(), "AudioConfig", "playDevId"),
              speakers->itemText(1));
  }
}

TEST_F(DeviceTest, TestSoundPlaysThroughTheSpeakerAndTheMeterFollowsIt) {
  QTemporaryDir dir;
  g_AppInfo.strMusicMidWav = WriteTone(dir, 2);
  XMediaManager media(&site);
  ASSERT_EQ(media.CreateMedia(&site.handler), 1);
  media.OpenAudio();
  rec.host.media = [&] { return &media; };
  CDlgTestAVideo w(nullptr, &rec.host);
  w.Create();
  ASSERT_TRUE(w.TestSound().IsOpen());
  w.ShowTest();
  ASSERT_TRUE(ui1test::WaitFor([&] { return !w.IsLoadingAudio(); }));
  const auto before = kz::media::GetSyntheticSpeakerStats().samples;
  w.Button(CDlgTestAVideo::IDC_PLAY)->click();
  EXPECT_TRUE(w.IsPlaying());
  EXPECT_TRUE(ui1test::WaitFor([&] { return kz::media::GetSyntheticSpeakerStats().samples > before + 22050 / 2; }));
  EXPECT_TRUE(ui1test::WaitFor([&] { return w.Meter(CDlgTestAVideo::IDC_SPEAKER_METER)->GetLevel() > 0; }));
  w.OnClose();
  EXPECT_FALSE(w.IsPlaying());
  EXPECT_FALSE(w.isVisible());
  EXPECT_EQ(w.Meter(CDlgTestAVideo::IDC_SPEAKER_METER)->GetLevel(), 0);

  // A test file that is not 16-bit PCM is refused: playing shows the state but feeds nothing.
  QFile f(g_AppInfo.strMusicMidWav);
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  f.seek(34);
  f.write("\x08\x00", 2);  // 8 bits per sample
  f.close();
  CDlgTestAVideo refused(nullptr, &rec.host);
  EXPECT_FALSE(refused.TestSound().IsOpen());
}

TEST_F(DeviceTest, CameraMaskFollowsTheSwitchAndTheStatusBarButton) {
  std::vector<std::pair<int, QString>> cameras = {{0, "Camera A"}, {1, "Camera B"}, {2, "Camera C"}};
  QStringList enabled;
  int deviceStates = 0;
  rec.host.cameras = [&] { return cameras; };
  rec.host.enableVideo = [&](int camera, int on) { enabled << QStringLiteral("%1:%2").arg(camera).arg(on); };
  rec.host.sendDeviceState = [&] { ++deviceStates; };
  FakeTile tile;
  QStringList shown;
  rec.host.makePreviewTile = [&](QWidget*) { return &tile; };
  rec.host.hasTreeItem = [&](WORD id) { return id == 800; };
  rec.host.previewVideo = [&](WORD id, bool open, kz::views::IVideoTileView*) {
    shown << QStringLiteral("%1:%2").arg(id).arg(open);
  };
  CDlgTestAVideo w(nullptr, &rec.host);
  w.Create();
  w.ShowTest();
  EXPECT_EQ(w.CameraMask(), 0xFF);
  w.SelectTab(CDlgTestAVideo::TAB_VIDEO);
  EXPECT_TRUE(w.Button(CDlgTestAVideo::IDC_CAMERA_SWITCH)->isVisible());
  EXPECT_EQ(w.Button(CDlgTestAVideo::IDC_CAMERA_SWITCH)->GetChecked(), 1);
  // Row 0's camera shows in the preview tile; the picture goes.
  EXPECT_EQ(shown, QStringList{"800:1"});
  EXPECT_TRUE(tile.shown);
  EXPECT_FALSE(w.IsPictureShown());

  // Row 1 off: its camera stops, the status bar stays on (rows 0 and 2).
  w.Combo(CDlgTestAVideo::IDC_CAMERA)->setCurrentIndex(1);
  w.OnCameraChanged(1);
  enabled.clear();
  rec.calls.clear();
  w.Button(CDlgTestAVideo::IDC_CAMERA_SWITCH)->click();
  EXPECT_EQ(enabled, QStringList{"1:0"});
  EXPECT_EQ(w.CameraMask(), 0xFD);
  EXPECT_EQ(rec.calls, QStringList{"camera:1"});
  EXPECT_EQ(w.Button(CDlgTestAVideo::IDC_CAMERA_SWITCH)->GetChecked(), 0);
  // Rows 0 and 2 off too: the status bar's camera goes off.
  for (int row : {0, 2}) {
    w.Combo(CDlgTestAVideo::IDC_CAMERA)->setCurrentIndex(row);
    w.OnCameraChanged(row);
    w.Button(CDlgTestAVideo::IDC_CAMERA_SWITCH)->click();
  }
  EXPECT_EQ(rec.calls.last(), "camera:0");
  EXPECT_EQ(w.CameraMask() & 0x07, 0);
  // The status bar's button turns every camera on again.
  enabled.clear();
  w.SetAllCameras(TRUE);
  EXPECT_EQ(enabled, (QStringList{"0:1", "1:1", "2:1"}));
  EXPECT_EQ(w.CameraMask(), 0xFF);
  w.SetAllCameras(FALSE);
  EXPECT_EQ(w.CameraMask() & 0x07, 0);
  EXPECT_GT(deviceStates, 4);

  // The preview opens a camera whatever else shows it (a layout tile).
  w.SetAllCameras(TRUE);
  shown.clear();
  w.Combo(CDlgTestAVideo::IDC_CAMERA)->setCurrentIndex(2);
  w.OnCameraChanged(2);
  EXPECT_TRUE(shown.contains("802:1")) << shown.join(' ').toStdString();
  // The mask survives hiding; a meeting start resets it.
  w.SetAllCameras(FALSE);
  w.OnClose();
  EXPECT_EQ(w.CameraMask() & 0x07, 0);
  w.ResetCameraMask();
  EXPECT_EQ(w.CameraMask(), 0xFF);

  // An empty list hides the switch and its hint even on the video tab.
  cameras.clear();
  w.ShowTest();
  w.SelectTab(CDlgTestAVideo::TAB_VIDEO);
  w.LoadVideoDevices();
  EXPECT_FALSE(w.Button(CDlgTestAVideo::IDC_CAMERA_SWITCH)->isVisible());
  EXPECT_FALSE(w.Label(CDlgTestAVideo::IDC_CAMERA_HINT)->isVisible());
  EXPECT_FALSE(w.Combo(CDlgTestAVideo::IDC_CAMERA)->isEnabled());
}

TEST_F(DeviceTest, OneCameraModeSelectsTheChosenRowOrTheFirst) {
  g_AppInfo.bVideoCapMode = 1;
  g_AppInfo.byCurCapVideoID = 3;
  rec.host.cameras = [] { return std::vector<std::pair<int, QString>>{{0, "Camera A"}, {1, "Camera B"}}; };
  CDlgTestAVideo w(nullptr, &rec.host);
  w.Create();
  w.ShowTest();
  w.SelectTab(CDlgTestAVideo::TAB_VIDEO);
  EXPECT_EQ(w.Combo(CDlgTestAVideo::IDC_CAMERA)->currentIndex(), 0);
  EXPECT_FALSE(w.Button(CDlgTestAVideo::IDC_CAMERA_SWITCH)->isVisible());
  g_AppInfo.bVideoCapMode = 0;
  g_AppInfo.byCurCapVideoID = 0;
}

TEST_F(DeviceTest, FormatProbeOpensTheSamplesTheBuildMadeAndStopsWhenTheTabIsLeft) {
  CDlgTestAVideo w(nullptr, &rec.host);
  w.Create();
  w.ShowTest();
  // The samples beside the program, opened by the engine's file source.
  w.SelectTab(CDlgTestAVideo::TAB_SYSTEM);
  ASSERT_TRUE(ui1test::WaitFor([&] { return !w.IsProbeRunning(); }, 30000));
  EXPECT_EQ(w.Label(CDlgTestAVideo::IDC_PROBE_LABEL)->GetWindowText(), GetLangText(2035));
  EXPECT_FALSE(w.Button(CDlgTestAVideo::IDC_DOWNLOAD)->isVisible());
  // The system tab's button after a complete probe does nothing.
  w.OnSystemTab();
  EXPECT_FALSE(w.IsProbeRunning());

  // Some formats missing: the failed ones are listed in table order, with the download link.
  CDlgTestAVideo::SetProbeOpener([](const QString& path) {
    return path.endsWith(".mp4") || path.endsWith(".avi");
  });
  w.SelectTab(CDlgTestAVideo::TAB_AUDIO);
  w.SelectTab(CDlgTestAVideo::TAB_SYSTEM);
  ASSERT_TRUE(ui1test::WaitFor([&] { return !w.IsProbeRunning(); }));
  EXPECT_EQ(w.Label(CDlgTestAVideo::IDC_PROBE_LABEL)->GetWindowText(), FormatLangText(2041, {"mkv;mp3;wmv"}));
  EXPECT_TRUE(w.Button(CDlgTestAVideo::IDC_DOWNLOAD)->isVisible());

  // Leaving the tab during a run stops it after the current format; no result shows.
  std::atomic<bool> release{false};
  CDlgTestAVideo::SetProbeOpener([&](const QString&) {
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return true;
  });
  w.SelectTab(CDlgTestAVideo::TAB_AUDIO);
  w.SelectTab(CDlgTestAVideo::TAB_SYSTEM);
  EXPECT_TRUE(w.IsProbeRunning());
  w.SelectTab(CDlgTestAVideo::TAB_AUDIO);
  release = true;
  ASSERT_TRUE(ui1test::WaitFor([&] { return !w.IsProbeRunning(); }));
  // Back on the system tab a fresh probe runs to its end.
  w.SelectTab(CDlgTestAVideo::TAB_SYSTEM);
  ASSERT_TRUE(ui1test::WaitFor([&] { return !w.IsProbeRunning(); }));
  EXPECT_EQ(w.Label(CDlgTestAVideo::IDC_PROBE_LABEL)->GetWindowText(), GetLangText(2035));
  // A window that goes during a run waits for its thread.
  release = false;
  std::thread releaser;
  {
    CDlgTestAVideo other(nullptr, &rec.host);
    other.Create();
    other.SelectTab(CDlgTestAVideo::TAB_SYSTEM);
    EXPECT_TRUE(other.IsProbeRunning());
    releaser = std::thread([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      release = true;
    });
  }
  // The releaser writes into this frame: it ends before the test does.
  releaser.join();
  // Nothing shared: an empty download address opens nothing, a web address does.
  QStringList opened;
  kz::settings::SetDesktopOpenHook([&](const QString& url) {
    opened << url;
    return true;
  });
  kz::profile::WriteString(g_ConfigManger.GetClientIniPath(), "feedback", "Decodeurl", "");
  w.OnDownload();
  kz::profile::WriteString(g_ConfigManger.GetClientIniPath(), "feedback", "Decodeurl", "file:///bin/sh");
  w.OnDownload();
  kz::profile::WriteString(g_ConfigManger.GetClientIniPath(), "feedback", "Decodeurl", "https://example.com/codecs");
  w.OnDownload();
  EXPECT_EQ(opened, QStringList{"https://example.com/codecs"});
  kz::settings::SetDesktopOpenHook(nullptr);
  CDlgTestAVideo::SetProbeOpener(nullptr);
}

namespace {

// The three tabs carry whole captions in every language (the video tab once
// read " view" in English: the control bar's hint tail).
TEST_F(DeviceTest, TabCaptionsAreWholeInTheThreeLanguages) {
  const struct {
    int language;
    QStringList captions;
  } cases[] = {
      {0, {QStringLiteral("音频"), QStringLiteral("画面"), QStringLiteral("系统")}},
      {1, {QStringLiteral("Audio"), QStringLiteral("Video"), QStringLiteral("System")}},
      {2, {QStringLiteral("音訊"), QStringLiteral("畫面"), QStringLiteral("系統")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    g_ConfigManger.SetLanguage(c.language);
    CDlgTestAVideo w(nullptr, &rec.host);
    w.Create();
    QList<CKZTabButtonGDI*> tabs = w.findChildren<CKZTabButtonGDI*>();
    std::sort(tabs.begin(), tabs.end(), [](QWidget* a, QWidget* b) { return a->x() < b->x(); });
    QStringList captions;
    for (CKZTabButtonGDI* t : tabs) captions << t->text();
    EXPECT_EQ(captions, c.captions);
  }
  g_ConfigManger.SetLanguage(0);
}

}  // namespace
