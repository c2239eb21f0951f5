// Enter, hover and leave of a widget (the TrackMouseEvent form): the hover
// callback runs once the mouse has rested on the widget for the hover delay,
// at most once per visit; leave runs when the mouse leaves (or the widget
// hides while the mouse is on it).
#pragma once

#include <QObject>
#include <QPoint>
#include <QTimer>
#include <functional>

class QWidget;

namespace kz {

class CHoverTracker : public QObject {
  Q_OBJECT
 public:
  static constexpr int kDefaultHoverDelayMs = 400;

  // Tracks widget (which also owns the tracker).
  explicit CHoverTracker(QWidget* widget, int hoverDelayMs = kDefaultHoverDelayMs);

  std::function<void()> onMouseEnter;
  // Position in widget coordinates.
  std::function<void(QPoint)> onMouseHover;
  std::function<void()> onMouseLeave;

  bool IsInside() const { return m_inside; }
  bool HasHovered() const { return m_hovered; }
  void SetHoverDelay(int ms) { m_delayMs = ms; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Enter(QPoint pos);
  void Leave();

  QWidget* m_widget;
  QTimer m_timer;
  int m_delayMs;
  bool m_inside = false;
  bool m_hovered = false;
  QPoint m_lastPos;
};

}  // namespace kz
