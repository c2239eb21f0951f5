#include "components/media/AudioProcessing.h"

#include <algorithm>
#include <cstring>

#include "components/media/SpeechEngine.h"
#include "platform/core/LazyModule.h"
#include "platform/core/Log.h"

namespace kz::media {

namespace {
constexpr std::size_t kMaxPlayedChunks = 50;  // half a second of speaker sound waiting
}

AudioProcessor::AudioProcessor() = default;

AudioProcessor::~AudioProcessor() = default;

void AudioProcessor::Configure(bool echo, bool noise, bool gain, bool voice) {
  if (!m_loaded) {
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

void AudioProcessor::AddPlayed(const std::int16_t* samples, int count) {
  std::lock_guard lock(m_playedLock);
  m_partial.insert(m_partial.end(), samples, samples + count);
  std::size_t at = 0;
  for (; at + kChunk <= m_partial.size(); at += kChunk) {
    m_played.emplace_back(m_partial.begin() + at, m_partial.begin() + at + kChunk);
    if (m_played.size() > kMaxPlayedChunks) m_played.pop_front();  // no capture is running
  }
  m_partial.erase(m_partial.begin(), m_partial.begin() + at);
}

bool AudioProcessor::Process(std::int16_t* chunk, int delayMs) {
  if (!m_apm) return false;
  std::deque<std::vector<std::int16_t>> played;
  {
    std::lock_guard lock(m_playedLock);
    played.swap(m_played);
  }
  for (const auto& p : played) m_apm->AnalyzePlayed(p.data());
  const int heard = m_apm->Process(chunk, std::clamp(delayMs, 0, 500));
  return heard > 0;
}

}  // namespace kz::media
