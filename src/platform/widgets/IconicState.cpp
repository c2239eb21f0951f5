#include "platform/widgets/IconicState.h"

#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QWidget>
#include <cstdlib>
#include <memory>

#include "platform/core/Log.h"

namespace kz::wnd {
namespace {

constexpr uint32_t kNormalState = 1;  // ICCCM WM_STATE

xcb_atom_t Atom(xcb_connection_t* c, const char* name, int length) {
  xcb_intern_atom_reply_t* reply =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(length), name), nullptr);
  if (reply == nullptr) return XCB_ATOM_NONE;
  const xcb_atom_t atom = reply->atom;
  std::free(reply);
  return atom;
}

// The toolkit takes "minimised" from WM_STATE: it reads the property again at
// each new value (not at a deletion) and keeps what it last read. A window the
// program hid while it was iconic keeps "minimised" after the window manager
// has let it go (and deleted its WM_STATE then); told "normal" on the window
// itself, the toolkit forgets it and shows the window as an ordinary one. The
// window manager sets WM_STATE itself when the window is mapped again.
class IconicStateRepair : public QAbstractNativeEventFilter {
 public:
  explicit IconicStateRepair(xcb_connection_t* c) : m_conn(c), m_wmState(Atom(c, "WM_STATE", 8)) {}

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (m_wmState == XCB_ATOM_NONE || type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
    const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
    if (notify->atom != m_wmState || notify->state != XCB_PROPERTY_DELETE) return false;
    const QWidget* w = QWidget::find(static_cast<WId>(notify->window));
    if (!KeepsIconicState(w)) return false;
    LOG_DEBUG("window 0x%x let go while iconified with its owner: made ordinary again", notify->window);
    const uint32_t state[2] = {kNormalState, XCB_WINDOW_NONE};
    xcb_change_property(m_conn, XCB_PROP_MODE_REPLACE, notify->window, m_wmState, m_wmState, 32, 2, state);
    xcb_flush(m_conn);
    return false;
  }

 private:
  // An owned window the program has hidden that the toolkit still takes for
  // minimised: the window manager iconified it with its owner.
  static bool KeepsIconicState(const QWidget* w) {
    return w != nullptr && w->isWindow() && w->parentWidget() != nullptr && w->isHidden() &&
           (w->windowState() & Qt::WindowMinimized);
  }

  xcb_connection_t* m_conn;
  xcb_atom_t m_wmState;
};

}  // namespace

void InstallIconicStateRepair() {
  static std::unique_ptr<IconicStateRepair> repair;
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (repair || app == nullptr || QGuiApplication::platformName() != QLatin1String("xcb")) return;
  auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
  if (x11 == nullptr || x11->connection() == nullptr) return;
  repair = std::make_unique<IconicStateRepair>(x11->connection());
  app->installNativeEventFilter(repair.get());
}

}  // namespace kz::wnd
