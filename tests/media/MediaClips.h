// Media files made by the tests themselves: an H.264 elementary stream of the
// test pattern and a WAV file with a tone.
#pragma once

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "components/media/CameraSource.h"
#include "components/media/H264Encoder.h"
#include "components/media/SyntheticCamera.h"
#include "components/media/VideoFrame.h"
#include "platform/core/WinTypes.h"

namespace kz::media {

// ST_MEDIA_SOURCE as the media window fills it: the path at 0, the play block at 512.
struct MediaSource {
  BYTE bytes[624] = {};
  void SetPath(const QString& path) { std::memcpy(bytes, path.utf16(), path.size() * 2); }
  void SetPlay(int play) { std::memcpy(bytes + 604, &play, 4); }
  void SetNotify(HWND32 hwnd, UINT msg) {
    std::memcpy(bytes + 512, &hwnd, 4);
    std::memcpy(bytes + 516, &msg, 4);
  }
  void SetPosition(double seconds) { std::memcpy(bytes + 608, &seconds, 8); }
  double Position() const {
    double d;
    std::memcpy(&d, bytes + 608, 8);
    return d;
  }
};

// Writes a short H.264 elementary stream of the test pattern.
inline bool WriteTestClip(const QString& path, int frames) {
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

// A 16-bit PCM WAV file: 44.1 kHz stereo, a 1 kHz tone on both channels.
inline bool WriteToneWav(const QString& path, double seconds) {
  const int rate = 44100, frames = static_cast<int>(rate * seconds);
  QByteArray data;
  for (int i = 0; i < frames; ++i) {
    const auto v = static_cast<std::int16_t>(12000 * std::sin(2 * M_PI * 1000 * i / rate));
    for (int ch = 0; ch < 2; ++ch) data.append(reinterpret_cast<const char*>(&v), 2);
  }
  auto u32 = [](QByteArray& b, std::uint32_t v) { b.append(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [](QByteArray& b, std::uint16_t v) { b.append(reinterpret_cast<const char*>(&v), 2); };
  QByteArray f("RIFF");
  u32(f, 36 + data.size());
  f.append("WAVEfmt ");
  u32(f, 16);
  u16(f, 1);
  u16(f, 2);
  u32(f, rate);
  u32(f, rate * 4);
  u16(f, 4);
  u16(f, 16);
  f.append("data");
  u32(f, data.size());
  f.append(data);
  QFile out(path);
  return out.open(QIODevice::WriteOnly) && out.write(f) == f.size();
}

// Runs ffmpeg with args; true when it made its file.
inline bool RunFfmpeg(const QStringList& args) {
  // Started with posix_spawn rather than QProcess: the thread sanitizer's
  // runtime stops the program in the vfork child QProcess makes.
  std::vector<std::string> bytes;
  for (const QString& a : QStringList{"ffmpeg"} + args) bytes.push_back(a.toStdString());
  std::vector<char*> argv;
  for (std::string& b : bytes) argv.push_back(b.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// An MP4 file of one of ffmpeg's generated pictures (H.264 with the given
// encoder options) and a 1 kHz tone (AAC) of seconds.
inline bool MakeGeneratedClip(const QString& path, const QString& picture, int seconds,
                              const QStringList& videoOptions) {
  const QString d = QString::number(seconds);
  QStringList args = {"-v",
                      "error",
                      "-y",
                      "-f",
                      "lavfi",
                      "-i",
                      picture,
                      "-f",
                      "lavfi",
                      "-i",
                      "sine=frequency=1000:sample_rate=44100:duration=" + d,
                      "-c:v",
                      "libx264"};
  args << videoOptions << QStringList{"-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", path};
  return RunFfmpeg(args);
}

// An MP4 file of seconds: the test picture (320 x 240, 15 frames/s, H.264)
// and a 1 kHz tone (AAC), made with ffmpeg's own generators.
inline bool MakeClip(const QString& path, int seconds) {
  return MakeGeneratedClip(path, "testsrc=size=320x240:rate=15:duration=" + QString::number(seconds), seconds,
                           {"-g", "15"});
}

// An MP4 file of seconds whose every picture tells its number: a flat grey of
// luma 16 + 2 x (number), 10 frames/s, a key frame every 3 s (so that most
// places lie between two key frames), with a 1 kHz tone.
constexpr int kCountingRate = 10;
constexpr int kCountingKeyInterval = 30;
inline int CountingLuma(int frame) {
  return 16 + 2 * frame;
}
inline bool MakeCountingClip(const QString& path, int seconds) {
  return MakeGeneratedClip(
      path,
      QString("color=c=black:size=320x240:rate=%1:duration=%2,geq=lum=16+2*N:cb=128:cr=128")
          .arg(kCountingRate)
          .arg(seconds),
      seconds, {"-crf", "4", "-g", QString::number(kCountingKeyInterval)});
}
}  // namespace kz::media
