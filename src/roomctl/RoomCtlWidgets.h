// Small window helpers shared by the meeting-room controls.
#pragma once

#include <QFont>
#include <QRect>
#include <QString>
#include <functional>

#include "platform/core/WinTypes.h"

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

}  // namespace kz::roomctl
