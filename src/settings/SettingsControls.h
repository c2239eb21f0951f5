// What the settings windows share in building their controls: window units
// turned into pixels at the interface scale.
#pragma once

#include <QRect>

#include "Common/SkinStyle.h"
#include "settings/SettingsModels.h"

namespace kz::settings {

inline int Px(double units) {
  return Scaled(units, g_fExchangePW);
}
inline QRect Px(int x, int y, int w, int h) {
  return QRect(Px(x), Px(y), Px(w), Px(h));
}

}  // namespace kz::settings
