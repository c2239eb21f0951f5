/*
 * Runs framed TCP client connections on a single asio thread. Connect, Send and Close post their
 * work to that thread, which does the reading, writing and closing, so buffers and the write queue
 * need no lock; m_open and m_closed are atomic because callers look at them too. Received bytes go
 * from ReadMore through DeliverFrames to the frame handler, and outgoing frames leave m_writes one
 * at a time. Pending operations hold a shared pointer to their connection, so it must be owned by
 * one, as Create arranges.
 */
#include "components/cs/NetConnection.h"

#ifndef ASIO_STANDALONE
#define ASIO_STANDALONE
#endif
#include <asio.hpp>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

#include "components/cs/CsManager.h"
#include "components/cs/CsProtocol.h"
#include "platform/core/Log.h"

namespace kznet {
namespace {

// The one network thread of the libraries; it lives until the process ends.
class CNetLoop {
 public:
  static CNetLoop& Instance() {
    static CNetLoop loop;
    return loop;
  }
  asio::io_context& Context() { return m_context; }
  bool OnThread() const { return std::this_thread::get_id() == m_thread.get_id(); }

 private:
  // The work guard keeps run() from returning while no operation is pending, as before the first
  // connection.
  CNetLoop() : m_guard(asio::make_work_guard(m_context)) {
    m_thread = std::thread([this] {
      // An exception from a handler comes out of run(); calling it again carries on with the
      // remaining handlers, so one failure does not end the thread for the other connections.
      for (;;) {
        try {
          m_context.run();
          return;
        } catch (const std::exception& e) {
          LOG_WARN("network thread: %s", e.what());
        }
      }
    });
  }
  ~CNetLoop() {
    m_guard.reset();
    m_context.stop();
    if (m_thread.joinable()) m_thread.join();
  }

  asio::io_context m_context;
  // Declared after m_context, since it is initialised from it.
  asio::executor_work_guard<asio::io_context::executor_type> m_guard;
  std::thread m_thread;
};

// m_closed is never cleared, so an object serves one connection; reconnecting takes a new one.
class CConnection final : public CNetConnection, public std::enable_shared_from_this<CConnection> {
 public:
  CConnection(FrameHandler onFrame, CloseHandler onClose)
      : m_socket(CNetLoop::Instance().Context()),
        m_resolver(CNetLoop::Instance().Context()),
        m_onFrame(std::move(onFrame)),
        m_onClose(std::move(onClose)) {}

  // Chains lookup and connect as callbacks and blocks on a promise they fulfil. On the network
  // thread this wait would hold up the very callbacks it waits for.
  int Connect(const std::string& host, WORD port, int timeoutMs) override {
    auto self = shared_from_this();
    auto done = std::make_shared<std::promise<int>>();
    std::future<int> result = done->get_future();
    m_host = host;
    m_port = port;
    asio::post(m_socket.get_executor(), [self, done, host, port] {
      self->m_resolver.async_resolve(
          asio::ip::tcp::v4(), host, std::to_string(port),
          [self, done](const asio::error_code& ec, asio::ip::tcp::resolver::results_type results) {
            // Close() may have run while the lookup was under way; its result is then not used.
            if (ec || self->m_closed) {
              done->set_value(CS_ERR_CONNECT);
              return;
            }
            // Tries the resolved addresses in turn until one accepts.
            asio::async_connect(self->m_socket, results,
                                [self, done](const asio::error_code& ec2, const asio::ip::tcp::endpoint&) {
                                  if (ec2 || self->m_closed) {
                                    done->set_value(CS_ERR_CONNECT);
                                    return;
                                  }
                                  asio::error_code ignored;
                                  // Small frames go out at once instead of being held back to be
                                  // merged; if the option fails, the connection still works.
                                  self->m_socket.set_option(asio::ip::tcp::no_delay(true), ignored);
                                  // Set before the promise, because the caller wakes at set_value
                                  // and may ask IsOpen() straight away.
                                  self->m_open = true;
                                  done->set_value(0);
                                  self->ReadMore();
                                });
          });
    });
    if (result.wait_for(std::chrono::milliseconds(timeoutMs)) != std::future_status::ready) {
      // Close() makes the pending step fail, which fulfils the promise. The value is not used: a
      // connection that got through at the last moment is closed and reported as a timeout as
      // well.
      Close();
      result.wait();
      return CS_ERR_TIMEOUT;
    }
    return result.get();
  }

  void Send(std::vector<BYTE> frame) override {
    auto self = shared_from_this();
    asio::post(m_socket.get_executor(), [self, frame = std::move(frame)]() mutable {
      // Tested on the network thread, in posting order: a frame sent before Close() is still
      // written, one sent after it is dropped.
      if (!self->m_open || self->m_closing) return;
      self->m_writes.push_back(std::move(frame));
      // Only one async_write may run at a time. Size 1 means the queue was empty and nothing is
      // being written; otherwise the running write's completion takes this frame in its turn.
      if (self->m_writes.size() == 1) self->WriteNext();
    });
  }

  void Close() override {
    // Set on the caller's thread, so IsOpen() is false and the close notice is suppressed even
    // before the posted part runs.
    m_closed = true;
    auto self = shared_from_this();
    asio::post(m_socket.get_executor(), [self] {
      self->m_closing = true;
      self->m_resolver.cancel();
      // With frames still queued, WriteNext shuts down after the last one.
      if (self->m_writes.empty()) self->Shutdown();
    });
  }

  bool IsOpen() const override { return m_open && !m_closed; }
  std::string Host() const override { return m_host; }
  WORD Port() const override { return m_port; }

 private:
  // Reads whatever has arrived and hands on every whole frame in it: a burst of
  // small frames (a room's join events) costs one receive call, not two each.
  void ReadMore() {
    if (m_inEnd == m_in.size()) {
      // Room for the rest of the frame at the front, else at least 64 KiB more.
      std::size_t need = kReadChunk;
      if (m_inEnd - m_inBegin >= kzproto::FRAME_HEAD) {
        DWORD len = 0;
        std::memcpy(&len, m_in.data() + m_inBegin, 4);
        // The length has already passed the check in DeliverFrames, which bounds this growth. With
        // len 200000 and 65536 bytes held, the buffer grows to exactly FRAME_HEAD + 200000.
        need = std::max<std::size_t>(need, kzproto::FRAME_HEAD + len - (m_inEnd - m_inBegin));
      }
      m_in.resize(m_inEnd + need);
    }
    auto self = shared_from_this();
    m_socket.async_read_some(asio::buffer(m_in.data() + m_inEnd, m_in.size() - m_inEnd),
                             [self](const asio::error_code& ec, std::size_t got) {
                               // A read cut off by Close() ends here too; Lost then reports
                               // nothing.
                               if (ec) return self->Lost(ec.message().c_str());
                               if (self->m_closed) return;
                               self->m_inEnd += got;
                               if (!self->DeliverFrames()) return;
                               self->ReadMore();
                             });
  }
  // False when the stream is broken or the connection was closed by a handler.
  bool DeliverFrames() {
    while (m_inEnd - m_inBegin >= kzproto::FRAME_HEAD) {
      DWORD len = 0;
      std::memcpy(&len, m_in.data() + m_inBegin, 4);
      // The length counts the two-byte type, so 2 means an empty body. The upper limit keeps a
      // corrupt length from making ReadMore allocate for it.
      if (len < 2 || len > kzproto::MAX_SERVER_BODY) {
        Lost("bad frame length");
        return false;
      }
      if (m_inEnd - m_inBegin < kzproto::FRAME_HEAD + len) break;
      const BYTE* body = m_in.data() + m_inBegin + kzproto::FRAME_HEAD;
      WORD type = 0;
      std::memcpy(&type, body, 2);
      m_inBegin += kzproto::FRAME_HEAD + len;
      // body points into m_in and is valid only during this call; the bytes are moved or
      // overwritten afterwards.
      if (m_onFrame) m_onFrame(type, body + 2, len - 2);
      if (m_closed) return false;
    }
    // Keep the unfinished frame at the front; give back a buffer a big frame grew.
    std::size_t left = m_inEnd - m_inBegin;
    // The two ranges may overlap, hence memmove. With begin 900 and end 1000, 100 bytes move and
    // the next read continues at offset 100.
    if (left && m_inBegin) std::memmove(m_in.data(), m_in.data() + m_inBegin, left);
    m_inBegin = 0;
    m_inEnd = left;
    // The test on left ensures that the unfinished bytes fit into the smaller buffer.
    if (m_in.size() > 4 * kReadChunk && left < kReadChunk) {
      m_in.resize(kReadChunk);
      m_in.shrink_to_fit();
    }
    return true;
  }
  void WriteNext() {
    auto self = shared_from_this();
    // The buffer refers to the front frame, which therefore stays queued until written; push_back
    // on a deque does not move it.
    asio::async_write(m_socket, asio::buffer(m_writes.front()),
                      [self](const asio::error_code& ec, std::size_t) {
                        if (ec) return self->Lost(ec.message().c_str());
                        // A failed read may have closed the socket while this completion was
                        // waiting to run.
                        if (self->m_writes.empty() || !self->m_socket.is_open()) return;
                        self->m_writes.pop_front();
                        if (!self->m_writes.empty())
                          self->WriteNext();
                        else if (self->m_closing)
                          self->Shutdown();
                      });
  }
  void Shutdown() {
    asio::error_code ignored;
    m_socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    m_socket.close(ignored);
    m_open = false;
  }
  void Lost(const char* why) {
    // A read and a write can both fail on one break; the exchange lets only the first of them
    // report it.
    bool wasOpen = m_open.exchange(false);
    Shutdown();
    if (wasOpen && !m_closed) {
      LOG_INFO("connection to %s:%u ended: %s", m_host.c_str(), m_port, why);
      m_closed = true;
      if (m_onClose) m_onClose();
    }
  }

  asio::ip::tcp::socket m_socket;
  asio::ip::tcp::resolver m_resolver;
  FrameHandler m_onFrame;
  CloseHandler m_onClose;
  static constexpr std::size_t kReadChunk = 64 * 1024;
  std::vector<BYTE> m_in;  // received bytes; [m_inBegin, m_inEnd) not yet handed on
  std::size_t m_inBegin = 0;
  std::size_t m_inEnd = 0;
  std::deque<std::vector<BYTE>> m_writes;
  std::atomic<bool> m_open{false};
  std::atomic<bool> m_closed{false};  // Close() called or the end reported
  bool m_closing = false;             // network thread: close once the queue is written
  std::string m_host;
  WORD m_port = 0;
};

}  // namespace

std::shared_ptr<CNetConnection> CNetConnection::Create(FrameHandler onFrame, CloseHandler onClose) {
  return std::make_shared<CConnection>(std::move(onFrame), std::move(onClose));
}

bool OnNetThread() {
  return CNetLoop::Instance().OnThread();
}

}  // namespace kznet
