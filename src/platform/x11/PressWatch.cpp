/*
 * Turns raw button presses, read from a separate X connection, into callbacks on the armed
 * watches. Arming a watch enters it in the one shared source, which opens the connection at first
 * need and selects the presses on the root window. When the socket turns readable the queue is
 * emptied, and the armed watches are called. The last watch to disarm ends the selection but
 * leaves the connection open.
 */
#include "platform/x11/PressWatch.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <vector>

#include "platform/core/Log.h"

// Xlib's macros (Status, None, CursorShape...) clash with Qt's names: after Qt.
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

namespace kz::x11 {

// One connection for the whole process, selecting raw presses on the root
// window while at least one watch is armed.
class PressSource {
 public:
  static PressSource& Get() {
    static PressSource source;
    return source;
  }

  void Add(CPressWatch* watch) {
    m_watches.push_back(watch);
    if (m_watches.size() == 1) Select(true);
  }

  void Remove(CPressWatch* watch) {
    std::erase(m_watches, watch);
    if (m_watches.empty()) Select(false);
  }

 private:
  PressSource() = default;

  bool Open() {
    if (m_display != nullptr) return true;
    if (m_failed) return false;
    // Set ahead of the attempts, so that each early return below leaves it set and later calls
    // give up at once; only success clears it.
    m_failed = true;
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return false;
    m_display = XOpenDisplay(nullptr);
    if (m_display == nullptr) {
      LOG_WARN("press watch: no connection to the display");
      return false;
    }
    int event = 0, error = 0, major = 2, minor = 2;
    if (!XQueryExtension(m_display, "XInputExtension", &m_opcode, &event, &error) ||
        XIQueryVersion(m_display, &major, &minor) != Success) {
      LOG_WARN("press watch: the display has no X input extension 2");
      XCloseDisplay(m_display);
      m_display = nullptr;
      return false;
    }
    m_failed = false;
    m_notifier = new QSocketNotifier(ConnectionNumber(m_display), QSocketNotifier::Read);
    QObject::connect(m_notifier, &QSocketNotifier::activated, m_notifier, [this] { Drain(); });
    return true;
  }

  void Select(bool on) {
    if (!Open()) return;
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    if (on) XISetMask(bits, XI_RawButtonPress);
    XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
    // This replaces the connection's earlier selection, so the empty mask of Select(false) stops
    // the events.
    XISelectEvents(m_display, DefaultRootWindow(m_display), &mask, 1);
    XFlush(m_display);
  }

  void Drain() {
    bool pressed = false;
    // Read until Xlib's own queue is empty: events already taken off the socket would not wake the
    // notifier again.
    while (XPending(m_display) > 0) {
      XEvent ev;
      XNextEvent(m_display, &ev);
      if (ev.xcookie.type != GenericEvent || ev.xcookie.extension != m_opcode) continue;
      if (!XGetEventData(m_display, &ev.xcookie)) continue;
      if (ev.xcookie.evtype == XI_RawButtonPress) {
        const auto* raw = static_cast<const XIRawEvent*>(ev.xcookie.data);
        // Button 1 or 8 counts, 5 does not. Several presses in one batch make a single call.
        if (raw->detail < 4 || raw->detail > 7) pressed = true;  // 4 to 7: the wheel
      }
      XFreeEventData(m_display, &ev.xcookie);
    }
    if (!pressed) return;
    // Raw events carry no place on the screen, so the pointer is asked now.
    const QPoint at = QCursor::pos();
    // A watch may disarm or go while the others are told.
    std::vector<QPointer<CPressWatch>> watches(m_watches.begin(), m_watches.end());
    for (const QPointer<CPressWatch>& w : watches)
      if (w && w->m_armed && w->m_onPress) w->m_onPress(at);
  }

  Display* m_display = nullptr;
  QSocketNotifier* m_notifier = nullptr;
  int m_opcode = 0;
  bool m_failed = false;
  std::vector<CPressWatch*> m_watches;
};

CPressWatch::CPressWatch(std::function<void(QPoint)> onPress, QObject* parent)
    : QObject(parent), m_onPress(std::move(onPress)) {}

CPressWatch::~CPressWatch() {
  // Takes the plain pointer out of the source's list before the object goes.
  Arm(false);
}

void CPressWatch::Arm(bool on) {
  // Keeps a watch from being listed twice.
  if (on == m_armed) return;
  m_armed = on;
  if (on)
    PressSource::Get().Add(this);
  else
    PressSource::Get().Remove(this);
}

}  // namespace kz::x11
