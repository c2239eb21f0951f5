// Prints how long N simulated clients take to join one room of an in-process
// meeting-service, and how long a transmit to everybody takes to reach them.
//   bench-service [--bots N] [--threads T] [--procs P] [--rate R] [--sizes N1,N2,...] [--last M] [--busy B]
// --rate R: the clients log in at R per second in all (joins spread out, as
// people arrive at a meeting) instead of as fast as the answers come back.
// --sizes: one room of each size in turn, each with a service of its own, and
// a table of the service's cost per join by room size, beside the floor under
// it: the same bytes per join moved over loopback TCP by a bare sender
// (RunFloor), and what the service costs above that floor. With --rate, each
// room is filled as fast as answered but for its last M clients (--last M;
// unless told, a fifth of the room and at most ten seconds of arrivals), which
// arrive at the rate and alone are timed: the cost of a join at that size.
// --busy B: B processes spin beside the sizes' runs (a loaded machine).
// A simulated client is one connection speaking the wire protocol: it logs in
// and counts whom it has been told about (the login answer's list, then the
// joins), keeping only those counts and the bytes of the frame it is reading,
// so that a room of 5,000 fits in a few hundred MB however the clients are
// spread. At most T logins of a process wait for their answer at a time.
// With P > 1 the clients live in P child processes, each with its own network
// loop as real clients have (one process holding every client measures its
// own single loop more than the service); only the joins are timed.
// The wait for a complete room grows with the room (every client must hear of
// every other), so that a large room is measured rather than cut off.
//   bench-service --lost-records N1,N2,... [--losses M]
// The cost of a lost connection by how many records of lost connections the
// room keeps: the room is made to keep N (guests of names of their own raise
// a hand and lose the connection, as a hostile client can), then M more such
// guests come and go one after another, a presenter and an applicant in the
// room; the service's processor time and the wall time per loss.
//   bench-service --one-name N1,N2,... [--logins M]
// The cost of a login by a guest name when the room keeps N records of lost
// connections under that name, each from an address of its own (127.x.y.z):
// M logins by the name from another address, one at a time; the service's
// processor time, the wall time and the records looked at per login.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <spawn.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../common/BusyLoad.h"
#include "components/cs/CsManager.h"
#include "components/cs/CsMessages.h"
#include "components/cs/CsProtocol.h"
#include "components/cs/CsRecords.h"
#include "service/MeetingService.h"

namespace {
using Clock = std::chrono::steady_clock;
using namespace kzproto;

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

// Writes all of size bytes to a blocking socket; false when it fails.
bool SendBytes(int fd, const BYTE* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// A TCP connection to port on the loopback address, without delay, blocking,
// from the loopback address `from` when given; -1 when it fails.
int ConnectLoopback(int port, const char* from = nullptr) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
  if (from) {
    sockaddr_in b{};
    b.sin_family = AF_INET;
    if (inet_pton(AF_INET, from, &b.sin_addr) != 1 || bind(fd, reinterpret_cast<sockaddr*>(&b), sizeof(b)) != 0) {
      close(fd);
      return -1;
    }
  }
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// This program again with args (after its name), its standard streams as
// actions says (null: this one's); -1 when it cannot be started.
pid_t SpawnSelf(std::vector<std::string> args, const posix_spawn_file_actions_t* actions) {
  args.insert(args.begin(), "bench-service");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  return posix_spawn(&pid, "/proc/self/exe", actions, nullptr, argv.data(), environ) == 0 ? pid : -1;
}

// Simulated clients on one epoll loop of the calling thread.
class Crowd {
 public:
  // rate: logins per second of this crowd (0: as fast as the answers come);
  // phase: seconds before its first login (crowds sharing a rate take turns).
  Crowd(WORD port, int roomId, int first, int n, double rate = 0, double phase = 0)
      : m_port(port), m_roomId(roomId), m_first(first), m_rate(rate), m_phase(phase), m_bots(n) {
    m_epoll = epoll_create1(EPOLL_CLOEXEC);
  }
  ~Crowd() {
    for (auto& b : m_bots)
      if (b.fd >= 0) close(b.fd);
    if (m_epoll >= 0) close(m_epoll);
  }
  Crowd(const Crowd&) = delete;
  Crowd& operator=(const Crowd&) = delete;

  struct Result {
    double loginMs = 0, completeMs = -1;
    int failed = 0;
  };
  // Logs every client in, at most `inFlight` waiting for their answer at a
  // time, and reads until each knows `total` participants (less the failed).
  Result Join(int total, int inFlight) {
    Result r;
    const auto start = Clock::now();
    const auto deadline = start + JoinDeadline(total);
    std::size_t next = 0;
    int waiting = 0, answered = 0;
    const int count = static_cast<int>(m_bots.size());
    bool loginsDone = false;
    while (Clock::now() < deadline) {
      const double due =
          m_rate > 0 ? (std::chrono::duration<double>(Clock::now() - start).count() - m_phase) * m_rate
                     : static_cast<double>(m_bots.size());
      while (waiting < inFlight && next < m_bots.size() && static_cast<double>(next) <= due) {
        if (StartLogin(next++))
          ++waiting;
        else
          ++m_failed, ++answered;
      }
      Poll(m_rate > 0 && next < m_bots.size() ? 1 : 10, [&](Bot& b) {
        if (b.answered && !b.counted) {
          b.counted = true;
          --waiting;
          ++answered;
          if (b.failed) ++m_failed;
        }
      });
      if (!loginsDone && answered == count) {
        loginsDone = true;
        r.loginMs = Ms(Clock::now() - start);
      }
      if (loginsDone && Complete(total - m_failed)) {
        r.completeMs = Ms(Clock::now() - start);
        break;
      }
    }
    r.failed = m_failed;
    return r;
  }
  // Reads whatever arrives, as a client in the room does, until stopFd is
  // readable with nothing more to read (its end closed).
  void Drain(int stopFd) {
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = kStop;
    epoll_ctl(m_epoll, EPOLL_CTL_ADD, stopFd, &ev);
    for (;;) {
      epoll_event events[256];
      const int n = epoll_wait(m_epoll, events, 256, -1);
      for (int e = 0; e < n; ++e) {
        if (events[e].data.u64 == kStop) {
          char c;
          if (read(stopFd, &c, 1) <= 0) return;
          continue;
        }
        Read(m_bots[events[e].data.u64]);
      }
    }
  }
  double AnswerP99() {
    if (m_answerMs.empty()) return 0;
    std::vector<double> v = m_answerMs;
    std::sort(v.begin(), v.end());
    return v[v.size() * 99 / 100];
  }
  // Login sent to its answer read: the median, 99th percentile and longest.
  std::string AnswerTimes() {
    if (m_answerMs.empty()) return "-";
    std::vector<double> v = m_answerMs;
    std::sort(v.begin(), v.end());
    char text[96];
    std::snprintf(text, sizeof(text), "p50 %.1f ms, p99 %.1f ms, longest %.1f ms", v[v.size() / 2],
                  v[v.size() * 99 / 100], v.back());
    return text;
  }
  // Client i sends a transmit to everybody.
  void Transmit(std::size_t i, WORD code, const std::vector<BYTE>& data) {
    const std::vector<BYTE> frame =
        CFrameWriter(C_TRANSMIT).U16(0).U16(code).Blob(data.data(), static_cast<WORD>(data.size())).Finish();
    SendBytes(m_bots[i].fd, frame.data(), frame.size());
  }
  // Reads until every logged-in client but `sender` got one more transmit
  // than before; returns how many did.
  int AwaitTransmit(std::size_t sender, Clock::time_point deadline) {
    std::vector<int> before(m_bots.size());
    for (std::size_t i = 0; i < m_bots.size(); ++i) before[i] = m_bots[i].transmits;
    auto reached = [&] {
      int n = 0;
      for (std::size_t i = 0; i < m_bots.size(); ++i)
        if (i != sender && !m_bots[i].failed && m_bots[i].transmits > before[i]) ++n;
      return n;
    };
    const int want = static_cast<int>(m_bots.size()) - 1 - m_failed;
    int n = 0;
    while ((n = reached()) < want && Clock::now() < deadline) Poll(10, [](Bot&) {});
    return n;
  }

 private:
  // What a login answer holds before its member list: the result, the wait,
  // the room records and the department count.
  static constexpr std::size_t kLoginPrefix = 2 + 4 + 2 + sizeof(ST_ROOM_INFO) + sizeof(ST_ROOM_CONFIG) + 2;
  static constexpr std::uint64_t kStop = ~std::uint64_t{0};
  struct Bot {
    int fd = -1;
    // The frame being read: its head, then the first bytes of its body (all
    // a count needs); the rest is only counted, never kept.
    BYTE head[FRAME_HEAD] = {};
    std::size_t headHave = 0;
    std::vector<BYTE> prefix;
    std::size_t bodyLen = 0, bodyHave = 0;
    Clock::time_point asked;  // login sent
    int known = 0;            // participants: the login answer's list, then the joins
    int transmits = 0;
    bool answered = false, counted = false, failed = false;
  };

  bool StartLogin(std::size_t i) {
    Bot& b = m_bots[i];
    b.fd = ConnectLoopback(m_port);
    const std::string name = "bench " + std::to_string(m_first + static_cast<int>(i));
    const std::vector<BYTE> login = CFrameWriter(C_LOGIN)
                                        .U32(static_cast<DWORD>(m_roomId))
                                        .Str(name, MAX_NAME)
                                        .Str("", MAX_DIGEST)
                                        .U8(CS_LOGIN_NUMBER)
                                        .Finish();
    if (b.fd < 0 || !SendBytes(b.fd, login.data(), login.size())) {
      b.failed = b.answered = b.counted = true;
      return false;
    }
    b.asked = Clock::now();
    fcntl(b.fd, F_SETFL, fcntl(b.fd, F_GETFL) | O_NONBLOCK);
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = i;
    epoll_ctl(m_epoll, EPOLL_CTL_ADD, b.fd, &ev);
    return true;
  }

  bool Complete(int want) const {
    for (const Bot& b : m_bots)
      if (!b.failed && b.known < want) return false;
    return true;
  }

  // One wait of at most `ms`; reads every ready connection and calls `after`
  // with each client read.
  template <class F>
  void Poll(int ms, F after) {
    epoll_event events[256];
    const int n = epoll_wait(m_epoll, events, 256, ms);
    for (int e = 0; e < n; ++e) {
      Bot& b = m_bots[events[e].data.u64];
      Read(b);
      after(b);
    }
  }

  void Read(Bot& b) {
    for (;;) {
      ssize_t got = recv(b.fd, m_scratch, sizeof(m_scratch), 0);
      if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) {
        epoll_ctl(m_epoll, EPOLL_CTL_DEL, b.fd, nullptr);
        close(b.fd);
        b.fd = -1;
        if (!b.answered) b.failed = b.answered = true;
        return;
      }
      if (got < 0) return;
      const BYTE* p = m_scratch;
      std::size_t left = static_cast<std::size_t>(got);
      while (left > 0) {
        if (b.headHave < FRAME_HEAD) {
          const std::size_t take = std::min(left, FRAME_HEAD - b.headHave);
          std::memcpy(b.head + b.headHave, p, take);
          b.headHave += take;
          p += take;
          left -= take;
          if (b.headHave < FRAME_HEAD) break;
          DWORD len = 0;
          std::memcpy(&len, b.head, 4);
          b.bodyLen = len;
          b.bodyHave = 0;
          b.prefix.clear();
        }
        const std::size_t take = std::min(left, b.bodyLen - b.bodyHave);
        const std::size_t keep = std::min(take, kLoginPrefix - std::min(kLoginPrefix, b.bodyHave));
        b.prefix.insert(b.prefix.end(), p, p + keep);
        b.bodyHave += take;
        p += take;
        left -= take;
        if (b.bodyHave == b.bodyLen) {
          OnFrame(b, b.prefix.data(), b.prefix.size(), b.bodyLen);
          b.headHave = 0;
        }
      }
    }
  }

  // One whole frame: its first bytes and its full length.
  void OnFrame(Bot& b, const BYTE* body, std::size_t have, std::size_t size) {
    CFrameReader r(body, have);
    const WORD type = r.U16();
    if (type == S_LOGIN) {
      b.answered = true;
      m_answerMs.push_back(Ms(Clock::now() - b.asked));
      if (r.I32() != CS_LOGIN_OK) {
        b.failed = true;
        return;
      }
      r.U16();
      r.Take(sizeof(ST_ROOM_INFO) + sizeof(ST_ROOM_CONFIG));
      const std::size_t depts = r.U16();
      // The member list fills the rest: its length gives the count.
      const std::size_t before = kLoginPrefix + depts * sizeof(ST_DEPT_ITEM) + 2;
      if (!r.ok() || size < before || (size - before) % sizeof(ST_USER_ITEM_DEPT) != 0) {
        b.failed = true;
        return;
      }
      b.known = static_cast<int>((size - before) / sizeof(ST_USER_ITEM_DEPT));
    } else if (type == S_EVENT) {
      const WORD event = r.U16();
      if (event == CSMSG_USER_JOIN)
        b.known += r.U16();
      else if (event == CSMSG_TRANSMIT)
        ++b.transmits;
    }
  }

  WORD m_port;
  int m_roomId, m_first;
  double m_rate, m_phase;
  std::vector<Bot> m_bots;
  int m_epoll = -1;
  int m_failed = 0;
  std::vector<double> m_answerMs;  // login sent to answer read, per client
  BYTE m_scratch[64 * 1024];
};

// What the service itself did between two readings.
// joins > 0: also the service's CPU per join, and per join and member present
// (flat when the cost grows linearly with the room).
void PrintService(const char* phase, const CMeetingService::Figures& a, const CMeetingService::Figures& b,
                  int joins = 0) {
  unsigned long long frames = b.frames - a.frames, writes = b.writes - a.writes;
  const double cpu = b.cpuMs - a.cpuMs;
  std::printf(
      "  service during %s: %llu frames in %llu writes (%.1f frames per write, %.1f MB), %.1f ms of its "
      "thread's CPU\n",
      phase, frames, writes, writes ? static_cast<double>(frames) / static_cast<double>(writes) : 0.0,
      static_cast<double>(b.bytes - a.bytes) / 1e6, cpu);
  if (joins > 0)
    std::printf("  service CPU per join: %.1f us (%.3f us per join and member of the full room)\n",
                cpu * 1000.0 / joins, cpu * 1000.0 / joins / joins);
}

// A child: says "ready" once loaded, joins its share when told (a byte on its
// standard input), says "done", and reads what its clients are sent until its
// standard input closes.
int RunChild(WORD port, int roomId, int first, int n, int total, int threads, double rate, double phase) {
  auto crowd = std::make_unique<Crowd>(port, roomId, first, n, rate, phase);
  std::printf("ready\n");
  std::fflush(stdout);
  char c;
  if (read(0, &c, 1) != 1) return 1;
  Crowd::Result r = crowd->Join(total, threads);
  std::printf("done %.1f %.1f %d %.1f %.1f\n", r.loginMs, r.completeMs, r.failed, RssMb(),
              crowd->AnswerP99());
  std::fflush(stdout);
  crowd->Drain(0);
  return 0;
}

struct RoomRun {
  bool complete = false;
  double loginMs = 0, completeMs = 0, answerP99 = 0, clientsMb = 0;
  int failed = 0;
  CMeetingService::Figures before, after;
};

// Children of the parent, each with its share of a crowd.
struct Child {
  pid_t pid = -1;
  int in = -1;
  FILE* out = nullptr;
};

// Starts P children for the clients [first, first + n) of a room that will
// hold `total`, logging in at `rate` per second in all (0: as fast as
// answered), the children taking turns so that the logins are evenly spread;
// true once all are loaded.
bool SpawnCrowd(WORD port, int roomId, int first, int n, int total, int procs, int threads, double rate,
                std::vector<Child>& children) {
  for (int p = 0; p < procs; ++p) {
    const int from = first + n * p / procs, k = first + n * (p + 1) / procs - from;
    char rateText[32], phaseText[32];
    std::snprintf(rateText, sizeof(rateText), "%.3f", rate / procs);
    std::snprintf(phaseText, sizeof(phaseText), "%.6f", rate > 0 ? p / rate : 0.0);
    int toChild[2], fromChild[2];
    if (pipe(toChild) != 0) return false;
    if (pipe(fromChild) != 0) {
      close(toChild[0]);
      close(toChild[1]);
      return false;
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, toChild[0], 0);
    posix_spawn_file_actions_adddup2(&fa, fromChild[1], 1);
    posix_spawn_file_actions_addclose(&fa, toChild[1]);
    posix_spawn_file_actions_addclose(&fa, fromChild[0]);
    const pid_t pid =
        SpawnSelf({"--child", std::to_string(port), std::to_string(roomId), std::to_string(from),
                   std::to_string(k), std::to_string(total), std::to_string(threads), rateText, phaseText},
                  &fa);
    posix_spawn_file_actions_destroy(&fa);
    close(toChild[0]);
    close(fromChild[1]);
    if (pid < 0) {
      close(toChild[1]);
      close(fromChild[0]);
      return false;
    }
    children.push_back({pid, toChild[1], fdopen(fromChild[0], "r")});
    char line[16] = {};
    if (!children.back().out || !std::fgets(line, sizeof(line), children.back().out) ||
        std::strcmp(line, "ready\n") != 0)
      return false;
  }
  return true;
}

bool GoCrowd(const std::vector<Child>& children) {
  for (const auto& c : children)
    if (write(c.in, "g", 1) != 1) return false;
  return true;
}

// Waits for every child's report and adds it to run.
void AwaitCrowd(const std::vector<Child>& children, RoomRun& run) {
  for (const auto& c : children) {
    double loginMs = 0, completeMs = -1, rss = 0, p99 = 0;
    int childFailed = 0;
    if (!c.out ||
        std::fscanf(c.out, "done %lf %lf %d %lf %lf", &loginMs, &completeMs, &childFailed, &rss, &p99) != 5)
      run.complete = false;
    run.answerP99 = std::max(run.answerP99, p99);
    run.clientsMb += rss;
    if (completeMs < 0) run.complete = false;
    run.failed += childFailed;
    run.loginMs = std::max(run.loginMs, loginMs);
  }
}

void EndCrowd(std::vector<Child>& children) {
  for (auto& c : children) close(c.in);
  for (auto& c : children) {
    waitpid(c.pid, nullptr, 0);
    if (c.out) std::fclose(c.out);
  }
  children.clear();
}

// The room of `count` through P children: the first count - timed clients log
// in as fast as answered and the room is complete for them (not timed), then
// the last `timed` log in at `rate` per second (all of them when timed is
// count); the figures of the timed joins, once every timed client knows the
// whole room. The children of the first part go on reading meanwhile.
bool RunProcs(CMeetingService& service, int roomId, int count, int procs, int threads, double rate,
              RoomRun& run, int timed = 0) {
  if (timed <= 0 || timed > count) timed = count;
  const int filled = count - timed;
  std::vector<Child> fill, joiners;
  auto end = [&](bool ok) {
    // Stopped before the clients go: their leaves (each told to everybody
    // left) are no part of the joins, and would only blur a profile of them.
    service.Stop();
    EndCrowd(joiners);
    EndCrowd(fill);
    return ok;
  };
  if (filled > 0 &&
      !SpawnCrowd(service.Port(), roomId, 0, filled, filled, std::min(procs, filled), threads, 0, fill))
    return end(false);
  if (!SpawnCrowd(service.Port(), roomId, filled, timed, count, std::min(procs, timed), threads, rate,
                  joiners))
    return end(false);
  if (filled > 0) {
    RoomRun first;
    first.complete = true;
    if (!GoCrowd(fill)) return end(false);
    AwaitCrowd(fill, first);
    if (!first.complete || first.failed > 0) return end(false);
  }
  // Timed from when every child is loaded: starting processes is not the room's time.
  run.before = service.GetFigures();
  const auto start = Clock::now();
  if (!GoCrowd(joiners)) return end(false);
  run.complete = true;
  AwaitCrowd(joiners, run);
  run.completeMs = Ms(Clock::now() - start);
  run.after = service.GetFigures();
  return end(true);
}

bool LoadConfig(int count, CServiceConfig& config, int& roomId) {
  std::string error;
  if (!CServiceConfig::Load(KZ_SOURCE_DIR "/resources/meeting-service.ini", config, error)) {
    std::fprintf(stderr, "bench-service: %s\n", error.c_str());
    return false;
  }
  // The first room takes the whole crowd (the configuration may hold 65,535).
  auto& room = config.rooms.front();
  room.capacity = std::max(room.capacity, count);
  roomId = static_cast<int>(room.id);
  return true;
}

// The floor under the service's cost per join: the bytes the protocol needs
// per join, moved over loopback TCP by a bare sender (blocking sends, no
// protocol, no event loop) to readers in P child processes that only drain.
// Joins in order: the newcomer's answer lists everybody before him; when a
// join window closes, the members before it get its records in one send each,
// its newcomers the records after their own. Joins that arrive as fast as
// answered fill windows that close once they hold as many joins as there were
// members before them (three sends per join, as the service's); joins spread
// out fill as many windows as the service announced (`windows`), of equal
// size, so the floor makes the sends the service had to make. Only the joins
// from `first` on are timed; the connections are made before the timing.
int RunFloorReader(int listenPort, int n, int index) {
  const int ep = epoll_create1(0);
  const BYTE whose[2] = {static_cast<BYTE>(index), static_cast<BYTE>(index >> 8)};
  for (int i = 0; i < n; ++i) {
    const int fd = ConnectLoopback(listenPort);
    if (fd < 0 || !SendBytes(fd, whose, sizeof(whose))) return 1;
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = fd;
    epoll_ctl(ep, EPOLL_CTL_ADD, fd, &ev);
  }
  static char buffer[64 * 1024];
  epoll_event events[256];
  for (int open = n; open > 0;) {
    const int k = epoll_wait(ep, events, 256, -1);
    for (int i = 0; i < k; ++i) {
      const ssize_t got = read(events[i].data.fd, buffer, sizeof(buffer));
      if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) {
        close(events[i].data.fd);
        --open;
      }
    }
  }
  return 0;
}

struct FloorRun {
  double cpuMs = 0;
  unsigned long long sends = 0, bytes = 0;
};

bool SendCounted(int fd, const BYTE* data, std::size_t size, FloorRun& run) {
  ++run.sends;
  run.bytes += size;
  return SendBytes(fd, data, size);
}

bool RunFloor(int count, int procs, FloorRun& run, int first = 0, unsigned long long windows = 0) {
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof(a);
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 ||
      listen(listener, 4096) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    if (listener >= 0) close(listener);
    return false;
  }
  const int port = ntohs(a.sin_port);
  timeval limit{30, 0};  // a reader that never connects ends the run, not the bench
  setsockopt(listener, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
  std::vector<pid_t> children;
  for (int p = 0; p < procs; ++p) {
    const int n = count * (p + 1) / procs - count * p / procs;
    const pid_t pid =
        SpawnSelf({"--floor-reader", std::to_string(port), std::to_string(n), std::to_string(p)}, nullptr);
    if (pid < 0) break;
    children.push_back(pid);
  }
  // Readers that could not all be started or connected are ended, not left waiting.
  auto fail = [&children, listener] {
    close(listener);
    for (pid_t pid : children) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    return false;
  };
  if (static_cast<int>(children.size()) != procs) return fail();
  // The members take turns among the readers, as the clients of a room joined
  // by P processes do: whom a send wakes is part of its cost on loopback.
  std::vector<std::vector<int>> byReader(procs);
  std::vector<int> members;
  auto closeAll = [&] {
    for (auto& fds : byReader)
      for (int fd : fds) close(fd);
  };
  for (int i = 0; i < count; ++i) {
    const int fd = accept(listener, nullptr, nullptr);
    BYTE whose[2] = {};
    if (fd >= 0) setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
    if (fd < 0 || recv(fd, whose, sizeof(whose), MSG_WAITALL) != sizeof(whose) ||
        whose[0] + whose[1] * 256 >= procs) {
      if (fd >= 0) close(fd);
      closeAll();
      return fail();
    }
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    byReader[whose[0] + whose[1] * 256].push_back(fd);
  }
  close(listener);
  for (std::size_t turn = 0; members.size() < static_cast<std::size_t>(count); ++turn)
    for (const auto& fds : byReader)
      if (turn < fds.size()) members.push_back(fds[turn]);
  // The room's records, in join order; answers and windows are slices of it.
  std::vector<BYTE> roster(static_cast<std::size_t>(count) * sizeof(ST_USER_ITEM_DEPT));
  for (std::size_t i = 0; i < roster.size(); ++i) roster[i] = static_cast<BYTE>(i * 131);
  const std::size_t record = sizeof(ST_USER_ITEM_DEPT);
  timespec t0{}, t1{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t0);
  bool ok = true;
  int windowStart = first;  // first newcomer of the open window
  unsigned long long closed = 0;
  const long long timed = count - first;
  for (int k = first; k < count && ok; ++k) {
    if (k > 0) ok = SendCounted(members[k], roster.data(), k * record, run);
    const int joins = k + 1 - windowStart;
    const bool closes = windows > 0 ? static_cast<unsigned long long>(k + 1 - first) * windows >=
                                          (closed + 1) * static_cast<unsigned long long>(timed)
                                    : joins >= std::max(windowStart, 1);
    if (ok && (closes || k + 1 == count)) {
      ++closed;
      const BYTE* block = roster.data() + windowStart * record;
      for (int m = 0; m < windowStart && ok; ++m) ok = SendCounted(members[m], block, joins * record, run);
      for (int m = windowStart; m < k && ok; ++m)
        ok = SendCounted(members[m], roster.data() + (m + 1) * record, (k - m) * record, run);
      windowStart = k + 1;
    }
  }
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t1);
  run.cpuMs =
      static_cast<double>(t1.tv_sec - t0.tv_sec) * 1e3 + static_cast<double>(t1.tv_nsec - t0.tv_nsec) / 1e6;
  for (int fd : members) close(fd);
  for (pid_t pid : children) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) ok = false;
  }
  return ok;
}

double LoadAverage() {
  double one = 0;
  if (FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(f, "%lf", &one) != 1) one = 0;
    std::fclose(f);
  }
  return one;
}

// How many of a room's clients are timed when they arrive spread out: the
// last fifth, at most ten seconds of arrivals, unless told.
int TimedJoins(int count, double rate, int last) {
  if (rate <= 0) return count;
  if (last > 0) return std::min(last, count - 1);
  return std::max(1, std::min(count / 5, static_cast<int>(10 * rate)));
}

// One room of each size, a service of its own each; the table by size. Joins
// spread out (rate > 0) are timed at the room's size: it is filled up to the
// last few as fast as answered, then those arrive at the rate.
int RunSizes(const std::vector<int>& sizes, int procs, int threads, double rate, int last, int busy) {
  // Spinning beside the whole run, rooms and floors alike.
  bench::BusyLoad load(busy);
  std::printf("service cost per join by room size (%d processes, %d logins in flight each, %d busy processes, ",
              procs, threads, busy);
  if (rate > 0)
    std::printf("%g logins/s in all, evenly spread; the last joins of the room timed)\n", rate);
  else
    std::printf("logins as fast as answered)\n");
  std::printf("%8s %7s %12s %12s %10s %12s %12s %12s %10s %14s %14s %14s\n", "clients", "timed",
              "complete ms", "logins ms", "CPU ms", "CPU us/join", "joins/window", "writes/join", "KB/join",
              "us/join/member", "floor us/join", "above floor us");
  int rc = 0;
  for (int count : sizes) {
    CServiceConfig config;
    int roomId = 0;
    if (!LoadConfig(count, config, roomId)) return 1;
    CMeetingService service(std::move(config));
    if (!service.Start(0)) return 1;
    RoomRun run;
    const int timed = TimedJoins(count, rate, last);
    const bool ok = RunProcs(service, roomId, count, std::min(procs, count), threads, rate, run, timed);
    service.Stop();
    const double cpu = run.after.cpuMs - run.before.cpuMs;
    const double writes = static_cast<double>(run.after.writes - run.before.writes);
    const double kb = static_cast<double>(run.after.bytes - run.before.bytes) / 1000.0;
    const unsigned long long windows = run.after.joinWindows - run.before.joinWindows;
    FloorRun floor;
    const bool floorOk =
        RunFloor(count, std::min(procs, count), floor, count - timed, rate > 0 ? std::max(windows, 1ULL) : 0);
    const double floorUs = floor.cpuMs * 1000.0 / timed;
    std::printf("%8d %7d %12.0f %12.0f %10.0f %12.1f %12.2f %12.1f %10.1f %14.3f %14.1f %14.1f%s%s\n", count,
                timed, run.completeMs, run.loginMs, cpu, cpu * 1000.0 / timed,
                windows ? static_cast<double>(timed) / static_cast<double>(windows) : 0.0, writes / timed,
                kb / timed, cpu * 1000.0 / timed / count, floorUs, cpu * 1000.0 / timed - floorUs,
                ok && run.complete && run.failed == 0 ? "" : "  NOT complete",
                floorOk ? "" : "  floor failed");
    std::printf("         load average %.2f\n", LoadAverage());
    std::fflush(stdout);
    if (!ok || !run.complete || !floorOk) rc = 1;
  }
  return rc;
}

// One guest of a name of his own logs in to the room, raises a hand and
// closes his side; returns once the service closed the connection (the loss
// handled). false when the login was not answered CS_LOGIN_OK.
bool LoseOne(int port, int roomId, const std::string& name, int& fd, const char* from = nullptr) {
  fd = ConnectLoopback(port, from);
  if (fd < 0) return false;
  std::vector<BYTE> out = CFrameWriter(C_LOGIN)
                              .U32(static_cast<DWORD>(roomId))
                              .Str(name, MAX_NAME)
                              .Str("", MAX_DIGEST)
                              .U8(CS_LOGIN_NUMBER)
                              .Finish();
  const std::vector<BYTE> hand = CFrameWriter(C_APPLY_SPEAK).U8(1).Finish();
  out.insert(out.end(), hand.begin(), hand.end());
  if (!SendBytes(fd, out.data(), out.size())) return false;
  shutdown(fd, SHUT_WR);
  return true;
}
bool AwaitLoss(int fd) {
  // The first frame is the login answer: length, type, then the result.
  BYTE head[10];
  std::size_t got = 0;
  bool ok = true, first = true;
  for (;;) {
    BYTE buf[4096];
    const ssize_t n = recv(fd, buf, sizeof(buf), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    for (ssize_t i = 0; i < n && got < sizeof(head); ++i) head[got++] = buf[i];
    if (first && got == sizeof(head)) {
      WORD type = 0;
      int32_t result = 0;
      std::memcpy(&type, head + 4, 2);
      std::memcpy(&result, head + 6, 4);
      ok = type == S_LOGIN && result == CS_LOGIN_OK;
      first = false;
    }
  }
  close(fd);
  return ok && !first;
}

int RunLostRecords(const std::vector<int>& sizes, int losses) {
  std::printf("service cost of a lost connection by the records of lost connections the room keeps\n");
  std::printf("(each loss: a guest of a new name logs in, raises a hand and is lost; %d losses timed, one at a "
              "time, a presenter and an applicant in the room)\n",
              losses);
  std::printf("%10s %10s %14s %14s %10s\n", "records", "losses", "CPU us/loss", "wall us/loss", "load");
  int rc = 0;
  for (int size : sizes) {
    CServiceConfig config;
    int roomId = 0;
    if (!LoadConfig(2, config, roomId)) return 1;
    config.limits.floorKeptSeconds = 3600;  // nothing expires while measured
    CMeetingService service(std::move(config));
    if (!service.Start(0)) return 1;
    const int port = service.Port();
    bool ok = true;
    int serial = 0;
    for (int first = 0; first < size && ok; first += 100) {
      std::vector<int> fds;
      for (int i = first; i < std::min(size, first + 100); ++i) {
        int fd = -1;
        ok = LoseOne(port, roomId, "lost " + std::to_string(serial++), fd) && ok;
        if (fd >= 0) fds.push_back(fd);
      }
      for (int fd : fds) ok = AwaitLoss(fd) && ok;
    }
    // A presenter and an applicant: the loss asks whether the role waits.
    ICsManager* lead = JV_CreateCsManager();
    ICsManager* applicant = JV_CreateCsManager();
    ok = ok && lead->Login("127.0.0.1", static_cast<WORD>(port), roomId, "presenter", "", CS_LOGIN_NUMBER) == 0 &&
         lead->ApplyLead() == 0;
    ok = ok && applicant->Login("127.0.0.1", static_cast<WORD>(port), roomId, "applicant", "", CS_LOGIN_NUMBER) ==
                   0 &&
         applicant->ApplyLead() == 0;
    const auto before = service.GetFigures();
    const auto start = Clock::now();
    for (int i = 0; i < losses && ok; ++i) {
      int fd = -1;
      ok = LoseOne(port, roomId, "lost " + std::to_string(serial++), fd) && AwaitLoss(fd);
    }
    const double wallMs = Ms(Clock::now() - start);
    const auto after = service.GetFigures();
    JV_DestroyCsManager(applicant);
    JV_DestroyCsManager(lead);
    service.Stop();
    std::printf("%10d %10d %14.1f %14.1f %10.2f%s\n", size, losses, (after.cpuMs - before.cpuMs) * 1000.0 / losses,
                wallMs * 1000.0 / losses, LoadAverage(), ok ? "" : "  FAILED");
    std::fflush(stdout);
    if (!ok) rc = 1;
  }
  return rc;
}

// A guest's login from `from`: true when answered CS_LOGIN_OK. He goes at
// once (nothing of his is kept).
bool LoginOnce(int port, int roomId, const std::string& name, const char* from) {
  const int fd = ConnectLoopback(port, from);
  if (fd < 0) return false;
  const std::vector<BYTE> out = CFrameWriter(C_LOGIN)
                                    .U32(static_cast<DWORD>(roomId))
                                    .Str(name, MAX_NAME)
                                    .Str("", MAX_DIGEST)
                                    .U8(CS_LOGIN_NUMBER)
                                    .Finish();
  BYTE head[10];
  std::size_t got = 0;
  bool ok = SendBytes(fd, out.data(), out.size());
  while (ok && got < sizeof(head)) {
    const ssize_t n = recv(fd, head + got, sizeof(head) - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    else got += static_cast<std::size_t>(n);
  }
  close(fd);
  WORD type = 0;
  int32_t result = -1;
  if (ok) {
    std::memcpy(&type, head + 4, 2);
    std::memcpy(&result, head + 6, 4);
  }
  return ok && type == S_LOGIN && result == CS_LOGIN_OK;
}

std::string AddressOf(int i) {
  return "127." + std::to_string(1 + i / 62500) + "." + std::to_string(i / 250 % 250) + "." +
         std::to_string(1 + i % 250);
}

// One guest name lost from many addresses (anybody may type a guest's name):
// the room is made to keep N records under that name, each from an address
// of its own; then M logins by that name from yet another address, one at a
// time, are timed.
int RunOneName(const std::vector<int>& sizes, int logins) {
  std::printf("service cost of a login by a guest name the room keeps records of lost connections for, from "
              "as many addresses\n(%d logins timed, one at a time, from an address without a record)\n",
              logins);
  std::printf("%10s %10s %14s %14s %16s %10s\n", "records", "logins", "CPU us/login", "wall us/login",
              "looked at/login", "load");
  int rc = 0;
  for (int size : sizes) {
    CServiceConfig config;
    int roomId = 0;
    if (!LoadConfig(2, config, roomId)) return 1;
    config.limits.floorKeptSeconds = 3600;  // nothing expires while measured
    CMeetingService service(std::move(config));
    if (!service.Start(0)) return 1;
    const int port = service.Port();
    bool ok = true;
    for (int first = 0; first < size && ok; first += 100) {
      std::vector<int> fds;
      for (int i = first; i < std::min(size, first + 100); ++i) {
        int fd = -1;
        ok = LoseOne(port, roomId, "one name", fd, AddressOf(i).c_str()) && ok;
        if (fd >= 0) fds.push_back(fd);
      }
      for (int fd : fds) ok = AwaitLoss(fd) && ok;
    }
    const auto before = service.GetFigures();
    const auto start = Clock::now();
    for (int i = 0; i < logins && ok; ++i) ok = LoginOnce(port, roomId, "one name", "127.255.255.1");
    const double wallMs = Ms(Clock::now() - start);
    const auto after = service.GetFigures();
    service.Stop();
    std::printf("%10d %10d %14.1f %14.1f %16.1f %10.2f%s\n", size, logins,
                (after.cpuMs - before.cpuMs) * 1000.0 / logins, wallMs * 1000.0 / logins,
                static_cast<double>(after.keptVisits - before.keptVisits) / logins, LoadAverage(),
                ok ? "" : "  FAILED");
    std::fflush(stdout);
    if (!ok) rc = 1;
  }
  return rc;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 10 && !std::strcmp(argv[1], "--child"))
    return RunChild(static_cast<WORD>(std::atoi(argv[2])), std::atoi(argv[3]), std::atoi(argv[4]),
                    std::atoi(argv[5]), std::atoi(argv[6]), std::atoi(argv[7]), std::atof(argv[8]),
                    std::atof(argv[9]));
  if (argc == 5 && !std::strcmp(argv[1], "--floor-reader"))
    return RunFloorReader(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]));
  int count = 1000, threads = 8, procs = 1, last = 0, busy = 0, losses = 2000;
  double rate = 0;
  std::vector<int> sizes, lostRecords, oneName;
  int logins = 2000;
  bool usage = false;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--bots")) count = std::atoi(argv[i + 1]);
    if (!std::strcmp(argv[i], "--threads")) threads = std::atoi(argv[i + 1]);
    if (!std::strcmp(argv[i], "--procs")) procs = std::atoi(argv[i + 1]);
    if (!std::strcmp(argv[i], "--rate")) rate = std::atof(argv[i + 1]);
    if (!std::strcmp(argv[i], "--last")) last = std::atoi(argv[i + 1]);
    if (!std::strcmp(argv[i], "--busy")) busy = std::atoi(argv[i + 1]);
    if (!std::strcmp(argv[i], "--losses")) losses = std::atoi(argv[i + 1]);
    if (!std::strcmp(argv[i], "--logins")) logins = std::atoi(argv[i + 1]);
    const bool lost = !std::strcmp(argv[i], "--lost-records"), one = !std::strcmp(argv[i], "--one-name");
    if (lost || one) {
      for (const char* p = argv[i + 1]; *p;) {
        char* end = nullptr;
        const long n = std::strtol(p, &end, 10);
        if (end == p || n < 0 || n > 1000000 || (*end && *end != ',')) {
          usage = true;
          break;
        }
        (lost ? lostRecords : oneName).push_back(static_cast<int>(n));
        p = *end == ',' ? end + 1 : end;
      }
    }
    if (!std::strcmp(argv[i], "--sizes")) {
      for (const char* p = argv[i + 1]; *p;) {
        char* end = nullptr;
        const long n = std::strtol(p, &end, 10);
        if (end == p || n < 2 || n > kMaxRoomCapacity) {
          usage = true;
          break;
        }
        sizes.push_back(static_cast<int>(n));
        p = *end == ',' ? end + 1 : end;
        if (*end && *end != ',') usage = true;
        if (usage) break;
      }
    }
  }
  if (usage || count < 2 || count > kMaxRoomCapacity || threads < 1 || procs < 1 || procs > count ||
      rate < 0 || last < 0 || busy < 0 || busy > 256 || losses < 1 || logins < 1) {
    std::fprintf(stderr,
                 "usage: bench-service [--bots N>=2] [--threads T>=1] [--procs P>=1] [--rate R>=0] "
                 "[--sizes N1,N2,...] [--last M] [--busy B] | --lost-records N1,N2,... [--losses M] | "
                 "--one-name N1,N2,... [--logins M]\n");
    return 2;
  }
  if (!lostRecords.empty()) return RunLostRecords(lostRecords, losses);
  if (!oneName.empty()) return RunOneName(oneName, logins);
  if (!sizes.empty()) return RunSizes(sizes, procs, threads, rate, last, busy);
  CServiceConfig config;
  int roomId = 0;
  if (!LoadConfig(count, config, roomId)) return 1;
  CMeetingService service(std::move(config));
  if (!service.Start(0)) return 1;
  if (procs > 1) {
    RoomRun run;
    const bool ok = RunProcs(service, roomId, count, procs, threads, rate, run);
    service.Stop();
    if (!ok) return 1;
    std::printf(
        "%d clients in %d processes joined room %d: logins done in %.1f ms, %s in %.1f ms (%d failed)\n", count,
        procs, roomId, run.loginMs, run.complete ? "all joins seen" : "NOT complete", run.completeMs,
        run.failed);
    std::printf("  login answers: p99 %.1f ms (the worst process's)\n", run.answerP99);
    std::printf("  clients' processes: %.0f MB resident in all\n", run.clientsMb);
    PrintService("the joins", run.before, run.after, count);
    return run.complete ? 0 : 1;
  }

  auto crowd = std::make_unique<Crowd>(service.Port(), roomId, 0, count, rate);
  auto before = service.GetFigures();
  Crowd::Result r = crowd->Join(count, threads);
  std::printf("%d clients joined room %d: logins done in %.1f ms, %s in %.1f ms (%d failed)\n", count, roomId,
              r.loginMs, r.completeMs < 0 ? "NOT complete" : "all joins seen", r.completeMs, r.failed);
  auto joined = service.GetFigures();
  std::printf("  login answers: %s\n", crowd->AnswerTimes().c_str());
  std::printf("  this process (service and clients): %.0f MB resident\n", RssMb());
  PrintService("the joins", before, joined, count);

  // Transmit to everybody: time until every other client has read it.
  std::vector<BYTE> payload(200, 0x41);
  for (int round = 0; round < 3 && r.completeMs >= 0; ++round) {
    auto sent = Clock::now();
    crowd->Transmit(0, 0x101, payload);
    const int reached = crowd->AwaitTransmit(0, sent + std::chrono::seconds(30));
    std::printf("transmit to all (%zu bytes) reached %d clients in %.2f ms\n", payload.size(), reached,
                Ms(Clock::now() - sent));
  }
  PrintService("the transmits", joined, service.GetFigures());
  crowd.reset();
  service.Stop();
  return r.completeMs < 0 ? 1 : 0;
}
