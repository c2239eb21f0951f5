// Tells of each press of a mouse button anywhere on the display while it is
// armed, whichever window the press goes to: the bare desktop and other
// programs' windows included. A pop-up that closes when the activation
// leaves it needs this where nothing moves the activation (no window
// manager, a click on the desktop). It listens to the X input extension's
// raw events on a connection of its own and takes nothing from the press
// (no grab): the press still reaches its window. Armed only while a pop-up
// is open; nothing runs otherwise. Nothing happens off X11 or without the
// extension.
#pragma once

#include <QObject>
#include <QPoint>
#include <functional>

namespace kz::x11 {

class CPressWatch : public QObject {
  Q_OBJECT
 public:
  // onPress gets the pointer's place on the screen at each press of a
  // button (the wheel excluded).
  explicit CPressWatch(std::function<void(QPoint screenPt)> onPress, QObject* parent = nullptr);
  ~CPressWatch() override;
  void Arm(bool on);
  bool IsArmed() const { return m_armed; }

 private:
  friend class PressSource;
  std::function<void(QPoint)> m_onPress;
  bool m_armed = false;
};

}  // namespace kz::x11
