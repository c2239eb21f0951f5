/*
 * Turns stored polling and page-turn settings into list positions, and a confirmed choice back
 * into settings. The index functions must match the order of the lists built here, because the
 * dialog hands back positions only. SaveCycleChoice reads the number out of the chosen label,
 * updates g_AppInfo and, when a path is given, the ini file.
 */
#include "video/CycleSettings.h"

#include <algorithm>

#include "Common/AppInfo.h"
#include "Common/Utility.h"
#include "platform/core/Profile.h"

namespace kz::video {

QStringList CycleIntervalItems(int mode) {
  if (mode == CYCLE_SET_POLLING)
    return {QStringLiteral("10s"), QStringLiteral("20 s"), QStringLiteral("30 s"), QStringLiteral("60 s"),
            QStringLiteral("120 s")};
  return {QStringLiteral("10s"), QStringLiteral("15s"), QStringLiteral("30 s"), QStringLiteral("60 s"),
          QStringLiteral("120 s")};
}

int CycleIntervalIndex(int mode, int seconds) {
  switch (seconds) {
    case 30:
      return 2;
    case 60:
      return 3;
    case 120:
      return 4;
    default:
      break;
  }
  // Only entry 1 differs between the two lists. An unlisted value falls back to the first entry in
  // polling mode and to 15s otherwise, so 45 gives 0 or 1.
  if (mode == CYCLE_SET_POLLING) return seconds == 20 ? 1 : 0;
  return seconds == 10 ? 0 : 1;
}

QStringList CycleCountItems() {
  QStringList items;
  for (int i = 1; i <= 17; ++i) items << QString::number(i);
  return items;
}

int CycleCountIndex(int count) { return count >= 1 && count <= 17 ? count - 1 : -1; }

int PageTurnSeconds(int stored) { return stored < 10 ? 15 : stored; }

int TilesPerPage(int stored) { return std::max(1, stored); }

int SaveCycleChoice(const CycleChoice& choice, const QString& ini) {
  const QStringList intervals = CycleIntervalItems(choice.mode);
  const bool hasInterval = choice.intervalIndex >= 0 && choice.intervalIndex < intervals.size();
  const int seconds = hasInterval ? LeadingNumber(intervals[choice.intervalIndex]) : 0;
  if (choice.mode != CYCLE_SET_POLLING) {
    if (!hasInterval) return 0;
    // The longest entry, 120, fits in a BYTE; one above 255 would be cut here.
    g_AppInfo.bWatchAutoTime = static_cast<BYTE>(seconds);
    if (!ini.isEmpty()) kz::profile::WriteInt(ini, QStringLiteral("appinfo"), QStringLiteral("bWatchAutoTime"), seconds);
    return 0;
  }
  int periodMs = 0;
  if (hasInterval) {
    g_AppInfo.nCycleInterval = seconds;
    // A chosen interval returns its period even when it equals the stored one: 20 gives 20000.
    periodMs = seconds * 1000;
    if (!ini.isEmpty()) kz::profile::WriteInt(ini, QStringLiteral("appinfo"), QStringLiteral("cycleinterval"), seconds);
  }
  const QStringList counts = CycleCountItems();
  if (choice.countIndex >= 0 && choice.countIndex < counts.size()) {
    const int count = LeadingNumber(counts[choice.countIndex]);
    g_AppInfo.nCycleCount = count;
    if (!ini.isEmpty()) kz::profile::WriteInt(ini, QStringLiteral("appinfo"), QStringLiteral("cyclecount"), count);
  }
  return periodMs;
}

}  // namespace kz::video
