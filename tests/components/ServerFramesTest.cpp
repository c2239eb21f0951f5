// What the conference library does with server frames that do not parse: a
// raw socket plays the server, since meeting-service never sends such frames.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "components/FrameSocket.h"
#include "components/cs/CsManager.h"
#include "components/cs/CsProtocol.h"
#include "components/cs/NetConnection.h"
#include "components/ds/DsManager.h"

using namespace kzproto;

namespace {

constexpr int kWaitMs = 10000;

// Listens on 127.0.0.1 (a free port) and serves one scripted connection at a time.
class RawServer {
 public:
  RawServer() {
    m_listen = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    listen(m_listen, 4);
    socklen_t len = sizeof(addr);
    getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len);
    m_port = ntohs(addr.sin_port);
  }
  ~RawServer() {
    if (m_conn >= 0) close(m_conn);
    close(m_listen);
  }
  WORD Port() const { return m_port; }

  bool Accept(int waitMs = kWaitMs) {
    pollfd p{m_listen, POLLIN, 0};
    if (poll(&p, 1, waitMs) <= 0) return false;
    if (m_conn >= 0) close(m_conn);
    m_conn = accept(m_listen, nullptr, nullptr);
    return m_conn >= 0;
  }
  // Reads one client frame; its type, or 0 when none came whole.
  WORD ReadFrame() {
    WORD type = 0;
    std::vector<BYTE> body;
    return kzframes::ReadFrame(m_conn, type, body, kWaitMs) ? type : 0;
  }
  void Write(const std::vector<BYTE>& bytes) { send(m_conn, bytes.data(), bytes.size(), MSG_NOSIGNAL); }

 private:
  int m_listen = -1;
  int m_conn = -1;
  WORD m_port = 0;
};

std::vector<BYTE> GoodLoginAnswer(WORD myId) {
  ST_ROOM_INFO info;
  info.nRoomID = 100;
  info.wMyUserID = myId;
  ST_USER_ITEM_DEPT me;
  me.wUserID = myId;
  me.szName[0] = u'm';
  CFrameWriter w(S_LOGIN);
  w.I32(CS_LOGIN_OK).U16(0).Record(info).Record(ST_ROOM_CONFIG()).U16(0).U16(1).Record(me);
  return w.Finish();
}

// The library logs in to the raw server, which answers with GoodLoginAnswer.
bool LogIn(ICsManager* cs, RawServer& server) {
  auto script = std::async(std::launch::async, [&] {
    if (!server.Accept() || server.ReadFrame() != C_LOGIN) return false;
    server.Write(GoodLoginAnswer(8));
    return true;
  });
  const int result = cs->Login("127.0.0.1", server.Port(), 100, "x", "", CS_LOGIN_NUMBER);
  return script.get() && result == CS_LOGIN_OK;
}

TEST(CsServerFramesTest, ASuccessWhoseRecordsDoNotParseIsNoLogin) {
  RawServer server;
  ICsManager* cs = JV_CreateCsManager();
  auto script = std::async(std::launch::async, [&] {
    if (!server.Accept() || server.ReadFrame() != C_LOGIN) return false;
    // Result 0, then a room information cut short.
    server.Write(CFrameWriter(S_LOGIN).I32(CS_LOGIN_OK).U16(0).Raw("short", 5).Finish());
    return true;
  });
  EXPECT_EQ(CS_ERR_PROTOCOL, cs->Login("127.0.0.1", server.Port(), 100, "x", "", CS_LOGIN_NUMBER));
  ASSERT_TRUE(script.get());
  EXPECT_EQ(-1, cs->Transmit(0, 0x101, "x", 1));
  EXPECT_EQ(0, cs->GetUserManager()->GetUserCount());
  EXPECT_EQ(0u, cs->GetMsgQueue()->Size());
  JV_DestroyCsManager(cs);
}

TEST(CsServerFramesTest, BadEventsAreDroppedAndAnOversizedFrameEndsTheConnection) {
  RawServer server;
  ICsManager* cs = JV_CreateCsManager();
  ASSERT_TRUE(LogIn(cs, server));

  CS_ROOM_PRIVATEDATA_HEAD past;
  past.wOffset = 1290;
  past.wLength = 10;
  CS_TRANSMIT_HEAD longer;
  longer.wLength = 100;
  CS_TRANSMIT_HEAD good;
  good.wFromUserID = 16;
  good.wCode = 0x101;
  good.wLength = 2;
  const std::vector<BYTE> events[] = {
      CFrameWriter(S_EVENT)
          .U16(CSMSG_ROOM_PRIVATEDATA)
          .Record(past)
          .Raw(std::string(10, 'x').data(), 10)
          .Finish(),
      CFrameWriter(S_EVENT).U16(CSMSG_TRANSMIT).Record(longer).Raw("ab", 2).Finish(),
      CFrameWriter(S_EVENT).U16(CSMSG_USER_JOIN).U16(3).Record(ST_USER_ITEM_DEPT()).Finish(),
      CFrameWriter(S_EVENT).U16(CSMSG_ROOM_STATE).U16(1).Finish(),
      CFrameWriter(S_EVENT).U16(0x7777).U32(1).Finish(),
      CFrameWriter(S_EVENT).U16(CSMSG_TRANSMIT).Record(good).Raw("ok", 2).Finish(),
  };
  for (const auto& e : events) server.Write(e);
  // A length beyond anything the library accepts: the connection is lost.
  server.Write({0xFF, 0xFF, 0xFF, 0xFF, 0x03, 0x80});

  std::vector<CS_MSG> got;
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
  while ((got.empty() || got.back().type != CSMSG_CLOSED) && std::chrono::steady_clock::now() < end) {
    CS_MSG m;
    if (cs->GetMsgQueue()->Pop(m))
      got.push_back(std::move(m));
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_EQ(2u, got.size());
  CS_TRANSMIT_HEAD h;
  ASSERT_TRUE(got[0].ReadRecord(h));
  EXPECT_EQ(CSMSG_TRANSMIT, got[0].type);
  EXPECT_EQ(16, WORD{h.wFromUserID});
  EXPECT_EQ(CSMSG_CLOSED, got[1].type);
  // The dropped events changed none of the library's records.
  ST_ROOM_INFO info;
  cs->GetRoomInfo(&info);
  EXPECT_EQ(0, info.roomPrivate[1290]);
  EXPECT_EQ(0, info.byLocked);
  EXPECT_EQ(1, cs->GetUserManager()->GetUserCount());
  EXPECT_EQ(-1, cs->Transmit(0, 0x101, "x", 1));
  JV_DestroyCsManager(cs);
}

// A conference server that takes the step and never answers: an abort ends
// the version exchange or the login under way at once, refuses later ones
// without a connection until it is lifted, and leaves a connection that is
// logged in as it is.
TEST(CsAbortTest, AnAbortEndsTheWaitingStepAndTheLaterOnesUntilLifted) {
  RawServer silent;
  ICsManager* cs = JV_CreateCsManager();
  const struct {
    const char* name;
    WORD frame;
    std::function<int()> step;
  } steps[] = {
      {"the version exchange", C_HELLO,
       [&] {
         char version[12] = {}, md5[33] = {}, url[260] = {};
         const ST_UPDATE_SERVER* servers = nullptr;
         return cs->Connect(GUID{}, "127.0.0.1", silent.Port(), "1.0", version, md5, url, &servers);
       }},
      {"the login", C_LOGIN,
       [&] { return cs->Login("127.0.0.1", silent.Port(), 100, "x", "", CS_LOGIN_NUMBER); }},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    std::future<int> waiting = std::async(std::launch::async, step.step);
    ASSERT_TRUE(silent.Accept());
    ASSERT_EQ(step.frame, silent.ReadFrame());
    cs->AbortRequests(true);
    // Not the answer's time limit (CS_ERR_TIMEOUT).
    EXPECT_EQ(CS_ERR_CONNECT, waiting.get());
    EXPECT_EQ(CS_ERR_CONNECT, step.step());
    EXPECT_FALSE(silent.Accept(0)) << "the refused step made a connection";
    cs->AbortRequests(false);
  }

  // Logged in, then an abort and its lifting: the meeting's connection stays.
  RawServer server;
  ASSERT_TRUE(LogIn(cs, server));
  cs->AbortRequests(true);
  cs->AbortRequests(false);
  EXPECT_EQ(0, cs->Transmit(0, 0x101, "x", 1));
  WORD type = C_MEDIA_TICKET;
  while (type == C_MEDIA_TICKET) type = server.ReadFrame();
  EXPECT_EQ(C_TRANSMIT, type);
  JV_DestroyCsManager(cs);
}

// A service that answers the version exchange and never the login, on a
// thread of its own, for any number of connections at once (each kept open
// until the client ends it).
class HelloOnlyServer {
 public:
  HelloOnlyServer() {
    m_thread = std::thread([this] { Serve(); });
  }
  ~HelloOnlyServer() {
    m_stop = true;
    m_thread.join();
  }
  WORD Port() const { return m_listen.Port(); }

 private:
  void Serve() {
    std::vector<pollfd> fds{{m_listen.Fd(), POLLIN, 0}};
    while (!m_stop) {
      if (poll(fds.data(), fds.size(), 20) <= 0) continue;
      if (fds[0].revents & POLLIN) {
        const int fd = accept(m_listen.Fd(), nullptr, nullptr);
        if (fd >= 0) fds.push_back({fd, POLLIN, 0});
      }
      for (std::size_t i = 1; i < fds.size();) {
        WORD type = 0;
        std::vector<BYTE> body;
        if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) {
          ++i;
          continue;
        }
        if (!kzframes::ReadFrame(fds[i].fd, type, body, kWaitMs)) {
          close(fds[i].fd);
          fds.erase(fds.begin() + static_cast<std::ptrdiff_t>(i));
          continue;
        }
        if (type == C_HELLO) {
          const auto hello = CFrameWriter(S_HELLO).Str("", 11).Str("", 32).Str("", 259).U16(0).Finish();
          send(fds[i].fd, hello.data(), hello.size(), MSG_NOSIGNAL);
        }
        fds[i].revents = 0;
        ++i;
      }
    }
    for (const pollfd& p : fds) close(p.fd);
  }

  struct Listener {
    Listener() {
      fd = socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in addr{};
      addr.sin_family = AF_INET;
      addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
      listen(fd, 64);
      socklen_t len = sizeof(addr);
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
      port = ntohs(addr.sin_port);
    }
    int Fd() const { return fd; }
    WORD Port() const { return port; }
    int fd = -1;
    WORD port = 0;
  } m_listen;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

// The meeting closed (or the program ended) while a reconnection's attempt
// runs on another thread: the close aborts the waiting step and logs out
// while the attempt connects, exchanges versions and logs in, each time at
// another moment of it. No stop may meet the connection half replaced (the
// sanitizers see every such meeting), every attempt ends at once, and the
// stop leaves no connection behind.
TEST(CsAbortTest, AStopRacedAgainstAReconnectionsConnectAndLogin) {
  HelloOnlyServer service;
  ICsManager* cs = JV_CreateCsManager();
  GUID guid{};
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    std::atomic<bool> started{false};
    // As the reconnection does: the version exchange, then the login whatever
    // the exchange gave.
    std::future<int> attempt = std::async(std::launch::async, [&] {
      char version[12] = {}, md5[33] = {}, url[260] = {};
      const ST_UPDATE_SERVER* servers = nullptr;
      started = true;
      cs->Connect(guid, "127.0.0.1", service.Port(), "", version, md5, url, &servers);
      return cs->Login("127.0.0.1", service.Port(), 100, "x", "", CS_LOGIN_NUMBER);
    });
    while (!started) std::this_thread::yield();
    // From before the connect to the wait for the login's answer.
    std::this_thread::sleep_for(std::chrono::microseconds((round % 20) * 100));
    cs->AbortRequests(true);
    cs->LeaveRoom();
    // Not the answer's time limit (CS_ERR_TIMEOUT): the attempt was ended.
    ASSERT_EQ(CS_ERR_CONNECT, attempt.get());
    cs->LeaveRoom();
    cs->AbortRequests(false);
    EXPECT_EQ(-1, cs->Transmit(0, 0x101, "x", 1));
  }
  JV_DestroyCsManager(cs);
}

// A data server that takes the request and never answers: an abort ends the
// request under way at once and refuses later ones without a connection
// until it is lifted.
TEST(DsAbortTest, AnAbortEndsTheWaitingRequestAndTheLaterOnesUntilLifted) {
  RawServer silent;
  IDsManager* ds = JV_CreateDsManager();
  auto ask = [&] {
    return std::async(std::launch::async, [&] {
      int count = -1;
      DWORD value = 0;
      const ST_CONF_ROOM* rooms = nullptr;
      const BYTE* shortRooms = nullptr;
      return ds->GetConfRooms("127.0.0.1", silent.Port(), 0, "alice", "", 0, &count, &value, &rooms,
                              &shortRooms, 0);
    });
  };
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "first request" : "after the abort was lifted");
    std::future<int> waiting = ask();
    ASSERT_TRUE(silent.Accept());
    ASSERT_EQ(C_DS_ROOMS, silent.ReadFrame());
    ds->AbortRequests(true);
    // Not the answer's time limit (CS_ERR_TIMEOUT).
    EXPECT_EQ(CS_ERR_CONNECT, waiting.get());
    EXPECT_EQ(CS_ERR_CONNECT, ask().get());
    ds->AbortRequests(false);
  }
  // The refused request made no connection.
  EXPECT_FALSE(silent.Accept(0));
  JV_DestroyDsManager(ds);
}

}  // namespace

// Frames reach the handler whole and in order however the stream is cut: many
// in one segment, one a byte at a time, one larger than the read buffer; a bad
// length then ends the connection with the close notice.
TEST(NetConnectionTest, FramesArriveWholeHoweverTheBytesAreCut) {
  RawServer server;
  std::mutex lock;
  std::vector<std::pair<WORD, std::vector<BYTE>>> got;
  std::promise<void> closed;
  auto conn = kznet::CNetConnection::Create(
      [&](WORD type, const BYTE* body, std::size_t size) {
        std::lock_guard<std::mutex> g(lock);
        got.emplace_back(type, std::vector<BYTE>(body, body + size));
      },
      [&] { closed.set_value(); });
  ASSERT_EQ(conn->Connect("127.0.0.1", server.Port(), kWaitMs), 0);
  ASSERT_TRUE(server.Accept());

  auto frame = [](WORD type, std::size_t size) {
    std::vector<BYTE> f(4 + 2 + size);
    DWORD len = static_cast<DWORD>(2 + size);
    std::memcpy(f.data(), &len, 4);
    std::memcpy(f.data() + 4, &type, 2);
    for (std::size_t i = 0; i < size; ++i) f[6 + i] = static_cast<BYTE>(type + i);
    return f;
  };
  std::vector<std::pair<WORD, std::size_t>> sent;
  std::vector<BYTE> burst;
  for (WORD t = 1; t <= 100; ++t) {
    auto f = frame(t, t * 7 % 50);
    burst.insert(burst.end(), f.begin(), f.end());
    sent.emplace_back(t, t * 7 % 50);
  }
  server.Write(burst);
  auto slow = frame(200, 300);
  for (BYTE b : slow) server.Write({b});
  sent.emplace_back(200, 300);
  auto big = frame(300, 1 << 20);
  const std::size_t third = big.size() / 3;
  server.Write({big.begin(), big.begin() + third});
  server.Write({big.begin() + third, big.begin() + 2 * third});
  server.Write({big.begin() + 2 * third, big.end()});
  sent.emplace_back(300, 1 << 20);
  server.Write({1, 0, 0, 0, 9});  // a frame too short to hold its type

  ASSERT_EQ(closed.get_future().wait_for(std::chrono::milliseconds(kWaitMs)), std::future_status::ready);
  std::lock_guard<std::mutex> g(lock);
  ASSERT_EQ(got.size(), sent.size());
  for (std::size_t i = 0; i < sent.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i].first, sent[i].first);
    ASSERT_EQ(got[i].second.size(), sent[i].second);
    for (std::size_t j = 0; j < got[i].second.size(); j += 997)
      EXPECT_EQ(got[i].second[j], static_cast<BYTE>(sent[i].first + j));
  }
  conn->Close();
}
