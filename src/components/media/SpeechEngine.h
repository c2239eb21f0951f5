// The speech processing library behind a small interface. It lives in a
// module of ours (libkzapm.so) that is loaded when the first microphone is
// processed, so that a program that never captures never maps it.
#pragma once

#include <cstdint>

namespace kz::media {

class ISpeechEngine {
 public:
  virtual ~ISpeechEngine() = default;
  virtual void Configure(bool echo, bool noise, bool gain, bool voice) = 0;
  // One 10 ms chunk of what the speaker played.
  virtual void AnalyzePlayed(const std::int16_t* chunk) = 0;
  // One 10 ms chunk of the microphone, in place: -1 when the library refused
  // it, else 1 when it heard a voice, 0 when not.
  virtual int Process(std::int16_t* chunk, int delayMs) = 0;
};

// Signature of the module's kzapm_create: an engine for mono 10 ms chunks at
// `rate`, or nullptr.
using CreateSpeechEngine = ISpeechEngine*(int rate);

}  // namespace kz::media
