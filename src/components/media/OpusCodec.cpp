/*
 * Wraps one mono libopus encoder and one decoder, both working in frames of kOpusFrame samples. A
 * handle that could not be created stays null, and later calls then yield an empty packet, or
 * silence and false. Both handles carry state between frames, so each stream needs its own object,
 * fed in order.
 */
#include "components/media/OpusCodec.h"

#include <opus.h>

#include <algorithm>

namespace kz::media {

OpusEncoderWrap::OpusEncoderWrap() {
  int err = 0;
  m_enc = opus_encoder_create(kOpusRate, 1, OPUS_APPLICATION_VOIP, &err);
  if (err != OPUS_OK) m_enc = nullptr;
  if (m_enc) {
    opus_encoder_ctl(m_enc, OPUS_SET_BITRATE(24000));
    opus_encoder_ctl(m_enc, OPUS_SET_SIGNAL(OPUS_SIGNAL_VOICE));
  }
}

OpusEncoderWrap::~OpusEncoderWrap() {
  if (m_enc) opus_encoder_destroy(m_enc);
}

void OpusEncoderWrap::SetFec(bool on, int lossPercent) {
  if (!m_enc || (on == m_fec && lossPercent == m_loss)) return;
  m_fec = on;
  m_loss = lossPercent;
  // FEC needs both the switch and an expected loss, and lives only in SILK
  // frames (the VOIP application keeps them at these rates).
  opus_encoder_ctl(m_enc, OPUS_SET_INBAND_FEC(on ? 1 : 0));
  // With FEC on, 0 becomes 1 and 80 becomes 50; off always sends 0.
  opus_encoder_ctl(m_enc, OPUS_SET_PACKET_LOSS_PERC(on ? std::clamp(lossPercent, 1, 50) : 0));
}

std::vector<std::uint8_t> OpusEncoderWrap::Encode(const std::int16_t* frame) {
  std::vector<std::uint8_t> out;
  if (!m_enc || !frame) return out;
  out.resize(1275);
  opus_int32 n = opus_encode(m_enc, frame, kOpusFrame, out.data(), static_cast<opus_int32>(out.size()));
  // A negative n is an error code and becomes an empty packet.
  out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return out;
}

OpusDecoderWrap::OpusDecoderWrap() {
  int err = 0;
  m_dec = opus_decoder_create(kOpusRate, 1, &err);
  if (err != OPUS_OK) m_dec = nullptr;
}

OpusDecoderWrap::~OpusDecoderWrap() {
  if (m_dec) opus_decoder_destroy(m_dec);
}

bool OpusDecoderWrap::Decode(const std::uint8_t* data, std::size_t size, bool fec, std::int16_t* out) {
  std::fill(out, out + kOpusFrame, std::int16_t(0));
  if (!m_dec) return false;
  // Null data passes and asks libopus to conceal a lost packet; an empty non-null packet is
  // refused.
  if (data && (size == 0 || size > 1275)) return false;
  // With fec set, data is the packet after the lost one.
  int n = opus_decode(m_dec, data, static_cast<opus_int32>(data ? size : 0), out, kOpusFrame, fec ? 1 : 0);
  if (n < 0) {
    std::fill(out, out + kOpusFrame, std::int16_t(0));
    return false;
  }
  return true;
}

}  // namespace kz::media
