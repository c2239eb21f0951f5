// Whole recordings on a private Xvfb screen with a tone as the meeting's
// sound: the MP4 has both streams, lasts as long as the recording ran and
// starts sound and picture together; the fallbacks, a failing disk and a
// recording killed mid-way.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <sstream>
#include <thread>

#include "RecordingFixtures.h"
#include "components/media/RealTime.h"
#include "recording/MuxerLaunch.h"
#include "recording/RecordFinisher.h"
#include "recording/RecordManager.h"
#include "recording/RecordRules.h"
#include "recording/ScreenCapture2020.h"

using namespace kz::rectest;
using namespace kz::recording;
using Clock = std::chrono::steady_clock;

extern char** environ;

namespace {

// The engine's side: 20 ms blocks of tone at the microphone's pace.
class ToneFeeder {
 public:
  explicit ToneFeeder(IRecordHandler* sink, unsigned block = 640) {
    m_thread = std::thread([this, sink, block] {
      unsigned n = 0;
      auto next = Clock::now();
      while (!m_stop) {
        const auto pcm = Tone(block / 2, n);
        sink->OnAudioData(0, pcm.data(), static_cast<int>(pcm.size()));
        n += block / 2;
        next += std::chrono::microseconds(block / 2 * 1000000 / 16000);
        std::this_thread::sleep_until(next);
      }
    });
  }
  ~ToneFeeder() {
    m_stop = true;
    m_thread.join();
  }

 private:
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

RecordSettings SettingsFor(const XvfbScreen& screen) {
  RecordSettings s;
  s.target.display = screen.display();
  return s;  // processor unknown: 10 frames/s at 512 kbit/s
}

std::string Mp4In(const std::string& dir) {
  return dir + "/" + RecordStem(std::time(nullptr)) + ".mp4";
}

struct RecorderCase {
  const char* name;
  bool component;
  double seconds;
  unsigned audioBlock;  // bytes the engine hands over at a time
};

class Recorder : public ::testing::TestWithParam<RecorderCase> {};

TEST_P(Recorder, Mp4HasBothStreamsForTheWallTime) {
  const RecorderCase c = GetParam();
  XvfbScreen screen;
  ASSERT_TRUE(screen.ok());
  const std::string dir = MakeTempDir();
  const std::string mp4 = Mp4In(dir);
  std::atomic<int> faults{0};
  double wall = 0;       // from the start's return to the stop
  double startTime = 0;  // how long the start took (the clock starts inside it)
  {
    CRecordManager rec;
    RecordSettings settings = SettingsFor(screen);
    settings.useComponent = c.component;
    const auto before = Clock::now();
    ASSERT_TRUE(rec.Start(mp4, settings, [&](RecordFault) { ++faults; }));
    const auto t0 = Clock::now();
    EXPECT_EQ(rec.UsedComponentCapture(), c.component);
    EXPECT_EQ(rec.UsedGrab(), !c.component);
    {
      ToneFeeder feeder(&rec, c.audioBlock);
      std::this_thread::sleep_for(std::chrono::duration<double>(c.seconds));
      rec.Halt();
      wall = std::chrono::duration<double>(Clock::now() - t0).count();
      startTime = std::chrono::duration<double>(t0 - before).count();
    }
    rec.Stop();
  }
  EXPECT_EQ(faults, 0);
  const RecordPaths p = PathsForMp4(mp4);
  ASSERT_EQ(RunMuxer(BinDir() + "/RORO4Dizaz", {p.h264, p.aac, p.mp4, p.vtimestamp}), kMuxOk);
  const MediaInfo info = Probe(mp4);
  ASSERT_TRUE(info.opened);
  const StreamInfo* v = info.Find("h264");
  const StreamInfo* a = info.Find("aac");
  ASSERT_TRUE(v && a);
  EXPECT_EQ(v->width, 640);
  EXPECT_EQ(v->height, 360);
  // Within a frame (100 ms at 10 frames/s) of the time it ran, plus a frame
  // for the capture thread's scheduling on a loaded machine.
  EXPECT_NEAR(v->duration, wall, 0.1 + 0.1 + startTime);
  // Sound comes in AAC frames of 64 ms; the last one is padded.
  EXPECT_NEAR(a->duration - 0.064, wall, 0.1 + 0.064 + startTime);
  // Sound (after the encoder's priming) and picture both start at zero.
  EXPECT_NEAR(a->start + 0.064, v->start, 0.001);
  // Late frames are skipped, not bunched; most are there.
  EXPECT_GE(v->packets, static_cast<std::int64_t>(wall * 10) / 2);
  RemoveTree(dir);
}

INSTANTIATE_TEST_SUITE_P(Recording, Recorder,
                         ::testing::Values(RecorderCase{"component_capture", true, 5.0, 640},
                                           RecorderCase{"grab_with_pointer", false, 2.0, 640},
                                           RecorderCase{"odd_audio_blocks", true, 2.0, 1000}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RecordCapture2020, HdEncoderRefusedFallsBackToThePlainOne) {
  XvfbScreen screen;
  ASSERT_TRUE(screen.ok());
  const std::string dir = MakeTempDir();
  SetEncoderGate([](int type) { return type != kEncoderHD; });
  CRunEvent run;
  CRecordCapture2020 cap(&run, SettingsFor(screen).target, {}, nullptr);
  ASSERT_TRUE(cap.Start(dir + "/x.h264", 512000, 10, 1920, 1080));
  SetEncoderGate(nullptr);
  EXPECT_EQ(cap.EncoderType(), kEncoderPlain);
  EXPECT_EQ(cap.BitRate(), 768000);
  EXPECT_EQ(cap.FrameRate(), 8);
  run.Set();
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  cap.Stop();
  EXPECT_GT(cap.FramesWritten(), 0u);
  // Neither kind: the start fails and says so; Stop after it is safe.
  SetEncoderGate([](int) { return false; });
  CRecordCapture2020 none(&run, SettingsFor(screen).target, {}, nullptr);
  EXPECT_FALSE(none.Start(dir + "/y.h264", 512000, 10, 1920, 1080));
  none.Stop();
  CRecordCapture grab(screen.display(), {}, nullptr);
  EXPECT_FALSE(grab.Start(dir + "/z.h264", 512000, 10, 1920, 1080));
  grab.Stop();
  SetEncoderGate(nullptr);
  RemoveTree(dir);
}

TEST(RecordCapture2020, OnlyTheMainWindowIsRecorded) {
  XvfbScreen screen;
  ASSERT_TRUE(screen.ok());
  TestWindow window(screen.display(), 50, 40, 300, 203);
  ASSERT_NE(window.id(), 0u);
  const std::string dir = MakeTempDir();
  CRunEvent run;
  ScreenTarget target = SettingsFor(screen).target;
  target.window = window.id();
  CRecordCapture2020 cap(&run, target, {true, true}, nullptr);
  ASSERT_TRUE(cap.Start(dir + "/w.h264", 512000, 10, 1920, 1080));
  EXPECT_EQ(cap.Width(), 296);  // cut to multiples of 8
  EXPECT_EQ(cap.Height(), 200);
  run.Set();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  cap.Stop();
  EXPECT_GT(cap.FramesWritten(), 0u);
  RemoveTree(dir);
}

// The capture never waits for the encoder: while the encoder is held up the
// capture goes on. A short hold-up (a busy machine) costs no picture, the
// pictures taken meanwhile wait and are all written in order; a hold-up
// longer than the pictures can wait makes it skip frames. Each frame time
// gives a written frame or a skipped one, and every written frame carries
// the time its own picture was read from the screen.
TEST(RecordCapture2020, TheEncoderHeldUpLosesNoPictureUntilAllPicturesWait) {
  XvfbScreen screen;
  ASSERT_TRUE(screen.ok());
  struct Case {
    const char* what;
    bool beyondTheQueue;  // held for more pictures than can wait
  };
  for (const Case c : {Case{"held for 5 pictures", false}, Case{"held for all pictures and 20 more", true}}) {
    SCOPED_TRACE(c.what);
    const std::string dir = MakeTempDir();
    CRunEvent run;
    CRecordCapture2020 cap(&run, SettingsFor(screen).target, {}, nullptr);
    std::mutex lock;
    std::condition_variable encodedCv;
    std::vector<std::int64_t> takenAt;  // capture times of the encoded pictures
    bool capturedWhileHeld = false;
    std::uint64_t held = 0;
    SetEncodeHook([&](const kz::media::VideoFrame& frame) {
      bool first;
      {
        std::lock_guard g(lock);
        takenAt.push_back(
            std::chrono::duration_cast<std::chrono::nanoseconds>(frame.captured.time_since_epoch()).count());
        first = takenAt.size() == 1;
      }
      encodedCv.notify_all();
      if (!first) return;
      held = c.beyondTheQueue ? cap.MostPictures() + 20 : 5;
      const std::uint64_t until = cap.FramesCaptured() + held;
      const auto deadline = Clock::now() + std::chrono::seconds(60);
      while (cap.FramesCaptured() < until && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      capturedWhileHeld = cap.FramesCaptured() >= until;
    });
    ASSERT_TRUE(cap.Start(dir + "/s.h264", 512000, 20, 1920, 1080));
    run.Set();
    {
      std::unique_lock g(lock);
      encodedCv.wait_for(g, std::chrono::seconds(120), [&] { return takenAt.size() >= 4; });
    }
    cap.Stop();
    SetEncodeHook(nullptr);
    EXPECT_TRUE(capturedWhileHeld);
    if (c.beyondTheQueue) {
      // At most all pictures but the one being encoded wait.
      EXPECT_GE(cap.FramesSkipped(), held - (cap.MostPictures() - 1));
    } else {
      EXPECT_EQ(cap.FramesSkipped(), 0u);
    }
    EXPECT_EQ(cap.FramesCaptured(), cap.FramesWritten() + cap.FramesSkipped());

    std::FILE* f = std::fopen((dir + "/s.vtimestamp").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::vector<std::uint32_t> stamps;
    std::uint8_t b[4];
    while (std::fread(b, 1, 4, f) == 4)
      stamps.push_back(b[0] | b[1] << 8 | b[2] << 16 | static_cast<std::uint32_t>(b[3]) << 24);
    std::fclose(f);
    ASSERT_FALSE(stamps.empty());
    const std::uint32_t units = stamps.front();
    stamps.erase(stamps.begin());
    ASSERT_EQ(stamps.size(), cap.FramesWritten());
    ASSERT_EQ(stamps.size(), takenAt.size());
    ASSERT_GE(stamps.size(), 4u);
    for (std::size_t i = 0; i < stamps.size(); ++i) {
      EXPECT_NEAR(static_cast<double>(stamps[i]), static_cast<double>(takenAt[i] - takenAt[0]) * units / 1e9,
                  1.0)
          << "frame " << i;
      if (i > 0) {
        EXPECT_GT(stamps[i], stamps[i - 1]) << "frame " << i;
      }
    }
    RemoveTree(dir);
  }
}

// Starts a 1080p recording at 15 frames/s into dir and waits (at most a
// minute) until two frames are written.
bool StartAndWaitForTwoFrames(CRecordCapture2020& cap, CRunEvent& run, const std::string& dir) {
  if (!cap.Start(dir + "/s.h264", 512000, 15, 1920, 1080)) return false;
  run.Set();
  const auto deadline = Clock::now() + std::chrono::seconds(60);
  while (cap.FramesWritten() < 2 && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return true;
}

// The caller of Start is the meeting window's thread: the pictures (32 MB at
// 1080p) are made by the recorder's own thread, and
// every one of them is there for the recording.
TEST(RecordCapture2020, ThePicturesAreNotMadeByTheCallerOfStart) {
  XvfbScreen screen;
  ASSERT_TRUE(screen.ok());
  const std::string dir = MakeTempDir();
  CRunEvent run;
  CRecordCapture2020 cap(&run, SettingsFor(screen).target, {}, nullptr);
  ASSERT_TRUE(StartAndWaitForTwoFrames(cap, run, dir));
  cap.Stop();
  EXPECT_GE(cap.FramesWritten(), 2u);
  const std::thread::id madeOn = cap.PicturesMadeOn();
  EXPECT_NE(madeOn, std::thread::id());
  EXPECT_NE(madeOn, std::this_thread::get_id());
  RemoveTree(dir);
}

// A 1080p monitor at the usual rate and at the highest the settings allow:
// the recorder's pictures stay within the byte bound (a second of them was
// 47 MB at 15 frames/s and 187 MB at 60), and it records.
TEST(RecordCapture2020, ItsPicturesAtEveryRateStayWithinTheByteBound) {
  XvfbScreen screen(1920, 1080);
  ASSERT_TRUE(screen.ok());
  for (const int fps : {15, 60}) {
    SCOPED_TRACE(fps);
    const std::string dir = MakeTempDir();
    CRunEvent run;
    CRecordCapture2020 cap(&run, SettingsFor(screen).target, {}, nullptr);
    ASSERT_TRUE(cap.Start(dir + "/s.h264", 512000, fps, 1920, 1080));
    EXPECT_EQ(cap.Width(), 1920);
    EXPECT_EQ(cap.Height(), 1080);
    EXPECT_EQ(cap.FrameRate(), fps);
    EXPECT_LE(cap.MostPictures() * 1920 * 1080 * 3 / 2, kMostPictureBytes);
    run.Set();
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (cap.FramesWritten() < 2 && Clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    cap.Stop();
    EXPECT_GE(cap.FramesWritten(), 2u);
    RemoveTree(dir);
  }
}

// The nice value of the thread named name of this process; 100 when there
// is none.
int NiceOf(const std::string& name) {
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string n;
    std::getline(comm, n);
    if (n != name) continue;
    std::ifstream stat(task.path() / "stat");
    std::string line;
    std::getline(stat, line);
    // Fields after the name in parentheses: state is the 3rd, nice the 19th.
    std::istringstream rest(line.substr(line.rfind(')') + 2));
    std::string field;
    for (int i = 3; i <= 19 && rest >> field; ++i) {
    }
    return std::stoi(field);
  }
  return 100;
}

// The capture and the encoding thread ask for the camera's higher share, so
// that busy processes beside them do not hold the encoder a second behind.
TEST(RecordCapture2020, ItsThreadsAskForAHigherShare) {
  int granted = 0;
  std::thread([&] {
    kz::media::RequestHigherShare("probe");
    granted = getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)));
  }).join();
  if (granted != -10) GTEST_SKIP() << "no higher share for this user";
  XvfbScreen screen;
  ASSERT_TRUE(screen.ok());
  const std::string dir = MakeTempDir();
  CRunEvent run;
  CRecordCapture2020 cap(&run, SettingsFor(screen).target, {}, nullptr);
  ASSERT_TRUE(StartAndWaitForTwoFrames(cap, run, dir));
  const int capture = NiceOf("rec-capture"), encode = NiceOf("rec-encode");
  cap.Stop();
  EXPECT_GE(cap.FramesWritten(), 2u);
  EXPECT_EQ(capture, -10);
  EXPECT_EQ(encode, -10);
  RemoveTree(dir);
}

// Frame times keep their step: a capture woken late takes the pictures due
// meanwhile at once instead of starting its count again from the late one.
TEST(ScreenCapture2020, ALateCaptureTakesThePicturesDueMeanwhile) {
  XvfbScreen screen;
  ASSERT_TRUE(screen.ok());
  CScreenCapture2020 cap;
  ScreenTarget target;
  target.display = screen.display();
  ASSERT_TRUE(cap.Init(target));
  cap.SetOutputSize(cap.SourceWidth(), cap.SourceHeight());
  cap.SetFrameRate(10);
  std::vector<std::uint8_t> picture(static_cast<std::size_t>(cap.SourceWidth()) * cap.SourceHeight() * 3 / 2);
  ASSERT_GT(cap.Capture(picture.data(), 0), 0);
  // Three more frame times (100 ms each) pass before the next call.
  std::this_thread::sleep_for(std::chrono::milliseconds(350));
  int atOnce = 0;
  std::int64_t r = 0;
  while (atOnce < 100 && (r = cap.Capture(picture.data(), 0)) > 0) ++atOnce;
  EXPECT_EQ(r, CScreenCapture2020::kNoFrame);
  EXPECT_GE(atOnce, 3);
}

TEST(RecordCapture2020, NoScreenIsAFailedStart) {
  CRunEvent run;
  ScreenTarget target;
  target.display = ":65000";
  CRecordCapture2020 cap(&run, target, {}, nullptr);
  EXPECT_FALSE(cap.Start("/tmp/never.h264", 512000, 10, 1920, 1080));
  cap.Stop();
  CRecordManager rec;
  RecordSettings s;
  s.target = target;
  const std::string dir = MakeTempDir();
  EXPECT_FALSE(rec.Start(dir + "/Rec_x.mp4", s, nullptr));
  rec.Stop();
  RemoveTree(dir);
}

// The starter sets a recording up on its own thread and hands it back; one
// that cannot start (no X display) and one discarded after its start leave
// no piece behind.
TEST(RecordStarter, SetsUpOffTheCallersThreadAndLeavesNoPieceOfAFailedOrDiscardedStart) {
  XvfbScreen screen;
  ASSERT_TRUE(screen.ok());
  struct Case {
    const char* name;
    std::string display;
    bool runs;
  } cases[] = {{"a display", screen.display(), true}, {"no display", ":65000", false}};
  CRecordStarter starter;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = MakeTempDir();
    const std::string mp4 = dir + "/Rec_start.mp4";
    const RecordPaths p = PathsForMp4(mp4);
    RecordSettings settings;
    settings.target.display = c.display;
    auto box = std::make_shared<std::unique_ptr<CRecordManager>>(std::make_unique<CRecordManager>());
    struct Answer {
      CRecordStarter::ManagerBox manager;
      bool ok;
      long thread;
      std::string name;
    };
    std::promise<Answer> answered;
    starter.Start(box, mp4, settings, nullptr, [&answered](CRecordStarter::ManagerBox m, bool ok) {
      char name[16] = "?";
      ::pthread_getname_np(::pthread_self(), name, sizeof name);
      answered.set_value({std::move(m), ok, static_cast<long>(::syscall(SYS_gettid)), name});
    });
    auto future = answered.get_future();
    ASSERT_EQ(future.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    Answer a = future.get();
    EXPECT_NE(a.thread, static_cast<long>(::syscall(SYS_gettid)));
    EXPECT_EQ(a.name, "kz-recstart");
    EXPECT_EQ(a.ok, c.runs);
    ASSERT_TRUE(a.manager && *a.manager);
    if (c.runs) {
      EXPECT_TRUE(FileExists(p.h264));
      EXPECT_TRUE(FileExists(p.aac));
      starter.Discard(a.manager);
      // Discarded in order behind any later job: one more start's answer
      // comes after it.
      std::promise<void> after;
      starter.Start(nullptr, dir + "/Rec_none.mp4", settings, nullptr,
                    [&after](CRecordStarter::ManagerBox, bool) { after.set_value(); });
      ASSERT_EQ(after.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
      EXPECT_FALSE(*a.manager);
    }
    for (const std::string* f : {&p.h264, &p.aac, &p.vtimestamp}) EXPECT_FALSE(FileExists(*f)) << *f;
    RemoveTree(dir);
  }
}

class FullDisk : public ::testing::TestWithParam<const char*> {};

// A piece that cannot be written stops the recording through its owner.
TEST_P(FullDisk, WriteFailureIsReported) {
  XvfbScreen screen;
  ASSERT_TRUE(screen.ok());
  const std::string dir = MakeTempDir();
  const std::string mp4 = dir + "/Rec_full.mp4";
  const std::string piece = mp4.substr(0, mp4.size() - 4) + GetParam();
  ASSERT_EQ(symlink("/dev/full", piece.c_str()), 0);
  std::atomic<int> writeFaults{0};
  CRecordManager rec;
  rec.Start(mp4, SettingsFor(screen), [&](RecordFault f) {
    if (f == RecordFault::WriteFailed) ++writeFaults;
  });
  {
    ToneFeeder feeder(&rec);
    for (int i = 0; i < 100 && writeFaults == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    rec.Halt();
  }
  rec.Stop();
  EXPECT_EQ(writeFaults, 1);
  RemoveTree(dir);
}

INSTANTIATE_TEST_SUITE_P(Recording, FullDisk, ::testing::Values(".aac", ".h264"),
                         [](const auto& info) { return std::string(info.param + 1); });

TEST(RecordRecovery, KilledRecordingIsMuxedAndARunningOneIsLeftAlone) {
  XvfbScreen screen;
  ASSERT_TRUE(screen.ok());
  const std::string dir = MakeTempDir();
  const std::string mp4 = dir + "/Rec_2026-01-01_000000.mp4";
  const RecordPaths p = PathsForMp4(mp4);
  // The child records (see main.cpp) until it is killed.
  std::vector<std::string> args = {"/proc/self/exe", "--record-child", mp4, screen.display()};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  ASSERT_EQ(posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, argv.data(), environ), 0);
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  while (FileSize(p.vtimestamp) < 4 + 4 * 15 && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_GE(FileSize(p.vtimestamp), 4 + 4 * 15);

  const std::string muxer = BinDir() + "/RORO4Dizaz";
  auto pending = FindUnmuxedRecordings(dir);
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0].mp4, mp4);
  // Still being written: refused, pieces untouched.
  const std::int64_t before = FileSize(p.h264);
  EXPECT_EQ(RunMuxer(muxer, pending[0]), kMuxBusy);
  EXPECT_FALSE(FileExists(mp4));
  EXPECT_GE(FileSize(p.h264), before);

  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  pending = FindUnmuxedRecordings(dir);
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(RunMuxer(muxer, pending[0]), kMuxOk);
  const MediaInfo info = Probe(mp4);
  ASSERT_TRUE(info.opened);
  EXPECT_TRUE(info.Find("h264") && info.Find("aac"));
  EXPECT_GE(info.Find("h264")->packets, 15);
  EXPECT_TRUE(FindUnmuxedRecordings(dir).empty());
  RemoveTree(dir);
}

}  // namespace

// The recording child of the recovery test: records until killed.
int RecordChildMain(const std::string& mp4, const std::string& display) {
  CRecordManager rec;
  RecordSettings s;
  s.target.display = display;
  if (!rec.Start(mp4, s, nullptr)) return 1;
  ToneFeeder feeder(&rec);
  for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}
