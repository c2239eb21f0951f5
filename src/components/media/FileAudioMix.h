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
  // returns how many were added. The file's thread pushes each piece of sound
  // when it is due, and on a busy machine late: the sound is taken only once
  // kCushion waits, and after it ran dry only once that much waits again, so
  // that a late piece does not leave holes in every block.
  int MixInto(std::int16_t* block, int count);
  bool HasPending();
  // The file's sound ended: what waits is taken without the cushion, until Clear.
  void Flush();
  void Clear();

  static constexpr std::size_t kMaxPending = 32000;
  static constexpr std::size_t kCushion = 1600;  // 100 ms at 16 kHz

 private:
  std::mutex m_lock;
  std::deque<std::int16_t> m_pending;
  bool m_primed = false;  // kCushion was reached and the sound did not run dry since
  bool m_flushed = false;
  double m_gain = 1.0;
};

}  // namespace kz::media
