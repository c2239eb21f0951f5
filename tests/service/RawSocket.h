// Raw bytes to the service, for frames the client libraries never send.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "ServiceTestUtil.h"
#include "components/FrameSocket.h"
#include "components/cs/CsProtocol.h"
#include "components/ds/DsManager.h"

namespace kztest {

using namespace kzproto;

// A plain TCP socket to the service, for frames the libraries never send.
class RawSocket {
 public:
  // from: the local address to connect from (another loopback address); null: any.
  explicit RawSocket(WORD port, int receiveBuffer = 0, const char* from = nullptr) {
    m_fd = socket(AF_INET, SOCK_STREAM, 0);
    if (receiveBuffer) setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof(receiveBuffer));
    if (from) {
      sockaddr_in local{};
      local.sin_family = AF_INET;
      inet_pton(AF_INET, from, &local.sin_addr);
      if (bind(m_fd, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0) return;
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    m_connected = connect(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
  }
  ~RawSocket() { close(m_fd); }
  bool connected() const { return m_connected; }
  int fd() const { return m_fd; }
  bool Write(const std::vector<BYTE>& bytes) {
    return send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
  }
  // Reads what arrives until the peer closes (true) or kWaitMs pass (false).
  bool ReadUntilClosed(std::vector<BYTE>* got = nullptr, int waitMs = kWaitMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (std::chrono::steady_clock::now() < end) {
      pollfd p{m_fd, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      BYTE buf[4096];
      ssize_t n = recv(m_fd, buf, sizeof(buf), 0);
      if (n <= 0) return true;
      if (got) got->insert(got->end(), buf, buf + n);
    }
    return false;
  }
  // Reads one whole frame (type and body).
  bool ReadFrame(WORD& type, std::vector<BYTE>& body) {
    return kzframes::ReadFrame(m_fd, type, body, kWaitMs);
  }
  // The next frame of that type, skipping the others.
  bool Next(WORD want, std::vector<BYTE>& body) {
    WORD type = 0;
    while (ReadFrame(type, body))
      if (type == want) return true;
    return false;
  }

 private:
  int m_fd = -1;
  bool m_connected = false;
};

inline std::vector<BYTE> RawFrame(DWORD length, WORD type, const std::vector<BYTE>& body) {
  std::vector<BYTE> f(6);
  std::memcpy(f.data(), &length, 4);
  std::memcpy(f.data() + 4, &type, 2);
  f.insert(f.end(), body.begin(), body.end());
  return f;
}
inline std::vector<BYTE> Frame(WORD type, const std::vector<BYTE>& body) {
  return RawFrame(static_cast<DWORD>(body.size() + 2), type, body);
}
inline std::vector<BYTE> Le16(WORD v) {
  return {static_cast<BYTE>(v & 0xFF), static_cast<BYTE>(v >> 8)};
}
inline std::vector<BYTE> Cat(std::initializer_list<std::vector<BYTE>> parts) {
  std::vector<BYTE> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
inline std::vector<BYTE> Text(const std::string& s) {
  return Cat({Le16(static_cast<WORD>(s.size())), std::vector<BYTE>(s.begin(), s.end())});
}

// The login data a listing of the room by number gives (bound rooms).
inline std::string BoundToken(WORD port, DWORD room) {
  RawSocket s(port);
  CFrameWriter w(C_DS_ROOMS);
  w.U32(room).Str("nick", MAX_NAME).Str("", MAX_DIGEST).U8(CS_LOGIN_NUMBER);
  std::vector<BYTE> body;
  if (!s.Write(w.Finish()) || !s.Next(S_DS_ROOMS, body)) return {};
  CFrameReader r(body.data(), body.size());
  ST_CONF_ROOM c;
  if (r.I32() != 0 || r.U16() != 1 || !r.Record(c)) return {};
  return c.szBoundPassword;
}

}  // namespace kztest
