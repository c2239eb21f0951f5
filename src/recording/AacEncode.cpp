/*
 * Collects PCM into whole encoder frames, encodes them and writes each packet behind its own ADTS
 * header. Encode fills m_inBuf and calls EncodeFrame whenever it is full; EncodeFrame hands
 * samples to FFmpeg and passes the packets that come back to WritePacket. Init must succeed before
 * Encode has any effect, and Close drains what the encoder still holds. A failed write is
 * remembered in m_bWriteFailed until the next Init.
 */
#include "recording/AacEncode.h"

#include <sys/file.h>

#include <cstring>

#include "platform/core/Log.h"
#include "components/media/FFmpegLibrary.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

namespace {
// The position in the table is the index stored in the header, so the order must stay: 16000 is at
// 8.
constexpr unsigned kRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000, 7350};
}

int AacSampleRateIndex(unsigned sampleRate) {
  for (unsigned i = 0; i < sizeof kRates / sizeof kRates[0]; ++i)
    if (kRates[i] == sampleRate) return static_cast<int>(i);
  return -1;
}

// The length field counts the header too and has 13 bits, spread over bytes 3 to 5. For a payload
// of 200 at 16000 Hz mono, len is 207 and freq 8, which gives FF F1 60 40 19 FF FC. An unlisted
// rate turns from -1 into 15, which SplitAdts rejects.
void MakeAdtsHeader(std::uint8_t out[7], unsigned payloadBytes, unsigned sampleRate, unsigned channels) {
  const unsigned len = payloadBytes + 7;
  const unsigned freq = static_cast<unsigned>(AacSampleRateIndex(sampleRate)) & 0xF;
  const unsigned profile = 1;  // AAC LC (object type 2) minus one
  out[0] = 0xFF;
  out[1] = 0xF1;  // MPEG-4, layer 0, no CRC
  out[2] = static_cast<std::uint8_t>((profile << 6) | (freq << 2) | ((channels >> 2) & 1));
  out[3] = static_cast<std::uint8_t>(((channels & 3) << 6) | ((len >> 11) & 3));
  out[4] = static_cast<std::uint8_t>((len >> 3) & 0xFF);
  out[5] = static_cast<std::uint8_t>(((len & 7) << 5) | 0x1F);
  out[6] = 0xFC;  // buffer fullness 0x7FF (variable rate), one raw block
}

CAacEncode::CAacEncode() = default;

CAacEncode::~CAacEncode() {
  Close();
}

bool CAacEncode::Init(const std::string& file) {
  // Finishes a recording still open; its failure flag and counters are reset only afterwards,
  // because closing can still change them.
  Close();
  m_bWriteFailed = false;
  m_nBuffered = 0;
  m_nextPts = 0;
  m_nFramesWritten = 0;
  m_file = std::fopen(file.c_str(), "wb");
  if (!m_file) {
    LOG_WARN("cannot create the recording's audio file %s: %s", file.c_str(), std::strerror(errno));
    return false;
  }
  flock(fileno(m_file), LOCK_EX | LOCK_NB);  // see CVideoFiles::Open
  const AVCodec* codec = kz::ffmpeg::avcodec_find_encoder(AV_CODEC_ID_AAC);
  AVCodecContext* c = codec ? kz::ffmpeg::avcodec_alloc_context3(codec) : nullptr;
  if (!c) {
    LOG_WARN("AAC 编码器创建失败");
    std::fclose(m_file);
    m_file = nullptr;
    return false;
  }
  c->sample_rate = static_cast<int>(kSampleRate);
  kz::ffmpeg::av_channel_layout_default(&c->ch_layout, static_cast<int>(kChannels));
  c->sample_fmt = AV_SAMPLE_FMT_FLTP;
  c->bit_rate = 32000;
  c->profile = FF_PROFILE_AAC_LOW;
  // Time is counted in samples, so each frame's pts is 1024 above the last when frame_size is
  // 1024.
  c->time_base = {1, static_cast<int>(kSampleRate)};
  if (kz::ffmpeg::avcodec_open2(c, codec, nullptr) < 0) {
    LOG_WARN("AAC 编码器创建失败");
    kz::ffmpeg::avcodec_free_context(&c);
    std::fclose(m_file);
    m_file = nullptr;
    return false;
  }
  m_ctx = c;
  m_nInputSamples = c->frame_size > 0 ? static_cast<unsigned>(c->frame_size) : 1024;
  m_nMaxInputBytes = m_nInputSamples * 2 * kChannels;
  m_inBuf.assign(m_nMaxInputBytes, 0);
  m_outBuf.assign(7 + 8192, 0);
  m_frame = kz::ffmpeg::av_frame_alloc();
  m_frame->format = c->sample_fmt;
  m_frame->nb_samples = static_cast<int>(m_nInputSamples);
  kz::ffmpeg::av_channel_layout_copy(&m_frame->ch_layout, &c->ch_layout);
  kz::ffmpeg::av_frame_get_buffer(m_frame, 0);
  m_pkt = kz::ffmpeg::av_packet_alloc();
  LOG_DEBUG("CAacEncode::Init m_nMaxInputBytes:%u", m_nMaxInputBytes);
  return true;
}

void CAacEncode::Encode(const void* pData, unsigned nLen) {
  if (!m_ctx || !pData) return;
  const auto* src = static_cast<const std::uint8_t*>(pData);
  // A block may fill several frames or none: 5000 bytes into an empty 2048-byte buffer give two
  // frames and leave 904 bytes for the next call.
  while (nLen > 0) {
    const unsigned take = std::min(nLen, m_nMaxInputBytes - m_nBuffered);
    std::memcpy(m_inBuf.data() + m_nBuffered, src, take);
    m_nBuffered += take;
    src += take;
    nLen -= take;
    if (m_nBuffered == m_nMaxInputBytes) {
      EncodeFrame(false);
      m_nBuffered = 0;
    }
  }
}

void CAacEncode::EncodeFrame(bool flush) {
  if (!flush) {
    // The encoder may still hold a reference to the buffer of the previous frame; this makes a
    // private one before it is overwritten.
    if (kz::ffmpeg::av_frame_make_writable(m_frame) < 0) return;
    auto* dst = reinterpret_cast<float*>(m_frame->data[0]);
    const auto* pcm = m_inBuf.data();
    for (unsigned i = 0; i < m_nInputSamples; ++i) {
      std::int16_t s;
      std::memcpy(&s, pcm + 2 * i, 2);  // byte-wise: the block need not be aligned
      dst[i] = static_cast<float>(s) / 32768.0f;
    }
    m_frame->pts = m_nextPts;
    m_nextPts += m_nInputSamples;
  }
  if (kz::ffmpeg::avcodec_send_frame(m_ctx, flush ? nullptr : m_frame) < 0) return;
  // One frame in need not give one packet out: the encoder may hold data back at first and release
  // several packets when drained by the null frame.
  while (kz::ffmpeg::avcodec_receive_packet(m_ctx, m_pkt) == 0) {
    WritePacket();
    kz::ffmpeg::av_packet_unref(m_pkt);
  }
}

void CAacEncode::WritePacket() {
  if (!m_file || m_pkt->size <= 0) return;
  const unsigned payload = static_cast<unsigned>(m_pkt->size);
  if (payload + 7 > 0x1FFF) return;  // cannot be framed; the encoder never makes such frames
  if (m_outBuf.size() < payload + 7) m_outBuf.resize(payload + 7);
  MakeAdtsHeader(m_outBuf.data(), payload, kSampleRate, kChannels);
  std::memcpy(m_outBuf.data() + 7, m_pkt->data, payload);
  // Flushed per packet, so a full disk shows at once and a crash of the process loses no packet
  // already written.
  if (std::fwrite(m_outBuf.data(), 1, payload + 7, m_file) != payload + 7 || std::fflush(m_file) != 0) {
    if (!m_bWriteFailed) LOG_WARN("writing the recording's audio failed: %s", std::strerror(errno));
    m_bWriteFailed = true;
    return;
  }
  ++m_nFramesWritten;
}

bool CAacEncode::Close() {
  if (m_ctx) {
    if (m_nBuffered > 0) {
      // The tail: pad to a whole frame with silence rather than drop it.
      std::memset(m_inBuf.data() + m_nBuffered, 0, m_nMaxInputBytes - m_nBuffered);
      EncodeFrame(false);
    }
    EncodeFrame(true);
    kz::ffmpeg::avcodec_free_context(&m_ctx);
  }
  m_nBuffered = 0;
  kz::ffmpeg::av_frame_free(&m_frame);
  kz::ffmpeg::av_packet_free(&m_pkt);
  // Read after the drain, since the last packets can fail to be written as well.
  bool ok = !m_bWriteFailed;
  if (m_file) {
    if (std::fclose(m_file) != 0) ok = false;
    m_file = nullptr;
  }
  return ok;
}
