// A private Xvfb for one test program: started with -displayfd (a free display
// number chosen by the server), DISPLAY pointed at it, stopped at the end.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QRect>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

// Starts "Xvfb -displayfd" with a screen of the given size and the extra
// arguments; *pid is its process (0 when it could not be started). Returns
// ":N" once the server accepts clients, empty when it does not start.
inline std::string SpawnXvfb(int width, int height, const std::vector<std::string>& extra, pid_t* pid) {
  *pid = 0;
  int fds[2];
  if (pipe(fds) != 0) return {};
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  std::vector<std::string> args = {"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen,
                                   "-nolisten", "tcp"};
  args.insert(args.end(), extra.begin(), extra.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  if (posix_spawnp(pid, "Xvfb", &actions, nullptr, argv.data(), environ) != 0) *pid = 0;
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  std::string number;
  char c;
  // The server writes its display number and a newline once it accepts clients.
  while (*pid > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  return number.empty() ? std::string() : ":" + number;
}

class XvfbDisplay {
 public:
  // false when Xvfb is missing or does not start.
  bool Start(int width, int height) {
    m_display = SpawnXvfb(width, height, {"-noreset"}, &m_pid);
    if (m_display.empty()) return false;
    setenv("DISPLAY", m_display.c_str(), 1);
    return true;
  }
  ~XvfbDisplay() {
    if (m_pid > 0) {
      kill(m_pid, SIGTERM);
      waitpid(m_pid, nullptr, 0);
    }
  }
  const std::string& Name() const { return m_display; }

 private:
  pid_t m_pid = 0;
  std::string m_display;
};
