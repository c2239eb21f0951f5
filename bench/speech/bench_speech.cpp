// Processor time of the microphone's speech processing per 10 ms chunk, as
// the client configures it, with nothing played for a while and with the
// other side's voice played (and heard back by the microphone). Turning one
// stage off at a time shows what each costs. Prints figures; asserts nothing.
//
//   bench_speech [seconds per case, default 20] [rounds, default 3]
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "components/media/AudioProcessing.h"

using kz::media::AudioProcessor;

namespace {

constexpr int kRate = AudioProcessor::kRate;
constexpr int kChunk = AudioProcessor::kChunk;
constexpr std::int64_t kStart = 5000000;

double ThreadCpuSeconds() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Low-passed noise, speech-like in spread, at a peak of about `level`.
std::vector<std::int16_t> Voice(int samples, std::uint32_t seed, double level) {
  std::vector<std::int16_t> v(static_cast<std::size_t>(samples));
  double low = 0;
  for (auto& s : v) {
    seed = seed * 1664525u + 1013904223u;
    low = 0.7 * low + 0.3 * ((static_cast<double>(seed >> 8) / (1 << 24)) * 2 - 1);
    s = static_cast<std::int16_t>(low * level);
  }
  return v;
}

struct Case {
  const char* name;
  int played;  // 0: nothing; 1: all along; 3: the first second of every three
  bool echo, noise, gain, voice;
};

// Microseconds of processor time per chunk, after two seconds of settling.
double Run(const Case& c, int seconds) {
  AudioProcessor processor;
  processor.Configure(c.echo, c.noise, c.gain, c.voice);
  const int total = (seconds + 2) * kRate;
  const std::vector<std::int16_t> mine = Voice(total, 11, 3000);
  std::vector<std::int16_t> far = Voice(total, 777, 8000);
  for (int i = 0; i < total; ++i)
    if (c.played == 0 || (c.played == 3 && i % (3 * kRate) >= kRate)) far[static_cast<std::size_t>(i)] = 0;
  constexpr int kEchoLag = kRate / 25;  // 40 ms from the speaker to the microphone
  double cpu0 = 0;
  for (int at = 0; at + kChunk <= total; at += kChunk) {
    if (at == 2 * kRate) cpu0 = ThreadCpuSeconds();
    processor.AddPlayed(far.data() + at, kChunk, kStart + at);
    std::int16_t chunk[kChunk];
    for (int i = 0; i < kChunk; ++i) {
      const int echo = at + i >= kEchoLag ? far[static_cast<std::size_t>(at + i - kEchoLag)] / 4 : 0;
      chunk[i] = static_cast<std::int16_t>(mine[static_cast<std::size_t>(at + i)] + echo);
    }
    processor.Process(chunk, kStart + at, 10);
  }
  return (ThreadCpuSeconds() - cpu0) * 1e6 / (seconds * kRate / kChunk);
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  const Case cases[] = {
      {"nothing played, all stages", 0, true, true, true, true},
      {"voice played, all stages", 1, true, true, true, true},
      {"voice 1 s in every 3 s, all stages", 3, true, true, true, true},
      {"nothing played, no echo canceller", 0, false, true, true, true},
      {"nothing played, no noise suppression", 0, true, false, true, true},
      {"nothing played, no gain control", 0, true, true, false, true},
  };
  std::printf("speech processing, 16 kHz, 10 ms chunks, %d s per case, %d rounds\n", seconds, rounds);
  std::vector<std::vector<double>> us(std::size(cases));
  for (int r = 0; r < rounds; ++r)
    for (std::size_t i = 0; i < std::size(cases); ++i) us[i].push_back(Run(cases[i], seconds));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    std::sort(us[i].begin(), us[i].end());
    std::printf("%-40s us/chunk: median %6.1f  min %6.1f  max %6.1f\n", cases[i].name,
                us[i][us[i].size() / 2], us[i].front(), us[i].back());
  }
  return 0;
}
