// Geometry and mode rules of the pop-up button list, apart from the window:
// row places, separator lines, the banded background, the measured width and
// how each list mode shows and reports an entry.
#pragma once

#include <QLineF>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <vector>

namespace kz::ui {

// Entry control ids: plain entries and page (open-document) entries.
constexpr int POPSWITCH_ITEM_ID = 0xFFFD;
constexpr int POPSWITCH_PAGE_ID = 0xFFFE;

enum class PopSwitchReport { Command, Select };  // WM_COMMAND or WM_POPSWITCH_SELECT

struct PopSwitchMode {
  bool alignLeft = false;          // captions near (mode 3) or centred
  bool antiAlias = false;          // mode -1 uses plain anti-aliasing, the others grid-fitted text
  bool accentWhenChecked = false;  // mode 4: checked shows as accent caption, no check mark
  PopSwitchReport report = PopSwitchReport::Select;
};
PopSwitchMode PopSwitchModeRules(int mode);

// Row i of the list for a client width.
QRect PopSwitchRowRect(int index, int clientWidth, int mode, double scale);

// Separator lines between rows (rowCount - 1 of them, none below two rows).
std::vector<QLineF> PopSwitchSeparators(int rowCount, int windowWidth, double scale);

// How the background picture is drawn: whole (exactly two rows) or in three
// bands whose top and bottom keep their height. Source rectangles are in
// image pixels; bands that would be empty are left out.
struct PopSwitchBand {
  QRectF source;
  QRectF target;
};
std::vector<PopSwitchBand> PopSwitchBackground(int rowCount, QSize image, QSize window, double scale);

// Width wanted for the list from its captions' measured widths.
float PopSwitchWidth(const std::vector<float>& captionWidths, double scale);

enum class PopSwitchBrush { Text, Accent, Disabled };
PopSwitchBrush PopSwitchEntryBrush(int mode, bool checked, bool enabled, bool hover);
bool PopSwitchShowsCheckMark(int mode, bool checked);
// Place of the check mark beside a row.
QRectF PopSwitchCheckMark(const QRect& row, double scale);

}  // namespace kz::ui
