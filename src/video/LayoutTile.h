// What the layout manager needs of a video tile beyond what the conference
// core sees, and what it needs of the meeting around it. CDlgVideo is the
// tile; the controller-side video object is the site. Tests give fakes.
#pragma once

#include <vector>

#include "platform/core/WinTypes.h"
#include "views/VideoViews.h"

struct ST_SYNC_LAYOUT;

namespace kz::video {

class ILayoutTile;
class ITileMenuHost;

// What a tile asks of whoever placed it (the layout manager).
class ITileHost {
 public:
  virtual ~ITileHost() = default;
  // A double click may enlarge (presenter or administrator, not an
  // administrator during meeting monitoring).
  virtual bool CanEnlarge() = 0;
  // A press may start dragging the tile onto another one (presenter only).
  virtual bool CanDrag() = 0;
  // The tile toggled its enlarged flag.
  virtual void OnTileEnlarge(ILayoutTile* tile, WORD mediaId, int enlarged) = 0;
  // A tile was dragged from one screen point and dropped at another.
  virtual void OnTileDrop(POINT from, POINT to) = 0;
  // A pending next video of a polling tile is given up: its receiver stops,
  // it is queued again and the tile's cell of the layout record is cleared.
  virtual void ReleasePendingVideo(WORD mediaId, int tileIndex) = 0;
  // A tile stopped polling: the video it still shows leaves its cell, or the
  // occupied tiles close the gap it leaves.
  virtual void OnTileStoppedCycling(ILayoutTile* tile, WORD shownId) = 0;
  // A polling tile's next video had its first picture and is now the one it
  // shows: the tile needs that video's renderer and title.
  virtual void OnNextVideoShown(ILayoutTile* tile, WORD mediaId) = 0;
  // What the tile menu needs of the meeting; null: no menu.
  virtual ITileMenuHost* GetMenuHost() = 0;
};

// Window tags of the tiles outside the layout.
constexpr int TILE_FLOATING = 42;
constexpr int TILE_PREVIEW = 43;

class ILayoutTile : public kz::views::IVideoTileView {
 public:
  // Tile index carried as window tag: 0..36 layout tiles, 42 floating, 43 preview.
  virtual int GetWindowTag() const = 0;
  virtual void SetWindowTag(int tag) = 0;
  virtual void SetEnlarged(int enlarged) = 0;
  // Window rectangle in screen coordinates.
  virtual RECT GetWindowRect() const = 0;
  // Current rectangle in the main window's client coordinates (a docked tile).
  virtual RECT GetPlacedRect() const = 0;
  // Moves the window: client coordinates of the main window when docked,
  // screen coordinates when floating.
  virtual void MoveTo(const RECT& rc, bool repaint) = 0;
  virtual void SetPopupMode(bool popup) = 0;
  virtual bool IsVisible() const = 0;
  // Puts the window above its sibling tiles (the picture-in-picture inset).
  virtual void RaiseAboveSiblings() = 0;
  virtual void RepositionOverlays(int unused) = 0;
  virtual void ReapplyAspect() = 0;
  virtual void SetCycling(int cycling) = 0;
  // The id a polling tile switches to once its first picture arrives (0: none).
  virtual WORD GetNextMediaID() const = 0;
  virtual int HasFirstFrame() const = 0;
  virtual void ShowCycleIcon(BOOL show) = 0;
  virtual void ShowNameLabel(BOOL show) = 0;
  virtual void SetNameShown(int shown) = 0;
  virtual void SetNameColor(COLORREF color) = 0;
  virtual void RefreshCycleIcon() = 0;
  virtual void SetTopMost(bool topMost) = 0;
  virtual void SetHost(ITileHost* host) = 0;
};

// The meeting around the layout: presenter, main window, ordered user list,
// receivers. Every call is made on the GUI thread.
class ILayoutSite {
 public:
  virtual ~ILayoutSite() = default;
  // Videos broadcast to the room (the room's receive limit counts them).
  virtual int GetBroadcastVideoCount() = 0;
  // A notice of the language table in the program's message box (never a nested loop).
  virtual void ShowNotice(int textId) = 0;
  virtual WORD GetLeaderID() = 0;
  virtual bool IsLeader() = 0;
  // Publishes the layout record when I am presenter and it changed.
  virtual void SyncWndLayout(BYTE send) = 0;
  // Video display state of a received media id (nonzero = shown).
  virtual void SetVideoState(WORD mediaId, int status) = 0;
  virtual bool IsVideoBroadcast(WORD mediaId) = 0;
  // Opens a media id in the layout (meeting-monitoring refill) / closes it.
  virtual void RecvVideoToLayout(WORD mediaId) = 0;
  virtual void CloseVideoInLayout(WORD mediaId) = 0;
  // Meeting monitoring: the ordered user list and its page cursor.
  virtual void GetUnflagged(std::vector<WORD>& out, int start, int n) = 0;
  virtual int GetOrderCount() = 0;
  virtual int GetMonitorIndex() = 0;
  virtual void SetMonitorIndex(int index) = 0;
  virtual void SetVideoPage(int page) = 0;
  // The enlarged video leaves: the main window ends full video (and docks a
  // floating participant panel).
  virtual void LeaveFullVideo(WORD mediaId) = 0;
  // Full video on / off around the bars of the main window.
  virtual void HideBarsForFullVideo() = 0;
  virtual void ShowBarsAfterFullVideo() = 0;
  // Work area of the monitor nearest the main window, screen coordinates.
  virtual RECT GetMonitorWorkArea() = 0;
  // The main window's floating tile (42) and the device test's preview tile (43), or null.
  virtual ILayoutTile* GetFloatingTile() = 0;
  virtual ILayoutTile* GetPreviewTile() = 0;
  // A swap made another tile the floating one.
  virtual void SetFloatingTile(ILayoutTile* tile) = 0;
  // Presenter or administrator, and what a double click on a tile may do.
  virtual bool IsLeaderOrAdmin() = 0;
  virtual bool IsAdmin() = 0;
  // Invalidates the video area of the main window (client coordinates).
  virtual void InvalidateArea(const RECT& area) = 0;
  // Converts a screen rectangle into the main window's client coordinates.
  virtual RECT ScreenToMain(const RECT& rc) = 0;
  // Posts WM_FULL_VIDEO (media id, enlarged flag) to the main window.
  virtual void PostFullVideo(WORD mediaId, int enlarged) = 0;
  // The document window moved in a data or mixed layout: the control bar
  // lays out its page tab by the cell count.
  virtual void LayoutDocPageTab(int cellCount) = 0;
  // The main window's current layout record (tile n's media id in slot n).
  virtual ST_SYNC_LAYOUT* GetLayoutRecord() = 0;
  // Stops the receiver of a media id and queues it for polling again.
  virtual void StopRecvAndRequeue(WORD mediaId) = 0;
  // A polling tile now shows mediaId (its background receive had its first
  // picture): the id leaves the polling queue, the tile gets its renderer and title.
  virtual void ShowPolledVideo(ILayoutTile* tile, WORD mediaId) = 0;
};

}  // namespace kz::video
