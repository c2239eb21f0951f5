// Event-loop helpers of the test programs: a test waits for the event, with
// a limit only to end a test that would hang.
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

// Lets what is posted now (and what that posts) be handled.
inline void ProcessPosted() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

}  // namespace kz::test
