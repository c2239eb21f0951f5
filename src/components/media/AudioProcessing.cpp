/*
 * Cleans microphone chunks with a speech engine loaded at run time, giving it the sound the
 * speaker played at the same moment as its echo reference. AddPlayed files speaker samples on a
 * timeline counted in samples of the steady clock, and Process cuts out the stretch matching the
 * captured chunk. Both sides must therefore stamp their sound with At or Now. The timeline is
 * shared under m_playedLock; until Configure has obtained an engine, Process returns false and
 * leaves the chunk as it was.
 */
#include "components/media/AudioProcessing.h"

#include <algorithm>
#include <vector>

#include "components/media/SpeechEngine.h"
#include "platform/core/LazyModule.h"
#include "platform/core/Log.h"

namespace kz::media {

AudioProcessor::AudioProcessor() = default;

AudioProcessor::~AudioProcessor() = default;

std::int64_t AudioProcessor::At(std::chrono::steady_clock::time_point t) {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
  // Whole nanoseconds per sample: at 16 000 Hz that is 62 500, so the division loses nothing.
  return ns / (1000000000 / kRate);
}

std::int64_t AudioProcessor::Now() {
  return At(std::chrono::steady_clock::now());
}

void AudioProcessor::Configure(bool echo, bool noise, bool gain, bool voice) {
  if (!m_loaded) {
    // Set before the attempt, so a failed load is not repeated on later calls.
    m_loaded = true;
    auto* create = kz::module::Function<CreateSpeechEngine>("kzapm", "kzapm_create");
    m_apm.reset(create ? create(kRate) : nullptr);
    if (!m_apm) LOG_WARN("no audio processing: the microphone is sent as captured");
  }
  if (!m_apm) return;
  if (m_configured && echo == m_echo && noise == m_noise && gain == m_gain && voice == m_voice) return;
  m_configured = true;
  m_echo = echo;
  m_noise = noise;
  m_gain = gain;
  m_voice = voice;
  m_apm->Configure(echo, noise, gain, voice);
}

void AudioProcessor::AddPlayed(const std::int16_t* samples, int count, std::int64_t heardAt) {
  if (!samples || count <= 0) return;
  std::lock_guard lock(m_playedLock);
  // What the canceller has had already cannot be given again.
  if (heardAt < m_fedUpTo) {
    // With m_fedUpTo 1000, a 320-sample block heard at 900 loses its first 100 samples and the
    // other 220 go in at 1000.
    const std::int64_t late = m_fedUpTo - heardAt;
    if (late >= count) return;
    samples += late;
    count -= static_cast<int>(late);
    heardAt = m_fedUpTo;
  }
  const std::int64_t end = m_playedAt + static_cast<std::int64_t>(m_played.size());
  // Sound older than all that is held, or a gap too long to pad, starts the timeline anew.
  if (m_played.empty() || heardAt < m_playedAt || heardAt - end >= static_cast<std::int64_t>(kMaxPlayed)) {
    m_played.clear();
    m_playedAt = heardAt;
  } else if (heardAt < end) {
    // The speaker's clock stepped back (a device restarted): the newer sound wins.
    m_played.resize(static_cast<std::size_t>(heardAt - m_playedAt));
  } else {
    m_played.insert(m_played.end(), static_cast<std::size_t>(heardAt - end), 0);  // nothing played then
  }
  m_played.insert(m_played.end(), samples, samples + count);
  if (m_played.size() > kMaxPlayed) {
    const std::size_t over = m_played.size() - kMaxPlayed;  // no microphone is taking it
    m_played.erase(m_played.begin(), m_played.begin() + static_cast<std::ptrdiff_t>(over));
    // The start moves with the erased samples, or the rest would be matched to the wrong time.
    m_playedAt += static_cast<std::int64_t>(over);
  }
}

bool AudioProcessor::Process(std::int16_t* chunk, std::int64_t capturedAt, int delayMs) {
  if (!m_apm) return false;
  // The played chunk heard while this one was captured; silence where the
  // speaker played nothing.
  std::int16_t played[kChunk] = {};
  {
    std::lock_guard lock(m_playedLock);
    for (int i = 0; i < kChunk; ++i) {
      const std::int64_t at = capturedAt + i - m_playedAt;
      if (at >= 0 && at < static_cast<std::int64_t>(m_played.size()))
        played[i] = m_played[static_cast<std::size_t>(at)];
    }
    m_fedUpTo = capturedAt + kChunk;
    // Zero when the held sound all lies after this chunk, which keeps it for later ones.
    const std::int64_t done =
        std::clamp<std::int64_t>(m_fedUpTo - m_playedAt, 0, static_cast<std::int64_t>(m_played.size()));
    m_played.erase(m_played.begin(), m_played.begin() + static_cast<std::ptrdiff_t>(done));
    m_playedAt += done;
  }
  m_apm->AnalyzePlayed(played);
  const int heard = m_apm->Process(chunk, std::clamp(delayMs, 0, 500));
  return heard > 0;
}

}  // namespace kz::media
