/*
 * Passes 16-bit samples through a queue from the thread that pushes them to the one that mixes
 * them into its blocks. A gate decides whether a mix takes anything: reaching the cushion or a
 * flush opens it, a clear or a short read before a flush closes it. One mutex guards queue, gate
 * and gain together.
 */
#include "components/media/FileAudioMix.h"

#include <algorithm>
#include <cmath>

namespace kz::media {

FileAudioMix& FileAudioMix::Instance() {
  // Never destroyed: the file's and the capture's threads may still use it
  // while the process exits and runs the static destructors.
  static FileAudioMix* mix = new FileAudioMix;
  return *mix;
}

void FileAudioMix::Push(const std::int16_t* samples, int count) {
  if (!samples || count <= 0) return;
  std::lock_guard lock(m_lock);
  m_pending.insert(m_pending.end(), samples, samples + count);
  if (m_pending.size() > kMaxPending)
    m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(m_pending.size() - kMaxPending));
}

void FileAudioMix::SetVolume(int volume) {
  volume = std::clamp(volume, -10000, 0);
  std::lock_guard lock(m_lock);
  // Turns hundredths of a decibel into a factor: -600 gives 10^-0.3, about 0.5. The lowest step
  // needs its own case, as the power would leave 0.00001.
  m_gain = volume <= -10000 ? 0.0 : std::pow(10.0, volume / 2000.0);
}

int FileAudioMix::MixInto(std::int16_t* block, int count) {
  if (!block || count <= 0) return 0;
  std::lock_guard lock(m_lock);
  if (m_pending.size() >= kCushion) m_primed = true;
  if (!m_primed) return 0;
  const int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(count), m_pending.size()));
  // A short read still delivers: with 800 waiting and 960 asked, 800 are mixed, then the gate
  // closes.
  if (n < count && !m_flushed) m_primed = false;  // ran dry: the file's thread is late
  for (int i = 0; i < n; ++i) {
    const double v = block[i] + m_pending[static_cast<std::size_t>(i)] * m_gain;
    block[i] = static_cast<std::int16_t>(std::clamp(v, -32768.0, 32767.0));
  }
  m_pending.erase(m_pending.begin(), m_pending.begin() + n);
  return n;
}

bool FileAudioMix::HasPending() {
  std::lock_guard lock(m_lock);
  return !m_pending.empty();
}

void FileAudioMix::Flush() {
  std::lock_guard lock(m_lock);
  m_flushed = true;
  m_primed = true;
}

void FileAudioMix::Clear() {
  std::lock_guard lock(m_lock);
  m_pending.clear();
  m_primed = false;
  m_flushed = false;
}

}  // namespace kz::media
