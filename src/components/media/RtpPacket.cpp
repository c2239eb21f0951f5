/*
 * Turns RTP and RTCP packets into structs and back, in network byte order. The builders append to
 * a byte vector through Put16 and Put32, and the RTCP ones start with RtcpHead, which needs the
 * packet's final size up front. The parsers check lengths against the buffer before they read and
 * return nullopt for a packet they do not accept. ParseRtcp fills only the part of RtcpPacket that
 * the packet's type selects.
 */
#include "components/media/RtpPacket.h"

#include <algorithm>

namespace kz::media {

namespace {

std::uint16_t Be16(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }
std::uint32_t Be32(const std::uint8_t* p) {
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}
void Put16(std::vector<std::uint8_t>& v, std::uint16_t x) {
  v.push_back(static_cast<std::uint8_t>(x >> 8));
  v.push_back(static_cast<std::uint8_t>(x));
}
void Put32(std::vector<std::uint8_t>& v, std::uint32_t x) {
  Put16(v, static_cast<std::uint16_t>(x >> 16));
  Put16(v, static_cast<std::uint16_t>(x));
}
// First word of an RTCP packet: version 2, count/format, type, length in words - 1.
void RtcpHead(std::vector<std::uint8_t>& v, std::uint8_t count, std::uint8_t type, std::size_t bytes) {
  v.push_back(static_cast<std::uint8_t>(0x80 | (count & 0x1F)));
  v.push_back(type);
  // bytes is the whole packet, this word included, and must be a multiple of 4: 28 bytes give 28 /
  // 4 - 1 = 6.
  Put16(v, static_cast<std::uint16_t>(bytes / 4 - 1));
}

}  // namespace

std::optional<RtpView> ParseRtp(const std::uint8_t* p, std::size_t n) {
  if (!p || n < kRtpHeaderSize || (p[0] >> 6) != 2) return std::nullopt;
  RtpView v;
  v.header.marker = (p[1] & 0x80) != 0;
  v.header.payloadType = p[1] & 0x7F;
  v.header.seq = Be16(p + 2);
  v.header.timestamp = Be32(p + 4);
  v.header.ssrc = Be32(p + 8);
  // The low four bits count 4-byte contributing source ids after the fixed header; two of them
  // move off by 8.
  std::size_t off = kRtpHeaderSize + 4 * std::size_t(p[0] & 0x0F);
  if (off > n) return std::nullopt;
  if (p[0] & 0x10) {  // header extension
    if (off + 4 > n) return std::nullopt;
    // The extension's length is in words and leaves out its own 4-byte head.
    const std::size_t start = off + 4, end = start + 4 * std::size_t(Be16(p + off + 2));
    if (end > n) return std::nullopt;
    // An extension of another profile is skipped whole.
    if (Be16(p + off) == 0xBEDE) {  // one-byte elements
      for (std::size_t at = start; at < end;) {
        const std::uint8_t b = p[at];
        if (b == 0) {  // padding
          ++at;
          continue;
        }
        const std::uint8_t id = b >> 4;
        // The field holds the length less one, so 0 means one byte.
        const std::size_t len = std::size_t(b & 0x0F) + 1;
        // Id 15 ends the list. An element that runs past the extension also ends it, but the
        // packet itself is kept.
        if (id == 15 || at + 1 + len > end) break;
        if (id == 1) {
          v.header.voice = (p[at + 1] & 0x80) != 0;
          v.header.audioLevel = p[at + 1] & 0x7F;
        }
        at += 1 + len;
      }
    }
    off = end;
  }
  std::size_t end = n;
  if (p[0] & 0x20) {  // padding: the last byte counts it
    std::size_t pad = p[n - 1];
    // The count includes its own byte, so 0 is invalid, and it may not reach back into the header.
    if (pad == 0 || pad > end - off) return std::nullopt;
    end -= pad;
  }
  // Points into the caller's buffer, which must outlive the view.
  v.payload = p + off;
  v.payloadSize = end - off;
  return v;
}

std::vector<std::uint8_t> BuildRtp(const RtpHeader& h, const std::uint8_t* payload, std::size_t size) {
  std::vector<std::uint8_t> v;
  v.reserve(kRtpHeaderSize + size);
  const bool level = h.audioLevel >= 0;
  // Version 2; 0x10 is the extension bit, set only when a level is sent. A negative audioLevel
  // means none.
  v.push_back(level ? 0x90 : 0x80);
  v.push_back(static_cast<std::uint8_t>((h.marker ? 0x80 : 0) | (h.payloadType & 0x7F)));
  Put16(v, h.seq);
  Put32(v, h.timestamp);
  Put32(v, h.ssrc);
  if (level) {
    Put16(v, 0xBEDE);
    // One word of extension: the two-byte element below and two zero bytes of padding.
    Put16(v, 1);
    v.push_back(0x10);  // id 1, one byte
    v.push_back(static_cast<std::uint8_t>((h.voice ? 0x80 : 0) | std::min(h.audioLevel, 127)));
    v.push_back(0);
    v.push_back(0);
  }
  if (size) v.insert(v.end(), payload, payload + size);
  return v;
}

bool IsRtcp(const std::uint8_t* p, std::size_t n) {
  // An RTP packet with the marker set and payload type 72 to 78 has the same second byte (0x80 |
  // 72 = 200), so it would pass as RTCP.
  return p && n >= 8 && (p[0] >> 6) == 2 && p[1] >= 200 && p[1] <= 206;
}

std::vector<std::uint8_t> BuildSenderReport(const SenderReport& sr) {
  std::vector<std::uint8_t> v;
  RtcpHead(v, 0, 200, 28);
  Put32(v, sr.ssrc);
  Put32(v, static_cast<std::uint32_t>(sr.ntp >> 32));
  Put32(v, static_cast<std::uint32_t>(sr.ntp));
  Put32(v, sr.rtpTimestamp);
  Put32(v, sr.packets);
  Put32(v, sr.octets);
  return v;
}

std::vector<std::uint8_t> BuildReceiverReport(const ReportBlock& rb) {
  std::vector<std::uint8_t> v;
  RtcpHead(v, 1, 201, 32);
  Put32(v, rb.reporter);
  Put32(v, rb.source);
  // Keeps the low 24 bits in two's complement: -1 goes out as 0xFFFFFF, which ParseRtcp turns back
  // into -1.
  std::uint32_t lost = static_cast<std::uint32_t>(rb.cumulativeLost) & 0xFFFFFF;
  Put32(v, (std::uint32_t(rb.fractionLost) << 24) | lost);
  Put32(v, rb.highestSeq);
  Put32(v, rb.jitter);
  Put32(v, rb.lastSr);
  Put32(v, rb.delaySinceSr);
  return v;
}

std::vector<std::uint8_t> BuildNack(std::uint32_t sender, std::uint32_t media, const std::vector<std::uint16_t>& lost) {
  // Pairs: a packet id and a bitmask of the 16 following ids.
  std::vector<std::pair<std::uint16_t, std::uint16_t>> pairs;
  for (std::uint16_t s : lost) {
    if (!pairs.empty()) {
      // The distance is taken modulo 65536, so a run may cross the wrap: 1 after 65535 gives 2. A
      // repeat of the pair's first id, or an id before it, opens a new pair.
      std::uint16_t d = static_cast<std::uint16_t>(s - pairs.back().first);
      if (d >= 1 && d <= 16) {
        // Bit 0 stands for the next id: 10, 11, 26, 27 become the pair 10 with bits 0 and 15, then
        // the pair 27.
        pairs.back().second |= static_cast<std::uint16_t>(1u << (d - 1));
        continue;
      }
    }
    pairs.emplace_back(s, 0);
  }
  std::vector<std::uint8_t> v;
  RtcpHead(v, 1, 205, 12 + 4 * pairs.size());
  Put32(v, sender);
  Put32(v, media);
  for (auto [pid, blp] : pairs) {
    Put16(v, pid);
    Put16(v, blp);
  }
  return v;
}

std::vector<std::uint8_t> BuildPli(std::uint32_t sender, std::uint32_t media) {
  std::vector<std::uint8_t> v;
  RtcpHead(v, 1, 206, 12);
  Put32(v, sender);
  Put32(v, media);
  return v;
}

std::vector<std::uint8_t> BuildAppFeedback(std::uint32_t sender, std::uint32_t media, const std::uint8_t* data,
                                           std::size_t size) {
  // Rounded up to whole words: 5 bytes take 8. ParseRtcp hands the zero padding back as part of
  // app, so data must tell its own length if that matters.
  const std::size_t padded = (size + 3) / 4 * 4;
  std::vector<std::uint8_t> v;
  RtcpHead(v, 15, 206, 12 + padded);
  Put32(v, sender);
  Put32(v, media);
  v.insert(v.end(), data, data + size);
  v.resize(12 + padded, 0);
  return v;
}

std::optional<RtcpPacket> ParseRtcp(const std::uint8_t* p, std::size_t n) {
  if (!IsRtcp(p, n) || n % 4 != 0) return std::nullopt;
  // The stated length must equal the buffer's, so a compound of several packets is refused.
  if ((std::size_t(Be16(p + 2)) + 1) * 4 != n) return std::nullopt;
  RtcpPacket out;
  out.type = p[1];
  const std::uint8_t count = p[0] & 0x1F;
  switch (p[1]) {
    case 200:
      if (n < 28) return std::nullopt;
      out.sr.ssrc = Be32(p + 4);
      out.sr.ntp = (std::uint64_t(Be32(p + 8)) << 32) | Be32(p + 12);
      out.sr.rtpTimestamp = Be32(p + 16);
      out.sr.packets = Be32(p + 20);
      out.sr.octets = Be32(p + 24);
      return out;
    case 201: {
      // Only the first report block is read; further ones are ignored.
      if (count < 1 || n < 32) return std::nullopt;
      ReportBlock& rb = out.rb;
      rb.reporter = Be32(p + 4);
      rb.source = Be32(p + 8);
      std::uint32_t w = Be32(p + 12);
      rb.fractionLost = static_cast<std::uint8_t>(w >> 24);
      std::int32_t lost = static_cast<std::int32_t>(w & 0xFFFFFF);
      if (lost & 0x800000) lost -= 0x1000000;  // 24-bit signed
      rb.cumulativeLost = lost;
      rb.highestSeq = Be32(p + 16);
      rb.jitter = Be32(p + 20);
      rb.lastSr = Be32(p + 24);
      rb.delaySinceSr = Be32(p + 28);
      return out;
    }
    case 205:
      if (count != 1 || n < 16) return std::nullopt;
      out.fb.kind = Feedback::kNack;
      out.fb.sender = Be32(p + 4);
      out.fb.media = Be32(p + 8);
      for (std::size_t at = 12; at + 4 <= n; at += 4) {
        std::uint16_t pid = Be16(p + at), blp = Be16(p + at + 2);
        // Undoes BuildNack's packing: the id itself, then pid + b + 1 for each set bit, wrapping
        // at 65536.
        out.fb.lost.push_back(pid);
        for (int b = 0; b < 16; ++b)
          if (blp & (1u << b)) out.fb.lost.push_back(static_cast<std::uint16_t>(pid + b + 1));
      }
      return out;
    case 206:
      // Tested first because the check below refuses formats other than 1.
      if (count == 15 && n >= 12) {
        out.fb.kind = Feedback::kApp;
        out.fb.sender = Be32(p + 4);
        out.fb.media = Be32(p + 8);
        out.fb.app.assign(p + 12, p + n);
        return out;
      }
      if (count != 1 || n < 12) return std::nullopt;
      out.fb.kind = Feedback::kPli;
      out.fb.sender = Be32(p + 4);
      out.fb.media = Be32(p + 8);
      return out;
    // Types 202 to 204 pass IsRtcp but end here.
    default:
      return std::nullopt;
  }
}

}  // namespace kz::media
