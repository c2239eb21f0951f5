// Sharing a media file: the source record, the arithmetic of the window and
// its player bar, the share against a recording host, and the window and bar
// themselves (offscreen), with a contact sheet media_share_sheet.png.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>
#include <cstring>
#include <thread>

#include "Common/ConfigManger.h"
#include "Common/Fonts.h"
#include "chat_share/DlgMediaControl.h"
#include "chat_share/DlgMediaPlay.h"
#include "chat_share/MediaShareModel.h"
#include "components/media/MediaEngine.h"
#include "components/media/VideoLocalControl.h"
#include "components/media/VideoRender.h"
#include "media/MediaClips.h"
#include "roomctl/DlgPopMediaSel.h"
#include "ui/BitSlider.h"
#include "ui/ButtonCheck.h"
#include "ui/DlgPopSwitch.h"
#include "ui/TransparentStatic.h"
#include "ui/Ui1TestSupport.h"
#include "ui/UiHost.h"
#include "ui/XEBmpButton.h"

using namespace kz::share;

namespace {

RECT R(int l, int t, int r, int b) {
  RECT x;
  x.left = l;
  x.top = t;
  x.right = r;
  x.bottom = b;
  return x;
}
bool Same(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
std::string Str(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

// The engine's play control of channel 7, recording the play block it gets.
class FakePlay : public IVideoLocalControl {
 public:
  struct Call {
    int command;
    int play;
    double position;
    int volume;
  };
  std::vector<Call> calls;
  std::vector<std::array<int, 3>> netModes;
  int stops = 0;
  double engineDuration = 10;
  double enginePosition = 3.5;

  int StartCapture(int, int, int, int, int, int, int, int, const QString&, int, int, int) override {
    return 0;
  }
  void SetControlState(BYTE) override {}
  void ShowPropertyPage(HWND32) override {}
  int GetInputCount() override { return 0; }
  int GetInputName(int, char16_t*, int) override { return 0; }
  void SelectInput(int) override {}
  int GetFormatCount() override { return 0; }
  int GetFormat(int, int*) override { return -1; }
  void SetNetMode(int m, int a, int b) override { netModes.push_back({m, a, b}); }
  void StopCapture() override {}
  int StartSourceEncode(int, int, int, int, int, int, int, int, int, int, int, void*) override { return 1; }
  int PlayControl(void* block, int command) override {
    auto* src = reinterpret_cast<ST_MEDIA_SOURCE*>(static_cast<BYTE*>(block) - kMediaPlayBlock);
    if (command == MEDIA_PLAY_QUERY) {
      src->dPosition = enginePosition;
      src->dDuration = engineDuration;
    }
    calls.push_back({command, src->nPlay, src->dPosition, src->nVolume});
    return 1;
  }
  void StopSource() override { ++stops; }
  void EnableSend(bool) override {}
  bool IsUnplugged() override { return false; }
  void SetRemovalNotify(HWND32, UINT) override {}
};

class FakeRender : public IVideoRender {
 public:
  void Repaint() override {}
  int SaveSnapshot(const QString&) override { return 0; }
  QImage Snapshot() override { return {}; }
  void SetRect(const RECT* rc) override { rect = *rc; }
  void SetHighlight(bool) override {}
  RECT rect{};
};

// The meeting and media engine as the share sees them; records what it is asked.
class FakeHost : public IMediaShareHost {
 public:
  bool controller = true, leader = true, mediaManager = true;
  int encodeResult = 1;
  std::vector<int> encodes;  // bit rates
  std::vector<std::string> log;
  WORD sharer = 0;
  bool sharerHeard = true;
  BYTE shareState = 0;
  FakePlay play;
  FakeRender render;
  // Set by a test to change the role while the file is being chosen.
  std::function<void()> onEncode;

  bool HasController() override { return controller; }
  bool IsLeader() override { return leader; }
  WORD MyUserId() override { return 40; }
  bool HasMediaManager() override { return mediaManager; }
  IVideoLocalControl* PlayControl() override { return &play; }
  int StartChannelEncode(int bitRate, ST_MEDIA_SOURCE* src) override {
    encodes.push_back(bitRate);
    log.push_back("encode " + SourcePath(*src).toStdString());
    if (encodeResult) src->dDuration = play.engineDuration;
    return encodeResult;
  }
  void StartMediaShare() override {
    log.push_back("start share");
    shareState = 1;
  }
  WORD GetMediaSharerId() override { return sharer; }
  void SetMediaSharerId(WORD id) override { sharer = id; }
  bool SharerHeardOnlyForShare(WORD) override { return sharerHeard; }
  void StopRecvSharer(WORD id) override { log.push_back("stop audio " + std::to_string(id)); }
  void BroadcastVideo(WORD id, BYTE on) override {
    log.push_back("broadcast " + std::to_string(id) + " " + std::to_string(on));
  }
  void RecvIntoWindow(WORD id, HWND32) override { log.push_back("recv " + std::to_string(id)); }
  void ReleaseRemoteVideo(WORD id) override { log.push_back("release " + std::to_string(id)); }
  IVideoRender* GetRemoteVideo(WORD) override { return &render; }
  void ShowOpenFailed() override { log.push_back("box open failed"); }
  void ShowPathTooLong() override { log.push_back("box path too long"); }
  BYTE MediaShareState() override { return shareState; }
  BYTE SyncLayoutByte2() override { return 0; }
  void PostMainCommand(UINT id) override { log.push_back("post " + std::to_string(id)); }
  RECT WorkArea() override { return R(0, 0, 1920, 1040); }
};

class FakeBar : public IPlayerBar {
 public:
  std::vector<int> playStates;
  std::vector<double> positions;
  double duration = -1;
  BYTE dragging = 0;
  int volume = kSliderMax;
  int shown = -1;
  void SetPlayState(BYTE paused) override { playStates.push_back(paused); }
  void SetDuration(double s) override { duration = s; }
  void SetPosition(double s) override { positions.push_back(s); }
  BYTE IsDragging() const override { return dragging; }
  int GetVolume() const override { return volume; }
  void ShowBar(bool show) override { shown = show ? 1 : 0; }
};

}  // namespace

TEST(MediaShareModel, SourceRecordKeepsThePathAndRefusesOneThatDoesNotFit) {
  ST_MEDIA_SOURCE src{};
  const QString path = QStringLiteral("/home/甲/视频/clip.mp4");
  ASSERT_TRUE(SetSourcePath(src, path));
  EXPECT_EQ(SourcePath(src), path);
  // The record's bytes carry the path as UTF-16 from offset 0.
  EXPECT_EQ(std::memcmp(&src, path.utf16(), path.size() * 2), 0);
  struct Case {
    int length;
    bool fits;
  } cases[] = {{255, true}, {256, false}, {2000, false}, {0, false}};
  for (const auto& c : cases) {
    ST_MEDIA_SOURCE r{};
    SetSourcePath(r, QStringLiteral("/old"));
    EXPECT_EQ(SetSourcePath(r, QString(c.length, QChar('a'))), c.fits) << c.length;
    if (!c.fits) {
      EXPECT_EQ(SourcePath(r), QStringLiteral("/old")) << c.length;
    }
  }
}

TEST(MediaShareModel, PictureRectanglePerAspectMode) {
  const RECT area = R(0, 0, 800, 450);
  struct Case {
    int mode, vw, vh;
    RECT want;
  } cases[] = {
      {ASPECT_FILL, 640, 480, R(0, 0, 800, 450)},
      {ASPECT_OWN, 640, 480, R(100, 0, 700, 450)},   // 4:3 in 16:9: bars left and right
      {ASPECT_OWN, 1600, 900, R(0, 0, 800, 450)},    // exactly the area's ratio
      {ASPECT_OWN, 1000, 250, R(0, 125, 800, 325)},  // 4:1: bars above and below
      {ASPECT_4X3, 0, 0, R(0, 0, 800, 450)},         // size unknown: fill
      {ASPECT_16X9, 1280, 720, R(0, 0, 800, 450)},   // 16:9 area in 16:9 mode
      {ASPECT_4X3, 1280, 720, R(100, 0, 700, 450)},
      {7, 640, 480, R(0, 0, 800, 450)},  // unknown modes fill
  };
  for (const auto& c : cases) {
    RECT got = AspectRect(c.mode, area, c.vw, c.vh);
    EXPECT_TRUE(Same(got, c.want)) << c.mode << " " << c.vw << "x" << c.vh << " -> " << Str(got);
  }
  // A 4:3 area in 16:9 mode gets bars above and below; in 4:3 mode none.
  EXPECT_TRUE(Same(AspectRect(ASPECT_16X9, R(0, 0, 640, 480), 1, 1), R(0, 60, 640, 420)));
  EXPECT_TRUE(Same(AspectRect(ASPECT_4X3, R(0, 0, 640, 480), 1, 1), R(0, 0, 640, 480)));
}

TEST(MediaShareModel, SliderTimeVolumeAndMuteArithmetic) {
  struct Slider {
    int x, left, width;
    std::optional<int> want;
  } sliders[] = {{150, 100, 200, 2500},  {100, 100, 200, 0},     {99, 100, 200, std::nullopt},
                 {300, 100, 200, 10000}, {900, 100, 200, 10000}, {150, 100, 0, std::nullopt}};
  for (const auto& s : sliders)
    EXPECT_EQ(SliderValueAt(s.x, s.left, s.width), s.want) << s.x << "/" << s.width;
  struct Seek {
    double seconds, length;
    int want;
  } seeks[] = {{5, 10, 5000}, {3, 0, 0}, {3, -1, 0}, {12, 10, 10000}, {0, 10, 0}};
  for (const auto& s : seeks) EXPECT_EQ(SeekSliderPos(s.seconds, s.length), s.want) << s.seconds;
  struct Volume {
    int attenuation, want;
  } volumes[] = {{0, 0}, {10000, -5000}, {3333, -1666}, {-50, 0}, {20000, -5000}};
  for (const auto& v : volumes) EXPECT_EQ(VolumeFromAttenuation(v.attenuation), v.want) << v.attenuation;
  EXPECT_EQ(TimeText(3725.9), QStringLiteral("01:02:05"));
  EXPECT_EQ(TimeText(0), QStringLiteral("00:00:00"));
  EXPECT_EQ(TimeText(-4), QStringLiteral("00:00:00"));
  EXPECT_EQ(QualityIndex(0), 2);
  EXPECT_EQ(QualityIndex(1), 5);
  EXPECT_EQ(QualityIndex(2), 6);
  // Mute remembers the volume; unmuting at 0 restores the remembered one.
  MuteResult m = ToggleMute(7000, kStartUnmuteVolume);
  EXPECT_EQ(m.volume, 0);
  m = ToggleMute(m.volume, m.remembered);
  EXPECT_EQ(m.volume, 7000);
  EXPECT_EQ(ToggleMute(0, kStartUnmuteVolume).volume, kStartUnmuteVolume);
}

TEST(MediaShareModel, BarPlacementAndAspectListPlacement) {
  bool narrow = false;
  RECT bar = ControlBarRect(R(100, 50, 900, 650), 1.0, &narrow);  // 800 wide: narrow
  EXPECT_TRUE(narrow);
  EXPECT_TRUE(Same(bar, R(110, 545, 890, 635))) << Str(bar);
  bar = ControlBarRect(R(0, 0, 1300, 700), 1.0, &narrow);
  EXPECT_FALSE(narrow);
  EXPECT_TRUE(Same(bar, R(200, 595, 1100, 685))) << Str(bar);
  const RECT work = R(0, 0, 1920, 1040);
  // Room below and to the left: opens left of the cursor, downwards.
  EXPECT_TRUE(Same(AspectListRect({500, 300}, 5, 1.0, work), R(361, 300, 500, 497)));
  // Near the bottom: above the cursor; near the left edge: right of it.
  EXPECT_TRUE(Same(AspectListRect({100, 1000}, 5, 1.0, work), R(100, 803, 239, 1000)));
}

class MediaShareLogicTest : public ::testing::Test {
 protected:
  FakeHost host;
  FakeBar bar;
  CMediaShareLogic logic{host, 77};
  void SetUp() override { logic.SetBar(&bar); }
};

TEST_F(MediaShareLogicTest, StartSharesChannelSevenAndStopUndoesIt) {
  bar.volume = 6000;
  ASSERT_EQ(logic.Start(QStringLiteral("/tmp/a.mp4")), 1);
  EXPECT_EQ(host.log,
            (std::vector<std::string>{"encode /tmp/a.mp4", "start share", "broadcast 47 1", "recv 47"}));
  EXPECT_EQ(host.encodes, std::vector<int>{kDefaultBitrate});
  EXPECT_EQ(host.sharer, 40);
  EXPECT_EQ(logic.Source().hNotifyWnd, 77u);
  EXPECT_EQ(logic.Source().uNotifyMsg, WM_MEDIA_NOTIFY);
  EXPECT_EQ(logic.Source().nPlay, 0);
  EXPECT_EQ(logic.Render(), &host.render);
  EXPECT_EQ(host.play.netModes, (std::vector<std::array<int, 3>>{{1, 12, 6}}));
  // The bar's slider sets the start volume; the length reaches the bar.
  ASSERT_EQ(host.play.calls.size(), 2u);
  EXPECT_EQ(host.play.calls[1].command, MEDIA_PLAY_VOLUME);
  EXPECT_EQ(host.play.calls[1].volume, 6000 - kSliderMax);
  EXPECT_EQ(bar.duration, 10);

  host.log.clear();
  logic.StopSharer();
  EXPECT_EQ(host.log, (std::vector<std::string>{"stop audio 40", "broadcast 47 0", "release 47"}));
  EXPECT_EQ(host.play.stops, 1);
  EXPECT_EQ(logic.Render(), nullptr);
  EXPECT_FALSE(logic.IsSharing());
  EXPECT_EQ(bar.shown, 0);
}

TEST_F(MediaShareLogicTest, RefusalsLeaveTheShareAsItWas) {
  // Not the presenter: nothing at all.
  host.leader = false;
  EXPECT_FALSE(logic.MayStart());
  EXPECT_EQ(logic.Start(QStringLiteral("/tmp/a.mp4")), 0);
  EXPECT_TRUE(host.log.empty());
  // A path too long for the record is refused with a message, never cut.
  host.leader = true;
  EXPECT_EQ(logic.Start(QString(300, QChar('x'))), 0);
  EXPECT_EQ(host.log, std::vector<std::string>{"box path too long"});
  // The engine cannot open the file: message, nothing shared.
  host.log.clear();
  host.encodeResult = 0;
  EXPECT_EQ(logic.Start(QStringLiteral("/tmp/broken.mp4")), 0);
  EXPECT_EQ(host.log, (std::vector<std::string>{"encode /tmp/broken.mp4", "box open failed"}));
  EXPECT_FALSE(logic.IsSharing());
}

TEST_F(MediaShareLogicTest, AnotherFileReplacesTheOneBeingShared) {
  ASSERT_EQ(logic.Start(QStringLiteral("/tmp/a.mp4")), 1);
  host.log.clear();
  ASSERT_EQ(logic.Start(QStringLiteral("/tmp/b.mp4")), 1);
  EXPECT_EQ(host.play.stops, 1);
  EXPECT_EQ(host.log.front(), "release 47");
  EXPECT_EQ(host.log[1], "encode /tmp/b.mp4");
  EXPECT_EQ(SourcePath(logic.Source()), QStringLiteral("/tmp/b.mp4"));
}

TEST_F(MediaShareLogicTest, PlayPauseSeekAndTheEndOfTheFile) {
  ASSERT_EQ(logic.Start(QStringLiteral("/tmp/a.mp4")), 1);
  host.play.calls.clear();
  logic.Play();
  logic.Seek(4.5);
  logic.Pause();
  using C = FakePlay::Call;
  auto& c = host.play.calls;
  ASSERT_EQ(c.size(), 4u);
  EXPECT_EQ(c[0].command, MEDIA_PLAY_APPLY);
  EXPECT_EQ(c[0].play, 1);
  EXPECT_EQ(c[1].command, MEDIA_PLAY_SEEK);
  EXPECT_EQ(c[1].position, 4.5);
  EXPECT_EQ(c[2].command, MEDIA_PLAY_APPLY);
  EXPECT_EQ(c[3].play, 0);
  // The share starts paused: the bar shows play first.
  EXPECT_EQ(bar.playStates, (std::vector<int>{1, 0, 1}));
  // The end of the file goes back to the start and pauses; the share goes on.
  logic.Play();
  c.clear();
  logic.OnNotify(MEDIA_NOTIFY_END);
  ASSERT_EQ(c.size(), 2u);
  EXPECT_EQ(c[0].command, MEDIA_PLAY_SEEK);
  EXPECT_EQ(c[0].position, 0);
  EXPECT_EQ(c[1].command, MEDIA_PLAY_APPLY);
  EXPECT_EQ(c[1].play, 0);
  EXPECT_TRUE(logic.IsSharing());
  EXPECT_EQ(bar.playStates.back(), 1);
  // Other notices do nothing.
  c.clear();
  logic.OnNotify(2);
  EXPECT_TRUE(c.empty());
  (void)sizeof(C);
}

TEST_F(MediaShareLogicTest, PositionPollStopsWhileTheSeekBarIsDragged) {
  ASSERT_EQ(logic.Start(QStringLiteral("/tmp/a.mp4")), 1);
  bar.positions.clear();
  logic.OnPositionTimer();
  EXPECT_EQ(bar.positions, std::vector<double>{3.5});
  bar.dragging = 1;
  logic.OnPositionTimer();
  EXPECT_EQ(bar.positions.size(), 1u);
}

TEST_F(MediaShareLogicTest, BitRateAndQualityRestartTheEncoderOnlyWhenTheyChange) {
  std::array<int, kBitrateCount> rates{100000, 200000, 300000, 400000, 500000, 600000, 700000};
  logic.SetBitrates(rates);
  ASSERT_EQ(logic.Start(QStringLiteral("/tmp/a.mp4")), 1);
  EXPECT_EQ(host.encodes, std::vector<int>{600000});
  logic.SetQualityLevel(1);  // standard is index 5: already chosen
  logic.ChooseBitrate(5);
  EXPECT_EQ(host.encodes.size(), 1u);
  logic.SetQualityLevel(2);
  logic.SetQualityLevel(0);
  logic.ChooseBitrate(9);  // no such entry
  EXPECT_EQ(host.encodes, (std::vector<int>{600000, 700000, 300000}));
  // Without the media device manager a choice is only remembered.
  host.mediaManager = false;
  logic.ChooseBitrate(0);
  EXPECT_EQ(logic.QualityIndexNow(), 0);
  EXPECT_EQ(host.encodes.size(), 3u);
  // Network mode toggles the engine's triple.
  logic.ToggleNetMode();
  logic.ToggleNetMode();
  EXPECT_EQ(host.play.netModes, (std::vector<std::array<int, 3>>{{1, 12, 6}, {0, 0, 0}, {1, 12, 6}}));
}

TEST_F(MediaShareLogicTest, VolumeMessagesAndTheReceiverStop) {
  ASSERT_EQ(logic.Start(QStringLiteral("/tmp/a.mp4")), 1);
  logic.SetVolume(4000);
  EXPECT_EQ(host.play.calls.back().volume, -2000);
  logic.OnVolumeMessage(7);
  EXPECT_EQ(host.play.calls.back().volume, -700);
  // A receiver's stop clears the sharer even when his audio stays.
  host.sharer = 55;
  host.sharerHeard = false;
  host.log.clear();
  logic.StopReceiver();
  EXPECT_EQ(host.sharer, 0);
  EXPECT_TRUE(host.log.empty());
}

// The windows, offscreen.
class MediaWindowTest : public ui1test::ToolkitTest {};

// The media window, 1000 x 560, in a shown main window.
struct ShownMediaWindow {
  ShownMediaWindow() : ShownMediaWindow(std::make_unique<FakeHost>()) {}
  FakeHost* host;
  QWidget main;
  CDlgMediaPlay play;

 private:
  explicit ShownMediaWindow(std::unique_ptr<FakeHost> owned)
      : host(owned.get()), play(&main, std::move(owned)) {
    main.resize(1000, 600);
    play.Create(&main);
    play.setGeometry(0, 0, 1000, 560);
    main.show();
    play.show();
  }
};

TEST_F(MediaWindowTest, BarDrivesThePlayerAndTheWindowKeepsItsKeys) {
  ShownMediaWindow w;
  FakeHost* host = w.host;
  CDlgMediaPlay& play = w.play;
  QString chosen = QStringLiteral("/tmp/clip.mp4");
  play.SetFileChooser([&](QWidget*) { return chosen; });
  ASSERT_EQ(play.StartMediaPlay(), 1);
  CDlgMediaControl* bar = play.ControlBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->LengthText(), QStringLiteral("00:00:10"));
  EXPECT_EQ(bar->PositionText(), QStringLiteral("00:00:00"));

  // Play from the bar, seek by releasing over the middle of the seek channel.
  bar->resize(900, 90);
  bar->OnPlayPause();
  EXPECT_EQ(host->play.calls.back().play, 1);
  const QRect ch = bar->ChannelRect(CDlgMediaControl::PART_SEEK);
  bar->OnSeekReleased(ch.left() + ch.width() / 2);
  EXPECT_NEAR(host->play.calls[host->play.calls.size() - 2].position, 5.0, 0.01);
  // Left of the channel nothing is sought.
  const size_t before = host->play.calls.size();
  bar->OnSeekReleased(ch.left() - 5);
  EXPECT_EQ(host->play.calls.size(), before);
  // Mute twice restores the previous volume.
  bar->OnMute();
  EXPECT_TRUE(bar->IsMuted());
  EXPECT_EQ(host->play.calls.back().volume, -5000);
  bar->OnMute();
  EXPECT_EQ(bar->GetVolume(), kSliderMax);
  EXPECT_EQ(host->play.calls.back().volume, 0);
  // The same quality again does not reach the player.
  host->encodes.clear();
  bar->OnQualityCommand(ID_QUALITY_SD);
  EXPECT_TRUE(host->encodes.empty());
  bar->OnQualityCommand(ID_QUALITY_HD);
  EXPECT_EQ(host->encodes.size(), 1u);
  // The quality button opens the pop-up above it with the level checked; a
  // choice there reaches the player, and hiding the bar hides the pop-up.
  auto* pop = new CDlgPopMediaSel(nullptr);
  pop->Create(bar);
  bar->SetQualityPop(pop);
  bar->show();
  bar->OnQuality();
  EXPECT_TRUE(pop->isVisible());
  EXPECT_EQ(pop->CheckedLevel(), 2);
  EXPECT_LT(pop->geometry().bottom(),
            bar->mapToGlobal(bar->PartRect(CDlgMediaControl::PART_QUALITY).topLeft()).y());
  pop->OnCommand(1251);  // smooth
  EXPECT_EQ(bar->GetQualityLevel(), 0);
  EXPECT_EQ(host->encodes.size(), 2u);
  bar->hide();
  EXPECT_FALSE(pop->isVisible());

  // Close asks the meeting window to stop the share.
  play.OnCommand(ID_MEDIA_CLOSE);
  EXPECT_EQ(host->log.back(), "post 32836");

  // Cancelling the file dialog leaves the share untouched.
  chosen.clear();
  host->log.clear();
  EXPECT_EQ(play.StartMediaPlay(), 0);
  EXPECT_TRUE(host->log.empty());
  EXPECT_TRUE(play.Logic().IsSharing());

  // The aspect list: the current mode is checked and cannot be chosen again.
  play.ShowAspectList({500, 300});
  CDlgPopSwitch* list = play.AspectList();
  ASSERT_NE(list->Item(ID_ASPECT_FILL), nullptr);
  EXPECT_FALSE(list->Item(ID_ASPECT_FILL)->isEnabled());
  EXPECT_TRUE(list->Item(ID_ASPECT_OWN)->isEnabled());
  play.OnCommand(ID_ASPECT_4X3);
  EXPECT_EQ(play.AspectMode(), ASPECT_4X3);
  // Before the first picture's size is known every mode draws as fill.
  EXPECT_EQ(host->render.rect.right - host->render.rect.left, 1000);
  play.Logic().OnFirstFrame(640 | (480 << 16));
  play.OnCommand(ID_ASPECT_4X3);
  EXPECT_EQ(host->render.rect.right - host->render.rect.left, 746);  // 560 x 4 / 3

  // Esc and Ctrl combinations stop at the window.
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QKeyEvent ctrlW(QEvent::KeyPress, Qt::Key_W, Qt::ControlModifier);
  QKeyEvent plain(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
  EXPECT_TRUE(static_cast<kz::CWndHooks&>(play).PreTranslateKey(&esc));
  EXPECT_TRUE(static_cast<kz::CWndHooks&>(play).PreTranslateKey(&ctrlW));
  EXPECT_FALSE(static_cast<kz::CWndHooks&>(play).PreTranslateKey(&plain));
  play.StopMediaPlay();
}

TEST_F(MediaWindowTest, TheWindowsOwnButtonsLieBelowThePictureAndTheirCommandsStillWork) {
  ShownMediaWindow w;
  FakeHost* host = w.host;
  CDlgMediaPlay& play = w.play;
  ui1test::Pump();
  // The presenter's window, 1000 x 560: only the close button lies on the
  // picture; the rest are below it, clipped away, or hidden.
  struct Case {
    int id;
    UINT tip;  // 0: none
    QRect place;
    bool hidden;
  };
  const Case cases[] = {
      {ID_MEDIA_OPEN, 2011, QRect(2, 564, 22, 21), false},
      {ID_MEDIA_QUALITY, 2014, QRect(25, 564, 22, 21), false},
      {ID_MEDIA_PLAY, 1996, QRect(50, 564, 22, 21), false},
      {ID_MEDIA_PAUSE, 1993, QRect(50, 564, 22, 21), false},
      {1103, 2563, QRect(75, 564, 22, 21), false},  // volume
      {1101, 0, QRect(953, 564, 22, 21), true},     // full screen
      {ID_MEDIA_CLOSE, 2689, QRect(976, 3, 22, 21), false},
      {ID_MEDIA_OPEN_LARGE, 0, QRect(401, 189, 197, 132), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    CXEBmpButton* b = play.LegacyButton(c.id);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(kz::ui::GetControlId(b), c.id);
    EXPECT_EQ(b->toolTip(), c.tip != 0 ? GetLangText(c.tip) : QString());
    EXPECT_EQ(b->geometry(), c.place);
    EXPECT_EQ(b->isHidden(), c.hidden);
  }
  ASSERT_NE(play.Notice(), nullptr);
  EXPECT_TRUE(play.Notice()->isHidden());
  EXPECT_EQ(play.Notice()->GetWindowText(), GetLangText(1060));
  EXPECT_EQ(play.Notice()->geometry(), QRect(401, 326, 197, 25));
  ASSERT_NE(play.TrackBar(), nullptr);
  EXPECT_TRUE(play.TrackBar()->isHidden());
  EXPECT_EQ(kz::ui::GetControlId(play.TrackBar()), 1102);

  // Their commands: play and pause drive the shared file, volume does
  // nothing, close asks the meeting window to stop the share.
  play.SetFileChooser([](QWidget*) { return QStringLiteral("/tmp/clip.mp4"); });
  ASSERT_EQ(play.StartMediaPlay(), 1);
  play.LegacyButton(ID_MEDIA_PLAY)->click();
  EXPECT_EQ(host->play.calls.back().play, 1);
  play.LegacyButton(ID_MEDIA_PAUSE)->click();
  EXPECT_EQ(host->play.calls.back().play, 0);
  const size_t calls = host->play.calls.size();
  host->log.clear();
  play.LegacyButton(1103)->click();
  play.LegacyButton(1101)->click();
  EXPECT_EQ(host->play.calls.size(), calls);
  EXPECT_TRUE(host->log.empty());
  play.LegacyButton(ID_MEDIA_CLOSE)->click();
  EXPECT_EQ(host->log.back(), "post 32836");

  // Somebody else presents: every one of them is hidden.
  host->leader = false;
  play.resize(900, 500);
  ui1test::Pump();
  for (const Case& c : cases) EXPECT_TRUE(play.LegacyButton(c.id)->isHidden()) << c.id;
  EXPECT_TRUE(play.Notice()->isHidden());
  EXPECT_TRUE(play.TrackBar()->isHidden());
  play.StopMediaPlay();
}

// The bar's quality caption in each language at scale 1 and 1.5: the whole
// caption in a font that fits, or its start ending in an ellipsis; English
// whole. On the bar itself its white letters never reach both sides of the
// button (a caption cut at both ends).
TEST_F(MediaWindowTest, QualityCaptionsFitOrEndInAnEllipsis) {
  const QString ellipsis(QChar(0x2026));
  for (double scale : {1.0, 1.5}) {
    g_fExchangePW = scale;
    CreateDefaultFonts(scale);
    for (int language : {0, 1, 2}) {
      g_ConfigManger.SetLanguage(language);
      CDlgMediaControl bar;
      bar.Create();
      bar.resize(static_cast<int>(900 * scale), static_cast<int>(76 * scale));
      const QRect r = bar.PartRect(CDlgMediaControl::PART_QUALITY);
      ASSERT_EQ(r.width(), static_cast<int>(43 * scale));
      for (int level : {0, 1, 2}) {
        const QString whole = CDlgMediaControl::QualityCaption(level);
        const std::string what =
            QStringLiteral("%1 at scale %2, language %3").arg(whole).arg(scale).arg(language).toStdString();
        const CDlgMediaControl::Caption c = CDlgMediaControl::FitCaption(g_fontDefault, whole, r.width());
        EXPECT_LE(QFontMetricsF(c.font).horizontalAdvance(c.text), r.width()) << what;
        EXPECT_TRUE(c.text == whole || (c.text.endsWith(ellipsis) && whole.startsWith(c.text.chopped(1))))
            << what << " shows as " << c.text.toStdString();
        EXPECT_GE(c.font.pixelSize(), g_fontDefault.pixelSize() * 3 / 4) << what;
        if (language == 1) {
          EXPECT_EQ(c.text, whole) << what;
        }

        bar.ChooseQuality(level);
        bar.Redraw(true);
        const QImage face = bar.Surface().convertToFormat(QImage::Format_ARGB32);
        int first = -1, last = -1;
        for (int x = r.left(); x <= r.right(); ++x)
          for (int y = r.top(); y <= r.bottom(); ++y) {
            const QRgb px = face.pixel(x, y);
            if (qAlpha(px) > 160 && qRed(px) > 200 && qGreen(px) > 200 && qBlue(px) > 200) {
              if (first < 0) first = x;
              last = x;
              break;
            }
          }
        ASSERT_GE(first, 0) << what << ": no caption drawn";
        EXPECT_FALSE(first == r.left() && last == r.right()) << what << ": cut at both ends";
      }
    }
  }
  g_ConfigManger.SetLanguage(0);
  g_fExchangePW = 1.0;
  CreateDefaultFonts(1.0);
}

TEST_F(MediaWindowTest, ContactSheet) {
  std::vector<std::pair<QString, QImage>> shots;
  for (int language : {0, 1}) {
    g_ConfigManger.SetLanguage(language);
    CDlgMediaControl bar;
    bar.Create();
    bar.resize(900, 90);
    bar.SetDuration(3725.9);
    bar.SetPosition(1200);
    if (language == 1) {
      bar.OnMute();
      bar.OnQualityCommand(ID_QUALITY_HD);
      bar.SetPlayState(0);
    }
    bar.Redraw(true);
    QImage img(bar.Surface().size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(QColor(0x50, 0x60, 0x70));
    QPainter(&img).drawImage(0, 0, bar.Surface());
    shots.emplace_back(language == 0 ? "bar zh-CN, paused" : "bar en, muted, HD, playing", img);
  }
  g_ConfigManger.SetLanguage(0);
  // The window of a receiver with a picture in own-ratio mode, and the aspect list.
  auto host = std::make_unique<FakeHost>();
  host->leader = false;
  host->shareState = 2;
  FakeHost* h = host.get();
  CDlgMediaPlay play(nullptr, std::move(host));
  play.Create();
  play.resize(640, 360);
  play.SetRender(&h->render);
  play.OnCommand(ID_ASPECT_OWN);
  QImage picture(320, 240, QImage::Format_RGB32);
  QPainter pp(&picture);
  QLinearGradient g(0, 0, 320, 240);
  g.setColorAt(0, QColor(0x33, 0x85, 0xED));
  g.setColorAt(1, QColor(0x2F, 0xA5, 0x6A));
  pp.fillRect(picture.rect(), g);
  pp.end();
  play.Logic().OnFirstFrame(320 | (240 << 16));
  play.ApplyAspect(ASPECT_OWN);
  play.PresentVideoFrame(picture, h->render.rect, false);
  shots.emplace_back("receiver, own ratio", play.grab().toImage());
  play.ShowAspectList({400, 200});
  play.AspectList()->Redraw(true);
  QImage list(play.AspectList()->Surface().size(), QImage::Format_ARGB32_Premultiplied);
  list.fill(Qt::white);
  QPainter(&list).drawImage(0, 0, play.AspectList()->Surface());
  shots.emplace_back("aspect list", list);

  int w = 0, hgt = 0;
  for (auto& s : shots) {
    w = std::max(w, s.second.width());
    hgt += s.second.height() + 24;
  }
  QImage sheet(w + 20, hgt + 10, QImage::Format_RGB32);
  sheet.fill(Qt::white);
  QPainter p(&sheet);
  int y = 5;
  for (auto& s : shots) {
    p.setPen(Qt::black);
    p.drawText(10, y + 14, s.first);
    p.drawImage(10, y + 20, s.second);
    y += s.second.height() + 24;
  }
  p.end();
  EXPECT_TRUE(sheet.save(QStringLiteral(KZ_BINARY_DIR "/media_share_sheet.png")));
}

namespace {

// The share's host with the real media engine behind channel 7.
class EngineHost : public FakeHost {
 public:
  IMediaControl* media = ::CreateMediaControl(MEDIA_KIND_VIDEO);
  ~EngineHost() override { ::DestroyMediaControl(media); }
  IVideoLocalControl* PlayControl() override { return media->GetVideoLocalControl(); }
  int StartChannelEncode(int bitRate, ST_MEDIA_SOURCE* src) override {
    FakeHost::StartChannelEncode(bitRate, src);
    return media->GetVideoLocalControl()->StartSourceEncode(7, 0, 0, 15, 75, bitRate / 1000, 85,
                                                            bitRate / 1000, 0, 320, 240, src);
  }
};

// Polls the engine's position into the bar (the window's timer does this each
// second) until pred holds; false after a generous bound.
bool PollUntil(CDlgMediaPlay& play, const std::function<bool()>& pred) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 20000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    play.Logic().OnPositionTimer();
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

}  // namespace

// The bar against the real engine: pause holds the position; a newly chosen
// file starts paused with the bar showing play, so one click plays it; a file
// without pictures leaves no picture of the one before.
TEST_F(MediaWindowTest, PauseHoldsAndANewFilePlaysAtTheFirstClick) {
  QTemporaryDir dir;
  const QString clip = dir.filePath("clip.mp4"), tone = dir.filePath("tone.wav");
  ASSERT_TRUE(kz::media::MakeClip(clip, 8));
  ASSERT_TRUE(kz::media::WriteToneWav(tone, 3));
  auto hostOwned = std::make_unique<EngineHost>();
  CDlgMediaPlay play(nullptr, std::move(hostOwned));
  play.Create();
  play.resize(640, 360);
  play.show();
  QString chosen = clip;
  play.SetFileChooser([&](QWidget*) { return chosen; });
  ASSERT_EQ(play.StartMediaPlay(), 1);
  CDlgMediaControl* bar = play.ControlBar();
  bar->resize(900, 90);
  auto at = [&] { return play.Logic().Source().dPosition; };
  // Before the first play no picture has come, and the bar must still come
  // back under the pointer: it is the only way to start the file.
  auto pointerAt = [&](int y) {
    const QPoint p(320, y);
    QMouseEvent move(QEvent::MouseMove, p, play.mapToGlobal(p), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&play, &move);
    return bar->isVisible();
  };
  EXPECT_FALSE(pointerAt(100));
  EXPECT_TRUE(pointerAt(300));

  bar->OnPlayPause();
  ASSERT_TRUE(PollUntil(play, [&] { return at() >= 2.2; }));
  bar->OnPlayPause();
  EXPECT_EQ(bar->PlayStateShown(), 1);
  play.Logic().OnPositionTimer();
  const double held = at();
  const QString text = bar->PositionText();
  EXPECT_GE(held, 2.2);
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  play.Logic().OnPositionTimer();
  EXPECT_EQ(at(), held);
  EXPECT_EQ(bar->PositionText(), text);

  // Another file while this one plays: one click plays it.
  bar->OnPlayPause();
  ASSERT_TRUE(PollUntil(play, [&] { return at() >= held + 0.5; }));
  QImage picture(320, 240, QImage::Format_RGB32);
  picture.fill(Qt::green);
  play.PresentVideoFrame(picture, RECT{}, false);
  chosen = tone;
  ASSERT_EQ(play.StartMediaPlay(), 1);
  EXPECT_EQ(bar->PlayStateShown(), 1);
  bar->OnPlayPause();
  EXPECT_TRUE(PollUntil(play, [&] { return at() >= 0.5; }));
  const QImage shown = play.grab().toImage();
  EXPECT_NE(shown.pixel(320, 180), QColor(Qt::green).rgb());
  play.StopMediaPlay();
}
