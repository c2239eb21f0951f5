// RTP and RTCP packets, NACK and PLI feedback included: any datagram parses
// or is refused inside its bounds; a parsed NACK, answered through the
// resend limiter, never gets a number twice or more than the cap; built
// reports parse back to what was built.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "FuzzCheck.h"
#include "components/media/ResendLimiter.h"
#include "components/media/RtpPacket.h"

using namespace kz::media;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Exact-size copy: a read past the datagram is seen by the sanitizers.
  const std::vector<std::uint8_t> d(data, data + size);
  if (auto v = ParseRtp(d.data(), d.size())) {
    FUZZ_CHECK(v->payloadSize <= size);
    FUZZ_CHECK(v->payload >= d.data() && v->payload + v->payloadSize <= d.data() + d.size());
  }
  const auto r = ParseRtcp(d.data(), d.size());
  if (!r) return 0;
  if (r->type == 205) {
    static ResendLimiter limit;  // state carries over between inputs, as on a long call
    static auto now = ResendLimiter::Clock::now();
    now += std::chrono::milliseconds(size % 64);
    auto out = limit.Take(r->fb.lost, now);
    FUZZ_CHECK(out.size() <= ResendLimiter::Options{}.perNack);
    std::sort(out.begin(), out.end());
    FUZZ_CHECK(std::adjacent_find(out.begin(), out.end()) == out.end());
    // What is asked for again within the round trip is refused.
    FUZZ_CHECK(limit.Take(out, now).empty());
    // The list built again parses back to the same numbers.
    if (!r->fb.lost.empty() && r->fb.lost.size() < 2000) {
      const auto again = BuildNack(r->fb.sender, r->fb.media, r->fb.lost);
      const auto back = ParseRtcp(again.data(), again.size());
      FUZZ_CHECK(back && back->type == 205);
      auto a = r->fb.lost, b = back->fb.lost;
      std::sort(a.begin(), a.end());
      a.erase(std::unique(a.begin(), a.end()), a.end());
      std::sort(b.begin(), b.end());
      b.erase(std::unique(b.begin(), b.end()), b.end());
      FUZZ_CHECK(a == b);
    }
  } else if (r->type == 201) {
    const auto again = BuildReceiverReport(r->rb);
    const auto back = ParseRtcp(again.data(), again.size());
    FUZZ_CHECK(back && back->rb.source == r->rb.source && back->rb.cumulativeLost == r->rb.cumulativeLost);
  }
  return 0;
}
