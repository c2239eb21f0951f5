// What the settings windows share in building their controls: window units
// turned into pixels at the interface scale, and their drop-down lists.
#pragma once

#include <QRect>

#include "Common/SkinStyle.h"
#include "settings/SettingsModels.h"

class CComboBoxXP;
class QWidget;

namespace kz::settings {

inline int Px(double units) {
  return Scaled(units, g_fExchangePW);
}
inline QRect Px(int x, int y, int w, int h) {
  return QRect(Px(x), Px(y), Px(w), Px(h));
}

// A drop-down list as the settings windows show them: choices only, a white
// list, the line colour as border, the default font; id is its control id.
CComboBoxXP* MakeListCombo(QWidget* parent, int id);

}  // namespace kz::settings
