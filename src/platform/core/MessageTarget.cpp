#include "platform/core/MessageTarget.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <QTimerEvent>
#include <mutex>
#include <unordered_map>

#include "platform/core/Log.h"
#include "platform/core/SanitizerHints.h"

namespace kz {
namespace {

// Windows raises shorter periods to this minimum; a zero-period Qt timer
// would spin the event loop.
constexpr UINT kMinTimerPeriodMs = 10;

const QEvent::Type kPostedMessageEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

// A posted message; the event owns the payload, so the payload is destroyed
// exactly once whether it is delivered or dropped with its receiver.
class PostedMessageEvent : public QEvent {
 public:
  PostedMessageEvent(UINT msg, WPARAM wParam, LPARAM lParam, std::any payload)
      : QEvent(kPostedMessageEvent), msg(msg), wParam(wParam), lParam(lParam), payload(std::move(payload)) {}
  // Also when Qt drops it undelivered with its receiver.
  ~PostedMessageEvent() override { TakeOverEvent(this); }
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
  std::any payload;
};

// Handle → target. Posting happens under this lock, and a target leaves the
// registry under it before its sink goes away, so a post from another thread
// never reaches a destroyed receiver.
struct Entry {
  CMessageTarget* target;
  QObject* sink;
};
struct Registry {
  std::mutex mutex;
  std::unordered_map<HWND32, Entry> targets;
  HWND32 next = 0x10000;
};

Registry& GetRegistry() {
  static Registry* registry = new Registry;  // outlives static destructors of targets
  return *registry;
}

}  // namespace

class MessageSink : public QObject {
 public:
  explicit MessageSink(CMessageTarget* target) : m_target(target) {}

  bool event(QEvent* e) override {
    TakeOverEvent(e);
    if (e->type() == kPostedMessageEvent) {
      auto* m = static_cast<PostedMessageEvent*>(e);
      m_target->Dispatch(m->msg, m->wParam, m->lParam, m->payload);
      return true;
    }
    return QObject::event(e);
  }

  void timerEvent(QTimerEvent* e) override {
    auto it = m_byQtId.find(e->timerId());
    if (it == m_byQtId.end()) return;
    m_target->OnTimer(it->second);
  }

  // Owner thread only.
  void Set(UINT id, UINT elapse_ms) {
    Kill(id);
    int qtId = startTimer(std::max(elapse_ms, kMinTimerPeriodMs));
    if (qtId == 0) {
      LOG_WARN("timer %u could not be started", id);
      return;
    }
    std::lock_guard<std::mutex> lock(m_timerMutex);
    m_byId[id] = qtId;
    m_byQtId[qtId] = id;
  }

  void Kill(UINT id) {
    int qtId = 0;
    {
      std::lock_guard<std::mutex> lock(m_timerMutex);
      auto it = m_byId.find(id);
      if (it == m_byId.end()) return;
      qtId = it->second;
      m_byId.erase(it);
      m_byQtId.erase(qtId);
    }
    killTimer(qtId);
  }

  bool Active(UINT id) const {
    std::lock_guard<std::mutex> lock(m_timerMutex);
    return m_byId.count(id) != 0;
  }

 private:
  CMessageTarget* m_target;
  mutable std::mutex m_timerMutex;
  std::unordered_map<UINT, int> m_byId;
  std::unordered_map<int, UINT> m_byQtId;
};

CMessageTarget::CMessageTarget() : m_sink(std::make_unique<MessageSink>(this)) {
  Registry& r = GetRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  do {
    ++r.next;
    if (r.next == 0) r.next = 0x10000;
  } while (r.targets.count(r.next));
  m_hWnd = r.next;
  r.targets[m_hWnd] = Entry{this, m_sink.get()};
}

CMessageTarget::~CMessageTarget() {
  {
    Registry& r = GetRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.targets.erase(m_hWnd);
  }
  // Deleting the sink drops its pending messages and their payloads, and its
  // timers.
  m_sink.reset();
}

bool CMessageTarget::PostMessage(UINT msg, WPARAM wParam, LPARAM lParam, std::any payload) {
  return kz::PostMessage(m_hWnd, msg, wParam, lParam, std::move(payload));
}

LRESULT CMessageTarget::SendMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  std::any none;
  return Dispatch(msg, wParam, lParam, none);
}

void CMessageTarget::SetTimer(UINT id, UINT elapse_ms) {
  if (QThread::currentThread() == m_sink->thread()) {
    m_sink->Set(id, elapse_ms);
    return;
  }
  MessageSink* sink = m_sink.get();
  QMetaObject::invokeMethod(
      sink, [sink, id, elapse_ms] { sink->Set(id, elapse_ms); }, Qt::QueuedConnection);
}

void CMessageTarget::KillTimer(UINT id) {
  if (QThread::currentThread() == m_sink->thread()) {
    m_sink->Kill(id);
    return;
  }
  MessageSink* sink = m_sink.get();
  QMetaObject::invokeMethod(
      sink, [sink, id] { sink->Kill(id); }, Qt::QueuedConnection);
}

bool CMessageTarget::IsTimerActive(UINT id) const {
  return m_sink->Active(id);
}

void CMessageTarget::OnMessage(UINT msg, Handler handler) {
  if (!handler) {
    m_handlers.erase(msg);
    return;
  }
  m_handlers[msg] = [h = std::move(handler)](WPARAM w, LPARAM l, std::any&) { return h(w, l); };
}

void CMessageTarget::OnMessage(UINT msg, PayloadHandler handler) {
  if (!handler) {
    m_handlers.erase(msg);
    return;
  }
  m_handlers[msg] = std::move(handler);
}

LRESULT CMessageTarget::Dispatch(UINT msg, WPARAM wParam, LPARAM lParam, std::any& payload) {
  auto it = m_handlers.find(msg);
  if (it == m_handlers.end()) return DefaultMessage(msg, wParam, lParam);
  // A copy, so that a handler may replace itself or destroy its target.
  PayloadHandler handler = it->second;
  return handler(wParam, lParam, payload);
}

bool PostMessage(HWND32 hwnd, UINT msg, WPARAM wParam, LPARAM lParam, std::any payload) {
  Registry& r = GetRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  auto it = r.targets.find(hwnd);
  if (it == r.targets.end()) return false;
  auto* event = new PostedMessageEvent(msg, wParam, lParam, std::move(payload));
  HandOverEvent(event);
  QCoreApplication::postEvent(it->second.sink, event);
  return true;
}

bool IsWindow(HWND32 hwnd) {
  Registry& r = GetRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  return r.targets.count(hwnd) != 0;
}

CMessageTarget* FromHandle(HWND32 hwnd) {
  Registry& r = GetRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  auto it = r.targets.find(hwnd);
  return it == r.targets.end() ? nullptr : it->second.target;
}

}  // namespace kz
