// Media between two engines through a real meeting-service: each logs in to
// the conference (which hands out the media ticket), joins the relay, and one
// receives what the other's synthetic devices capture.
#include <gtest/gtest.h>

#include <QBackingStore>
#include <QTemporaryDir>
#include <QWindow>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "AudioTape.h"
#include "MediaClips.h"
#include "MediaTestUtil.h"
#include "components/cs/CsManager.h"
#include "components/media/EngineHooks.h"
#include "components/media/MediaControlImpl.h"
#include "components/media/MediaEngine.h"
#include "components/media/MediaTransport.h"
#include "components/media/SyntheticDevices.h"
#include "components/media/VideoSurface.h"
#include "platform/core/MessageTarget.h"
#include "service/MeetingService.h"

using namespace kz::media;

namespace {

constexpr DWORD kRoom = 100;

CServiceConfig OneRoom() {
  CServiceConfig c;
  CServiceRoom r;
  r.id = kRoom;
  r.name = "media";
  c.rooms.push_back(r);
  CServiceRoom other;
  other.id = 200;
  other.name = "other";
  c.rooms.push_back(other);
  return c;
}

// One participant: a conference login and a media object connected to the relay.
struct Participant {
  ICsManager* cs = JV_CreateCsManager();
  IMediaControl* media = nullptr;
  RecordingHandler handler;
  WORD id = 0;
  Participant(const CMeetingService& service, const char* name, int kind, DWORD room = kRoom) {
    EXPECT_EQ(CS_LOGIN_OK,
              cs->Login("127.0.0.1", service.Port(), static_cast<int>(room), name, "", CS_LOGIN_NUMBER));
    ST_ROOM_INFO info;
    cs->GetRoomInfo(&info);
    id = info.wMyUserID;
    media = CreateMediaControl(kind);
    media->SetMediaHandler(&handler);
    media->Connect(id, "127.0.0.1", service.Port(), 0, static_cast<int>(room));
  }
  ~Participant() {
    DestroyMediaControl(media);
    JV_DestroyCsManager(cs);
  }
};

struct Tile : kz::CMessageTarget, IVideoSurface {
  std::atomic<int> presented{0};
  LPARAM firstSize = 0;
  int firstPictures = 0;
  Tile() {
    OnMessage(0x9D00, [this](WPARAM, LPARAM l) -> LRESULT {
      ++firstPictures;
      firstSize = l;
      return 0;
    });
    RegisterVideoSurface(GetSafeHwnd(), this);
  }
  ~Tile() override { UnregisterVideoSurface(GetSafeHwnd()); }
  void PresentVideoFrame(const QImage&, const RECT&, bool) override { ++presented; }
};

class TransportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UnplugAllSyntheticCameras();
    PlugSyntheticCamera("t0", "Transport Camera");
    ASSERT_TRUE(service.Start(0));
  }
  void TearDown() override {
    SetOutgoingPacketLoss(0);
    SetEncodedObserver({});
    SetDecodedObserver({});
    service.Stop();
  }
  CMeetingService service{OneRoom()};
};

}  // namespace

TEST_F(TransportTest, VideoDecodedAtTheReceiverWholeDespiteLoss) {
  std::mutex lock;
  std::vector<std::int64_t> sentFrames;
  int decoded = 0, wrongSize = 0;
  Participant a(service, "alice", MEDIA_KIND_VIDEO);
  Participant b(service, "bob", MEDIA_KIND_AUDIO_VIDEO);
  ASSERT_TRUE(WaitFor([&] { return a.handler.mediaOk == 1 && b.handler.mediaOk == 1; }));
  Tile tile;
  ASSERT_EQ(b.media->RecvVideo(a.id, 0, nullptr, tile.GetSafeHwnd(), 0x9D00), 1);
  SetEncodedObserver([&](WORD id, const EncodedPacket& p) {
    std::lock_guard l(lock);
    if (id == a.id) sentFrames.push_back(p.frameIndex);
  });
  SetDecodedObserver([&](WORD id, const FramePtr& f) {
    std::lock_guard l(lock);
    if (id != a.id) return;
    ++decoded;
    if (f->width != 640 || f->height != 360) ++wrongSize;
  });
  SetOutgoingPacketLoss(0.05);
  std::vector<ST_CAMERA_DEVICE> cams;
  GetCameraList(&cams);
  ASSERT_FALSE(cams.empty());
  // Capture starts once both have joined the relay (its first key frame opens the stream).
  auto joined = [](IMediaControl* m) { return static_cast<MediaControlImpl*>(m)->Transport().Joined(); };
  ASSERT_TRUE(WaitFor([&] { return joined(a.media) && joined(b.media); }));
  ASSERT_TRUE(a.media->GetVideoLocalControl()->StartCapture(0, 1, 30, 75, 800, 85, 800, 0, cams[0].strPath,
                                                            640, 360, 0));
  ASSERT_TRUE(WaitFor([&] {
    std::lock_guard l(lock);
    return sentFrames.size() >= 60;
  }));
  // A loss in the last frame shows only with a later packet: the stream ends
  // with a few frames sent without loss.
  const auto thrownAway = OutgoingPacketsLost();
  SetOutgoingPacketLoss(0);
  ASSERT_TRUE(WaitFor([&] {
    std::lock_guard l(lock);
    return sentFrames.size() >= 70;
  }));
  a.media->GetVideoLocalControl()->StopCapture();
  std::size_t sent;
  {
    std::lock_guard l(lock);
    sent = sentFrames.size();
  }
  // No packet is lost for good: the lost ones came again on request, and
  // every frame sent is accounted for. Frames are skipped only while a
  // decoder starved of CPU restarts at a key frame (newest wins), and it says so.
  auto& transport = static_cast<MediaControlImpl*>(b.media)->Transport();
  auto accounted = [&] {
    auto c = transport.VideoCounters(a.id);
    auto [done, skipped] = transport.DecoderCounts(a.id);
    return c.framesOut + c.framesDropped >= sent && done + skipped >= c.framesOut;
  };
  EXPECT_TRUE(WaitFor(accounted));
  auto counters = transport.VideoCounters(a.id);
  auto [done, skipped] = transport.DecoderCounts(a.id);
  EXPECT_GT(thrownAway, 0u);
  EXPECT_GT(counters.recovered, 0u);
  EXPECT_EQ(counters.lost, 0u);
  EXPECT_EQ(counters.framesOut + counters.framesDropped, sent);
  EXPECT_EQ(done + skipped, counters.framesOut);
  EXPECT_GT(done, 0u);
  // The decoder counts a picture before it hands it on: the last one may
  // still be on its way to the observer.
  const int decodedByDecoder = static_cast<int>(done);
  EXPECT_TRUE(WaitFor([&] {
    std::lock_guard l(lock);
    return decoded == decodedByDecoder;
  }));
  EXPECT_TRUE(WaitFor([&] { return tile.firstPictures == 1 && tile.presented > 0; }));
  EXPECT_EQ(tile.firstSize, static_cast<LPARAM>(640 | (360 << 16)));
  // The loss was real and repaired by retransmission, not by luck.
  std::lock_guard l(lock);
  EXPECT_EQ(wrongSize, 0);
  // The received stream is reported, and bytes were counted.
  BYTE samples[60];
  int bytes = 0;
  b.media->GetStatistics(samples, sizeof samples, &bytes);
  std::set<WORD> ids;
  for (int i = 0; i + 6 <= bytes; i += 6) {
    ST_NET_SAMPLE s;
    std::memcpy(&s, samples + i, 6);
    ids.insert(s.wStreamID);
    EXPECT_LE(DWORD{s.dwValue}, 1000u);  // a packed field: compared by value
  }
  EXPECT_TRUE(ids.count(a.id));
  UINT64 sv = 0, rv = 0, sa = 0, ra = 0;
  b.media->GetStatTotals(&sv, &rv, &sa, &ra, false);
  EXPECT_GT(rv, 0u);
}

namespace {

AudioControlImpl* AudioOf(IMediaControl* media) {
  return static_cast<AudioControlImpl*>(media->GetAudioControl());
}

struct SpeakingWindow : kz::CMessageTarget {
  std::vector<WPARAM> ids;
  SpeakingWindow() {
    OnMessage(WM_SPEAKER_NOTIFY, [this](WPARAM w, LPARAM) -> LRESULT {
      ids.push_back(w);
      return 0;
    });
  }
};

// Sound arrives in real time: the guard grows with the length asked for.
bool WaitForSamples(Tape& tape, std::size_t n) {
  QElapsedTimer t;
  t.start();
  const qint64 limitMs = 10000 + static_cast<qint64>(n / 16);
  while (tape.Size() < n) {
    if (t.elapsed() > limitMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// The tone's standing over four consecutive windows of about a second at the
// end of the tape, as the second best of them. A fault of the sound path
// spoils every window; a thread of a heavily loaded machine held up for a
// tenth of a second is concealed, and spoils at most the window it falls in.
constexpr std::size_t kToneWindows = 4;
double SteadyToneDb(const std::vector<std::int16_t>& samples, double hz, const std::vector<double>& also = {}) {
  constexpr std::size_t kWindow = 16384;
  if (samples.size() < kWindow * kToneWindows) return -999;
  std::vector<double> db;
  for (std::size_t w = 0; w < kToneWindows; ++w) {
    const auto end = samples.end() - static_cast<std::ptrdiff_t>(w * kWindow);
    db.push_back(ToneAboveRestDb(std::vector<std::int16_t>(end - kWindow, end), hz, also));
  }
  std::sort(db.begin(), db.end(), std::greater<>());
  return db[1];
}

}  // namespace

// Two participants talk at once, each synthetic microphone with its own
// pitch, echo cancelling on at both. At the listener, the
// talker's tone stands clear of everything else in what is played and in
// what is recorded, whether the listener's microphone is open (his own tone is
// in the recording too, as clean) or muted (the recording still holds what he
// hears).
TEST_F(TransportTest, EachVoiceIsHeardAndRecordedCleanAtTheOther) {
  for (bool muted : {false, true}) {
    SCOPED_TRACE(muted ? "listener muted" : "listener speaking");
    // Each case in a room of its own: the service hands out the same user
    // ids again, and a media ticket of the first pair must not meet the second.
    const DWORD room = muted ? 200 : kRoom;
    Participant a(service, "alice", MEDIA_KIND_AUDIO_VIDEO, room);
    Participant b(service, "bob", MEDIA_KIND_AUDIO_VIDEO, room);
    auto joined = [](IMediaControl* m) { return static_cast<MediaControlImpl*>(m)->Transport().Joined(); };
    ASSERT_TRUE(WaitFor([&] { return joined(a.media) && joined(b.media); }));
    AudioControlImpl* talker = AudioOf(a.media);
    AudioControlImpl* listener = AudioOf(b.media);
    // A steady tone is just what noise suppression removes; the echo
    // cancellers stay on, each with the other's tone as its reference.
    const int off = 0;
    talker->SetParam(AUDIO_PARAM_ANS, &off);
    listener->SetParam(AUDIO_PARAM_ANS, &off);
    const double fa = talker->SyntheticFrequency(), fb = listener->SyntheticFrequency();
    ASSERT_EQ(fa, AudioControlImpl::SyntheticFrequencyFor(a.id));
    ASSERT_GE(std::abs(fa - fb), 100.0);
    if (muted) {
      const int on = 1;
      listener->SetParam(AUDIO_PARAM_CAPTURE_MUTE, &on);
    }
    Tape played;
    listener->SetPlayedObserver([&](const std::int16_t* s, int n) { played.Add(s, n); });
    RecordTape record;
    SpeakingWindow window;
    listener->SetNotifyWindow(window.GetSafeHwnd());
    listener->SetVoiceIncentive(true, b.id);
    for (Participant* p : {&a, &b}) {
      Participant* other = p == &a ? &b : &a;
      ASSERT_EQ(p->media->RecvAudio(other->id, nullptr), 1);
      ASSERT_TRUE(AudioOf(p->media)->OpenPlayer(0));
      ASSERT_TRUE(AudioOf(p->media)->OpenCapture(0));
      p->media->EnableAudioSend(true);
    }
    b.media->SetRecordHandler(true, &record);

    // Echo canceller and noise suppressor settle within seconds: judged on the
    // last four seconds of eight.
    ASSERT_TRUE(WaitForSamples(played, 16000 * 8));
    ASSERT_TRUE(WaitForSamples(record, 16000 * 8));
    const std::vector<std::int16_t> heard = played.Copy(), kept = record.Copy();
    const auto c = listener->ReceiveCounters(a.id);
    SCOPED_TRACE(::testing::Message() << "received " << c.packets << ", late " << c.late << ", concealed "
                                      << c.concealed << ", fec " << c.fec << ", dropped " << c.dropped);
    EXPECT_GE(SteadyToneDb(heard, fa), 30.0) << fa << " Hz played";
    EXPECT_GT(played.Measure(8000).first, 0.05);
    if (muted) {
      EXPECT_GE(SteadyToneDb(kept, fa), 30.0) << fa << " Hz recorded";
    } else {
      EXPECT_GE(SteadyToneDb(kept, fa, {fb}), 30.0) << fa << " Hz recorded";
      EXPECT_GE(SteadyToneDb(kept, fb, {fa}), 30.0) << fb << " Hz, the listener's own, recorded";
    }
    EXPECT_GT(record.Measure(8000).first, 0.05);
    // B hears A speaking; B himself speaks only with his microphone open.
    EXPECT_TRUE(WaitFor([&] { return std::count(window.ids.begin(), window.ids.end(), a.id) > 0; }));
    if (muted) {
      EXPECT_EQ(std::count(window.ids.begin(), window.ids.end(), b.id), 0);
    }

    b.media->SetRecordHandler(false, nullptr);
    listener->SetPlayedObserver({});
    listener->SetNotifyWindow(0);
  }
}

// The talker's capture thread is held up well beyond what its device keeps
// (100 ms), so the microphone loses time. The audio timestamps come from the
// sampling clock: at the listener they jump across the lost time by about as
// much as it was, and over the whole stream they advance as the capture clock
// did, not by the packets' count.
TEST_F(TransportTest, AudioTimestampsShowTheTimeTheMicrophoneLost) {
  Participant a(service, "alice", MEDIA_KIND_AUDIO_VIDEO);
  Participant b(service, "bob", MEDIA_KIND_AUDIO_VIDEO);
  auto joined = [](IMediaControl* m) { return static_cast<MediaControlImpl*>(m)->Transport().Joined(); };
  ASSERT_TRUE(WaitFor([&] { return joined(a.media) && joined(b.media); }));
  AudioControlImpl* talker = AudioOf(a.media);
  std::mutex lock;
  std::map<std::uint16_t, std::uint32_t> received;  // sequence number -> timestamp
  SetReceivedAudioObserver([&](WORD id, const RtpHeader& h) {
    std::lock_guard l(lock);
    if (id == a.id) received[h.seq] = h.timestamp;
  });
  auto count = [&] {
    std::lock_guard l(lock);
    return received.size();
  };
  constexpr auto kStall = std::chrono::milliseconds(400);
  std::atomic<bool> stall{false};
  std::atomic<std::int64_t> stallStart{0}, stallEnd{0};
  talker->SetCaptureObserver([&](const std::int16_t*, int) {
    if (!stall.exchange(false)) return;
    stallStart = std::chrono::steady_clock::now().time_since_epoch().count();
    std::this_thread::sleep_for(kStall);
    stallEnd = std::chrono::steady_clock::now().time_since_epoch().count();
  });
  ASSERT_EQ(b.media->RecvAudio(a.id, nullptr), 1);
  ASSERT_TRUE(talker->OpenCapture(0));
  const auto firstAt = std::chrono::steady_clock::now();
  a.media->EnableAudioSend(true);
  ASSERT_TRUE(WaitFor([&] { return count() >= 50; }));
  stall = true;
  ASSERT_TRUE(WaitFor([&] { return stallEnd != 0; }));
  const std::size_t atStall = count();
  ASSERT_TRUE(WaitFor([&] { return count() >= atStall + 50; }));
  a.media->EnableAudioSend(false);
  const auto lastAt = std::chrono::steady_clock::now();
  talker->SetCaptureObserver({});
  SetReceivedAudioObserver({});

  std::lock_guard l(lock);
  // Sequence numbers start anywhere and may wrap: ordered from the first one received.
  std::vector<std::pair<std::uint16_t, std::uint32_t>> stream(received.begin(), received.end());
  for (std::size_t i = 1; i < stream.size(); ++i)
    if (static_cast<std::uint16_t>(stream[i].first - stream[i - 1].first) > 1000) {
      std::rotate(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(i), stream.end());
      break;
    }
  auto ms = [](std::uint32_t from, std::uint32_t to) { return static_cast<std::int32_t>(to - from) / 48.0; };
  double longest = 0;
  int jumps = 0;
  for (std::size_t i = 1; i < stream.size(); ++i) {
    const double step = ms(stream[i - 1].second, stream[i].second);
    EXPECT_GT(step, 0) << "timestamps run backwards at " << stream[i].first;
    longest = std::max(longest, step);
    if (step > 30) ++jumps;
  }
  // Held up 400 ms: the device kept its last 100 ms at most, and a block was
  // being captured meanwhile; the machine's load may hold it up longer.
  const double held =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::duration(stallEnd - stallStart))
          .count();
  EXPECT_GE(longest, held - 100 - 20) << "held up " << held << " ms";
  EXPECT_GE(jumps, 1);
  // The packets count for less than the time the stream lasted; the timestamps do not.
  const double span = ms(stream.front().second, stream.back().second);
  const double wall = std::chrono::duration<double, std::milli>(lastAt - firstAt).count();
  EXPECT_GE(span, 20.0 * static_cast<double>(stream.size() - 1) + held - 100 - 20);
  EXPECT_LE(span, wall + 20);  // the first frame may start a block before sending was switched on
}

TEST_F(TransportTest, EchoCancellingLowersThePlayedToneInTheMicrophone) {
  Participant a(service, "alice", MEDIA_KIND_AUDIO_VIDEO);
  Participant b(service, "bob", MEDIA_KIND_AUDIO_VIDEO);
  auto joined = [](IMediaControl* m) { return static_cast<MediaControlImpl*>(m)->Transport().Joined(); };
  ASSERT_TRUE(WaitFor([&] { return joined(a.media) && joined(b.media); }));
  // B talks; A hears it, and A's speaker comes back into A's silent microphone.
  AudioControlImpl* talker = AudioOf(b.media);
  AudioControlImpl* echoing = AudioOf(a.media);
  const int off = 0, on = 1;
  talker->SetParam(AUDIO_PARAM_ANS, &off);
  for (int id : {AUDIO_PARAM_ANS, AUDIO_PARAM_AGC, AUDIO_PARAM_AEC}) echoing->SetParam(id, &off);
  echoing->SetSyntheticTone(0);
  echoing->SetSyntheticEcho(60, 0.5);
  Tape mic;
  echoing->SetCaptureObserver([&](const std::int16_t* s, int n) { mic.Add(s, n); });
  ASSERT_EQ(a.media->RecvAudio(b.id, nullptr), 1);
  ASSERT_TRUE(echoing->OpenPlayer(0));
  ASSERT_TRUE(echoing->OpenCapture(0));
  ASSERT_TRUE(talker->OpenCapture(0));
  b.media->EnableAudioSend(true);

  ASSERT_TRUE(WaitForSamples(mic, 24000));
  const double echoRms = mic.Measure(8000).first;
  EXPECT_GT(echoRms, 0.03);  // the echo is there
  echoing->SetParam(AUDIO_PARAM_AEC, &on);
  mic.Clear();
  // The canceller adapts within seconds; measured over the last one.
  ASSERT_TRUE(WaitForSamples(mic, 16000 * 5));
  const double cancelledRms = mic.Measure(16000).first;
  EXPECT_LT(cancelledRms, echoRms * 0.3) << echoRms << " -> " << cancelledRms;
  echoing->SetCaptureObserver({});
}

// Runs the event loop for ms milliseconds.
void Pump(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// A presenter shares a file on his channel 7 through the relay: the other
// participant sees its pictures and hears its sound (the sharer's microphone
// stays out, as he does not hold the floor); the pictures stop while paused
// and come again from the sought position; at the end the sharer is told and
// the file rewinds and pauses.
TEST_F(TransportTest, SharedFileIsSeenAndHeardAtTheOther) {
  QTemporaryDir dir;
  const QString clip = dir.filePath("clip.mp4");
  ASSERT_TRUE(MakeClip(clip, 10));
  Participant a(service, "presenter", MEDIA_KIND_AUDIO_VIDEO);
  Participant b(service, "viewer", MEDIA_KIND_AUDIO_VIDEO);
  IMediaControl* a7 = CreateMediaControl(MEDIA_KIND_VIDEO);
  RecordingHandler a7Handler;
  a7->SetMediaHandler(&a7Handler);
  a7->Connect(static_cast<WORD>(a.id + 7), "127.0.0.1", service.Port(), 0, static_cast<int>(kRoom));
  auto joined = [](IMediaControl* m) { return static_cast<MediaControlImpl*>(m)->Transport().Joined(); };
  ASSERT_TRUE(WaitFor([&] { return joined(a.media) && joined(b.media) && joined(a7); }));
  Tile tile;
  ASSERT_EQ(b.media->RecvVideo(static_cast<WORD>(a.id + 7), 0, nullptr, tile.GetSafeHwnd(), 0x9D00), 1);
  // The viewer listens; the sharer's microphone (a 440 Hz tone) is open.
  AudioControlImpl* sharerAudio = AudioOf(a.media);
  AudioControlImpl* listener = AudioOf(b.media);
  const int off = 0;
  for (int id : {AUDIO_PARAM_ANS, AUDIO_PARAM_AGC}) sharerAudio->SetParam(id, &off);
  Tape speaker;
  SetSyntheticSpeakerObserver([&](const std::int16_t* s, int n) { speaker.Add(s, n); });
  ASSERT_EQ(b.media->RecvAudio(a.id, nullptr), 1);
  ASSERT_TRUE(listener->OpenPlayer(0));
  ASSERT_TRUE(sharerAudio->OpenCapture(0));
  // The sharer does not hold the floor: his file is heard all the same, his
  // microphone not (the pitch heard is the file's alone).
  a.media->EnableAudioSend(false);

  struct Player : kz::CMessageTarget {
    std::vector<WPARAM> notices;
    Player() {
      OnMessage(2030, [this](WPARAM w, LPARAM) -> LRESULT {
        notices.push_back(w);
        return 0;
      });
    }
  } player;
  IVideoLocalControl* share = a7->GetVideoLocalControl();
  MediaSource src;
  src.SetPath(clip);
  src.SetNotify(player.GetSafeHwnd(), 2030);
  ASSERT_EQ(share->StartSourceEncode(7, 0, 0, 15, 75, 300, 85, 300, 0, 320, 240, src.bytes), 1);
  auto control = [&](int command) { return share->PlayControl(src.bytes + 512, command); };
  std::mutex sentLock;
  std::set<int> sent;  // frame indexes
  const WORD shareId = static_cast<WORD>(a.id + 7);
  SetEncodedObserver([&](WORD id, const EncodedPacket& p) {
    std::lock_guard l(sentLock);
    if (id == shareId) sent.insert(static_cast<int>(p.frameIndex));
  });
  auto sentCount = [&] {
    std::lock_guard l(sentLock);
    return static_cast<int>(sent.size());
  };
  src.SetPlay(1);
  control(MEDIA_PLAY_APPLY);
  ASSERT_TRUE(WaitFor([&] { return tile.presented >= 5; }));
  EXPECT_EQ(tile.firstSize, (240 << 16) | 320);
  ASSERT_TRUE(WaitFor([&] { return speaker.Measure(1600).first > 0.05; }));
  ASSERT_TRUE(WaitForSamples(speaker, speaker.Size() + 4000));
  auto [rms, pitch] = speaker.Measure(3200);
  EXPECT_GT(rms, 0.05);
  EXPECT_NEAR(pitch, 1000, 40);

  // Paused: the sharer stops sending pictures (the one being encoded may still
  // go). Counted where they leave, not where they arrive: how many are still
  // on their way to the viewer depends on the machine's load.
  src.SetPlay(0);
  control(MEDIA_PLAY_APPLY);
  const int sentAtPause = sentCount();
  EXPECT_GE(sentAtPause, 5);
  Pump(500);
  EXPECT_LE(sentCount() - sentAtPause, 1);
  SetEncodedObserver({});  // before the counters it writes go
  const int paused = tile.presented;
  // Sought to 8 s and played: pictures again, from there on.
  double at = 8.0;
  std::memcpy(src.bytes + 608, &at, 8);
  control(MEDIA_PLAY_SEEK);
  src.SetPlay(1);
  control(MEDIA_PLAY_APPLY);
  ASSERT_TRUE(WaitFor([&] { return tile.presented >= paused + 3; }));
  ASSERT_TRUE(control(MEDIA_PLAY_QUERY));
  EXPECT_GE(src.Position(), 7.0);
  // The end: the sharer is told, the file is back at 0 and paused.
  ASSERT_TRUE(WaitFor([&] { return !player.notices.empty(); }));
  EXPECT_EQ(player.notices.front(), 1u);
  control(MEDIA_PLAY_QUERY);
  EXPECT_EQ(src.Position(), 0.0);
  share->StopSource();
  SetSyntheticSpeakerObserver({});
  DestroyMediaControl(a7);
}
