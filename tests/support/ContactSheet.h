// One picture of rendered windows for review: each shot under its caption,
// shots flowing left to right and wrapping into a new row when the next one
// does not fit the sheet's width.
#pragma once

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QString>
#include <algorithm>
#include <initializer_list>
#include <vector>

#include "Common/Fonts.h"

namespace kztest {

struct SheetShot {
  QImage image;
  QString label;
};

// The shots make(language) returns for zh-CN (0) and en (1), in that order,
// each caption led by its language.
template <class Make>
std::vector<SheetShot> InBothLanguages(Make make) {
  std::vector<SheetShot> out;
  for (int lang : {0, 1}) {
    for (auto& s : make(lang)) {
      s.label = (lang == 0 ? "zh-CN: " : "en: ") + s.label;
      out.push_back(s);
    }
  }
  return out;
}

inline QImage ContactSheet(const std::vector<SheetShot>& shots, int width) {
  constexpr int kPad = 14, kLabel = 18;
  const QFontMetrics metrics(g_fontDefault);
  int x = kPad, y = kPad, rowH = 0;
  std::vector<QPoint> at;
  for (const auto& s : shots) {
    // A caption wider than its shot keeps its neighbour off.
    const int w = std::max(s.image.width(), metrics.horizontalAdvance(s.label)),
              h = s.image.height() + kLabel;
    if (x + w > width - kPad) {
      x = kPad;
      y += rowH + kPad;
      rowH = 0;
    }
    at.push_back({x, y});
    x += w + kPad;
    rowH = std::max(rowH, h);
  }
  QImage sheet(width, y + rowH + kPad, QImage::Format_ARGB32_Premultiplied);
  sheet.fill(Qt::white);
  QPainter p(&sheet);
  p.setFont(g_fontDefault);
  p.setPen(QColor(0x33, 0x33, 0x33));
  for (size_t i = 0; i < shots.size(); ++i) {
    p.drawText(at[i] + QPoint(0, 13), shots[i].label);
    p.drawImage(at[i] + QPoint(0, kLabel), shots[i].image);
  }
  return sheet;
}

}  // namespace kztest
