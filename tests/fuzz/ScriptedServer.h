// A server that answers one connection with the fuzz input: it accepts, writes
// the bytes, ends its sending side and waits for the client to close.
#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "FuzzCheck.h"
#include "FuzzSocket.h"

namespace kzfuzz {

class ScriptedServer {
 public:
  ScriptedServer() {
    static int listener = -1;
    static uint16_t port = 0;
    if (listener < 0) listener = Listen(port);
    FUZZ_CHECK(listener >= 0);
    m_listener = listener;
    m_port = port;
  }
  uint16_t port() const { return m_port; }

  // Serves the next connection with bytes (on its own thread).
  void Serve(const uint8_t* data, size_t size) {
    m_bytes.assign(data, data + size);
    m_thread = std::thread([this] {
      pollfd p{m_listener, POLLIN, 0};
      if (poll(&p, 1, 10000) != 1) return;
      int fd = accept(m_listener, nullptr, nullptr);
      if (fd < 0) return;
      WriteAll(fd, m_bytes.data(), m_bytes.size());
      shutdown(fd, SHUT_WR);
      DrainUntilClosed(fd, 10000);
      close(fd);
    });
  }
  ~ScriptedServer() {
    if (m_thread.joinable()) m_thread.join();
  }

 private:
  int m_listener = -1;
  uint16_t m_port = 0;
  std::vector<uint8_t> m_bytes;
  std::thread m_thread;
};

}  // namespace kzfuzz
