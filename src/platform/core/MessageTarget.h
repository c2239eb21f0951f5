// Window-message style delivery for objects that are not widgets and for
// widgets alike: PostMessage from any thread (the event owns its payload and is
// delivered in posting order on the thread that created the target, normally
// the GUI thread), SendMessage as a direct call on the GUI thread, handlers by
// message number, and timers by id with OnTimer(id).
//
// A target is reached from records and other components through its 32-bit
// handle (GetSafeHwnd); ::PostMessage on a handle whose target is gone does
// nothing and returns false.
#pragma once

#include "platform/core/WinTypes.h"

#include <any>
#include <functional>
#include <map>
#include <memory>

class QObject;

namespace kz {

class MessageSink;

class CMessageTarget {
 public:
  using Handler = std::function<LRESULT(WPARAM, LPARAM)>;
  // Handler that also receives the payload posted with the message.
  using PayloadHandler = std::function<LRESULT(WPARAM, LPARAM, std::any& payload)>;

  CMessageTarget();
  virtual ~CMessageTarget();
  CMessageTarget(const CMessageTarget&) = delete;
  CMessageTarget& operator=(const CMessageTarget&) = delete;

  // Thread-safe. Returns false when the target is being destroyed.
  bool PostMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0, std::any payload = {});
  // Direct call of the handler on the calling thread (use on the owner's thread).
  LRESULT SendMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);

  // Timers by id; SetTimer on a running id restarts it with the new period.
  void SetTimer(UINT id, UINT elapse_ms);
  void KillTimer(UINT id);
  bool IsTimerActive(UINT id) const;

  HWND32 GetSafeHwnd() const { return m_hWnd; }

 protected:
  void OnMessage(UINT msg, Handler handler);
  void OnMessage(UINT msg, PayloadHandler handler);
  virtual void OnTimer(UINT /*id*/) {}
  // Called for a message without a registered handler.
  virtual LRESULT DefaultMessage(UINT /*msg*/, WPARAM, LPARAM) { return 0; }

 private:
  friend class MessageSink;
  LRESULT Dispatch(UINT msg, WPARAM wParam, LPARAM lParam, std::any& payload);

  HWND32 m_hWnd = 0;
  std::map<UINT, PayloadHandler> m_handlers;
  std::unique_ptr<MessageSink> m_sink;
};

// Posts to the target registered under handle; false when none is.
bool PostMessage(HWND32 hwnd, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0, std::any payload = {});
// Whether a live target holds this handle.
bool IsWindow(HWND32 hwnd);
// The target of a handle, or null. Only for use on the target's own thread.
CMessageTarget* FromHandle(HWND32 hwnd);

}  // namespace kz
