// Helpers of the settings tests: the toolkit fixture (texts, skin and fonts
// as built), a host whose hooks record what the settings windows ask of the
// meeting window and the controller, a message-box watcher, and WAV files.
#pragma once

#include <QByteArray>
#include <QStringList>
#include <QtEndian>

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

// A mono 22050 Hz WAV file: the header for an audio format (1 PCM, 3 float)
// and sample size, then samples as its data chunk (no data chunk when
// withDataChunk is false).
inline QByteArray WavFile(int format, int bits, const QByteArray& samples, bool withDataChunk = true) {
  QByteArray b("RIFF");
  auto u32 = [&](quint32 v) {
    char x[4];
    qToLittleEndian(v, x);
    b.append(x, 4);
  };
  auto u16 = [&](quint16 v) {
    char x[2];
    qToLittleEndian(v, x);
    b.append(x, 2);
  };
  u32(36 + static_cast<quint32>(samples.size()));
  b.append("WAVEfmt ");
  u32(16);
  u16(static_cast<quint16>(format));
  u16(1);
  u32(22050);
  u32(22050 * bits / 8);
  u16(static_cast<quint16>(bits / 8));
  u16(static_cast<quint16>(bits));
  if (withDataChunk) {
    b.append("data");
    u32(static_cast<quint32>(samples.size()));
    b.append(samples);
  }
  return b;
}

}  // namespace settingstest
