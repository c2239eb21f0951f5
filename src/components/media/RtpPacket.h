// RTP (RFC 3550) and the RTCP packets the engine uses: sender and receiver
// reports, generic NACK and picture-loss indication (RFC 4585). Every parser
// checks the bounds of what it reads; a packet that does not fit is refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace kz::media {

// Stream kinds; an SSRC is kind << 16 | media id (the relay checks it).
constexpr std::uint8_t kKindAudio = 1;
constexpr std::uint8_t kKindVideo = 2;
inline std::uint32_t MakeSsrc(std::uint8_t kind, std::uint16_t mediaId) {
  return (std::uint32_t(kind) << 16) | mediaId;
}
inline std::uint16_t SsrcMediaId(std::uint32_t ssrc) { return static_cast<std::uint16_t>(ssrc & 0xFFFF); }
inline std::uint8_t SsrcKind(std::uint32_t ssrc) { return static_cast<std::uint8_t>(ssrc >> 16); }

constexpr std::uint8_t kPayloadH264 = 96;
constexpr std::uint8_t kPayloadOpus = 111;
constexpr std::size_t kRtpHeaderSize = 12;
constexpr std::size_t kMaxRtpPayload = 1200;

struct RtpHeader {
  bool marker = false;
  std::uint8_t payloadType = 0;
  std::uint16_t seq = 0;
  std::uint32_t timestamp = 0;
  std::uint32_t ssrc = 0;
  // Audio level extension (RFC 6464, one-byte header, id 1): -1 = none,
  // else 0..127 (-dBov), with the sender's voice detector's answer.
  int audioLevel = -1;
  bool voice = false;
};

struct RtpView {
  RtpHeader header;
  const std::uint8_t* payload = nullptr;
  std::size_t payloadSize = 0;
};

// Parses an RTP packet (CSRCs, header extension and padding skipped).
std::optional<RtpView> ParseRtp(const std::uint8_t* data, std::size_t size);
// Header (12 bytes) followed by the payload.
std::vector<std::uint8_t> BuildRtp(const RtpHeader& h, const std::uint8_t* payload, std::size_t size);
// true for RTCP packet types 200..206 (our RTP payload types never look like that).
bool IsRtcp(const std::uint8_t* data, std::size_t size);

// --- RTCP ------------------------------------------------------------------

struct SenderReport {
  std::uint32_t ssrc = 0;
  std::uint64_t ntp = 0;  // sender's wall clock, NTP format
  std::uint32_t rtpTimestamp = 0;
  std::uint32_t packets = 0;
  std::uint32_t octets = 0;
};

struct ReportBlock {
  std::uint32_t reporter = 0;  // SSRC of who reports
  std::uint32_t source = 0;    // the stream reported on
  std::uint8_t fractionLost = 0;
  std::int32_t cumulativeLost = 0;
  std::uint32_t highestSeq = 0;  // extended
  std::uint32_t jitter = 0;
  std::uint32_t lastSr = 0;       // middle 32 bits of the last SR's NTP time
  std::uint32_t delaySinceSr = 0;  // 1/65536 s
};

struct Feedback {
  enum Kind { kNack, kPli, kApp } kind = kNack;
  std::uint32_t sender = 0;
  std::uint32_t media = 0;
  std::vector<std::uint16_t> lost;  // NACK only
  std::vector<std::uint8_t> app;    // application feedback only (FMT 15)
};

std::vector<std::uint8_t> BuildSenderReport(const SenderReport& sr);
std::vector<std::uint8_t> BuildReceiverReport(const ReportBlock& rb);
// Lost sequence numbers packed into pid/bitmask pairs.
std::vector<std::uint8_t> BuildNack(std::uint32_t sender, std::uint32_t media, const std::vector<std::uint16_t>& lost);
std::vector<std::uint8_t> BuildPli(std::uint32_t sender, std::uint32_t media);
// Application-layer feedback (PSFB, FMT 15) carrying data to the sender of the
// stream media; data is padded with zeros to whole 32-bit words.
std::vector<std::uint8_t> BuildAppFeedback(std::uint32_t sender, std::uint32_t media, const std::uint8_t* data,
                                           std::size_t size);

struct RtcpPacket {
  int type = 0;  // 200 SR, 201 RR, 205 NACK, 206 PLI or application feedback
  SenderReport sr;
  ReportBlock rb;
  Feedback fb;
};
// One RTCP packet per datagram (reduced size); its length must match the
// datagram. Unknown feedback formats and empty receiver reports are refused.
std::optional<RtcpPacket> ParseRtcp(const std::uint8_t* data, std::size_t size);

// Wrap-aware comparison of 16-bit sequence numbers: a is newer than b.
inline bool SeqNewer(std::uint16_t a, std::uint16_t b) {
  return a != b && static_cast<std::uint16_t>(a - b) < 0x8000;
}

}  // namespace kz::media
