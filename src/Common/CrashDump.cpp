#include "Common/CrashDump.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <QFile>
#include <atomic>
#include <cstddef>

namespace {

constexpr std::size_t kPathCapacity = 4096;
constexpr int kMaxFrames = 64;
constexpr std::size_t kAltStackSize = 64 * 1024;

char g_dumpPath[kPathCapacity] = {};
std::atomic<bool> g_inHandler{false};
alignas(16) char g_altStack[kAltStackSize];

const int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

// Everything below runs inside the signal handler: only write(2), open(2),
// read(2), close(2) and plain memory access.
void PutStr(int fd, const char* s) {
  if (fd < 0 || !s) return;
  std::size_t n = 0;
  while (s[n]) ++n;
  while (n > 0) {
    const ssize_t w = ::write(fd, s, n);
    if (w <= 0) return;
    s += w;
    n -= static_cast<std::size_t>(w);
  }
}

void PutHex(int fd, unsigned long long v) {
  char buf[19];
  buf[0] = '0';
  buf[1] = 'x';
  int len = 0;
  char digits[16];
  do {
    const int d = static_cast<int>(v & 0xF);
    digits[len++] = static_cast<char>(d < 10 ? '0' + d : 'a' + d - 10);
    v >>= 4;
  } while (v && len < 16);
  for (int i = 0; i < len; ++i) buf[2 + i] = digits[len - 1 - i];
  buf[2 + len] = '\0';
  PutStr(fd, buf);
}

void PutDec(int fd, long long v) {
  char buf[24];
  int i = 23;
  buf[i] = '\0';
  const bool neg = v < 0;
  unsigned long long u = neg ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
  do {
    buf[--i] = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u && i > 1);
  if (neg) buf[--i] = '-';
  PutStr(fd, buf + i);
}

const char* SignalName(int sig) {
  switch (sig) {
    case SIGSEGV:
      return "SIGSEGV";
    case SIGBUS:
      return "SIGBUS";
    case SIGILL:
      return "SIGILL";
    case SIGFPE:
      return "SIGFPE";
    case SIGABRT:
      return "SIGABRT";
    default:
      return "signal";
  }
}

void WriteReport(int fd, int sig, const siginfo_t* info) {
  PutStr(fd, "KZClient crash report\nsignal: ");
  PutStr(fd, SignalName(sig));
  PutStr(fd, " (");
  PutDec(fd, sig);
  PutStr(fd, ")\ncode: ");
  PutDec(fd, info ? info->si_code : 0);
  PutStr(fd, "\naddress: ");
  PutHex(fd, info ? reinterpret_cast<unsigned long long>(info->si_addr) : 0);
  PutStr(fd, "\npid: ");
  PutDec(fd, ::getpid());
  PutStr(fd, "\n\nbacktrace:\n");
  void* frames[kMaxFrames];
  const int n = ::backtrace(frames, kMaxFrames);
  ::backtrace_symbols_fd(frames, n, fd);
  PutStr(fd, "\nmemory map:\n");
  const int maps = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (maps >= 0) {
    char buf[4096];
    ssize_t r;
    while ((r = ::read(maps, buf, sizeof(buf))) > 0) {
      if (::write(fd, buf, static_cast<std::size_t>(r)) != r) break;
    }
    ::close(maps);
  }
}

void CrashHandler(int sig, siginfo_t* info, void*) {
  if (g_inHandler.exchange(true)) {
    // Another thread is writing the report; it ends the process.
    for (;;) ::pause();
  }
  PutStr(STDERR_FILENO, "FATAL [CrashDump] 进程退出产生dump文件 signal ");
  PutStr(STDERR_FILENO, SignalName(sig));
  PutStr(STDERR_FILENO, " address ");
  PutHex(STDERR_FILENO, info ? reinterpret_cast<unsigned long long>(info->si_addr) : 0);
  PutStr(STDERR_FILENO, "\n");
  if (g_dumpPath[0]) {
    const int fd = ::open(g_dumpPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) {
      WriteReport(fd, sig, info);
      ::close(fd);
    }
  }
  // The handler was installed with SA_RESETHAND: re-raising ends the process
  // with the signal's own default action once the handler returns.
  ::raise(sig);
}

}  // namespace

bool InstallCrashHandler(const QString& dumpPath) {
  const QByteArray path = QFile::encodeName(dumpPath);
  const bool fits = static_cast<std::size_t>(path.size()) < kPathCapacity && !path.contains('\0');
  ::memset(g_dumpPath, 0, sizeof(g_dumpPath));
  if (fits) ::memcpy(g_dumpPath, path.constData(), static_cast<std::size_t>(path.size()));

  // backtrace() loads its unwinder on first use; do that now, outside a handler.
  void* warm[1];
  ::backtrace(warm, 1);

  stack_t ss{};
  ss.ss_sp = g_altStack;
  ss.ss_size = sizeof(g_altStack);
  ss.ss_flags = 0;
  ::sigaltstack(&ss, nullptr);

  struct sigaction sa {};
  sa.sa_sigaction = CrashHandler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
  for (int sig : kSignals) ::sigaction(sig, &sa, nullptr);
  return fits;
}

QString CrashDumpPath() {
  return QFile::decodeName(g_dumpPath);
}
