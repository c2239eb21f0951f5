// Helpers of the toolkit tests for scroll bars, menus, sliders, edits, combo
// boxes and lists: a parent window that records what its controls tell it,
// synthetic mouse and key input, and small test images.
#pragma once

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>
#include <vector>

#include "platform/core/MessageTarget.h"

struct RecordedMessage {
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
};

// A parent window that records every message of the given numbers.
class RecordingParent : public QWidget, public kz::CMessageTarget {
 public:
  explicit RecordingParent(std::initializer_list<UINT> msgs) {
    for (UINT m : msgs)
      OnMessage(m, [this, m](WPARAM w, LPARAM l) -> LRESULT {
        if (onMessage) onMessage(m, w, l);
        messages.push_back({m, w, l});
        return 0;
      });
  }
  std::vector<RecordedMessage> messages;
  std::function<void(UINT, WPARAM, LPARAM)> onMessage;
};

inline void SendMouse(QWidget* w, QEvent::Type type, QPoint pt, Qt::MouseButton button = Qt::LeftButton) {
  const Qt::MouseButtons buttons =
      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
  QMouseEvent e(type, QPointF(pt), QPointF(w->mapToGlobal(pt)),
                type == QEvent::MouseMove ? Qt::NoButton : button, buttons, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

inline bool SendKey(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier,
                    const QString& text = {}) {
  QKeyEvent e(QEvent::KeyPress, key, mods, text);
  QApplication::sendEvent(w, &e);
  return e.isAccepted();
}

// A skin bitmap of 9 x 3 cells of the given edge: each column its own grey,
// rows lighter for hot and darker for pressed, so painting can be checked.
inline QImage MakeScrollSkin(int cell = 15) {
  QImage img(9 * cell, 3 * cell, QImage::Format_RGB32);
  QPainter p(&img);
  for (int col = 0; col < 9; ++col)
    for (int row = 0; row < 3; ++row)
      p.fillRect(col * cell, row * cell, cell, cell, QColor(20 * col + 10, 40 * row, 100));
  return img;
}

inline QImage SolidImage(int w, int h, QColor c) {
  QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
  img.fill(c);
  return img;
}
