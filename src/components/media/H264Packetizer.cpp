/*
 * Cuts an Annex B stream into RTP payloads and joins payloads back into such a stream. SplitAnnexB
 * yields views into the caller's buffer, which must outlive them; PacketizeH264 copies from these
 * views, whole or in fragments. DepacketizeH264 puts a 4-byte start code before each unit,
 * whatever length it had at the sender, and also accepts aggregated units (STAP-A), which
 * PacketizeH264 does not make.
 */
#include "components/media/H264Packetizer.h"

#include <algorithm>

namespace kz::media {

namespace {
constexpr std::uint8_t kStapA = 24;
constexpr std::uint8_t kFuA = 28;
constexpr std::uint8_t kIdr = 5;
constexpr std::uint8_t kStartCode[4] = {0, 0, 0, 1};

// Reads nal[0], so n must be at least 1; the callers check that.
void AppendNal(DepacketizedFrame& out, const std::uint8_t* nal, std::size_t n) {
  out.annexB.insert(out.annexB.end(), kStartCode, kStartCode + 4);
  out.annexB.insert(out.annexB.end(), nal, nal + n);
  if ((nal[0] & 0x1F) == kIdr) out.keyFrame = true;
}
}  // namespace

std::vector<std::span<const std::uint8_t>> SplitAnnexB(const std::uint8_t* p, std::size_t n) {
  std::vector<std::span<const std::uint8_t>> nals;
  // The largest value means no start code yet: bytes before the first code are dropped.
  std::size_t i = 0, start = std::size_t(-1);
  while (i + 3 <= n) {
    if (p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 1) {
      if (start != std::size_t(-1)) {
        // In 67 42 00 00 00 01 the code is found at index 3; stepping back over the zero at 2
        // leaves 67 42.
        std::size_t end = i;
        while (end > start && p[end - 1] == 0) --end;  // a 4-byte code's leading zero
        if (end > start) nals.emplace_back(p + start, end - start);
      }
      i += 3;
      start = i;
    } else {
      ++i;
    }
  }
  if (start != std::size_t(-1) && start < n) nals.emplace_back(p + start, n - start);
  return nals;
}

std::vector<std::vector<std::uint8_t>> PacketizeH264(const std::uint8_t* annexB, std::size_t size,
                                                     std::size_t maxPayload) {
  std::vector<std::vector<std::uint8_t>> out;
  // Two bytes go to the fragment headers; with less than 3, piece would be 0 and the loop below
  // would not advance.
  if (maxPayload < 3) return out;
  for (auto nal : SplitAnnexB(annexB, size)) {
    if (nal.size() <= maxPayload) {
      out.emplace_back(nal.begin(), nal.end());
      continue;
    }
    // FU-A: indicator (F, NRI, type 28), header (S, E, the NAL type), then a piece.
    const std::uint8_t indicator = static_cast<std::uint8_t>((nal[0] & 0xE0) | kFuA);
    const std::uint8_t type = nal[0] & 0x1F;
    const std::size_t piece = maxPayload - 2;
    // Starts at 1 because the NAL header travels in the two bytes above. For maxPayload 1200, a
    // unit of 3000 bytes gives pieces of 1198, 1198 and 603.
    for (std::size_t at = 1; at < nal.size(); at += piece) {
      std::size_t len = std::min(piece, nal.size() - at);
      std::uint8_t header = type;
      if (at == 1) header |= 0x80;
      if (at + len == nal.size()) header |= 0x40;
      std::vector<std::uint8_t> pkt;
      pkt.reserve(2 + len);
      pkt.push_back(indicator);
      pkt.push_back(header);
      pkt.insert(pkt.end(), nal.begin() + at, nal.begin() + at + len);
      out.push_back(std::move(pkt));
    }
  }
  return out;
}

bool DepacketizeH264(const std::vector<std::span<const std::uint8_t>>& payloads, DepacketizedFrame& out) {
  // On a false return, out may still hold the units joined so far.
  out = DepacketizedFrame();
  std::vector<std::uint8_t> fu;  // NAL unit being reassembled
  bool inFu = false;
  for (auto p : payloads) {
    if (p.empty() || (p[0] & 0x80)) return false;  // forbidden bit
    const std::uint8_t type = p[0] & 0x1F;
    if (type >= 1 && type <= 23) {
      if (inFu) return false;
      AppendNal(out, p.data(), p.size());
    } else if (type == kStapA) {
      if (inFu) return false;
      std::size_t at = 1;
      while (at < p.size()) {
        if (at + 2 > p.size()) return false;
        // Length in network byte order: 01 2C is 300.
        std::size_t len = (std::size_t(p[at]) << 8) | p[at + 1];
        at += 2;
        if (len == 0 || len > p.size() - at) return false;
        AppendNal(out, p.data() + at, len);
        at += len;
      }
    } else if (type == kFuA) {
      if (p.size() < 3) return false;
      const bool start = p[1] & 0x80, end = p[1] & 0x40;
      if (start == inFu) return false;  // a start inside a unit, or a piece without its start
      if (start && end) return false;   // a whole unit never travels as one fragment (RFC 6184)
      if (start) {
        // Rebuilds the NAL header from both bytes: 7C 85 gives 65, an IDR slice.
        fu.assign(1, static_cast<std::uint8_t>((p[0] & 0xE0) | (p[1] & 0x1F)));
        inFu = true;
      }
      fu.insert(fu.end(), p.begin() + 2, p.end());
      if (end) {
        AppendNal(out, fu.data(), fu.size());
        inFu = false;
      }
    } else {
      return false;  // interleaved modes are not used
    }
  }
  return !inFu && !out.annexB.empty();
}

}  // namespace kz::media
