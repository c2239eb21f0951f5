// Helpers of the settings tests: the toolkit fixture (texts, skin and fonts
// as built), a host whose hooks record what the settings windows ask of the
// meeting window and the controller, and a message-box watcher.
#pragma once

#include <QStringList>

#include "settings/SettingsHost.h"
#include "ui/Ui1TestSupport.h"

namespace settingstest {

using ui1test::Pump;
using ui1test::WaitFor;

struct HostRecorder {
  kz::settings::CSettingsHost host;
  bool leader = false;
  bool conference = true;
  WORD myId = 800;
  QStringList calls;
  std::vector<std::tuple<WORD, WORD, QByteArray>> sent;

  HostRecorder() {
    host.hasConference = [this] { return conference; };
    host.myUserId = [this] { return myId; };
    host.isLeader = [this] { return leader; };
    host.transmit = [this](WORD to, WORD code, const void* data, WORD length) {
      sent.emplace_back(to, code, QByteArray(static_cast<const char*>(data), data ? length : 0));
    };
    host.setFollowLead = [this](bool follow, bool presenter) {
      calls << QStringLiteral("follow:%1,%2").arg(follow).arg(presenter);
    };
    host.setDocLeadMode = [this](int mode) { calls << QStringLiteral("docmode:%1").arg(mode); };
    host.showDeviceDlg = [this](WORD id) { calls << QStringLiteral("device:%1").arg(id); };
    host.showDeviceTest = [this] { calls << "test"; };
    host.changePassword = [this] { calls << "password"; };
    host.showSystemMessages = [this] { calls << "sysmsg"; };
    host.showNames = [this](int on) { calls << QStringLiteral("names:%1").arg(on); };
    host.setNameColor = [this](COLORREF c) { calls << QStringLiteral("colour:%1").arg(c, 6, 16, QChar('0')); };
    host.setScreenDisplayMode = [this](int m) { calls << QStringLiteral("screen:%1").arg(m); };
    host.setCameraState = [this](bool on) { calls << QStringLiteral("camera:%1").arg(on); };
    host.unmuteSpeaker = [this] { calls << "unmute"; };
  }
  int Count(const QString& call) const { return static_cast<int>(calls.count(call)); }
};

// Records the message boxes instead of showing them.
struct BoxWatcher {
  QStringList texts;
  BoxWatcher() {
    kz::settings::SetSettingsMessageBoxHook([this](const QString&, const QString& text) { texts << text; });
  }
  ~BoxWatcher() { kz::settings::SetSettingsMessageBoxHook(nullptr); }
};

}  // namespace settingstest
