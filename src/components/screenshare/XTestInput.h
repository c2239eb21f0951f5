// Input injection on the sharer's X11 display with XTest: keys through a
// virtual-key to keysym table, pointer moves, buttons and the wheel. One
// object per thread (it owns its display connection).
#pragma once

#include <QPoint>
#include <memory>

#include "platform/core/WinTypes.h"

namespace kz::screenshare {

// The X keysym of a virtual-key code; 0 for a code without one.
unsigned long VirtualKeyToKeysym(int vk);

class XTestInput {
 public:
  XTestInput();
  ~XTestInput();
  XTestInput(const XTestInput&) = delete;
  XTestInput& operator=(const XTestInput&) = delete;

  bool IsOpen() const;
  // false for a key without a keysym or a display without XTest.
  bool Key(int vk, bool down);
  void MoveTo(QPoint rootPoint);
  // button 1 left, 3 right.
  void Button(int button, bool down);
  void Wheel(bool forward);

 private:
  struct Impl;
  std::unique_ptr<Impl> m;
};

}  // namespace kz::screenshare
