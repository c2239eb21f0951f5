#include "app/KeyHookFilter.h"

#include <QCoreApplication>
#include <QKeyEvent>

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
  if (vk != 0) m_pTarget->PostMessage(WM_KEYHOOK_EVENT, type == QEvent::KeyPress ? 1 : 2, vk);
  return false;
}

}  // namespace kz::app
