// Small window helpers shared by the meeting-room controls.
#pragma once

#include <QFont>
#include <QRect>
#include <QString>
#include <functional>
#include <memory>

#include "platform/core/WinTypes.h"

class QAbstractButton;
class QWidget;

namespace kz::roomctl {

// The windows' command message (WM_COMMAND): buttons and menus post their ids with it.
constexpr UINT kCommandMessage = 0x0111;

// The interface speaks English (wider captions).
bool EnglishUi();
// A widget's rectangle in screen coordinates.
QRect ScreenRectOf(const QWidget* w);

// Work area of the monitor that shows w (the primary one when w has none).
QRect WorkAreaOf(const QWidget* w);
// The program's modal message box, top-most, without countdown.
void ShowMessageBox(const QString& title, const QString& text, int type, QWidget* parent);
// The font made smaller (down to minPixel) until text fits width: captions of
// the fixed-size pop-ups stay whole in every language.
QFont FitTextFont(const QFont& base, const QString& text, int width, int minPixel = 9);
// Tests watch the boxes here instead of answering them (null restores boxes).
void SetMessageBoxHook(std::function<void(const QString& title, const QString& text, int type)> hook);

// Whether a button's pop-up was open when the button was pressed. The press
// activates the button's window and so takes the activation from a pop-up
// that hides when it loses it: by the release (a click held some 100 ms, as
// people click) the pop-up may be gone, and the click would open it again.
// So the click's handler asks Take(): the second click closes.
class PopupAtPress {
 public:
  PopupAtPress() = default;
  PopupAtPress(QAbstractButton* button, std::function<bool()> isOpen);
  // True once per press at which the pop-up was open.
  bool Take();

 private:
  std::shared_ptr<bool> m_open = std::make_shared<bool>(false);
};

}  // namespace kz::roomctl
