// Reading whole frames from a plain socket, for tests that play one side of a
// connection with raw bytes.
#pragma once

#include <poll.h>
#include <sys/socket.h>

#include <cstring>
#include <vector>

#include "platform/core/WinTypes.h"

namespace kzframes {

// Reads exactly n bytes; false when the peer closes or waitMs pass with
// nothing to read.
inline bool ReadExact(int fd, BYTE* p, std::size_t n, int waitMs) {
  while (n) {
    pollfd pf{fd, POLLIN, 0};
    if (poll(&pf, 1, waitMs) <= 0) return false;
    ssize_t got = recv(fd, p, n, 0);
    if (got <= 0) return false;
    p += got;
    n -= static_cast<std::size_t>(got);
  }
  return true;
}

// Reads one whole frame (u32 length, then the type and the body).
inline bool ReadFrame(int fd, WORD& type, std::vector<BYTE>& body, int waitMs) {
  BYTE head[4];
  if (!ReadExact(fd, head, 4, waitMs)) return false;
  DWORD len = 0;
  std::memcpy(&len, head, 4);
  std::vector<BYTE> all(len);
  if (len < 2 || !ReadExact(fd, all.data(), len, waitMs)) return false;
  std::memcpy(&type, all.data(), 2);
  body.assign(all.begin() + 2, all.end());
  return true;
}

}  // namespace kzframes
