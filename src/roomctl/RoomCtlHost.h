// What the meeting-room controls need from the conference controller and the
// main meeting window. The main window fills the hooks when it creates its
// bars (BindFrame fills the conference ones from the controller); an empty
// hook means the part is missing and the control does nothing for it.
#pragma once

#include <QRect>
#include <QString>
#include <functional>
#include <string>
#include <type_traits>

#include "platform/core/WinTypes.h"

class QWidget;
class XMainFrame;

class IAudioControl;

namespace kz::views {
class IDocPageTabView;
class IUserListWnd;
}

namespace kz::roomctl {

struct CRoomCtlHost {
  // --- conference state ---
  std::function<bool()> isAdmin;
  std::function<bool()> isLeader;
  std::function<bool()> isRecordAllowed;
  std::function<int()> recordState;
  std::function<bool()> isConfLocked;
  std::function<bool()> isH323Enabled;
  std::function<bool()> isInterjectAllowed;
  std::function<QString()> roomName;
  std::function<BYTE()> mySpeakState;
  std::function<BYTE()> myLeadState;
  std::function<int()> remoteControlState;
  std::function<int()> screenStatus;
  std::function<void()> applySpeak;
  std::function<void()> applyLead;
  // Publishes (text not empty) or cancels the room's bulletin.
  std::function<void(const QString&)> setBulletin;
  std::function<void(int)> responseControl;
  std::function<void()> closeTestVideo;
  std::function<void(int)> startVideoPaging;
  std::function<void()> stopVideoPaging;

  // --- main window ---
  // WM_COMMAND with a command id to the main window.
  std::function<void(UINT)> postCommand;
  std::function<void()> closeMain;
  std::function<void()> minimizeMain;
  std::function<int()> winState;  // 0 normal, 1 maximised, 2 back from full screen
  std::function<void(BOOL)> maximizeToWorkArea;
  std::function<void()> calcNormalRect;
  std::function<void()> showSysSet;
  std::function<void(int)> setMainDisplayMode;
  std::function<int()> layoutMode;
  std::function<bool()> isCycling;
  std::function<void()> stopCycle;
  std::function<void()> refreshBulletin;
  std::function<void(const QString&)> setBulletinText;
  std::function<int(int)> startLocalRecord;
  std::function<void(int)> stopRecord;
  std::function<bool()> isPushToTalk;
  std::function<void(bool)> setAllCameras;  // argument: cameras on
  std::function<void()> showDeviceTest;
  std::function<void(BOOL)> setScreenViewFull;
  std::function<void()> stopScreenShare;
  std::function<void(int)> setDockMicState;

  // --- full-screen states, the bar and its pull tab ---
  std::function<bool()> isFullScreen;        // the main window is full screen
  std::function<bool()> isFullVideo;         // the main window shows one video in full
  std::function<bool()> hasEnlargedTile;     // a video tile is enlarged
  std::function<bool()> isScreenViewerFull;  // the remote-screen viewer shows in full
  std::function<bool()> isSharingOwnWindow;  // my share shows this client itself
  std::function<bool()> isMainMinimized;
  // Work area of the monitor nearest the main window (screen coordinates).
  std::function<QRect()> workArea;
  // Gives up the control of a participant's screen.
  std::function<void()> giveUpControl;
  // Leaves full screen or full video as the main window does.
  std::function<void()> leaveFullScreen;
  // The status bar's microphone (1) or speak (3) button, pressed from the bar.
  std::function<void(int)> statusBarCommand;
  // The participant panel, its current tab and a tab switch.
  std::function<kz::views::IUserListWnd*()> userPanel;
  std::function<bool()> panelOnChatTab;
  std::function<void(bool chat)> panelShowTab;
  // The main window's document list of the network disk.
  std::function<void()> showNetDocList;
  std::function<void()> giveUpAdmin;
  std::function<void()> focusMain;
  // The main window's own menu at a screen point (a right-click on the title
  // band).
  std::function<void(QPoint)> systemMenu;

  // --- call statistics and network tip ---
  std::function<std::string()> avServerAddress;
  std::function<void(UINT64* four, bool reset)> mediaTotals;
  std::function<void(UINT64* two, bool reset)> screenTotals;
  WORD probePort = 8000;
  std::function<void(bool pause)> suspendVideoRecv;

  // --- meeting sounds ---
  // The engine's audio control that plays them (buffer playback).
  std::function<IAudioControl*()> audioControl;
  // Tells every participant (payload: one digit, or nothing to stop).
  std::function<void(const BYTE* data, WORD length)> sendMeetingSound;
  // One line into the chat panel.
  std::function<void(const QString&)> chatNotice;
  // The room allows meeting sounds.
  std::function<bool()> meetingSoundsAllowed;

  // Document tab strip and video page tab of the control bar, when they exist.
  QWidget* docStrip = nullptr;
  kz::views::IDocPageTabView* docPageTab = nullptr;
  std::function<int(const QString&, int)> docAddItem;
  std::function<int(int, bool)> docRemoveItem;
  std::function<void()> docUpdateLeaderState;
  QWidget* videoPageTab = nullptr;
  std::function<void()> videoUpdatePageCount;
};

// Fills the conference hooks from the controller (null leaves them empty).
void BindFrame(CRoomCtlHost& host, XMainFrame* frame);
// The room's running bulletin as the controller holds it (empty for none).
QString ReadRoomBulletin(XMainFrame* frame);

// The hook's answer, or otherwise when the hook is empty.
template <class R>
R Ask(const std::function<R()>& f, std::type_identity_t<R> otherwise = R{}) {
  return f ? f() : otherwise;
}

}  // namespace kz::roomctl
