/*
 * Climbs from the control's parent upwards, never testing the control itself, and passes the
 * message to the first message target; a null control finds none.
 */
#include "ui/ParentNotify.h"

#include <QWidget>

kz::CMessageTarget* FindParentTarget(const QWidget* control) {
  for (QWidget* w = control ? control->parentWidget() : nullptr; w; w = w->parentWidget()) {
    if (auto* target = dynamic_cast<kz::CMessageTarget*>(w)) return target;
  }
  return nullptr;
}

LRESULT SendToParent(const QWidget* control, UINT msg, WPARAM wParam, LPARAM lParam) {
  kz::CMessageTarget* target = FindParentTarget(control);
  return target ? target->SendMessage(msg, wParam, lParam) : 0;
}
