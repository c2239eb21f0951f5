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
#include <cstring>
#include <thread>

#include "MediaTestUtil.h"
#include "components/media/EngineHooks.h"
#include "components/media/H264Encoder.h"
#include "components/media/MediaEngine.h"
#include "components/media/SyntheticCamera.h"
#include "components/media/SyntheticDevices.h"
#include "platform/core/MessageTarget.h"

using namespace kz::media;

namespace {

// ST_MEDIA_SOURCE as the media window fills it: the path at 0, the play block at 512.
struct MediaSource {
  BYTE bytes[624] = {};
  void SetPath(const QString& path) { std::memcpy(bytes, path.utf16(), path.size() * 2); }
  void SetPlay(int play) { std::memcpy(bytes + 604, &play, 4); }
  void SetNotify(HWND32 hwnd, UINT msg) {
    std::memcpy(bytes + 512, &hwnd, 4);
    std::memcpy(bytes + 516, &msg, 4);
  }
  double Position() const {
    double d;
    std::memcpy(&d, bytes + 608, 8);
    return d;
  }
};

// Writes a short H.264 elementary stream of the test pattern.
bool WriteTestClip(const QString& path, int frames) {
  H264Encoder enc;
  if (!enc.Open({320, 240, 15, 300, 0, 15})) return false;
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly)) return false;
  for (int i = 0; i < frames; ++i) {
    auto frame = VideoFrame::MakeI420(320, 240);
    DrawTestPattern(*frame, i);
    for (const auto& p : enc.Encode(*frame))
      f.write(reinterpret_cast<const char*>(p.data.data()), p.data.size());
  }
  return true;
}

}  // namespace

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
  ctrl->StopSource();
  EXPECT_EQ(ctrl->PlayControl(src.bytes + 512, MEDIA_PLAY_QUERY), 0);
  DestroyMediaControl(media);
  SetEncodedObserver({});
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
