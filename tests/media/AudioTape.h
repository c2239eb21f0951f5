// Samples seen somewhere (speaker, recording, processed microphone), kept for
// measuring the last of them: loudness and pitch of a synthetic tone.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "components/media/MediaHandler.h"

struct Tape {
  std::mutex lock;
  std::vector<std::int16_t> samples;
  void Add(const std::int16_t* s, int n) {
    std::lock_guard l(lock);
    samples.insert(samples.end(), s, s + n);
  }
  std::size_t Size() {
    std::lock_guard l(lock);
    return samples.size();
  }
  void Clear() {
    std::lock_guard l(lock);
    samples.clear();
  }
  // RMS (0..1) and pitch (Hz, from zero crossings) of the last n samples at 16 kHz.
  std::pair<double, double> Measure(std::size_t n) {
    std::lock_guard l(lock);
    n = std::min(n, samples.size());
    const std::int16_t* s = samples.data() + samples.size() - n;
    double sum = 0;
    int crossings = 0;
    for (std::size_t i = 0; i < n; ++i) {
      sum += (s[i] / 32768.0) * (s[i] / 32768.0);
      if (i && ((s[i - 1] < 0) != (s[i] < 0))) ++crossings;
    }
    return {n ? std::sqrt(sum / n) : 0.0, n ? crossings / 2.0 / (n / 16000.0) : 0.0};
  }
};

// The meeting's audio as a recording gets it: my microphone with what I hear.
struct RecordTape : IRecordHandler, Tape {
  void OnAudioData(int, const void* data, int bytes) override {
    Add(static_cast<const std::int16_t*>(data), bytes / 2);
  }
};
