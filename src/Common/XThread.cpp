#include "Common/XThread.h"

#include <unistd.h>

#include <future>
#include <system_error>

#include "platform/core/Log.h"

namespace {

template <typename Proc>
bool StartThread(std::unique_ptr<std::thread>& handle, DWORD& id, Proc proc) {
  if (handle) return true;
  // The id is known only inside the new thread; Start waits for it so that
  // callers see both fields set when it returns, as after thread creation.
  std::promise<DWORD> idPromise;
  std::future<DWORD> idFuture = idPromise.get_future();
  try {
    handle = std::make_unique<std::thread>([proc, p = std::move(idPromise)]() mutable {
      p.set_value(static_cast<DWORD>(gettid()));
      proc();
    });
  } catch (const std::system_error& e) {
    LOG_WARN("thread creation failed: %s", e.what());
    handle.reset();
    return false;
  }
  id = idFuture.get();
  return true;
}

void JoinThread(std::unique_ptr<std::thread>& handle, DWORD& id) {
  if (handle) {
    if (handle->get_id() == std::this_thread::get_id()) {
      // A thread cannot join itself; it ends on its own after returning.
      handle->detach();
    } else if (handle->joinable()) {
      handle->join();
    }
    handle.reset();
  }
  id = 0;
}

void JoinAtDestruction(std::unique_ptr<std::thread>& handle, DWORD& id) {
  if (handle) {
    LOG_WARN("thread %u still there when its object is destroyed; joining it", id);
    JoinThread(handle, id);
  }
}

}  // namespace

XThread::~XThread() {
  JoinAtDestruction(m_hThread, m_dwThreadID);
}

bool XThread::Start() {
  return StartThread(m_hThread, m_dwThreadID, [this] { ThreadProc(); });
}

void XThread::WaitForExit() {
  JoinThread(m_hThread, m_dwThreadID);
}

CThread2::~CThread2() {
  JoinAtDestruction(m_hThread, m_dwThreadID);
}

bool CThread2::Start() {
  return StartThread(m_hThread, m_dwThreadID, [this] { ThreadProc2(); });
}

void CThread2::WaitForExit() {
  JoinThread(m_hThread, m_dwThreadID);
}
