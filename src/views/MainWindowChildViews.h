// What the meeting window (CKZClientDlg) itself does with its child windows,
// beyond what the conference core uses of them. Each child class implements
// the interface of its kind here (which includes the core's interface), and
// the window creates it in its one creation function for that child. The
// window-only operations have empty defaults so that a child can take them
// over one by one.
#pragma once

#include <QRect>
#include <QString>

#include "platform/core/WinTypes.h"
#include "views/AppShellViews.h"
#include "views/ChatShareViews.h"
#include "views/DocumentViews.h"
#include "views/ParticipantViews.h"
#include "views/RoomControlViews.h"
#include "views/SettingsViews.h"
#include "views/VideoViews.h"

class QWidget;

namespace kz::views {

// Every child window: the widget the meeting window places, shows and hides.
class IChildWindow {
 public:
  virtual ~IChildWindow() = default;
  virtual QWidget* Widget() = 0;
  // Texts again after a language change.
  virtual void ReloadTexts() {}
};

class IControlBarWnd : public IControlBarView, public IChildWindow {
 public:
  // Places the bulletin strip again (the bar keeps its size).
  virtual void LayoutBullBoard() {}
  // The active document tab is the shared media view.
  virtual bool IsMediaViewActive() { return false; }
  // Check state of the full-screen button.
  virtual void SetFullScreenChecked(bool /*checked*/) {}
  virtual bool IsAutoPageTurn() { return false; }
  virtual void SetAutoPageTurn(bool /*on*/) {}
  // The bulletin strip: empty text hides it.
  virtual void SetBulletinText(const QString& /*text*/) {}
  // Places the document tab strip; its left edge depends on the divisor.
  virtual void LayoutDocPageTab(int /*divisor*/) {}
};

class IStatusBarWnd : public IStatusBarView, public IChildWindow {
 public:
  virtual void LayoutPopSPL() {}
  // Local recording suspended at a connection loss starts again.
  virtual void ResumeRecord() {}
  // mic 1: the microphone button, 0: the speaker button.
  virtual void EnableAudioButton(int /*mic*/, int /*enable*/) {}
  virtual void SetNetQuality(int /*level*/) {}
  // Presses the speaker button (the speaker test unmutes through it).
  virtual void ToggleSpeaker() {}
};

class IUserListWnd : public IUserListView, public IChildWindow {
 public:
  virtual void ShowPanel(int /*showCmd*/) {}
  virtual bool IsFloating() { return false; }
  virtual void SetFloating(bool /*floating*/) {}
  // Hover pop-ups of the three trees.
  virtual void HideHoverPopups() {}
  // The mouse cursor lies over the chat input.
  virtual bool IsCursorInChatInput() { return false; }
  // Department tree: a top-level department, or one under the department whose
  // tree key is parentKey (false when that one is not in the tree).
  virtual void AddDepartment(int /*treeKey*/, const QString& /*name*/) {}
  virtual bool AddSubDepartment(int /*parentKey*/, int /*treeKey*/, const QString& /*name*/) { return false; }
  virtual void SetRedraw(bool /*on*/) {}
  // The department tree (finding a participant by name, the floating video).
  virtual IUserTreeView* GetUserTree() { return nullptr; }
};

// The layout manager and its area windows (tiles, documents, media, screen).
class ILayoutManagerWnd : public ILayoutManagerView {
 public:
  virtual void CreateWindows(QWidget* /*mainWindow*/) {}
  virtual void DestroyWindows() {}
  // Area 0: the side box; area 1: the video area (client coordinates).
  virtual void SetAreaRect(int /*area*/, const RECT& /*rc*/) {}
  virtual void SetWinMode(BYTE /*displayKind*/, BYTE /*layoutMode*/, BYTE /*mainMode*/, BYTE /*fourth*/) {}
  virtual void UpdateLayout(int /*send*/) {}
  virtual void OnMainMove() {}
  virtual void ReloadTexts() {}
  // One participant's tile fills the monitor (enlarged) or goes back.
  virtual void SetFullScreenVideo(WORD /*mediaId*/, int /*enlarged*/, int /*savedIndex*/) {}
  virtual int IsFullVideo() { return 0; }
  virtual void SetFullVideo(int /*on*/) {}
  // Exchanges the videos of the tiles under two screen points.
  virtual void ExchangeVideoAtPoints(POINT /*from*/, POINT /*to*/, ST_SYNC_LAYOUT* /*current*/) {}
  virtual void StartCycleInFreeWnds() {}
  virtual int FindVideoIndex(WORD /*mediaId*/) { return -1; }
  // Overlays of every tile follow the remote-screen full view (1) or not.
  virtual void SetVideosState(int /*state*/) {}
  // Main display mode and fourth byte the manager lays out now.
  virtual BYTE GetMainMode() { return 0; }
  virtual BYTE GetFourthMode() { return 0; }
  virtual QWidget* GetDocWidget() { return nullptr; }
  virtual void OnDocPageKey(int /*vk*/) {}
  virtual IScreenPlayView* GetScreenPlay() { return nullptr; }
  virtual IMediaPlayView* GetMediaPlay() { return nullptr; }
  // Starts the shared media file in the media window; false when it cannot.
  virtual bool StartMediaPlay() { return false; }
  // Tile i (0..36) is enlarged; posts its enlargement again.
  virtual void RepostEnlarged() {}
  // The remote-screen window goes to full-window view (1) or back.
  virtual void HandleScreenFull(int /*on*/) {}
};

// Full-screen bar.
class IFullDockWnd : public IFullDockView, public IChildWindow {
 public:
  virtual void ShowIfFullScreen(int /*showCmd*/) {}
  virtual void ShowDockBar() {}
  virtual void ShowDockBarAlways() {}
  // Microphone button mode (0/1 microphone, 4 hand raised, 5 not raised, 6 speaking).
  virtual void SetMicState(int /*mode*/) {}
  // The floating participant panel shows its chat (true) or members tab.
  virtual void SetUserListTab(bool /*chat*/) {}
  virtual void UncheckPanelButtons() {}
  virtual void RefreshBoardButton() {}
};

// Pull tab of the full-screen bar.
class IPullTabWnd : public IChildWindow {
 public:
  virtual void ShowPullTab() {}
  virtual void ShowIfFullScreen(int /*showCmd*/) {}
  virtual void OnExpand() {}
  virtual void OnCollapse() {}
  virtual void QuitThread() {}
};

// Meeting-sounds pop-up of the chat panel: the chat panel makes it through
// the main window (IMainWindowView::CreatePopClap) and shows it above its
// sound button.
class IPopClapWnd : public IPopClapView, public IChildWindow {
 public:
  // buttonScreenRect: the sound button; the pop-up is centred on it, its
  // bottom at the button's top.
  virtual void ShowAbove(const QRect& /*buttonScreenRect*/) {}
  // The sound button may be enabled: the room allows meeting sounds and I am
  // an administrator.
  virtual bool CanStartSounds() { return false; }
  // State of the process: 0 no sound, else the sound that plays (1..4).
  virtual int SoundState() { return 0; }
};

class IFileListWnd : public IFileListView, public IChildWindow {};
class IScreenShareSetWnd : public IScreenShareSetView, public IChildWindow {
 public:
  virtual void ShowDlg() {}
};
class IDeviceTestWnd : public IDeviceTestView, public IChildWindow {};

// Upload progress box of a shared local file.
class ILocalUpWnd : public IChildWindow {
 public:
  virtual void SetInfoText(const QString& /*text*/) {}
  virtual void ShowDlg() {}
};

// Speaking tag.
class IVoiceIncentiveWnd : public IVoiceIncentiveView, public IChildWindow {
 public:
  // kind 0: tag at the tile's corner; 1: banner at the top of the main window.
  virtual void ShowSpeaker(int /*kind*/, WORD /*mediaId*/) {}
  virtual bool KeepShowing(WORD /*mediaId*/) { return false; }
  virtual void Reposition(const RECT& /*mainWindow*/, int /*show*/) {}
};

// Windows created on first use.
class IHouselampWnd : public IHouselampView, public IChildWindow {
 public:
  virtual bool IsCursorInEdit() { return false; }
  virtual void ShowDialog(int /*showCmd*/) {}
};
class IDeviceDialogWnd : public IDeviceDialogView, public IChildWindow {};
class IDocFrameWnd : public IDocFrameView, public IChildWindow {};
class IToolBoxWnd : public IToolBoxView, public IChildWindow {};
class IChatGroupWnd : public IChatGroupView, public IChildWindow {
 public:
  virtual void ShowDlg() {}
};
// Dialogs of the management and polling commands, created by their command:
// the command shows them with Show.
class ICommandDialog : public IChildWindow {
 public:
  // mode: what the dialog opens with (polling settings: 1 polling, 2 page turn).
  virtual void Show(int /*mode*/) {}
};

}  // namespace kz::views
