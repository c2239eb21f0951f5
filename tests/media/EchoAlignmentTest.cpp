// The echo canceller keeps the speaker's sound lined up with the microphone
// when one of the two threads is held up. A simulated room on a sample clock
// (no real time): a mixer that writes 20 ms blocks into a speaker device, a
// microphone device that hears the speaker through a delayed, attenuated
// path, and a capture thread reading 20 ms blocks from it. Either thread can
// be held up; the devices behave as real ones do (a starved speaker plays
// silence and then plays the late blocks one after the other, a microphone
// keeps what it captured until read, up to its buffer, and loses the rest).
// The processed microphone is judged by how much of the echo is left.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "components/media/AudioProcessing.h"

namespace {

using kz::media::AudioProcessor;

constexpr int kRate = AudioProcessor::kRate;
constexpr int kBlock = kRate / 50;        // both threads work in 20 ms blocks
constexpr std::int64_t kStart = 1000000;  // the clock is not at zero when a meeting starts

struct Stall {
  bool speaker = false;  // the mixer is held up, else the capture thread
  int fromMs = 0, forMs = 0;
};

struct Room {
  int echoDelayMs = 40;       // speaker to microphone through the air
  int speakerLatencyMs = 20;  // the least the speaker's buffer holds
  int micBufferMs = 100;      // what the microphone keeps while nobody reads
  int lengthMs = 9000;
  Stall stall;
};

// Far-end sound: low-passed noise (speech-like in spread), the same every run.
std::vector<std::int16_t> FarSound(int samples) {
  std::vector<std::int16_t> out(static_cast<std::size_t>(samples));
  std::uint32_t seed = 12345;
  double low = 0;
  for (auto& s : out) {
    seed = seed * 1664525u + 1013904223u;
    const double white = (static_cast<double>(seed >> 8) / (1 << 24)) * 2 - 1;
    low = 0.7 * low + 0.3 * white;
    s = static_cast<std::int16_t>(low * 12000);
  }
  return out;
}

// The microphone's sound before and after the canceller, from measureFromMs on.
struct Result {
  double inEnergy = 0, outEnergy = 0;
  double ReductionDb() const { return 10 * std::log10(inEnergy / std::max(outEnergy, 1.0)); }
};

Result Simulate(const Room& room, int measureFromMs) {
  AudioProcessor processor;
  processor.Configure(true, false, false, false);
  const int total = room.lengthMs * kRate / 1000;
  const std::vector<std::int16_t> far = FarSound(total);
  // What came out of the speaker, by sample time from kStart.
  std::vector<std::int16_t> heard(static_cast<std::size_t>(total) + kRate, 0);
  const int echoDelay = room.echoDelayMs * kRate / 1000;
  auto micAt = [&](std::int64_t t) {
    const std::int64_t i = t - kStart - echoDelay;
    if (i < 0 || i >= static_cast<std::int64_t>(heard.size())) return 0.0;
    const std::int64_t j = std::max<std::int64_t>(i - 29, 0);
    return 0.5 * heard[static_cast<std::size_t>(i)] + 0.2 * heard[static_cast<std::size_t>(j)];
  };
  auto held = [&](bool speaker, std::int64_t now) {
    const std::int64_t from = kStart + room.stall.fromMs * kRate / 1000;
    return room.stall.speaker == speaker && now >= from && now < from + room.stall.forMs * kRate / 1000;
  };

  Result r;
  std::int64_t mixed = kStart;       // the mixer's next block (its own pace)
  std::int64_t speakerEnd = kStart;  // end of what the speaker holds
  std::int64_t captured = kStart;    // the capture thread's next block
  const std::int64_t measureFrom = kStart + measureFromMs * kRate / 1000;
  for (std::int64_t now = kStart; now < kStart + total - kBlock; now += AudioProcessor::kChunk) {
    // Mixer: every block that is due, late ones one after the other.
    while (!held(true, now) && mixed <= now) {
      const std::int64_t at = std::max(speakerEnd, now + room.speakerLatencyMs * kRate / 1000);
      const std::int64_t from = mixed - kStart;
      if (at - kStart + kBlock > static_cast<std::int64_t>(heard.size())) break;
      std::copy_n(far.begin() + from, kBlock, heard.begin() + (at - kStart));
      processor.AddPlayed(far.data() + from, kBlock, at);
      speakerEnd = at + kBlock;
      mixed += kBlock;
    }
    // Capture thread: every block the microphone completed; what overflowed
    // its buffer while nobody read is lost.
    if (held(false, now)) continue;
    captured = std::max(captured, now - room.micBufferMs * kRate / 1000);
    for (; captured + kBlock <= now; captured += kBlock) {
      for (int c = 0; c < kBlock; c += AudioProcessor::kChunk) {
        std::int16_t chunk[AudioProcessor::kChunk];
        double in = 0;
        for (int i = 0; i < AudioProcessor::kChunk; ++i) {
          chunk[i] = static_cast<std::int16_t>(micAt(captured + c + i));
          in += static_cast<double>(chunk[i]) * chunk[i];
        }
        processor.Process(chunk, captured + c, room.echoDelayMs);
        if (captured + c < measureFrom) continue;
        r.inEnergy += in;
        for (std::int16_t s : chunk) r.outEnergy += static_cast<double>(s) * s;
      }
    }
  }
  return r;
}

// After the stall the canceller has three seconds (as long as it takes to
// learn the room at the start) and is judged on the last two.
TEST(EchoAlignmentTest, EchoStaysCancelledAfterAThreadIsHeldUp) {
  struct Case {
    const char* name;
    Room room;
  } const cases[] = {
      {"no stall", {}},
      {"speaker starved 300 ms, its blocks then 300 ms late", {.stall = {true, 4000, 300}}},
      {"speaker starved 60 ms", {.stall = {true, 4000, 60}}},
      {"microphone read 80 ms late, nothing lost", {.stall = {false, 4000, 80}}},
      {"microphone unread 400 ms, 300 ms lost", {.stall = {false, 4000, 400}}},
      {"longer room, larger speaker buffer",
       {.echoDelayMs = 90, .speakerLatencyMs = 100, .stall = {true, 4000, 200}}},
  };
  for (const auto& c : cases) {
    const Result r = Simulate(c.room, 7000);
    EXPECT_GE(r.ReductionDb(), 20.0) << c.name;
    std::printf("%-45s echo lowered by %.1f dB\n", c.name, r.ReductionDb());
  }
}

}  // namespace
