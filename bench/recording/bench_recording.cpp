// Cost of local recording: screen capture (XShm + conversion to I420) and
// H.264 encoding per frame at 1920x1080, the whole screen recorder's CPU at
// 15 frames/s, the same raw frames encoded by the ffmpeg program with the
// same settings, and AAC encoding per second of audio. The screen recorder
// runs on a quiet machine, then with as many busy processes as processors,
// then twice as many.
//   bench_recording [seconds=10]
// Starts its own Xvfb (free display) with a moving picture.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../common/BusyLoad.h"
#include "recording/AacEncode.h"
#include "recording/RecordCapture.h"
#include "recording/RecordRules.h"
#include "recording/ScreenCapture2020.h"

// Last: Xlib's macros clash with the headers above.
#include <X11/Xlib.h>

extern char** environ;

using namespace kz::recording;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kW = 1920, kH = 1080, kFps = 15, kBits = 768000;

double CpuSeconds(int who) {
  rusage ru{};
  getrusage(who, &ru);
  return ru.ru_utime.tv_sec + ru.ru_utime.tv_usec / 1e6 + ru.ru_stime.tv_sec + ru.ru_stime.tv_usec / 1e6;
}

pid_t Spawn(std::vector<std::string> args, int stdoutFd = -1) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  if (stdoutFd >= 0) posix_spawn_file_actions_adddup2(&fa, stdoutFd, 1);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  return pid;
}

std::string StartXvfb(pid_t* pid) {
  int fds[2];
  if (pipe(fds) != 0) return "";
  *pid = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1920x1080x24", "-nolisten", "tcp"});
  close(fds[1]);
  std::string num;
  char c;
  while (*pid > 0 && read(fds[0], &c, 1) == 1 && c != '\n') num += c;
  close(fds[0]);
  return num.empty() ? "" : ":" + num;
}

// Moving rectangles, so that every frame differs.
void Painter(const std::string& display, std::atomic<bool>* stop) {
  Display* d = XOpenDisplay(display.c_str());
  if (!d) return;
  Window root = DefaultRootWindow(d);
  GC gc = XCreateGC(d, root, 0, nullptr);
  int t = 0;
  while (!*stop) {
    for (int i = 0; i < 16; ++i) {
      XSetForeground(d, gc, static_cast<unsigned long>((i * 0x101010 + t * 0x030507) & 0xFFFFFF));
      XFillRectangle(d, root, gc, (i * 120 + t * 9) % kW, (i * 67 + t * 5) % kH, 240, 160);
    }
    XFlush(d);
    ++t;
    std::this_thread::sleep_for(std::chrono::milliseconds(33));
  }
  XFreeGC(d, gc);
  XCloseDisplay(d);
}
}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
  pid_t xvfb = -1;
  const std::string display = StartXvfb(&xvfb);
  if (display.empty()) {
    std::fprintf(stderr, "no Xvfb\n");
    return 1;
  }
  std::atomic<bool> stop{false};
  std::thread painter(Painter, display, &stop);
  const std::string dir = "/tmp/bench_recording_" + std::to_string(getpid());
  mkdir(dir.c_str(), 0700);

  // 1. Capture and encode, one frame after the other, timed apart.
  ScreenTarget target;
  target.display = display;
  // Its X connection is closed before Xvfb stops: Xlib ends a program whose
  // server went away.
  auto capture = std::make_unique<CScreenCapture2020>();
  CScreenCapture2020& cap = *capture;
  cap.Init(target);
  cap.SetOutputSize(kW, kH);
  cap.SetFrameRate(60);
  CRecordEncoder enc;
  enc.Create(kEncoderHD, kW, kH, kBits, kFps);
  const std::string raw = dir + "/frames.yuv";
  std::FILE* rawFile = std::fopen(raw.c_str(), "wb");
  const int frames = static_cast<int>(seconds * kFps);
  double captureMs = 0, encodeMs = 0;
  std::vector<std::uint8_t> out;
  std::size_t bytes = 0;
  for (int i = 0; i < frames; ++i) {
    auto t0 = Clock::now();
    while (cap.Capture(enc.Frame().data.data(), 100) <= 0) {
    }
    auto t1 = Clock::now();
    enc.Encode(&out);
    auto t2 = Clock::now();
    bytes += out.size();
    captureMs += std::chrono::duration<double, std::milli>(t1 - t0).count();
    encodeMs += std::chrono::duration<double, std::milli>(t2 - t1).count();
    std::fwrite(enc.Frame().data.data(), 1, enc.Frame().data.size(), rawFile);
  }
  std::fclose(rawFile);
  capture.reset();
  std::printf("frames: %d at %dx%d\n", frames, kW, kH);
  std::printf("capture (XShm read + BGRX->I420): %.2f ms/frame\n", captureMs / frames);
  std::printf("encode (x264 veryfast, %d kbit/s): %.2f ms/frame, %.0f kbit/s out\n", kBits / 1000, encodeMs / frames,
              bytes * 8.0 / seconds / 1000);

  // 2. Our encoder on the saved raw frames, CPU time only.
  {
    CRecordEncoder e2;
    e2.Create(kEncoderHD, kW, kH, kBits, kFps);
    std::FILE* f = std::fopen(raw.c_str(), "rb");
    const double c0 = CpuSeconds(RUSAGE_SELF);
    int n = 0;
    while (std::fread(e2.Frame().data.data(), 1, e2.Frame().data.size(), f) == e2.Frame().data.size()) {
      e2.Encode(&out);
      ++n;
    }
    const double cpu = CpuSeconds(RUSAGE_SELF) - c0;
    std::fclose(f);
    std::printf("our encoder on the raw frames: %.2f ms CPU/frame (%.0f%% of a core at %d frames/s)\n",
                cpu * 1000 / n, cpu * 1000 / n * kFps / 10, kFps);
  }
  // 3. ffmpeg with the same settings on the same frames.
  {
    const double c0 = CpuSeconds(RUSAGE_CHILDREN);
    const std::string kb = std::to_string(kBits / 1000) + "k";
    pid_t p = Spawn({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "rawvideo", "-pix_fmt", "yuv420p", "-s",
                     std::to_string(kW) + "x" + std::to_string(kH), "-r", std::to_string(kFps), "-i", raw, "-c:v",
                     "libx264", "-preset", "veryfast", "-tune", "zerolatency", "-profile:v", "baseline", "-b:v", kb,
                     "-maxrate", std::to_string(kBits * 2 / 1000) + "k", "-bufsize", std::to_string(kBits * 2 / 1000) + "k",
                     "-g", std::to_string(kFps * 2), "-bf", "0", "-threads", "1", "-f", "h264", dir + "/ff.h264"});
    int status = 0;
    if (p > 0) waitpid(p, &status, 0);
    const double cpu = CpuSeconds(RUSAGE_CHILDREN) - c0;
    if (p > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0)
      std::printf("ffmpeg (libx264, same settings) on the raw frames: %.2f ms CPU/frame (%.0f%% of a core at %d frames/s)\n",
                  cpu * 1000 / frames, cpu * 1000 / frames * kFps / 10, kFps);
    else
      std::printf("ffmpeg: not available\n");
  }
  // 4. The whole screen recorder (capture + writer threads) at 15 frames/s;
  // the busy processes' time is not this process's.
  for (int busy : bench::BusyLoad::Levels()) {
    bench::BusyLoad load(busy);
    CRunEvent run;
    CRecordCapture2020 rec(&run, target, {}, nullptr);
    const double c0 = CpuSeconds(RUSAGE_SELF);
    const auto w0 = Clock::now();
    rec.Start(dir + "/rec.h264", kBits, kFps, kW, kH);
    run.Set();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    rec.Stop();
    const double wall = std::chrono::duration<double>(Clock::now() - w0).count();
    const double cpu = CpuSeconds(RUSAGE_SELF) - c0;
    std::printf(
        "screen recorder at %d frames/s, %2d busy processes: %llu frames in %.1f s (%.1f frames/s), %.0f%% "
        "of a core "
        "(painter thread included)\n",
        kFps, busy, static_cast<unsigned long long>(rec.FramesWritten()), wall, rec.FramesWritten() / wall,
        cpu / wall * 100);
  }
  // 5. AAC per second of audio.
  {
    CAacEncode aac;
    aac.Init(dir + "/a.aac");
    const unsigned secondsOfAudio = 60;
    std::vector<std::uint8_t> block(640);
    const double c0 = CpuSeconds(RUSAGE_SELF);
    const auto w0 = Clock::now();
    for (unsigned b = 0; b < secondsOfAudio * 50; ++b) {
      for (unsigned i = 0; i < 320; ++i) {
        const auto s = static_cast<std::int16_t>(8000 * std::sin(2 * M_PI * 440 * (b * 320 + i) / 16000.0));
        block[2 * i] = static_cast<std::uint8_t>(s & 0xFF);
        block[2 * i + 1] = static_cast<std::uint8_t>((s >> 8) & 0xFF);
      }
      aac.Encode(block.data(), 640);
    }
    aac.Close();
    const double wall = std::chrono::duration<double, std::milli>(Clock::now() - w0).count();
    std::printf("AAC 16 kHz mono: %.2f ms per second of audio (wall %.2f ms), painter thread running\n",
                (CpuSeconds(RUSAGE_SELF) - c0) * 1000 / secondsOfAudio, wall / secondsOfAudio);
  }
  stop = true;
  painter.join();
  kill(xvfb, SIGTERM);
  waitpid(xvfb, nullptr, 0);
  std::string cleanup = dir;
  for (const char* f : {"/frames.yuv", "/ff.h264", "/rec.h264", "/rec.vtimestamp", "/a.aac"}) unlink((dir + f).c_str());
  rmdir(dir.c_str());
  return 0;
}
