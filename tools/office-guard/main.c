// kz-office-guard <office pid>: ends the kept office's process group once the
// program that started it is gone, however it ended (SIGKILL included).
//
// Descriptor 3 is the reading end of a pipe whose writing end only that
// program holds: it reads as ended once the program is gone or lets the
// guard go. Descriptor 4, when open, is a pidfd of the office's first
// process: readable once that process ended, so that a guard outlives no
// office. Then the group gets SIGTERM, at most 3 s to end, and SIGKILL (its
// helpers, whether the office ended by itself or not).
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

enum { kProgram = 3, kOffice = 4, kStopWaitMs = 3000, kStepMs = 50 };

static void Sleep(int ms) {
  const struct timespec step = {0, (long)ms * 1000 * 1000};
  nanosleep(&step, NULL);
}

// Waits at most ms for the office's first process to end.
static void WaitOffice(pid_t office, int pidfd, int ms) {
  if (pidfd < 0) {
    // Without a pidfd: polled (an unreaped office still answers, so the
    // wait may run its full length).
    for (int waited = 0; waited < ms && kill(office, 0) == 0; waited += kStepMs) Sleep(kStepMs);
    return;
  }
  struct pollfd one = {pidfd, POLLIN, 0};
  while (poll(&one, 1, ms) < 0 && errno == EINTR) {
  }
}

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  char* end = NULL;
  const long pid = strtol(argv[1], &end, 10);
  if (end == argv[1] || *end != '\0' || pid <= 1) return 2;
  const pid_t office = (pid_t)pid;
  if (fcntl(kProgram, F_GETFD) < 0) return 2;
  const int pidfd = fcntl(kOffice, F_GETFD) >= 0 ? kOffice : -1;

  struct pollfd watched[2] = {{kProgram, POLLIN, 0}, {pidfd, POLLIN, 0}};
  while (poll(watched, pidfd >= 0 ? 2 : 1, -1) < 0 && errno == EINTR) {
  }
  struct pollfd now = {pidfd, POLLIN, 0};
  const int ended = pidfd >= 0 && poll(&now, 1, 0) > 0;
  if (!ended) {
    kill(-office, SIGTERM);
    WaitOffice(office, pidfd, kStopWaitMs);
  }
  kill(-office, SIGKILL);
  return 0;
}
