// meeting-service: the loopback data and conference server.
//   meeting-service [--config FILE] [--port N] [--bots N --room R] [--help]
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "service/MeetingBots.h"
#include "service/MeetingService.h"

namespace {

// Runs the meeting service as a console program: reads the options, loads the configuration,
// starts the service and, if asked, a group of bots that join one of its rooms. The main thread
// then only waits for SIGINT or SIGTERM and stops everything in reverse order. The exit code is 2
// for bad usage or an unknown bot room, 1 when loading or listening fails, and 0 after a normal
// stop.
void Usage(std::FILE* out) {
  std::fprintf(out,
               "usage: meeting-service [--config FILE] [--port N] [--bots N --room R] [--help]\n"
               "  --config FILE  rooms and accounts (default resources/meeting-service.ini)\n"
               "  --port N       port on 127.0.0.1 (default 8875; 0 picks a free one)\n"
               "  --bots N       N simulated participants join room R (default: the first room)\n"
               "  --help         this text\n");
}

// Takes the whole text or nothing: "80x" and "" are refused. out is written even when the result
// is false, so use it only after true.
bool ParseNumber(const char* text, long lo, long hi, long& out) {
  char* end = nullptr;
  // strtol sets errno on overflow but never clears it, so an old error would refuse a good number.
  errno = 0;
  out = std::strtol(text, &end, 10);
  return errno == 0 && end && *end == 0 && end != text && out >= lo && out <= hi;
}

// Tries the working directory first, then the tree the program was built in. If neither has the
// file, the relative path is returned and loading reports the failure.
std::string DefaultConfig(const char* argv0) {
  namespace fs = std::filesystem;
  fs::path local = "resources/meeting-service.ini";
  if (fs::exists(local)) return local.string();
  std::error_code ec;
  fs::path exe = fs::canonical("/proc/self/exe", ec);
  if (ec) exe = fs::absolute(argv0, ec);
  // build/bin/meeting-service -> <source>/resources
  fs::path near = exe.parent_path().parent_path().parent_path() / "resources" / "meeting-service.ini";
  return fs::exists(near) ? near.string() : local.string();
}

}  // namespace

int main(int argc, char** argv) {
  // A closed stderr or peer is an error code, never the end of the service.
  std::signal(SIGPIPE, SIG_IGN);
  std::string configPath;
  // Room 0 means not given, as --room takes nothing below 1.
  long port = 8875, bots = 0, room = 0;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    bool hasValue = i + 1 < argc;
    if (arg == "--config" && hasValue) {
      configPath = argv[++i];
    } else if (arg == "--port" && hasValue && ParseNumber(argv[i + 1], 0, 65535, port)) {
      ++i;
    } else if (arg == "--bots" && hasValue && ParseNumber(argv[i + 1], 0, kMaxRoomCapacity, bots)) {
      ++i;
    } else if (arg == "--room" && hasValue && ParseNumber(argv[i + 1], 1, 0xFFFFFFFFL, room)) {
      ++i;
    } else if (arg == "--help" || arg == "-h") {
      Usage(stdout);
      return 0;
    } else {
      Usage(stderr);
      return 2;
    }
  }
  if (configPath.empty()) configPath = DefaultConfig(argv[0]);

  CServiceConfig config;
  std::string error;
  if (!CServiceConfig::Load(QString::fromStdString(configPath), config, error)) {
    std::fprintf(stderr, "meeting-service: %s\n", error.c_str());
    return 1;
  }
  if (room == 0) room = config.rooms.front().id;
  if (bots > 0 && !config.FindRoom(static_cast<DWORD>(room))) {
    std::fprintf(stderr, "meeting-service: no room %ld in %s\n", room, configPath.c_str());
    return 2;
  }

  // Signals are taken by sigwait below; block them before any thread starts.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  // Threads inherit the mask of the thread that creates them. One started earlier could still take
  // the signal and end the process without the stops below.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  CMeetingService service(std::move(config));
  if (!service.Start(static_cast<WORD>(port))) {
    std::fprintf(stderr, "meeting-service: cannot listen on 127.0.0.1:%ld\n", port);
    return 1;
  }
  // With --port 0 only the service knows the port it got, so it is asked for it here and for the
  // bots.
  std::printf("meeting-service listening on 127.0.0.1:%u\n", service.Port());
  // Into a pipe or file stdout is fully buffered, and a reader waiting for this line would not see
  // it while the service runs.
  std::fflush(stdout);

  std::unique_ptr<CMeetingBots> botGroup;
  if (bots > 0) {
    botGroup = std::make_unique<CMeetingBots>("127.0.0.1", service.Port(), static_cast<DWORD>(room),
                                              static_cast<int>(bots));
    int joined = botGroup->Start();
    std::printf("%d of %ld bots joined room %ld\n", joined, bots, room);
    std::fflush(stdout);
  }

  int sig = 0;
  sigwait(&stopSignals, &sig);
  // The bots are clients of the service, so they leave while it still runs.
  if (botGroup) botGroup->Stop();
  service.Stop();
  return 0;
}
