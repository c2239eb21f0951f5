// In place of a system keyboard hook: an application-wide event filter that
// reports the key presses and releases of this program's windows (and only
// those) to the meeting window as WM_KEYHOOK_EVENT (1 down, 2 up, virtual-key
// code), after the focused widget has had them.
#pragma once

#include <QObject>

namespace kz {
class CMessageTarget;
}

namespace kz::app {

class KeyHookFilter : public QObject {
 public:
  explicit KeyHookFilter(kz::CMessageTarget* target);
  ~KeyHookFilter() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  kz::CMessageTarget* m_pTarget;
  bool m_bEscForPopup = false;  // the Esc being pressed closes a pop-up
};

}  // namespace kz::app
