// The service's connections: accepting them, reading their frames, queueing
// and writing what they are sent (gathered writes, broadcast windows, the
// bounds of the send queues), dropping them and sweeping the late ones.
#include <malloc.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <algorithm>

#include "platform/core/Log.h"
#include "service/MeetingServiceImpl.h"

using namespace kzproto;
using namespace kzservice;

namespace {

constexpr std::size_t kReadStep = 4096;         // a frame's buffer grows from this, as its bytes arrive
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

// A gathered write hands the socket as much as it takes in each send call:
// asio's own conditions stop every 64 KiB, which cut a 620 KB login answer
// into ten calls.
std::size_t WholeWrite(const asio::error_code& ec, std::size_t) {
  return ec ? 0 : std::size_t{1} << 30;
}

}  // namespace

void CMeetingService::Impl::Accept() {
  auto s = std::make_shared<Session>(io);
  acceptor.async_accept(s->socket, [this, s](const asio::error_code& ec) {
    if (!acceptor.is_open() || ec == asio::error::operation_aborted) return;
    if (ec) {
      // Out of descriptors (or memory) the pending connection stays queued and
      // a new accept fails at once: pause instead of spinning, log rarely.
      auto now = Clock::now();
      if (now - lastAcceptLog >= std::chrono::seconds(1)) {
        lastAcceptLog = now;
        LOG_WARN("accept: %s; %zu connections open, accepting paused", ec.message().c_str(), sessions.size());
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

void CMeetingService::Impl::ReadHead(const SessionPtr& s) {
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
void CMeetingService::Impl::ReadBody(const SessionPtr& s) {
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

void CMeetingService::Impl::OnFrame(const SessionPtr& s) {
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
void CMeetingService::Impl::Send(const SessionPtr& s, const Frame& f, bool later) {
  const Piece p{f, f->size()};
  Send(s, &p, 1, later);
}

// One frame made of several pieces: queued whole or not at all.
void CMeetingService::Impl::Send(const SessionPtr& s, const Piece* pieces, std::size_t count, bool later) {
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
void CMeetingService::Impl::Sent(const SessionPtr& s, bool later) {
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

void CMeetingService::Impl::ArmBatch() {
  if (batchArmed) return;
  batchArmed = true;
  batchTimer.expires_after(batchWindow);
  batchTimer.async_wait([this](const asio::error_code& ec) {
    batchArmed = false;
    if (!ec) FlushBatch();
  });
}

// Writes what waits for the window, now.
void CMeetingService::Impl::FlushBatch() {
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

// Hands what is queued to the socket. Nearly always it fits in the socket's
// buffer and leaves in the one send call made here: an asynchronous write
// would add an operation, its completion's post and a turn of the loop to
// each member's send, and a join window is a send to every member. What does
// not fit goes on as an asynchronous write of the rest.
void CMeetingService::Impl::Flush(const SessionPtr& s) {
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
std::size_t CMeetingService::Impl::SendNow(Session& s) {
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
void CMeetingService::Impl::Written(const SessionPtr& s, std::size_t n) {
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
void CMeetingService::Impl::Hold(const Frame& f) {
  auto& h = frameHolders[f.get()];
  if (h.holders++ == 0) {
    totalQueued += h.bytes = f->size();
    queuedNow.store(totalQueued, std::memory_order_relaxed);
  }
}

void CMeetingService::Impl::Release(const Frame& f) {
  auto it = frameHolders.find(f.get());
  if (it == frameHolders.end() || --it->second.holders > 0) return;
  totalQueued -= it->second.bytes;
  queuedNow.store(totalQueued, std::memory_order_relaxed);
  frameHolders.erase(it);
}

// The total is judged two turns of the loop later: after the writes begun
// in this turn have reported (their completions are posted in the turn that
// starts them) and connections shed meanwhile have let go of their frames,
// so that one excess sheds one connection, not every one queued to after it.
void CMeetingService::Impl::CheckTotalLater() {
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
void CMeetingService::Impl::ShedLargestQueue() {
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
void CMeetingService::Impl::Broadcast(Room& room, const Frame& f, const Session* except, bool later) {
  AnnounceJoins(room);  // an event must not reach a member before the join of whom it is about
  if (later && !batchArmed) batchWindow = BroadcastWindow(room.members.size(), lastBatchFlush);
  for (const auto& m : room.members)
    if (m.get() != except) Send(m, f, later);
}

// Dropped on the next turn: the caller may be walking a member list.
void CMeetingService::Impl::DropLater(const SessionPtr& s, const char* why) {
  if (s->closed || s->closing) return;
  s->closing = true;
  asio::post(io, [this, s, why] { Drop(s, why); });
}

// Ends a connection (once): the participant leaves his room.
void CMeetingService::Impl::Drop(const SessionPtr& s, const char* why) {
  if (s->closed) return;
  s->closed = true;
  if (why) LOG_WARN("closing connection of user %u: %s", s->rec.wUserID, why);
  KeepLost(*s);
  LeaveRoom(s, 0, true);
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
void CMeetingService::Impl::SweepBy(Clock::time_point when) {
  if (when >= sweepAt) return;
  sweepAt = when;
  sweepTimer.expires_at(when);
  sweepTimer.async_wait([this](const asio::error_code& ec) {
    if (ec) return;  // stopped, or brought forward
    sweepAt = Clock::time_point::max();
    Sweep();
  });
}

void CMeetingService::Impl::Sweep() {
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
void CMeetingService::Impl::WatchOutside(const Session& s) {
  SweepBy(s.outsideSince + std::chrono::seconds(config.limits.loginSeconds) + kSweepSlack);
}

void CMeetingService::Impl::WatchQueue(const Session& s) {
  SweepBy(s.queuedSince + std::chrono::seconds(config.limits.drainSeconds) + kSweepSlack);
}
