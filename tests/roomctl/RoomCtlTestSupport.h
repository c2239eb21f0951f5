// Helpers of the meeting-room control tests: the toolkit fixture (texts, skin
// and fonts as built), a host whose hooks record what the controls ask of the
// main window and the controller, and a message-box watcher.
#pragma once

#include <QStringList>

#include "roomctl/RoomCtlHost.h"
#include "roomctl/RoomCtlWidgets.h"
#include "ui/Ui1TestSupport.h"

namespace roomtest {

using ui1test::Pump;
using ui1test::WaitFor;

struct HostRecorder {
  kz::roomctl::CRoomCtlHost host;
  bool admin = false, leader = false, locked = false, cycling = false, recordAllowed = false;
  int recordState = 0, startResult = 1;
  std::vector<UINT> commands;
  QStringList calls;

  HostRecorder() {
    host.isAdmin = [this] { return admin; };
    host.isLeader = [this] { return leader; };
    host.isConfLocked = [this] { return locked; };
    host.isRecordAllowed = [this] { return recordAllowed; };
    host.recordState = [this] { return recordState; };
    host.isCycling = [this] { return cycling; };
    host.postCommand = [this](UINT id) { commands.push_back(id); };
    host.closeMain = [this] { calls << "close"; };
    host.setMainDisplayMode = [this](int m) { calls << QStringLiteral("mode:%1").arg(m); };
    host.stopCycle = [this] { calls << "stopCycle"; };
    host.layoutMode = [] { return 4; };
    host.setBulletin = [this](const QString& t) { calls << "send:" + t; };
    host.setBulletinText = [this](const QString& t) { calls << "strip:" + t; };
    host.startLocalRecord = [this](int) {
      calls << "startRecord";
      return startResult;
    };
    host.stopRecord = [this](int) { calls << "stopRecord"; };
    host.startVideoPaging = [this](int) {
      g_AppInfo.bMeetMonitor = 1;
      calls << "startPaging";
    };
    host.stopVideoPaging = [this] {
      g_AppInfo.bMeetMonitor = 0;
      calls << "stopPaging";
    };
  }
};

// Records the message boxes instead of showing them.
struct BoxWatcher {
  QStringList texts;
  BoxWatcher() {
    kz::roomctl::SetMessageBoxHook([this](const QString&, const QString& text, int) { texts << text; });
  }
  ~BoxWatcher() { kz::roomctl::SetMessageBoxHook(nullptr); }
};

}  // namespace roomtest
