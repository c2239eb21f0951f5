// Plays a WAV file through the media engine's buffer playback (so what the
// speaker plays is what every other sound of the meeting goes through), and
// stops it. Reading is checked: a file that is missing or not 16-bit PCM
// plays nothing.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <map>
#include <vector>

#include "platform/core/WinTypes.h"

class IAudioControl;

namespace kz::roomctl {

// 16-bit PCM of a WAV file as mono at rate (linear resampling); empty when
// the data is not a RIFF/WAVE file with 16-bit PCM.
std::vector<std::int16_t> DecodeWav(const QByteArray& data, int rate);

class CMeetSoundPlayer {
 public:
  // Replaces what plays. false when there is nothing to play it with or on.
  bool Play(const QString& wavPath, IAudioControl* audio);
  void Stop();
  bool IsPlaying() const { return m_audio != nullptr; }

 private:
  const std::vector<std::int16_t>& Load(const QString& path);
  std::map<QString, std::vector<std::int16_t>> m_cache;
  IAudioControl* m_audio = nullptr;
};

}  // namespace kz::roomctl
