// The media server's side of the clients' delay probe: a UDP socket on
// 127.0.0.1 that sends every probe datagram (128 bytes, first byte 0xF1)
// back to its sender unchanged. Anything else is dropped, so the echo
// cannot be used to bounce other traffic.
#pragma once

#include <atomic>
#include <thread>

#include "platform/core/WinTypes.h"

class CProbeEcho {
 public:
  CProbeEcho() = default;
  ~CProbeEcho();
  CProbeEcho(const CProbeEcho&) = delete;
  CProbeEcho& operator=(const CProbeEcho&) = delete;

  // Binds UDP 127.0.0.1:port (0 = a free port) and starts the echo thread.
  bool Start(WORD port);
  void Stop();
  WORD Port() const { return m_port; }

 private:
  void Run();
  int m_fd = -1;
  int m_wake = -1;  // eventfd: written by Stop
  WORD m_port = 0;
  std::atomic<bool> m_run{false};
  std::thread m_thread;
};
