#include "app/KeyHookFilter.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWindow>

#include "app/KZClientDlg.h"
#include "app/MainWindowRules.h"

namespace kz::app {

KeyHookFilter::KeyHookFilter(kz::CMessageTarget* target) : m_pTarget(target) {
  if (QCoreApplication::instance() != nullptr) QCoreApplication::instance()->installEventFilter(this);
}

KeyHookFilter::~KeyHookFilter() {
  if (QCoreApplication::instance() != nullptr) QCoreApplication::instance()->removeEventFilter(this);
}

bool KeyHookFilter::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  // Every key of the program passes its top-level window first; taking it
  // there sees each key once, whichever widget then gets it.
  if ((type != QEvent::KeyPress && type != QEvent::KeyRelease) || !watched->isWindowType()) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  // X11 repeats a held key as release and press pairs; a held F2 stays held.
  if (key->isAutoRepeat()) return false;
  const int vk = VirtualKeyOf(key->key());
  if (vk == VK_ESCAPE_) {
    // Esc that closes a pop-up menu is the menu's: neither its press nor the
    // release that follows once the menu is gone reaches the window (it
    // would leave full screen too).
    const auto* window = static_cast<const QWindow*>(watched);
    if (type == QEvent::KeyPress)
      m_bEscForPopup = window->type() == Qt::Popup || QApplication::activePopupWidget() != nullptr;
    if (m_bEscForPopup) {
      if (type == QEvent::KeyRelease) m_bEscForPopup = false;
      return false;
    }
  }
  if (vk != 0) m_pTarget->PostMessage(WM_KEYHOOK_EVENT, type == QEvent::KeyPress ? 1 : 2, vk);
  return false;
}

}  // namespace kz::app
