// Prints how long N library clients take to join one room of an in-process
// meeting-service, and how long a transmit to everybody takes to reach them.
//   bench-service [--bots N] [--threads T] [--procs P]
// With P > 1 the clients live in P child processes, each with its own network
// thread as real clients have (one process holding every client measures its
// own single network thread more than the service); only the joins are timed.
// The wait for a complete room grows with the room (every client must hear of
// every other), so that a large room is measured rather than cut off.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "components/cs/CsManager.h"
#include "service/MeetingService.h"

namespace {
using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// How long a room of `total` may take to complete before the bench gives up.
Clock::duration JoinDeadline(int total) {
  return std::chrono::seconds(30) + std::chrono::milliseconds(40) * total;
}

// Resident memory of this process (for the clients' share of the machine).
double RssMb() {
  FILE* f = std::fopen("/proc/self/statm", "r");
  long pages = 0, resident = 0;
  if (f) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Empties every queue; returns how many queues held a message of `type`.
int DrainCount(std::vector<ICsManager*>& bots, std::size_t from, int type, std::vector<bool>& seen) {
  int got = 0;
  for (std::size_t i = from; i < bots.size(); ++i) {
    CS_MSG m;
    while (bots[i]->GetMsgQueue()->Pop(m))
      if (m.type == type && !seen[i]) seen[i] = true, ++got;
  }
  return got;
}
}  // namespace

// What the service itself did between two readings.
// joins > 0: also the service's CPU per join, and per join and member present
// (flat when the cost grows linearly with the room).
void PrintService(const char* phase, const CMeetingService::Figures& a, const CMeetingService::Figures& b,
                  int joins = 0) {
  unsigned long long frames = b.frames - a.frames, writes = b.writes - a.writes;
  const double cpu = b.cpuMs - a.cpuMs;
  std::printf(
      "  service during %s: %llu frames in %llu writes (%.1f frames per write), %.1f ms of its thread's "
      "CPU\n",
      phase, frames, writes, writes ? static_cast<double>(frames) / static_cast<double>(writes) : 0.0, cpu);
  if (joins > 0)
    std::printf("  service CPU per join: %.1f us (%.3f us per join and member of the full room)\n",
                cpu * 1000.0 / joins, cpu * 1000.0 / joins / joins);
}

// Logs clients [first, first + n) into the room and empties their queues until
// each knows `total` participants; returns the milliseconds taken, or -1.
struct JoinResult {
  double loginMs = 0, completeMs = -1;
  int failed = 0;
};
JoinResult JoinAll(std::vector<ICsManager*>& bots, WORD port, int roomId, int first, int total, int threads) {
  const int count = static_cast<int>(bots.size());
  std::atomic<int> failed{0};
  std::vector<char> ok(count, 0);
  auto start = Clock::now();
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      for (int i = t; i < count; i += threads) {
        std::string name = "bench " + std::to_string(first + i);
        if (bots[i]->Login("127.0.0.1", port, roomId, name.c_str(), "", CS_LOGIN_NUMBER) != 0)
          ++failed;
        else
          ok[i] = 1;
      }
    });
  }
  // Like a window would, empty every client's queue while the others join; the
  // room is complete once every client knows everybody.
  std::atomic<bool> loginsDone{false};
  Clock::time_point loggedIn;
  std::thread joiner([&] {
    for (auto& w : workers) w.join();
    loggedIn = Clock::now();
    loginsDone = true;
  });
  auto complete = [&] {
    if (!loginsDone) return false;
    for (int i = 0; i < count; ++i)
      if (ok[i] && bots[i]->GetUserManager()->GetUserCount() < total - failed) return false;
    return true;
  };
  JoinResult result;
  auto deadline = start + JoinDeadline(total);
  while (!complete() && Clock::now() < deadline) {
    CS_MSG m;
    for (auto* b : bots)
      while (b->GetMsgQueue()->Pop(m)) {
      }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  joiner.join();
  result.failed = failed;
  result.loginMs = Ms(loggedIn - start);
  if (complete()) result.completeMs = Ms(Clock::now() - start);
  return result;
}

// A child: joins its share, says "done", stays until its standard input closes.
int RunChild(WORD port, int roomId, int first, int n, int total, int threads) {
  std::vector<ICsManager*> bots(n);
  for (auto& b : bots) b = JV_CreateCsManager();
  JoinResult r = JoinAll(bots, port, roomId, first, total, threads);
  std::printf("done %.1f %.1f %d %.1f\n", r.loginMs, r.completeMs, r.failed, RssMb());
  std::fflush(stdout);
  char c;
  while (read(0, &c, 1) > 0) {
  }
  for (auto* b : bots) {
    b->LeaveRoom();
    JV_DestroyCsManager(b);
  }
  return 0;
}

// The parent of P children; prints when the last of them saw the room complete.
int RunProcs(CMeetingService& service, int roomId, int count, int procs, int threads) {
  struct Child {
    pid_t pid = -1;
    int in = -1, out = -1;
  };
  std::vector<Child> children(procs);
  auto before = service.GetFigures();
  auto start = Clock::now();
  for (int p = 0; p < procs; ++p) {
    int first = count * p / procs, n = count * (p + 1) / procs - first;
    int toChild[2], fromChild[2];
    if (pipe(toChild) != 0 || pipe(fromChild) != 0) return 1;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, toChild[0], 0);
    posix_spawn_file_actions_adddup2(&fa, fromChild[1], 1);
    posix_spawn_file_actions_addclose(&fa, toChild[1]);
    posix_spawn_file_actions_addclose(&fa, fromChild[0]);
    std::vector<std::string> args = {"bench-service", "--child", std::to_string(service.Port()),
                                     std::to_string(roomId), std::to_string(first), std::to_string(n),
                                     std::to_string(count), std::to_string(threads)};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, "/proc/self/exe", &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    close(toChild[0]);
    close(fromChild[1]);
    if (rc != 0) return 1;
    children[p] = {pid, toChild[1], fromChild[0]};
  }
  double lastLogin = 0, lastComplete = 0;
  int failed = 0;
  bool allComplete = true;
  double clientsMb = 0;
  for (auto& c : children) {
    FILE* f = fdopen(c.out, "r");
    double loginMs = 0, completeMs = -1, rss = 0;
    int childFailed = 0;
    if (!f || std::fscanf(f, "done %lf %lf %d %lf", &loginMs, &completeMs, &childFailed, &rss) != 4)
      allComplete = false;
    clientsMb += rss;
    if (completeMs < 0) allComplete = false;
    failed += childFailed;
    lastLogin = std::max(lastLogin, loginMs);
    if (f) std::fclose(f);
  }
  lastComplete = Ms(Clock::now() - start);
  std::printf(
      "%d clients in %d processes joined room %d: logins done in %.1f ms, %s in %.1f ms (%d failed)\n", count,
      procs, roomId, lastLogin, allComplete ? "all joins seen" : "NOT complete", lastComplete, failed);
  std::printf("  clients' processes: %.0f MB resident in all\n", clientsMb);
  PrintService("the joins", before, service.GetFigures(), count);
  for (auto& c : children) close(c.in);
  for (auto& c : children) waitpid(c.pid, nullptr, 0);
  return allComplete ? 0 : 1;
}

int main(int argc, char** argv) {
  if (argc == 8 && !std::strcmp(argv[1], "--child"))
    return RunChild(static_cast<WORD>(std::atoi(argv[2])), std::atoi(argv[3]), std::atoi(argv[4]),
                    std::atoi(argv[5]), std::atoi(argv[6]), std::atoi(argv[7]));
  int count = 1000, threads = 8, procs = 1;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--bots")) count = std::atoi(argv[i + 1]);
    if (!std::strcmp(argv[i], "--threads")) threads = std::atoi(argv[i + 1]);
    if (!std::strcmp(argv[i], "--procs")) procs = std::atoi(argv[i + 1]);
  }
  if (count < 2 || threads < 1 || procs < 1 || procs > count) {
    std::fprintf(stderr, "usage: bench-service [--bots N>=2] [--threads T>=1] [--procs P>=1]\n");
    return 2;
  }
  CServiceConfig config;
  std::string error;
  if (!CServiceConfig::Load(KZ_SOURCE_DIR "/resources/meeting-service.ini", config, error)) {
    std::fprintf(stderr, "bench-service: %s\n", error.c_str());
    return 1;
  }
  for (auto& room : config.rooms) room.capacity = std::max(room.capacity, count);
  const int roomId = static_cast<int>(config.rooms.front().id);
  CMeetingService service(std::move(config));
  if (!service.Start(0)) return 1;
  if (procs > 1) {
    int rc = RunProcs(service, roomId, count, procs, threads);
    service.Stop();
    return rc;
  }

  std::vector<ICsManager*> bots(count);
  for (auto& b : bots) b = JV_CreateCsManager();
  auto before = service.GetFigures();
  JoinResult r = JoinAll(bots, service.Port(), roomId, 0, count, threads);
  std::printf("%d clients joined room %d: logins done in %.1f ms, %s in %.1f ms (%d failed)\n", count, roomId,
              r.loginMs, r.completeMs < 0 ? "NOT complete" : "all joins seen", r.completeMs, r.failed);
  const int failed = r.failed;
  auto joined = service.GetFigures();
  std::printf("  this process (service and clients): %.0f MB resident\n", RssMb());
  PrintService("the joins", before, joined, count);

  // Transmit to everybody: time until every other client has it in its queue.
  std::vector<bool> seen(bots.size(), false);
  DrainCount(bots, 1, CSMSG_TRANSMIT, seen);
  std::vector<BYTE> payload(200, 0x41);
  for (int round = 0; round < 3; ++round) {
    std::fill(seen.begin(), seen.end(), false);
    auto sent = Clock::now();
    bots[0]->Transmit(0, 0x101, payload.data(), static_cast<WORD>(payload.size()));
    int reached = 0;
    while (reached < count - 1 - failed) reached += DrainCount(bots, 1, CSMSG_TRANSMIT, seen);
    std::printf("transmit to all (%zu bytes) reached %d clients in %.2f ms\n", payload.size(), reached,
                Ms(Clock::now() - sent));
  }
  PrintService("the transmits", joined, service.GetFigures());

  for (auto* b : bots) {
    b->LeaveRoom();
    JV_DestroyCsManager(b);
  }
  service.Stop();
  return 0;
}
