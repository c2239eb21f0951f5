/*
 * Reflects delay probes from a thread of its own. Start binds the socket and launches the loop;
 * Stop clears the run flag, wakes the loop through an eventfd, joins it and only then closes the
 * descriptors.
 */
#include "service/ProbeEcho.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

namespace {
constexpr int kProbeBytes = 128;
constexpr unsigned char kProbeTag = 0xF1;
}  // namespace

CProbeEcho::~CProbeEcho() {
  Stop();
}

bool CProbeEcho::Start(WORD port) {
  // Makes a repeated Start a restart: assigning over a running thread would end the process.
  Stop();
  m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (m_fd < 0) return false;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  socklen_t len = sizeof(a);
  if (::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 ||
      ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    ::close(m_fd);
    m_fd = -1;
    return false;
  }
  m_port = ntohs(a.sin_port);
  m_run = true;
  m_wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  m_thread = std::thread([this] { Run(); });
  return true;
}

void CProbeEcho::Run() {
  // Larger than a probe on purpose: a 128-byte buffer would cut a 200-byte datagram to 128 and let
  // it pass the length check.
  unsigned char buf[2048];
  while (m_run.load()) {
    // Sleeps until a probe or the stop: an idle echo does not wake.
    pollfd p[2] = {{m_fd, POLLIN, 0}, {m_wake, POLLIN, 0}};
    // Without an eventfd the loop wakes every 50 ms to look at the run flag instead.
    if (::poll(p, m_wake >= 0 ? 2 : 1, m_wake >= 0 ? -1 : 50) <= 0 || (p[0].revents & POLLIN) == 0) continue;
    sockaddr_in from{};
    socklen_t fromLen = sizeof(from);
    const ssize_t n =
        ::recvfrom(m_fd, buf, sizeof(buf), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &fromLen);
    if (n < 0) continue;
    if (n != kProbeBytes || buf[0] != kProbeTag) continue;
    ::sendto(m_fd, buf, static_cast<size_t>(n), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&from), fromLen);
  }
}

void CProbeEcho::Stop() {
  m_run = false;
  if (m_wake >= 0) {
    const std::uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(m_wake, &one, sizeof one);
  }
  // Joined before closing, so the loop never polls a descriptor number that has been reused.
  if (m_thread.joinable()) m_thread.join();
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
  if (m_wake >= 0) ::close(m_wake);
  m_wake = -1;
  m_port = 0;
}
