// Events of the conference-server client library. The library never calls the
// client back: its network thread queues CS_MSG entries and the client pops
// them on its own thread. A CS_MSG owns its payload, so nothing is freed by hand.
#pragma once

#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <type_traits>
#include <vector>

#include "components/cs/CsRecords.h"

// Message types.
constexpr int CSMSG_CLOSED = 0x000;
constexpr int CSMSG_SERVER_NOTICE = 0x30B;     // value: int
constexpr int CSMSG_KICKED = 0x310;            // value: WORD reason
constexpr int CSMSG_VIDEO_CHANNEL = 0x351;     // record: CS_VIDEO_CHANNEL
constexpr int CSMSG_ROOM_PRIVATEDATA = 0x365;  // record: CS_ROOM_PRIVATEDATA_HEAD + data
constexpr int CSMSG_USER_PRIVATEDATA = 0x367;  // value: WORD user id
constexpr int CSMSG_PASSWORD_RESULT = 0x383;   // value: int
constexpr int CSMSG_RECORD_RESULT = 0x387;     // value: int
constexpr int CSMSG_USER_MEDIA = 0x504;        // users
constexpr int CSMSG_USER_JOIN = 0x506;         // users
constexpr int CSMSG_LEADING_STATUS = 0x509;    // record: CS_LEADING_STATUS
constexpr int CSMSG_USER_RIGHT = 0x50B;        // record: CS_USER_RIGHT; value: CS_RIGHT_UNCHANGED or 0
constexpr int CSMSG_ROOM_STATE = 0x50C;        // value: int (1 locked, 0 unlocked)
constexpr int CSMSG_TRANSMIT = 0x513;          // record: CS_TRANSMIT_HEAD + data
constexpr int CSMSG_USER_LEAVE = 0x515;        // leaves
constexpr int CSMSG_BROADCAST_VIDEO = 0x553;   // record: CS_BROADCAST_VIDEO
constexpr int CSMSG_USER_AUDIO = 0x555;        // record: CS_USER_AUDIO
constexpr int CSMSG_ROOM_UPDATE = 0x557;       // value: 0
constexpr int CSMSG_CONF_MODE = 0x558;         // value: BYTE mode

// Value of a CSMSG_USER_RIGHT whose role is the one the participant already
// had (the answer to a refused administrator password): nothing changed.
constexpr std::uintptr_t CS_RIGHT_UNCHANGED = 1;

// Record payloads: values sit in 4-byte steps, except two bytes following a
// WORD at 4 and 5.
#pragma pack(push, 1)
struct CS_VIDEO_CHANNEL {
  WORD wMediaID = 0;
  WORD pad1 = 0;
  WORD wError = 0;
  WORD pad2 = 0;
  int nStream = 0;  // receive parameter handed to the media receive operations
};
static_assert(sizeof(CS_VIDEO_CHANNEL) == 12);

struct CS_ROOM_PRIVATEDATA_HEAD {
  BYTE reserved[11] = {};
  WORD wOffset = 0;
  WORD wLength = 0;
  // wLength data bytes follow at 15
};
static_assert(sizeof(CS_ROOM_PRIVATEDATA_HEAD) == 15);

struct CS_LEADING_STATUS {
  WORD wUserID = 0;
  WORD pad = 0;
  BYTE byNewState = 0;
  BYTE byOldState = 0;
  WORD pad2 = 0;
};
static_assert(sizeof(CS_LEADING_STATUS) == 8);

struct CS_USER_RIGHT {
  WORD wUserID = 0;
  WORD pad = 0;
  int nDeptID = 0;
  BYTE byRole = 0;
  BYTE pad2[3] = {};
};
static_assert(sizeof(CS_USER_RIGHT) == 12);

struct CS_TRANSMIT_HEAD {
  BYTE reserved[10] = {};
  WORD wToUserID = 0;  // 0 = sent to everybody
  WORD wFromUserID = 0;
  WORD wCode = 0;
  WORD wLength = 0;
  // wLength data bytes follow at 18
};
static_assert(sizeof(CS_TRANSMIT_HEAD) == 18);

struct CS_USER_LEAVE {
  WORD wUserID = 0;
  WORD pad = 0;
  int nDeptID = 0;
  BYTE byReason = 0;
  BYTE pad2[3] = {};
};
static_assert(sizeof(CS_USER_LEAVE) == 12);

struct CS_BROADCAST_VIDEO {
  WORD wMediaID = 0;
  WORD pad = 0;
  WORD wError = 0;
  WORD pad2 = 0;
  BYTE byOn = 0;
  BYTE pad3[3] = {};
  int nStream = 0;
};
static_assert(sizeof(CS_BROADCAST_VIDEO) == 16);

struct CS_USER_AUDIO {
  WORD wUserID = 0;
  WORD pad = 0;
  BYTE byNewState = 0;
  BYTE pad2[3] = {};
  BYTE byOldState = 0;
  BYTE pad3[3] = {};
  int nStream = 0;
};
static_assert(sizeof(CS_USER_AUDIO) == 16);
#pragma pack(pop)

struct CS_MSG {
  int type = CSMSG_CLOSED;
  std::uintptr_t value = 0;              // plain-value payloads
  std::vector<BYTE> record;              // record payloads in the layouts above
  std::vector<ST_USER_ITEM_DEPT> users;  // CSMSG_USER_JOIN, CSMSG_USER_MEDIA
  std::vector<CS_USER_LEAVE> leaves;     // CSMSG_USER_LEAVE

  // Copies the fixed part of a record payload; false when the record is shorter.
  template <class T>
  bool ReadRecord(T& out) const {
    static_assert(std::is_trivially_copyable_v<T>);
    if (record.size() < sizeof(T)) return false;
    std::memcpy(&out, record.data(), sizeof(T));
    return true;
  }
  // The variable part behind a fixed header of headSize bytes (transmit, room data).
  const BYTE* Tail(std::size_t headSize) const {
    return record.size() >= headSize ? record.data() + headSize : nullptr;
  }
  std::size_t TailSize(std::size_t headSize) const {
    return record.size() >= headSize ? record.size() - headSize : 0;
  }

  template <class T>
  static CS_MSG FromRecord(int type, const T& rec, const void* tail = nullptr, std::size_t tailSize = 0) {
    static_assert(std::is_trivially_copyable_v<T>);
    CS_MSG m;
    m.type = type;
    m.record.resize(sizeof(T) + tailSize);
    std::memcpy(m.record.data(), &rec, sizeof(T));
    if (tailSize) std::memcpy(m.record.data() + sizeof(T), tail, tailSize);
    return m;
  }
  static CS_MSG FromValue(int type, std::uintptr_t v) {
    CS_MSG m;
    m.type = type;
    m.value = v;
    return m;
  }
};

// The library's locked first-in-first-out event queue. Push from the network
// thread, Pop from the client's thread.
class CCsMsgQueue {
 public:
  void Push(CS_MSG&& msg) {
    std::lock_guard<std::mutex> lock(m_lock);
    const bool wasEmpty = m_queue.empty();
    m_queue.push_back(std::move(msg));
    if (wasEmpty && m_wake) m_wake();
  }
  // wake runs on the pushing thread when a push turns the queue non-empty, so
  // that the reader need not poll; it must not touch the queue. It runs under
  // the queue's lock: once SetWake returns, the previous one no longer runs.
  void SetWake(std::function<void()> wake) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_wake = std::move(wake);
  }
  // Moves the front entry into out and removes it; false when empty.
  bool Pop(CS_MSG& out) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_queue.empty()) return false;
    out = std::move(m_queue.front());
    m_queue.pop_front();
    return true;
  }
  std::size_t Size() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_queue.size();
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_queue.clear();
  }

 private:
  mutable std::mutex m_lock;
  std::deque<CS_MSG> m_queue;
  std::function<void()> m_wake;
};
