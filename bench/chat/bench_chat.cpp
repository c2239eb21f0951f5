// Chat delivery latency through the real meeting-service: N conference
// controllers log in to one room of a service on an ephemeral port; in turn
// one of them sends a public chat line and the time until each other
// controller hands it to its chat panel is measured. All controllers share
// this process and its event loop (in a real meeting each is a program of its
// own), so the figures include waiting for the others' receive pumps. The
// processor time of each thread while the lines go round follows the figures.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../common/ThreadCpu.h"
#include "Common/ConfigManger.h"
#include "Fakes.h"
#include "chat_share/ChatRules.h"
#include "conference/ConfManager.h"
#include "conference/MainFrame.h"
#include "conference/PeerCommands.h"
#include "service/MeetingService.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kMessages = 30;

// The chat panel's stand-in notes when the controller hands a line over.
class TimedChat : public fakes::FakeChat {
 public:
  using FakeChat::FakeChat;
  void OnRecvChatMsg(WORD, WORD, const char*, WORD) override {
    ++received;
    last = Clock::now();
  }
  int received = 0;
  Clock::time_point last;
};

class Window : public fakes::FakeMainWindow {
 public:
  explicit Window(fakes::Recorder* r) : FakeMainWindow(r), timed(r), timedList(r, &timed) {}
  kz::views::IUserListView* GetUserList() override { return &timedList; }
  TimedChat timed;
  fakes::FakeUserList timedList;
};

struct Participant {
  Participant(WORD port, int n) {
    frame.SetMainWindow(&wnd);
    frame.SetMediaManager(&media);
    frame.SetControllerVideo(&video);
    ST_SERVER_ITEM item{};
    std::strcpy(item.szCsAddress, "127.0.0.1");
    item.wCsPort = port;
    frame.SetServerInfo(&item);
    frame.SetLoginInfo(QStringLiteral("p%1").arg(n), QString(), CS_LOGIN_NUMBER);
    WORD wait = 0;
    joined = frame.LoginCS(100, &wait, 0) == 0;
    if (joined) frame.StartWork();
  }
  ~Participant() { frame.StopWork(); }
  fakes::Recorder rec;
  Window wnd{&rec};
  fakes::FakeMediaManager media{&rec};
  fakes::FakeControllerVideo video{&rec};
  XMainFrame frame;
  bool joined = false;
};

// Runs the event loop until done() holds, sleeping while no event comes (a
// spinning loop would take the processor from the clients' own threads);
// false after limitMs.
bool PumpUntil(const std::function<bool()>& done, int limitMs) {
  QElapsedTimer t;
  t.start();
  // Wakes the wait at the limit. A timer may fire a little before its time;
  // it is armed again for what is left whenever it is not running, so that a
  // wait never sleeps with no timer to end it.
  QTimer deadline;
  deadline.setSingleShot(true);
  deadline.setTimerType(Qt::PreciseTimer);
  while (!done()) {
    const qint64 left = limitMs - t.elapsed();
    if (left <= 0) return false;
    if (!deadline.isActive()) deadline.start(static_cast<int>(left));
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
  return true;
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t i = std::min(v.size() - 1, static_cast<std::size_t>(p * (v.size() - 1) + 0.5));
  return v[i];
}

// Returns false when the room could not be filled or a line was lost.
bool Run(int participants) {
  CServiceConfig config;
  CServiceRoom room;
  room.id = 100;
  room.name = "chat";
  room.capacity = participants + 10;
  config.rooms.push_back(room);
  CMeetingService service(config);
  if (!service.Start(0)) return false;
  std::vector<std::unique_ptr<Participant>> people;
  const auto loginStart = Clock::now();
  for (int i = 0; i < participants; ++i) {
    people.push_back(std::make_unique<Participant>(service.Port(), i));
    if (!people.back()->joined) {
      std::fprintf(stderr, "participant %d could not log in\n", i);
      return false;
    }
  }
  // Everybody knows everybody before the first line.
  if (!PumpUntil(
          [&] {
            for (auto& p : people)
              if (p->frame.GetConfManager()->GetUserCount() != participants) return false;
            return true;
          },
          120000)) {
    std::fprintf(stderr, "the room did not fill\n");
    return false;
  }
  const double loginSecs = std::chrono::duration<double>(Clock::now() - loginStart).count();

  std::vector<char> payload;
  kz::chat::BuildChatPayload(QStringLiteral("Latency probe, 测量聊天延迟"), &payload);
  std::vector<double> latencies;
  const auto cpuBefore = bench::CpuByThread();
  const auto linesStart = Clock::now();
  for (int m = 0; m < kMessages; ++m) {
    Participant& sender = *people[static_cast<std::size_t>(m * 7) % people.size()];
    std::vector<int> before;
    for (auto& p : people) before.push_back(p->wnd.timed.received);
    const auto sent = Clock::now();
    sender.frame.GetConfManager()->Transmit(0, SUBCOMMAND_CHAT, payload.data(), static_cast<WORD>(payload.size()));
    auto allHave = [&] {
      for (std::size_t i = 0; i < people.size(); ++i)
        if (people[i].get() != &sender && people[i]->wnd.timed.received == before[i]) return false;
      return true;
    };
    if (!PumpUntil(allHave, 30000)) {
      std::fprintf(stderr, "line %d was not delivered to everybody\n", m);
      return false;
    }
    for (std::size_t i = 0; i < people.size(); ++i) {
      if (people[i].get() == &sender) continue;
      latencies.push_back(std::chrono::duration<double, std::milli>(people[i]->wnd.timed.last - sent).count());
    }
    // The next line starts from a quiet room.
    PumpUntil([] { return false; }, 60);
  }
  const auto cpuAfter = bench::CpuByThread();
  const double linesSecs = std::chrono::duration<double>(Clock::now() - linesStart).count();
  const double p50 = Percentile(latencies, 0.5), p99 = Percentile(latencies, 0.99);
  std::printf("%4d participants  %7.1f  %7.1f  %7.1f  %8zu  %6.1f", participants, p50, p99,
              Percentile(latencies, 1.0), latencies.size(), loginSecs);
  if (participants == 100)
    std::printf("   goal p50 <= 10, p99 <= 30: %s", p50 <= 10 && p99 <= 30 ? "met" : "NOT met");
  std::printf("\n");
  bench::PrintCpuByThread("while the lines went round", cpuBefore, cpuAfter, linesSecs);
  people.clear();
  service.Stop();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  g_ConfigManger.LoadLanguageFrom(QStringLiteral(KZ_SOURCE_DIR "/resources/lang"));
  std::ifstream loadavg("/proc/loadavg");
  std::string load;
  std::getline(loadavg, load);
  std::printf("chat delivery latency through the meeting-service, %d public lines, ms (%u processors, load %s)\n",
              kMessages, std::thread::hardware_concurrency(), load.c_str());
  std::printf("                   p50      p99      max   deliveries  login s\n");
  bool ok = true;
  for (int n : {10, 100}) ok = Run(n) && ok;
  return ok ? 0 : 1;
}
