// Keeps the screen and the system awake during a meeting: an inhibition over
// the session bus's screen-saver service where a session bus runs, else
// nothing. Released when the object goes (the end of the meeting).
#pragma once

#include <QObject>

namespace kz::app {

class KeepAwake : public QObject {
 public:
  KeepAwake();
  ~KeepAwake() override;
  // Asks for the inhibition when none is held (asynchronous, never blocks).
  void Hold();
  void Release();
  bool IsHeld() const { return m_cookie != 0; }

 private:
  unsigned m_cookie = 0;
  bool m_pending = false;
  bool m_released = false;
};

}  // namespace kz::app
