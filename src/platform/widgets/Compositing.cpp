#include "platform/widgets/Compositing.h"

#include <xcb/xcb.h>

#include <QBitmap>
#include <QGuiApplication>
#include <QWidget>
#include <cstdlib>

namespace kz::wnd {
namespace {

int g_testAnswer = -1;

// The screen number of DISPLAY (":1.2" is screen 2); 0 when none is given.
int ScreenNumber() {
  const QByteArray display = qgetenv("DISPLAY");
  const int colon = display.lastIndexOf(':');
  const int dot = display.indexOf('.', colon + 1);
  if (colon < 0 || dot < 0) return 0;
  bool ok = false;
  const int n = display.mid(dot + 1).toInt(&ok);
  return ok && n >= 0 ? n : 0;
}

bool SelectionOwned(xcb_connection_t* c) {
  const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(ScreenNumber());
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
  return c == nullptr || SelectionOwned(c);
}

void SetCompositorForTest(int running) {
  g_testAnswer = running;
}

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
  if (shape != w->mask()) w->setMask(shape);
}

}  // namespace kz::wnd
