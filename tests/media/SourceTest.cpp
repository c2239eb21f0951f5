// Outside sources of a channel: a media file encoded on channel 7, and a real
// V4L2 camera when the machine offers a v4l2loopback device.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "MediaClips.h"
#include "MediaTestUtil.h"
#include "components/media/EngineHooks.h"
#include "components/media/FileAudioMix.h"
#include "components/media/H264Encoder.h"
#include "components/media/MediaEngine.h"
#include "components/media/MediaFileSource.h"
#include "components/media/SyntheticCamera.h"
#include "components/media/SyntheticDevices.h"
#include "platform/core/MessageTarget.h"

using namespace kz::media;

TEST(MediaSource, FileOnChannelSevenPlaysToItsEndAndRewinds) {
  QTemporaryDir dir;
  QString clip = dir.filePath("clip.h264");
  ASSERT_TRUE(WriteTestClip(clip, 30));
  std::atomic<int> packets{0};
  SetEncodedObserver([&](WORD, const EncodedPacket&) { ++packets; });
  IMediaControl* media = CreateMediaControl(MEDIA_KIND_VIDEO);
  IVideoLocalControl* ctrl = media->GetVideoLocalControl();

  MediaSource missing;
  missing.SetPath(dir.filePath("none.mp4"));
  EXPECT_EQ(ctrl->StartSourceEncode(7, 0, 0, 15, 75, 300, 85, 300, 0, 320, 240, missing.bytes), 0);
  EXPECT_EQ(ctrl->PlayControl(missing.bytes + 512, MEDIA_PLAY_QUERY), 0);

  // The media window: told of the end of the file with wParam 1.
  struct Player : kz::CMessageTarget {
    std::vector<WPARAM> notices;
    Player() {
      OnMessage(2030, [this](WPARAM w, LPARAM) -> LRESULT {
        notices.push_back(w);
        return 0;
      });
    }
  } player;
  MediaSource src;
  src.SetPath(clip);
  src.SetNotify(player.GetSafeHwnd(), 2030);
  ASSERT_EQ(ctrl->StartSourceEncode(7, 0, 0, 15, 75, 300, 85, 300, 0, 320, 240, src.bytes), 1);
  src.SetPlay(1);
  ASSERT_EQ(ctrl->PlayControl(src.bytes + 512, MEDIA_PLAY_APPLY), 1);
  auto query = [&] { return ctrl->PlayControl(src.bytes + 512, MEDIA_PLAY_QUERY) == 1; };
  ASSERT_TRUE(WaitFor([&] { return query() && src.Position() > 0.5; }));
  // At the end the position goes back to the start (and playback pauses).
  ASSERT_TRUE(WaitFor([&] { return packets >= 29 && query() && src.Position() == 0.0; }));
  ASSERT_TRUE(WaitFor([&] { return !player.notices.empty(); }));
  EXPECT_EQ(player.notices, std::vector<WPARAM>{1});
  // The same record again changes only the bit rate.
  EXPECT_EQ(ctrl->StartSourceEncode(7, 0, 0, 15, 75, 500, 85, 500, 0, 320, 240, src.bytes), 1);
  // Another file replaces it (it does not keep playing the first one).
  const QString wav = dir.filePath("tone.wav");
  ASSERT_TRUE(WriteToneWav(wav, 2));
  MediaSource other;
  other.SetPath(wav);
  ASSERT_EQ(ctrl->StartSourceEncode(7, 0, 0, 15, 75, 300, 85, 300, 0, 320, 240, other.bytes), 1);
  ASSERT_EQ(ctrl->PlayControl(other.bytes + 512, MEDIA_PLAY_QUERY), 1);
  double length;
  std::memcpy(&length, other.bytes + 520, 8);
  EXPECT_NEAR(length, 2.0, 0.05);
  ctrl->StopSource();
  EXPECT_EQ(ctrl->PlayControl(src.bytes + 512, MEDIA_PLAY_QUERY), 0);
  DestroyMediaControl(media);
  SetEncodedObserver({});
}

// A paused file shows the picture where it stands: at the start, and again
// after a seek while paused; the position does not move meanwhile.
TEST(MediaSource, PausedFileShowsThePictureWhereItStands) {
  QTemporaryDir dir;
  QString clip = dir.filePath("clip.mp4");
  ASSERT_TRUE(MakeClip(clip, 3));
  std::atomic<int> packets{0};
  SetEncodedObserver([&](WORD, const EncodedPacket&) { ++packets; });
  IMediaControl* media = CreateMediaControl(MEDIA_KIND_VIDEO);
  IVideoLocalControl* ctrl = media->GetVideoLocalControl();
  MediaSource src;
  src.SetPath(clip);
  ASSERT_EQ(ctrl->StartSourceEncode(7, 0, 0, 15, 75, 300, 85, 300, 0, 320, 240, src.bytes), 1);
  ASSERT_TRUE(WaitFor([&] { return packets >= 1; }));
  src.SetPosition(1.0);
  ASSERT_EQ(ctrl->PlayControl(src.bytes + 512, MEDIA_PLAY_SEEK), 1);
  ASSERT_TRUE(WaitFor([&] { return packets >= 2; }));
  ASSERT_EQ(ctrl->PlayControl(src.bytes + 512, MEDIA_PLAY_QUERY), 1);
  EXPECT_DOUBLE_EQ(src.Position(), 1.0);
  DestroyMediaControl(media);
  SetEncodedObserver({});
}

// A camera held up (here by its receiver, on a busy machine by the scheduler)
// loses the pictures it missed, as a device does, and goes on at its pace: it
// must not deliver the backlog back to back, which on a machine too busy to
// keep up would never end.
TEST(MediaSource, SyntheticCameraHeldUpLosesTheMissedPicturesInsteadOfCatchingUp) {
  SyntheticCamera camera("held up");
  std::mutex lock;
  std::condition_variable arrived;
  std::vector<std::int64_t> indices;
  ASSERT_TRUE(camera.Start(64, 48, 30, [&](const FramePtr& f) {
    {
      std::lock_guard l(lock);
      indices.push_back(f->index);
    }
    arrived.notify_all();
    // The first picture is held for ten of the camera's periods.
    if (f->index == 0) std::this_thread::sleep_for(std::chrono::milliseconds(334));
  }));
  {
    std::unique_lock l(lock);
    ASSERT_TRUE(arrived.wait_for(l, std::chrono::seconds(30), [&] { return indices.size() >= 2; }));
  }
  camera.Stop();
  // The picture after the hold is the one due when it ended, ten periods on.
  EXPECT_EQ(indices[0], 0);
  EXPECT_GE(indices[1], 10);
}

// Only where the machine offers v4l2loopback: frames written to its output side
// must come out of the engine's V4L2 capture, encoded.
TEST(MediaSource, V4l2LoopbackCameraIsCaptured) {
  QString node;
  for (const QString& n : QDir("/dev").entryList({"video*"}, QDir::System)) {
    int fd = ::open(QFile::encodeName("/dev/" + n).constData(), O_RDWR | O_NONBLOCK);
    if (fd < 0) continue;
    v4l2_capability cap{};
    if (ioctl(fd, VIDIOC_QUERYCAP, &cap) == 0 &&
        std::strstr(reinterpret_cast<char*>(cap.driver), "v4l2 loopback"))
      node = "/dev/" + n;
    ::close(fd);
    if (!node.isEmpty()) break;
  }
  if (node.isEmpty()) GTEST_SKIP() << "no v4l2loopback device on this machine";

  int out = ::open(QFile::encodeName(node).constData(), O_RDWR);
  ASSERT_GE(out, 0);
  v4l2_format fmt{};
  fmt.type = V4L2_BUF_TYPE_VIDEO_OUTPUT;
  fmt.fmt.pix.width = 640;
  fmt.fmt.pix.height = 480;
  fmt.fmt.pix.pixelformat = V4L2_PIX_FMT_YUYV;
  fmt.fmt.pix.field = V4L2_FIELD_NONE;
  fmt.fmt.pix.bytesperline = 640 * 2;
  fmt.fmt.pix.sizeimage = 640 * 480 * 2;
  ASSERT_EQ(ioctl(out, VIDIOC_S_FMT, &fmt), 0);
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    std::vector<unsigned char> frame(640 * 480 * 2);
    for (int i = 0; !stop; ++i) {
      for (size_t k = 0; k < frame.size(); k += 2) {
        frame[k] = static_cast<unsigned char>(i * 4 + k / 1280);
        frame[k + 1] = 128;
      }
      if (::write(out, frame.data(), frame.size()) < 0) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(66));
    }
  });

  SetDeviceSource(DeviceSource::Real);
  std::vector<ST_CAMERA_DEVICE> cams;
  GetCameraList(&cams);
  QString path;
  for (const auto& c : cams)
    if (QFileInfo(c.strPath).canonicalFilePath() == node) path = c.strPath;
  std::atomic<int> packets{0};
  SetEncodedObserver([&](WORD, const EncodedPacket&) { ++packets; });
  IMediaControl* media = CreateMediaControl(MEDIA_KIND_VIDEO);
  int started = path.isEmpty() ? 0
                               : media->GetVideoLocalControl()->StartCapture(0, 1, 15, 75, 300, 85, 300, 0,
                                                                             path, 320, 240, 0);
  bool got = started && WaitFor([&] { return packets >= 5; });
  DestroyMediaControl(media);
  SetEncodedObserver({});
  SetDeviceSource(DeviceSource::Synthetic);
  stop = true;
  writer.join();
  ::close(out);
  ASSERT_FALSE(path.isEmpty());
  EXPECT_TRUE(started);
  EXPECT_TRUE(got);
}

// The file's thread and the capture thread use the mix; one of them still
// running while the process exits must not find it destroyed.
TEST(MediaSource, FileSoundMixOutlivesTheExitOfTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::atomic<bool> mixing{false};
        std::thread([&mixing] {
          std::int16_t block[160] = {};
          for (;;) {
            FileAudioMix::Instance().Push(block, 160);
            FileAudioMix::Instance().MixInto(block, 160);
            mixing = true;
          }
        }).detach();
        while (!mixing) std::this_thread::yield();
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

// The sound of a shared file reaches the meeting's mix at 16 kHz mono, paced
// by its timestamps, and at the volume the player sets.
TEST(MediaSource, FileSoundGoesIntoTheMeetingMixAtItsVolume) {
  QTemporaryDir dir;
  const QString wav = dir.filePath("tone.wav");
  ASSERT_TRUE(WriteToneWav(wav, 0.6));
  FileAudioMix& mix = FileAudioMix::Instance();
  mix.Clear();
  mix.SetVolume(0);
  auto src = MediaFileSource::Open(wav);
  ASSERT_TRUE(src);
  EXPECT_NEAR(src->Duration(), 0.6, 0.05);
  std::atomic<bool> ended{false};
  // No pictures in the file: one black picture, so no window keeps an older one.
  std::atomic<int> pictures{0};
  std::atomic<int> luma{-1};
  src->Start(
      320, 240,
      [&](const FramePtr& f) {
        luma = f->Y()[f->width * f->height / 2];
        ++pictures;
      },
      [&] { ended = true; });
  src->SetPlaying(true);
  std::vector<std::int16_t> heard;
  ASSERT_TRUE(WaitFor([&] {
    std::int16_t block[320] = {};
    int n = mix.MixInto(block, 320);
    heard.insert(heard.end(), block, block + n);
    return ended.load() && !mix.HasPending();
  }));
  EXPECT_EQ(pictures, 1);
  EXPECT_EQ(luma, 16);
  // 0.6 s at 16 kHz, give or take the resampler's delay.
  EXPECT_NEAR(static_cast<double>(heard.size()), 9600, 400);
  int crossings = 0, peak = 0;
  for (std::size_t i = 1000; i < heard.size(); ++i) {
    crossings += (heard[i - 1] < 0) != (heard[i] < 0);
    peak = std::max(peak, std::abs(static_cast<int>(heard[i])));
  }
  const double seconds = (heard.size() - 1000) / 16000.0;
  EXPECT_NEAR(crossings / seconds / 2, 1000, 30);  // still a 1 kHz tone
  EXPECT_GT(peak, 9000);

  // Quieter, then silent; mixing adds to what the microphone had.
  std::int16_t loud[4] = {100, 100, 100, 100};
  const std::int16_t tone[4] = {10000, -10000, 10000, -10000};
  mix.SetVolume(-2000);  // -20 dB: a tenth
  mix.Push(tone, 4);
  EXPECT_EQ(mix.MixInto(loud, 4), 4);
  EXPECT_EQ(loud[0], 1100);
  EXPECT_EQ(loud[1], -900);
  mix.SetVolume(-10000);
  mix.Push(tone, 4);
  std::int16_t quiet[4] = {};
  mix.MixInto(quiet, 4);
  EXPECT_EQ(quiet[0], 0);
  // A capture that stalls cannot make the file's sound pile up.
  std::vector<std::int16_t> lots(FileAudioMix::kMaxPending + 5000, 1);
  mix.Push(lots.data(), static_cast<int>(lots.size()));
  std::vector<std::int16_t> drained(lots.size());
  EXPECT_EQ(mix.MixInto(drained.data(), static_cast<int>(drained.size())),
            static_cast<int>(FileAudioMix::kMaxPending));
  src->Stop();
  mix.SetVolume(0);
}

namespace {

// Pictures of the counting clip as the source hands them out, by number.
struct CountedPictures {
  std::mutex lock;
  std::vector<int> numbers;
  void Add(const FramePtr& f) {
    const int luma = f->Y()[f->width * (f->height / 2) + f->width / 2];
    std::lock_guard guard(lock);
    numbers.push_back(static_cast<int>(std::lround((luma - CountingLuma(0)) / 2.0)));
  }
  std::size_t Count() {
    std::lock_guard guard(lock);
    return numbers.size();
  }
  std::vector<int> Since(std::size_t from) {
    std::lock_guard guard(lock);
    return {numbers.begin() + static_cast<std::ptrdiff_t>(std::min(from, numbers.size())), numbers.end()};
  }
};

}  // namespace

// A seek while paused shows the picture at the place sought, not the key
// frame before it; played from there, the file goes on from that picture at
// its pace (no burst of the pictures between the key frame and the place).
TEST(MediaSource, SeekWhilePausedShowsThePlaceAndPlayGoesOnFromIt) {
  QTemporaryDir dir;
  const QString clip = dir.filePath("counting.mp4");
  ASSERT_TRUE(MakeCountingClip(clip, 8));
  auto src = MediaFileSource::Open(clip);
  ASSERT_TRUE(src);
  CountedPictures pictures;
  src->Start(320, 240, [&](const FramePtr& f) { pictures.Add(f); });
  ASSERT_TRUE(WaitFor([&] { return pictures.Count() >= 1; }));
  EXPECT_EQ(pictures.Since(0), std::vector<int>{0});
  struct Case {
    double seconds;
    int picture;  // its number
  } const cases[] = {
      {4.5, 45},  // between two key frames (3 s and 6 s)
      {6.0, 60},  // on a key frame
      {2.0, 20},  // backwards
      {7.4, 74},  // near the end
      {0.0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    const std::size_t before = pictures.Count();
    src->Seek(c.seconds);
    ASSERT_TRUE(WaitFor([&] { return pictures.Count() > before; }));
    EXPECT_EQ(pictures.Since(before), std::vector<int>{c.picture});
    EXPECT_DOUBLE_EQ(src->Position(), c.seconds);
  }
  // Play from 4.5 s: the next pictures count on from 45.
  const std::size_t before = pictures.Count();
  src->Seek(4.5);
  ASSERT_TRUE(WaitFor([&] { return pictures.Count() > before; }));
  const std::size_t playedFrom = pictures.Count();
  src->SetPlaying(true);
  ASSERT_TRUE(WaitFor([&] { return pictures.Count() >= playedFrom + 5; }));
  src->SetPlaying(false);
  const std::vector<int> played = pictures.Since(playedFrom);
  ASSERT_GE(played.size(), 5u);
  for (std::size_t i = 0; i < 5; ++i)
    EXPECT_EQ(played[i], 45 + static_cast<int>(i)) << "picture " << i << " played";
  src->Stop();
}

// A pause silences the file at once: its sound already decoded and waiting
// for the microphone's blocks is dropped, and none follows while paused.
TEST(MediaSource, PauseSilencesTheFileAtOnce) {
  QTemporaryDir dir;
  const QString wav = dir.filePath("tone.wav");
  ASSERT_TRUE(WriteToneWav(wav, 5));
  FileAudioMix& mix = FileAudioMix::Instance();
  mix.Clear();
  auto src = MediaFileSource::Open(wav);
  ASSERT_TRUE(src);
  src->Start(320, 240, [](const FramePtr&) {});
  src->SetPlaying(true);
  // Nobody takes the sound (a microphone held up): it waits.
  ASSERT_TRUE(WaitFor([&] { return mix.HasPending(); }));
  src->SetPlaying(false);
  EXPECT_FALSE(mix.HasPending());
  // Whatever the source was doing when paused, no sound of the file comes after.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(mix.HasPending());
  src->Stop();
}
