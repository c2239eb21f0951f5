// Writes the four meeting sounds as 16-bit mono PCM WAV files at 22 050 Hz:
// a chime for the start broadcast (31 s), a light tune for the interval
// (40 s), applause (8 s) and a cheer (19 s). Deterministic: the same bytes on
// every build.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 22050;
constexpr double kPi = 3.14159265358979323846;

struct Rng {
  std::uint32_t s = 12345;
  double Next() {  // -1..1
    s = s * 1664525u + 1013904223u;
    return static_cast<double>(s >> 8) / 8388608.0 - 1.0;
  }
};

std::vector<double> Silence(double seconds) {
  return std::vector<double>(static_cast<size_t>(seconds * kRate), 0.0);
}

// A bell-like note: a few partials with an exponential decay.
void AddNote(std::vector<double>& b, double at, double freq, double length, double gain) {
  const size_t start = static_cast<size_t>(at * kRate);
  const size_t n = static_cast<size_t>(length * kRate);
  for (size_t i = 0; i < n && start + i < b.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double env = std::exp(-3.0 * t / length) * std::min(1.0, t * 200);
    const double v = std::sin(2 * kPi * freq * t) + 0.4 * std::sin(4 * kPi * freq * t) +
                     0.15 * std::sin(6 * kPi * freq * t);
    b[start + i] += gain * env * v;
  }
}

std::vector<double> StartBroadcast() {
  auto b = Silence(31);
  const double chime[] = {523.25, 659.25, 783.99, 1046.5};
  for (double at = 0.2; at < 30; at += 6.0)
    for (int k = 0; k < 4; ++k) AddNote(b, at + k * 0.6, chime[k], 2.5, 0.25);
  return b;
}

std::vector<double> IntervalMusic() {
  auto b = Silence(40);
  // C major pentatonic tune over a slow bass.
  const double tune[] = {523.25, 587.33, 659.25, 783.99, 880.0, 783.99, 659.25, 587.33};
  const double bass[] = {130.81, 174.61, 196.0, 130.81};
  for (int beat = 0; beat < 78; ++beat) {
    AddNote(b, beat * 0.5, tune[(beat * 3) % 8], 0.9, 0.18);
    if (beat % 4 == 0) AddNote(b, beat * 0.5, bass[(beat / 4) % 4], 2.0, 0.22);
  }
  return b;
}

// Claps: short bursts of noise from many hands at random moments.
std::vector<double> Crowd(double seconds, double clapsPerSecond, double cheer) {
  auto b = Silence(seconds);
  Rng r;
  const int claps = static_cast<int>(seconds * clapsPerSecond);
  for (int c = 0; c < claps; ++c) {
    const size_t start = static_cast<size_t>((r.Next() * 0.5 + 0.5) * (b.size() - kRate / 10));
    const double gain = 0.15 + 0.1 * (r.Next() * 0.5 + 0.5);
    for (size_t i = 0; i < static_cast<size_t>(kRate * 0.03) && start + i < b.size(); ++i)
      b[start + i] += gain * std::exp(-static_cast<double>(i) / (kRate * 0.006)) * r.Next();
  }
  if (cheer > 0) {
    // Voices: rising and falling vowels with noise.
    for (int v = 0; v < 6; ++v) {
      const double f0 = 220 + 60 * v;
      for (size_t i = 0; i < b.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double env = 0.5 + 0.5 * std::sin(2 * kPi * (0.15 + 0.03 * v) * t + v);
        const double f = f0 * (1.0 + 0.15 * std::sin(2 * kPi * 0.7 * t + v));
        b[i] += cheer * env * (std::sin(2 * kPi * f * t) * 0.6 + 0.2 * r.Next());
      }
    }
  }
  // Fade in and out over half a second.
  for (size_t i = 0; i < b.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    b[i] *= std::min({1.0, t * 2, (seconds - t) * 2});
  }
  return b;
}

bool Write(const std::string& path, const std::vector<double>& samples) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const std::uint32_t dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
  auto u32 = [&](std::uint32_t v) { std::fwrite(&v, 4, 1, f); };
  auto u16 = [&](std::uint16_t v) { std::fwrite(&v, 2, 1, f); };
  std::fwrite("RIFF", 1, 4, f);
  u32(36 + dataBytes);
  std::fwrite("WAVEfmt ", 1, 8, f);
  u32(16);
  u16(1);
  u16(1);
  u32(kRate);
  u32(kRate * 2);
  u16(2);
  u16(16);
  std::fwrite("data", 1, 4, f);
  u32(dataBytes);
  for (double v : samples) {
    const double c = std::max(-1.0, std::min(1.0, v));
    const std::int16_t s = static_cast<std::int16_t>(std::lround(c * 32000));
    std::fwrite(&s, 2, 1, f);
  }
  return std::fclose(f) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: soundgen OUTPUT_FOLDER\n");
    return 2;
  }
  const std::string dir = std::string(argv[1]) + "/";
  const bool ok = Write(dir + "startconf.wav", StartBroadcast()) && Write(dir + "Musicmid.wav", IntervalMusic()) &&
                  Write(dir + "clapping.wav", Crowd(8, 60, 0)) && Write(dir + "Cheers.wav", Crowd(19, 30, 0.05));
  if (!ok) std::fprintf(stderr, "soundgen: cannot write into %s\n", argv[1]);
  return ok ? 0 : 1;
}
