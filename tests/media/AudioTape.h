// Samples seen somewhere (speaker, recording, processed microphone), kept for
// measuring the last of them: loudness and pitch of a synthetic tone.
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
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
  std::vector<std::int16_t> Copy() {
    std::lock_guard l(lock);
    return samples;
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

// How far a tone stands above everything else in the last 16384 samples (at
// 16 kHz) of a tape, in dB: the power within 15 Hz of hz against the power
// outside it and outside the bands of the tones named in also (other voices
// that belong in the sound). Hann window, so a steady tone keeps its energy
// within a few hertz; clicks, noise, distortion and foreign tones count as rest.
inline double ToneAboveRestDb(const std::vector<std::int16_t>& samples, double hz,
                              const std::vector<double>& also = {}) {
  constexpr std::size_t kN = 16384;
  if (samples.size() < kN) return -999;
  std::vector<std::complex<double>> x(kN);
  const std::int16_t* s = samples.data() + samples.size() - kN;
  for (std::size_t i = 0; i < kN; ++i)
    x[i] = s[i] / 32768.0 * (0.5 - 0.5 * std::cos(2 * M_PI * static_cast<double>(i) / kN));
  // Iterative radix-2 FFT.
  for (std::size_t i = 1, j = 0; i < kN; ++i) {
    std::size_t bit = kN >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(x[i], x[j]);
  }
  for (std::size_t len = 2; len <= kN; len <<= 1) {
    const std::complex<double> w = std::polar(1.0, -2 * M_PI / static_cast<double>(len));
    for (std::size_t i = 0; i < kN; i += len) {
      std::complex<double> wk = 1;
      for (std::size_t k = 0; k < len / 2; ++k, wk *= w) {
        const auto u = x[i + k], v = x[i + k + len / 2] * wk;
        x[i + k] = u + v;
        x[i + k + len / 2] = u - v;
      }
    }
  }
  const double binHz = 16000.0 / kN;
  auto near = [&](double f, double c) { return std::abs(f - c) <= 15; };
  double tone = 0, rest = 0;
  for (std::size_t k = 1; k < kN / 2; ++k) {
    const double f = static_cast<double>(k) * binHz, p = std::norm(x[k]);
    if (near(f, hz))
      tone += p;
    else if (std::none_of(also.begin(), also.end(), [&](double a) { return near(f, a); }))
      rest += p;
  }
  return 10 * std::log10((tone + 1e-20) / (rest + 1e-20));
}

// The meeting's audio as a recording gets it: my microphone with what I hear.
struct RecordTape : IRecordHandler, Tape {
  void OnAudioData(int, const void* data, int bytes) override {
    Add(static_cast<const std::int16_t*>(data), bytes / 2);
  }
};
