// Speech processing of the microphone with the WebRTC audio processing
// library: echo cancelling against what the speaker played, noise
// suppression, gain control and voice detection, each switched by the audio
// parameters. 16 kHz mono in 10 ms chunks (what the library takes).
//
// The speaker side (mixing thread) hands its output in with AddPlayed; the
// capture thread processes its chunks with Process, which first feeds the
// library the played chunks that arrived meanwhile.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace kz::media {

class ISpeechEngine;

class AudioProcessor {
 public:
  static constexpr int kRate = 16000;
  static constexpr int kChunk = kRate / 100;  // 10 ms

  AudioProcessor();
  ~AudioProcessor();
  AudioProcessor(const AudioProcessor&) = delete;
  AudioProcessor& operator=(const AudioProcessor&) = delete;

  // Capture thread. Changes only what differs from the last call. The first
  // call loads the speech processing library.
  void Configure(bool echo, bool noise, bool gain, bool voice);
  // Speaker side: samples as they went to the speaker (any thread).
  void AddPlayed(const std::int16_t* samples, int count);
  // Capture thread: one chunk in place; delayMs is how long the speaker's
  // sound takes to come back into the microphone. Returns the voice
  // detector's answer (false while it is off).
  bool Process(std::int16_t* chunk, int delayMs);

 private:
  std::unique_ptr<ISpeechEngine> m_apm;
  bool m_loaded = false;  // the library was asked for (it may be missing)
  bool m_echo = false, m_noise = false, m_gain = false, m_voice = false, m_configured = false;
  std::mutex m_playedLock;
  std::deque<std::vector<std::int16_t>> m_played;  // 10 ms chunks not yet analysed
  std::vector<std::int16_t> m_partial;             // played samples short of a chunk
};

}  // namespace kz::media
