/*
 * Turns a widget's events into enter, hover and leave callbacks. Entering starts a single-shot
 * timer, movement beyond the slop restarts it, and its timeout reports the hover. The filter
 * returns false throughout, so the widget still receives its events.
 */
#include "platform/widgets/HoverTracker.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>

namespace kz {
namespace {

// The mouse counts as resting while it stays this close to where it stopped.
constexpr int kHoverSlopPx = 4;

}  // namespace

CHoverTracker::CHoverTracker(QWidget* widget, int hoverDelayMs)
    : QObject(widget), m_widget(widget), m_delayMs(hoverDelayMs) {
  m_timer.setSingleShot(true);
  connect(&m_timer, &QTimer::timeout, this, [this] {
    if (!m_inside || m_hovered) return;
    m_hovered = true;
    if (onMouseHover) onMouseHover(m_lastPos);
  });
  // Without tracking, moves arrive only while a button is held, and they could not restart the
  // timer.
  widget->setMouseTracking(true);
  widget->installEventFilter(this);
}

void CHoverTracker::Enter(QPoint pos) {
  m_inside = true;
  m_hovered = false;
  m_lastPos = pos;
  m_timer.start(m_delayMs);
  if (onMouseEnter) onMouseEnter();
}

void CHoverTracker::Leave() {
  m_timer.stop();
  // Hide and Leave can both come for one visit; the second finds m_inside false and reports
  // nothing.
  if (!m_inside) return;
  m_inside = false;
  m_hovered = false;
  if (onMouseLeave) onMouseLeave();
}

bool CHoverTracker::eventFilter(QObject* watched, QEvent* event) {
  if (watched != m_widget) return false;
  switch (event->type()) {
    case QEvent::Enter:
      if (!m_inside) Enter(static_cast<QEnterEvent*>(event)->position().toPoint());
      break;
    case QEvent::MouseMove: {
      const QPoint pos = static_cast<QMouseEvent*>(event)->position().toPoint();
      if (!m_inside) {
        // Shown under a resting mouse: no Enter came.
        Enter(pos);
      } else if (!m_hovered && (pos - m_lastPos).manhattanLength() > kHoverSlopPx) {
        // The reference point moves only here, so slow drift adds up: from (10, 10), a move to
        // (12, 12) is 4 and lets the timer run, while (13, 12) is 5 and restarts it.
        m_lastPos = pos;
        m_timer.start(m_delayMs);
      }
      break;
    }
    case QEvent::Leave:
    case QEvent::Hide:
      Leave();
      break;
    default:
      break;
  }
  return false;
}

}  // namespace kz
