// Time the conference pump takes when 1,000 participants join at once (one
// queued join event holding all of them), then when they change their channels
// and when they leave, with recording windows behind the controller.
#include <QCoreApplication>
#include <chrono>
#include <cstdio>

#include "Common/ConfigManger.h"
#include "FakeCs.h"
#include "conference/ConfManager.h"
#include "conference/MainFrame.h"

namespace {

// Each run builds a new frame over fakes, logs in and then times three direct RecvCSData calls,
// one for each message pushed just before it. The figures therefore hold the handling on this
// thread, without network or timer waits. The order join, change, leave matters, since the later
// messages carry the users of the first. The times are summed over the runs and divided by kRuns
// when printed.
constexpr int kParticipants = 1000;
constexpr int kRuns = 5;

double PumpMs(XMainFrame& frame) {
  const auto start = std::chrono::steady_clock::now();
  frame.RecvCSData();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  g_ConfigManger.LoadLanguageFrom(QStringLiteral(KZ_SOURCE_DIR "/resources/lang"));
  double join = 0, media = 0, leave = 0;
  for (int run = 0; run < kRuns; ++run) {
    fakes::Recorder rec;
    fakes::FakeCsManager cs(&rec);
    fakes::FakeMainWindow wnd(&rec);
    fakes::FakeMediaManager mediaManager(&rec);
    fakes::FakeControllerVideo video(&rec);
    cs.roomInfo.wMyUserID = 8;
    cs.userManager.Add(8, u"Me");
    XMainFrame frame(&cs);
    frame.SetMainWindow(&wnd);
    frame.SetMediaManager(&mediaManager);
    frame.SetControllerVideo(&video);
    WORD wait = 0;
    frame.LoginCS(1, &wait, 0);
    frame.StartWork();
    frame.KillTimer(TIMER_RECV_DATA);  // pumped by hand below

    CS_MSG joins;
    joins.type = CSMSG_USER_JOIN;
    for (int i = 0; i < kParticipants; ++i) {
      // Ids run from 16 to 16 + 999 * 8 = 8008, so they fit a WORD and stay clear of the frame's
      // own id 8.
      ST_USER_ITEM_DEPT& u = cs.userManager.Add(static_cast<WORD>(16 + i * 8), u"Participant name");
      joins.users.push_back(u);
    }
    CS_MSG changes;
    changes.type = CSMSG_USER_MEDIA;
    // Taken by value, so the channel values set here do not reach the users of the join message.
    for (auto u : joins.users) {
      u.byChannelMask = 0x03;
      u.byChannelCount = 2;
      changes.users.push_back(u);
    }
    CS_MSG leaves;
    leaves.type = CSMSG_USER_LEAVE;
    for (const auto& u : joins.users) leaves.leaves.push_back({u.wUserID, 0, 0, 0, {}});

    // Moved only now, because the two later messages were built from joins.users.
    cs.queue.Push(std::move(joins));
    join += PumpMs(frame);
    cs.queue.Push(std::move(changes));
    media += PumpMs(frame);
    cs.queue.Push(std::move(leaves));
    leave += PumpMs(frame);
    frame.StopWork();
  }
  std::printf("conference pump, %d participants, mean of %d runs:\n", kParticipants, kRuns);
  std::printf("  join at once     %8.2f ms\n", join / kRuns);
  std::printf("  channel changes  %8.2f ms\n", media / kRuns);
  std::printf("  leave at once    %8.2f ms\n", leave / kRuns);
  return 0;
}
