// The sound of a shared media file on its way into the meeting: the file's
// source thread pushes it (16 kHz mono), the capture thread adds it to the
// microphone's block before that is encoded, recorded and sent. One per
// process, like the one file that can be shared.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>

namespace kz::media {

class FileAudioMix {
 public:
  static FileAudioMix& Instance();

  // At most two seconds wait; older samples make room (a stalled capture
  // must not hold the file's sound for ever).
  void Push(const std::int16_t* samples, int count);
  // Volume as the media window gives it: 0 loudest, hundredths of a decibel
  // below that (-10000 silent).
  void SetVolume(int volume);
  // Adds what is waiting, up to count samples, into block (saturating);
  // returns how many were added.
  int MixInto(std::int16_t* block, int count);
  bool HasPending();
  void Clear();

  static constexpr std::size_t kMaxPending = 32000;

 private:
  std::mutex m_lock;
  std::deque<std::int16_t> m_pending;
  double m_gain = 1.0;
};

}  // namespace kz::media
