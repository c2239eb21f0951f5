#include "components/media/AudioProcessing.h"

#include <webrtc/modules/audio_processing/include/audio_processing.h>
#include <webrtc/modules/interface/module_common_types.h>

#include <algorithm>
#include <cstring>

#include "platform/core/Log.h"

namespace kz::media {

namespace {
constexpr std::size_t kMaxPlayedChunks = 50;  // half a second of speaker sound waiting
}

AudioProcessor::AudioProcessor() {
  webrtc::Config config;
  // A longer echo filter copes with device latencies that are only estimated.
  config.Set<webrtc::ExtendedFilter>(new webrtc::ExtendedFilter(true));
  m_apm.reset(webrtc::AudioProcessing::Create(config));
  if (!m_apm) LOG_WARN("no audio processing: the microphone is sent as captured");
  if (m_apm) m_apm->high_pass_filter()->Enable(true);
}

AudioProcessor::~AudioProcessor() = default;

void AudioProcessor::Configure(bool echo, bool noise, bool gain, bool voice) {
  if (!m_apm) return;
  if (m_configured && echo == m_echo && noise == m_noise && gain == m_gain && voice == m_voice) return;
  m_configured = true;
  m_echo = echo;
  m_noise = noise;
  m_gain = gain;
  m_voice = voice;
  m_apm->echo_cancellation()->enable_drift_compensation(false);
  m_apm->echo_cancellation()->set_suppression_level(webrtc::EchoCancellation::kHighSuppression);
  m_apm->echo_cancellation()->Enable(echo);
  m_apm->noise_suppression()->set_level(webrtc::NoiseSuppression::kHigh);
  m_apm->noise_suppression()->Enable(noise);
  // Digital gain only: the system's microphone level is the user's.
  m_apm->gain_control()->set_mode(webrtc::GainControl::kAdaptiveDigital);
  m_apm->gain_control()->Enable(gain);
  m_apm->voice_detection()->set_likelihood(webrtc::VoiceDetection::kModerateLikelihood);
  m_apm->voice_detection()->Enable(voice);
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
  webrtc::AudioFrame frame;
  frame.sample_rate_hz_ = kRate;
  frame.num_channels_ = 1;
  frame.samples_per_channel_ = kChunk;
  for (const auto& p : played) {
    std::memcpy(frame.data_, p.data(), kChunk * sizeof(std::int16_t));
    m_apm->AnalyzeReverseStream(&frame);
  }
  std::memcpy(frame.data_, chunk, kChunk * sizeof(std::int16_t));
  frame.sample_rate_hz_ = kRate;
  frame.num_channels_ = 1;
  frame.samples_per_channel_ = kChunk;
  m_apm->set_stream_delay_ms(std::clamp(delayMs, 0, 500));
  if (m_gain) m_apm->gain_control()->set_stream_analog_level(128);
  if (m_apm->ProcessStream(&frame) != 0) return false;
  std::memcpy(chunk, frame.data_, kChunk * sizeof(std::int16_t));
  return m_voice && m_apm->voice_detection()->stream_has_voice();
}

}  // namespace kz::media
