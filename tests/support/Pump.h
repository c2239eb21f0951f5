// Event-loop helper of this test program.
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <functional>

namespace kz::test {

// Runs the event loop until cond holds or a generous limit passes; false when
// the limit passed first.
inline bool PumpUntil(const std::function<bool()>& cond, int limit_ms = 10000) {
  QDeadlineTimer deadline(limit_ms);
  while (!cond()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

}  // namespace kz::test
