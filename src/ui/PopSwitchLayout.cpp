/*
 * Computes the places, widths and colours of a pop-up list from plain numbers, with no widget and
 * no stored state. Rows follow each other every 38 unscaled pixels, and the row and separator
 * functions both build on that pitch, so it has to change in both together.
 */
#include "ui/PopSwitchLayout.h"

#include "ui/ControlStateRules.h"

namespace kz::ui {

PopSwitchMode PopSwitchModeRules(int mode) {
  PopSwitchMode m;
  m.alignLeft = mode == 3;
  m.antiAlias = mode == -1;
  m.accentWhenChecked = mode == 4;
  m.report = mode == 3 ? PopSwitchReport::Command : PopSwitchReport::Select;
  return m;
}

// At scale 1, width 200 and mode 0, row 2 runs from x 14 to 187 and from y 87 (11 + 76) to 107.
// Casts cut fractions off.
QRect PopSwitchRowRect(int index, int clientWidth, int mode, double scale) {
  const double s = SafeScale(scale);
  const int left = static_cast<int>((mode == 3 ? 30 : 14) * s);
  const int right = clientWidth - static_cast<int>(13 * s);
  const int top = static_cast<int>(11 * s + 38.0 * index * s);
  const int bottom = static_cast<int>(top + 20 * s);
  return QRect(left, top, right - left, bottom - top);
}

std::vector<QLineF> PopSwitchSeparators(int rowCount, int windowWidth, double scale) {
  std::vector<QLineF> lines;
  if (rowCount < 2) return lines;
  const double s = SafeScale(scale);
  for (int i = 0; i < rowCount - 1; ++i) {
    // At scale 1 the first line is at 39, between row 0, which ends at 31, and row 1, which starts
    // at 49.
    const double y = 39 * s + 38.0 * i * s;
    lines.emplace_back(21 * s, y, windowWidth - 23.2 * s, y);
  }
  return lines;
}

std::vector<PopSwitchBand> PopSwitchBackground(int rowCount, QSize image, QSize window, double scale) {
  std::vector<PopSwitchBand> bands;
  if (image.isEmpty() || window.isEmpty()) return bands;
  const double W = window.width(), H = window.height();
  const double iw = image.width(), ih = image.height();
  if (rowCount == 2) {
    bands.push_back({QRectF(0, 0, iw, ih), QRectF(0, 0, W, H)});
    return bands;
  }
  // The same height b is cut from the image and filled in the window, so the edges are not
  // stretched vertically. At scale 1, a 30 high image in a 100 high window maps 10, 10, 10 to 10,
  // 80, 10.
  const double b = 10 * SafeScale(scale);
  auto add = [&](QRectF src, QRectF dst) {
    if (src.width() > 0 && src.height() > 0 && dst.width() > 0 && dst.height() > 0)
      bands.push_back({src, dst});
  };
  add(QRectF(0, 0, iw, b), QRectF(0, 0, W, b));
  add(QRectF(0, b, iw, ih - 2 * b), QRectF(0, b, W, H - 2 * b));
  add(QRectF(0, ih - b, iw, b), QRectF(0, H - b, W, b));
  return bands;
}

float PopSwitchWidth(const std::vector<float>& captionWidths, double scale) {
  const double s = SafeScale(scale);
  // The least total is 109 at scale 1: 82 for captions plus 27. A caption of 100 gives 105 + 27 =
  // 132.
  float m = static_cast<float>(109 * s - 27 * s);
  for (float w : captionWidths)
    if (w + 5 > m) m = w + 5;
  return m + static_cast<float>(27 * s);
}

PopSwitchBrush PopSwitchEntryBrush(int mode, bool checked, bool enabled, bool hover) {
  // The order decides: a checked entry of mode 4 keeps the accent even when disabled, and a
  // disabled entry ignores hover.
  if (mode == 4 && checked) return PopSwitchBrush::Accent;
  if (!enabled) return PopSwitchBrush::Disabled;
  if (hover) return PopSwitchBrush::Accent;
  return PopSwitchBrush::Text;
}

bool PopSwitchShowsCheckMark(int mode, bool checked) {
  return mode != 4 && checked;
}

QRectF PopSwitchCheckMark(const QRect& row, double scale) {
  const double s = SafeScale(scale);
  return QRectF(5 * s, row.y() + (row.height() - 19 * s) / 2, 20 * s, 15 * s);
}

}  // namespace kz::ui
