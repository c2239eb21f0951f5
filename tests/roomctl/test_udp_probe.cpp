// The delay probe: its figures under a simulated clock (steady echo, silence,
// foreign and short datagrams, the reset cycle), the socket wrapper, and one
// run against the meeting-service's echo.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <deque>
#include <thread>

#include "RoomCtlTestSupport.h"
#include "platform/core/Tick.h"
#include "roomctl/UdpProbe.h"
#include "service/MeetingService.h"

namespace {

constexpr DWORD kServerIp = 0x7F000001;
constexpr WORD kServerPort = 8000;

std::vector<BYTE> Probe(DWORD sentTick, int length = kUdpProbeBytes, BYTE tag = kUdpProbeTag) {
  std::vector<BYTE> d(std::max(length, 9), 0);  // room for the fields written below, then cut
  d[0] = tag;
  std::memcpy(d.data() + 4, &sentTick, 4);
  d[8] = 116;
  d.resize(length);
  return d;
}

// The window's 100 ms tick and the server's echo under a clock in ms.
struct Sim {
  CProbeFigures f;
  DWORD now = 1'000'000;
  int delayMs = 40;
  bool echo = true;
  std::deque<std::pair<DWORD, DWORD>> inFlight;  // arrival, send time

  Sim() {
    f.SetServer(kServerIp, kServerPort);
    f.Reset(now);
  }
  void Tick() {
    f.Tick(now);
    for (int i = 0; i < 3; ++i) {
      f.OnSent();
      if (echo) inFlight.push_back({now + delayMs, now});
    }
  }
  // Runs n ticks, delivering the echoes when they are due.
  void Run(int ticks) {
    for (int t = 0; t < ticks; ++t) {
      Tick();
      for (int ms = 0; ms < 100; ++ms) {
        ++now;
        while (!inFlight.empty() && inFlight.front().first <= now) {
          auto d = Probe(inFlight.front().second);
          f.OnDatagram(d.data(), static_cast<int>(d.size()), kServerIp, kServerPort, now);
          inFlight.pop_front();
        }
      }
    }
  }
};

}  // namespace

TEST(UdpProbeFigures, SteadyEchoSilenceAndSlowEcho) {
  struct Case {
    const char* name;
    bool echo;
    int delayMs;
    int ticks;
    int rtt, jitter, lost, lossPct;
  };
  const Case cases[] = {
      // Every probe back within the tick: no loss, mean 40, jitter 0.
      {"steady 40 ms", true, 40, 10, 40, 0, 0, 0},
      // Nothing comes back: every probe sent is lost.
      {"silence", false, 0, 10, 0, 0, 30, 100},
      // Slower than a tick: the last tick's three are still out.
      {"slow 150 ms", true, 150, 10, 150, 0, 3, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sim s;
    s.echo = c.echo;
    s.delayMs = c.delayMs;
    s.Run(c.ticks);
    s.f.Tick(s.now);
    const auto g = s.f.Get();
    EXPECT_EQ(g.rtt, c.rtt);
    EXPECT_EQ(g.jitter, c.jitter);
    EXPECT_EQ(g.lost, c.lost);
    EXPECT_EQ(g.lossPct, c.lossPct);
  }
}

TEST(UdpProbeFigures, OnlyWholeProbesFromTheServerWithinTheCycleCount) {
  Sim s;
  s.echo = false;
  s.Run(2);
  const DWORD now = s.now;
  struct Case {
    const char* name;
    std::vector<BYTE> data;
    DWORD ip;
    WORD port;
    bool counted;
  };
  const Case cases[] = {
      {"a reply", Probe(now - 30), kServerIp, kServerPort, true},
      {"another address", Probe(now - 30), 0x7F000002, kServerPort, false},
      {"another port", Probe(now - 30), kServerIp, 8001, false},
      {"empty", {}, kServerIp, kServerPort, false},
      {"seven bytes", Probe(now - 30, 7), kServerIp, kServerPort, false},
      {"127 bytes", Probe(now - 30, 127), kServerIp, kServerPort, false},
      {"129 bytes", Probe(now - 30, 129), kServerIp, kServerPort, false},
      {"another tag", Probe(now - 30, kUdpProbeBytes, 0xF2), kServerIp, kServerPort, false},
      {"sent in the future", Probe(now + 50), kServerIp, kServerPort, false},
      {"sent before the cycle began", Probe(now - 250), kServerIp, kServerPort, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto before = s.f.Get();
    EXPECT_EQ(s.f.OnDatagram(c.data.data(), static_cast<int>(c.data.size()), c.ip, c.port, now), c.counted);
    const auto after = s.f.Get();
    EXPECT_EQ(after.replies, before.replies + (c.counted ? 1 : 0));
    if (!c.counted) {
      EXPECT_EQ(after.meanRtt, before.meanRtt);
    }
  }
  // More replies than probes (duplicates) are no negative loss.
  CProbeFigures f;
  f.SetServer(kServerIp, kServerPort);
  f.Reset(100);
  f.OnSent();
  for (int i = 0; i < 3; ++i) {
    auto d = Probe(110);
    ASSERT_TRUE(f.OnDatagram(d.data(), kUdpProbeBytes, kServerIp, kServerPort, 120));
  }
  f.Tick(130);
  EXPECT_EQ(f.Get().lost, 0);
  EXPECT_EQ(f.Get().lossPct, 0);
}

TEST(UdpProbeFigures, CountersStartAgainEvery31TicksAndOldRepliesAreIgnored) {
  Sim s;
  s.delayMs = 150;  // the last tick's probes arrive after the reset
  s.Run(30);
  EXPECT_EQ(s.f.Get().sent, 90);
  s.Run(1);  // finds 90: no reset yet, sends 3 more
  EXPECT_EQ(s.f.Get().sent, 93);
  s.f.Tick(s.now);  // finds 93: figures from them, then a new cycle
  EXPECT_EQ(s.f.Get().sent, 0);
  EXPECT_EQ(s.f.Get().replies, 0);
  EXPECT_EQ(s.f.Get().lost, 3);
  // The probes still out were sent before the new cycle: not counted.
  const int out = static_cast<int>(s.inFlight.size());
  ASSERT_GT(out, 0);
  s.now += 200;
  while (!s.inFlight.empty()) {
    auto d = Probe(s.inFlight.front().second);
    EXPECT_FALSE(s.f.OnDatagram(d.data(), kUdpProbeBytes, kServerIp, kServerPort, s.now));
    s.inFlight.pop_front();
  }
  EXPECT_EQ(s.f.Get().replies, 0);
  // The mean survives the reset and the stop; the next reply replaces it.
  EXPECT_EQ(s.f.Get().meanRtt, 150);
  s.f.Reset(s.now);
  EXPECT_EQ(s.f.Get().meanRtt, 150);
  EXPECT_EQ(s.f.Get().rtt, 0);
  auto d = Probe(s.now);
  s.now += 20;
  ASSERT_TRUE(s.f.OnDatagram(d.data(), kUdpProbeBytes, kServerIp, kServerPort, s.now));
  EXPECT_EQ(s.f.Get().meanRtt, 20);
}

TEST(UdpSocket, QueuesAtMost21DatagramsPerReceiveAndRejectsBadPeers) {
  CUdpSocket rx;
  rx.Create(0);
  ASSERT_TRUE(rx.IsOpen());
  const WORD port = rx.LocalPort();
  ASSERT_NE(port, 0);
  CUdpSocket tx;
  EXPECT_FALSE(tx.Send("x", 1));  // no socket
  tx.Create(0);
  EXPECT_FALSE(tx.SetPeer("not an address", port));
  EXPECT_FALSE(tx.Send("x", 1));
  EXPECT_FALSE(tx.SetPeer(nullptr, port));
  ASSERT_TRUE(tx.SetPeer("127.0.0.1", port));
  for (int i = 0; i < 30; ++i) {
    BYTE b[3] = {static_cast<BYTE>(i), 1, 2};
    ASSERT_TRUE(tx.Send(b, i == 0 ? 0 : 3));  // an empty datagram first
  }
  rx.Receive(200);
  int n = 0;
  while (CUdpPacket* p = rx.PopPacket()) {
    if (n == 0) {
      EXPECT_EQ(p->m_nLen, 0);
    } else {
      EXPECT_EQ(p->m_pData[0], n);
    }
    EXPECT_EQ(p->m_dwIP, kServerIp);
    EXPECT_EQ(p->m_wPort, tx.LocalPort());
    CUdpSocket::FreePacket(p);
    ++n;
  }
  EXPECT_EQ(n, CUdpSocket::kMaxPerReceive);
  rx.Receive(200);
  rx.Close();  // frees what was queued
  EXPECT_EQ(rx.PopPacket(), nullptr);
  EXPECT_FALSE(rx.IsOpen());
}

TEST(UdpProbe, EchoOfTheMeetingServiceGivesFiguresAndStopEndsTheThread) {
  CServiceConfig config;
  config.probePort = 0;
  CMeetingService service(config);
  ASSERT_TRUE(service.Start(0));
  ASSERT_NE(service.ProbePort(), 0);

  CUdpProbe probe;
  ASSERT_TRUE(probe.Start("127.0.0.1", service.ProbePort()));
  EXPECT_TRUE(probe.IsRunning());
  // Ticks at the window's pace until replies have come back.
  for (int i = 0; i < 30 && probe.Figures().Get().replies < 6; ++i) {
    probe.Tick();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  probe.Tick();
  const auto g = probe.Figures().Get();
  EXPECT_GE(g.replies, 6);
  EXPECT_LT(g.rtt, 1000);
  EXPECT_LE(g.lossPct, 100);

  // A foreign datagram at the probe's socket changes nothing (the last
  // tick's echoes are back first).
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const int replies = probe.Figures().Get().replies;
  {
    CUdpSocket other;
    other.Create(0);
    other.SetPeer("127.0.0.1", probe.LocalPort());
    auto d = Probe(::GetTickCount() - 5);
    ASSERT_TRUE(other.Send(d.data(), kUdpProbeBytes));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(probe.Figures().Get().replies, replies);

  probe.Stop();
  EXPECT_FALSE(probe.IsRunning());
  EXPECT_EQ(probe.LocalPort(), 0);
  probe.Tick();  // without a socket nothing is sent
  EXPECT_EQ(probe.Figures().Get().sent, 0);
  service.Stop();
}
