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
// So the click's handler asks Take(): the second click closes. Under a
// window manager the activation moves before the press reaches us (the
// manager focuses the window, then lets the press through), on a busy
// machine more than the pop-up's 100 ms before: the activation leaving an
// open pop-up for the button's window (or for none) while the pointer is on
// the button counts as that press, until the pointer leaves the button or
// the activation moves to another window.
class PopupAtPress {
 public:
  PopupAtPress() = default;
  PopupAtPress(QAbstractButton* button, std::function<bool()> isOpen);
  // True once per press at which the pop-up was open.
  bool Take();

 private:
  struct State {
    bool open = false;   // open at the last press
    bool taken = false;  // open when the activation came to the button under the pointer
  };
  std::shared_ptr<State> m_state = std::make_shared<State>();
};

}  // namespace kz::roomctl
