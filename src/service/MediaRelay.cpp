/*
 * Forwards RTP and RTCP datagrams between the members of a room through one loopback UDP socket. A
 * ticket admits a media connection in Join, which creates a binding with a fresh key; a datagram
 * carrying that key ties a sender address to the binding, and Receive records which streams it
 * wants. Run reads datagrams in batches, has Route pick the receivers of each under m_lock, and
 * sends after releasing it. m_byAddr mirrors the addresses held in m_bindings, so a single binding
 * is removed through Unbind, which keeps the two in step.
 */
#include "service/MediaRelay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <vector>

#include "platform/core/Log.h"

namespace {

constexpr std::size_t kMaxDatagram = 1500;
constexpr int kBatch = 32;
constexpr BYTE kBindMagic[4] = {'K', 'Z', 'M', 'B'};
constexpr BYTE kBindAck[4] = {'K', 'Z', 'M', 'A'};
constexpr std::size_t kBindSize = 4 + 2 + 16;

std::uint32_t Be32(const BYTE* p) {
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}
// The port fills the low 16 bits and the address the 32 above, so no two pairs share a key. Both
// stay in network order, as the socket gives them.
std::uint64_t AddrKey(std::uint32_t addr, std::uint16_t port) {
  return (std::uint64_t(addr) << 16) | port;
}

template <class T>
void RandomFill(T& bytes) {
  std::random_device rd;
  for (auto& b : bytes) b = static_cast<BYTE>(rd());
}

}  // namespace

CMediaRelay::CMediaRelay() = default;

CMediaRelay::~CMediaRelay() {
  Stop();
}

bool CMediaRelay::Start() {
  m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (m_fd < 0) return false;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int buf = 4 * 1024 * 1024;
  setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &buf, sizeof buf);
  setsockopt(m_fd, SOL_SOCKET, SO_SNDBUF, &buf, sizeof buf);
  socklen_t len = sizeof a;
  // Port 0 lets the system choose a free port; getsockname then reads the choice back into the
  // same structure.
  if (::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    ::close(std::exchange(m_fd, -1));
    return false;
  }
  m_port = ntohs(a.sin_port);
  // Cleared before the thread starts, since its loop tests the flag at once; this also lets a
  // stopped relay start again.
  m_stop = false;
  // If this fails, m_wake is negative and Run polls with a 100 ms timeout instead, so a stop is
  // still noticed.
  m_wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  m_thread = std::thread(&CMediaRelay::Run, this);
  return true;
}

void CMediaRelay::Stop() {
  // The flag is set before the eventfd is written, so the thread that wakes finds it.
  m_stop = true;
  if (m_wake >= 0) {
    const std::uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(m_wake, &one, sizeof one);
  }
  if (m_thread.joinable()) m_thread.join();
  // Closed only after the join, because the relay thread uses both descriptors without the lock.
  if (m_fd >= 0) ::close(std::exchange(m_fd, -1));
  if (m_wake >= 0) ::close(std::exchange(m_wake, -1));
  std::lock_guard lock(m_lock);
  m_bindings.clear();
  m_byAddr.clear();
  m_tickets.clear();
  m_groups.clear();
  m_mediaSharers.clear();
}

CMediaRelay::Ticket CMediaRelay::IssueTicket(DWORD room, WORD userId) {
  std::lock_guard lock(m_lock);
  auto it = m_tickets.find(userId);
  if (it != m_tickets.end() && it->second.room == room) return it->second.ticket;
  // For another room the user's entry is overwritten, and the earlier ticket no longer matches in
  // Join or HoldsTicket.
  TicketEntry& t = m_tickets[userId];
  t.room = room;
  RandomFill(t.ticket);
  return t.ticket;
}

bool CMediaRelay::HoldsTicket(DWORD room, WORD userId, const Ticket& ticket) const {
  std::lock_guard lock(m_lock);
  auto it = m_tickets.find(userId);
  return it != m_tickets.end() && it->second.room == room && it->second.ticket == ticket;
}

void CMediaRelay::MemberLeft(WORD userId) {
  std::lock_guard lock(m_lock);
  m_tickets.erase(userId);
  m_groups.erase(userId);
  for (auto it = m_bindings.begin(); it != m_bindings.end();) {
    // The successor is taken first because Unbind erases the element; iterators to other map
    // elements stay valid.
    auto next = std::next(it);
    if (it->second.userId == userId) Unbind(it);
    it = next;
  }
  // His media ids die with him: whoever takes his user id later shares on
  // them to nobody who has not asked for them anew.
  for (auto& [id, b] : m_bindings)
    std::erase_if(b.wants, [userId](const auto& w) { return (w.first & ~7) == userId; });
}

// The group is kept twice: in m_groups for bindings that Join makes later, and in each present
// binding, so that Route compares groups without a lookup.
void CMediaRelay::SetGroup(WORD userId, DWORD groupId) {
  std::lock_guard lock(m_lock);
  if (groupId != 0)
    m_groups[userId] = groupId;
  else
    m_groups.erase(userId);
  for (auto& [id, b] : m_bindings)
    if (b.userId == userId) b.group = groupId;
}

void CMediaRelay::SetMediaSharer(DWORD room, WORD userId) {
  std::lock_guard lock(m_lock);
  if (userId != 0)
    m_mediaSharers[room] = userId;
  else
    m_mediaSharers.erase(room);
}

int CMediaRelay::Join(const void* conn, WORD mediaId, DWORD room, const Ticket& ticket, Key& key) {
  std::lock_guard lock(m_lock);
  // Media ids of a participant are his user id (a multiple of 8) plus the channel.
  WORD userId = static_cast<WORD>(mediaId & ~7);
  // Media id 35, for example, gives user id 32 and channel 3, and the ticket must be that of user
  // 32.
  auto t = m_tickets.find(userId);
  if (t == m_tickets.end() || t->second.room != room || t->second.ticket != ticket) return kJoinBadTicket;
  if (userId == 0) return kJoinBadMediaId;
  auto old = m_bindings.find(mediaId);
  if (old != m_bindings.end()) {
    // Even the right ticket does not take an id from another connection; that binding must end
    // first.
    if (old->second.conn != conn) return kJoinTaken;
    // The same connection may join again, but starts over: the bound address and the wanted
    // streams go with the old binding, and a new key is made.
    Unbind(old);
  }
  Binding& b = m_bindings[mediaId];
  b.mediaId = mediaId;
  b.userId = userId;
  b.room = room;
  b.conn = conn;
  auto group = m_groups.find(userId);
  b.group = group != m_groups.end() ? group->second : 0;
  RandomFill(b.key);
  key = b.key;
  return kJoinOk;
}

// Applies the wish to every binding the connection holds, so a connection with several bound media
// ids gets the stream once at each of their addresses.
bool CMediaRelay::Receive(const void* conn, WORD target, BYTE kinds) {
  std::lock_guard lock(m_lock);
  bool any = false;
  for (auto& [id, b] : m_bindings) {
    if (b.conn != conn) continue;
    any = true;
    // Other bits are masked off; a value with only such bits stores 0, which Route treats as
    // wanting nothing.
    if (kinds)
      b.wants[target] = kinds & (kAudio | kVideo);
    else
      b.wants.erase(target);
  }
  return any;
}

bool CMediaRelay::IsMediaFrame(WORD type) {
  return type == kzproto::C_MEDIA_JOIN || type == kzproto::C_MEDIA_RECV;
}

bool CMediaRelay::OnFrame(const void* conn, WORD type, kzproto::CFrameReader& r, std::vector<BYTE>& answer,
                          bool& joined) {
  answer.clear();
  joined = false;
  if (type == kzproto::C_MEDIA_JOIN) {
    WORD mediaId = r.U16();
    DWORD room = r.U32();
    Ticket ticket{};
    const BYTE* t = r.Take(ticket.size());
    // Tested before the ticket bytes are copied and before Join can change a binding.
    if (!r.Done()) return false;
    std::memcpy(ticket.data(), t, ticket.size());
    Key key{};
    int result = Join(conn, mediaId, room, ticket, key);
    joined = result == kJoinOk;
    if (result != kJoinOk) {
      LOG_WARN("media join of id %u refused (%d)", mediaId, result);
      key = Key{};
    }
    // A refusal is answered in the same layout with a zeroed key, and still returns true, since
    // the frame itself parsed.
    answer = kzproto::CFrameWriter(kzproto::S_MEDIA_JOIN)
                 .I32(result)
                 .U16(m_port)
                 .Raw(key.data(), key.size())
                 .Finish();
    return true;
  }
  if (type == kzproto::C_MEDIA_RECV) {
    WORD target = r.U16();
    BYTE kinds = r.U8();
    if (!r.Done()) return false;
    if (!Receive(conn, target, kinds)) LOG_DEBUG("media receive request before a join ignored");
    return true;
  }
  return false;
}

void CMediaRelay::ConnectionClosed(const void* conn) {
  std::lock_guard lock(m_lock);
  for (auto it = m_bindings.begin(); it != m_bindings.end();) {
    auto next = std::next(it);
    if (it->second.conn == conn) Unbind(it);
    it = next;
  }
}

// The address entry goes first, while the iterator can still be read. Left behind, it would make
// the lookup with at() in Route throw on that sender's next packet.
void CMediaRelay::Unbind(std::map<WORD, Binding>::iterator it) {
  if (it->second.hasAddr) m_byAddr.erase(AddrKey(it->second.addr, it->second.port));
  m_bindings.erase(it);
}

CMediaRelay::Counters CMediaRelay::GetCounters() const {
  std::lock_guard lock(m_lock);
  return m_counters;
}

// Appends receivers to out and sends nothing itself. Bind packets are recognised before the RTP
// version test, and the source address must be bound before the SSRC can be compared with its
// media id.
void CMediaRelay::Route(const BYTE* p, std::size_t n, std::uint32_t addr, std::uint16_t port,
                        std::vector<std::pair<std::uint32_t, std::uint16_t>>& out) {
  ++m_counters.received;
  // A bind packet: magic, media id, key.
  if (n == kBindSize && std::memcmp(p, kBindMagic, 4) == 0) {
    WORD mediaId = static_cast<WORD>((p[4] << 8) | p[5]);
    auto it = m_bindings.find(mediaId);
    if (it == m_bindings.end() || std::memcmp(it->second.key.data(), p + 6, 16) != 0) {
      ++m_counters.unbound;
      return;
    }
    Binding& b = it->second;
    auto taken = m_byAddr.find(AddrKey(addr, port));
    if (taken != m_byAddr.end() && taken->second != mediaId) {
      ++m_counters.spoofed;  // one address speaks for one media id only
      return;
    }
    // A bind packet from a new address moves the binding; the old entry must go, or the former
    // address would still speak for this id.
    if (b.hasAddr) m_byAddr.erase(AddrKey(b.addr, b.port));
    b.hasAddr = true;
    b.addr = addr;
    b.port = port;
    m_byAddr[AddrKey(addr, port)] = mediaId;
    // The pair 0:0 is a marker that Run replaces with the sender's own address.
    out.emplace_back(0, 0);  // the acknowledgement goes back to the sender
    return;
  }
  // RTP and RTCP both carry version 2 in the top two bits, and 12 bytes cover the fixed offsets
  // read below, up to byte 11.
  if (n < 12 || (p[0] >> 6) != 2) {
    ++m_counters.malformed;
    return;
  }
  auto from = m_byAddr.find(AddrKey(addr, port));
  if (from == m_byAddr.end()) {
    ++m_counters.unbound;
    return;
  }
  // The lookup relies on each m_byAddr entry naming a live binding.
  const Binding& src = m_bindings.at(from->second);
  const BYTE pt = p[1];
  // The same byte in RTP holds the marker bit and the payload type, so a marked packet of payload
  // type 72 to 78 (128 + 72 = 200) would be taken for RTCP.
  const bool rtcp = pt >= 200 && pt <= 206;
  // RTCP carries the sender's SSRC at byte 4, RTP at byte 8. SSRC 0x00020023 splits into kind 2,
  // video, and media id 35.
  std::uint32_t ssrc = rtcp ? Be32(p + 4) : Be32(p + 8);
  BYTE kind = static_cast<BYTE>(ssrc >> 16);
  if ((ssrc & 0xFFFF) != src.mediaId || (kind != kAudio && kind != kVideo)) {
    ++m_counters.spoofed;
    return;
  }
  if (rtcp) {
    // Reduced-size RTCP: one packet per datagram, its length must match.
    std::size_t words = (std::size_t(p[2]) << 8) | p[3];
    // The length field counts 32-bit words less one: a 28-byte report carries 6, and (6 + 1) * 4 =
    // 28.
    if ((words + 1) * 4 != n) {
      ++m_counters.malformed;
      return;
    }
  }
  if (!rtcp || pt == 200) {
    // Media and sender reports go to the room members who asked for them;
    // audio only within the sender's voice group, but the media-file sharer's
    // to everybody.
    bool grouped = false;
    if (kind == kAudio) {
      auto sharer = m_mediaSharers.find(src.room);
      grouped = sharer == m_mediaSharers.end() || sharer->second != src.userId;
    }
    for (const auto& [id, b] : m_bindings) {
      // A member without an address has joined but not yet sent his bind packet, so there is
      // nowhere to send.
      if (id == src.mediaId || b.room != src.room || !b.hasAddr) continue;
      // Group 0 compares like the others: members in no group hear each other, but nobody who is
      // in one.
      if (grouped && b.group != src.group) continue;
      auto w = b.wants.find(src.mediaId);
      if (w != b.wants.end() && (w->second & kind)) out.emplace_back(b.addr, b.port);
    }
    return;
  }
  // Receiver reports and feedback go to the sender of the stream they are
  // about, only from a member who receives that stream.
  if (n < 12 || (pt == 201 && (p[0] & 0x1F) == 0)) {
    ++m_counters.malformed;
    return;
  }
  // The first block of a receiver report and the media source of a feedback packet both stand at
  // byte 8. Further report blocks do not affect where the datagram goes.
  std::uint32_t about = Be32(p + 8);
  auto target = m_bindings.find(static_cast<WORD>(about & 0xFFFF));
  if (target == m_bindings.end() || !target->second.hasAddr || target->second.room != src.room) return;
  // A member never receives his own streams through the relay, so feedback
  // about them is no receiver's: it would only come back to him.
  if (target->second.userId == src.userId) {
    ++m_counters.selfFeedback;
    return;
  }
  auto w = src.wants.find(target->first);
  // Feedback about 0x00020023 passes only if its sender wants media id 35 with the video bit set.
  if (w == src.wants.end() || !(w->second & static_cast<BYTE>(about >> 16))) return;
  out.emplace_back(target->second.addr, target->second.port);
}

void CMediaRelay::Run() {
  pthread_setname_np(pthread_self(), "kz-relay");  // found by name in benchmarks and tools
  // Like a voice server's UDP thread, the relay asks for the round-robin
  // real-time class at a low priority where that is allowed: held up behind
  // a busy machine's other work it passed the audio on in bursts, after the
  // receivers' playout had gone by. Reset on fork; without the right it runs
  // as before.
  sched_param param{};
  param.sched_priority = 5;
  (void)sched_setscheduler(0, SCHED_RR | SCHED_RESET_ON_FORK, &param);
  std::vector<BYTE> bufs(kBatch * kMaxDatagram);
  mmsghdr msgs[kBatch];
  iovec iov[kBatch];
  sockaddr_in from[kBatch];
  std::vector<std::pair<std::uint32_t, std::uint16_t>> dests;
  struct Send {
    int msg;
    std::uint32_t addr;
    std::uint16_t port;
  };
  std::vector<Send> sends;
  std::vector<mmsghdr> out;
  std::vector<sockaddr_in> outAddr;
  std::vector<iovec> outIov;
  while (!m_stop) {
    // Sleeps until a datagram or the stop: an idle relay does not wake.
    pollfd pfd[2] = {{m_fd, POLLIN, 0}, {m_wake, POLLIN, 0}};
    // The eventfd is not read back, so once written it stays readable and poll cannot sleep
    // through a stop; the loop condition then ends the thread.
    if (poll(pfd, m_wake >= 0 ? 2 : 1, m_wake >= 0 ? -1 : 100) <= 0 || (pfd[0].revents & POLLIN) == 0)
      continue;
    for (int i = 0; i < kBatch; ++i) {
      iov[i] = {bufs.data() + i * kMaxDatagram, kMaxDatagram};
      msgs[i] = {};
      msgs[i].msg_hdr.msg_iov = &iov[i];
      msgs[i].msg_hdr.msg_iovlen = 1;
      msgs[i].msg_hdr.msg_name = &from[i];
      msgs[i].msg_hdr.msg_namelen = sizeof from[i];
    }
    // Takes up to 32 waiting datagrams without waiting for the batch to fill; what is left makes
    // the next poll return at once.
    int got = recvmmsg(m_fd, msgs, kBatch, MSG_DONTWAIT, nullptr);
    if (got <= 0) continue;
    sends.clear();
    {
      std::lock_guard lock(m_lock);
      for (int i = 0; i < got; ++i) {
        // A datagram over 1500 bytes was cut short by the buffer, so it is counted here and kept
        // from Route.
        if (msgs[i].msg_hdr.msg_flags & MSG_TRUNC) {
          ++m_counters.received;
          ++m_counters.malformed;
          continue;
        }
        dests.clear();
        Route(bufs.data() + i * kMaxDatagram, msgs[i].msg_len, from[i].sin_addr.s_addr, from[i].sin_port,
              dests);
        for (auto [addr, port] : dests) {
          if (addr == 0 && port == 0) {
            // Message i is coded as -1 - i, so that message 0 also becomes negative. Message 5
            // becomes -6, and the same formula decodes it: -1 - (-6) = 5.
            sends.push_back({-1 - i, from[i].sin_addr.s_addr, from[i].sin_port});
          } else {
            sends.push_back({i, addr, port});
          }
        }
        m_counters.forwarded += dests.size();
      }
    }
    if (sends.empty()) continue;
    // The three arrays get their final size before pointers between them are taken; growing them
    // later would leave those pointers dangling.
    out.assign(sends.size(), mmsghdr{});
    outAddr.assign(sends.size(), sockaddr_in{});
    outIov.assign(sends.size(), iovec{});
    std::vector<std::array<BYTE, 6>> acks;
    acks.reserve(sends.size());  // the iovecs point into it
    for (std::size_t k = 0; k < sends.size(); ++k) {
      const Send& s = sends[k];
      outAddr[k].sin_family = AF_INET;
      outAddr[k].sin_addr.s_addr = s.addr;
      outAddr[k].sin_port = s.port;
      if (s.msg < 0) {
        int i = -1 - s.msg;
        std::array<BYTE, 6> ack;
        std::memcpy(ack.data(), kBindAck, 4);
        // The acknowledgement repeats the media id from the bind packet, so a client binding
        // several ids can tell them apart.
        std::memcpy(ack.data() + 4, bufs.data() + i * kMaxDatagram + 4, 2);
        acks.push_back(ack);
        outIov[k] = {acks.back().data(), 6};
      } else {
        // The payload is not copied: each receiver's entry points into the receive buffer, which
        // must stay untouched until the sends below are done.
        outIov[k] = {bufs.data() + s.msg * kMaxDatagram, msgs[s.msg].msg_len};
      }
      out[k].msg_hdr.msg_iov = &outIov[k];
      out[k].msg_hdr.msg_iovlen = 1;
      out[k].msg_hdr.msg_name = &outAddr[k];
      out[k].msg_hdr.msg_namelen = sizeof outAddr[k];
    }
    // A receiver whose socket is full loses the datagram; nothing waits for it.
    for (std::size_t done = 0; done < out.size();) {
      // May send fewer than asked and returns how many. An error is reported only when the first
      // remaining message fails, so stepping over one entry passes exactly that one.
      int n = sendmmsg(m_fd, out.data() + done, static_cast<unsigned>(out.size() - done), MSG_DONTWAIT);
      if (n <= 0) {
        ++done;  // skip the one that failed
        continue;
      }
      done += static_cast<std::size_t>(n);
    }
  }
}
