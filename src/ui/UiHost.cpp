/*
 * Keeps one process-wide table of hooks and stores small per-window values as dynamic Qt
 * properties, so a plain QWidget can carry them. Setters ignore a null widget; getters return 0
 * for a null widget or an unset property.
 */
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

void SetWindowTag(QWidget* wnd, int tag) {
  if (wnd) wnd->setProperty("kzWindowTag", tag);
}

int GetWindowTag(const QWidget* wnd) {
  return wnd ? wnd->property("kzWindowTag").toInt() : 0;
}

void SetDialogParam(QWidget* wnd, qintptr param) {
  // qlonglong has 64 bits, enough for a pointer on 32-bit and 64-bit builds.
  if (wnd) wnd->setProperty("kzDialogParam", QVariant::fromValue<qlonglong>(param));
}

qintptr GetDialogParam(const QWidget* wnd) {
  return wnd ? static_cast<qintptr>(wnd->property("kzDialogParam").toLongLong()) : 0;
}

}  // namespace kz::ui
