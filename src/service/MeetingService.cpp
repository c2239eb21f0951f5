#include "service/MeetingService.h"

#ifndef ASIO_STANDALONE
#define ASIO_STANDALONE
#endif
#include <malloc.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <asio.hpp>
#include <atomic>
#include <deque>
#include <map>
#include <random>
#include <set>
#include <thread>
#include <unordered_map>

#include "Common/MD5.h"
#include "Common/StringConvert.h"
#include "components/cs/CsManager.h"
#include "components/cs/CsProtocol.h"
#include "components/ds/DsManager.h"
#include "platform/core/Log.h"
#include "service/DocStore.h"
#include "service/GuessThrottle.h"
#include "service/H323Gateway.h"
#include "service/MediaRelay.h"
#include "service/ProbeEcho.h"

using namespace kzproto;

namespace {

// The room's default rights: recording allowed, chat rights, interjection.
constexpr WORD kDefaultRightsFirst = ROOMDATA_OFS_RECORD_ALLOWED;
constexpr std::size_t kDefaultRightsSize = ROOMDATA_OFS_INTERJECT + 1u - ROOMDATA_OFS_RECORD_ALLOWED;
// Recipients of a transmit that are not user ids.
constexpr WORD kToEverybody = 0;
constexpr WORD kToAdministrators = 1;

constexpr int kKickGraceSeconds = 30;  // a kicked client closes itself; else the service does
constexpr std::size_t kReadStep = 4096;  // a frame's buffer grows from this, as its bytes arrive
constexpr std::size_t kKeepBuffer = 64 * 1024;  // a larger frame buffer is given back after use
// A limit counts as passed a little after its moment (the sweep compares with
// "more than").
constexpr auto kSweepSlack = std::chrono::milliseconds(10);
constexpr auto kAcceptPause = std::chrono::milliseconds(100);
// Room-wide events wait this long for more before they are written: 1 ms, and up
// to 50 ms in rooms of thousands, where a join burst would otherwise cost each
// member a write per join.
// The window is also at least twice as long as writing the last window's events
// took, so that writing them never takes more than a third of the service's time
// (each member's write is a send call, and on loopback the receiver's side of it
// runs in the sender's call too). In a room of thousands that write alone takes
// tens of ms, so the window is let grow to half a second.
std::chrono::milliseconds BroadcastWindow(std::size_t members, std::chrono::microseconds lastFlush) {
  auto byRoom = std::chrono::milliseconds(std::clamp<std::size_t>(members / 100, 1, 50));
  auto byCost = std::chrono::ceil<std::chrono::milliseconds>(2 * lastFlush);
  return std::min(std::max(byRoom, byCost), std::chrono::milliseconds(500));
}

// Joins wait longer than other room-wide events: a join shown a fraction of a
// second late goes unnoticed, while every window costs a write to each member.
// The window grows with the room (1 ms per twenty members: 250 ms for 5,000),
// so that joins arriving at a steady pace cost each member a write per
// twenty-odd ms of arrivals whatever the room's size: the writes per join stay
// flat instead of growing with the room. At least four times as long as writing
// the last join window took; at most 2 s (a room of 40,000).
std::chrono::milliseconds JoinWindow(std::size_t members, std::chrono::microseconds lastFlush) {
  auto byRoom = std::chrono::milliseconds(std::max<std::size_t>(members / 20, 1));
  auto byCost = std::chrono::ceil<std::chrono::milliseconds>(4 * lastFlush);
  return std::min(std::max(byRoom, byCost), std::chrono::milliseconds(2000));
}

using Clock = std::chrono::steady_clock;

// A gathered write hands the socket as much as it takes in each send call:
// asio's own conditions stop every 64 KiB, which cut a 620 KB login answer
// into ten calls.
std::size_t WholeWrite(const asio::error_code& ec, std::size_t) {
  return ec ? 0 : std::size_t{1} << 30;
}

// Grows without zero-filling: a frame's bytes are written over at once by the
// read, so clearing them first only costs (64 KiB and more per large frame).
template <class T>
struct UninitAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = UninitAllocator<U>;
  };
  UninitAllocator() = default;
  template <class U>
  UninitAllocator(const UninitAllocator<U>&) noexcept {}
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... A>
  void construct(U* p, A&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<A>(args)...);
  }
};
using ReadBuffer = std::vector<BYTE, UninitAllocator<BYTE>>;

using Frame = std::shared_ptr<const std::vector<BYTE>>;

// What waits in a connection's send queue: a frame, or the first `size`
// bytes of a shared block that a frame is made of (a login answer's member
// list: the block may grow behind them meanwhile).
struct Piece {
  Frame frame;
  std::size_t size = 0;
};

Frame MakeFrame(CFrameWriter& w) {
  return std::make_shared<const std::vector<BYTE>>(w.Finish());
}
Frame MakeFrame(CFrameWriter&& w) {
  return MakeFrame(w);
}

Frame ValueEvent(int type, DWORD value) {
  return MakeFrame(CFrameWriter(S_EVENT).U16(static_cast<WORD>(type)).U32(value));
}
template <class T>
Frame RecordEvent(int type, const T& rec, const void* tail = nullptr, std::size_t tailSize = 0) {
  return MakeFrame(CFrameWriter(S_EVENT).U16(static_cast<WORD>(type)).Record(rec).Raw(tail, tailSize));
}

std::string RandomToken() {
  std::random_device rd;
  static const char* hex = "0123456789abcdef";
  std::string s;
  for (int i = 0; i < 24; ++i) s += hex[rd() & 15];
  return s;
}

struct Room;
struct RosterBlock;

enum class SessionState { Fresh, InRoom, Gone };

struct Session {
  explicit Session(asio::io_context& io) : socket(io), kickTimer(io) {}
  asio::ip::tcp::socket socket;
  asio::steady_timer kickTimer;
  BYTE head[FRAME_HEAD] = {};
  ReadBuffer body;
  std::size_t bodyHave = 0, bodyWant = 0;
  std::vector<Piece> writes;    // queued, not yet handed to the socket
  std::vector<Piece> inflight;  // the gathered write in progress refers to these
  bool writing = false, flushPosted = false, batched = false;
  bool urgent = false;  // a frame queued during a write must not wait for the window
  std::size_t queuedBytes = 0;  // writes + inflight
  Clock::time_point outsideSince;  // connected or left the room: not in a room since
  Clock::time_point queuedSince;   // the send queue has not been empty since
  bool closing = false;            // to be dropped: nothing more is queued
  bool closed = false;
  bool triedLogin = false;
  bool mediaJoined = false;  // holds a media relay binding (never enters a room)
  bool joinPending = false;  // joined in the current broadcast window, not yet announced
  bool openedRoom = false;   // entered his room while it was empty
  SessionState state = SessionState::Fresh;
  Room* room = nullptr;
  RosterBlock* rosterBlock = nullptr;  // where his record is in the room's roster
  ST_USER_ITEM_DEPT rec;
  CServiceAccount* account = nullptr;  // account login; its password may change
};
using SessionPtr = std::shared_ptr<Session>;

// Up to kRosterBlockRecords member records, in join order, as they go into a
// login answer. The bytes an answer refers to never change while it holds
// them: a join appends behind them (the capacity is reserved, so they do not
// move), and a change or removal of a record while the block is held makes a
// new block (copy on write; 31 KB, not the whole room).
constexpr std::size_t kRosterBlockRecords = 256;
struct RosterBlock {
  std::shared_ptr<std::vector<BYTE>> bytes;

  std::size_t Count() const { return bytes->size() / sizeof(ST_USER_ITEM_DEPT); }
  ST_USER_ITEM_DEPT* At(std::size_t i) { return reinterpret_cast<ST_USER_ITEM_DEPT*>(bytes->data()) + i; }
  // The record of that user, nullptr when not here.
  ST_USER_ITEM_DEPT* Find(WORD userId) {
    for (std::size_t i = 0, n = Count(); i < n; ++i)
      if (At(i)->wUserID == userId) return At(i);
    return nullptr;
  }
  // Before changing bytes a queued answer may hold: a copy of its own.
  void Own() {
    if (bytes.use_count() == 1) return;
    auto copy = std::make_shared<std::vector<BYTE>>();
    copy->reserve(kRosterBlockRecords * sizeof(ST_USER_ITEM_DEPT));
    copy->assign(bytes->begin(), bytes->end());
    bytes = std::move(copy);
  }
};

struct Room {
  const CServiceRoom* cfg = nullptr;
  std::string token, tokenDigest;  // bound rooms
  ST_ROOM_PRIVATEDATA data;
  BYTE locked = 0;
  BYTE confMode = 0;
  // Which bytes of the default rights were written since the room opened.
  std::array<bool, kDefaultRightsSize> rightsWritten{};
  std::vector<SessionPtr> members;  // join order
  // The members' records in join order, for login answers: gathered from
  // their sessions, scattered over the heap, they cost a cache miss per record
  // and login, and copied into each answer 620 KB per login in a room of
  // 5,000. A login answer refers to these blocks instead; each change of a
  // record is written here as it is made (RosterChanged).
  std::vector<std::unique_ptr<RosterBlock>> roster;
  std::vector<SessionPtr> joining;  // joined since the last announcement, in order

  void Reset() {
    data = ST_ROOM_PRIVATEDATA();
    locked = 0;
    confMode = 0;
    rightsWritten.fill(false);
  }
  SessionPtr Find(WORD userId) const {
    for (const auto& s : members)
      if (s->rec.wUserID == userId) return s;
    return nullptr;
  }
  int Speakers() const {
    int n = 0;
    for (const auto& s : members)
      if (s->rec.bySpeakState == 2) ++n;
    return n;
  }
  bool HasChair() const {
    for (const auto& s : members)
      if (IsAdminRole(s->rec.byRole) || s->rec.byLeadState == 2) return true;
    return false;
  }
};

bool IsPrivileged(const Session& s) {
  return IsAdminRole(s.rec.byRole) || s.rec.byLeadState == 2;
}

}  // namespace

struct CMeetingService::Impl {
  explicit Impl(CServiceConfig c)
      : config(std::move(c)),
        acceptor(io),
        acceptTimer(io),
        sweepTimer(io),
        batchTimer(io),
        joinTimer(io),
        guesses(std::chrono::milliseconds(config.limits.guessDelayMs),
                std::chrono::milliseconds(config.limits.guessDelayMaxMs)) {
    for (const auto& rc : config.rooms) {
      Room& r = rooms[rc.id];
      r.cfg = &rc;
      if (!rc.boundAccount.empty()) {
        r.token = RandomToken();
        r.tokenDigest = GetMD5String(r.token.c_str());
      }
    }
  }

  CServiceConfig config;
  asio::io_context io;
  asio::ip::tcp::acceptor acceptor;
  asio::steady_timer acceptTimer, sweepTimer, batchTimer, joinTimer;
  Clock::time_point sweepAt = Clock::time_point::max();  // when the sweep timer is armed for
  std::chrono::milliseconds batchWindow{1};
  std::chrono::microseconds lastBatchFlush{0};  // how long writing the last window's events took
  std::chrono::microseconds lastJoinFlush{0};   // the same for the last join window
  std::vector<SessionPtr> batch;                // connections with room-wide events waiting for the window
  std::vector<Room*> roomsJoining;              // rooms whose joins wait for the window
  std::vector<SessionPtr> joinScratch;          // the joins being announced (kept for its capacity)
  std::vector<Piece> answerScratch;             // a login answer's pieces
  bool batchArmed = false, joinArmed = false;
  Clock::time_point lastAcceptLog;
  std::thread thread;
  WORD port = 0;
  std::map<DWORD, Room> rooms;
  std::set<SessionPtr> sessions;
  std::set<WORD> usedIds;
  WORD nextId = 0;
  // Bytes of the frames queued for connections, each frame once however many
  // connections it is queued for (a room-wide event is one block of memory:
  // counted per member, a join window of a room of 5,000 came to hundreds of
  // MB and had readers shed that were keeping up). Kept as frames are queued
  // and let go: a scan of every connection per send made large rooms quadratic.
  std::size_t totalQueued = 0;
  struct Holding {
    std::size_t holders = 0, bytes = 0;
  };
  std::unordered_map<const std::vector<BYTE>*, Holding> frameHolders;  // frame -> queues holding it
  bool totalCheckPosted = false;
  CGuessThrottle guesses;
  CMediaRelay relay;
  CH323Gateway h323;
  CProbeEcho probeEcho;
  std::atomic<unsigned long long> framesSent{0}, writeCalls{0}, bytesWritten{0}, joinWindows{0};
  // After io: destroyed first, so conversions end before the io context goes.
  CDocStore docs{DocHost(), kzdoc::ConvertOptions()};

  CDocStore::Host DocHost() {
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
    h.post = [this](std::function<void()> task) { asio::post(io, std::move(task)); };
    return h;
  }

  // ---------- connections ----------
  void Accept() {
    auto s = std::make_shared<Session>(io);
    acceptor.async_accept(s->socket, [this, s](const asio::error_code& ec) {
      if (!acceptor.is_open() || ec == asio::error::operation_aborted) return;
      if (ec) {
        // Out of descriptors (or memory) the pending connection stays queued and
        // a new accept fails at once: pause instead of spinning, log rarely.
        auto now = Clock::now();
        if (now - lastAcceptLog >= std::chrono::seconds(1)) {
          lastAcceptLog = now;
          LOG_WARN("accept: %s; %zu connections open, accepting paused", ec.message().c_str(),
                   sessions.size());
        }
        acceptTimer.expires_after(kAcceptPause);
        acceptTimer.async_wait([this](const asio::error_code& e) {
          if (!e) Accept();
        });
        return;
      }
      asio::error_code ignored;
      s->socket.set_option(asio::ip::tcp::no_delay(true), ignored);
      s->outsideSince = Clock::now();
      sessions.insert(s);
      WatchOutside(*s);
      ReadHead(s);
      Accept();
    });
  }

  void ReadHead(const SessionPtr& s) {
    asio::async_read(s->socket, asio::buffer(s->head, FRAME_HEAD),
                     [this, s](const asio::error_code& ec, std::size_t) {
                       if (ec) return Drop(s, nullptr);
                       DWORD len = 0;
                       std::memcpy(&len, s->head, 4);
                       if (len < 2 || len > MAX_CLIENT_BODY) return Drop(s, "frame length out of range");
                       s->bodyWant = len;
                       s->bodyHave = 0;
                       ReadBody(s);
                     });
  }

  // The buffer grows with the bytes that arrived (at most doubling), never to
  // the announced length ahead of them: announcing costs the sender nothing.
  void ReadBody(const SessionPtr& s) {
    if (s->bodyHave == s->bodyWant) return OnFrame(s);
    std::size_t step = std::min(s->bodyWant - s->bodyHave, std::max(kReadStep, s->bodyHave));
    s->body.resize(s->bodyHave + step);
    s->socket.async_read_some(asio::buffer(s->body.data() + s->bodyHave, step),
                              [this, s](const asio::error_code& ec, std::size_t n) {
                                if (ec) return Drop(s, nullptr);
                                s->bodyHave += n;
                                ReadBody(s);
                              });
  }

  void OnFrame(const SessionPtr& s) {
    s->body.resize(s->bodyWant);
    WORD type = 0;
    std::memcpy(&type, s->body.data(), 2);
    CFrameReader r(s->body.data() + 2, s->body.size() - 2);
    // What a newcomer does in his room may reach members who must know him
    // first. His requests answered to him alone (the media ticket) do not end
    // the join window: every client asks for one right after its login.
    if (s->joinPending && s->room && (IsRoomCommand(type) || kzdoc::IsDocFrame(type))) AnnounceJoins(*s->room);
    if (!Dispatch(s, type, r)) return Drop(s, "frame does not parse");
    if (s->body.capacity() > kKeepBuffer) ReadBuffer().swap(s->body);
    if (!s->closed) ReadHead(s);
  }

  // Frames queued for a connection during one turn of the loop leave in one
  // gathered write (a room's join burst would otherwise cost a send call per
  // delivery).
  // later: a room-wide event, written after the broadcast window.
  void Send(const SessionPtr& s, const Frame& f, bool later = false) {
    const Piece p{f, f->size()};
    Send(s, &p, 1, later);
  }
  // One frame made of several pieces: queued whole or not at all.
  void Send(const SessionPtr& s, const Piece* pieces, std::size_t count, bool later = false) {
    if (s->closed || s->closing) return;
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < count; ++i) bytes += pieces[i].size;
    if (s->queuedBytes + bytes > config.limits.queueBytes) return DropLater(s, "reader too slow");
    if (s->queuedBytes == 0) {
      s->queuedSince = Clock::now();
      WatchQueue(*s);
    }
    s->queuedBytes += bytes;
    for (std::size_t i = 0; i < count; ++i) {
      Hold(pieces[i].frame);
      s->writes.push_back(pieces[i]);
    }
    Sent(s, later);
  }
  // A frame was queued: it leaves now, after the write in flight, or with the window.
  void Sent(const SessionPtr& s, bool later) {
    framesSent.fetch_add(1, std::memory_order_relaxed);
    if (s->writing) {
      // Leaves when the write in flight is done: at once when urgent, else with
      // the window (a member's writes would otherwise follow each other, one
      // event each, all through a join burst).
      if (!later) s->urgent = true;
    } else if (s->flushPosted) {
      // Leaves with the flush already due.
    } else if (later) {
      if (!s->batched) {
        s->batched = true;
        batch.push_back(s);
        ArmBatch();
      }
    } else {
      s->flushPosted = true;
      asio::post(io, [this, s] {
        s->flushPosted = false;
        Flush(s);
      });
    }
    if (totalQueued > config.limits.totalQueueBytes) CheckTotalLater();
  }
  void ArmBatch() {
    if (batchArmed) return;
    batchArmed = true;
    batchTimer.expires_after(batchWindow);
    batchTimer.async_wait([this](const asio::error_code& ec) {
      batchArmed = false;
      if (!ec) FlushBatch();
    });
  }
  // Writes what waits for the window, now.
  void FlushBatch() {
    if (batch.empty()) return;
    std::vector<SessionPtr> due;
    due.swap(batch);
    auto start = Clock::now();
    for (const auto& s : due) {
      s->batched = false;
      Flush(s);
    }
    lastBatchFlush = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
  }
  void ArmJoins(std::size_t members) {
    if (joinArmed) return;
    joinArmed = true;
    joinTimer.expires_after(JoinWindow(members, lastJoinFlush));
    joinTimer.async_wait([this](const asio::error_code& ec) {
      joinArmed = false;
      if (ec) return;
      const auto start = Clock::now();
      std::vector<Room*> joinedRooms;
      joinedRooms.swap(roomsJoining);
      for (Room* room : joinedRooms) AnnounceJoins(*room);
      // With the events already waiting: one write per member.
      FlushBatch();
      lastJoinFlush = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
    });
  }
  // Hands what is queued to the socket. Nearly always it fits in the socket's
  // buffer and leaves in the one send call made here: an asynchronous write
  // would add an operation, its completion's post and a turn of the loop to
  // each member's send, and a join window is a send to every member. What does
  // not fit goes on as an asynchronous write of the rest.
  void Flush(const SessionPtr& s) {
    if (s->closed || s->writes.empty()) return;
    if (s->writing) {
      s->urgent = true;  // its window is over: the frames leave right after the write in flight
      return;
    }
    s->urgent = false;
    s->inflight.swap(s->writes);
    writeCalls.fetch_add(1, std::memory_order_relaxed);
    std::size_t total = 0;
    for (const auto& p : s->inflight) total += p.size;
    const std::size_t sent = SendNow(*s);
    if (sent == total) return Written(s, sent);
    // The rest, from where the send call stopped.
    std::vector<asio::const_buffer> buffers;
    buffers.reserve(s->inflight.size());
    std::size_t skip = sent;
    for (const auto& p : s->inflight) {
      if (skip >= p.size) {
        skip -= p.size;
        continue;
      }
      buffers.emplace_back(p.frame->data() + skip, p.size - skip);
      skip = 0;
    }
    s->writing = true;
    asio::async_write(s->socket, buffers, WholeWrite,
                      [this, s, sent](const asio::error_code& ec, std::size_t n) {
                        s->writing = false;
                        if (ec) {
                          bytesWritten.fetch_add(sent + n, std::memory_order_relaxed);
                          return Drop(s, nullptr);
                        }
                        Written(s, sent + n);
                      });
  }
  // One send call without waiting, of as many queued pieces as it takes;
  // the bytes it took (0 when the socket takes none now or fails: the
  // asynchronous write then meets the error).
  std::size_t SendNow(Session& s) {
    constexpr std::size_t kMaxPieces = 64;
    iovec iov[kMaxPieces];
    std::size_t count = 0;
    for (const auto& p : s.inflight) {
      if (count == kMaxPieces) break;
      iov[count].iov_base = const_cast<BYTE*>(p.frame->data());
      iov[count].iov_len = p.size;
      ++count;
    }
    msghdr msg{};
    msg.msg_iov = iov;
    msg.msg_iovlen = count;
    for (;;) {
      const ssize_t n = ::sendmsg(s.socket.native_handle(), &msg, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno != EINTR) return 0;
    }
  }
  // The gathered write of the in-flight pieces is done.
  void Written(const SessionPtr& s, std::size_t n) {
    bytesWritten.fetch_add(n, std::memory_order_relaxed);
    if (s->closed) return;
    s->queuedBytes -= n;
    for (const auto& p : s->inflight) Release(p.frame);
    s->inflight.clear();
    if (s->queuedBytes == 0) {
      s->queuedSince = Clock::now();
      // A document connection's large answer goes on with its next pieces.
      docs.OnDrained(s.get());
    }
    if (s->urgent) {
      Flush(s);
    } else if (!s->writes.empty() && !s->batched && !s->flushPosted) {
      s->batched = true;
      batch.push_back(s);
      ArmBatch();
    }
  }
  // A roster block may grow while held: the bytes counted are those of its first holding.
  void Hold(const Frame& f) {
    auto& h = frameHolders[f.get()];
    if (h.holders++ == 0) totalQueued += h.bytes = f->size();
  }
  void Release(const Frame& f) {
    auto it = frameHolders.find(f.get());
    if (it == frameHolders.end() || --it->second.holders > 0) return;
    totalQueued -= it->second.bytes;
    frameHolders.erase(it);
  }
  // The total is judged two turns of the loop later: after the writes begun
  // in this turn have reported (their completions are posted in the turn that
  // starts them) and connections shed meanwhile have let go of their frames,
  // so that one excess sheds one connection, not every one queued to after it.
  void CheckTotalLater() {
    if (totalCheckPosted) return;
    totalCheckPosted = true;
    asio::post(io, [this] {
      asio::post(io, [this] {
        totalCheckPosted = false;
        if (totalQueued > config.limits.totalQueueBytes) ShedLargestQueue();
      });
    });
  }
  // The total of all send queues is bounded too: the connection furthest behind goes.
  // Each call drops one connection, so the scan runs once per connection shed.
  void ShedLargestQueue() {
    SessionPtr worst;
    for (const auto& s : sessions) {
      if (s->closing || s->closed) continue;
      if (!worst || s->queuedBytes > worst->queuedBytes) worst = s;
    }
    if (worst) DropLater(worst, "send queues of all connections too large");
  }
  // Walks the member list itself: a send never changes it (a slow member is
  // dropped on a later turn), and a copy per event costs a join burst dearly.
  // later: the frame waits for the broadcast window (room-wide events); data a
  // member sends to everybody leaves at once, it would only pile up there.
  void Broadcast(Room& room, const Frame& f, const Session* except = nullptr, bool later = true) {
    AnnounceJoins(room);  // an event must not reach a member before the join of whom it is about
    if (later && !batchArmed) batchWindow = BroadcastWindow(room.members.size(), lastBatchFlush);
    for (const auto& m : room.members)
      if (m.get() != except) Send(m, f, later);
  }

  // The member records of sessions [first, first + count). Each record lives
  // in its session, scattered over the heap: in a room of thousands a login
  // answer would wait on a cache miss per record, so the records a few places
  // ahead are fetched while one is copied.
  static void AppendRecords(CFrameWriter& w, const std::vector<SessionPtr>& sessions, std::size_t first,
                            std::size_t count) {
    constexpr std::size_t kAhead = 8;
    const std::size_t end = first + count;
    for (std::size_t i = first; i < end; ++i) {
      if (i + kAhead < end) {
        const char* next = reinterpret_cast<const char*>(&sessions[i + kAhead]->rec);
        __builtin_prefetch(next);
        __builtin_prefetch(next + 64);
        __builtin_prefetch(next + sizeof(ST_USER_ITEM_DEPT) - 1);
      }
      w.Record(sessions[i]->rec);
    }
  }

  // The joins of the window in one frame of several records: the members from
  // before get them all; each newcomer, whose login answer listed everybody
  // present then, gets those who came after him. In a join burst this is one
  // frame per member and window instead of one per member and join.
  // A newcomer's records come in aligned blocks of 1, 2, 4... records, each
  // block made once and shared: a window of w joins copies w log w records,
  // not the w²/2 of one frame per newcomer (large rooms have long windows).
  void AnnounceJoins(Room& room) {
    if (room.joining.empty()) return;
    joinScratch.swap(room.joining);
    joinWindows.fetch_add(1, std::memory_order_relaxed);
    const std::vector<SessionPtr>& joined = joinScratch;
    const std::size_t n = joined.size();
    auto records = [&](std::size_t first, std::size_t count) {
      CFrameWriter w(S_EVENT);
      w.Reserve(4 + count * sizeof(ST_USER_ITEM_DEPT));
      w.U16(CSMSG_USER_JOIN).U16(static_cast<WORD>(count));
      AppendRecords(w, joined, first, count);
      return MakeFrame(w);
    };
    const Frame all = records(0, n);
    for (const auto& m : room.members)
      if (!m->joinPending) Send(m, all, true);
    std::map<std::pair<std::size_t, std::size_t>, Frame> blocks;
    for (std::size_t i = 0; i + 1 < n; ++i) {
      if (joined[i]->room != &room) continue;
      for (std::size_t at = i + 1; at < n;) {
        std::size_t len = at & (~at + 1);  // the largest block aligned at `at`
        while (at + len > n) len >>= 1;
        Frame& f = blocks[{at, len}];
        if (!f) f = records(at, len);
        Send(joined[i], f, true);
        at += len;
      }
    }
    for (const auto& j : joined) j->joinPending = false;
    joinScratch.clear();
  }

  // ---------- the roster of login answers ----------
  static std::unique_ptr<RosterBlock> NewRosterBlock() {
    auto b = std::make_unique<RosterBlock>();
    b->bytes = std::make_shared<std::vector<BYTE>>();
    b->bytes->reserve(kRosterBlockRecords * sizeof(ST_USER_ITEM_DEPT));
    return b;
  }
  // Behind the bytes any answer holds: they stay as they are.
  static void RosterAppend(Room& room, Session& s) {
    if (room.roster.empty() || room.roster.back()->Count() == kRosterBlockRecords)
      room.roster.push_back(NewRosterBlock());
    RosterBlock& b = *room.roster.back();
    const BYTE* rec = reinterpret_cast<const BYTE*>(&s.rec);
    b.bytes->insert(b.bytes->end(), rec, rec + sizeof(s.rec));
    s.rosterBlock = &b;
  }
  // A member's record changed: its copy in the roster too.
  static void RosterChanged(Session& s) {
    if (!s.rosterBlock) return;
    s.rosterBlock->Own();
    if (ST_USER_ITEM_DEPT* r = s.rosterBlock->Find(s.rec.wUserID)) *r = s.rec;
  }
  static void RosterRemove(Room& room, Session& s) {
    RosterBlock* b = s.rosterBlock;
    s.rosterBlock = nullptr;
    if (!b) return;
    b->Own();
    if (ST_USER_ITEM_DEPT* r = b->Find(s.rec.wUserID)) {
      auto at = b->bytes->begin() + (reinterpret_cast<BYTE*>(r) - b->bytes->data());
      b->bytes->erase(at, at + sizeof(ST_USER_ITEM_DEPT));
    }
    if (b->Count() == 0)
      room.roster.erase(std::find_if(room.roster.begin(), room.roster.end(),
                                     [b](const std::unique_ptr<RosterBlock>& p) { return p.get() == b; }));
    // Leaves thin the blocks out; a login answer is a piece per block, so they
    // are packed again once there are twice as many as needed (rarely: it
    // takes a block's worth of leaves).
    if (room.roster.size() > 2 * (room.members.size() / kRosterBlockRecords + 1)) {
      room.roster.clear();
      for (const auto& m : room.members) RosterAppend(room, *m);
    }
  }

  // Dropped on the next turn: the caller may be walking a member list.
  void DropLater(const SessionPtr& s, const char* why) {
    if (s->closed || s->closing) return;
    s->closing = true;
    asio::post(io, [this, s, why] { Drop(s, why); });
  }

  // Ends a connection (once): the participant leaves his room.
  void Drop(const SessionPtr& s, const char* why) {
    if (s->closed) return;
    s->closed = true;
    if (why) LOG_WARN("closing connection of user %u: %s", s->rec.wUserID, why);
    LeaveRoom(s, 0);
    relay.ConnectionClosed(s.get());
    docs.OnClosed(s.get());
    asio::error_code ignored;
    s->kickTimer.cancel();
    s->socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    s->socket.close(ignored);
    // Frames of a write in flight stay with the session until its handler runs.
    bool big = s->queuedBytes > kKeepBuffer * 16;
    for (const auto& p : s->writes) Release(p.frame);
    for (const auto& p : s->inflight) Release(p.frame);
    s->queuedBytes = 0;
    s->writes.clear();
    s->writes.shrink_to_fit();
    ReadBuffer().swap(s->body);
    sessions.erase(s);
    // A reader that fell far behind held megabytes: hand them back to the system.
    if (big) asio::post(io, [] { malloc_trim(0); });
  }

  // Connections that never enter a room, or never read, must not be held for
  // ever. A quiet participant who reads stays: the protocol has no keep-alive.
  // The sweep runs at the first moment one of them can be late, not on a
  // period: an idle service does not wake.
  void SweepBy(Clock::time_point when) {
    if (when >= sweepAt) return;
    sweepAt = when;
    sweepTimer.expires_at(when);
    sweepTimer.async_wait([this](const asio::error_code& ec) {
      if (ec) return;  // stopped, or brought forward
      sweepAt = Clock::time_point::max();
      Sweep();
    });
  }
  void Sweep() {
    auto now = Clock::now();
    auto loginLimit = std::chrono::seconds(config.limits.loginSeconds);
    auto drainLimit = std::chrono::seconds(config.limits.drainSeconds);
    auto next = Clock::time_point::max();
    std::vector<std::pair<SessionPtr, const char*>> late;
    for (const auto& s : sessions) {
      if (s->closing || s->closed) continue;
      if (s->state != SessionState::InRoom && !s->mediaJoined && !docs.IsBound(s.get())) {
        // A kicked one is dropped by its own timer when its grace ends.
        if (s->kickTimer.expiry() > now) {
          next = std::min(next, s->kickTimer.expiry() + kSweepSlack);
        } else if (now - s->outsideSince > loginLimit) {
          late.emplace_back(s, "not in a room in time");
          continue;
        } else {
          next = std::min(next, s->outsideSince + loginLimit + kSweepSlack);
        }
      }
      if (s->queuedBytes > 0) {
        if (now - s->queuedSince > drainLimit)
          late.emplace_back(s, "send queue not drained in time");
        else
          next = std::min(next, s->queuedSince + drainLimit + kSweepSlack);
      }
    }
    for (const auto& [s, why] : late) Drop(s, why);
    if (next != Clock::time_point::max()) SweepBy(next);
  }
  // A connection that just came outside a room, or began to queue.
  void WatchOutside(const Session& s) {
    SweepBy(s.outsideSince + std::chrono::seconds(config.limits.loginSeconds) + kSweepSlack);
  }
  void WatchQueue(const Session& s) {
    SweepBy(s.queuedSince + std::chrono::seconds(config.limits.drainSeconds) + kSweepSlack);
  }

  // ---------- frames ----------
  // false: the frame does not parse (the connection is closed).
  bool Dispatch(const SessionPtr& s, WORD type, CFrameReader& r) {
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
    RunRoomCommand(s, type, cmd);
    return true;
  }

  bool OnHello(const SessionPtr& s, CFrameReader& r) {
    GUID guid;
    r.Record(guid);
    std::string version = r.Str(11);
    if (!r.Done()) return false;
    const std::string& answer = config.protocolVersion.empty() ? version : config.protocolVersion;
    CFrameWriter hello(S_HELLO);
    hello.Str(answer, 11).Str(config.updateMd5, 32).Str(config.updateUrl, 259);
    hello.U16(static_cast<WORD>(config.updateServers.size()));
    for (const auto& server : config.updateServers) hello.Record(server);
    Send(s, MakeFrame(hello));
    return true;
  }

  // ---------- login ----------
  bool OnLogin(const SessionPtr& s, CFrameReader& r) {
    DWORD roomId = r.U32();
    std::string name = r.Str(MAX_NAME);
    std::string digest = r.Str(MAX_DIGEST);
    BYTE type = r.U8();
    if (!r.Done()) return false;
    WORD wait = 0;
    int result = s->triedLogin ? CS_ERR_PROTOCOL : CheckLogin(s, roomId, name, digest, type, wait);
    s->triedLogin = true;
    if (result != CS_LOGIN_OK) {
      Send(s, MakeFrame(CFrameWriter(S_LOGIN).I32(result).U16(wait)));
      return true;
    }
    Room& room = rooms[roomId];
    ST_USER_ITEM_DEPT& u = s->rec;
    u = ST_USER_ITEM_DEPT();
    u.wUserID = AllocUserId();
    {
      CStringConvert conv;
      const char16_t* wide = conv.GBKToWide(name.c_str());
      for (int i = 0; i < 31 && wide[i]; ++i) u.szName[i] = wide[i];
    }
    if (s->account) {
      u.dwAccountID = s->account->id;
      u.byRole = s->account->role;
      u.nDeptID = s->account->dept;
    } else {
      u.dwAccountID = GUEST_ACCOUNT_BASE + u.wUserID;
      u.byRole = 1;
    }
    s->state = SessionState::InRoom;
    s->room = &room;
    room.members.push_back(s);
    s->openedRoom = room.members.size() == 1;
    RosterAppend(room, *s);

    ST_ROOM_INFO info;
    info.nRoomID = static_cast<int>(roomId);
    CopyField(info.szRoomName, sizeof(info.szRoomName), room.cfg->name);
    info.byConfMode = room.confMode;
    info.byLocked = room.locked;
    info.dwMyAccountID = u.dwAccountID;
    info.wMyUserID = u.wUserID;
    info.byMyRole = u.byRole;
    std::memcpy(info.roomPrivate, &room.data, sizeof(room.data));
    // The member list (620 KB in a room of 5,000) is not copied: the answer
    // is its head and the roster's blocks as they are now, in one write.
    CFrameWriter w(S_LOGIN);
    w.I32(CS_LOGIN_OK).U16(0).Record(info).Record(room.cfg->config);
    w.U16(static_cast<WORD>(config.depts.size()));
    for (const auto& d : config.depts) w.Record(d);
    w.U16(static_cast<WORD>(room.members.size()));
    std::vector<BYTE> head = w.Finish();
    const DWORD len =
        static_cast<DWORD>(head.size() - FRAME_HEAD + room.members.size() * sizeof(ST_USER_ITEM_DEPT));
    std::memcpy(head.data(), &len, 4);
    const std::size_t headSize = head.size();
    answerScratch.clear();
    answerScratch.push_back(Piece{std::make_shared<const std::vector<BYTE>>(std::move(head)), headSize});
    for (const auto& b : room.roster) answerScratch.push_back(Piece{b->bytes, b->bytes->size()});
    Send(s, answerScratch.data(), answerScratch.size());
    answerScratch.clear();
    // Announced together with everybody else who joins in this window.
    if (room.joining.empty()) roomsJoining.push_back(&room);
    room.joining.push_back(s);
    s->joinPending = true;
    ArmJoins(room.members.size());
    LOG_INFO("user %u joined room %u (%zu present)", u.wUserID, roomId, room.members.size());
    return true;
  }

  int CheckLogin(const SessionPtr& s, DWORD roomId, const std::string& name, const std::string& digest,
                 BYTE type, WORD& wait) {
    auto it = rooms.find(roomId);
    if (it == rooms.end()) return CS_ERR_NO_ROOM;
    Room& room = it->second;
    if (room.cfg->loginError != 0) {
      if (room.cfg->loginError == CS_LOGIN_WAIT) wait = static_cast<WORD>(config.fullWaitSeconds);
      return room.cfg->loginError;
    }
    if (name.empty()) return CS_ERR_BAD_NAME;
    if (room.cfg->capacity == 0) return CS_ERR_ROOM_CLOSED;
    CServiceAccount* account = nullptr;
    if (type == CS_LOGIN_NUMBER || type == CS_LOGIN_NUMBER_5) {
      if (!room.cfg->passwordMd5.empty()) return CS_ERR_BAD_PASSWORD;
    } else if (type == CS_LOGIN_NUMBER_PASSWORD) {
      bool bound = !room.tokenDigest.empty() && digest == room.tokenDigest;
      if (!bound && !MeetingPasswordOk(room, digest)) return CS_ERR_BAD_PASSWORD;
      // The room's own login data makes the participant its bound account.
      if (bound && name == room.cfg->boundAccount) account = Account(name);
    } else {
      account = Account(name);
      if (!account || !AccountPasswordOk(*account, digest)) return CS_ERR_BAD_PASSWORD;
      if (!Admitted(*room.cfg, *account)) return CS_ERR_NOT_ALLOWED;
    }
    if (room.locked && !(account && IsAdminRole(account->role))) return CS_ERR_LOCKED;
    if (static_cast<int>(room.members.size()) >= room.cfg->capacity) {
      wait = static_cast<WORD>(config.fullWaitSeconds);
      return CS_LOGIN_WAIT;
    }
    if (usedIds.size() >= 8000) {
      wait = static_cast<WORD>(config.fullWaitSeconds);
      return CS_LOGIN_WAIT;
    }
    s->account = account;
    return CS_LOGIN_OK;
  }

  // Password checks go through the guess throttle, keyed by account and by
  // room; each failure is logged (never the password).
  bool PasswordOk(const std::string& key, const std::string& given, const std::string& want) {
    auto now = Clock::now();
    if (guesses.Locked(key, now)) return false;
    if (given == want) {
      guesses.Passed(key);
      return true;
    }
    long refused = 0;
    auto delay = guesses.Failed(key, now, refused);
    LOG_INFO("wrong password for %s (%ld tries refused unchecked before); next check in %lld ms", key.c_str(),
             refused, static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(delay).count()));
    return false;
  }
  bool MeetingPasswordOk(const Room& room, const std::string& digest) {
    if (room.cfg->passwordMd5.empty()) return true;
    return PasswordOk("meeting password of room " + std::to_string(room.cfg->id), digest, room.cfg->passwordMd5);
  }
  bool AccountPasswordOk(const CServiceAccount& a, const std::string& digest) {
    return PasswordOk("account " + a.name, digest, a.passwordMd5);
  }

  CServiceAccount* Account(const std::string& name) {
    for (auto& a : config.accounts)
      if (a.name == name) return &a;
    return nullptr;
  }

  static bool Admitted(const CServiceRoom& room, const CServiceAccount& a) {
    return room.accounts.empty() ||
           std::find(room.accounts.begin(), room.accounts.end(), a.name) != room.accounts.end();
  }

  // User ids step by 8 (a user's media ids are id + 0..7) and are unique in the service.
  WORD AllocUserId() {
    for (;;) {
      nextId = static_cast<WORD>(nextId + 8);
      if (nextId == 0) continue;
      if (usedIds.insert(nextId).second) return nextId;
    }
  }

  void LeaveRoom(const SessionPtr& s, BYTE reason) {
    if (s->state != SessionState::InRoom || !s->room) return;
    Room& room = *s->room;
    s->state = SessionState::Gone;
    s->room = nullptr;
    s->outsideSince = Clock::now();
    WatchOutside(*s);
    room.members.erase(std::remove(room.members.begin(), room.members.end(), s), room.members.end());
    RosterRemove(room, *s);
    WORD u = s->rec.wUserID;
    usedIds.erase(u);
    relay.MemberLeft(u);
    // The others must not keep a presenter or a share that is gone.
    if (s->rec.byLeadState == 2) {
      CS_LEADING_STATUS ls;
      ls.wUserID = u;
      ls.byNewState = 0;
      ls.byOldState = 2;
      Broadcast(room, RecordEvent(CSMSG_LEADING_STATUS, ls));
    }
    if (room.data.wScreenUserID == u) WriteRoomData(room, ROOMDATA_OFS_SCREEN, std::vector<BYTE>(6, 0));
    if (room.data.wMediaUserID == u) WriteRoomData(room, ROOMDATA_OFS_MEDIA, std::vector<BYTE>(7, 0));
    CS_USER_LEAVE leave;
    leave.wUserID = u;
    leave.nDeptID = s->rec.nDeptID;
    leave.byReason = reason;
    Broadcast(room, MakeFrame(CFrameWriter(S_EVENT).U16(CSMSG_USER_LEAVE).U16(1).Record(leave)));
    if (room.members.empty()) room.Reset();
    docs.OnMemberLeft(room.cfg->id, s->rec.dwAccountID, room.members.empty());
    LOG_INFO("user %u left room %d (%zu present)", u, room.cfg->id, room.members.size());
  }

  void WriteRoomData(Room& room, WORD offset, const std::vector<BYTE>& data) {
    std::memcpy(reinterpret_cast<BYTE*>(&room.data) + offset, data.data(), data.size());
    for (std::size_t i = 0; i < kDefaultRightsSize; ++i) {
      const std::size_t at = kDefaultRightsFirst + i;
      if (at >= offset && at < offset + data.size()) room.rightsWritten[i] = true;
    }
    CS_ROOM_PRIVATEDATA_HEAD head;
    head.wOffset = offset;
    head.wLength = static_cast<WORD>(data.size());
    Broadcast(room, RecordEvent(CSMSG_ROOM_PRIVATEDATA, head, data.data(), data.size()));
  }

  // ---------- data server ----------
  bool OnDsRooms(const SessionPtr& s, CFrameReader& r) {
    DWORD number = r.U32();
    std::string name = r.Str(MAX_NAME);
    std::string digest = r.Str(MAX_DIGEST);
    BYTE type = r.U8();
    if (!r.Done()) return false;
    int result = 0;
    std::vector<ST_CONF_ROOM> list;
    // The free trial asks for no number: it is shown the trial room.
    if (type == CS_LOGIN_NUMBER_5 && number == 0) number = config.trialRoom;
    if (type == CS_LOGIN_NUMBER || type == CS_LOGIN_NUMBER_5 || type == CS_LOGIN_NUMBER_PASSWORD) {
      auto it = rooms.find(number);
      if (it == rooms.end()) {
        result = CS_ERR_NO_ROOM;
      } else if (type == CS_LOGIN_NUMBER_PASSWORD && !MeetingPasswordOk(it->second, digest)) {
        result = CS_ERR_BAD_PASSWORD;
      } else {
        // The bound login data admits without the meeting password: only for
        // those who gave it (or when the room has none).
        bool proved = it->second.cfg->passwordMd5.empty() || type == CS_LOGIN_NUMBER_PASSWORD;
        list.push_back(ConfRoom(it->second, proved));
      }
    } else {
      const CServiceAccount* a = config.FindAccount(name);
      if (!a || !AccountPasswordOk(*a, digest)) {
        result = CS_ERR_BAD_PASSWORD;
      } else {
        for (auto& [id, room] : rooms)
          if (Admitted(*room.cfg, *a)) list.push_back(ConfRoom(room, true));
      }
    }
    CFrameWriter w(S_DS_ROOMS);
    w.I32(result).U16(static_cast<WORD>(list.size()));
    for (const auto& room : list) w.Record(room);
    Send(s, MakeFrame(w));
    return true;
  }

  ST_CONF_ROOM ConfRoom(const Room& room, bool withBoundData) const {
    ST_CONF_ROOM c;
    c.dwRoomID = room.cfg->id;
    CopyField(c.szRoomName, sizeof(c.szRoomName), room.cfg->name);
    c.wCapacity = static_cast<WORD>(room.cfg->capacity);
    c.wOnline = static_cast<WORD>(room.members.size());
    c.byPasswordFree = room.cfg->passwordMd5.empty() ? 1 : 0;
    if (!room.cfg->boundAccount.empty() && withBoundData) {
      c.byBound = 1;
      c.dwBoundConfID = room.cfg->id;
      CopyField(c.szBoundPassword, sizeof(c.szBoundPassword), room.token);
      CopyField(c.szBoundName, sizeof(c.szBoundName), room.cfg->boundAccount);
    }
    return c;
  }

  bool OnDsServers(const SessionPtr& s, CFrameReader& r) {
    DWORD number = r.U32();
    if (!r.Done()) return false;
    CFrameWriter w(S_DS_SERVERS);
    if (rooms.find(number) == rooms.end()) {
      w.I32(CS_ERR_NO_ROOM).U16(0);
    } else {
      ST_SERVER_ITEM item;
      for (char* addr : {item.szCsAddress, item.szAvAddress, item.szDocAddress, item.szDoc2Address})
        CopyField(addr, 16, "127.0.0.1");
      CopyField(item.szScreenAddress, sizeof(item.szScreenAddress), "127.0.0.1");
      item.wCsPort = item.wAvPort = item.wDocPort = item.wDoc2Port = item.wScreenPort = port;
      const int records = rooms[number].cfg->serverRecords;
      w.I32(0).U16(static_cast<WORD>(records));
      for (int i = 0; i < records; ++i) w.Record(item);
    }
    Send(s, MakeFrame(w));
    return true;
  }

  // ---------- room commands ----------
  struct Command {
    WORD user = 0, word2 = 0, offset = 0;
    BYTE b[6] = {};
    std::string s1, s2, s3, s4;
    std::vector<BYTE> data;
  } cmd;

  static bool IsRoomCommand(WORD type) { return type >= C_LEAVE && type <= C_SERVER_RECORD; }

  bool ParseRoomCommand(WORD type, CFrameReader& r) {
    Command c;
    WORD n = 0;
    const BYTE* p = nullptr;
    switch (type) {
      case C_LEAVE:
      case C_APPLY_LEAD:
      case C_WITHDRAW_LEAD:
      case C_GIVEUP_ADMIN:
      case C_QUERY_MEMBERS:
        break;
      case C_MEDIA_STATE:
        for (BYTE& v : c.b) v = r.U8();
        break;
      case C_AWARD_LEAD:
      case C_AWARD_SPEAK:
      case C_TEMP_ADMIN:
      case C_BROADCAST_VIDEO:
        c.user = r.U16();
        c.b[0] = r.U8();
        break;
      case C_APPLY_SPEAK:
      case C_LOCK:
      case C_CONF_MODE:
      case C_SERVER_RECORD:
        c.b[0] = r.U8();
        break;
      case C_REQUEST_VIDEO:
        c.user = r.U16();
        break;
      case C_APPLY_ADMIN:
        c.s1 = r.Str(MAX_DIGEST);
        break;
      case C_MODIFY_PASSWORD:
        c.s1 = r.Str(MAX_NAME);
        c.s2 = r.Str(MAX_DIGEST);
        c.s3 = r.Str(MAX_DIGEST);
        c.s4 = r.Str(MAX_DIGEST);
        break;
      case C_KICK:
        c.user = r.U16();
        c.word2 = r.U16();
        c.s1 = r.Str(MAX_TEXT);
        break;
      case C_TRANSMIT:
        c.user = r.U16();
        c.word2 = r.U16();
        p = r.Blob(n);
        break;
      case C_ROOM_DATA:
        c.offset = r.U16();
        p = r.Blob(n);
        c.b[0] = r.U8();
        if (r.ok() && (n == 0 || c.offset + n > ROOM_PRIVATEDATA_SIZE)) return false;
        break;
      case C_USER_DATA:
        c.user = r.U16();
        c.offset = r.U16();
        p = r.Blob(n);
        c.b[0] = r.U8();
        if (r.ok() && (n == 0 || c.offset + n > sizeof(ST_USER_PRIVATEDATA))) return false;
        break;
      default:
        return false;
    }
    if (!r.Done()) return false;
    if (p) c.data.assign(p, p + n);
    cmd = std::move(c);
    return true;
  }

  void RunRoomCommand(const SessionPtr& s, WORD type, const Command& c) {
    Room& room = *s->room;
    ST_USER_ITEM_DEPT& me = s->rec;
    switch (type) {
      case C_LEAVE:
        LeaveRoom(s, 0);
        break;
      case C_MEDIA_STATE: {
        me.byAudioState = c.b[0];
        me.byChannelMask = c.b[1];
        me.byCaptureCount = c.b[2];
        me.byDeviceCount = c.b[4];
        int count = 0;
        for (int i = 0; i < 8; ++i)
          if (me.byChannelMask & (1u << i)) count = i + 1;
        me.byChannelCount = static_cast<BYTE>(count);
        RosterChanged(*s);
        // The broadcast bits stay: a camera switched off is not shown (the
        // others show a channel only with both bits), and switched on again it
        // is shown where it was, without anybody broadcasting it anew.
        Broadcast(room, MakeFrame(CFrameWriter(S_EVENT).U16(CSMSG_USER_MEDIA).U16(1).Record(me)));
        break;
      }
      case C_APPLY_LEAD: {
        if (me.byLeadState == 2) break;
        bool free = std::none_of(room.members.begin(), room.members.end(),
                                 [](const SessionPtr& m) { return m->rec.byLeadState == 2; });
        SetLead(room, *s, free ? 2 : 1);
        break;
      }
      case C_WITHDRAW_LEAD:
        SetLead(room, *s, 0);
        break;
      case C_AWARD_LEAD: {
        SessionPtr target = room.Find(c.user);
        if (!target) return Refused(s, type, c.user);
        if (!IsPrivileged(*s) || (c.b[0] != 0 && c.b[0] != 2)) return Refused(s, type);
        if (c.b[0] == 2) {
          for (const auto& m : room.members)
            if (m != target && m->rec.byLeadState == 2) SetLead(room, *m, 0);
        }
        SetLead(room, *target, c.b[0]);
        break;
      }
      case C_APPLY_SPEAK: {
        if (c.b[0] == 0) {
          SetSpeak(room, *s, 0);
        } else if (me.bySpeakState == 0) {
          bool grant =
              (IsPrivileged(*s) || !room.HasChair()) && room.Speakers() < room.cfg->config.wMaxSpeakers;
          SetSpeak(room, *s, grant ? 2 : 1);
        }
        break;
      }
      case C_AWARD_SPEAK: {
        SessionPtr target = room.Find(c.user);
        if (!target) return Refused(s, type, c.user);
        if (!IsPrivileged(*s) || (c.b[0] != 0 && c.b[0] != 2)) return Refused(s, type);
        if (c.b[0] == 2 && target->rec.bySpeakState != 2 &&
            room.Speakers() >= room.cfg->config.wMaxSpeakers) {
          LOG_INFO("floor for user %u refused: %d speakers is the maximum", c.user, room.Speakers());
          break;
        }
        SetSpeak(room, *target, c.b[0]);
        break;
      }
      case C_APPLY_ADMIN: {
        const std::string& want = room.cfg->adminPasswordMd5;
        if (!want.empty() &&
            PasswordOk("administrator password of room " + std::to_string(room.cfg->id), c.s1, want)) {
          if (!IsAdminRole(me.byRole)) SetRole(room, *s, 0);
        } else {
          // A wrong password: the applicant alone hears his unchanged role.
          LOG_INFO("administrator password of user %u refused", me.wUserID);
          Send(s, RightEvent(me));
        }
        break;
      }
      case C_GIVEUP_ADMIN:
        if (IsAdminRole(me.byRole)) SetRole(room, *s, 1);
        break;
      case C_TEMP_ADMIN: {
        SessionPtr target = room.Find(c.user);
        if (!target) return Refused(s, type, c.user);
        if (!IsAdminRole(me.byRole)) return Refused(s, type);
        if (c.b[0] && !IsAdminRole(target->rec.byRole))
          SetRole(room, *target, 5);
        else if (!c.b[0] && target->rec.byRole == 5)
          SetRole(room, *target, 1);
        break;
      }
      case C_MODIFY_PASSWORD: {
        int result = CS_PWD_OK;
        CServiceAccount* account = s->account;
        if (!account || account->name != c.s1)
          result = CS_PWD_NO_ACCOUNT;
        else if (account->passwordMd5 != c.s2)
          result = CS_PWD_OLD_WRONG;
        else if (c.s3 != c.s4 || !IsDigest(c.s3))
          result = CS_PWD_MISMATCH;
        else
          account->passwordMd5 = c.s3;  // for this run of the service
        Send(s, ValueEvent(CSMSG_PASSWORD_RESULT, static_cast<DWORD>(result)));
        break;
      }
      case C_LOCK: {
        if (!IsAdminRole(me.byRole)) return Refused(s, type);
        BYTE lock = c.b[0] ? 1 : 0;
        if (lock == room.locked) break;
        room.locked = lock;
        Broadcast(room, ValueEvent(CSMSG_ROOM_STATE, lock));
        break;
      }
      case C_KICK: {
        SessionPtr target = room.Find(c.user);
        if (!target) return Refused(s, type, c.user);
        if (target == s || !IsAdminRole(me.byRole)) return Refused(s, type);
        Send(target, ValueEvent(CSMSG_KICKED, c.word2));
        LeaveRoom(target, 1);
        std::weak_ptr<Session> weak = target;
        target->kickTimer.expires_after(std::chrono::seconds(kKickGraceSeconds));
        target->kickTimer.async_wait([this, weak](const asio::error_code& ec) {
          if (auto t = weak.lock(); t && !ec) Drop(t, "kicked");
        });
        break;
      }
      case C_REQUEST_VIDEO: {
        CS_VIDEO_CHANNEL v;
        v.wMediaID = c.user;
        SessionPtr owner = room.Find(static_cast<WORD>(c.user & ~7u));
        if (!owner)
          v.wError = CS_VIDEO_NO_USER;
        else if (!(owner->rec.byChannelMask & (1u << (c.user & 7))))
          v.wError = CS_VIDEO_NO_CHANNEL;
        else
          v.nStream = c.user;
        Send(s, RecordEvent(CSMSG_VIDEO_CHANNEL, v));
        break;
      }
      case C_BROADCAST_VIDEO: {
        WORD mediaId = c.user;
        int channel = mediaId & 7;
        SessionPtr owner = room.Find(static_cast<WORD>(mediaId & ~7u));
        CS_BROADCAST_VIDEO b;
        b.wMediaID = mediaId;
        b.byOn = c.b[0] ? 1 : 0;
        if (!owner)
          b.wError = CS_VIDEO_NO_USER;
        else if (owner != s && !IsPrivileged(*s))
          b.wError = CS_VIDEO_NO_RIGHT;
        else if (b.byOn && channel != 7 && !(owner->rec.byChannelMask & (1u << channel)))
          b.wError = CS_VIDEO_NO_CHANNEL;
        if (b.wError) {
          Send(s, RecordEvent(CSMSG_BROADCAST_VIDEO, b));
          break;
        }
        bool on = owner->rec.byBroadcastMask & (1u << channel);
        if (on == static_cast<bool>(b.byOn)) break;
        owner->rec.byBroadcastMask ^= static_cast<BYTE>(1u << channel);
        RosterChanged(*owner);
        b.nStream = mediaId;
        Broadcast(room, RecordEvent(CSMSG_BROADCAST_VIDEO, b));
        break;
      }
      case C_CONF_MODE: {
        if (!IsPrivileged(*s) || c.b[0] > 1) return Refused(s, type);
        if (room.confMode == c.b[0]) break;
        room.confMode = c.b[0];
        Broadcast(room, ValueEvent(CSMSG_CONF_MODE, room.confMode));
        break;
      }
      case C_TRANSMIT: {
        if (c.word2 == CH323Gateway::kCallCode) return OnH323Call(s, room, c.data);
        CS_TRANSMIT_HEAD head;
        head.wToUserID = c.user;
        head.wFromUserID = me.wUserID;  // from the connection, never from the sender's word
        head.wCode = c.word2;
        head.wLength = static_cast<WORD>(c.data.size());
        if (c.user == kToEverybody) {
          Broadcast(room, RecordEvent(CSMSG_TRANSMIT, head, c.data.data(), c.data.size()), s.get(), false);
        } else if (c.user == kToAdministrators) {
          // Every administrator but the sender; user ids are multiples of 8, so
          // no member is ever user 1.
          Frame f;
          for (const auto& m : room.members) {
            if (m == s || !IsAdminRole(m->rec.byRole)) continue;
            if (!f) f = RecordEvent(CSMSG_TRANSMIT, head, c.data.data(), c.data.size());
            Send(m, f);
          }
        } else if (SessionPtr target = room.Find(c.user)) {
          if (target != s) Send(target, RecordEvent(CSMSG_TRANSMIT, head, c.data.data(), c.data.size()));
        } else {
          return Refused(s, type, c.user);
        }
        break;
      }
      case C_ROOM_DATA: {
        if (!MayWriteRoomData(room, *s, c.offset, c.data)) return Refused(s, type);
        WriteRoomData(room, c.offset, c.data);
        break;
      }
      case C_USER_DATA: {
        SessionPtr target = room.Find(c.user);
        if (!target) return Refused(s, type, c.user);
        if (target != s && !IsPrivileged(*s)) return Refused(s, type);
        std::memcpy(reinterpret_cast<BYTE*>(&target->rec.privateData) + c.offset, c.data.data(),
                    c.data.size());
        RosterChanged(*target);
        Broadcast(room, MakeFrame(CFrameWriter(S_EVENT)
                                      .U16(CSMSG_USER_PRIVATEDATA)
                                      .U16(target->rec.wUserID)
                                      .Record(target->rec.privateData)));
        break;
      }
      case C_QUERY_MEMBERS: {
        CFrameWriter w(S_MEMBERS);
        if (!IsAdminRole(me.byRole)) {
          w.I32(CS_ERR_NOT_ALLOWED).U16(0);
        } else {
          std::vector<ST_ROLLCALL_MEMBER> list;
          for (const auto& a : config.accounts) {
            if (!Admitted(*room.cfg, a)) continue;
            ST_ROLLCALL_MEMBER m;
            m.dwMemberID = a.id;
            CopyField(m.szName, sizeof(m.szName), a.name);
            CopyField(m.szDisplayName, sizeof(m.szDisplayName), a.name);
            m.byType = a.role;
            m.byPresent = std::any_of(room.members.begin(), room.members.end(),
                                      [&](const SessionPtr& p) { return p->rec.dwAccountID == a.id; })
                              ? 1
                              : 0;
            list.push_back(m);
          }
          w.I32(0).U16(static_cast<WORD>(list.size()));
          for (const auto& m : list) w.Record(m);
        }
        Send(s, MakeFrame(w));
        break;
      }
      case C_SERVER_RECORD: {
        int result = CS_RECORD_OK;
        if (!(room.cfg->config.byRecordFlags & 0x04))
          result = CS_RECORD_NOT_SERVER;
        else if (!IsPrivileged(*s))
          result = CS_RECORD_NO_RIGHT;
        Send(s, ValueEvent(CSMSG_RECORD_RESULT, static_cast<DWORD>(result)));
        if (result == CS_RECORD_OK)
          WriteRoomData(room, ROOMDATA_OFS_SERVER_RECORD, {static_cast<BYTE>(c.b[0] ? 1 : 0)});
        break;
      }
      default:
        break;
    }
  }

  // A call request is for the service alone (H323Gateway.cpp): it is not relayed.
  void OnH323Call(const SessionPtr& s, Room& room, const std::vector<BYTE>& data) {
    CH323Gateway::Call call;
    auto refusal = CH323Gateway::Check(data.data(), data.size(), IsAdminRole(s->rec.byRole),
                                       room.cfg->config.byRecordFlags, room.cfg->id, &call);
    if (refusal != CH323Gateway::kAccepted) {
      LOG_INFO("h323 call of user %u refused (%d)", s->rec.wUserID, static_cast<int>(refusal));
      return;
    }
    h323.Submit(port, call, room.cfg->passwordMd5);
  }

  void Refused(const SessionPtr& s, WORD type) {
    LOG_INFO("command 0x%x of user %u refused", type, s->rec.wUserID);
  }
  // A command naming somebody who is not in the sender's room.
  void Refused(const SessionPtr& s, WORD type, WORD target) {
    LOG_INFO("command 0x%x of user %u refused: user %u is not in the room", type, s->rec.wUserID, target);
  }

  // Administrators and the presenter write anywhere. Anyone else may write only
  // the share records about himself (taking one only while nobody shares), and the room's default rights
  // while he is alone in the room (the client does so on entering an empty room). The one who opened the room
  // may also write those of them nobody has written yet: his client saw an empty room in its login answer,
  // and whoever entered meanwhile gets the rights from these writes.
  static bool MayWriteRoomData(const Room& room, const Session& s, WORD offset,
                               const std::vector<BYTE>& data) {
    if (IsPrivileged(s)) return true;
    WORD me = s.rec.wUserID;
    auto shareRecord = [&](WORD recOffset, WORD recSize, WORD current) {
      if (offset != recOffset || data.size() != recSize) return false;
      WORD written = static_cast<WORD>(data[0] | (data[1] << 8));
      bool clearing = std::all_of(data.begin(), data.end(), [](BYTE b) { return b == 0; });
      // Taking the record while someone else shares would end his share for
      // everybody; a record naming nobody present is free.
      bool free = current == 0 || current == me || !room.Find(current);
      return (written == me && free) || (clearing && current == me);
    };
    if (shareRecord(ROOMDATA_OFS_SCREEN, 6, room.data.wScreenUserID)) return true;
    if (shareRecord(ROOMDATA_OFS_MEDIA, 7, room.data.wMediaUserID)) return true;
    const std::size_t first = offset - kDefaultRightsFirst;
    if (offset < kDefaultRightsFirst || first + data.size() > kDefaultRightsSize) return false;
    if (room.members.size() == 1) return true;
    if (!s.openedRoom) return false;
    for (std::size_t i = first; i < first + data.size(); ++i)
      if (room.rightsWritten[i]) return false;
    return true;
  }

  Frame RightEvent(const ST_USER_ITEM_DEPT& u) {
    CS_USER_RIGHT r;
    r.wUserID = u.wUserID;
    r.nDeptID = u.nDeptID;
    r.byRole = u.byRole;
    return RecordEvent(CSMSG_USER_RIGHT, r);
  }
  void SetRole(Room& room, Session& s, BYTE role) {
    s.rec.byRole = role;
    RosterChanged(s);
    Broadcast(room, RightEvent(s.rec));
  }
  void SetLead(Room& room, Session& s, BYTE state) {
    BYTE old = s.rec.byLeadState;
    if (old == state) return;
    s.rec.byLeadState = state;
    RosterChanged(s);
    CS_LEADING_STATUS ls;
    ls.wUserID = s.rec.wUserID;
    ls.byNewState = state;
    ls.byOldState = old;
    Broadcast(room, RecordEvent(CSMSG_LEADING_STATUS, ls));
  }
  void SetSpeak(Room& room, Session& s, BYTE state) {
    BYTE old = s.rec.bySpeakState;
    if (old == state) return;
    s.rec.bySpeakState = state;
    RosterChanged(s);
    CS_USER_AUDIO a;
    a.wUserID = s.rec.wUserID;
    a.byNewState = state;
    a.byOldState = old;
    a.nStream = s.rec.wUserID;
    Broadcast(room, RecordEvent(CSMSG_USER_AUDIO, a));
  }
};

CMeetingService::CMeetingService(CServiceConfig config) : m(std::make_unique<Impl>(std::move(config))) {}

CMeetingService::~CMeetingService() {
  Stop();
}

bool CMeetingService::Start(WORD port) {
  if (m->thread.joinable()) return false;
  asio::error_code ec;
  asio::ip::tcp::endpoint ep(asio::ip::make_address_v4("127.0.0.1"), port);
  m->acceptor.open(ep.protocol(), ec);
  if (!ec) m->acceptor.set_option(asio::ip::tcp::acceptor::reuse_address(true), ec);
  if (!ec) m->acceptor.bind(ep, ec);
  if (!ec) m->acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    LOG_WARN("meeting-service cannot listen on 127.0.0.1:%u: %s", port, ec.message().c_str());
    asio::error_code ignored;
    m->acceptor.close(ignored);
    return false;
  }
  m->port = m->acceptor.local_endpoint().port();
  if (!m->relay.Start()) LOG_WARN("meeting-service: the media relay has no UDP socket; media will not travel");
  if (!m->probeEcho.Start(static_cast<WORD>(m->config.probePort)))
    LOG_WARN("meeting-service: no delay-probe echo on UDP port %d", m->config.probePort);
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
  asio::post(m->io, [this] {
    asio::error_code ignored;
    m->acceptor.close(ignored);
    auto all = m->sessions;
    for (const auto& s : all) {
      s->state = SessionState::Gone;  // no leave notices while the service goes away
      m->Drop(s, nullptr);
    }
    m->io.stop();
  });
  m->thread.join();
  m->io.restart();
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
  f.frames = m->framesSent.load(std::memory_order_relaxed);
  f.writes = m->writeCalls.load(std::memory_order_relaxed);
  f.bytes = m->bytesWritten.load(std::memory_order_relaxed);
  f.joinWindows = m->joinWindows.load(std::memory_order_relaxed);
  clockid_t clock;
  timespec ts{};
  if (m->thread.joinable() && pthread_getcpuclockid(const_cast<std::thread&>(m->thread).native_handle(), &clock) == 0 &&
      clock_gettime(clock, &ts) == 0)
    f.cpuMs = static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
  return f;
}

void CMeetingService::SetDocOptions(const kzdoc::ConvertOptions& options) {
  m->docs.SetOptions(options);
}

std::string CMeetingService::BoundToken(DWORD roomId) const {
  auto it = m->rooms.find(roomId);
  return it == m->rooms.end() ? std::string() : it->second.token;
}
