// What the conference core uses of the main meeting window (CKZClientDlg) and
// its child windows. The window exists per meeting; the controller reaches it
// and everything in it through this interface and tests every pointer.
#pragma once

#include <QString>
#include <functional>

#include "platform/core/WinTypes.h"

struct ST_SYNC_LAYOUT;
class QWidget;

namespace kz::views {

class IVideoTileView;
class ILayoutManagerView;
class IVoiceIncentiveView;
class IControlBarView;
class IStatusBarView;
class IFullDockView;
class IHouselampView;
class INetQualityStatView;
class IUserListView;
class IUserTreeView;
class IChatGroupView;
class IScreenShareSetView;
class IScreenPlayView;
class IMediaPlayView;
class IFileListView;
class IDocFrameView;
class IToolBoxView;
class IDeviceDialogView;
class IDeviceTestView;
class IPopClapWnd;

class IMainWindowView {
 public:
  virtual ~IMainWindowView() = default;

  // Operations of the main window.
  virtual void ApplyFullScreenLayout(int fullScreen) = 0;
  virtual void DismissMeeting() = 0;
  virtual int FindSavedTileIndex(WORD mediaId) = 0;
  virtual int GetBroadcastVideoCount() = 0;
  virtual int IsVideoBroadcast(WORD mediaId) = 0;
  virtual void LoadUserList() = 0;
  virtual void OnPushToTalkEnd(WPARAM wParam, LPARAM lParam) = 0;
  virtual void RecalcLayout(bool repaint) = 0;
  virtual void ReloadAllTexts() = 0;
  // Writes the media id of every tile that does not poll into the record's cells.
  virtual void SaveLayoutMediaIds(ST_SYNC_LAYOUT* record) = 0;
  virtual void SetPushToTalk(bool on) = 0;
  virtual void SetRemovedDeviceTimer(BYTE on) = 0;
  virtual void SetScreenViewFull(BOOL full) = 0;
  virtual void ShowFullVideo(WORD mediaId, bool enter) = 0;
  // A tile takes the whole monitor: the full-screen bar, the control bar, the
  // status bar and the participant panel (with its trees' pop-ups) leave it.
  virtual void HideBarsForFullVideo() = 0;
  // The enlarged tile is back in the layout: in full screen the pull tab and
  // the full-screen bar come back where they were hidden.
  virtual void ShowBarsAfterFullVideo() = 0;
  virtual void ShowToast(const QString& text) = 0;
  virtual void StartMediaShare() = 0;
  virtual void StartScreenShare() = 0;
  virtual void StopMediaPlay() = 0;
  virtual void SwitchWinMode(BYTE mode, int flag) = 0;
  virtual void ToggleOnlineRecord() = 0;
  virtual void UpdateFullScreenBar(int fullScreen) = 0;
  // Main display mode of the window (given to the control bar at the start of work).
  virtual BYTE GetMainMode() = 0;
  // showCmd of the window placement; IsMinimized for SW_SHOWMINIMIZED.
  virtual int GetMainShowCmd() = 0;
  virtual bool IsMinimized() = 0;
  // The window is in full screen (g_bFullScreen).
  virtual bool IsFullScreen() = 0;
  // Starts one of the window's own timers (TIMER_SHOWDLG_LOCALUP,
  // TIMER_NET_STATISTICS...); the window handles its ticks.
  virtual void SetTimer(UINT id, UINT elapse_ms) = 0;

  // Slide-in tip of the window's tips manager.
  virtual void ShowTips(const QString& text) = 0;
  // Message box of the program (title, text, countdown seconds, type). The box
  // is shown without a nested loop; onClosed runs on the GUI thread with the
  // answer once it has closed (by the user or the countdown).
  virtual void PopMsg(const QString& title, const QString& text, int countdownSec, int type,
                      std::function<void(int)> onClosed) = 0;
  // The conference connection is gone (the pump reported it): the window runs
  // the rest of its connection-lost step (tiles, document view, statistics,
  // reconnection dialog, WM_RECONNECT).
  virtual void OnConnectionLost() = 0;
  // WM_CLOSE posted to the window; with the controller's exit flag set it
  // closes without asking.
  virtual void PostClose() = 0;

  // Desktop sharing: the screen nearest the window (index + 1; 0 unknown), the
  // window shown again (after a share hid it), restored maximised when it is
  // minimised, and the modeless box asking the local user whether requester
  // may control his desktop (its answer comes back through
  // XMainFrame::AnswerControlRequest).
  virtual int GetNearestMonitor() = 0;
  virtual void ShowMainWindow() = 0;
  virtual void RestoreIfMinimized() = 0;
  virtual void ShowControlRequest(const QString& title, const QString& text, WORD requester) = 0;

  // Child windows; each may be null.
  virtual IControlBarView* GetControlBar() = 0;
  virtual IStatusBarView* GetStatusBar() = 0;
  virtual IFullDockView* GetFullDock() = 0;
  virtual IUserListView* GetUserList() = 0;
  virtual IUserTreeView* GetUserTree() = 0;
  virtual IFileListView* GetFileList() = 0;
  virtual ILayoutManagerView* GetLayoutManager() = 0;
  virtual IVideoTileView* GetExtraVideo() = 0;
  // A swap with the floating tile hands the floating role to another tile
  // window; the one that created a tile still destroys it.
  virtual void SetExtraVideo(IVideoTileView* tile) = 0;
  virtual IVoiceIncentiveView* GetVoiceIncentive() = 0;
  virtual IScreenShareSetView* GetScreenShareSet() = 0;
  virtual IScreenPlayView* GetScreenPlayDlg() = 0;
  virtual IMediaPlayView* GetMediaPlayDlg() = 0;
  virtual INetQualityStatView* GetNetQualityStat() = 0;
  virtual IDeviceTestView* GetDeviceTest() = 0;
  // Created hidden on first use.
  virtual IHouselampView* GetHouselampDlg() = 0;
  virtual IChatGroupView* GetChatGroupDlg() = 0;
  virtual IDeviceDialogView* GetDeviceDlg() = 0;
  virtual IDocFrameView* GetDocFrameDlg() = 0;
  virtual IToolBoxView* GetToolBoxDlg() = 0;
  // A meeting-sounds pop-up for the chat panel (parent: the chat panel); the
  // caller owns it. Null where the window makes none.
  virtual IPopClapWnd* CreatePopClap(QWidget* parent) = 0;
};

}  // namespace kz::views
