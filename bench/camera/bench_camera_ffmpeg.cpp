// The encoding half of bench-camera's yardstick: the ffmpeg program encoding
// the synthetic camera's pattern with the client's x264 settings (veryfast,
// zero latency, baseline, one thread, key frame every two seconds, the bit
// rate as both average and ceiling), the raw frames fed through a pipe at the
// camera's pace (-re: one frame every 1/FPS s, as a camera delivers them).
// Counted on its steady frames only: its threads' time on a processor (the
// scheduler's own account) and the frames fed from SETTLE s after its start
// over SECONDS, its start-up and exit left out. Its whole run, start-up and
// exit included, divided by all its frames, is printed beside it.
//   bench_camera_ffmpeg WIDTH HEIGHT FPS KBITS SECONDS [SETTLE]
// Prints "ffmpeg-steady <ms> ms CPU per frame, <n> frames" and "ffmpeg-whole
// <ms> ms CPU per frame, <n> frames" (or "ffmpeg: not available").
#include <dirent.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "components/media/CameraSource.h"
#include "components/media/VideoFrame.h"

using namespace kz::media;

namespace {

double Seconds(const rusage& ru) {
  return ru.ru_utime.tv_sec + ru.ru_utime.tv_usec / 1e6 + ru.ru_stime.tv_sec + ru.ru_stime.tv_usec / 1e6;
}

// Nanoseconds on a processor of every thread of a process so far.
unsigned long long ProcessNs(pid_t pid) {
  const std::string dir = "/proc/" + std::to_string(pid) + "/task";
  unsigned long long sum = 0;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] == '.') continue;
      std::ifstream f(dir + "/" + e->d_name + "/schedstat");
      unsigned long long ns = 0;
      if (f >> ns) sum += ns;
    }
    closedir(d);
  }
  return sum;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6 && argc != 7) {
    std::fprintf(stderr, "usage: bench_camera_ffmpeg WIDTH HEIGHT FPS KBITS SECONDS [SETTLE]\n");
    return 2;
  }
  const int width = std::atoi(argv[1]) & ~1, height = std::atoi(argv[2]) & ~1, fps = std::atoi(argv[3]),
            kbits = std::atoi(argv[4]);
  const double seconds = std::atof(argv[5]), settle = argc == 7 ? std::atof(argv[6]) : 2.0;
  if (width < 16 || height < 16 || fps < 1 || kbits < 16 || seconds <= 0 || settle < 0) return 2;
  // A cycle of the pattern is kept in memory: enough frames that x264 sees
  // the same motion as from the camera.
  std::vector<std::shared_ptr<VideoFrame>> pattern;
  for (int i = 0; i < 128; ++i) {
    pattern.push_back(VideoFrame::MakeI420(width, height));
    DrawTestPattern(*pattern.back(), i);
  }

  int pipeFds[2];
  if (pipe(pipeFds) != 0) return 1;
  const std::string rate = std::to_string(kbits) + "k";
  std::vector<std::string> args = {"ffmpeg",
                                   "-nostdin",
                                   "-loglevel",
                                   "error",
                                   "-re",
                                   "-f",
                                   "rawvideo",
                                   "-pix_fmt",
                                   "yuv420p",
                                   "-s",
                                   std::to_string(width) + "x" + std::to_string(height),
                                   "-r",
                                   std::to_string(fps),
                                   "-i",
                                   "pipe:0",
                                   "-c:v",
                                   "libx264",
                                   "-preset",
                                   "veryfast",
                                   "-tune",
                                   "zerolatency",
                                   "-profile:v",
                                   "baseline",
                                   "-b:v",
                                   rate,
                                   "-maxrate",
                                   rate,
                                   "-bufsize",
                                   rate,
                                   "-g",
                                   std::to_string(fps * 2),
                                   "-bf",
                                   "0",
                                   "-threads",
                                   "1",
                                   "-x264-params",
                                   "repeat-headers=1:annexb=1:sliced-threads=0",
                                   "-f",
                                   "h264",
                                   "-y",
                                   "/dev/null"};
  std::vector<char*> argvp;
  for (auto& a : args) argvp.push_back(a.data());
  argvp.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, pipeFds[0], 0);
  posix_spawn_file_actions_addclose(&fa, pipeFds[1]);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, "ffmpeg", &fa, nullptr, argvp.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  close(pipeFds[0]);
  if (rc != 0) {
    close(pipeFds[1]);
    std::printf("ffmpeg: not available\n");
    return 1;
  }
  signal(SIGPIPE, SIG_IGN);
  // The writer blocks while ffmpeg reads at the camera's pace: the frames it
  // has written are those ffmpeg took, give or take the pipe's one frame.
  std::atomic<long> written{0};
  std::atomic<bool> stop{false}, failed{false};
  std::thread writer([&] {
    for (long i = 0; !stop; ++i) {
      const auto& d = pattern[static_cast<std::size_t>(i) % pattern.size()]->data;
      for (std::size_t done = 0; done < d.size();) {
        const ssize_t n = write(pipeFds[1], d.data() + done, d.size() - done);
        if (n <= 0) {
          failed = true;
          return;
        }
        done += static_cast<std::size_t>(n);
      }
      ++written;
    }
  });
  std::this_thread::sleep_for(std::chrono::duration<double>(settle));
  const unsigned long long ns0 = ProcessNs(pid);
  const long frames0 = written;
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  const unsigned long long ns1 = ProcessNs(pid);
  const long frames1 = written;
  stop = true;
  writer.join();
  close(pipeFds[1]);
  int status = 0;
  rusage ru{};
  const bool ended = wait4(pid, &status, 0, &ru) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  // The steady figure was read while it ran; its end only matters to the whole run's.
  if (frames1 <= frames0 || ns1 <= ns0) {
    std::printf("ffmpeg: not available\n");
    return 1;
  }
  const long steady = frames1 - frames0;
  std::printf("ffmpeg-steady %.3f ms CPU per frame, %ld frames\n", (ns1 - ns0) / 1e6 / steady, steady);
  if (ended && !failed)
    std::printf("ffmpeg-whole %.3f ms CPU per frame, %ld frames\n", Seconds(ru) * 1000.0 / written.load(),
                written.load());
  else
    std::fprintf(stderr, "ffmpeg ended badly (status %d%s)\n", status, failed ? ", a write failed" : "");
  return 0;
}
