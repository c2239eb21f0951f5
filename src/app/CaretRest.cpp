/*
 * A filter on the whole application restarts a single-shot timer on key presses, mouse presses,
 * input-method events and focus gains. When the timer runs out, the flash time becomes 0. The next
 * such event restores the value saved in the constructor.
 */
#include "app/CaretRest.h"

#include <QEvent>
#include <QGuiApplication>
#include <QStyleHints>

namespace kz::app {

CCaretRest::CCaretRest(QObject* parent) : QObject(parent) {
  m_flashMs = QGuiApplication::styleHints()->cursorFlashTime();
  m_quiet.setSingleShot(true);
  m_quiet.setInterval(kBlinkMs);
  connect(&m_quiet, &QTimer::timeout, this, [this] { Rest(); });
  if (qApp != nullptr) qApp->installEventFilter(this);
  m_quiet.start();
}

CCaretRest::~CCaretRest() {
  if (qApp != nullptr) qApp->removeEventFilter(this);
  if (m_resting) QGuiApplication::styleHints()->setCursorFlashTime(m_flashMs);
}

void CCaretRest::Rest() {
  m_quiet.stop();
  // Where the platform's caret does not blink, m_resting stays false and nothing is restored
  // later.
  if (m_resting || m_flashMs <= 0) return;
  m_resting = true;
  // A flash time of 0 keeps the caret lit and its timer stopped; the edits
  // follow the change at once.
  QGuiApplication::styleHints()->setCursorFlashTime(0);
}

void CCaretRest::Wake() {
  if (m_resting) {
    m_resting = false;
    QGuiApplication::styleHints()->setCursorFlashTime(m_flashMs);
  }
  // Starting a running timer begins its interval again: input after 9 s moves the rest to 19 s.
  m_quiet.start();
}

bool CCaretRest::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::InputMethod:
    case QEvent::FocusIn:
      Wake();
      break;
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace kz::app
