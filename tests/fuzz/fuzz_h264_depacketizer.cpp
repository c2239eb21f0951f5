// The H.264 depacketiser and the video receive buffer: payloads of any
// content are refused or give an access unit of start-code-led units; a
// buffer fed any packets in any order holds no more than its bounds.
#include <cstdint>
#include <span>
#include <vector>

#include "FuzzCheck.h"
#include "components/media/H264Packetizer.h"
#include "components/media/VideoReorderBuffer.h"

using namespace kz::media;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Payloads: a length byte, then that many bytes (each in its own exact-size copy).
  std::vector<std::vector<std::uint8_t>> payloads;
  for (std::size_t at = 0; at < size;) {
    const std::size_t n = std::min<std::size_t>(data[at], size - at - 1);
    payloads.emplace_back(data + at + 1, data + at + 1 + n);
    at += 1 + n;
  }
  std::vector<std::span<const std::uint8_t>> spans(payloads.begin(), payloads.end());
  DepacketizedFrame f;
  if (DepacketizeH264(spans, f)) {
    FUZZ_CHECK(f.annexB.size() >= 5);
    FUZZ_CHECK(f.annexB[0] == 0 && f.annexB[1] == 0 && f.annexB[2] == 0 && f.annexB[3] == 1);
  }

  // The same payloads as packets: the first two bytes of each give its
  // sequence step and marker, so that inputs reach jumps, wraps and repeats.
  VideoReorderBuffer::Options o;
  VideoReorderBuffer buf(o);
  auto now = VideoReorderBuffer::Clock::time_point{} + std::chrono::hours(1);
  std::uint16_t seq = 0;
  for (const auto& p : payloads) {
    const std::uint16_t step = p.size() >= 2 ? static_cast<std::uint16_t>(p[0] << 8 | p[1]) : 1;
    seq = static_cast<std::uint16_t>(seq + step);
    const bool marker = !p.empty() && (p.back() & 1);
    buf.Insert(seq, 1000, marker, p.data(), p.size(), now);
    now += std::chrono::milliseconds(p.size() % 400);
    for (const auto& frame : buf.TakeFrames(now)) FUZZ_CHECK(!frame.annexB.empty());
    FUZZ_CHECK(buf.TakeNacks(now).size() <= 256);
    const auto held = buf.GetHeld();
    FUZZ_CHECK(held.packets <= o.maxPackets && held.bytes <= o.maxBytes);
    FUZZ_CHECK(held.holes <= static_cast<std::size_t>(o.maxSpan));
  }
  return 0;
}
