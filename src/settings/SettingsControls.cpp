/*
 * Builds the drop-down list shared by the settings windows, giving it its control id, list-only
 * mode, colours and font.
 */
#include "settings/SettingsControls.h"

#include "Common/Fonts.h"
#include "ui/ComboBoxXP.h"
#include "ui/UiHost.h"

namespace kz::settings {

CComboBoxXP* MakeListCombo(QWidget* parent, int id) {
  auto* c = new CComboBoxXP(parent);
  kz::ui::SetControlId(c, id);
  c->SetListOnly(true, RGB(255, 255, 255));
  c->SetBorderColor(g_clrLine);
  c->setFont(g_fontDefault);
  return c;
}

}  // namespace kz::settings
