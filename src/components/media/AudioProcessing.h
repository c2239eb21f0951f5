// Speech processing of the microphone with the WebRTC audio processing
// library: echo cancelling against what the speaker played, noise
// suppression, gain control and voice detection, each switched by the audio
// parameters. 16 kHz mono in 10 ms chunks (what the library takes).
//
// The speaker side (mixing thread) hands its output in with AddPlayed,
// stamped with when it is heard; the capture thread processes its chunks with
// Process, stamped with when they were captured. The canceller gets one chunk
// of played sound per microphone chunk, the one heard while that microphone
// chunk was captured, so the distance between the two streams stays the same
// whichever thread was held up: a stretch the speaker did not play goes in as
// silence, and played sound whose moment has passed is dropped.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

namespace kz::media {

class ISpeechEngine;

class AudioProcessor {
 public:
  static constexpr int kRate = 16000;
  static constexpr int kChunk = kRate / 100;  // 10 ms
  // Played sound kept for a microphone that is behind (1 s).
  static constexpr std::size_t kMaxPlayed = kRate;

  AudioProcessor();
  ~AudioProcessor();
  AudioProcessor(const AudioProcessor&) = delete;
  AudioProcessor& operator=(const AudioProcessor&) = delete;

  // The clock both stamps are on: the monotonic clock counted in samples.
  static std::int64_t Now();
  static std::int64_t At(std::chrono::steady_clock::time_point t);

  // Capture thread. Changes only what differs from the last call. The first
  // call loads the speech processing library.
  void Configure(bool echo, bool noise, bool gain, bool voice);
  // Speaker side: samples as they go to the speaker (any thread); heardAt is
  // when the first of them comes out of it.
  void AddPlayed(const std::int16_t* samples, int count, std::int64_t heardAt);
  // Capture thread: one chunk in place, its first sample captured at
  // capturedAt; delayMs is how long sound takes from the speaker into the
  // microphone beyond what the stamps hold. Returns the voice detector's
  // answer (false while it is off).
  bool Process(std::int16_t* chunk, std::int64_t capturedAt, int delayMs);

 private:
  std::unique_ptr<ISpeechEngine> m_apm;
  bool m_loaded = false;  // the library was asked for (it may be missing)
  bool m_echo = false, m_noise = false, m_gain = false, m_voice = false, m_configured = false;
  std::mutex m_playedLock;
  // Played samples on the sample clock: m_played[0] was heard at m_playedAt.
  std::deque<std::int16_t> m_played;
  std::int64_t m_playedAt = 0;
  // Everything heard before this went to the canceller already (or was dropped).
  std::int64_t m_fedUpTo = INT64_MIN;
};

}  // namespace kz::media
