// Prints how long kzclient takes to show its login window, against three
// yardsticks side by side in one run on a private Xvfb: a bare Qt Widgets
// program linking libavcodec and libavformat (an empty window), the same
// empty window without them (a plain Qt Widgets program), and a Qt Widgets
// program that draws what the login window draws (its size, labels, line
// edits, a check box and a button in the client's interface font) and links
// the libraries the client maps before its login window. For each: wall time to the first
// window mapped, processor time of all threads and the time they were ready
// but waited for a processor, resident and proportional memory, shared
// libraries mapped; then the client's ratios to each yardstick, and its goals
// against the login-like window, met or NOT met.
//   bench-startup [--rounds N] [--client PATH]...
// --client measures another build's kzclient; given more than once, each is
// measured in the same rounds (a before/after in one run). Each program
// starts once unmeasured (its data folder made, caches warm), then N times
// in turn; medians are printed, and the client's wall-time ratio within each
// round as well.
#include <X11/Xlib.h>
#include <dirent.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct Sample {
  double wallMs = 0, cpuMs = 0, waitMs = 0, rssMb = 0, pssMb = 0;
  // Resident memory half a second after the map, the first paint done.
  double rssLaterMb = 0;
  int libraries = 0;
  std::set<std::string> libraryNames;
  // Resident kilobytes by what is mapped: a file's name, or [heap], [anon].
  std::map<std::string, long> residentByMapping;
};

std::string ProgramFolder() {
  char path[4096];
  ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
  if (n <= 0) return ".";
  std::string exe(path, static_cast<std::size_t>(n));
  return exe.substr(0, exe.rfind('/'));
}

pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string v(*e);
    bool replaced = false;
    for (const auto& x : extraEnv)
      if (v.compare(0, x.find('=') + 1, x, 0, x.find('=') + 1) == 0) replaced = true;
    if (!replaced) env.push_back(v);
  }
  env.insert(env.end(), extraEnv.begin(), extraEnv.end());
  std::vector<char*> argv, envp;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", 0, 0);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", 1, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", 1, 0);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  return rc == 0 ? pid : -1;
}

// Run time of every thread of the process, from the scheduler (nanoseconds),
// and the time its threads were ready but waited for a processor.
double CpuMs(pid_t pid, double* waitedMs = nullptr) {
  double total = 0, waited = 0;
  std::string dir = "/proc/" + std::to_string(pid) + "/task";
  DIR* d = opendir(dir.c_str());
  if (!d) return -1;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    std::ifstream f(dir + "/" + e->d_name + "/schedstat");
    unsigned long long ns = 0, queued = 0;
    if (f >> ns >> queued) {
      total += static_cast<double>(ns) / 1e6;
      waited += static_cast<double>(queued) / 1e6;
    }
  }
  closedir(d);
  if (waitedMs) *waitedMs = waited;
  return total;
}

void Memory(pid_t pid, Sample& s) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string line;
  while (std::getline(f, line)) {
    std::istringstream in(line);
    std::string key;
    double kb = 0;
    in >> key >> kb;
    if (key == "Rss:") s.rssMb = kb / 1024.0;
    if (key == "Pss:") s.pssMb = kb / 1024.0;
  }
}

// Resident memory by mapping, named by the mapped file's name ([anon] for
// nameless mappings), to show where the memory goes.
std::map<std::string, long> ResidentByMapping(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/smaps");
  std::map<std::string, long> kb;
  std::string line, name;
  while (std::getline(f, line)) {
    if (line.empty()) continue;
    const bool header = std::isxdigit(static_cast<unsigned char>(line[0])) && line.find('-') < line.find(' ');
    if (header) {
      std::istringstream in(line);
      std::string range, perms, offset, dev, inode;
      in >> range >> perms >> offset >> dev >> inode;
      std::getline(in >> std::ws, name);
      if (name.empty()) name = "[anon]";
      name = name.substr(name.rfind('/') + 1);
    } else if (line.compare(0, 4, "Rss:") == 0) {
      kb[name] += std::atol(line.c_str() + 4);
    }
  }
  return kb;
}

std::set<std::string> Libraries(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/maps");
  std::set<std::string> paths;
  std::string line;
  while (std::getline(f, line)) {
    auto slash = line.find('/');
    if (slash == std::string::npos) continue;
    std::string path = line.substr(slash);
    auto base = path.substr(path.rfind('/') + 1);
    if (base.find(".so") != std::string::npos) paths.insert(path);
  }
  return paths;
}

// Starts the program and waits for its first top-level window to be mapped.
bool Measure(Display* dpy, const std::vector<std::string>& args, const std::vector<std::string>& env,
             Sample& s) {
  // Events of a program measured before are gone.
  XSync(dpy, True);
  const auto start = Clock::now();
  pid_t pid = Spawn(args, env);
  if (pid <= 0) return false;
  bool mapped = false;
  const int fd = ConnectionNumber(dpy);
  while (!mapped) {
    if (XPending(dpy) == 0) {
      fd_set set;
      FD_ZERO(&set);
      FD_SET(fd, &set);
      timeval tv{30, 0};
      if (select(fd + 1, &set, nullptr, nullptr, &tv) <= 0) break;  // no window in 30 s
      continue;
    }
    XEvent ev;
    XNextEvent(dpy, &ev);
    if (ev.type == MapNotify && !ev.xmap.override_redirect) mapped = true;
  }
  if (mapped) {
    s.wallMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    // Held where it is while it is read: the figures belong to the map, not
    // to however far the first paint got by then.
    kill(pid, SIGSTOP);
    s.cpuMs = CpuMs(pid, &s.waitMs);
    Memory(pid, s);
    s.residentByMapping = ResidentByMapping(pid);
    s.libraryNames = Libraries(pid);
    s.libraries = static_cast<int>(s.libraryNames.size());
    kill(pid, SIGCONT);
    usleep(500 * 1000);
    Sample later;
    Memory(pid, later);
    s.rssLaterMb = later.rssMb;
  }
  kill(pid, SIGTERM);
  int status = 0;
  for (int i = 0; i < 100; ++i) {
    if (waitpid(pid, &status, WNOHANG) == pid) return mapped;
    usleep(50 * 1000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return mapped;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 10;
  std::vector<std::string> clients;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--rounds")) rounds = std::max(1, std::atoi(argv[i + 1]));
    if (!std::strcmp(argv[i], "--client")) clients.push_back(argv[i + 1]);
  }
  if (clients.empty()) clients.push_back(ProgramFolder() + "/kzclient");

  // A private display, on a number nobody uses (Xvfb picks it).
  int pipeFd[2];
  if (pipe(pipeFd) != 0) return 1;
  std::string fdArg = std::to_string(pipeFd[1]);
  std::vector<std::string> xargs = {"Xvfb", "-displayfd",  fdArg,       "-screen",
                                    "0",    "1280x800x24", "-nolisten", "tcp"};
  std::vector<char*> xv;
  for (auto& a : xargs) xv.push_back(a.data());
  xv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", 1, 0);
  pid_t xvfb = -1;
  if (posix_spawnp(&xvfb, "Xvfb", &fa, nullptr, xv.data(), environ) != 0) {
    std::fprintf(stderr, "bench-startup: Xvfb did not start\n");
    return 1;
  }
  posix_spawn_file_actions_destroy(&fa);
  close(pipeFd[1]);
  char number[16] = {};
  ssize_t n = read(pipeFd[0], number, sizeof(number) - 1);
  close(pipeFd[0]);
  if (n <= 0) {
    std::fprintf(stderr, "bench-startup: Xvfb gave no display\n");
    kill(xvfb, SIGTERM);
    waitpid(xvfb, nullptr, 0);
    return 1;
  }
  const std::string display = ":" + std::string(number, std::strcspn(number, "\n"));
  Display* dpy = XOpenDisplay(display.c_str());
  if (!dpy) {
    kill(xvfb, SIGTERM);
    waitpid(xvfb, nullptr, 0);
    return 1;
  }
  XSelectInput(dpy, DefaultRootWindow(dpy), SubstructureNotifyMask);

  char dataTemplate[] = "/tmp/bench-startup-XXXXXX";
  const char* data = mkdtemp(dataTemplate);
  if (!data) return 1;
  const std::vector<std::string> env = {"DISPLAY=" + display, "QT_QPA_PLATFORM=xcb",
                                        std::string("XDG_DATA_HOME=") + data};
  const std::string folder = ProgramFolder();
  struct Program {
    std::string name;
    std::vector<std::string> args;
    std::vector<Sample> samples;
  };
  std::vector<Program> programs;
  // The yardsticks first: an empty window with and without the codec
  // libraries, and a window that draws what the login window draws with the
  // client's libraries and font.
  programs.push_back({"bare Qt Widgets + libavcodec/libavformat", {folder + "/bench-startup-bare"}, {}});
  programs.push_back({"plain Qt Widgets, empty window", {folder + "/bench-startup-plain"}, {}});
  const std::size_t goalYardstick = programs.size();
  programs.push_back({"login-like window, the client's libraries", {folder + "/bench-startup-login"}, {}});
  const std::size_t yardsticks = programs.size();
  for (std::size_t i = 0; i < clients.size(); ++i) {
    std::string name = "kzclient to its login window";
    if (clients.size() > 1)
      name = "kzclient " + std::string(1, static_cast<char>('A' + i)) + " to its login window";
    programs.push_back({name, {clients[i]}, {}});
  }
  const std::size_t count = programs.size();

  int failures = 0;
  for (auto& p : programs) {
    Sample warm;
    if (!Measure(dpy, p.args, env, warm)) ++failures;
  }
  for (int r = 0; r < rounds && failures == 0; ++r) {
    // The order turns each round, so that none always runs right after another.
    for (std::size_t k = 0; k < count && failures == 0; ++k) {
      Program& p = programs[(r + k) % count];
      Sample s;
      if (!Measure(dpy, p.args, env, s)) {
        std::fprintf(stderr, "bench-startup: %s showed no window\n", p.name.c_str());
        ++failures;
        break;
      }
      p.samples.push_back(s);
    }
  }

  XCloseDisplay(dpy);
  kill(xvfb, SIGTERM);
  waitpid(xvfb, nullptr, 0);
  std::error_code ignored;
  std::filesystem::remove_all(data, ignored);
  if (failures) return 1;

  std::printf("start-up to the first window, %d rounds each on Xvfb (medians):\n", rounds);
  if (clients.size() > 1)
    for (std::size_t i = 0; i < clients.size(); ++i)
      std::printf("  kzclient %c: %s\n", static_cast<char>('A' + i), clients[i].c_str());
  std::vector<std::array<double, 7>> med(count);
  for (std::size_t i = 0; i < count; ++i) {
    auto& p = programs[i];
    auto pick = [&](auto field) {
      std::vector<double> v;
      for (const auto& s : p.samples) v.push_back(field(s));
      return Median(v);
    };
    med[i][0] = pick([](const Sample& s) { return s.wallMs; });
    med[i][1] = pick([](const Sample& s) { return s.cpuMs; });
    med[i][2] = pick([](const Sample& s) { return s.rssMb; });
    med[i][3] = pick([](const Sample& s) { return s.pssMb; });
    med[i][4] = pick([](const Sample& s) { return static_cast<double>(s.libraries); });
    med[i][5] = pick([](const Sample& s) { return s.waitMs; });
    med[i][6] = pick([](const Sample& s) { return s.rssLaterMb; });
    std::printf(
        "  %-42s wall %7.1f ms  CPU %7.1f ms  waiting for a CPU %6.1f ms  RSS %6.1f MB  PSS %6.1f MB  "
        "%3.0f shared libraries  RSS 0.5 s later %6.1f MB\n",
        p.name.c_str(), med[i][0], med[i][1], med[i][5], med[i][2], med[i][3], med[i][4], med[i][6]);
  }
  const char* const yardstickNames[] = {"bare", "plain", "login-like"};
  auto clientName = [&](std::size_t i) {
    return clients.size() > 1 ? std::string("kzclient ").append(1, static_cast<char>('A' + i - yardsticks))
                              : std::string("kzclient");
  };
  // The ratios to each yardstick. Wall time also by the median of the
  // per-round ratios: the load of a shared machine drifts between rounds, and
  // the programs of one round ran one right after the other.
  auto wallPerRound = [&](std::size_t i, std::size_t y) {
    std::vector<double> perRound;
    for (std::size_t r = 0; r < programs[i].samples.size(); ++r)
      if (programs[y].samples[r].wallMs > 0)
        perRound.push_back(programs[i].samples[r].wallMs / programs[y].samples[r].wallMs);
    return Median(perRound);
  };
  auto ratio = [&](std::size_t i, std::size_t y, int k) { return med[y][k] > 0 ? med[i][k] / med[y][k] : 0; };
  for (std::size_t i = yardsticks; i < count; ++i) {
    for (std::size_t y = 0; y < yardsticks; ++y) {
      std::printf(
          "  %s / %s: wall %.2fx (per round %.2fx)  CPU %.2fx  RSS %.2fx  PSS %.2fx  libraries %+.0f  "
          "RSS 0.5 s later %.2fx\n",
          clientName(i).c_str(), yardstickNames[y], ratio(i, y, 0), wallPerRound(i, y), ratio(i, y, 1),
          ratio(i, y, 2), ratio(i, y, 3), med[i][4] - med[y][4], ratio(i, y, 6));
    }
  }
  // The goals, against the login-like window only: it draws what the login
  // window draws with the libraries the client maps before it, so the client
  // can fail them by growing its own start. (The bare program still maps the
  // codec chain the client no longer loads at start-up: beside it the client
  // could only fail by regrowing most of that chain.) Wall time within 1.20
  // by the median of the per-round ratios, resident memory at the map within
  // 1.15; the verdict is printed either way.
  for (std::size_t i = yardsticks; i < count; ++i) {
    const double wall = wallPerRound(i, goalYardstick), rss = ratio(i, goalYardstick, 2);
    std::printf("  goal, %s against the %s: wall %.2fx per round (at most 1.20x: %s), RSS at the map %.2fx "
                "(at most 1.15x: %s)\n",
                clientName(i).c_str(), programs[goalYardstick].name.c_str(), wall, wall <= 1.20 ? "met" : "NOT met",
                rss, rss <= 1.15 ? "met" : "NOT met");
  }
  // What the (first) client has beyond each yardstick (from the last round).
  const Program& kzp = programs[yardsticks];
  for (std::size_t y = 0; y < yardsticks; ++y) {
    const Program& yard = programs[y];
    std::printf("  libraries kzclient maps and the %s program does not:", yardstickNames[y]);
    for (const auto& path : kzp.samples.back().libraryNames)
      if (!yard.samples.back().libraryNames.count(path))
        std::printf(" %s", path.substr(path.rfind('/') + 1).c_str());
    std::printf("\n");
    // Where the client's extra resident memory is (differences of at least
    // 128 kB, largest first).
    const auto& theirs = yard.samples.back().residentByMapping;
    const auto& kz = kzp.samples.back().residentByMapping;
    std::vector<std::pair<long, std::string>> extra;
    std::set<std::string> names;
    for (const auto& [name, kb] : theirs) names.insert(name);
    for (const auto& [name, kb] : kz) names.insert(name);
    for (const auto& name : names) {
      auto at = [&name](const std::map<std::string, long>& m) {
        auto it = m.find(name);
        return it == m.end() ? 0L : it->second;
      };
      const long d = at(kz) - at(theirs);
      if (d >= 128 || d <= -128) extra.emplace_back(d, name);
    }
    std::sort(extra.begin(), extra.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::printf("  resident memory kzclient has beyond the %s program (kB, last round):", yardstickNames[y]);
    for (const auto& [kb, name] : extra) std::printf(" %s %+ld", name.c_str(), kb);
    std::printf("\n");
  }
  return 0;
}
