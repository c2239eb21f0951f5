// A camera's stream for the benchmarks' plain programs: the synthetic
// camera's pattern encoded once, before anything is measured, with the
// client's encoder and settings (a key frame every two seconds), and a plain
// libavcodec decoder (one thread, low delay) that turns it back into
// pictures. The stream loops at its first frame, a key frame, so it plays as
// long as a round lasts.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
}

#include <cstdint>
#include <vector>

#include "components/media/CameraSource.h"
#include "components/media/H264Encoder.h"
#include "components/media/VideoFrame.h"

namespace bench {

// Two seconds of the pattern at WIDTHxHEIGHT, FPS and KBITS: one Annex B
// access unit a frame, the first a key frame.
inline std::vector<std::vector<std::uint8_t>> EncodeCameraStream(int width, int height, int fps, int kbits) {
  kz::media::H264Encoder encoder;
  kz::media::EncoderSettings s;
  s.width = width;
  s.height = height;
  s.frameRate = fps;
  s.bitRateKbps = kbits;
  s.maxBitRateKbps = kbits;
  s.keyInterval = fps * 2;
  std::vector<std::vector<std::uint8_t>> stream;
  if (!encoder.Open(s)) return stream;
  for (int i = 0; i < fps * 2; ++i) {
    auto frame = kz::media::VideoFrame::MakeI420(width, height);
    kz::media::DrawTestPattern(*frame, i);
    std::vector<std::uint8_t> unit;
    for (const auto& p : encoder.Encode(*frame, i == 0))
      unit.insert(unit.end(), p.data.begin(), p.data.end());
    if (!unit.empty()) stream.push_back(std::move(unit));
  }
  return stream;
}

class PlainDecoder {
 public:
  PlainDecoder() {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    m_ctx = codec != nullptr ? avcodec_alloc_context3(codec) : nullptr;
    if (m_ctx != nullptr) {
      m_ctx->thread_count = 1;
      m_ctx->flags |= AV_CODEC_FLAG_LOW_DELAY;
      if (avcodec_open2(m_ctx, codec, nullptr) < 0) avcodec_free_context(&m_ctx);
    }
    m_packet = av_packet_alloc();
    m_picture = av_frame_alloc();
  }
  ~PlainDecoder() {
    av_frame_free(&m_picture);
    av_packet_free(&m_packet);
    avcodec_free_context(&m_ctx);
  }
  PlainDecoder(const PlainDecoder&) = delete;
  PlainDecoder& operator=(const PlainDecoder&) = delete;

  // The picture of one access unit (I420), or nullptr when none came out.
  const AVFrame* Decode(const std::vector<std::uint8_t>& unit) {
    if (m_ctx == nullptr) return nullptr;
    m_packet->data = const_cast<std::uint8_t*>(unit.data());
    m_packet->size = static_cast<int>(unit.size());
    if (avcodec_send_packet(m_ctx, m_packet) < 0) return nullptr;
    av_frame_unref(m_picture);
    if (avcodec_receive_frame(m_ctx, m_picture) < 0) return nullptr;
    return m_picture;
  }

 private:
  AVCodecContext* m_ctx = nullptr;
  AVPacket* m_packet = nullptr;
  AVFrame* m_picture = nullptr;
};

}  // namespace bench
