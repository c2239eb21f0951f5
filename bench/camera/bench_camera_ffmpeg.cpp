// The yardstick of bench-camera: processor time per frame of the ffmpeg
// program encoding the synthetic camera's pattern with the client's x264
// settings (veryfast, zero latency, baseline, one thread, key frame every two
// seconds, the bit rate as both average and ceiling), the raw frames fed
// through a pipe: as fast as it goes, and at the camera's pace (-re: one frame
// every 1/FPS s, as a camera delivers them, so that each frame finds the
// caches as the client's camera thread does). Also the engine's own encoder
// on the same frames in this process, the part of the client's camera thread
// that is x264, back to back and at the camera's pace.
//   bench_camera_ffmpeg WIDTH HEIGHT FPS KBITS FRAMES
// Prints "ffmpeg <ms> ms CPU per frame", "ffmpeg-paced <ms> ms CPU per frame"
// "encoder <ms> ms CPU per frame" and "encoder-paced <ms> ms CPU per frame"
// (or "ffmpeg: not available").
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "components/media/CameraSource.h"
#include "components/media/H264Encoder.h"
#include "components/media/VideoFrame.h"

using namespace kz::media;

namespace {

double Seconds(const rusage& ru) {
  return ru.ru_utime.tv_sec + ru.ru_utime.tv_usec / 1e6 + ru.ru_stime.tv_sec + ru.ru_stime.tv_usec / 1e6;
}

std::vector<std::shared_ptr<VideoFrame>> Pattern(int width, int height, int frames) {
  std::vector<std::shared_ptr<VideoFrame>> out;
  // A cycle of the pattern is kept in memory: enough frames that x264 sees
  // the same motion as from the camera.
  const int kept = std::min(frames, 128);
  for (int i = 0; i < kept; ++i) {
    auto f = VideoFrame::MakeI420(width, height);
    DrawTestPattern(*f, i);
    out.push_back(f);
  }
  return out;
}

// ffmpeg's processor time per frame; < 0 when it could not run.
double Ffmpeg(int width, int height, int fps, int kbits, int frames, bool paced,
              const std::vector<std::shared_ptr<VideoFrame>>& pattern) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return -1;
  const std::string rate = std::to_string(kbits) + "k";
  std::vector<std::string> args = {"ffmpeg", "-nostdin", "-loglevel", "error"};
  if (paced) args.push_back("-re");
  args.insert(args.end(), {"-f",           "rawvideo",
                           "-pix_fmt",     "yuv420p",
                           "-s",           std::to_string(width) + "x" + std::to_string(height),
                           "-r",           std::to_string(fps),
                           "-i",           "pipe:0",
                           "-c:v",         "libx264",
                           "-preset",      "veryfast",
                           "-tune",        "zerolatency",
                           "-profile:v",   "baseline",
                           "-b:v",         rate,
                           "-maxrate",     rate,
                           "-bufsize",     rate,
                           "-g",           std::to_string(fps * 2),
                           "-bf",          "0",
                           "-threads",     "1",
                           "-x264-params", "repeat-headers=1:annexb=1:sliced-threads=0",
                           "-f",           "h264",
                           "-y",           "/dev/null"});
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, pipeFds[0], 0);
  posix_spawn_file_actions_addclose(&fa, pipeFds[1]);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, "ffmpeg", &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  close(pipeFds[0]);
  if (rc != 0) {
    close(pipeFds[1]);
    return -1;
  }
  signal(SIGPIPE, SIG_IGN);
  bool written = true;
  for (int i = 0; i < frames && written; ++i) {
    const auto& d = pattern[static_cast<std::size_t>(i) % pattern.size()]->data;
    for (std::size_t done = 0; done < d.size();) {
      const ssize_t n = write(pipeFds[1], d.data() + done, d.size() - done);
      if (n <= 0) {
        written = false;
        break;
      }
      done += static_cast<std::size_t>(n);
    }
  }
  close(pipeFds[1]);
  int status = 0;
  rusage ru{};
  if (wait4(pid, &status, 0, &ru) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || !written)
    return -1;
  return Seconds(ru) * 1000.0 / frames;
}

// The engine's encoder alone, in this process: back to back, or one frame
// every 1/FPS s as the camera thread encodes them.
double Encoder(int width, int height, int fps, int kbits, int frames, bool paced,
               const std::vector<std::shared_ptr<VideoFrame>>& pattern) {
  H264Encoder encoder;
  EncoderSettings s;
  s.width = width;
  s.height = height;
  s.frameRate = fps;
  s.bitRateKbps = kbits;
  s.keyInterval = fps * 2;
  if (!encoder.Open(s)) return -1;
  rusage a{}, b{};
  getrusage(RUSAGE_THREAD, &a);
  auto next = std::chrono::steady_clock::now();
  for (int i = 0; i < frames; ++i) {
    encoder.Encode(*pattern[static_cast<std::size_t>(i) % pattern.size()], false);
    if (!paced) continue;
    next += std::chrono::microseconds(1000000 / fps);
    std::this_thread::sleep_until(next);
  }
  getrusage(RUSAGE_THREAD, &b);
  return (Seconds(b) - Seconds(a)) * 1000.0 / frames;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: bench_camera_ffmpeg WIDTH HEIGHT FPS KBITS FRAMES\n");
    return 2;
  }
  const int width = std::atoi(argv[1]) & ~1, height = std::atoi(argv[2]) & ~1, fps = std::atoi(argv[3]),
            kbits = std::atoi(argv[4]), frames = std::atoi(argv[5]);
  if (width < 16 || height < 16 || fps < 1 || kbits < 16 || frames < 1) return 2;
  const auto pattern = Pattern(width, height, frames);
  const double ffmpeg = Ffmpeg(width, height, fps, kbits, frames, false, pattern);
  if (ffmpeg < 0) {
    std::printf("ffmpeg: not available\n");
    return 1;
  }
  std::printf("ffmpeg %.3f ms CPU per frame\n", ffmpeg);
  const double paced = Ffmpeg(width, height, fps, kbits, frames, true, pattern);
  if (paced >= 0) std::printf("ffmpeg-paced %.3f ms CPU per frame\n", paced);
  const double encoder = Encoder(width, height, fps, kbits, frames, false, pattern);
  if (encoder >= 0) std::printf("encoder %.3f ms CPU per frame\n", encoder);
  const double encoderPaced = Encoder(width, height, fps, kbits, frames, true, pattern);
  if (encoderPaced >= 0) std::printf("encoder-paced %.3f ms CPU per frame\n", encoderPaced);
  return 0;
}
