// Windows that paint their own per-pixel alpha need a compositing manager to
// blend them; without one the X server shows their transparent pixels black.
// Such windows are then cut to the shape of their opaque pixels instead.
#pragma once

#include <QImage>
#include <QRegion>

class QWidget;

namespace kz::wnd {

// Whether translucent windows are blended on this display: true off X11
// (Wayland always composites), else whether the screen's compositing-manager
// selection has an owner.
bool CompositorRunning();
// Tests fix the answer (0 or 1); -1 asks the display again.
void SetCompositorForTest(int running);

// The pixels of a premultiplied surface that are at least half opaque.
QRegion OpaqueRegion(const QImage& surface);
// Shapes w to the opaque pixels of its surface where nothing composites, and
// takes the shape away where something does (the corners then blend).
void ShapeToSurface(QWidget* w, const QImage& surface);

// Marks w's window, and each one the toolkit makes for it later, as one that
// screen grabs leave out of their picture, with the property
// kz::x11::ScreenGrabber looks for. Nothing off X11.
void KeepOutOfScreenGrabs(QWidget* w);

}  // namespace kz::wnd
