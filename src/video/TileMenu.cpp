/*
 * Decides what a tile's right-click menu offers, where it opens and what a snapshot file is
 * called. BuildTileMenu first picks the entries by role, then sets their states from the tile,
 * using AspectOfCommand to find the ratio entry to check. For snapshots, SnapshotBaseName makes a
 * base name from the participant's name and channel, and ChooseSnapshotPath cleans it once more
 * and asks the caller's exists function for a free path. No state is kept between calls.
 */
#include "video/TileMenu.h"

#include <QDir>

#include "Common/ConfigManger.h"

namespace kz::video {

std::vector<TileMenuEntry> BuildTileMenu(const TileMenuRole& role, const TileMenuState& state) {
  std::vector<TileMenuEntry> menu;
  if (role.admin) {
    menu = {{ID_VIDEO_REMOTEPARAM, 1297}, {ID_VIDEO_CAMERACTRL, 1384}, {ID_VIDEO_SNAPSHOT, 1255},
            {ID_VIDEO_RATIO_FILL, 1216},  {ID_VIDEO_RATIO_4_3, 1219},  {ID_VIDEO_RATIO_16_9, 1222}};
  } else {
    if (role.leader) menu.push_back({ID_VIDEO_REMOTEPARAM, 1297});
    menu.push_back({ID_VIDEO_RATIO_FILL, 1216});
    menu.push_back({ID_VIDEO_RATIO_4_3, 1219});
    menu.push_back({ID_VIDEO_RATIO_16_9, 1222});
  }
  const bool shown = state.mediaId != 0;
  // Clears the channel part of the id: media id 1027 is channel 3 of user 1024.
  const WORD owner = static_cast<WORD>(state.mediaId - state.mediaId % 8);
  // An empty tile gives owner 0, which equals the default myUserId, so shown has to be tested as
  // well.
  const bool managed = shown && (owner == role.myUserId || role.admin || role.leader);
  for (TileMenuEntry& e : menu) {
    switch (e.id) {
      case ID_VIDEO_REMOTEPARAM:
        e.enabled = managed;
        break;
      case ID_VIDEO_CAMERACTRL:
        e.enabled = managed;
        e.checked = state.cameraPadOpen;
        break;
      case ID_VIDEO_SNAPSHOT:
        e.enabled = shown;
        break;
      // Only the ratio commands get here, so exactly the entry that matches the tile's aspect is
      // checked.
      default:
        e.enabled = shown;
        e.checked = AspectOfCommand(e.id) == state.aspect;
        break;
    }
  }
  return menu;
}

QString TileMenuCaption(const TileMenuEntry& entry) {
  QString text = GetLangText(static_cast<UINT>(entry.textId));
  if (entry.id == ID_VIDEO_RATIO_16_9) text += QStringLiteral("  ");
  return text;
}

RECT TileMenuPlacement(POINT cursor, int rowCount, const RECT& monitorWork, double s, bool english) {
  // One row counts 45 and each further row 38: six rows at scale 1 are 5 * 38 + 45 = 235 high.
  const int h = static_cast<int>(((rowCount - 1) * 38 + 45) * s);
  RECT rc{};
  rc.top = cursor.y;
  rc.bottom = cursor.y + h;
  if (rc.bottom >= monitorWork.bottom) {
    // Moving up by the full height puts the menu's bottom edge at the cursor.
    rc.top -= h;
    rc.bottom -= h;
  }
  const int shift = static_cast<int>(139 * s);
  const int width = static_cast<int>((english ? 160 : 139) * s);
  rc.left = cursor.x - shift;
  // Adding the shift back puts the left edge at the cursor. With the cursor at x 100, scale 1 and
  // a monitor starting at 0, left is first -39 and then 100.
  if (rc.left <= monitorWork.left) rc.left += shift;
  rc.right = rc.left + width;
  return rc;
}

int AspectOfCommand(int command) {
  switch (command) {
    case ID_VIDEO_RATIO_FILL:
      return 1;
    case ID_VIDEO_RATIO_4_3:
      return 2;
    case ID_VIDEO_RATIO_16_9:
      return 3;
    default:
      return 0;
  }
}

namespace {

// Matches the whole stem in either case: "com7" is reserved, while "COM10" is not, having five
// characters.
bool IsReservedDeviceName(const QString& stem) {
  static const QStringList kNames = {QStringLiteral("CON"), QStringLiteral("PRN"), QStringLiteral("AUX"),
                                     QStringLiteral("NUL")};
  const QString up = stem.toUpper();
  if (kNames.contains(up)) return true;
  if (up.size() == 4 && (up.startsWith(QLatin1String("COM")) || up.startsWith(QLatin1String("LPT"))) &&
      up[3] >= QLatin1Char('1') && up[3] <= QLatin1Char('9'))
    return true;
  return false;
}

}  // namespace

QString SanitizeSnapshotName(const QString& name) {
  constexpr int kMaxChars = 128;
  QString out;
  out.reserve(name.size());
  for (qsizetype i = 0; i < name.size(); ++i) {
    const QChar c = name[i];
    // A complete surrogate pair is one character and is copied whole, so the checks below see just
    // single units.
    if (c.isHighSurrogate() && i + 1 < name.size() && name[i + 1].isLowSurrogate()) {
      out += c;
      out += name[++i];
      continue;
    }
    const char16_t u = c.unicode();
    // Format characters, such as direction marks, are invisible and can make a name display in
    // another order than it is stored.
    const bool control = u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0) || c.category() == QChar::Other_Format;
    const bool reserved = QStringLiteral("/\\:*?\"<>|").contains(c);
    // Lone halves of a surrogate pair are no character of any file system.
    const bool broken = c.isSurrogate();
    out += (control || reserved || broken) ? QLatin1Char('_') : c;
  }
  // No part of the name may climb out of the folder or hide the file.
  while (out.contains(QLatin1String(".."))) out.replace(QLatin1String(".."), QLatin1String("_"));
  while (!out.isEmpty() && (out.front() == QLatin1Char('.') || out.front().isSpace())) out.remove(0, 1);
  // The cut comes before trailing dots and spaces are trimmed, because it can itself leave one at
  // the end.
  if (out.size() > kMaxChars) {
    out.truncate(kMaxChars);
    // The cut may fall inside a surrogate pair; the half left over goes too, leaving 127
    // characters.
    if (out.back().isHighSurrogate()) out.chop(1);
  }
  while (!out.isEmpty() && (out.back() == QLatin1Char('.') || out.back().isSpace())) out.chop(1);
  if (out.isEmpty()) return QStringLiteral("snapshot");
  // Reserved names have at most four characters, so the prefix cannot push the name past the
  // limit.
  if (IsReservedDeviceName(out)) out.prepend(QLatin1Char('_'));
  return out;
}

QString SnapshotBaseName(const QString& userName, WORD mediaId) {
  const int channel = mediaId % 8;
  QString base = SanitizeSnapshotName(userName);
  // Channel 0 keeps the bare name; "Guest" with media id 1026 is channel 2 and becomes "Guest-3".
  if (channel != 0) base += QStringLiteral("-%1").arg(channel + 1);
  return base;
}

QString ChooseSnapshotPath(const QString& folder, const QString& baseName,
                           const std::function<bool(const QString&)>& exists) {
  if (folder.isEmpty()) return {};
  // Trailing separators go; exactly one joins folder and name.
  QString dir = QDir::fromNativeSeparators(folder);
  while (dir.size() > 1 && dir.endsWith(QLatin1Char('/'))) dir.chop(1);
  // The root already ends in its separator, so it gets no second one.
  if (dir != QLatin1String("/")) dir += QLatin1Char('/');
  // Cleaning here, whatever the caller passed, keeps separators in baseName from leading out of
  // the folder.
  const QString base = SanitizeSnapshotName(baseName);
  for (int i = 0; i <= 9999; ++i) {
    const QString candidate = dir + base + (i > 0 ? QStringLiteral("_%1").arg(i) : QString()) + QStringLiteral(".bmp");
    if (!exists(candidate)) return candidate;
  }
  return {};
}

}  // namespace kz::video
