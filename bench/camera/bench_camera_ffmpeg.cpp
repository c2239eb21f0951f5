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
// Prints "ffmpeg-steady <ms> ms CPU per frame, <n> frames", "ffmpeg-encoder
// <ms> ms, <f> minor faults, <m> migrations, <i> involuntary switches per
// frame" (its busiest thread over the same window, to set beside the client's
// camera thread) and "ffmpeg-whole <ms> ms CPU per frame, <n> frames" (or
// "ffmpeg: not available").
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
#include <iterator>
#include <map>
#include <sstream>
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

// What the scheduler and the fault handler counted for one thread so far.
struct ThreadCounts {
  unsigned long long ns = 0, minflt = 0, migrations = 0, involuntary = 0;
};

unsigned long long SchedField(const std::string& path, const std::string& key) {
  std::ifstream f(path);
  for (std::string line; std::getline(f, line);)
    if (line.compare(0, key.size(), key) == 0 && line.size() > key.size() && (line[key.size()] == ' '))
      return std::strtoull(line.c_str() + line.find(':') + 1, nullptr, 10);
  return 0;
}

// Every thread of a process so far, by thread id.
std::map<std::string, ThreadCounts> Threads(pid_t pid) {
  const std::string dir = "/proc/" + std::to_string(pid) + "/task";
  std::map<std::string, ThreadCounts> out;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] == '.') continue;
      const std::string t = dir + "/" + e->d_name;
      ThreadCounts c;
      std::ifstream f(t + "/schedstat");
      if (!(f >> c.ns)) continue;
      // stat: the fields after the name; the minor faults are the 10th field.
      std::ifstream st(t + "/stat");
      std::string line;
      std::getline(st, line);
      if (const auto close = line.rfind(')'); close != std::string::npos) {
        std::istringstream rest(line.substr(close + 2));
        std::string field;
        for (int i = 3; i <= 10 && rest >> field; ++i)
          if (i == 10) c.minflt = std::strtoull(field.c_str(), nullptr, 10);
      }
      c.migrations = SchedField(t + "/sched", "se.nr_migrations");
      c.involuntary = SchedField(t + "/sched", "nr_involuntary_switches");
      out[e->d_name] = c;
    }
    closedir(d);
  }
  return out;
}

unsigned long long SumNs(const std::map<std::string, ThreadCounts>& threads) {
  unsigned long long sum = 0;
  for (const auto& [tid, c] : threads) sum += c.ns;
  return sum;
}

// The ffmpeg program's arguments: raw frames on its input, x264 with the
// client's settings (H264Encoder), the stream to OUTPUT; PACED reads the
// input at its frame rate (-re), as a camera delivers it.
std::vector<std::string> FfmpegArgs(int width, int height, int fps, int kbits, bool paced,
                                    const std::string& output) {
  const std::string rate = std::to_string(kbits) + "k";
  std::vector<std::string> args = {"ffmpeg", "-nostdin", "-loglevel", "error"};
  if (paced) args.push_back("-re");
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  args.insert(args.end(), {"-f",           "rawvideo",
                           "-pix_fmt",     "yuv420p",
                           "-s",           size,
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
                           "-y",           output});
  return args;
}

// The options x264 writes into its stream (the version message of its first
// frame), or "" when none is found.
std::string X264Options(const std::vector<std::uint8_t>& stream) {
  const std::string text(stream.begin(), stream.end());
  const auto at = text.find("options: ");
  if (at == std::string::npos) return {};
  const auto end = text.find('\0', at);
  return text.substr(at + 9, end == std::string::npos ? std::string::npos : end - at - 9);
}

// The client's encoder against the ffmpeg program on the same pictures, as
// fast as they go: the options x264 reports in each stream and the bytes a
// frame each made. The measured runs hold the yardstick to this.
// Starts the ffmpeg program with args, its standard input the reading end
// of a new pipe; pipeFds[1] is left open for the caller to write (and to
// close). The program's id, -1 when it could not be started, 0 when no pipe
// could be made.
pid_t SpawnFfmpeg(std::vector<std::string>& args, int pipeFds[2]) {
  if (pipe(pipeFds) != 0) return 0;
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
  return rc == 0 ? pid : -1;
}

int CompareEncoders(int width, int height, int fps, int kbits,
                    const std::vector<std::shared_ptr<VideoFrame>>& pattern) {
  H264Encoder encoder;
  EncoderSettings s;
  s.width = width;
  s.height = height;
  s.frameRate = fps;
  s.bitRateKbps = kbits;
  s.keyInterval = fps * 2;  // as the camera's control opens it
  if (!encoder.Open(s)) return 1;
  std::vector<std::uint8_t> client;
  for (const auto& frame : pattern)
    for (const auto& p : encoder.Encode(*frame, false))
      client.insert(client.end(), p.data.begin(), p.data.end());

  char path[] = "/tmp/bench_camera_ffmpegXXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return 1;
  close(fd);
  auto args = FfmpegArgs(width, height, fps, kbits, false, path);
  int pipeFds[2];
  const pid_t pid = SpawnFfmpeg(args, pipeFds);
  if (pid == 0) return 1;
  bool written = pid > 0;
  for (std::size_t i = 0; written && i < pattern.size(); ++i)
    for (std::size_t done = 0; done < pattern[i]->data.size();) {
      const ssize_t n = write(pipeFds[1], pattern[i]->data.data() + done, pattern[i]->data.size() - done);
      if (n <= 0) {
        written = false;
        break;
      }
      done += static_cast<std::size_t>(n);
    }
  close(pipeFds[1]);
  int status = 0;
  if (pid > 0) waitpid(pid, &status, 0);
  std::ifstream f(path, std::ios::binary);
  const std::vector<std::uint8_t> program((std::istreambuf_iterator<char>(f)),
                                          std::istreambuf_iterator<char>());
  unlink(path);
  if (!written || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || program.empty()) {
    std::printf("ffmpeg: not available\n");
    return 1;
  }
  const std::string a = X264Options(client), b = X264Options(program);
  std::printf("x264 client: %s\nx264 ffmpeg: %s\n", a.c_str(), b.c_str());
  std::printf("bytes a frame: client %.0f, ffmpeg %.0f (%zu frames)\n",
              double(client.size()) / pattern.size(), double(program.size()) / pattern.size(),
              pattern.size());
  std::printf("x264 options: %s\n", !a.empty() && a == b ? "same" : "differ");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bool compare = argc == 6 && std::string(argv[1]) == "--compare";
  if (compare) --argc, ++argv;
  if ((argc != 6 && argc != 7) && !(compare && argc == 5)) {
    std::fprintf(stderr,
                 "usage: bench_camera_ffmpeg WIDTH HEIGHT FPS KBITS SECONDS [SETTLE]\n"
                 "       bench_camera_ffmpeg --compare WIDTH HEIGHT FPS KBITS\n");
    return 2;
  }
  const int width = std::atoi(argv[1]) & ~1, height = std::atoi(argv[2]) & ~1, fps = std::atoi(argv[3]),
            kbits = std::atoi(argv[4]);
  const double seconds = compare ? 1 : std::atof(argv[5]), settle = argc == 7 ? std::atof(argv[6]) : 2.0;
  if (width < 16 || height < 16 || fps < 1 || kbits < 16 || seconds <= 0 || settle < 0) return 2;
  // A cycle of the pattern is kept in memory: enough frames that x264 sees
  // the same motion as from the camera.
  std::vector<std::shared_ptr<VideoFrame>> pattern;
  for (int i = 0; i < 128; ++i) {
    pattern.push_back(VideoFrame::MakeI420(width, height));
    DrawTestPattern(*pattern.back(), i);
  }
  if (compare) return CompareEncoders(width, height, fps, kbits, pattern);

  auto args = FfmpegArgs(width, height, fps, kbits, true, "/dev/null");
  // KZ_BENCH_FFMPEG_OUTPUT keeps the stream in a file; the bench throws it away.
  if (const char* keep = std::getenv("KZ_BENCH_FFMPEG_OUTPUT"); keep && *keep) args.back() = keep;
  int pipeFds[2];
  const pid_t pid = SpawnFfmpeg(args, pipeFds);
  if (pid == 0) return 1;
  if (pid < 0) {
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
  const auto threads0 = Threads(pid);
  const long frames0 = written;
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  const auto threads1 = Threads(pid);
  const long frames1 = written;
  const unsigned long long ns0 = SumNs(threads0), ns1 = SumNs(threads1);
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
  // The thread that encodes (the busiest): what it met a frame, to set beside
  // the client's camera thread.
  const ThreadCounts* busiest = nullptr;
  ThreadCounts before;
  for (const auto& [tid, c] : threads1) {
    const auto was = threads0.find(tid);
    const ThreadCounts b = was == threads0.end() ? ThreadCounts{} : was->second;
    if (!busiest || c.ns - b.ns > busiest->ns - before.ns) busiest = &c, before = b;
  }
  if (busiest)
    std::printf(
        "ffmpeg-encoder %.3f ms, %.2f minor faults, %.3f migrations, %.3f involuntary switches per frame\n",
        (busiest->ns - before.ns) / 1e6 / steady, double(busiest->minflt - before.minflt) / steady,
        double(busiest->migrations - before.migrations) / steady,
        double(busiest->involuntary - before.involuntary) / steady);
  if (ended && !failed)
    std::printf("ffmpeg-whole %.3f ms CPU per frame, %ld frames\n", Seconds(ru) * 1000.0 / written.load(),
                written.load());
  else
    std::fprintf(stderr, "ffmpeg ended badly (status %d%s)\n", status, failed ? ", a write failed" : "");
  return 0;
}
