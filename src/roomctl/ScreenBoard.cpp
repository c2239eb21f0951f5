#include "roomctl/ScreenBoard.h"

#include <QCoreApplication>
#include <QMetaObject>

#include "platform/widgets/WndBase.h"

CScreenBoardStandIn::CScreenBoardStandIn(ScreenBoardCallback callback, float scale, int language)
    : m_callback(callback) {
  Record(QStringLiteral("create scale=%1 language=%2").arg(scale).arg(language));
}

void CScreenBoardStandIn::Record(const QString& call) {
  std::lock_guard l(m_lock);
  m_calls << call;
}

QStringList CScreenBoardStandIn::Calls() const {
  std::lock_guard l(m_lock);
  return m_calls;
}

void CScreenBoardStandIn::Show(bool show) {
  m_bShown = show;
  Record(QStringLiteral("show %1").arg(show ? 1 : 0));
}

void CScreenBoardStandIn::SetTarget(HWND32 window, int monitor) {
  Record(QStringLiteral("target %1 %2").arg(window).arg(monitor));
}

void CScreenBoardStandIn::SetButtonRect(const RECT* rc, int index) {
  if (rc == nullptr || index < 1 || index > 4) return;
  {
    std::lock_guard l(m_lock);
    m_rects[index] = *rc;
  }
  Record(QStringLiteral("rect %1 %2,%3,%4,%5").arg(index).arg(rc->left).arg(rc->top).arg(rc->right).arg(rc->bottom));
}

QRect CScreenBoardStandIn::ButtonRect(int index) const {
  if (index < 1 || index > 4) return {};
  std::lock_guard l(m_lock);
  return kz::wnd::ToQRect(m_rects[index]);
}

void CScreenBoardStandIn::Command(signed char command) {
  Record(QStringLiteral("command %1").arg(static_cast<int>(command)));
  if (m_callback == nullptr || QCoreApplication::instance() == nullptr) return;
  const ScreenBoardCallback cb = m_callback;
  QMetaObject::invokeMethod(QCoreApplication::instance(), [cb, command] { cb(command); }, Qt::QueuedConnection);
}

kz::views::IJVScreenBoard* JVScreenBoardCreate(ScreenBoardCallback callback, float scale, int language,
                                              const QFont*) {
  if (callback == nullptr) return nullptr;
  return new CScreenBoardStandIn(callback, scale, language);
}

void JVScreenBoardDestroy(kz::views::IJVScreenBoard* board) {
  delete board;
}
