// Cost of local recording: screen capture (XShm + conversion to I420) and
// H.264 encoding per frame at 1920x1080, the whole screen recorder's CPU at
// 15 frames/s, the same raw frames encoded by the ffmpeg program with the
// same settings, and AAC encoding per second of audio. The screen recorder
// runs on a quiet machine, then with as many busy processes as processors,
// then twice as many; at each of these loads the ffmpeg program records the
// same screen for as long (x11grab + libx264 with the recorder's settings),
// and both counts of frames kept are printed side by side.
//   bench_recording [seconds=10] [recorder|all] [rounds=1]
// "recorder" runs only the rows under load; rounds repeats each row's pair. Starts its own Xvfb (free
// display) with a moving picture.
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
#include "../common/ThreadCpu.h"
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

double LoadAverage() {
  double one = -1;
  if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(f, "%lf", &one) != 1) one = -1;
    std::fclose(f);
  }
  return one;
}

// Frames in a raw H.264 file, as ffprobe decodes them; -1 when it cannot.
long CountFrames(const std::string& file) {
  const std::string cmd =
      "ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames "
      "-of csv=p=0 '" +
      file + "' 2>/dev/null";
  long n = -1;
  if (std::FILE* p = popen(cmd.c_str(), "r")) {
    if (std::fscanf(p, "%ld", &n) != 1) n = -1;
    pclose(p);
  }
  return n;
}

// The ffmpeg program's screen recording of the same display with the
// recorder's settings: x11grab at the frame rate (no pointer, as the
// recorder), converted to I420 and encoded by libx264 with the preset, tune,
// profile, rates, key interval and single thread of our encoder. Every
// grabbed frame is kept as it comes (no frames repeated to fill the rate),
// in the grab's own time base, so that frames grabbed within one 1/15 s after
// a late one are not refused by the muxer.
struct FfmpegRun {
  long frames = -1;
  double cpu = 0;   // seconds of its processor time
  double wall = 0;  // seconds from spawn to exit
};
// libx264 in the ffmpeg program with the recorder's encoder settings.
void AppendRecorderEncoder(std::vector<std::string>& args) {
  const std::string kb = std::to_string(kBits / 1000) + "k", peak = std::to_string(kBits * 2 / 1000) + "k";
  for (const std::string& a : {std::string("-c:v"), std::string("libx264"), std::string("-preset"),
                               std::string("veryfast"), std::string("-tune"), std::string("zerolatency"),
                               std::string("-profile:v"), std::string("baseline"), std::string("-b:v"), kb,
                               std::string("-maxrate"), peak, std::string("-bufsize"), peak, std::string("-g"),
                               std::to_string(kFps * 2), std::string("-bf"), std::string("0"),
                               std::string("-threads"), std::string("1")})
    args.push_back(a);
}

FfmpegRun FfmpegX11grab(const std::string& display, double seconds, const std::string& out) {
  FfmpegRun r;
  const auto w0 = Clock::now();
  std::vector<std::string> args = {"ffmpeg",
                                    "-nostdin",
                                    "-loglevel",
                                    "error",
                                    "-y",
                                    "-f",
                                    "x11grab",
                                    "-draw_mouse",
                                    "0",
                                    "-framerate",
                                    std::to_string(kFps),
                                    "-video_size",
                                    std::to_string(kW) + "x" + std::to_string(kH),
                                    "-i",
                                    display,
                                    "-t",
                                    std::to_string(seconds),
                                    "-fps_mode",
                                    "passthrough",
                                    "-enc_time_base",
                                    "-1",
                                    "-pix_fmt",
                                    "yuv420p"};
  AppendRecorderEncoder(args);
  for (const char* a : {"-x264-params", "repeat-headers=1:annexb=1:sliced-threads=0", "-f", "h264"}) args.push_back(a);
  args.push_back(out);
  pid_t p = Spawn(std::move(args));
  if (p <= 0) return r;
  int status = 0;
  rusage ru{};
  if (wait4(p, &status, 0, &ru) != p) return r;
  r.wall = std::chrono::duration<double>(Clock::now() - w0).count();
  r.cpu = ru.ru_utime.tv_sec + ru.ru_utime.tv_usec / 1e6 + ru.ru_stime.tv_sec + ru.ru_stime.tv_usec / 1e6;
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) r.frames = CountFrames(out);
  return r;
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
  const bool recorderOnly = argc > 2 && std::string(argv[2]) == "recorder";
  const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 1;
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

  ScreenTarget target;
  target.display = display;
  const int frames = static_cast<int>(seconds * kFps);
  const std::string raw = dir + "/frames.yuv";
  if (!recorderOnly) {
    // 1. Capture and encode, one frame after the other, timed apart.
    // Its X connection is closed before Xvfb stops: Xlib ends a program whose
    // server went away.
    auto capture = std::make_unique<CScreenCapture2020>();
    CScreenCapture2020& cap = *capture;
    cap.Init(target);
    cap.SetOutputSize(kW, kH);
    cap.SetFrameRate(60);
    CRecordEncoder enc;
    enc.Create(kEncoderHD, kW, kH, kBits, kFps);
    std::FILE* rawFile = std::fopen(raw.c_str(), "wb");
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
    std::printf("encode (x264 veryfast, %d kbit/s): %.2f ms/frame, %.0f kbit/s out\n", kBits / 1000,
                encodeMs / frames, bytes * 8.0 / seconds / 1000);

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
      std::vector<std::string> args = {"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "rawvideo",
                                       "-pix_fmt", "yuv420p", "-s", std::to_string(kW) + "x" + std::to_string(kH),
                                       "-r", std::to_string(kFps), "-i", raw};
      AppendRecorderEncoder(args);
      for (const char* a : {"-f", "h264"}) args.push_back(a);
      args.push_back(dir + "/ff.h264");
      pid_t p = Spawn(std::move(args));
      int status = 0;
      if (p > 0) waitpid(p, &status, 0);
      const double cpu = CpuSeconds(RUSAGE_CHILDREN) - c0;
      if (p > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0)
        std::printf(
            "ffmpeg (libx264, same settings) on the raw frames: %.2f ms CPU/frame (%.0f%% of a core at %d "
            "frames/s)\n",
            cpu * 1000 / frames, cpu * 1000 / frames * kFps / 10, kFps);
      else
        std::printf("ffmpeg: not available\n");
    }
  }
  // 4. The whole screen recorder (capture + encoding threads) at 15 frames/s,
  // then the ffmpeg program recording the same screen as long, with the same
  // busy processes running; the busy processes' time is not this process's.
  std::printf("%d s at %d frames/s (%ld frames due), 1920x1080, %d kbit/s; load = 1-minute load average\n",
              static_cast<int>(seconds), kFps, std::lround(seconds * kFps), kBits / 1000);
  // Each round runs both, in turns (ours first, then ffmpeg first, ...), so
  // that a load from outside that grows or falls meets both alike.
  for (int busy : bench::BusyLoad::Levels()) {
    bench::BusyLoad load(busy);
    long oursTotal = 0, ffTotal = 0;
    for (int round = 0; round < rounds; ++round) {
      auto runOurs = [&] {
        CRunEvent run;
        CRecordCapture2020 rec(&run, target, {}, nullptr);
        const double load0 = LoadAverage();
        const double c0 = CpuSeconds(RUSAGE_SELF);
        const auto t0 = bench::CpuByThread();
        const auto w0 = Clock::now();
        rec.Start(dir + "/rec.h264", kBits, kFps, kW, kH);
        run.Set();
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        const auto t1 = bench::CpuByThread();  // before the stop joins the threads
        rec.Stop();
        const double wall = std::chrono::duration<double>(Clock::now() - w0).count();
        const double cpu = CpuSeconds(RUSAGE_SELF) - c0;
        const long inFile = CountFrames(dir + "/rec.h264");
        std::printf(
            "%2d busy, load %5.1f: ours           %3ld frames kept (%llu due, %llu skipped), %.0f%% of a "
            "core\n",
            busy, load0, inFile, static_cast<unsigned long long>(rec.FramesCaptured()),
            static_cast<unsigned long long>(rec.FramesSkipped()), cpu / wall * 100);
        bench::PrintCpuByThread("ours", t0, t1, seconds);
        oursTotal += inFile;
      };
      auto runFfmpeg = [&] {
        const double load0 = LoadAverage();
        const FfmpegRun ff = FfmpegX11grab(display, seconds, dir + "/x11grab.h264");
        std::printf("%2d busy, load %5.1f: ffmpeg x11grab %3ld frames kept, %.0f%% of a core (%.1f s run)\n",
                    busy, load0, ff.frames, ff.wall > 0 ? ff.cpu / ff.wall * 100 : 0.0, ff.wall);
        ffTotal += ff.frames;
      };
      if (round % 2 == 0) {
        runOurs();
        runFfmpeg();
      } else {
        runFfmpeg();
        runOurs();
      }
    }
    std::printf("%2d busy: ours %ld, ffmpeg x11grab %ld frames kept of %ld due\n", busy, oursTotal, ffTotal,
                std::lround(seconds * kFps) * rounds);
  }
  // 5. AAC per second of audio.
  if (!recorderOnly) {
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
  for (const char* f : {"/frames.yuv", "/ff.h264", "/rec.h264", "/rec.vtimestamp", "/a.aac", "/x11grab.h264"})
    unlink((dir + f).c_str());
  rmdir(dir.c_str());
  return 0;
}
