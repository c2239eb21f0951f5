// The media engine with synthetic devices: capture, encoding, rendering,
// connection notices, statistics and audio.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QBackingStore>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QWindow>
#include <atomic>
#include <cstring>
#include <mutex>

#include "MediaTestUtil.h"
#include "components/media/AudioControlImpl.h"
#include "components/media/EngineHooks.h"
#include "components/media/MediaEngine.h"
#include "components/media/SyntheticDevices.h"
#include "components/media/VideoSurface.h"
#include "platform/core/MessageTarget.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

using namespace kz::media;

namespace {

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UnplugAllSyntheticCameras();
    PlugSyntheticCamera("e0", "Engine Camera");
  }
  void TearDown() override { SetEncodedObserver({}); }
};

struct Packets {
  std::mutex lock;
  std::vector<EncodedPacket> list;
  size_t Size() {
    std::lock_guard l(lock);
    return list.size();
  }
};

// A window standing in for a video tile: a message target for the
// first-picture message and a window with a backing store that the frames are
// painted into, as the tile widget will.
struct TestTile : kz::CMessageTarget, IVideoSurface {
  QImage shown;
  int firstPictures = 0;
  WPARAM firstId = 0;
  LPARAM firstSize = 0;
  QWindow window;
  QBackingStore store{&window};
  TestTile() {
    OnMessage(0x9D00, [this](WPARAM w, LPARAM l) -> LRESULT {
      ++firstPictures;
      firstId = w;
      firstSize = l;
      return 0;
    });
    window.resize(160, 120);
    window.show();
    store.resize(window.size());
    RegisterVideoSurface(GetSafeHwnd(), this);
  }
  ~TestTile() override { UnregisterVideoSurface(GetSafeHwnd()); }
  void PresentVideoFrame(const QImage& frame, const RECT& rect, bool) override {
    shown = frame;
    QRect area(QPoint(0, 0), window.size());
    if (rect.right > rect.left && rect.bottom > rect.top)
      area = QRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    store.beginPaint(QRegion(area));
    QPainter p(store.paintDevice());
    p.drawImage(area, frame);
    p.end();
    store.endPaint();
    store.flush(QRegion(area));
  }
  // What the window shows (the offscreen platform paints into an image).
  QImage Painted() {
    QPaintDevice* dev = store.paintDevice();
    return dev && dev->devType() == QInternal::Image ? static_cast<QImage*>(dev)->copy() : QImage();
  }
};

}  // namespace

TEST_F(EngineTest, SyntheticCaptureGivesAnnexBStreamThatDecodesBack) {
  Packets packets;
  SetEncodedObserver([&](WORD, const EncodedPacket& p) {
    std::lock_guard l(packets.lock);
    packets.list.push_back(p);
  });
  IMediaControl* media = CreateMediaControl(MEDIA_KIND_VIDEO);
  ASSERT_NE(media, nullptr);
  std::vector<ST_CAMERA_DEVICE> cams;
  GetCameraList(&cams);
  ASSERT_EQ(cams.size(), 1u);
  ASSERT_TRUE(media->GetVideoLocalControl()->StartCapture(0, 1, 15, 75, 300, 85, 300, 0, cams[0].strPath, 640,
                                                          360, 0));
  ASSERT_TRUE(WaitFor([&] { return packets.Size() >= 8; }));
  DestroyMediaControl(media);

  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
  AVCodecContext* dec = avcodec_alloc_context3(codec);
  ASSERT_EQ(avcodec_open2(dec, codec, nullptr), 0);
  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  int decoded = 0;
  std::lock_guard l(packets.lock);
  EXPECT_TRUE(packets.list.front().keyFrame);
  for (auto& p : packets.list) {
    ASSERT_GE(p.data.size(), 4u);
    bool startCode = (p.data[0] == 0 && p.data[1] == 0 && p.data[2] == 1) ||
                     (p.data[0] == 0 && p.data[1] == 0 && p.data[2] == 0 && p.data[3] == 1);
    EXPECT_TRUE(startCode);
    pkt->data = p.data.data();
    pkt->size = static_cast<int>(p.data.size());
    ASSERT_EQ(avcodec_send_packet(dec, pkt), 0);
    while (avcodec_receive_frame(dec, frame) == 0) {
      EXPECT_EQ(frame->width, 640);
      EXPECT_EQ(frame->height, 360);
      ++decoded;
    }
  }
  // Without B-frames every packet gives its picture at once.
  EXPECT_EQ(dec->has_b_frames, 0);
  EXPECT_EQ(decoded, static_cast<int>(packets.list.size()));
  pkt->data = nullptr;
  pkt->size = 0;
  av_packet_free(&pkt);
  av_frame_free(&frame);
  avcodec_free_context(&dec);
}

TEST_F(EngineTest, OwnVideoIsPaintedInItsWindowAndFirstPictureIsPosted) {
  RecordingHandler handler;
  TestTile tile;
  IMediaControl* media = CreateMediaControl(MEDIA_KIND_AUDIO_VIDEO);
  media->SetMediaHandler(&handler);
  // Port 1 on loopback refuses: the failure is reported, the channel still shows its own video.
  media->Connect(801, "127.0.0.1", 1, 0, 5);
  ASSERT_TRUE(WaitFor([&] { return handler.mediaConnected != -1; }));
  EXPECT_EQ(handler.mediaConnected, 0);
  EXPECT_EQ(handler.streamConnected, -1);

  std::vector<ST_CAMERA_DEVICE> cams;
  GetCameraList(&cams);
  ASSERT_TRUE(media->RecvVideo(801, 0, &handler, tile.GetSafeHwnd(), 0x9D00));
  ASSERT_NE(media->GetVideoRender(801), nullptr);
  EXPECT_EQ(media->GetVideoRender(802), nullptr);
  ASSERT_TRUE(media->GetVideoLocalControl()->StartCapture(0, 1, 15, 75, 300, 85, 300, 0, cams[0].strPath, 320,
                                                          240, 0));
  ASSERT_TRUE(WaitFor([&] { return tile.firstPictures == 1 && !tile.shown.isNull(); }));
  EXPECT_EQ(tile.firstId, 801u);
  EXPECT_EQ(tile.firstSize, (240 << 16) | 320);  // the window learns the picture's size
  EXPECT_EQ(tile.shown.size(), QSize(320, 240));
  // The window shows the picture scaled into it: the frame counter's dark corner
  // and the colour bars beside it.
  EXPECT_LT(qGray(tile.shown.pixel(1, 1)), 60);
  QImage painted = tile.Painted();
  ASSERT_FALSE(painted.isNull());
  EXPECT_LT(qGray(painted.pixel(0, 0)), 60);
  EXPECT_GT(qGray(painted.pixel(150, 60)) + qGray(painted.pixel(80, 100)), 60);

  // A drawing rectangle confines the picture to it.
  RECT r{100, 80, 160, 120};
  media->GetVideoRender(801)->SetRect(&r);
  media->GetVideoRender(801)->Repaint();
  EXPECT_LT(qGray(tile.Painted().pixel(100, 80)), 60);  // the frame's dark corner, now at the rectangle's

  // Received again into another window: the renderer the first window holds stays
  // valid, and the pictures and the first-picture notice move to the new window.
  IVideoRender* render = media->GetVideoRender(801);
  TestTile other;
  ASSERT_TRUE(media->RecvVideo(801, 0, &handler, other.GetSafeHwnd(), 0x9D00));
  EXPECT_EQ(media->GetVideoRender(801), render);
  render->SetHighlight(true);
  ASSERT_TRUE(WaitFor([&] { return other.firstPictures == 1 && !other.shown.isNull(); }));
  EXPECT_EQ(tile.firstPictures, 1);

  // A preview of the own camera has a renderer of its own: it gets pictures and
  // the window rendering the media id keeps getting them.
  TestTile preview;
  IVideoRender* previewRender = media->PreviewVideo(preview.GetSafeHwnd(), 0x9D00);
  ASSERT_NE(previewRender, nullptr);
  EXPECT_NE(previewRender, render);
  ASSERT_TRUE(WaitFor([&] { return preview.firstPictures == 1 && !preview.shown.isNull(); }));
  other.shown = QImage();
  ASSERT_TRUE(WaitFor([&] { return !other.shown.isNull(); }));
  EXPECT_EQ(media->GetVideoRender(801), render);
  EXPECT_EQ(media->PreviewVideo(0, 0), nullptr);

  QTemporaryDir dir;
  EXPECT_EQ(media->GetVideoRender(801)->SaveSnapshot(dir.filePath("snap.png")), 1);
  EXPECT_TRUE(QImage(dir.filePath("snap.png")).size() == QSize(320, 240));
  // The picture itself, as the tile's snapshot writes it: the stream's own size, not the rectangle's.
  EXPECT_EQ(render->Snapshot().size(), QSize(320, 240));
  EXPECT_EQ(media->StopRecvVideo(801), 1);
  EXPECT_EQ(media->GetVideoRender(801), nullptr);
  DestroyMediaControl(media);
}

TEST_F(EngineTest, UnplugMarksTheCaptureAndPostsTheRemovalNotice) {
  struct Main : kz::CMessageTarget {
    int removals = 0;
    Main() {
      OnMessage(0x8001, [this](WPARAM, LPARAM) -> LRESULT { return ++removals; });
    }
  } main;
  IMediaControl* media = CreateMediaControl(MEDIA_KIND_VIDEO);
  IVideoLocalControl* ctrl = media->GetVideoLocalControl();
  ctrl->SetRemovalNotify(main.GetSafeHwnd(), 0x8001);
  ASSERT_TRUE(ctrl->StartCapture(0, 1, 15, 75, 300, 85, 300, 0, "synthetic:e0", 320, 240, 0));
  EXPECT_FALSE(ctrl->IsUnplugged());
  EXPECT_GT(ctrl->GetFormatCount(), 0);
  UnplugSyntheticCamera("e0");
  EXPECT_TRUE(ctrl->IsUnplugged());
  ASSERT_TRUE(WaitFor([&] { return main.removals == 1; }));
  EXPECT_EQ(GetCameraCount(), 0);
  // A path that is no longer present cannot be started.
  EXPECT_EQ(ctrl->StartCapture(0, 1, 15, 75, 300, 85, 300, 0, "synthetic:e0", 320, 240, 0), 0);
  DestroyMediaControl(media);
}

TEST_F(EngineTest, DestroyWhileConnectingStopsTheCallbacksFirst) {
  // A server that takes the connection and never answers keeps the handshake waiting.
  int server = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(server, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(server, 4), 0);
  ASSERT_EQ(::getsockname(server, reinterpret_cast<sockaddr*>(&addr), &len), 0);

  struct LateHandler : IMediaHandler {
    std::atomic<bool> released{false};
    std::atomic<int> late{0};
    void OnMediaServerConnected(int) override { late += released ? 1 : 0; }
    void OnStreamServerConnected(int) override { late += released ? 1 : 0; }
    void OnVideoControlState(WORD, BYTE) override {}
    void OnMediaNotice2(int, int) override {}
    void OnMediaNotice4(int, int) override {}
    void OnMediaNotice5(int) override {}
    void OnMediaNotice6(int) override {}
    void OnMediaNotice7(int) override {}
  } handler;
  for (int round = 0; round < 3; ++round) {
    IMediaControl* media = CreateMediaControl(round == 0 ? MEDIA_KIND_AUDIO_VIDEO : MEDIA_KIND_VIDEO);
    media->SetMediaHandler(&handler);
    ASSERT_EQ(media->Connect(static_cast<WORD>(808 + round), "127.0.0.1", ntohs(addr.sin_port), 0, 5), 1);
    // The channel is inside its handshake once the server holds the connection.
    int peer = -1;
    ASSERT_TRUE(WaitFor([&] {
      pollfd p{server, POLLIN, 0};
      if (::poll(&p, 1, 0) == 1) peer = ::accept(server, nullptr, nullptr);
      return peer >= 0;
    }));
    // Its owner lets go of the handler with the object: no notice may reach it from here on,
    // not even the failure of the interrupted handshake.
    handler.released = true;
    DestroyMediaControl(media);
    QCoreApplication::processEvents();
    handler.released = false;
    ::close(peer);
  }
  EXPECT_EQ(handler.late, 0);
  ::close(server);
}

TEST_F(EngineTest, StatisticsNeverExceedTheCallersCapacity) {
  IMediaControl* media = CreateMediaControl(MEDIA_KIND_AUDIO_VIDEO);
  media->Connect(808, "127.0.0.1", 1, 0, 5);
  TestTile a, b;
  media->RecvVideo(900, 0, nullptr, a.GetSafeHwnd(), 0x9D00);
  media->RecvVideo(901, 0, nullptr, b.GetSafeHwnd(), 0x9D00);
  BYTE buffer[64];
  std::memset(buffer, 0xEE, sizeof buffer);
  int bytes = -1;
  media->GetStatistics(buffer, 6, &bytes);
  EXPECT_EQ(bytes, 6);
  EXPECT_EQ(buffer[6], 0xEE);
  // Not connected (the port refuses): one sample per shown stream.
  media->GetStatistics(buffer, sizeof buffer, &bytes);
  EXPECT_EQ(bytes, 12);
  ST_NET_SAMPLE s;
  std::memcpy(&s, buffer, sizeof s);
  EXPECT_EQ(s.wStreamID, 900);
  DestroyMediaControl(media);
}

TEST_F(EngineTest, AudioParametersAreKeptAndTheSyntheticDevicesWork) {
  struct Sink : IRecordHandler {
    std::atomic<int> bytes{0};
    void OnAudioData(int, const void*, int n) override { bytes += n; }
  } sink;
  IMediaControl* media = CreateMediaControl(MEDIA_KIND_AUDIO_VIDEO);
  IAudioControl* audio = media->GetAudioControl();
  ASSERT_NE(audio, nullptr);
  EXPECT_EQ(CreateMediaControl(7), nullptr);
  struct Case {
    int id, value, stored;
    bool ok;
  } cases[] = {{AUDIO_PARAM_ANS, 0, 0, true},
               {AUDIO_PARAM_VAD, 1, 1, true},
               {AUDIO_PARAM_FEC_LEVEL, 3, 3, true},
               {AUDIO_PARAM_PLAY_VOLUME, 150, 100, true},
               {AUDIO_PARAM_CAPTURE_LEVEL, 5, 0, false},
               {12345, 1, 0, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(audio->SetParam(c.id, &c.value) != 0, c.ok) << c.id;
    int v = -7;
    if (c.ok) {
      audio->GetParam(c.id, &v);
      EXPECT_EQ(v, c.stored) << c.id;
    }
  }
  EXPECT_FALSE(audio->OpenCapture(GetAudioCaptureCount()));  // outside the list
  ASSERT_TRUE(audio->OpenPlayer(0));
  ASSERT_TRUE(audio->OpenCapture(0));
  media->SetRecordHandler(true, &sink);
  int one = 1;
  audio->SetParam(AUDIO_PARAM_LOCAL_PLAY, &one);
  auto before = GetSyntheticSpeakerStats().samples;
  ASSERT_TRUE(
      WaitFor([&] { return sink.bytes > 3200 && GetSyntheticSpeakerStats().samples > before + 1600; }));
  int level = 0;
  audio->GetParam(AUDIO_PARAM_CAPTURE_LEVEL, &level);
  EXPECT_GT(level, 10);
  EXPECT_GT(GetSyntheticSpeakerStats().peak, 0.1);
  // The microphone volume levels what is captured: at 0 the meter falls silent.
  const int silent = 0, shipped = 80;
  audio->SetParam(AUDIO_PARAM_CAPTURE_VOLUME, &silent);
  EXPECT_TRUE(WaitFor([&] {
    int now = -1;
    audio->GetParam(AUDIO_PARAM_CAPTURE_LEVEL, &now);
    return now == 0;
  }));
  audio->SetParam(AUDIO_PARAM_CAPTURE_VOLUME, &shipped);
  // Voice incentive: the notice names my id while the microphone hears speech.
  struct Main : kz::CMessageTarget {
    std::vector<WPARAM> speakers;
    Main() {
      OnMessage(WM_SPEAKER_NOTIFY, [this](WPARAM w, LPARAM) -> LRESULT {
        speakers.push_back(w);
        return 0;
      });
    }
  } main;
  audio->SetNotifyWindow(main.GetSafeHwnd());
  audio->SetVoiceIncentive(true, 640);
  ASSERT_TRUE(WaitFor([&] { return !main.speakers.empty(); }));
  EXPECT_EQ(main.speakers.front(), 640u);
  audio->SetNotifyWindow(0);
  media->SetRecordHandler(false, nullptr);
  DestroyMediaControl(media);
}

// The synthetic microphone's tone runs on across its blocks at its frequency:
// no step where one block meets the next, as many crossings of zero as the
// frequency gives (processing off but for the high-pass filter).
TEST(SyntheticMicrophone, ToneRunsOnAcrossBlocksAtItsFrequency) {
  SetSyntheticAudio(true, true);
  AudioControlImpl audio;
  constexpr int kRate = 16000, kAmplitude = 8000;
  constexpr double kHz = 440;
  std::mutex lock;
  std::vector<std::int16_t> heard;
  std::atomic<int> blocks{0};
  audio.SetCaptureObserver([&](const std::int16_t* s, int n) {
    // The first blocks go: the filter settles.
    if (++blocks <= 10) return;
    std::lock_guard guard(lock);
    heard.insert(heard.end(), s, s + n);
  });
  const int off = 0;
  for (int id : {AUDIO_PARAM_AEC, AUDIO_PARAM_ANS, AUDIO_PARAM_AGC, AUDIO_PARAM_VAD})
    ASSERT_TRUE(audio.SetParam(id, &off));
  audio.SetSyntheticFrequency(kHz);
  audio.SetSyntheticTone(kAmplitude);
  ASSERT_TRUE(audio.OpenCapture(0));
  ASSERT_TRUE(WaitFor([&] {
    std::lock_guard guard(lock);
    return heard.size() >= static_cast<std::size_t>(kRate);
  }));
  audio.CloseCapture();
  std::lock_guard guard(lock);
  // A sine moves at most amplitude * 2 pi f / rate from one sample to the next.
  const double steepest = kAmplitude * 2 * M_PI * kHz / kRate;
  int steepestSeen = 0, crossings = 0;
  for (std::size_t i = 1; i < heard.size(); ++i) {
    steepestSeen = std::max(steepestSeen, std::abs(heard[i] - heard[i - 1]));
    crossings += (heard[i - 1] < 0) != (heard[i] < 0);
  }
  EXPECT_LE(steepestSeen, steepest * 1.05 + 4);
  EXPECT_GT(steepestSeen, steepest * 0.8) << "the tone is there";
  const double expected = 2 * kHz * static_cast<double>(heard.size()) / kRate;
  EXPECT_NEAR(crossings, expected, expected * 0.01);
}

// The audio control tells a watching window of the next change once: a level
// turning from silence to sound, a volume or mute set to a new value. Blocks
// that stay loud, values set again unchanged and other parameters say nothing,
// so a meter can sleep while all is silent.
TEST(AudioStateNotice, OnceForTheNextSoundVolumeOrMuteChange) {
  SetSyntheticAudio(true, true);
  AudioControlImpl audio;
  struct Watcher : kz::CMessageTarget {
    int notices = 0;
    Watcher() {
      OnMessage(WM_AUDIO_STATE_CHANGED, [this](WPARAM, LPARAM) -> LRESULT {
        ++notices;
        return 0;
      });
    }
  } watcher;
  std::atomic<int> blocks{0};
  audio.SetCaptureObserver([&](const std::int16_t*, int) { ++blocks; });
  auto blocksPass = [&](int n) {
    const int until = blocks + n;
    return WaitFor([&] { return blocks >= until; });
  };
  audio.SetSyntheticTone(0);
  ASSERT_TRUE(audio.OpenCapture(0));
  audio.SetStateWindow(watcher.GetSafeHwnd());
  ASSERT_TRUE(blocksPass(5));
  int volume = 0, ans = 0;
  audio.GetParam(AUDIO_PARAM_PLAY_VOLUME, &volume);
  audio.GetParam(AUDIO_PARAM_ANS, &ans);
  audio.SetParam(AUDIO_PARAM_PLAY_VOLUME, &volume);
  ans = !ans;
  audio.SetParam(AUDIO_PARAM_ANS, &ans);
  QCoreApplication::processEvents();
  EXPECT_EQ(watcher.notices, 0) << "silence, an unchanged volume and another parameter";

  audio.SetSyntheticTone(8000);
  ASSERT_TRUE(WaitFor([&] { return watcher.notices == 1; }));
  ASSERT_TRUE(blocksPass(5));
  QCoreApplication::processEvents();
  EXPECT_EQ(watcher.notices, 1) << "loud blocks after the first, without a new request";

  const int changes[][2] = {{AUDIO_PARAM_PLAY_VOLUME, volume == 40 ? 41 : 40},
                            {AUDIO_PARAM_CAPTURE_VOLUME, 33},
                            {AUDIO_PARAM_PLAY_MUTE, 1},
                            {AUDIO_PARAM_CAPTURE_MUTE, 1}};
  for (const auto& c : changes) {
    SCOPED_TRACE(c[0]);
    const int before = watcher.notices;
    audio.SetStateWindow(watcher.GetSafeHwnd());
    ASSERT_TRUE(audio.SetParam(c[0], &c[1]));
    EXPECT_TRUE(WaitFor([&] { return watcher.notices == before + 1; }));
  }
  audio.CloseCapture();
}
