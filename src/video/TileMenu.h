// The right-click menu of a video tile, the snapshot file names and the long
// touch that opens the menu: the rules as pure functions, so the tile only
// shows what they decide.
#pragma once

#include <QString>
#include <functional>
#include <vector>

#include "platform/core/WinTypes.h"

namespace kz::video {

// Commands of the tile menu.
constexpr int ID_VIDEO_REMOTEPARAM = 32772;
constexpr int ID_VIDEO_CAMERACTRL = 32774;
constexpr int ID_VIDEO_SNAPSHOT = 32777;
constexpr int ID_VIDEO_RATIO_FILL = 32779;
constexpr int ID_VIDEO_RATIO_4_3 = 32780;
constexpr int ID_VIDEO_RATIO_16_9 = 32781;

// The local user's role as the menu sees it.
struct TileMenuRole {
  bool admin = false;
  bool leader = false;
  WORD myUserId = 0;
};

// The tile as the menu sees it.
struct TileMenuState {
  WORD mediaId = 0;  // 0: empty tile
  int aspect = 1;    // 1 fill, 2 4:3, 3 16:9
  bool cameraPadOpen = false;
};

struct TileMenuEntry {
  int id = 0;
  int textId = 0;
  bool enabled = false;
  bool checked = false;
  bool operator==(const TileMenuEntry&) const = default;
};

// Entries in display order with their enable and check states.
std::vector<TileMenuEntry> BuildTileMenu(const TileMenuRole& role, const TileMenuState& state);

// Caption of an entry (the 16:9 entry ends with two spaces).
QString TileMenuCaption(const TileMenuEntry& entry);

// Where the menu opens for a cursor point: below and to the left of it,
// above when it would pass the monitor's bottom, to the right when it would
// start at or left of the monitor's left edge.
RECT TileMenuPlacement(POINT cursor, int rowCount, const RECT& monitorWork, double s, bool english);

// The aspect mode a ratio command selects (0 for other commands).
int AspectOfCommand(int command);

// Snapshot file names.
// The participant's name made safe as a file name: no path separators, no
// "..", no control or reserved characters, no leading dots or trailing dots
// and spaces, at most 128 characters; an empty result becomes "snapshot".
QString SanitizeSnapshotName(const QString& name);
// Base name of a media id's snapshot: the name, with "-<channel + 1>" for channels other than 0.
QString SnapshotBaseName(const QString& userName, WORD mediaId);
// The first free path folder/base[_i].bmp, i = 0..9999 (no suffix for 0);
// empty when every name exists. The folder keeps only its own path: the
// result always lies directly inside it.
QString ChooseSnapshotPath(const QString& folder, const QString& baseName,
                           const std::function<bool(const QString&)>& exists);

// What the tile menu's commands need of the meeting (the controller's video side).
class ITileMenuHost {
 public:
  virtual ~ITileMenuHost() = default;
  virtual bool HasController() = 0;
  virtual TileMenuRole GetMenuRole() = 0;
  // The device dialog for a participant's camera.
  virtual void OpenRemoteParams(WORD mediaId) = 0;
  // The participant's name; false when the conference has none to give.
  virtual bool GetUserName(WORD userId, QString* name) = 0;
  // One video fills the main window.
  virtual bool IsFullVideo() = 0;
  // Work area of the monitor that holds the main window, screen coordinates.
  virtual RECT GetMenuMonitorArea() = 0;
  // The program's message box, without a nested loop.
  virtual void PopMessage(const QString& title, const QString& text, int type) = 0;
};

// Long touch: a press held at least 1000 ms opens the menu on release.
class CLongTouch {
 public:
  static constexpr qint64 kHoldMs = 1000;
  void Down(qint64 nowMs) { m_downMs = nowMs; m_down = true; }
  // True when the touch that ends now was held long enough.
  bool Up(qint64 nowMs) {
    const bool wasDown = m_down;
    m_down = false;
    return wasDown && nowMs - m_downMs >= kHoldMs;
  }

 private:
  qint64 m_downMs = 0;
  bool m_down = false;
};

}  // namespace kz::video
