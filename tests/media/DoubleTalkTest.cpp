// Two people talking at once: my microphone's voice must come out of the
// speech processing as clean while the speaker plays the other's voice as
// while it plays nothing, when the speaker does not reach the microphone
// (a headset, or the synthetic microphone). On a sample clock, no real time:
// the other's voice goes through Opus as it does on its way here, is played
// and handed to the processor as the echo canceller's reference; the
// microphone holds my tone only. What is left of the processed microphone once
// my tone is fitted out (least squares, amplitude and phase per 0.2 s) is the
// damage.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "components/media/AudioProcessing.h"
#include "components/media/OpusCodec.h"

namespace {

using kz::media::AudioProcessor;

constexpr int kRate = AudioProcessor::kRate;
constexpr int kBlock = kRate / 50;
constexpr std::int64_t kStart = 5000000;
constexpr double kMyPitch = 500;
constexpr int kMyAmplitude = 10000;  // the synthetic microphone's

enum class Other { kSilent, kToneNear, kToneFar, kSpeech };

// The other side's voice as it reaches my speaker: a tone, or low-passed
// noise (speech-like in spread), through Opus.
std::vector<std::int16_t> OthersVoice(Other other, int samples) {
  std::vector<std::int16_t> raw(static_cast<std::size_t>(samples), 0);
  std::uint32_t seed = 777;
  double low = 0;
  for (int i = 0; i < samples; ++i) {
    double v = 0;
    if (other == Other::kToneNear || other == Other::kToneFar) {
      // 80 Hz and 200 Hz from mine: two participants' pitches.
      const double hz = other == Other::kToneNear ? kMyPitch - 80 : kMyPitch + 200;
      v = 1100 * std::sin(2 * M_PI * hz * i / kRate);
    } else if (other == Other::kSpeech) {
      seed = seed * 1664525u + 1013904223u;
      low = 0.7 * low + 0.3 * ((static_cast<double>(seed >> 8) / (1 << 24)) * 2 - 1);
      v = low * 8000;
    }
    raw[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(v);
  }
  if (other == Other::kSilent) return raw;
  kz::media::OpusEncoderWrap enc;
  kz::media::OpusDecoderWrap dec;
  std::vector<std::int16_t> out(raw.size(), 0);
  for (int at = 0; at + kz::media::kOpusFrame <= samples; at += kz::media::kOpusFrame) {
    const auto packet = enc.Encode(raw.data() + at);
    dec.Decode(packet.data(), packet.size(), false, out.data() + at);
  }
  return out;
}

// Least-squares fit of a tone (sine, cosine) and an offset to x; the RMS of what is left.
double ResidueAfterTone(const std::int16_t* x, int n, std::int64_t t0, double hz) {
  std::array<std::array<double, 4>, 3> a{};
  for (int i = 0; i < n; ++i) {
    const double w = 2 * M_PI * hz * static_cast<double>(t0 + i) / kRate;
    const double b[3] = {std::sin(w), std::cos(w), 1.0};
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) a[r][c] += b[r] * b[c];
      a[r][3] += b[r] * x[i];
    }
  }
  for (int c = 0; c < 3; ++c) {
    for (int r = 0; r < 3; ++r) {
      if (r == c) continue;
      const double q = a[r][c] / a[c][c];
      for (int k = c; k < 4; ++k) a[r][k] -= q * a[c][k];
    }
  }
  double sum = 0;
  for (int i = 0; i < n; ++i) {
    const double w = 2 * M_PI * hz * static_cast<double>(t0 + i) / kRate;
    const double fit = a[0][3] / a[0][0] * std::sin(w) + a[1][3] / a[1][1] * std::cos(w) + a[2][3] / a[2][2];
    sum += (x[i] - fit) * (x[i] - fit);
  }
  return std::sqrt(sum / n);
}

struct Talk {
  Other other;
  bool noise;             // noise suppression on
  int silentSeconds = 0;  // the other says nothing at first
};

// The median residue (0.2 s windows) of my processed microphone over
// seconds 4 to 8, after the processor settled.
double MyResidue(const Talk& talk) {
  AudioProcessor processor;
  processor.Configure(true, talk.noise, false, true);
  const int total = 8 * kRate;
  std::vector<std::int16_t> far = OthersVoice(talk.other, total);
  std::fill_n(far.begin(), talk.silentSeconds * kRate, std::int16_t{0});
  std::vector<std::int16_t> out;
  out.reserve(static_cast<std::size_t>(total));
  for (int at = 0; at + kBlock <= total; at += kBlock) {
    // Played 20 ms ahead of the microphone block that is captured meanwhile.
    processor.AddPlayed(far.data() + at, kBlock, kStart + at);
    for (int c = 0; c < kBlock; c += AudioProcessor::kChunk) {
      std::int16_t chunk[AudioProcessor::kChunk];
      for (int i = 0; i < AudioProcessor::kChunk; ++i)
        chunk[i] =
            static_cast<std::int16_t>(kMyAmplitude * std::sin(2 * M_PI * kMyPitch * (at + c + i) / kRate));
      processor.Process(chunk, kStart + at + c, 10);
      out.insert(out.end(), chunk, chunk + AudioProcessor::kChunk);
    }
  }
  std::vector<double> windows;
  constexpr int kWindow = kRate / 5;
  for (int at = 4 * kRate; at + kWindow <= static_cast<int>(out.size()); at += kWindow)
    windows.push_back(ResidueAfterTone(out.data() + at, kWindow, at, kMyPitch));
  std::sort(windows.begin(), windows.end());
  return windows[windows.size() / 2];
}

TEST(DoubleTalkTest, MyVoiceStaysCleanWhileTheOtherTalks) {
  struct Case {
    const char* name;
    Talk talk;
  } const cases[] = {
      {"alone, noise suppression on", {Other::kSilent, true}},
      {"alone, noise suppression off", {Other::kSilent, false}},
      {"the other's tone 80 Hz from mine, suppression on", {Other::kToneNear, true}},
      {"the other's tone 80 Hz from mine, suppression off", {Other::kToneNear, false}},
      {"the other's tone 200 Hz from mine, suppression on", {Other::kToneFar, true}},
      {"the other speaks, suppression on", {Other::kSpeech, true}},
      {"the other speaks, suppression off", {Other::kSpeech, false}},
      // The processing without the canceller rests while nothing plays.
      {"the other speaks after 2 s of silence, suppression on", {Other::kSpeech, true, 2}},
      {"the other's tone after 3 s of silence, suppression on", {Other::kToneNear, true, 3}},
  };
  for (const auto& c : cases) {
    const double residue = MyResidue(c.talk);
    std::printf("%-52s residue %.1f (my tone %d peak)\n", c.name, residue, kMyAmplitude);
    // One talker alone leaves a few units; a damaged voice left hundreds to
    // over a thousand.
    EXPECT_LT(residue, 35.0) << c.name;
  }
}

// The first sound played after a long silence, while the processing without
// the canceller carries the microphone: a speaker that reaches the
// microphone is cancelled from the first chunk on, and my voice goes on at
// the level it had, with no jump where the canceller's output takes over;
// nor where it hands back, a second after the played sound ends.
struct Resume {
  int echoDivisor;  // the played sound reaches the microphone at 1/this; 0: never
  int myPeak;       // my speech-like voice's peak; 0: I say nothing
};

constexpr int kChunkSamples = AudioProcessor::kChunk;
constexpr int kResumeAt = 20 * kRate;  // the other side's first sound
constexpr int kPlayedUntil = 23 * kRate;
// The chunk that fades to the output without the canceller: the 100th silent one.
constexpr int kHandBack = kPlayedUntil / kChunkSamples + 99;

// The RMS of each processed chunk, and of the echo alone in each.
void ResumeLevels(const Resume& r, std::vector<double>& out, std::vector<double>& echo) {
  AudioProcessor processor;
  processor.Configure(true, true, true, true);
  const int total = kPlayedUntil + 3 * kRate;
  std::vector<std::int16_t> far = OthersVoice(Other::kSpeech, total);
  std::fill_n(far.begin(), kResumeAt, std::int16_t{0});
  std::fill(far.begin() + kPlayedUntil, far.end(), std::int16_t{0});
  // My voice: the other's kind of sound, from another seed, after a second of quiet.
  std::vector<double> mine(static_cast<std::size_t>(total), 0);
  std::uint32_t seed = 4242;
  double low = 0;
  for (int i = kRate; i < total; ++i) {
    seed = seed * 1664525u + 1013904223u;
    low = 0.7 * low + 0.3 * ((static_cast<double>(seed >> 8) / (1 << 24)) * 2 - 1);
    mine[static_cast<std::size_t>(i)] = low * r.myPeak;
  }
  constexpr int kEchoLag = kRate / 100;  // the speaker heard 10 ms later, as the delay given says
  out.clear();
  echo.clear();
  for (int at = 0; at + kChunkSamples <= total; at += kChunkSamples) {
    processor.AddPlayed(far.data() + at, kChunkSamples, kStart + at);
    std::int16_t chunk[kChunkSamples];
    double echoSum = 0;
    for (int i = 0; i < kChunkSamples; ++i) {
      const int t = at + i;
      const double e =
          r.echoDivisor && t >= kEchoLag ? far[static_cast<std::size_t>(t - kEchoLag)] / r.echoDivisor : 0;
      echoSum += e * e;
      chunk[i] = static_cast<std::int16_t>(mine[static_cast<std::size_t>(t)] + e);
    }
    processor.Process(chunk, kStart + at, 10);
    double sum = 0;
    for (std::int16_t v : chunk) sum += static_cast<double>(v) * v;
    out.push_back(std::sqrt(sum / kChunkSamples));
    echo.push_back(std::sqrt(echoSum / kChunkSamples));
  }
}

TEST(DoubleTalkTest, FirstPlayedSoundAfterALongSilence) {
  struct Case {
    const char* name;
    Resume resume;
  } const cases[] = {
      {"the speaker reaches the microphone, I say nothing", {2, 0}},
      {"the speaker reaches the microphone faintly, I say nothing", {8, 0}},
      {"the speaker reaches the microphone, I talk", {4, 6000}},
      {"a headset, I talk softly", {0, 1500}},
      {"a headset, I talk loudly", {0, 12000}},
  };
  constexpr int kAround = 30;  // chunks, before and after a switch
  for (const auto& c : cases) {
    std::vector<double> out, echo;
    ResumeLevels(c.resume, out, echo);
    const auto mean = [&out](int from) {
      double sum = 0;
      for (int k = from; k < from + kAround; ++k) sum += out[static_cast<std::size_t>(k)];
      return sum / kAround;
    };
    const auto loudest = [&out](int from) {
      return *std::max_element(out.begin() + from, out.begin() + from + kAround);
    };
    constexpr int kFirst = kResumeAt / kChunkSamples;
    double worstEcho = 0;
    for (int k = kFirst; k < kFirst + kAround; ++k)
      if (echo[static_cast<std::size_t>(k)] > 0)
        worstEcho = std::max(worstEcho, out[static_cast<std::size_t>(k)] / echo[static_cast<std::size_t>(k)]);
    const double before = mean(kFirst - kAround), after = mean(kFirst);
    const double handing = mean(kHandBack - kAround), handed = mean(kHandBack);
    std::printf(
        "%-58s first sound: %6.1f -> %6.1f (loudest %6.1f), echo left %.3f; hand-back: %6.1f -> %6.1f\n",
        c.name, before, after, loudest(kFirst), c.resume.myPeak ? 0.0 : worstEcho, handing, handed);
    if (c.resume.echoDivisor && !c.resume.myPeak) {
      // What comes out of each chunk is the echo left: far below the echo itself.
      EXPECT_LT(worstEcho, 0.2) << c.name;
    }
    if (!c.resume.echoDivisor) {
      // My voice goes on at its level: no jump either way where the canceller takes over.
      EXPECT_LT(after, before * 1.5) << c.name;
      EXPECT_GT(after, before / 1.5) << c.name;
      EXPECT_LT(loudest(kFirst), before * 2) << c.name;
    }
    if (c.resume.myPeak) {
      // Nor where it hands back.
      EXPECT_LT(handed, handing * 1.5) << c.name;
      EXPECT_GT(handed, handing / 1.5) << c.name;
      EXPECT_LT(loudest(kHandBack), handing * 2) << c.name;
    }
  }
}

}  // namespace
