// Shapes of X11 windows (the SHAPE extension) for a see-through window where
// nothing composites: the visible part is only what it draws, and an
// invisible window beneath takes the pointer over the rest. The calls go
// through the display connection of the caller (the GUI's), so they keep
// their order with the toolkit's own requests on its windows.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QPoint>
#include <QRect>
#include <functional>
#include <vector>

typedef struct _XDisplay Display;

namespace kz::x11 {

// Whether the display's server has the SHAPE extension (input shapes too).
bool HasShape(Display* display);

enum class ShapeKind { Visible, Input };
// Sets a window's shape to rects (window coordinates), or adds them to it.
void SetWindowShape(Display* display, unsigned long window, ShapeKind kind, const std::vector<QRect>& rects,
                    bool add = false);

// An input-only window over an area: it is never seen, and the left button's
// presses, drags and releases on it are handed on in root coordinates. Its
// events arrive on the GUI's connection, so the object filters them out of
// the toolkit's stream on the GUI thread.
class PointerCatcher : public QAbstractNativeEventFilter {
 public:
  enum Action { PRESS, MOVE, RELEASE };
  PointerCatcher(Display* display, std::function<void(Action, QPoint)> handler);
  ~PointerCatcher() override;
  PointerCatcher(const PointerCatcher&) = delete;
  PointerCatcher& operator=(const PointerCatcher&) = delete;

  // Covers area (root coordinates) right below the window above, taking the
  // pointer only on input (coordinates of the area).
  void Show(const QRect& area, unsigned long above, const std::vector<QRect>& input);
  void SetInput(const std::vector<QRect>& input);
  void Hide();
  unsigned long Window() const { return m_window; }

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;

 private:
  Display* m_display;
  std::function<void(Action, QPoint)> m_handler;
  unsigned long m_window = 0;
  unsigned long m_cursor = 0;
};

}  // namespace kz::x11
