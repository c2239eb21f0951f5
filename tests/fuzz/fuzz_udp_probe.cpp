// The UDP probe datagram: a sequence of datagrams of any content, source and
// timing (ticks and sends between them) keeps the shown figures in range:
// round trips within the age limit, loss 0..100 %.
#include <cstdint>
#include <cstring>
#include <vector>

#include "FuzzCheck.h"
#include "roomctl/UdpProbe.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr DWORD kServerIp = 0x7F000001;
  constexpr WORD kServerPort = 5000;
  CProbeFigures f;
  f.SetServer(kServerIp, kServerPort);
  DWORD now = 0xFFFFF000u;  // the tick counter wraps during the run
  f.Reset(now);
  // Each step: one control byte, then a datagram whose length the next byte gives.
  for (std::size_t at = 0; at + 2 <= size;) {
    const BYTE ctl = data[at];
    std::size_t n = data[at + 1];
    if (ctl & 0x80) n = kUdpProbeBytes;  // reach the real size often
    at += 2;
    n = std::min(n, size - at);
    std::vector<BYTE> d(data + at, data + at + n);
    at += n;
    if ((ctl & 0x40) && d.size() >= 8) {  // a plausible reply: tag and a recent send time
      d[0] = kUdpProbeTag;
      const DWORD sent = now - (ctl & 0x3F) * 7u;
      std::memcpy(d.data() + 4, &sent, 4);
    }
    const bool fromServer = ctl & 0x20;
    f.OnDatagram(d.data(), static_cast<int>(d.size()), fromServer ? kServerIp : 1,
                 fromServer ? kServerPort : 1, now);
    if (ctl & 0x10) f.OnSent();
    if (ctl & 0x08) f.Tick(now);
    now += (ctl & 0x07) * 100u;
    const auto s = f.Get();
    FUZZ_CHECK(s.meanRtt >= 0 && s.meanRtt <= static_cast<int>(CProbeFigures::kMaxAgeMs));
    FUZZ_CHECK(s.rtt >= 0 && s.rtt <= static_cast<int>(CProbeFigures::kMaxAgeMs));
    FUZZ_CHECK(s.jitter >= 0 && s.jitter <= static_cast<int>(CProbeFigures::kMaxAgeMs));
    FUZZ_CHECK(s.lossPct >= 0 && s.lossPct <= 100);
    FUZZ_CHECK(s.lost >= 0 && s.replies >= 0);
  }
  return 0;
}
