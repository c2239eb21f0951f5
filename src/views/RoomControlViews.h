// What the conference core uses of the meeting-room controls: the control bar,
// the status bar, the full-screen bar, the bulletin dialog, the meeting-sounds
// pop-up and the network-quality statistics.
#pragma once

#include <QString>

#include "platform/core/WinTypes.h"

namespace kz::views {

class IDocPageTabView;

// Top bar of the meeting window (CDlgControlBar).
class IControlBarView {
 public:
  virtual ~IControlBarView() = default;
  virtual int AddDocItem(const QString& caption, int viewId) = 0;
  virtual void OnMeetingMonitor() = 0;
  virtual void RefreshManageMenu() = 0;
  virtual void RefreshVideoPageTab() = 0;
  virtual void RemoveDocItem(int viewId, bool keepActive) = 0;
  virtual void SetMainMode(BYTE mode) = 0;
  virtual void SetRoomTitle(const QString& roomName, int roomId) = 0;
  virtual void ShowBar(int showCmd) = 0;
  virtual void StartMeetingClock() = 0;
  virtual void UpdateRightsState() = 0;
  // Command posted to the bar (1051 leaves meeting monitoring).
  virtual void PostCommand(UINT commandId) = 0;
  virtual IDocPageTabView* GetDocPageTab() = 0;
};

// Bottom bar of the meeting window (CDlgStatusBar).
class IStatusBarView {
 public:
  virtual ~IStatusBarView() = default;
  virtual void CheckRecordRight() = 0;
  virtual int IsLocalRecording() = 0;
  virtual void RefreshLeadState() = 0;
  virtual void RefreshSpeakButtons(BYTE speakState) = 0;
  // The media engine's audio control, as the media device manager hands it out.
  virtual void SetAudioControl(void* audioControl) = 0;
  virtual void SetLeadButtonState(BYTE leadState) = 0;
  virtual void SetNoCamera(int noCamera) = 0;
  virtual void ShowRecordIndicator(int showCmd) = 0;
  virtual int StartLocalRecord() = 0;
  virtual void StopLocalRecord() = 0;
  virtual void StopRecordIfRunning() = 0;
  virtual void SuspendRecord() = 0;
  virtual void UpdateInterjectTip() = 0;
  virtual void UpdateRemoteControlButton() = 0;
  virtual void UpdateSpeakButton() = 0;
  // Push-to-talk tag: nonzero while push-to-talk is on.
  virtual int GetPushToTalkTag() const = 0;
  virtual void SetPushToTalkTag(int tag) = 0;
  // Camera button: any camera sends.
  virtual void SetCameraState(bool anyOn) = 0;
};

// Full-screen bar (CDlgFullDockX).
class IJVScreenBoard;

class IFullDockView {
 public:
  virtual ~IFullDockView() = default;
  virtual void ExitFullScreen() = 0;
  virtual void RefreshState() = 0;
  virtual void RestoreUserList() = 0;
  // A full-screen state may have ended (the screen status changed): the bar
  // checks again whether it still belongs on the screen.
  virtual void WatchFullScreenEnd() = 0;
  // The screen board while it exists (null without one): the end of my share
  // puts it away.
  virtual IJVScreenBoard* GetScreenBoard() = 0;
};

// The screen board over my shared screen (an outside component; the
// full-screen bar owns it and hands it out while it exists).
class IJVScreenBoard {
 public:
  virtual ~IJVScreenBoard() = default;
  virtual void Show(bool show) = 0;
  virtual bool IsShown() const = 0;
  // Window shared (0 for the desktop) and the monitor it is on.
  virtual void SetTarget(HWND32 window, int monitor) = 0;
  // Screen rectangle of a control the board's commands act on: 1 exit, 2
  // share, 3 the pull tab's collapse icon, 4 that icon at the top.
  virtual void SetButtonRect(const RECT* rc, int index) = 0;
};

// Bulletin dialog (CDlgHouselamp).
class IHouselampView {
 public:
  virtual ~IHouselampView() = default;
  virtual void ApplyNotice(const QString& text, bool fromRoom) = 0;
};

// Meeting-sounds pop-up (CDlgPopClap).
class IPopClapView {
 public:
  virtual ~IPopClapView() = default;
  virtual void PlayBroadcast(bool send) = 0;
  virtual void PlayIntervalMusic(bool send) = 0;
  virtual void PlayApplause(bool send) = 0;
  virtual void PlayCheer(bool send) = 0;
  virtual void StopSound(bool send) = 0;
};

// Network-quality statistics (CNetQualityStat).
class INetQualityStatView {
 public:
  virtual ~INetQualityStatView() = default;
  virtual void Clear() = 0;
};

}  // namespace kz::views
