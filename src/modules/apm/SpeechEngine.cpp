// The WebRTC audio processing library behind ISpeechEngine.
//
// The echo canceller's suppressor also cuts into the microphone's own voice
// whenever the other side talks, whether or not the speaker reaches the
// microphone at all (a headset, a microphone far from the speaker): two
// people talking at once came out as noise. So a second instance processes
// the same microphone without cancelling, and its output goes out unless the
// played sound is found in the microphone (EchoPath); the canceller's output
// goes out while it is. Both instances keep running, so either can take over
// at once; a switch fades across one chunk. While nothing has been played for
// longer than any echo lasts there is no echo to cancel: the second
// instance's output goes out and the canceller rests, its played and
// microphone sides skipped together so that they stay aligned. From the first
// played sound on it runs again, and its output goes out from that very chunk
// when the played sound may reach the microphone.
#include "components/media/SpeechEngine.h"

#include <webrtc/modules/audio_processing/include/audio_processing.h>
#include <webrtc/modules/interface/module_common_types.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Whether the played sound reaches the microphone: the normalised
// correlation of the two (at a quarter of the rate, the speech band) at the
// best of the lags up to kLags, over windows of half a second. Without a path
// it stays near 1/sqrt(window) (0.02; under 0.1 at the best of the lags); an
// echo that matters gives 0.3 and more; one far below the microphone's own
// voice gives little, and is masked by it. Found in one window, the path
// counts until two windows in a row find none.
class EchoPath {
 public:
  static constexpr int kDecimate = 4;
  static constexpr int kLags = 1024;  // 256 ms at 4 kHz
  static constexpr int kWindow = 2000;
  static constexpr double kFound = 0.25;
  static constexpr int kKeep = 2;

  explicit EchoPath(int chunk) : m_chunk(chunk), m_played(2 * kLags, 0.f), m_sums(kLags, 0.0) {}

  // One chunk of each, the played one heard while the microphone's was captured.
  void Add(const std::int16_t* played, const std::int16_t* mic) {
    for (int at = 0; at + kDecimate <= m_chunk; at += kDecimate) {
      float x = 0, d = 0;
      for (int i = 0; i < kDecimate; ++i) {
        x += played[at + i];
        d += mic[at + i];
      }
      m_pos = (m_pos + 1) & (kLags - 1);
      // Each sample stands twice, so the lags read one straight run back from m_pos + kLags.
      m_played[static_cast<std::size_t>(m_pos)] = m_played[static_cast<std::size_t>(m_pos + kLags)] = x;
      m_playedEnergy += static_cast<double>(x) * x;
      m_micEnergy += static_cast<double>(d) * d;
      // A ring of silence adds nothing to any lag.
      m_silentRun = x == 0 ? std::min(m_silentRun + 1, kLags) : 0;
      if (m_silentRun < kLags) {
        const float* past = m_played.data() + m_pos + kLags;
        for (int l = 0; l < kLags; ++l) m_sums[static_cast<std::size_t>(l)] += d * past[-l];
      }
      if (++m_count == kWindow) Decide();
    }
  }
  bool Found() const { return m_quiet < kKeep; }

 private:
  void Decide() {
    double best = 0;
    for (double c : m_sums) best = std::max(best, std::abs(c));
    // Nothing played (or nothing heard): nothing to learn from this window.
    constexpr double kSilent = 4.0 * 4 * 30 * 30 * kWindow;  // a level of about 30 per sample
    if (m_playedEnergy > kSilent && m_micEnergy > kSilent) {
      const double rho = best / std::sqrt(m_playedEnergy * m_micEnergy);
      m_quiet = rho >= kFound ? 0 : m_quiet + 1;
    }
    std::fill(m_sums.begin(), m_sums.end(), 0.0);
    m_playedEnergy = m_micEnergy = 0;
    m_count = 0;
  }

  int m_chunk;
  std::vector<float> m_played;  // decimated, a ring ending at m_pos, mirrored in its second half
  int m_pos = 0;
  std::vector<double> m_sums;
  double m_playedEnergy = 0, m_micEnergy = 0;
  int m_count = 0;
  int m_quiet = 0;      // windows in a row without the path; starts as found
  int m_silentRun = 0;  // decimated played samples in a row that were silent, up to kLags
};

webrtc::AudioProcessing* CreateApm(bool extendedFilter) {
  webrtc::Config config;
  // A longer echo filter copes with device latencies that are only estimated.
  if (extendedFilter) config.Set<webrtc::ExtendedFilter>(new webrtc::ExtendedFilter(true));
  webrtc::AudioProcessing* apm = webrtc::AudioProcessing::Create(config);
  if (apm) apm->high_pass_filter()->Enable(true);
  return apm;
}

void ConfigureApm(webrtc::AudioProcessing* apm, bool echo, bool noise, bool gain, bool voice) {
  apm->echo_cancellation()->enable_drift_compensation(false);
  apm->echo_cancellation()->set_suppression_level(webrtc::EchoCancellation::kHighSuppression);
  apm->echo_cancellation()->Enable(echo);
  apm->noise_suppression()->set_level(webrtc::NoiseSuppression::kHigh);
  apm->noise_suppression()->Enable(noise);
  // Digital gain only: the system's microphone level is the user's.
  apm->gain_control()->set_mode(webrtc::GainControl::kAdaptiveDigital);
  apm->gain_control()->Enable(gain);
  apm->voice_detection()->set_likelihood(webrtc::VoiceDetection::kModerateLikelihood);
  apm->voice_detection()->Enable(voice);
}

class CWebRtcEngine final : public kz::media::ISpeechEngine {
 public:
  CWebRtcEngine(webrtc::AudioProcessing* apm, webrtc::AudioProcessing* plain, int rate)
      : m_apm(apm), m_plain(plain), m_rate(rate), m_path(rate / 100) {}

  void Configure(bool echo, bool noise, bool gain, bool voice) override {
    m_echo = echo;
    m_gain = gain;
    m_voice = voice;
    ConfigureApm(m_apm.get(), echo, noise, gain, voice);
    ConfigureApm(m_plain.get(), false, noise, gain, voice);
  }

  void AnalyzePlayed(const std::int16_t* chunk) override {
    std::memcpy(m_played.data(), chunk, Samples() * sizeof(std::int16_t));
    const bool silent = std::all_of(chunk, chunk + Samples(), [](std::int16_t v) { return v == 0; });
    m_silentChunks = silent ? std::min(m_silentChunks + 1, kRestAfter) : 0;
    // The canceller rests from the chunk after the one that faded away from its output.
    m_resting = m_echo && m_silentChunks == kRestAfter && !m_cancelled;
    if (m_resting) return;
    if (m_keptCount > 0) Replay();
    Fill(m_frame, chunk);
    m_apm->AnalyzeReverseStream(&m_frame);
  }

  int Process(std::int16_t* chunk, int delayMs) override {
    if (!m_echo) {
      Fill(m_frame, chunk);
      if (m_gain) m_apm->gain_control()->set_stream_analog_level(128);
      if (m_apm->ProcessStream(&m_frame) != 0) return -1;
      std::memcpy(chunk, m_frame.data_, Samples() * sizeof(std::int16_t));
      return m_voice && m_apm->voice_detection()->stream_has_voice() ? 1 : 0;
    }
    m_path.Add(m_played.data(), chunk);
    m_delayMs = delayMs;
    const bool cancelled = m_path.Found() && m_silentChunks < kRestAfter;
    if (!m_resting) {
      Fill(m_frame, chunk);
      m_apm->set_stream_delay_ms(delayMs);
      if (m_gain) m_apm->gain_control()->set_stream_analog_level(128);
      if (m_apm->ProcessStream(&m_frame) != 0) return -1;
    }
    if (m_resting) Keep(chunk);
    Fill(m_plainFrame, chunk);
    if (m_gain) m_plain->gain_control()->set_stream_analog_level(128);
    if (m_plain->ProcessStream(&m_plainFrame) != 0) return -1;
    const webrtc::AudioFrame& out = cancelled ? m_frame : m_plainFrame;
    const webrtc::AudioFrame& before = m_cancelled ? m_frame : m_plainFrame;
    const int n = Samples();
    for (int i = 0; i < n; ++i) {
      // Across a switch, from the one that went out to the other.
      const int w = cancelled == m_cancelled ? n : i;
      chunk[i] = static_cast<std::int16_t>((out.data_[i] * w + before.data_[i] * (n - w)) / n);
    }
    m_cancelled = cancelled;
    webrtc::AudioProcessing* heard = cancelled ? m_apm.get() : m_plain.get();
    return m_voice && heard->voice_detection()->stream_has_voice() ? 1 : 0;
  }

 private:
  // Chunks of silence played before the canceller rests: a second, longer
  // than any echo.
  static constexpr int kRestAfter = 100;
  int Samples() const { return m_rate / 100; }
  // The microphone's chunks while the canceller rests, the last kReplay of them.
  void Keep(const std::int16_t* chunk) {
    m_kept.resize(static_cast<std::size_t>(kReplay * Samples()));
    std::memcpy(m_kept.data() + static_cast<std::size_t>(m_keptAt * Samples()), chunk,
                Samples() * sizeof(std::int16_t));
    m_keptAt = (m_keptAt + 1) % kReplay;
    m_keptCount = std::min(m_keptCount + 1, kReplay);
  }
  // Woken by the first played sound, the canceller's suppressor would meet
  // the microphone's sound at the same moment as the played one and take a
  // voice for echo (a soft voice came out at 0.63 of its level for the
  // second the canceller's output went out, against 0.73 when it never
  // rested). So it first hears what the microphone heard last, with the
  // silence that was played then.
  void Replay() {
    const std::vector<std::int16_t> silence(static_cast<std::size_t>(Samples()), 0);
    for (int k = m_keptCount; k > 0; --k) {
      Fill(m_frame, silence.data());
      m_apm->AnalyzeReverseStream(&m_frame);
      Fill(m_frame,
           m_kept.data() + static_cast<std::size_t>(((m_keptAt - k + kReplay) % kReplay) * Samples()));
      m_apm->set_stream_delay_ms(m_delayMs);
      if (m_gain) m_apm->gain_control()->set_stream_analog_level(128);
      m_apm->ProcessStream(&m_frame);
    }
    m_keptCount = 0;
  }
  void Fill(webrtc::AudioFrame& frame, const std::int16_t* chunk) const {
    frame.sample_rate_hz_ = m_rate;
    frame.num_channels_ = 1;
    frame.samples_per_channel_ = Samples();
    std::memcpy(frame.data_, chunk, Samples() * sizeof(std::int16_t));
  }

  std::unique_ptr<webrtc::AudioProcessing> m_apm;    // with the echo canceller
  std::unique_ptr<webrtc::AudioProcessing> m_plain;  // the same, without it
  int m_rate;
  bool m_echo = false, m_gain = false, m_voice = false;
  // The canceller's output went out last (from the start, so that a
  // speaker is cancelled from the first word until the path is measured).
  bool m_cancelled = true;
  int m_silentChunks = 0;
  bool m_resting = false;  // the canceller skips this chunk
  // Half a second: enough for the suppressor, a few milliseconds' work once.
  static constexpr int kReplay = 50;
  std::vector<std::int16_t> m_kept;
  int m_keptAt = 0, m_keptCount = 0;
  int m_delayMs = 0;  // the last one given
  EchoPath m_path;
  std::vector<std::int16_t> m_played = std::vector<std::int16_t>(static_cast<std::size_t>(m_rate / 100), 0);
  webrtc::AudioFrame m_frame, m_plainFrame;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) kz::media::ISpeechEngine* kzapm_create(int rate) {
  std::unique_ptr<webrtc::AudioProcessing> apm(CreateApm(true));
  std::unique_ptr<webrtc::AudioProcessing> plain(CreateApm(false));
  if (!apm || !plain) return nullptr;
  return new CWebRtcEngine(apm.release(), plain.release(), rate);
}
