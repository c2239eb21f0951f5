// Processor time of a process's threads, read from /proc, summed by thread
// name (the numbered workers of a pool count as one), for the benchmarks'
// per-thread figures.
#pragma once

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace bench {

using ThreadTimes = std::map<std::string, double>;

// Seconds of user and system time by thread name; pid "self" for this process.
inline ThreadTimes CpuByThread(const std::string& pid = "self") {
  ThreadTimes out;
  const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
  const std::string dir = "/proc/" + pid + "/task";
  // Threads that never named themselves carry the program's name: the main
  // thread is told apart from them.
  std::string program;
  {
    std::ifstream comm("/proc/" + pid + "/comm");
    std::getline(comm, program);
  }
  const std::string mainTid = pid == "self" ? std::to_string(getpid()) : pid;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return out;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    std::ifstream stat(dir + "/" + e->d_name + "/stat");
    std::string line;
    std::getline(stat, line);
    const auto open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) continue;
    std::string name = line.substr(open + 1, close - open - 1);
    const std::string full = name;
    while (!name.empty() && (std::isdigit(static_cast<unsigned char>(name.back())) || name.back() == '-' ||
                             name.back() == ':'))
      name.pop_back();
    if (e->d_name == mainTid)
      name = "main";
    else if (full == program)
      name = "unnamed";
    if (name.empty()) name = "?";
    std::vector<std::string> f;
    std::string tok;
    for (std::size_t i = close + 2; i <= line.size(); ++i) {
      if (i == line.size() || line[i] == ' ') {
        f.push_back(tok);
        tok.clear();
      } else {
        tok += line[i];
      }
    }
    if (f.size() > 12) out[name] += (std::stod(f[11]) + std::stod(f[12])) / tick;  // utime, stime
  }
  closedir(d);
  return out;
}

inline double Total(const ThreadTimes& t) {
  double sum = 0;
  for (const auto& [name, secs] : t) sum += secs;
  return sum;
}

// One line: the threads that used processor time between the two readings,
// as per cent of a core over seconds, busiest first. Threads that ended in
// between are not counted.
inline void PrintCpuByThread(const char* title, const ThreadTimes& before, const ThreadTimes& after,
                             double seconds) {
  std::vector<std::pair<double, std::string>> used;
  for (const auto& [name, secs] : after) {
    auto it = before.find(name);
    const double d = secs - (it == before.end() ? 0 : it->second);
    if (d > 0) used.emplace_back(d, name);
  }
  std::sort(used.rbegin(), used.rend());
  std::printf("  %s, %% of a core by thread:", title);
  if (used.empty()) std::printf(" none measurable");
  for (const auto& [d, name] : used) std::printf(" %s %.2f", name.c_str(), 100 * d / seconds);
  std::printf("\n");
}

}  // namespace bench
