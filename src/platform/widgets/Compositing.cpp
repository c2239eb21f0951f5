/*
 * Finds out whether a compositing manager runs, cuts windows to their opaque pixels where none
 * does, and marks windows to be left out of screen grabs. ShapeToSurface asks CompositorRunning at
 * each call, so a manager that starts or stops is noticed at the next one. Marking works apart
 * from this: an event filter owned by the widget sets an X property on its native window and on
 * later ones.
 */
#include "platform/widgets/Compositing.h"

#include <xcb/xcb.h>

#include <QBitmap>
#include <QEvent>
#include <QGuiApplication>
#include <QPlatformSurfaceEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <cstdlib>

namespace kz::wnd {
namespace {

// Negative means that no test has fixed the answer and the display is asked.
int g_testAnswer = -1;

// The screen number of DISPLAY (":1.2" is screen 2); 0 when none is given.
int ScreenNumber() {
  const QByteArray display = qgetenv("DISPLAY");
  const int colon = display.lastIndexOf(':');
  // The search starts after the last colon, so dots in a host name don't count: "host.lan:0" gives
  // screen 0.
  const int dot = display.indexOf('.', colon + 1);
  if (colon < 0 || dot < 0) return 0;
  bool ok = false;
  const int n = display.mid(dot + 1).toInt(&ok);
  return ok && n >= 0 ? n : 0;
}

bool SelectionOwned(xcb_connection_t* c) {
  const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(ScreenNumber());
  // The 1 is only_if_exists: an unknown name comes back as XCB_ATOM_NONE instead of being created.
  // xcb replies are allocated with malloc, and the caller frees them.
  xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
      c, xcb_intern_atom(c, 1, static_cast<uint16_t>(name.size()), name.constData()), nullptr);
  if (atom == nullptr) return false;
  const xcb_atom_t a = atom->atom;
  std::free(atom);
  // Nobody ever asked for the name: no manager ever took the selection.
  if (a == XCB_ATOM_NONE) return false;
  xcb_get_selection_owner_reply_t* owner =
      xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, a), nullptr);
  if (owner == nullptr) return false;
  const bool owned = owner->owner != XCB_WINDOW_NONE;
  std::free(owner);
  return owned;
}

}  // namespace

bool CompositorRunning() {
  if (g_testAnswer >= 0) return g_testAnswer != 0;
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (app == nullptr || QGuiApplication::platformName() != QLatin1String("xcb")) return true;
  auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t* c = x11 != nullptr ? x11->connection() : nullptr;
  // Without a connection to ask, the answer is yes, which leaves windows unshaped.
  return c == nullptr || SelectionOwned(c);
}

namespace {

void MarkKeptOut(WId id) {
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (app == nullptr || QGuiApplication::platformName() != QLatin1String("xcb")) return;
  auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t* c = x11 != nullptr ? x11->connection() : nullptr;
  if (c == nullptr || id == 0) return;
  // The name kz::x11::kKeptOutOfGrabsProperty; the value says nothing.
  static constexpr char kName[] = "_KZ_KEPT_OUT_OF_GRABS";
  // Asked of the server once and kept for later calls. A failed reply leaves it at XCB_ATOM_NONE,
  // so the next call asks again.
  static xcb_atom_t atom = XCB_ATOM_NONE;
  if (atom == XCB_ATOM_NONE) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof(kName) - 1, kName), nullptr);
    if (reply == nullptr) return;
    atom = reply->atom;
    std::free(reply);
  }
  const uint32_t one = 1;
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(id), atom, XCB_ATOM_CARDINAL, 32, 1,
                      &one);
  // xcb only queues requests; without the flush the mark could wait in the buffer.
  xcb_flush(c);
}

// Marks its widget's window again whenever the toolkit makes it anew: the
// window's platform surface is made again on some changes of the window
// flags, without a new id on the widget's side.
class KeptOutMarker : public QObject {
 public:
  // A child of the widget, so it is deleted along with it.
  explicit KeptOutMarker(QWidget* w) : QObject(w), m_widget(w) {
    w->installEventFilter(this);
    Watch();
  }
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (watched == m_widget && (e->type() == QEvent::WinIdChange || e->type() == QEvent::Show)) {
      // Watch comes first, so that surfaces made later for a new QWindow are seen too. Marking the
      // same window twice only replaces the property with the same value.
      Watch();
      if (m_widget->windowHandle() != nullptr && m_widget->internalWinId() != 0)
        MarkKeptOut(m_widget->windowHandle()->winId());
    } else if (watched == m_window && e->type() == QEvent::PlatformSurface &&
               static_cast<QPlatformSurfaceEvent*>(e)->surfaceEventType() ==
                   QPlatformSurfaceEvent::SurfaceCreated) {
      MarkKeptOut(m_window->winId());
    }
    return false;
  }

 private:
  void Watch() {
    QWindow* window = m_widget->windowHandle();
    if (window == nullptr || window == m_window) return;
    // The filter stays on a former window, but eventFilter compares with m_window and ignores its
    // events. The QPointer turns null when the window is destroyed, so a new one at the same
    // address is still taken up.
    m_window = window;
    window->installEventFilter(this);
  }
  QWidget* m_widget;
  QPointer<QWindow> m_window;
};

}  // namespace

void KeepOutOfScreenGrabs(QWidget* w) {
  // The dynamic property keeps a second call from adding another marker.
  if (w == nullptr || w->property("kzKeptOutOfGrabs").toBool()) return;
  w->setProperty("kzKeptOutOfGrabs", true);
  new KeptOutMarker(w);
  // A window that already exists may send no further event, so it is marked now; otherwise the
  // marker waits for one. internalWinId, unlike winId, does not create a native window just by
  // being asked.
  if (w->windowHandle() != nullptr && w->internalWinId() != 0) MarkKeptOut(w->windowHandle()->winId());
}

void SetCompositorForTest(int running) {
  g_testAnswer = running;
}

// An image without an alpha channel gives its whole rectangle, a null one an empty region.
QRegion OpaqueRegion(const QImage& surface) {
  if (surface.isNull() || !surface.hasAlphaChannel())
    return surface.isNull() ? QRegion() : QRegion(surface.rect());
  // Thresholded at half opacity, without dithering.
  return QRegion(QBitmap::fromImage(surface.createAlphaMask(Qt::ThresholdAlphaDither)));
}

void ShapeToSurface(QWidget* w, const QImage& surface) {
  if (w == nullptr) return;
  if (CompositorRunning()) {
    if (!w->mask().isEmpty()) w->clearMask();
    return;
  }
  const QRegion shape = OpaqueRegion(surface);
  // A surface with nothing opaque yet would hide the window altogether.
  if (shape.isEmpty()) return;
  // An unchanged shape is not set again, which spares the window system needless work when the
  // surface is redrawn.
  if (shape != w->mask()) w->setMask(shape);
}

}  // namespace kz::wnd
