// What the meeting window (CKZClientDlg) itself does with its child windows,
// beyond what the conference core uses of them. Each child class implements
// the interface of its kind here (which includes the core's interface), and
// the window creates it in its one creation function for that child. Every
// operation is pure: a child (or an adapter in front of one) that forgets to
// pass one on does not build.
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
  virtual void ReloadTexts() = 0;
};

class IControlBarWnd : public IControlBarView, public IChildWindow {
 public:
  // Places the bulletin strip again (the bar keeps its size).
  virtual void LayoutBullBoard() = 0;
  // The active document tab is the shared media view.
  virtual bool IsMediaViewActive() = 0;
  // Check state of the full-screen button.
  virtual void SetFullScreenChecked(bool checked) = 0;
  virtual bool IsAutoPageTurn() = 0;
  virtual void SetAutoPageTurn(bool on) = 0;
  // The bulletin strip: empty text hides it.
  virtual void SetBulletinText(const QString& text) = 0;
  // Places the document tab strip; its left edge depends on the divisor.
  virtual void LayoutDocPageTab(int divisor) = 0;
};

class IStatusBarWnd : public IStatusBarView, public IChildWindow {
 public:
  virtual void LayoutPopSPL() = 0;
  // Local recording suspended at a connection loss starts again.
  virtual void ResumeRecord() = 0;
  // mic 1: the microphone button, 0: the speaker button.
  virtual void EnableAudioButton(int mic, int enable) = 0;
  virtual void SetNetQuality(int level) = 0;
  // Presses the speaker button (the speaker test unmutes through it).
  virtual void ToggleSpeaker() = 0;
};

class IUserListWnd : public IUserListView, public IChildWindow {
 public:
  virtual void ShowPanel(int showCmd) = 0;
  virtual bool IsFloating() = 0;
  virtual void SetFloating(bool floating) = 0;
  // Hover pop-ups of the three trees.
  virtual void HideHoverPopups() = 0;
  // The mouse cursor lies over the chat input.
  virtual bool IsCursorInChatInput() = 0;
  // Department tree: a top-level department, or one under the department whose
  // tree key is parentKey (false when that one is not in the tree).
  virtual void AddDepartment(int treeKey, const QString& name) = 0;
  virtual bool AddSubDepartment(int parentKey, int treeKey, const QString& name) = 0;
  virtual void SetRedraw(bool on) = 0;
  // The department tree (finding a participant by name, the floating video).
  virtual IUserTreeView* GetUserTree() = 0;
};

// The layout manager and its area windows (tiles, documents, media, screen).
class ILayoutManagerWnd : public ILayoutManagerView {
 public:
  virtual void CreateWindows(QWidget* mainWindow) = 0;
  virtual void DestroyWindows() = 0;
  // Area 0: the side box; area 1: the video area (client coordinates).
  virtual void SetAreaRect(int area, const RECT& rc) = 0;
  virtual void SetWinMode(BYTE displayKind, BYTE layoutMode, BYTE mainMode, BYTE fourth) = 0;
  virtual void UpdateLayout(int send) = 0;
  virtual void OnMainMove() = 0;
  virtual void ReloadTexts() = 0;
  // One participant's tile fills the monitor (enlarged) or goes back.
  virtual void SetFullScreenVideo(WORD mediaId, int enlarged, int savedIndex) = 0;
  virtual int IsFullVideo() = 0;
  virtual void SetFullVideo(int on) = 0;
  // Exchanges the videos of the tiles under two screen points.
  virtual void ExchangeVideoAtPoints(POINT from, POINT to, ST_SYNC_LAYOUT* current) = 0;
  virtual void StartCycleInFreeWnds() = 0;
  virtual int FindVideoIndex(WORD mediaId) = 0;
  // Overlays of every tile follow the remote-screen full view (1) or not.
  virtual void SetVideosState(int state) = 0;
  // Main display mode and fourth byte the manager lays out now.
  virtual BYTE GetMainMode() = 0;
  virtual BYTE GetFourthMode() = 0;
  virtual QWidget* GetDocWidget() = 0;
  virtual void OnDocPageKey(int vk) = 0;
  virtual IScreenPlayView* GetScreenPlay() = 0;
  virtual IMediaPlayView* GetMediaPlay() = 0;
  // Starts the shared media file in the media window; false when it cannot.
  virtual bool StartMediaPlay() = 0;
  // Tile i (0..36) is enlarged; posts its enlargement again.
  virtual void RepostEnlarged() = 0;
  // The remote-screen window goes to full-window view (1) or back.
  virtual void HandleScreenFull(int on) = 0;
};

// Full-screen bar.
class IFullDockWnd : public IFullDockView, public IChildWindow {
 public:
  virtual void ShowIfFullScreen(int showCmd) = 0;
  virtual void ShowDockBar() = 0;
  virtual void ShowDockBarAlways() = 0;
  // Microphone button mode (0/1 microphone, 4 hand raised, 5 not raised, 6 speaking).
  virtual void SetMicState(int mode) = 0;
  // The floating participant panel shows its chat (true) or members tab.
  virtual void SetUserListTab(bool chat) = 0;
  virtual void UncheckPanelButtons() = 0;
  virtual void RefreshBoardButton() = 0;
  // The screen board while it exists (the screen-share set-up passes it its target).
  virtual IJVScreenBoard* GetScreenBoard() = 0;
};

// Pull tab of the full-screen bar.
class IPullTabWnd : public IChildWindow {
 public:
  virtual void ShowPullTab() = 0;
  virtual void ShowIfFullScreen(int showCmd) = 0;
  virtual void OnExpand() = 0;
  virtual void OnCollapse() = 0;
  virtual void QuitThread() = 0;
};

// Meeting-sounds pop-up of the chat panel: the chat panel makes it through
// the main window (IMainWindowView::CreatePopClap) and shows it above its
// sound button.
class IPopClapWnd : public IPopClapView, public IChildWindow {
 public:
  // buttonScreenRect: the sound button; the pop-up is centred on it, its
  // bottom at the button's top.
  virtual void ShowAbove(const QRect& buttonScreenRect) = 0;
  // The sound button may be enabled: the room allows meeting sounds and I am
  // an administrator.
  virtual bool CanStartSounds() = 0;
  // State of the process: 0 no sound, else the sound that plays (1..4).
  virtual int SoundState() = 0;
};

class IFileListWnd : public IFileListView, public IChildWindow {};
class IScreenShareSetWnd : public IScreenShareSetView, public IChildWindow {
 public:
  virtual void ShowDlg() = 0;
};
class IDeviceTestWnd : public IDeviceTestView, public IChildWindow {};

// Upload progress box of a shared local file.
class ILocalUpWnd : public IChildWindow {
 public:
  virtual void SetInfoText(const QString& text) = 0;
  virtual void ShowDlg() = 0;
};

// Speaking tag.
class IVoiceIncentiveWnd : public IVoiceIncentiveView, public IChildWindow {
 public:
  // kind 0: tag at the tile's corner; 1: banner at the top of the main window.
  virtual void ShowSpeaker(int kind, WORD mediaId) = 0;
  virtual bool KeepShowing(WORD mediaId) = 0;
  virtual void Reposition(const RECT& mainWindow, int show) = 0;
};

// Windows created on first use.
class IHouselampWnd : public IHouselampView, public IChildWindow {
 public:
  virtual bool IsCursorInEdit() = 0;
  virtual void ShowDialog(int showCmd) = 0;
};
class IDeviceDialogWnd : public IDeviceDialogView, public IChildWindow {};
class IDocFrameWnd : public IDocFrameView, public IChildWindow {};
class IToolBoxWnd : public IToolBoxView, public IChildWindow {};
class IChatGroupWnd : public IChatGroupView, public IChildWindow {
 public:
  virtual void ShowDlg() = 0;
};
// Dialogs of the management and polling commands, created by their command:
// the command shows them with Show.
class ICommandDialog : public IChildWindow {
 public:
  // mode: what the dialog opens with (polling settings: 1 polling, 2 page turn).
  virtual void Show(int mode) = 0;
};

}  // namespace kz::views
