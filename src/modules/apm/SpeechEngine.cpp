// The WebRTC audio processing library behind ISpeechEngine.
#include "components/media/SpeechEngine.h"

#include <webrtc/modules/audio_processing/include/audio_processing.h>
#include <webrtc/modules/interface/module_common_types.h>

#include <cstring>
#include <memory>

namespace {

class CWebRtcEngine final : public kz::media::ISpeechEngine {
 public:
  CWebRtcEngine(webrtc::AudioProcessing* apm, int rate) : m_apm(apm), m_rate(rate) {
    m_apm->high_pass_filter()->Enable(true);
  }

  void Configure(bool echo, bool noise, bool gain, bool voice) override {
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

  void AnalyzePlayed(const std::int16_t* chunk) override {
    Fill(chunk);
    m_apm->AnalyzeReverseStream(&m_frame);
  }

  int Process(std::int16_t* chunk, int delayMs) override {
    Fill(chunk);
    m_apm->set_stream_delay_ms(delayMs);
    if (m_gain) m_apm->gain_control()->set_stream_analog_level(128);
    if (m_apm->ProcessStream(&m_frame) != 0) return -1;
    std::memcpy(chunk, m_frame.data_, Samples() * sizeof(std::int16_t));
    return m_voice && m_apm->voice_detection()->stream_has_voice() ? 1 : 0;
  }

 private:
  int Samples() const { return m_rate / 100; }
  void Fill(const std::int16_t* chunk) {
    m_frame.sample_rate_hz_ = m_rate;
    m_frame.num_channels_ = 1;
    m_frame.samples_per_channel_ = Samples();
    std::memcpy(m_frame.data_, chunk, Samples() * sizeof(std::int16_t));
  }

  std::unique_ptr<webrtc::AudioProcessing> m_apm;
  int m_rate;
  bool m_gain = false, m_voice = false;
  webrtc::AudioFrame m_frame;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) kz::media::ISpeechEngine* kzapm_create(int rate) {
  webrtc::Config config;
  // A longer echo filter copes with device latencies that are only estimated.
  config.Set<webrtc::ExtendedFilter>(new webrtc::ExtendedFilter(true));
  webrtc::AudioProcessing* apm = webrtc::AudioProcessing::Create(config);
  if (apm == nullptr) return nullptr;
  return new CWebRtcEngine(apm, rate);
}
