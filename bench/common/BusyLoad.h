// A busy machine for the benchmarks' rows under load: n processes that only
// spin, each at normal priority, as long as the object lives. Processes, not
// threads, so that the benchmark's own processor time (getrusage, its thread
// times) stays its own.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace bench {

class BusyLoad {
 public:
  explicit BusyLoad(int processes) {
    for (int i = 0; i < processes; ++i) {
      const pid_t pid = ::fork();
      if (pid == 0) {
        // Only arithmetic after the fork: the parent's other threads may hold
        // locks the child would never see released.
        volatile unsigned long spin = 0;
        for (;;) spin = spin + 1;
      }
      if (pid > 0) m_pids.push_back(pid);
    }
  }
  ~BusyLoad() {
    for (const pid_t pid : m_pids) ::kill(pid, SIGKILL);
    for (const pid_t pid : m_pids) ::waitpid(pid, nullptr, 0);
  }
  BusyLoad(const BusyLoad&) = delete;
  BusyLoad& operator=(const BusyLoad&) = delete;

  // The loads the rows are measured at: none, as many as processors, twice as
  // many.
  static std::vector<int> Levels() {
    const int n = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    return {0, n, 2 * n};
  }

 private:
  std::vector<pid_t> m_pids;
};

}  // namespace bench
