// What hostile or broken peers and a hostile environment cannot do to the
// service: end it through a closed stderr, spin it when descriptors run out,
// make it allocate ahead of the bytes, or hold connections and memory for ever.
#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <QRegularExpression>
#include <fstream>
#include <memory>
#include <sstream>

#include "RawSocket.h"
#include "ServiceTestUtil.h"

using namespace kztest;

namespace {

// The meeting-service program as a child, its stdout read for the port; its
// stderr is a pipe the test reads, or one whose reading end is closed.
class ChildService {
 public:
  struct Options {
    bool stderrClosed = false;
    rlim_t fileLimit = 0;  // 0: inherited
  };
  explicit ChildService(Options o) {
    std::string bin = qEnvironmentVariable("KZ_BIN_DIR", KZ_BINARY_DIR "/bin").toStdString() + "/meeting-service";
    std::string config = ConfigPath();
    const char* argv[] = {bin.c_str(), "--config", config.c_str(), "--port", "0", nullptr};
    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return;
    m_pid = fork();
    if (m_pid == 0) {
      dup2(out[1], 1);
      dup2(err[1], 2);
      if (o.fileLimit) {
        rlimit lim{o.fileLimit, o.fileLimit};
        setrlimit(RLIMIT_NOFILE, &lim);
      }
      execv(argv[0], const_cast<char* const*>(argv));
      _exit(127);
    }
    close(out[1]);
    close(err[1]);
    m_err = err[0];
    if (o.stderrClosed) {
      close(m_err);
      m_err = -1;
    } else {
      fcntl(m_err, F_SETFL, O_NONBLOCK);
    }
    std::string text;
    char buf[256];
    while (text.find('\n') == std::string::npos) {
      pollfd p{out[0], POLLIN, 0};
      if (poll(&p, 1, kWaitMs) <= 0) break;
      ssize_t n = read(out[0], buf, sizeof buf);
      if (n <= 0) break;
      text.append(buf, static_cast<size_t>(n));
    }
    close(out[0]);
    auto match = QRegularExpression("listening on 127\\.0\\.0\\.1:(\\d+)").match(QString::fromStdString(text));
    if (match.hasMatch()) port = static_cast<WORD>(match.captured(1).toUInt());
  }
  ~ChildService() {
    if (m_err >= 0) close(m_err);
    if (m_pid > 0 && !m_reaped) {
      kill(m_pid, SIGKILL);
      waitpid(m_pid, nullptr, 0);
    }
  }
  bool Alive() { return !m_reaped && waitpid(m_pid, &m_status, WNOHANG) == 0; }
  // Asks the service to stop; its exit status.
  int Stop() {
    kill(m_pid, SIGTERM);
    waitpid(m_pid, &m_status, 0);
    m_reaped = true;
    return m_status;
  }
  // What the service wrote to stderr since the last call.
  std::string TakeLog() {
    std::string text;
    char buf[65536];
    ssize_t n;
    while (m_err >= 0 && (n = read(m_err, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
    return text;
  }
  // Processor time the service used so far, in clock ticks.
  long CpuTicks() const {
    std::ifstream stat("/proc/" + std::to_string(m_pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream rest(all.substr(all.rfind(')') + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
      if (i == 14) utime = std::stol(field);
      if (i == 15) stime = std::stol(field);
    }
    return utime + stime;
  }

  WORD port = 0;

 private:
  pid_t m_pid = -1;
  int m_err = -1;
  int m_status = 0;
  bool m_reaped = false;
};

bool Pings(WORD port) {
  RawSocket s(port);
  WORD type = 0;
  std::vector<BYTE> body;
  return s.connected() && s.Write(Frame(C_DS_PING, {})) && s.ReadFrame(type, body) && type == S_DS_PONG;
}

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (auto p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

TEST(ServiceLimitsTest, AClosedStderrDoesNotEndTheService) {
  ChildService child({.stderrClosed = true});
  ASSERT_NE(0, child.port);
  for (int i = 0; i < 3; ++i) {
    RawSocket bad(child.port);
    ASSERT_TRUE(bad.Write(Frame(0x7777, {})));  // logged as it is closed
    EXPECT_TRUE(bad.ReadUntilClosed());
  }
  EXPECT_TRUE(Pings(child.port));
  ASSERT_TRUE(child.Alive());
  int status = child.Stop();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

TEST(ServiceLimitsTest, OutOfDescriptorsAcceptingPausesAndResumes) {
  ChildService child({.fileLimit = 48});
  ASSERT_NE(0, child.port);
  // Far more connections than descriptors: the rest wait in the listen queue.
  std::vector<std::unique_ptr<RawSocket>> crowd;
  for (int i = 0; i < 80; ++i) crowd.push_back(std::make_unique<RawSocket>(child.port));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  child.TakeLog();
  long before = child.CpuTicks();
  std::string log;
  for (int i = 0; i < 20; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    log += child.TakeLog();
  }
  long used = child.CpuTicks() - before;
  // A spinning accept loop uses the whole second and megabytes of log.
  EXPECT_LT(used, sysconf(_SC_CLK_TCK) / 2) << "ticks in 2 s";
  EXPECT_LE(Count(log, "\n"), 4) << log;
  EXPECT_LT(log.size(), 2000u);
  // Descriptors come back: the waiting connections and new ones are served.
  crowd.clear();
  EXPECT_TRUE(Pings(child.port));
  EXPECT_TRUE(child.Alive());
}

std::size_t HeapInUse() {
  struct mallinfo2 mi = mallinfo2();
  return mi.uordblks + mi.hblkhd;
}

TEST(ServiceLimitsTest, AnAnnouncedFrameCostsOnlyTheBytesThatArrived) {
  auto service = StartService();
  malloc_trim(0);
  std::size_t before = HeapInUse();
  std::vector<std::unique_ptr<RawSocket>> slow;
  for (int i = 0; i < 200; ++i) {
    slow.push_back(std::make_unique<RawSocket>(service->Port()));
    // Announces the largest body, sends ten bytes of it and waits.
    ASSERT_TRUE(slow.back()->Write(RawFrame(static_cast<DWORD>(MAX_CLIENT_BODY), C_TRANSMIT, std::vector<BYTE>(10))));
  }
  ASSERT_TRUE(Pings(service->Port()));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  std::size_t grown = HeapInUse() - before;
  // All of it announced would be 200 x 256 KiB = 50 MiB.
  EXPECT_LT(grown, 8u * 1024 * 1024) << grown;

  // A frame that does arrive in pieces is put together whole.
  TestClient a;
  ASSERT_EQ(CS_LOGIN_OK, a.Login(service->Port(), 100, "a"));
  RawSocket raw(service->Port());
  ASSERT_TRUE(raw.Write(Frame(C_LOGIN, Cat({{100, 0, 0, 0}, Text("raw"), Text(""), {1}}))));
  WORD type = 0;
  std::vector<BYTE> body;
  ASSERT_TRUE(raw.ReadFrame(type, body));
  std::vector<BYTE> data(60000);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<BYTE>(i * 7);
  std::vector<BYTE> frame = Frame(C_TRANSMIT, Cat({Le16(a.Id()), Le16(0x101), Le16(60000), data}));
  for (std::size_t at = 0; at < frame.size(); at += 7001) {
    ASSERT_TRUE(raw.Write(std::vector<BYTE>(frame.begin() + at, frame.begin() + std::min(frame.size(), at + 7001))));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  auto got = a.WaitFor(TransmitWith(0x101));
  ASSERT_TRUE(got);
  ASSERT_EQ(sizeof(CS_TRANSMIT_HEAD) + data.size(), got->record.size());
  EXPECT_EQ(0, std::memcmp(data.data(), got->Tail(sizeof(CS_TRANSMIT_HEAD)), data.size()));
}

TEST(ServiceLimitsTest, AConnectionOutsideARoomIsClosedAQuietParticipantStays) {
  auto service = StartService([](CServiceConfig& c) { c.limits.loginSeconds = 1; });
  TestClient a, b;
  ASSERT_EQ(CS_LOGIN_OK, a.Login(service->Port(), 100, "a"));
  ASSERT_EQ(CS_LOGIN_OK, b.Login(service->Port(), 100, "b"));
  RawSocket idle(service->Port());
  RawSocket asked(service->Port());
  ASSERT_TRUE(asked.Write(Frame(C_DS_PING, {})));
  EXPECT_TRUE(idle.ReadUntilClosed());
  std::vector<BYTE> got;
  EXPECT_TRUE(asked.ReadUntilClosed(&got));
  EXPECT_FALSE(got.empty());  // its answer came first
  // The two participants said nothing all that time and are still there.
  Barrier(a, b);
  Barrier(b, a);
  EXPECT_EQ(0, a.Count(OfType(CSMSG_CLOSED)) + b.Count(OfType(CSMSG_CLOSED)));
  EXPECT_EQ(0, a.Count(OfType(CSMSG_USER_LEAVE)));
}

TEST(ServiceLimitsTest, ParticipantsWhoNeverReadAreDropped) {
  struct {
    const char* what;
    std::function<void(CServiceConfig&)> limits;
    int sends;  // of 60,000 bytes, to everybody
  } const cases[] = {
      {"send queue not drained in time", [](CServiceConfig& c) { c.limits.drainSeconds = 1; }, 60},
      {"all send queues together too large",
       [](CServiceConfig& c) {
         c.limits.totalQueueBytes = 2 * 1024 * 1024;
         c.limits.queueBytes = 64 * 1024 * 1024;
       },
       150},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto service = StartService(c.limits);
    TestClient a, b;
    ASSERT_EQ(CS_LOGIN_OK, a.Login(service->Port(), 100, "a"));
    ASSERT_EQ(CS_LOGIN_OK, b.Login(service->Port(), 100, "b"));
    std::vector<std::unique_ptr<RawSocket>> deaf;
    for (int i = 0; i < 2; ++i) {
      deaf.push_back(std::make_unique<RawSocket>(service->Port(), 4096));
      std::string name = "deaf" + std::to_string(i);
      ASSERT_TRUE(deaf.back()->Write(Frame(C_LOGIN, Cat({{100, 0, 0, 0}, Text(name), Text(""), {1}}))));
      WORD type = 0;
      std::vector<BYTE> body;
      ASSERT_TRUE(deaf.back()->ReadFrame(type, body));
      ASSERT_TRUE(b.WaitFor(OfType(CSMSG_USER_JOIN)));
    }
    // Below one connection's queue limit each, never read (the kernel takes a
    // few megabytes first).
    std::vector<BYTE> big(60000, 0x5A);
    for (int i = 0; i < c.sends; ++i)
      ASSERT_EQ(0, a.cs->Transmit(0, 0x101, big.data(), static_cast<WORD>(big.size())));
    ASSERT_TRUE(b.WaitFor(OfType(CSMSG_USER_LEAVE)));
    ASSERT_TRUE(b.WaitFor(OfType(CSMSG_USER_LEAVE)));
    for (auto& d : deaf) EXPECT_TRUE(d->ReadUntilClosed());
    // The reader gets everything and stays.
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    while (b.Count(TransmitWith(0x101)) < c.sends && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      b.Drain();
    }
    EXPECT_EQ(c.sends, b.Count(TransmitWith(0x101)));
    Barrier(a, b);
    EXPECT_EQ(0, a.Count(OfType(CSMSG_CLOSED)) + b.Count(OfType(CSMSG_CLOSED)));
  }
}

}  // namespace
