// Plays a WAV file through the media engine's buffer playback (so what the
// speaker plays is what every other sound of the meeting goes through), and
// stops it. Reading is checked: a file that is missing or not 16-bit PCM
// plays nothing.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "platform/core/WinTypes.h"

namespace kz {
class CMessageTarget;
}

class IAudioControl;

namespace kz::roomctl {

// 16-bit PCM of a WAV file as mono at rate (linear resampling); empty when
// the data is not a RIFF/WAVE file with 16-bit PCM.
std::vector<std::int16_t> DecodeWav(const QByteArray& data, int rate);

class CMeetSoundPlayer {
 public:
  CMeetSoundPlayer();
  ~CMeetSoundPlayer();
  CMeetSoundPlayer(const CMeetSoundPlayer&) = delete;
  CMeetSoundPlayer& operator=(const CMeetSoundPlayer&) = delete;

  // Replaces what plays. false when there is nothing to play it with or on.
  // A file not heard before is read and decoded on a thread of its own; it
  // starts once that is done (on this thread), unless Stop or another Play
  // came first.
  bool Play(const QString& wavPath, IAudioControl* audio);
  void Stop();
  bool IsPlaying() const { return m_audio != nullptr; }
  // A file is being read and decoded.
  bool IsDecoding() const { return !m_decoding.empty(); }

 private:
  using Pcm = std::shared_ptr<const std::vector<std::int16_t>>;
  void Begin(const Pcm& pcm);
  void OnDecoded(const QString& path, const Pcm& pcm);
  std::unique_ptr<kz::CMessageTarget> m_mailbox;  // decoded files come back here
  std::map<QString, Pcm> m_cache;
  std::set<QString> m_decoding;
  QString m_waiting;  // what Play asked for while it was decoded
  IAudioControl* m_audio = nullptr;
};

}  // namespace kz::roomctl
