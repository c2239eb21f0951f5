#include "roomctl/RoomCtlWidgets.h"

#include <QAbstractButton>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <utility>

#include "Common/ConfigManger.h"
#include "ui/DlgPopMsg.h"

namespace kz::roomctl {

namespace {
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

PopupAtPress::PopupAtPress(QAbstractButton* button, std::function<bool()> isOpen) {
  QObject::connect(button, &QAbstractButton::pressed, button,
                   [open = m_open, isOpen = std::move(isOpen)] { *open = isOpen(); });
}

bool PopupAtPress::Take() {
  return std::exchange(*m_open, false);
}

QFont FitTextFont(const QFont& base, const QString& text, int width, int minPixel) {
  QFont f = base;
  int px = f.pixelSize() > 0 ? f.pixelSize() : QFontInfo(f).pixelSize();
  f.setPixelSize(px);
  while (px > minPixel && QFontMetrics(f).horizontalAdvance(text) > width) f.setPixelSize(--px);
  return f;
}

QRect WorkAreaOf(const QWidget* w) {
  QScreen* screen = w != nullptr ? w->screen() : nullptr;
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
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
