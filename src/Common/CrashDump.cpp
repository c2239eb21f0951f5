#include "Common/CrashDump.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/ucontext.h>
#include <unistd.h>

#include <QFile>
#include <atomic>
#include <cstddef>
#include <cstdint>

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

// The executable and readable mappings, parsed from /proc/self/maps inside
// the handler (fixed storage, no allocation).
struct Range {
  std::uintptr_t begin;
  std::uintptr_t end;
  bool exec;
};
constexpr int kMaxRanges = 2048;
Range g_ranges[kMaxRanges];
int g_rangeCount = 0;

std::uintptr_t ParseHex(const char*& p) {
  std::uintptr_t v = 0;
  for (;; ++p) {
    const char c = *p;
    if (c >= '0' && c <= '9')
      v = v * 16 + static_cast<std::uintptr_t>(c - '0');
    else if (c >= 'a' && c <= 'f')
      v = v * 16 + static_cast<std::uintptr_t>(c - 'a' + 10);
    else
      return v;
  }
}

// One line of the map: "begin-end perms ...".
void AddRange(const char* line) {
  if (g_rangeCount >= kMaxRanges) return;
  const char* p = line;
  const std::uintptr_t begin = ParseHex(p);
  if (*p++ != '-') return;
  const std::uintptr_t end = ParseHex(p);
  if (*p++ != ' ' || p[0] != 'r') return;  // unreadable memory is never read here
  g_ranges[g_rangeCount++] = {begin, end, p[2] == 'x'};
}

// Copies the memory map to fd (when fd >= 0) and parses it.
void ReadMaps(int fd) {
  g_rangeCount = 0;
  const int maps = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (maps < 0) return;
  char buf[4096];
  char line[512];
  std::size_t used = 0;
  ssize_t r;
  while ((r = ::read(maps, buf, sizeof(buf))) > 0) {
    if (fd >= 0 && ::write(fd, buf, static_cast<std::size_t>(r)) != r) fd = -1;
    for (ssize_t i = 0; i < r; ++i) {
      if (buf[i] == '\n') {
        line[used] = '\0';
        AddRange(line);
        used = 0;
      } else if (used + 1 < sizeof(line)) {
        line[used++] = buf[i];
      }
    }
  }
  ::close(maps);
}

const Range* RangeOf(std::uintptr_t address, std::size_t size) {
  for (int i = 0; i < g_rangeCount; ++i)
    if (address >= g_ranges[i].begin && address < g_ranges[i].end && size <= g_ranges[i].end - address)
      return &g_ranges[i];
  return nullptr;
}

bool IsCode(std::uintptr_t address) {
  const Range* r = RangeOf(address, 1);
  return r != nullptr && r->exec;
}

// The registers of the interrupted code: program counter, stack pointer and,
// where the platform keeps it in a register, the return address.
struct FaultContext {
  std::uintptr_t pc = 0;
  std::uintptr_t sp = 0;
  std::uintptr_t lr = 0;
};

FaultContext ContextOf(const void* ucontext) {
  FaultContext c;
  if (ucontext == nullptr) return c;
  const auto* uc = static_cast<const ucontext_t*>(ucontext);
#if defined(__x86_64__)
  c.pc = static_cast<std::uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
  c.sp = static_cast<std::uintptr_t>(uc->uc_mcontext.gregs[REG_RSP]);
#elif defined(__aarch64__)
  c.pc = static_cast<std::uintptr_t>(uc->uc_mcontext.pc);
  c.sp = static_cast<std::uintptr_t>(uc->uc_mcontext.sp);
  c.lr = static_cast<std::uintptr_t>(uc->uc_mcontext.regs[30]);
#else
  (void)uc;
#endif
  return c;
}

// Memory of a crashed process may be anything: it is copied through a pipe,
// where a bad address is an error of write(2) instead of a second fault.
int g_probePipe[2] = {-1, -1};

bool SafeRead(std::uintptr_t address, void* out, std::size_t size) {
  if (g_probePipe[0] < 0 || address == 0) return false;
  if (::write(g_probePipe[1], reinterpret_cast<const void*>(address), size) != static_cast<ssize_t>(size))
    return false;
  return ::read(g_probePipe[0], out, size) == static_cast<ssize_t>(size);
}

#if defined(__x86_64__)
// Whether the bytes before a return address are a call instruction: direct
// (E8 rel32) or indirect (FF /2 with its usual lengths).
bool FollowsCall(std::uintptr_t ret) {
  unsigned char b[8];
  if (!SafeRead(ret - 7, b, 7)) return false;
  // b[7 - len] is the byte len bytes before the return address.
  if (b[2] == 0xE8) return true;
  for (int len : {2, 3, 4, 6, 7}) {
    if (b[7 - len] == 0xFF && ((b[7 - len + 1] >> 3) & 7) == 2) return true;
  }
  return false;
}
#endif

// The frames of the interrupted code, from the faulting instruction on. The
// unwinder continues through the signal frame when the program counter is in
// code; after a jump to a bad address it cannot, so the caller is taken from
// the return address (on the stack or in its register) and the stack is
// scanned for return addresses above it.
int FaultFrames(const FaultContext& c, void** out, int capacity) {
  void* frames[kMaxFrames];
  const int n = ::backtrace(frames, kMaxFrames);
  for (int i = 0; i < n; ++i) {
    if (reinterpret_cast<std::uintptr_t>(frames[i]) == c.pc) {
      int k = 0;
      for (; i < n && k < capacity; ++i) out[k++] = frames[i];
      return k;
    }
  }
  if (c.pc == 0 && c.sp == 0) {
    // No context: everything the unwinder found.
    const int k = n < capacity ? n : capacity;
    for (int i = 0; i < k; ++i) out[i] = frames[i];
    return k;
  }
  int k = 0;
  out[k++] = reinterpret_cast<void*>(c.pc);
  std::uintptr_t scan = c.sp;
  if (c.lr != 0 && IsCode(c.lr)) out[k++] = reinterpret_cast<void*>(c.lr);
#if defined(__x86_64__)
  // A call to a bad address leaves its return address on top of the stack.
  std::uintptr_t ret = 0;
  if (!IsCode(c.pc) && SafeRead(c.sp, &ret, sizeof(ret))) {
    if (IsCode(ret)) out[k++] = reinterpret_cast<void*>(ret);
    scan += sizeof(std::uintptr_t);
  }
  const Range* stack = RangeOf(scan, sizeof(std::uintptr_t));
  constexpr std::uintptr_t kScanBytes = 64 * 1024;
  const std::uintptr_t limit = stack == nullptr                 ? scan
                               : stack->end - scan > kScanBytes ? scan + kScanBytes
                                                                : stack->end;
  for (; scan + sizeof(std::uintptr_t) <= limit && k < capacity; scan += sizeof(std::uintptr_t)) {
    std::uintptr_t v = 0;
    if (!SafeRead(scan, &v, sizeof(v))) break;
    if (IsCode(v) && FollowsCall(v)) out[k++] = reinterpret_cast<void*>(v);
  }
#endif
  return k;
}

void WriteReport(int fd, int sig, const siginfo_t* info, const void* ucontext) {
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
  const FaultContext c = ContextOf(ucontext);
  PutStr(fd, "\npc: ");
  PutHex(fd, c.pc);
  PutStr(fd, "\nsp: ");
  PutHex(fd, c.sp);
  // The map is read first: the frames need it, and it goes at the end.
  ReadMaps(-1);
  PutStr(fd, "\n\nbacktrace:\n");
  void* frames[kMaxFrames];
  const int n = FaultFrames(c, frames, kMaxFrames);
  ::backtrace_symbols_fd(frames, n, fd);
  PutStr(fd, "\nmemory map:\n");
  ReadMaps(fd);
}

void CrashHandler(int sig, siginfo_t* info, void* ucontext) {
  static std::atomic<pid_t> owner{0};
  const pid_t self = ::gettid();
  if (g_inHandler.exchange(true)) {
    if (owner == self) {
      // A fault while writing the report: the default action ends the process
      // when the faulting instruction runs again.
      ::signal(sig, SIG_DFL);
      return;
    }
    // Another thread is writing the report; it ends the process.
    for (;;) ::pause();
  }
  owner = self;
  PutStr(STDERR_FILENO, "FATAL [CrashDump] 进程退出产生dump文件 signal ");
  PutStr(STDERR_FILENO, SignalName(sig));
  PutStr(STDERR_FILENO, " address ");
  PutHex(STDERR_FILENO, info ? reinterpret_cast<unsigned long long>(info->si_addr) : 0);
  PutStr(STDERR_FILENO, "\n");
  if (g_dumpPath[0]) {
    const int fd = ::open(g_dumpPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) {
      WriteReport(fd, sig, info, ucontext);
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

  if (g_probePipe[0] < 0 && ::pipe2(g_probePipe, O_CLOEXEC | O_NONBLOCK) != 0)
    g_probePipe[0] = g_probePipe[1] = -1;

  // backtrace() loads its unwinder on first use; do that now, outside a handler.
  // Asked for no frames it loads the unwinder and walks nothing, so the
  // program's unwind tables stay unread until a crash needs them.
  void* warm[1];
  ::backtrace(warm, 0);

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
