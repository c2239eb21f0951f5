// Small window helpers shared by the meeting-room controls.
#pragma once

#include <QFont>
#include <QRect>
#include <QString>
#include <functional>
#include <vector>

class QWidget;
class CButtonCheck;
class CKZDialogEx;

namespace kz::roomctl {

// Work area of the monitor that shows w (the primary one when w has none).
QRect WorkAreaOf(const QWidget* w);
// The program's modal message box, top-most, without countdown.
void ShowMessageBox(const QString& title, const QString& text, int type, QWidget* parent);
// The font made smaller (down to minPixel) until text fits width: captions of
// the fixed-size pop-ups stay whole in every language.
QFont FitTextFont(const QFont& base, const QString& text, int width, int minPixel = 9);
// Tests watch the boxes here instead of answering them (null restores boxes).
void SetMessageBoxHook(std::function<void(const QString& title, const QString& text, int type)> hook);

// Entry lists of the layered pop-ups: an entry reporting hover and clicks,
// found by its control id.
CButtonCheck* AddPopEntry(CKZDialogEx* owner, std::vector<CButtonCheck*>& entries, int ctrlId,
                          const QString& caption);
CButtonCheck* FindPopEntry(const std::vector<CButtonCheck*>& entries, int ctrlId);

}  // namespace kz::roomctl
