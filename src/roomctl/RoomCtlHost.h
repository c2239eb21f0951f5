// What the meeting-room controls need from the conference controller and the
// main meeting window. The main window fills the hooks when it creates its
// bars (BindFrame fills the conference ones from the controller); an empty
// hook means the part is missing and the control does nothing for it.
#pragma once

#include <QRect>
#include <QString>
#include <functional>

#include "platform/core/WinTypes.h"

class QWidget;
class XMainFrame;

namespace kz::views {
class IDocPageTabView;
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
  // Network tip beside the signal icon, when it exists; setNetTipLevel tells
  // it the new level.
  QWidget* netTip = nullptr;
  std::function<void(int)> setNetTipLevel;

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

inline bool Ask(const std::function<bool()>& f) {
  return f ? f() : false;
}

}  // namespace kz::roomctl
