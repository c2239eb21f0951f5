// Client side of a framed TCP connection to meeting-service. All network I/O
// of the component libraries in a process runs on one library thread; frames
// and the close notice are delivered on that thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/WinTypes.h"

namespace kznet {

class CNetConnection {
 public:
  // type and body of one frame (body without the type field).
  using FrameHandler = std::function<void(WORD type, const BYTE* body, std::size_t size)>;
  // The connection ended without Close() being called first.
  using CloseHandler = std::function<void()>;

  static std::shared_ptr<CNetConnection> Create(FrameHandler onFrame, CloseHandler onClose);
  virtual ~CNetConnection() = default;

  // Blocking connect from a caller thread (never the library thread): 0,
  // CS_ERR_CONNECT or CS_ERR_TIMEOUT. Reading starts on success.
  virtual int Connect(const std::string& host, WORD port, int timeoutMs) = 0;
  // Queues a finished frame; dropped when not connected. Any thread.
  virtual void Send(std::vector<BYTE> frame) = 0;
  // Sends what is queued, then closes. No close notice follows. Any thread.
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;
  virtual std::string Host() const = 0;
  virtual WORD Port() const = 0;
};

// True when called on the library's network thread.
bool OnNetThread();

}  // namespace kznet
