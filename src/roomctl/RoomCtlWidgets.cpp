/*
 * Gathers what the room's small windows share: rectangles in screen coordinates, caption fitting,
 * a message box that a hook can replace, and the memory of whether a button's pop-up was open when
 * it was pressed. Only the hook and PopupAtPress keep state between calls. The constructor of
 * PopupAtPress wires the button's press, the application's focus changes and the pointer leaving
 * to one shared State; Take() reads and clears that state when the click is handled.
 */
#include "roomctl/RoomCtlWidgets.h"

#include <QAbstractButton>
#include <QCursor>
#include <QEvent>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <utility>

#include "Common/ConfigManger.h"
#include "ui/DlgPopMsg.h"

namespace kz::roomctl {

namespace {
// Built at first use, so setting or reading the hook does not depend on the order in which static
// objects are initialised.
std::function<void(const QString&, const QString&, int)>& Hook() {
  static std::function<void(const QString&, const QString&, int)> hook;
  return hook;
}
}  // namespace

bool EnglishUi() {
  return g_ConfigManger.GetLanguage() == 1;
}

QRect ScreenRectOf(const QWidget* w) {
  return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

namespace {
// Forgets an activation taken for a press once the pointer leaves the button.
class LeaveWatch : public QObject {
 public:
  // The button becomes the parent and deletes the filter with itself, so nobody has to keep the
  // pointer.
  LeaveWatch(QAbstractButton* button, std::function<void()> onLeave)
      : QObject(button), m_onLeave(std::move(onLeave)) {
    button->installEventFilter(this);
  }
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() == QEvent::Leave) m_onLeave();
    return QObject::eventFilter(watched, e);
  }

 private:
  std::function<void()> m_onLeave;
};
}  // namespace

// The handlers hold the shared State rather than this object, so a PopupAtPress may be copied,
// assigned over a default one or destroyed while the button lives on.
PopupAtPress::PopupAtPress(QAbstractButton* button, std::function<bool()> isOpen) {
  QObject::connect(button, &QAbstractButton::pressed, button,
                   [state = m_state, open = isOpen] { state->open = open(); });
  // The activation may also pass through none (a window manager that
  // focuses the root first): that counts as well while the pop-up is open.
  // It moving on to another window of ours forgets it.
  QObject::connect(
      qGuiApp, &QGuiApplication::focusWindowChanged, button,
      [state = m_state, open = std::move(isOpen), b = QPointer<QAbstractButton>(button)](QWindow* now) {
        if (b == nullptr) return;
        if (now != nullptr && now != b->window()->windowHandle()) {
          state->taken = false;
          return;
        }
        // A button already down has had its answer recorded by the pressed handler, so only an
        // activation arriving before the press counts here.
        if (open() && !b->isDown() && ScreenRectOf(b).contains(QCursor::pos(b->screen())))
          state->taken = true;
      });
  new LeaveWatch(button, [state = m_state] { state->taken = false; });
}

bool PopupAtPress::Take() {
  // Both flags are read before the reset; a second call for the same press returns false.
  const bool was = m_state->open || m_state->taken;
  *m_state = State{};
  return was;
}

QFont FitTextFont(const QFont& base, const QString& text, int width, int minPixel) {
  QFont f = base;
  // A font sized in points reports pixelSize() as -1; QFontInfo then gives the size in use, so the
  // loop has a pixel count to lower.
  int px = f.pixelSize() > 0 ? f.pixelSize() : QFontInfo(f).pixelSize();
  f.setPixelSize(px);
  while (px > minPixel && QFontMetrics(f).horizontalAdvance(text) > width) f.setPixelSize(--px);
  // At minPixel the text may still be wider than width. A base font already smaller than minPixel
  // keeps its size.
  return f;
}

QRect WorkAreaOf(const QWidget* w) {
  QScreen* screen = w != nullptr ? w->screen() : nullptr;
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  // With no screen at all, callers still get a non-empty rectangle to place windows in.
  return screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
}

void ShowMessageBox(const QString& title, const QString& text, int type, QWidget* parent) {
  if (Hook()) {
    Hook()(title, text, type);
    return;
  }
  CDlgPopMsg box(title, text, 0, type, parent, true);
  box.DoModal();
}

void SetMessageBoxHook(std::function<void(const QString&, const QString&, int)> hook) {
  Hook() = std::move(hook);
}

}  // namespace kz::roomctl
