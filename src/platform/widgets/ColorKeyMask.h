// Colour-keyed window shapes: the pixels of an image that carry the key colour
// are cut out of the window (the setMask form of a colour-keyed layered window).
#pragma once

#include <QBitmap>
#include <QImage>
#include <QRegion>

class QWidget;

#include "platform/core/WinTypes.h"

namespace kz {

// Region of the pixels whose colour differs from key (alpha ignored).
QRegion ColorKeyRegion(const QImage& image, COLORREF key);
// The same as a bitmap mask: set bits mark the pixels that stay visible.
QBitmap ColorKeyMask(const QImage& image, COLORREF key);
// Shapes widget by image (scaled to the widget when sizes differ): key-coloured
// pixels become holes that the window under it shows through.
void ApplyColorKey(QWidget* widget, const QImage& image, COLORREF key);

}  // namespace kz
