// The service's media relay: RTP and RTCP over UDP on 127.0.0.1, forwarded
// between the members of one room. It never decodes anything.
//
// Binding (docs/protocol.md, "Media relay"): a participant's conference
// connection asks for a ticket once in a room; a media connection presents it with a
// media id of that participant (his user id + 0..7) and gets a key; a UDP
// packet carrying that key binds the sender's address to the media id. From
// then on the relay accepts from that address only packets whose SSRC is one
// of that media id, and forwards them only to bound members of the same room
// who asked (C_MEDIA_RECV) for that media id and kind. Audio keeps to voice
// groups: a member's audio reaches only members of his group (none is a
// group too), except the audio of the room's media-file sharer, which
// everybody hears.
//
// The routing tables are changed on the service thread and read on the relay
// thread, under one lock.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "components/cs/CsProtocol.h"
#include "platform/core/WinTypes.h"

class CMediaRelay {
 public:
  using Ticket = std::array<BYTE, 16>;
  using Key = std::array<BYTE, 16>;

  struct Counters {
    std::uint64_t received = 0;      // datagrams read
    std::uint64_t forwarded = 0;     // datagrams sent (one per receiver)
    std::uint64_t malformed = 0;     // not parsable as RTP, RTCP or a bind packet
    std::uint64_t unbound = 0;       // from an address that holds no binding
    std::uint64_t spoofed = 0;       // a bound address sending another media id's SSRC
    std::uint64_t selfFeedback = 0;  // reports or feedback about the sender's own streams
  };

  // Results of Join, sent back in S_MEDIA_JOIN.
  enum JoinResult : int { kJoinOk = 0, kJoinBadTicket = 1, kJoinBadMediaId = 2, kJoinTaken = 3 };

  CMediaRelay();
  ~CMediaRelay();
  CMediaRelay(const CMediaRelay&) = delete;
  CMediaRelay& operator=(const CMediaRelay&) = delete;

  // Binds UDP 127.0.0.1:0 and starts the relay thread.
  bool Start();
  void Stop();
  WORD Port() const { return m_port; }

  // The ticket of a participant in a room (the same until he leaves).
  Ticket IssueTicket(DWORD room, WORD userId);
  // True when ticket is the one issued to that participant for that room
  // (other connections of his, such as the documents', present it too).
  bool HoldsTicket(DWORD room, WORD userId, const Ticket& ticket) const;
  // He left: the ticket ends and so does every binding of his media ids, and
  // every other member's asking for them.
  void MemberLeft(WORD userId);
  // The voice group a participant is in (0: none), as the service keeps it.
  void SetGroup(WORD userId, DWORD groupId);
  // Who shares a media file in the room (0: nobody).
  void SetMediaSharer(DWORD room, WORD userId);
  // A media connection presents a ticket for one media id; on success key is
  // what its UDP bind packet must carry.
  int Join(const void* conn, WORD mediaId, DWORD room, const Ticket& ticket, Key& key);
  // The joined media connection conn wants (kinds != 0) or no longer wants
  // media id target's streams. false: conn has joined nothing.
  bool Receive(const void* conn, WORD target, BYTE kinds);
  // A frame of a media connection (C_MEDIA_JOIN, C_MEDIA_RECV). false: it
  // does not parse. answer: a frame to send back, or empty; joined: the
  // connection holds a binding now.
  bool OnFrame(const void* conn, WORD type, kzproto::CFrameReader& r, std::vector<BYTE>& answer,
               bool& joined);
  static bool IsMediaFrame(WORD type);
  // A media connection closed: its bindings end.
  void ConnectionClosed(const void* conn);

  Counters GetCounters() const;

  // Stream kinds, also the high half of an SSRC: ssrc = kind << 16 | media id.
  static constexpr BYTE kAudio = 1;
  static constexpr BYTE kVideo = 2;

 private:
  struct Binding {
    WORD mediaId = 0;
    WORD userId = 0;
    DWORD room = 0;
    Key key{};
    const void* conn = nullptr;
    bool hasAddr = false;
    std::uint32_t addr = 0;      // network order
    std::uint16_t port = 0;      // network order
    std::map<WORD, BYTE> wants;  // media id -> kinds
    DWORD group = 0;             // the owner's voice group
  };
  struct TicketEntry {
    DWORD room = 0;
    Ticket ticket{};
  };

  void Run();
  // Relay thread, under m_lock: the receivers' addresses of one datagram.
  void Route(const BYTE* data, std::size_t size, std::uint32_t addr, std::uint16_t port,
             std::vector<std::pair<std::uint32_t, std::uint16_t>>& out);
  void Unbind(std::map<WORD, Binding>::iterator it);

  int m_fd = -1;
  int m_wake = -1;  // eventfd: written by Stop
  WORD m_port = 0;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
  mutable std::mutex m_lock;
  std::map<WORD, TicketEntry> m_tickets;   // by user id
  std::map<WORD, Binding> m_bindings;      // by media id
  std::map<std::uint64_t, WORD> m_byAddr;  // address:port -> media id
  std::map<WORD, DWORD> m_groups;          // user id -> voice group, for those in one
  std::map<DWORD, WORD> m_mediaSharers;    // room -> the media-file sharer
  Counters m_counters;
};
