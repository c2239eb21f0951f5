// Opus (RFC 6716) for the engine's speech: 16 kHz mono, 20 ms frames.
#pragma once

#include <cstdint>
#include <vector>

struct OpusEncoder;
struct OpusDecoder;

namespace kz::media {

constexpr int kOpusRate = 16000;
constexpr int kOpusFrame = kOpusRate / 50;   // 20 ms
constexpr std::uint32_t kOpusRtpStep = 960;  // RTP clock of Opus is 48 kHz

// The RTP timestamp of a sample captured at `at` (16 kHz samples of the
// steady clock shared by the machine's processes, as the video's clock).
inline std::uint32_t AudioRtpTime(std::int64_t at) {
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(at) * (kOpusRtpStep / kOpusFrame));
}

class OpusEncoderWrap {
 public:
  OpusEncoderWrap();
  ~OpusEncoderWrap();
  OpusEncoderWrap(const OpusEncoderWrap&) = delete;
  OpusEncoderWrap& operator=(const OpusEncoderWrap&) = delete;
  bool Ok() const { return m_enc != nullptr; }
  // In-band FEC on (with the loss it should cover, percent) or off.
  void SetFec(bool on, int lossPercent);
  // One 20 ms frame (kOpusFrame samples); empty on failure.
  std::vector<std::uint8_t> Encode(const std::int16_t* frame);

 private:
  OpusEncoder* m_enc = nullptr;
  bool m_fec = false;
  int m_loss = -1;
};

class OpusDecoderWrap {
 public:
  OpusDecoderWrap();
  ~OpusDecoderWrap();
  OpusDecoderWrap(const OpusDecoderWrap&) = delete;
  OpusDecoderWrap& operator=(const OpusDecoderWrap&) = delete;
  // Decodes a packet into kOpusFrame samples; fec: the redundancy inside the
  // packet that follows a lost one; data null: concealment of a loss.
  // false when the packet does not decode (out is silence then).
  bool Decode(const std::uint8_t* data, std::size_t size, bool fec, std::int16_t* out);

 private:
  OpusDecoder* m_dec = nullptr;
};

}  // namespace kz::media
