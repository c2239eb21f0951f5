/*
 * Asks data servers for a ping, a room list or a server list, each as one request and one answer
 * over a connection of its own. A manager call builds the frame, CDsExchange::Run sends it and
 * blocks until the answer, a loss or a timeout, and the call then parses the body. AbortRequests
 * can end that wait from another thread through the shared AbortSwitch. Lists are kept in the
 * manager and handed out as pointers, which hold until the next successful call of the same kind
 * or the manager's end.
 */
#include "components/ds/DsManager.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "components/cs/CsManager.h"
#include "components/cs/CsProtocol.h"
#include "components/cs/NetConnection.h"
#include "platform/core/Log.h"

using namespace kzproto;

namespace {

// The two limits run one after the other, so a silent server can hold the caller for about 13
// seconds.
constexpr int kConnectTimeoutMs = 3000;
constexpr int kAnswerTimeoutMs = 10000;

// The data-server port this process last reached, so that a fresh client
// (made only to ask for a server list) finds the same server.
std::atomic<int> g_lastPort{0};

WORD DefaultPort() {
  // Loaded once, so that the value tested is also the value returned.
  int p = g_lastPort.load();
  return p > 0 ? static_cast<WORD>(p) : DS_DEFAULT_PORT;
}

// An exchange's state, shared with the connection's handlers and with an
// abort from another thread.
struct ExchangeState {
  std::mutex lock;
  std::condition_variable cv;
  WORD waitingFor = 0;
  // done means the answer is stored, lost that the connection ended or an abort came. Both can be
  // set; Wait then lets done win.
  bool done = false;
  bool lost = false;
  std::vector<BYTE> answer;
};

// The manager's abort switch and the exchange under way. Lock order: this
// lock, then the exchange's.
struct AbortSwitch {
  std::mutex lock;
  bool aborted = false;
  std::shared_ptr<ExchangeState> state;
  std::shared_ptr<kznet::CNetConnection> conn;

  // The switch stays on: until it is set to false, each new exchange fails before it connects.
  void Set(bool on) {
    std::lock_guard<std::mutex> guard(lock);
    aborted = on;
    if (!on || !state) return;
    {
      // Setting the flag under the exchange's lock keeps the waiter from missing it between its
      // test and its sleep. The lock is released again before Close, because the connection's loss
      // handler takes it too.
      std::lock_guard<std::mutex> inner(state->lock);
      state->lost = true;
    }
    state->cv.notify_all();
    // Also ends a connect still under way.
    conn->Close();
  }
};

// One request and its answer over a short-lived connection.
class CDsExchange {
 public:
  explicit CDsExchange(AbortSwitch& abort) : m_abort(abort) {}

  // Returns 0 and fills answer, or returns an error and leaves answer untouched. An abort gives
  // CS_ERR_CONNECT, the same as a lost connection.
  int Run(const std::string& host, WORD port, std::vector<BYTE> frame, WORD answerType,
          std::vector<BYTE>& answer) {
    auto st = std::make_shared<ExchangeState>();
    st->waitingFor = answerType;
    // The handlers hold the state weakly, so a frame or loss reported after Run has ended finds
    // nothing to write to.
    std::weak_ptr<ExchangeState> weak = st;
    auto conn = kznet::CNetConnection::Create(
        [weak](WORD type, const BYTE* body, std::size_t size) {
          auto s = weak.lock();
          if (!s) return;
          std::lock_guard<std::mutex> lock(s->lock);
          // Frames of another type and second answers are ignored. Once done is set the answer no
          // longer changes, which lets Run move it out without the lock.
          if (type != s->waitingFor || s->done) return;
          s->answer.assign(body, body + size);
          s->done = true;
          s->cv.notify_all();
        },
        [weak] {
          auto s = weak.lock();
          if (!s) return;
          std::lock_guard<std::mutex> lock(s->lock);
          s->lost = true;
          s->cv.notify_all();
        });
    {
      std::lock_guard<std::mutex> guard(m_abort.lock);
      // The test and the registration share one lock, so an abort is either seen here or finds the
      // connection to close.
      if (m_abort.aborted) return CS_ERR_CONNECT;
      m_abort.state = st;
      m_abort.conn = conn;
    }
    // The wait runs without the abort lock; otherwise Set could not get in to end it.
    const int rc = Wait(host, port, std::move(frame), conn, st);
    {
      std::lock_guard<std::mutex> guard(m_abort.lock);
      m_abort.state.reset();
      m_abort.conn.reset();
    }
    if (rc == 0) {
      answer = std::move(st->answer);
      g_lastPort = port;
    }
    return rc;
  }

 private:
  static int Wait(const std::string& host, WORD port, std::vector<BYTE> frame,
                  const std::shared_ptr<kznet::CNetConnection>& conn,
                  const std::shared_ptr<ExchangeState>& st) {
    int rc = conn->Connect(host, port, kConnectTimeoutMs);
    if (rc != 0) return rc;
    conn->Send(std::move(frame));
    std::unique_lock<std::mutex> lock(st->lock);
    // The predicate covers an answer that came before the wait began as well as wake-ups without
    // cause. The result is false only when time ran out with neither flag set.
    bool finished = st->cv.wait_for(lock, std::chrono::milliseconds(kAnswerTimeoutMs),
                                    [&] { return st->done || st->lost; });
    const bool done = st->done;
    // Unlocked before Close, since the loss handler needs this lock.
    lock.unlock();
    conn->Close();
    // A server that answers and hangs up at once still counts as answered.
    if (done) return 0;
    return finished ? CS_ERR_CONNECT : CS_ERR_TIMEOUT;
  }

  AbortSwitch& m_abort;
};

// Null becomes an empty string, and at most MAX_NAME characters are read.
std::string Text(const char* s) {
  return s ? std::string(s, strnlen(s, MAX_NAME)) : std::string();
}

class CDsManagerImpl final : public IDsManager {
 public:
  // Candidates are tried in order and the first to answer is kept for later calls. If none does,
  // the result is 0 and the server, port and chosenIndex stay as they were. After an abort the
  // remaining candidates fail at once.
  int SelectServer(const ST_DS_CANDIDATE* candidates, int count, int* chosenIndex) override {
    if (!candidates || count <= 0) return 0;
    for (int i = 0; i < count; ++i) {
      // The length is bounded by the array, so an address that fills it needs no terminator.
      std::string host(candidates[i].szAddress,
                       strnlen(candidates[i].szAddress, sizeof(candidates[i].szAddress)));
      WORD port = candidates[i].wPort ? candidates[i].wPort : DS_DEFAULT_PORT;
      std::vector<BYTE> answer;
      if (CDsExchange(m_abort).Run(host, port, CFrameWriter(C_DS_PING).Finish(), S_DS_PONG, answer) == 0) {
        m_server = host;
        m_port = port;
        if (chosenIndex) *chosenIndex = i;
        return 1;
      }
      LOG_INFO("data server %s:%u does not answer", host.c_str(), port);
    }
    return 0;
  }

  int GetConfRooms(const char* server, int port, int meetingNumber, const char* userName,
                   const char* password, int loginType, int* roomCount, DWORD* value,
                   const ST_CONF_ROOM** fullRooms, const BYTE** shortRooms, int) override {
    // Outputs are cleared first, so a failed call leaves no old pointer behind. value and
    // shortRooms are not filled later, even on success.
    if (roomCount) *roomCount = 0;
    if (value) *value = 0;
    if (fullRooms) *fullRooms = nullptr;
    if (shortRooms) *shortRooms = nullptr;
    std::string host = server ? Text(server) : m_server;
    // A port outside 1..65535 falls back to the remembered one: 70000 is not cut down to 4464.
    WORD p = port > 0 && port <= 0xFFFF ? static_cast<WORD>(port) : Port();
    std::vector<BYTE> answer;
    int rc = CDsExchange(m_abort).Run(host, p,
                                      CFrameWriter(C_DS_ROOMS)
                                          .U32(static_cast<DWORD>(meetingNumber))
                                          .Str(userName, MAX_NAME)
                                          .Str(password, MAX_DIGEST)
                                          .U8(static_cast<BYTE>(loginType))
                                          .Finish(),
                                      S_DS_ROOMS, answer);
    if (rc != 0) return rc;
    CFrameReader r(answer.data(), answer.size());
    int result = r.I32();
    auto rooms = r.Records<ST_CONF_ROOM>();
    if (!r.Done()) return CS_ERR_PROTOCOL;
    if (result != 0) return result;
    // Server and port are remembered only after the server accepted the request.
    m_server = host;
    m_port = p;
    m_rooms = std::move(rooms);
    if (roomCount) *roomCount = static_cast<int>(m_rooms.size());
    // No rooms is a success with count 0 and a null pointer.
    if (fullRooms) *fullRooms = m_rooms.empty() ? nullptr : m_rooms.data();
    return 0;
  }

  int GetServerList(const char* server, const ST_SERVER_ITEM** items, int* count, int roomNumber, const char*,
                    const char*, int) override {
    if (items) *items = nullptr;
    if (count) *count = 0;
    std::string host = server ? Text(server) : m_server;
    std::vector<BYTE> answer;
    // There is no port parameter, so even a server named by the caller is asked on the remembered
    // port. Unlike GetConfRooms, this call does not change the remembered server.
    int rc = CDsExchange(m_abort).Run(host, Port(),
                                      CFrameWriter(C_DS_SERVERS).U32(static_cast<DWORD>(roomNumber)).Finish(),
                                      S_DS_SERVERS, answer);
    if (rc != 0) return rc;
    CFrameReader r(answer.data(), answer.size());
    int result = r.I32();
    auto list = r.Records<ST_SERVER_ITEM>();
    if (!r.Done()) return CS_ERR_PROTOCOL;
    if (result != 0) return result;
    m_servers = std::move(list);
    if (items) *items = m_servers.empty() ? nullptr : m_servers.data();
    if (count) *count = static_cast<int>(m_servers.size());
    return 0;
  }

  // Only stores the values for later calls, without connecting. A null server or a port out of
  // range leaves the old value.
  int SetServer(const char* server, int, int, int port) override {
    if (server) m_server = Text(server);
    if (port > 0 && port <= 0xFFFF) m_port = static_cast<WORD>(port);
    return 0;
  }

  void AbortRequests(bool aborted) override { m_abort.Set(aborted); }

 private:
  // This manager's own port comes first, then the one last reached in this process, then
  // DS_DEFAULT_PORT.
  WORD Port() const { return m_port ? m_port : DefaultPort(); }

  // Only the abort switch has a lock. These fields have none, so calls other than AbortRequests
  // must not overlap.
  std::string m_server = "127.0.0.1";
  WORD m_port = 0;
  std::vector<ST_CONF_ROOM> m_rooms;
  std::vector<ST_SERVER_ITEM> m_servers;
  AbortSwitch m_abort;
};

}  // namespace

// The caller owns the manager and gives it back through JV_DestroyDsManager, after which the lists
// it handed out are gone.
IDsManager* JV_CreateDsManager() {
  return new CDsManagerImpl();
}
void JV_DestroyDsManager(IDsManager* manager) {
  delete manager;
}
