/*
 * Turns a printf-style call into one escaped line and hands it to log4cpp once g_configured is
 * set, or to stderr otherwise. Configure sets that flag only after log4cpp has accepted the file,
 * and Shutdown clears it before closing log4cpp. The mutex covers the stderr route alone.
 */
#include "platform/core/Log.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <log4cpp/Category.hh>
#include <log4cpp/PropertyConfigurator.hh>
#include <mutex>
#include <string>
#include <vector>

#include "platform/core/OutsideText.h"

namespace kz::log {
namespace {

std::atomic<bool> g_configured{false};
std::mutex g_stderrMutex;

const char* LevelName(Level level) {
  switch (level) {
    case Level::Debug: return "DEBUG";
    case Level::Info: return "INFO";
    case Level::Warn: return "WARN";
    case Level::Fatal: return "FATAL";
  }
  return "INFO";
}

// Writes a whole line to stderr. A closed pipe there must not end the process
// (a library cannot rely on its program ignoring SIGPIPE): the signal is held
// back on this thread and the one the write raised is taken away again.
void WriteStderr(const std::string& line) {
  sigset_t pipeSet, old, pending;
  sigemptyset(&pipeSet);
  sigaddset(&pipeSet, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSet, &old);
  sigpending(&pending);
  // A SIGPIPE pending before the write is not ours, so it must stay pending; only one raised here
  // is consumed.
  const bool wasPending = sigismember(&pending, SIGPIPE) == 1;
  bool broken = false;
  const char* p = line.data();
  size_t left = line.size();
  while (left > 0) {
    ssize_t n = ::write(STDERR_FILENO, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      broken = n < 0 && errno == EPIPE;
      break;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  if (broken && !wasPending) {
    // The zero timeout makes this a poll. It must run before the old mask returns, or the pending
    // signal would be delivered then.
    timespec zero{};
    while (sigtimedwait(&pipeSet, nullptr, &zero) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

}  // namespace

// "src/a.cpp" gives "a.cpp", and null gives an empty string. The result points into path, so it
// lives only as long as path does.
const char* BaseName(const char* path) {
  if (!path) return "";
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

bool Configure(const QString& propertiesPath) {
  try {
    log4cpp::PropertyConfigurator::configure(propertiesPath.toStdString());
  } catch (const std::exception& e) {
    // On a first configuration the flag is still false here, so this warning goes to stderr.
    Write(Level::Warn, __FILE__, __LINE__, "log configuration %s failed: %s",
          propertiesPath.toUtf8().constData(), e.what());
    return false;
  }
  g_configured = true;
  return true;
}

void Shutdown() {
  // The exchange lets just one of several concurrent callers shut log4cpp down, and makes a call
  // without configuration do nothing.
  if (g_configured.exchange(false)) log4cpp::Category::shutdown();
}

bool IsConfigured() { return g_configured; }

void Write(Level level, const char* file, int line, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  va_list copy;
  // The measuring pass uses up its argument list, so it gets a copy and args stays fresh for the
  // real formatting.
  va_copy(copy, args);
  const int n = std::vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  std::string text;
  if (n > 0) {
    // One extra byte holds vsnprintf's terminator and is trimmed afterwards: "abc" needs 4, then
    // shrinks to 3. An empty or failed format leaves text empty.
    text.resize(static_cast<size_t>(n) + 1);
    std::vsnprintf(text.data(), text.size(), fmt, args);
    text.resize(static_cast<size_t>(n));
  }
  va_end(args);

  // Values from outside reach the text through %s: one line per call, whatever they hold.
  const std::string lineText =
      "[" + std::string(BaseName(file)) + ":" + std::to_string(line) + "] <" + EscapeControlBytes(text) + ">";
  if (g_configured) {
    log4cpp::Category& cat = log4cpp::Category::getInstance("KZClient");
    switch (level) {
      case Level::Debug: cat.debug(lineText); break;
      case Level::Info: cat.info(lineText); break;
      case Level::Warn: cat.warn(lineText); break;
      case Level::Fatal: cat.fatal(lineText); break;
    }
    return;
  }
  // Held over the whole write, which may take several calls, so lines from different threads do
  // not mix.
  std::lock_guard<std::mutex> lock(g_stderrMutex);
  WriteStderr(std::string(LevelName(level)) + " " + lineText + "\n");
}

}  // namespace kz::log
