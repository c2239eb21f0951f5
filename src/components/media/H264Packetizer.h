// H.264 over RTP (RFC 6184, non-interleaved mode): a NAL unit that fits goes
// alone into one packet, a larger one is cut into FU-A fragments. Receiving
// turns the payloads of one frame back into an Annex B byte stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "components/media/RtpPacket.h"

namespace kz::media {

// NAL units of an Annex B stream (3- or 4-byte start codes), without the codes.
std::vector<std::span<const std::uint8_t>> SplitAnnexB(const std::uint8_t* data, std::size_t size);

// RTP payloads of one encoded frame, in order; the last one carries the marker.
// No payload is longer than maxPayload (at least 3).
std::vector<std::vector<std::uint8_t>> PacketizeH264(const std::uint8_t* annexB, std::size_t size,
                                                     std::size_t maxPayload = kMaxRtpPayload);

struct DepacketizedFrame {
  std::vector<std::uint8_t> annexB;
  bool keyFrame = false;  // holds an IDR slice
};

// The payloads of one frame in sequence order, without gaps (a lost middle
// fragment shows only in the sequence numbers: the caller checks them).
// false when a payload is malformed or a fragmented NAL unit misses its start
// or end; the frame must then not be decoded.
bool DepacketizeH264(const std::vector<std::span<const std::uint8_t>>& payloads, DepacketizedFrame& out);

}  // namespace kz::media
