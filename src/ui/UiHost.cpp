#include "ui/UiHost.h"

#include <QVariant>
#include <QWidget>

namespace kz::ui {

CUiHost& UiHost() {
  static CUiHost host;
  return host;
}

// The property name is shared with the other controls of this library.
void SetControlId(QWidget* control, int id) {
  if (control) control->setProperty("kzControlId", id);
}

int GetControlId(const QWidget* control) {
  return control ? control->property("kzControlId").toInt() : 0;
}

}  // namespace kz::ui
