// The choices of the polling settings dialog (polling period and polling tile
// count, or the page-turn period) and what they write to Client.ini. Pure
// functions over the lists the dialog shows.
#pragma once

#include <QString>
#include <QStringList>

namespace kz::video {

// Modes of the settings dialog.
constexpr int CYCLE_SET_POLLING = 1;
constexpr int CYCLE_SET_AUTOPAGE = 2;

// Main-window commands the dialogs start (posted, never called in place).
constexpr unsigned ID_VIDEO_CYCLE_START = 32784;
constexpr unsigned ID_VIDEO_CYCLE_FILTER = 32786;
constexpr unsigned ID_VIDEO_AUTOPAGE_START = 32787;

// Interval list entries of each mode, in the order shown.
QStringList CycleIntervalItems(int mode);
// Index of the entry to select for the stored value (seconds).
int CycleIntervalIndex(int mode, int seconds);
// Tile-count list "1" .. "17" and the entry for a stored count (-1: none).
QStringList CycleCountItems();
int CycleCountIndex(int count);

// The page-turn period in use for a stored value: never below 10 s, so a
// hand-edited Client.ini cannot make the pages race; 15 s when unset.
int PageTurnSeconds(int stored);
// Tiles per monitoring page: at least 1.
int TilesPerPage(int stored);

// What OK stores: the chosen list entries (index -1: nothing chosen, value and key unchanged).
struct CycleChoice {
  int mode = CYCLE_SET_POLLING;
  int intervalIndex = -1;
  int countIndex = -1;
};
// Writes the choice into the application settings and Client.ini (ini may
// be empty: memory only). Returns the polling period in ms to apply, or 0
// when the period did not change (page-turn mode, or no interval chosen).
int SaveCycleChoice(const CycleChoice& choice, const QString& ini);

}  // namespace kz::video
