// One connection of the meeting service: its socket, the frame being read and
// the queue of frames waiting to be written; and how frames for it are made.
// Internal to the service (MeetingServiceImpl.h).
#pragma once

#ifndef ASIO_STANDALONE
#define ASIO_STANDALONE
#endif
#include <asio.hpp>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "components/cs/CsProtocol.h"
#include "components/cs/CsRecords.h"
#include "service/ServiceConfig.h"

namespace kzservice {

using Clock = std::chrono::steady_clock;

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

inline Frame MakeFrame(kzproto::CFrameWriter& w) {
  return std::make_shared<const std::vector<BYTE>>(w.Finish());
}
inline Frame MakeFrame(kzproto::CFrameWriter&& w) {
  return MakeFrame(w);
}

inline Frame ValueEvent(int type, DWORD value) {
  return MakeFrame(kzproto::CFrameWriter(kzproto::S_EVENT).U16(static_cast<WORD>(type)).U32(value));
}
template <class T>
Frame RecordEvent(int type, const T& rec, const void* tail = nullptr, std::size_t tailSize = 0) {
  return MakeFrame(
      kzproto::CFrameWriter(kzproto::S_EVENT).U16(static_cast<WORD>(type)).Record(rec).Raw(tail, tailSize));
}

struct Room;
struct RosterBlock;

enum class SessionState { Fresh, InRoom, Gone };

struct Session {
  explicit Session(asio::io_context& io) : socket(io), kickTimer(io) {}
  asio::ip::tcp::socket socket;
  asio::steady_timer kickTimer;
  BYTE head[kzproto::FRAME_HEAD] = {};
  ReadBuffer body;
  std::size_t bodyHave = 0, bodyWant = 0;
  std::vector<Piece> writes;    // queued, not yet handed to the socket
  std::vector<Piece> inflight;  // the gathered write in progress refers to these
  bool writing = false, flushPosted = false, batched = false;
  bool urgent = false;             // a frame queued during a write must not wait for the window
  std::size_t queuedBytes = 0;     // writes + inflight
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
  std::string source;                  // the address he logged in from
  unsigned long long appliedAt = 0;    // the order of his presenter application
  unsigned long long keptId = 0;       // the lost connection's record he came back as (0: none)
  // The account was proved by its password, not by a bound room's login data
  // (which anyone listing the room receives): only then may it be changed.
  bool accountByPassword = false;
};
using SessionPtr = std::shared_ptr<Session>;

}  // namespace kzservice
