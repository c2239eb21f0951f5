// Prints how long N library clients take to join one room of an in-process
// meeting-service, and how long a transmit to everybody takes to reach them.
//   bench-service [--bots N] [--threads T]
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
void PrintService(const char* phase, const CMeetingService::Figures& a, const CMeetingService::Figures& b) {
  unsigned long long frames = b.frames - a.frames, writes = b.writes - a.writes;
  std::printf("  service during %s: %llu frames in %llu writes (%.1f frames per write), %.1f ms of its thread's CPU\n",
              phase, frames, writes, writes ? static_cast<double>(frames) / static_cast<double>(writes) : 0.0,
              b.cpuMs - a.cpuMs);
}

int main(int argc, char** argv) {
  int count = 1000, threads = 8;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--bots")) count = std::atoi(argv[i + 1]);
    if (!std::strcmp(argv[i], "--threads")) threads = std::atoi(argv[i + 1]);
  }
  if (count < 2 || threads < 1) {
    std::fprintf(stderr, "usage: bench-service [--bots N>=2] [--threads T>=1]\n");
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

  std::vector<ICsManager*> bots(count);
  for (auto& b : bots) b = JV_CreateCsManager();
  std::atomic<int> failed{0};
  auto before = service.GetFigures();
  auto start = Clock::now();
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      for (int i = t; i < count; i += threads) {
        std::string name = "bench " + std::to_string(i);
        if (bots[i]->Login("127.0.0.1", service.Port(), roomId, name.c_str(), "", CS_LOGIN_NUMBER) != 0)
          ++failed;
      }
    });
  }
  for (auto& w : workers) w.join();
  auto loggedIn = Clock::now();
  // Every participant knows everybody once the last join has reached the first bot.
  auto* first = bots[0]->GetUserManager();
  while (first->GetUserCount() < count - failed) {
    CS_MSG m;
    bots[0]->GetMsgQueue()->Pop(m);
    std::this_thread::yield();
  }
  auto allKnown = Clock::now();
  std::printf("%d clients joined room %d: logins done in %.1f ms, all joins seen in %.1f ms (%d failed)\n",
              count, roomId, Ms(loggedIn - start), Ms(allKnown - start), failed.load());
  auto joined = service.GetFigures();
  PrintService("the joins", before, joined);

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
