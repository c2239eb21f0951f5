/*
 * Measures the echo delay to one UDP peer. Each tick first derives the shown figures from the
 * counters, then sends three probes stamped with the current clock. A detached thread queues the
 * returning datagrams and hands each to the figures, which check it and fold its age into a
 * running mean. The figures object outlives restarts and is shared by both threads under its own
 * lock. The socket and the run flag are shared too; the flag changes only under the gate, so
 * nothing is counted once Stop has returned.
 */
#include "roomctl/UdpProbe.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <system_error>

#include "platform/core/Log.h"
#include "platform/core/Tick.h"

// ---------------------------------------------------------------------------
// CUdpPacket / CUdpSocket

CUdpPacket::CUdpPacket(int length) : m_pData(length > 0 ? new (std::nothrow) BYTE[length] : nullptr) {}

CUdpPacket::~CUdpPacket() {
  delete[] m_pData;
}

CUdpSocket::~CUdpSocket() {
  Close();
}

WORD CUdpSocket::Create(WORD startPort) {
  Close();
  m_hSocket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (m_hSocket < 0) {
    LOG_DEBUG("socket创建失败%d", errno);
    return 0;
  }
  WORD port = startPort;
  for (int attempt = 0; attempt < 100; ++attempt) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    a.sin_port = htons(port);
    if (::bind(m_hSocket, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0) {
      // 15 MiB each way. The result is not checked: the system may grant less, and the socket
      // works with smaller buffers.
      int size = 0xF00000;
      ::setsockopt(m_hSocket, SOL_SOCKET, SO_RCVBUF, &size, sizeof(size));
      ::setsockopt(m_hSocket, SOL_SOCKET, SO_SNDBUF, &size, sizeof(size));
      return port;
    }
    // The cast wraps 65535 to 0, where bind lets the system choose the port.
    port = static_cast<WORD>(port + 1);
  }
  return 0;
}

bool CUdpSocket::SetPeer(const char* address, WORD port) {
  in_addr a{};
  const bool ok = address != nullptr && ::inet_pton(AF_INET, address, &a) == 1;
  m_dwPeerIP = ok ? a.s_addr : 0xFFFFFFFF;
  m_wPeerPort = htons(port);
  return ok;
}

bool CUdpSocket::Send(const void* data, int length) {
  if (m_hSocket < 0 || m_dwPeerIP == 0xFFFFFFFF || data == nullptr || length < 0) return false;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = m_dwPeerIP;
  a.sin_port = m_wPeerPort;
  return ::sendto(m_hSocket, data, static_cast<size_t>(length), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&a),
                  sizeof(a)) >= 0;
}

void CUdpSocket::Receive(int timeoutMs) {
  if (m_hSocket < 0) return;
  for (int taken = 0; taken < kMaxPerReceive; ++taken) {
    // The wait starts anew for each datagram: at 15 ms, a slow trickle can stretch one call to
    // about 21 * 15 = 315 ms.
    pollfd p{m_hSocket, POLLIN, 0};
    // 0 ms would only peek; the smallest real wait stands in for 100 µs.
    if (::poll(&p, 1, timeoutMs > 0 ? timeoutMs : 1) <= 0) return;
    sockaddr_in from{};
    socklen_t fromLen = sizeof(from);
    // A datagram that poll announced can still be discarded by the kernel; without MSG_DONTWAIT
    // the thread would then block here.
    const ssize_t n = ::recvfrom(m_hSocket, m_szRecvBuf, sizeof(m_szRecvBuf), MSG_DONTWAIT,
                                 reinterpret_cast<sockaddr*>(&from), &fromLen);
    if (n < 0 || n > static_cast<ssize_t>(sizeof(m_szRecvBuf))) return;
    auto* packet = new CUdpPacket(static_cast<int>(n));
    if (n > 0 && packet->m_pData == nullptr) {
      delete packet;
      return;
    }
    if (n > 0) std::memcpy(packet->m_pData, m_szRecvBuf, static_cast<size_t>(n));
    packet->m_dwIP = ntohl(from.sin_addr.s_addr);
    packet->m_wPort = ntohs(from.sin_port);
    packet->m_nLen = static_cast<int>(n);
    if (m_pTail != nullptr)
      m_pTail->m_pNext = packet;
    else
      m_pHead = packet;
    m_pTail = packet;
  }
}

CUdpPacket* CUdpSocket::PopPacket() {
  CUdpPacket* p = m_pHead;
  if (p == nullptr) return nullptr;
  m_pHead = p->m_pNext;
  // A stale tail would make the next Receive link its packet to one already handed out.
  if (m_pHead == nullptr) m_pTail = nullptr;
  p->m_pNext = nullptr;
  return p;
}

void CUdpSocket::FreeAll() {
  while (CUdpPacket* p = PopPacket()) delete p;
}

void CUdpSocket::Close() {
  if (m_hSocket >= 0) {
    ::close(m_hSocket);
    m_hSocket = -1;
  }
  FreeAll();
}

WORD CUdpSocket::LocalPort() const {
  if (m_hSocket < 0) return 0;
  sockaddr_in a{};
  socklen_t len = sizeof(a);
  if (::getsockname(m_hSocket, reinterpret_cast<sockaddr*>(&a), &len) != 0) return 0;
  return ntohs(a.sin_port);
}

DWORD CUdpSocket::PeerIP() const {
  return ntohl(m_dwPeerIP);
}
WORD CUdpSocket::PeerPort() const {
  return ntohs(m_wPeerPort);
}

// ---------------------------------------------------------------------------
// CProbeFigures

void CProbeFigures::SetServer(DWORD ip, WORD port) {
  std::lock_guard l(m_lock);
  m_serverIp = ip;
  m_serverPort = port;
}

bool CProbeFigures::OnDatagram(const BYTE* data, int length, DWORD fromIp, WORD fromPort, DWORD now) {
  if (data == nullptr || length != kUdpProbeBytes || data[0] != kUdpProbeTag) return false;
  DWORD sent = 0;
  // The stamp is in this machine's own byte order, which works because the echo returns the bytes
  // unchanged.
  std::memcpy(&sent, data + 4, 4);
  std::lock_guard l(m_lock);
  if (fromIp != m_serverIp || fromPort != m_serverPort) return false;
  // Unsigned ages: a send time in the future looks older than any limit.
  const DWORD age = now - sent;
  const DWORD cycleAge = now - m_cycleStart;
  // With the cycle begun at 1000 and now 1030, a probe sent at 990 has age 40 against a cycle age
  // of 30: it belongs to the previous cycle and is refused.
  if (age > kMaxAgeMs || age > cycleAge) return false;
  const long long n = m_nReplies;
  // Mean 20 after 3 replies and a new age of 40 give (3 * 20 + 40) / 4 = 25, rounded down. With no
  // replies yet, the first age replaces the old mean.
  m_nMeanRtt = static_cast<int>((n * m_nMeanRtt + static_cast<long long>(age)) / (n + 1));
  m_nReplies = static_cast<int>(n + 1);
  return true;
}

void CProbeFigures::Tick(DWORD now) {
  std::lock_guard l(m_lock);
  // Replies beyond the probes sent (a duplicated datagram) are no negative loss.
  m_nLost = m_nSent > m_nReplies ? m_nSent - m_nReplies : 0;
  if (m_nSent != 0) m_nLossPct = m_nLost * 100 / m_nSent;
  // Zero means no earlier mean, so jitter waits for a second one: 20 and then 26 give 6.
  if (m_nPrevRtt == 0) {
    m_nPrevRtt = m_nMeanRtt;
  } else {
    m_nJitter = std::abs(m_nMeanRtt - m_nPrevRtt);
    m_nPrevRtt = m_nMeanRtt;
  }
  m_nShownRtt = m_nMeanRtt;
  // At three successful sends a tick, 90 is not yet enough; the cycle ends at 93, after its
  // figures have been derived.
  if (m_nSent > kCycleProbes) {
    m_nSent = 0;
    m_nReplies = 0;
    m_cycleStart = now;
  }
}

void CProbeFigures::Reset(DWORD now) {
  std::lock_guard l(m_lock);
  m_nReplies = m_nSent = m_nPrevRtt = m_nJitter = m_nLost = m_nShownRtt = 0;
  m_cycleStart = now;
}

CProbeFigures::Shown CProbeFigures::Get() const {
  std::lock_guard l(m_lock);
  Shown s;
  s.rtt = m_nShownRtt;
  s.jitter = m_nJitter;
  s.lost = m_nLost;
  s.lossPct = m_nLossPct;
  s.sent = m_nSent;
  s.replies = m_nReplies;
  s.meanRtt = m_nMeanRtt;
  return s;
}

// ---------------------------------------------------------------------------
// CUdpProbe

CUdpProbe::CUdpProbe(Clock clock) : m_clock(clock ? std::move(clock) : Clock([] { return ::GetTickCount(); })) {}

CUdpProbe::~CUdpProbe() {
  Stop();
}

bool CUdpProbe::Start(const char* serverAddress, WORD port) {
  Stop();
  auto rx = std::make_shared<Receiver>();
  // Create returns 0 for port 0 even on success, so IsOpen has to tell whether there is a socket.
  rx->socket.Create(0);
  if (!rx->socket.IsOpen()) return false;
  if (!rx->socket.SetPeer(serverAddress, port)) LOG_DEBUG("media server address is no IPv4 address");
  m_figures->SetServer(rx->socket.PeerIP(), port);
  m_figures->Reset(m_clock());
  try {
    // The thread gets its own copies and no pointer to this object, so the probe may be destroyed
    // while the loop is still ending.
    std::thread(ReceiveLoop, rx, m_figures, m_clock).detach();
  } catch (const std::system_error& e) {
    LOG_DEBUG("创建线程失败 %d", e.code().value());
    return false;
  }
  m_rx = std::move(rx);
  return true;
}

void CUdpProbe::ReceiveLoop(std::shared_ptr<Receiver> rx, std::shared_ptr<CProbeFigures> figures,
                            Clock clock) {
  for (;;) {
    rx->socket.Receive(15);
    std::lock_guard lock(rx->gate);
    // Packets still queued are freed with the socket when the last reference to the receiver goes.
    if (!rx->run) return;
    while (CUdpPacket* p = rx->socket.PopPacket()) {
      figures->OnDatagram(p->m_pData, p->m_nLen, p->m_dwIP, p->m_wPort, clock());
      CUdpSocket::FreePacket(p);
    }
  }
}

void CUdpProbe::Stop() {
  if (m_rx) {
    // The gate is held only while replies are counted, never across a wait.
    std::lock_guard lock(m_rx->gate);
    m_rx->run = false;
  }
  // The lock must be released before this: dropping the last reference destroys the mutex. The
  // figures are reset afterwards, when no late reply can reach them.
  m_rx.reset();
  m_figures->Reset(m_clock());
}

void CUdpProbe::Tick() {
  m_figures->Tick(m_clock());
  if (!m_rx) return;
  m_probe[0] = kUdpProbeTag;
  const WORD marker = 116;
  std::memcpy(m_probe + 8, &marker, 2);
  for (int i = 0; i < 3; ++i) {
    const DWORD now = m_clock();
    std::memcpy(m_probe + 4, &now, 4);
    // Only datagrams the system accepted count as sent, so a failed send does not show up as loss.
    if (m_rx->socket.Send(m_probe, kUdpProbeBytes)) m_figures->OnSent();
  }
}
