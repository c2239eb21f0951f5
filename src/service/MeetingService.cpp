/*
 * Runs the meeting service's network loop: one io_context on one thread owns the connections and
 * rooms. Start opens the listener, queues the first accept and then launches the thread; Stop
 * hands the teardown to that thread and joins it. In between, each parsed frame goes through
 * Dispatch, which answers it here or passes it to the login code, the media relay, the document
 * store or the room commands. Other threads read progress through atomic counters.
 */
#include "service/MeetingService.h"

#include <pthread.h>
#include <time.h>

#include <random>

#include "Common/MD5.h"
#include "platform/core/Log.h"
#include "service/MeetingServiceImpl.h"

using namespace kzproto;
using namespace kzservice;

namespace {

// Each digit takes the low four bits of a fresh draw, so a draw ending in 0xAB gives index 11,
// 'b'. The 24 digits carry 96 bits.
std::string RandomToken() {
  std::random_device rd;
  static const char* hex = "0123456789abcdef";
  std::string s;
  for (int i = 0; i < 24; ++i) s += hex[rd() & 15];
  return s;
}

}  // namespace

CMeetingService::Impl::Impl(CServiceConfig c)
    : config(std::move(c)),
      acceptor(io),
      acceptTimer(io),
      sweepTimer(io),
      batchTimer(io),
      joinTimer(io),
      guessTimer(io),
      guesses(std::chrono::milliseconds(config.limits.guessDelayMs),
              std::chrono::milliseconds(config.limits.guessDelayMaxMs)) {
  for (const auto& rc : config.rooms) {
    Room& r = rooms[rc.id];
    // Points into the config member, not the constructor's parameter. The list of rooms must keep
    // its elements in place as long as the rooms exist.
    r.cfg = &rc;
    if (!rc.boundAccount.empty()) {
      r.token = RandomToken();
      r.tokenDigest = GetMD5String(r.token.c_str());
    }
  }
  docs.SetBounds({config.limits.roomPages, config.limits.roomPageBytes});
}

// Runs while Impl is still being constructed, from the initializer of docs. It therefore only
// captures this; the members are touched later, when the store calls back.
CDocStore::Host CMeetingService::Impl::DocHost() {
  CDocStore::Host h;
  h.findMember = [this](DWORD roomId, DWORD account) -> std::optional<CDocStore::Member> {
    auto it = rooms.find(roomId);
    if (it == rooms.end()) return std::nullopt;
    for (const auto& s : it->second.members)
      if (s->rec.dwAccountID == account)
        return CDocStore::Member{s->rec.wUserID, IsPrivileged(*s), IsAdminRole(s->rec.byRole)};
    return std::nullopt;
  };
  h.checkTicket = [this](DWORD roomId, WORD userId, const CMediaRelay::Ticket& t) {
    return relay.HoldsTicket(roomId, userId, t);
  };
  // asio::post never runs the task inside the call, so a task from another thread still runs on
  // the service's own thread.
  h.post = [this](std::function<void()> task) { asio::post(io, std::move(task)); };
  h.drop = [this](const void* conn, const char* why) {
    // The pointer is only compared, never dereferenced: a connection no longer in the set is not
    // found and nothing happens.
    for (const auto& s : sessions)
      if (s.get() == conn) return DropLater(s, why);
  };
  return h;
}

// false: the frame does not parse (the connection is closed).
bool CMeetingService::Impl::Dispatch(const SessionPtr& s, WORD type, CFrameReader& r) {
  switch (type) {
    case C_HELLO:
      return OnHello(s, r);
    case C_LOGIN:
      return OnLogin(s, r);
    case C_DS_PING:
      if (!r.Done()) return false;
      Send(s, MakeFrame(CFrameWriter(S_DS_PONG)));
      return true;
    case C_MEDIA_TICKET:
      if (!r.Done()) return false;
      // Outside a room the request gets no answer, but the connection stays open, since the frame
      // itself was well formed.
      if (s->state == SessionState::InRoom && s->room) {
        auto t = relay.IssueTicket(s->room->cfg->id, s->rec.wUserID);
        Send(s,
             MakeFrame(
                 CFrameWriter(S_MEDIA_TICKET).U32(s->room->cfg->id).U16(s->rec.wUserID).Raw(t.data(), 16)));
      }
      return true;
    case C_DS_ROOMS:
      return OnDsRooms(s, r);
    case C_DS_SERVERS:
      return OnDsServers(s, r);
    default:
      break;
  }
  if (CMediaRelay::IsMediaFrame(type)) {
    std::vector<BYTE> answer;
    bool joined = false;
    if (!relay.OnFrame(s.get(), type, r, answer, joined)) return false;
    if (joined) s->mediaJoined = true;  // a media connection is in no room, and stays
    if (!answer.empty()) Send(s, std::make_shared<const std::vector<BYTE>>(std::move(answer)));
    return true;
  }
  if (kzdoc::IsDocFrame(type)) {
    // The reply function can outlive this call. A weak pointer keeps it from holding a closed
    // connection alive; a frame for one that is gone is discarded.
    std::weak_ptr<Session> weak = s;
    return docs.OnFrame(
        s.get(),
        [this, weak](const Frame& f) {
          if (auto p = weak.lock()) Send(p, f);
        },
        type, r);
  }
  if (!IsRoomCommand(type)) return false;
  // Room commands parse first, so that a bad frame closes even when it arrives
  // after the participant has left (kicked) the room.
  if (!ParseRoomCommand(type, r)) return false;
  if (s->state != SessionState::InRoom || !s->room) {
    LOG_DEBUG("room command 0x%x outside a room ignored", type);
    return true;
  }
  // cmd is the single member ParseRoomCommand has just filled. Sharing it works because commands
  // run one after another on this thread.
  RunRoomCommand(s, type, cmd);
  return true;
}

bool CMeetingService::Impl::OnHello(const SessionPtr& s, CFrameReader& r) {
  GUID guid;
  r.Record(guid);
  std::string version = r.Str(11);
  if (!r.Done()) return false;
  // With no version configured the client's own is echoed back; otherwise the configured one is
  // sent whatever the client reported.
  const std::string& answer = config.protocolVersion.empty() ? version : config.protocolVersion;
  CFrameWriter hello(S_HELLO);
  hello.Str(answer, 11).Str(config.updateMd5, 32).Str(config.updateUrl, 259);
  hello.U16(static_cast<WORD>(config.updateServers.size()));
  for (const auto& server : config.updateServers) hello.Record(server);
  Send(s, MakeFrame(hello));
  return true;
}

CMeetingService::CMeetingService(CServiceConfig config) : m(std::make_unique<Impl>(std::move(config))) {}

CMeetingService::~CMeetingService() {
  // The thread must be joined before Impl goes: destroying a joinable std::thread ends the
  // process.
  Stop();
}

bool CMeetingService::Start(WORD port) {
  if (m->thread.joinable()) return false;
  asio::error_code ec;
  asio::ip::tcp::endpoint ep(asio::ip::make_address_v4("127.0.0.1"), port);
  m->acceptor.open(ep.protocol(), ec);
  // Each step runs only if the one before succeeded, so ec still holds the first failure when it
  // is logged.
  if (!ec) m->acceptor.set_option(asio::ip::tcp::acceptor::reuse_address(true), ec);
  if (!ec) m->acceptor.bind(ep, ec);
  if (!ec) m->acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    LOG_WARN("meeting-service cannot listen on 127.0.0.1:%u: %s", port, ec.message().c_str());
    asio::error_code ignored;
    m->acceptor.close(ignored);
    return false;
  }
  // Asked of the socket, because for port 0 the system picks the number.
  m->port = m->acceptor.local_endpoint().port();
  // Without the relay or the probe echo the service still starts; only a failed listener makes
  // Start return false.
  if (!m->relay.Start())
    LOG_WARN("meeting-service: the media relay has no UDP socket; media will not travel");
  if (!m->probeEcho.Start(static_cast<WORD>(m->config.probePort)))
    LOG_WARN("meeting-service: no delay-probe echo on UDP port %d", m->config.probePort);
  // Must come before the thread starts: run() returns at once when the context has no work.
  m->Accept();
  m->thread = std::thread([this] { m->io.run(); });
  return true;
}

WORD CMeetingService::Port() const {
  return m->port;
}

void CMeetingService::Stop() {
  if (!m->thread.joinable()) return;
  m->h323.Stop();  // its terminals leave while the service still answers
  // Sessions belong to the service thread, so the teardown is posted there. Stop must be called
  // from another thread, as it joins this one.
  asio::post(m->io, [this] {
    asio::error_code ignored;
    m->acceptor.close(ignored);
    // A copy, so that dropping a connection may change the set during the loop.
    auto all = m->sessions;
    for (const auto& s : all) {
      s->state = SessionState::Gone;  // no leave notices while the service goes away
      m->Drop(s, nullptr);
    }
    m->io.stop();
  });
  m->thread.join();
  // Clears the stopped state; without it run() would return immediately after a later Start.
  m->io.restart();
  // Stopped after the join, when no frame handler can be using the relay any more.
  m->relay.Stop();
  m->probeEcho.Stop();
}

WORD CMeetingService::ProbePort() const {
  return m->probeEcho.Port();
}

CMediaRelay::Counters CMeetingService::MediaRelayCounters() const {
  return m->relay.GetCounters();
}

CMeetingService::Figures CMeetingService::GetFigures() const {
  Figures f;
  // Each counter is read on its own, so figures taken while the service works need not belong to
  // the same instant.
  f.frames = m->framesSent.load(std::memory_order_relaxed);
  f.writes = m->writeCalls.load(std::memory_order_relaxed);
  f.bytes = m->bytesWritten.load(std::memory_order_relaxed);
  f.joinWindows = m->joinWindows.load(std::memory_order_relaxed);
  f.keptVisits = m->keptVisits.load(std::memory_order_relaxed);
  f.keptRecords = m->keptNow.load(std::memory_order_relaxed);
  f.wrongPasswords = m->wrongCounted.load(std::memory_order_relaxed);
  f.queuedBytes = m->queuedNow.load(std::memory_order_relaxed);
  const CDocStore::Held held = m->docs.GetHeld();
  f.strokeBytes = held.strokes;
  f.docBacklogBytes = held.backlogs;
  clockid_t clock;
  timespec ts{};
  // Processor time is read from the thread's own clock and stays 0 when the thread is not running.
  // For example, 2 s and 500,000,000 ns give 2000 + 500 = 2500 ms.
  if (m->thread.joinable() &&
      pthread_getcpuclockid(const_cast<std::thread&>(m->thread).native_handle(), &clock) == 0 &&
      clock_gettime(clock, &ts) == 0)
    f.cpuMs = static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
  return f;
}

void CMeetingService::SetDocOptions(const kzdoc::ConvertOptions& options) {
  m->docs.SetOptions(options);
}

std::string CMeetingService::BoundToken(DWORD roomId) const {
  auto it = m->rooms.find(roomId);
  // Empty for an unknown room as well as for one without a bound account.
  return it == m->rooms.end() ? std::string() : it->second.token;
}
