/*
 * Turns I420 pictures into H.264 packets through one libx264 context. Open builds the context with
 * the frames and the packet that Encode reuses from picture to picture; Close frees them, and runs
 * first in Open as well as in the destructor. Encode wraps a picture of the opened size without
 * copying and scales another into its own frame, then sends it and drains what is ready. Nothing
 * here locks, so calls on one object must not overlap.
 */
#include "components/media/H264Encoder.h"

#include "platform/core/Log.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
}

#include <cstring>
#include <mutex>

#include "components/media/SwScaleLibrary.h"
#include "components/media/FFmpegLibrary.h"

namespace kz::media {

struct H264Encoder::Impl {
  AVCodecContext* ctx = nullptr;
  AVFrame* frame = nullptr;    // the picture scaled to the opened size
  AVFrame* wrapped = nullptr;  // a picture of the opened size, as it came
  AVPacket* pkt = nullptr;
  SwsContext* sws = nullptr;
  std::int64_t pts = 0;
};

H264Encoder::H264Encoder() : m(std::make_unique<Impl>()) {}
H264Encoder::~H264Encoder() {
  Close();
}

bool H264Encoder::IsOpen() const {
  return m->ctx != nullptr;
}

bool H264Encoder::Open(const EncoderSettings& s) {
  Close();
  if (s.width < 16 || s.height < 16 || s.frameRate < 1 || s.bitRateKbps < 1) return false;
  // libx264 prints its statistics at every close; only problems belong in the log.
  static std::once_flag quiet;
  std::call_once(quiet, [] { kz::ffmpeg::av_log_set_level(AV_LOG_WARNING); });
  const AVCodec* codec = kz::ffmpeg::avcodec_find_encoder_by_name("libx264");
  if (!codec) {
    LOG_WARN("libx264 encoder not available");
    return false;
  }
  m_settings = s;
  // Chroma has half the size each way, so odd sides are rounded down: 641x361 opens as 640x360,
  // and Settings() reports the rounded size.
  m_settings.width &= ~1;
  m_settings.height &= ~1;
  AVCodecContext* c = kz::ffmpeg::avcodec_alloc_context3(codec);
  if (!c) return false;
  c->width = m_settings.width;
  c->height = m_settings.height;
  // One tick is one frame, which is why Encode can count pts up by one.
  c->time_base = {1, s.frameRate};
  c->framerate = {s.frameRate, 1};
  c->pix_fmt = AV_PIX_FMT_YUV420P;
  c->bit_rate = static_cast<int64_t>(s.bitRateKbps) * 1000;
  int maxRate = s.maxBitRateKbps > 0 ? s.maxBitRateKbps : s.bitRateKbps;
  c->rc_max_rate = static_cast<int64_t>(maxRate) * 1000;
  c->rc_buffer_size = static_cast<int>(c->rc_max_rate);  // about one second of buffer
  c->gop_size = s.keyInterval > 0 ? s.keyInterval : s.frameRate;
  c->max_b_frames = 0;
  c->thread_count = 1;  // frame threads would add a frame of delay each
  c->profile = FF_PROFILE_H264_BASELINE;
  kz::ffmpeg::av_opt_set(c->priv_data, "preset", "veryfast", 0);
  kz::ffmpeg::av_opt_set(c->priv_data, "tune", "zerolatency", 0);
  kz::ffmpeg::av_opt_set(c->priv_data, "x264-params", "repeat-headers=1:annexb=1:sliced-threads=0", 0);
  if (kz::ffmpeg::avcodec_open2(c, codec, nullptr) < 0) {
    LOG_WARN("cannot open H.264 encoder %dx%d", c->width, c->height);
    kz::ffmpeg::avcodec_free_context(&c);
    return false;
  }
  // Stored only after the codec opened, so IsOpen stays false on the failures above.
  m->ctx = c;
  m->frame = kz::ffmpeg::av_frame_alloc();
  m->frame->format = AV_PIX_FMT_YUV420P;
  m->frame->width = c->width;
  m->frame->height = c->height;
  kz::ffmpeg::av_frame_get_buffer(m->frame, 0);
  m->wrapped = kz::ffmpeg::av_frame_alloc();
  m->pkt = kz::ffmpeg::av_packet_alloc();
  m->pts = 0;
  return true;
}

void H264Encoder::Close() {
  if (m->ctx) kz::ffmpeg::avcodec_free_context(&m->ctx);
  kz::ffmpeg::av_frame_free(&m->frame);
  kz::ffmpeg::av_frame_free(&m->wrapped);
  kz::ffmpeg::av_packet_free(&m->pkt);
  // The frees above reset their pointers themselves; this one takes the pointer by value, so it is
  // cleared by hand to make a second Close harmless.
  kz::swscale::sws_freeContext(m->sws);
  m->sws = nullptr;
}

std::vector<EncodedPacket> H264Encoder::Encode(const VideoFrame& in, bool forceKeyFrame) {
  std::vector<EncodedPacket> out;
  if (!m->ctx || in.width < 2 || in.height < 2) return out;
  const uint8_t* src[3] = {in.Y(), in.U(), in.V()};
  // Planes are read as tightly packed: a row is exactly as long as the picture is wide, chroma
  // half of that.
  int srcStride[3] = {in.width, in.width / 2, in.width / 2};
  AVFrame* frame = m->frame;
  if (in.width == m->ctx->width && in.height == m->ctx->height) {
    // The picture goes in where it lies: x264 copies it into a picture of its
    // own before send returns, and the packets are drained below, so nothing
    // refers to this buffer afterwards (its release does nothing).
    frame = m->wrapped;
    // Unref also resets the fields to their defaults, so format and size are set anew for each
    // picture.
    kz::ffmpeg::av_frame_unref(frame);
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = in.width;
    frame->height = in.height;
    // With a buffer the frame counts as reference-counted; without one, sending would make
    // libavcodec copy the picture.
    frame->buf[0] = kz::ffmpeg::av_buffer_create(
        const_cast<uint8_t*>(in.data.data()), static_cast<int>(in.data.size()), [](void*, uint8_t*) {},
        nullptr, AV_BUFFER_FLAG_READONLY);
    if (!frame->buf[0]) return out;
    for (int i = 0; i < 3; ++i) {
      frame->data[i] = const_cast<uint8_t*>(src[i]);
      frame->linesize[i] = srcStride[i];
    }
  } else {
    // If the encoder still refers to the last scaled picture, this gives the frame a new buffer
    // instead of overwriting that one.
    if (kz::ffmpeg::av_frame_make_writable(frame) < 0) return out;
    // The scaler is kept while the input size stays the same and rebuilt when it changes.
    m->sws = kz::swscale::sws_getCachedContext(m->sws, in.width, in.height, AV_PIX_FMT_YUV420P, m->ctx->width,
                                               m->ctx->height, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr,
                                               nullptr, nullptr);
    if (!m->sws) return out;
    kz::swscale::sws_scale(m->sws, src, srcStride, 0, in.height, frame->data, frame->linesize);
  }
  frame->pts = m->pts++;
  // Written for every picture, since the scaled frame is reused and would otherwise keep a forced
  // key type.
  frame->pict_type = forceKeyFrame ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
  const int sent = kz::ffmpeg::avcodec_send_frame(m->ctx, frame);
  // Released before the result is checked, so a failed send drops the reference to the caller's
  // data too.
  if (frame == m->wrapped) kz::ffmpeg::av_frame_unref(frame);
  if (sent < 0) return out;
  while (kz::ffmpeg::avcodec_receive_packet(m->ctx, m->pkt) == 0) {
    EncodedPacket p;
    p.data.assign(m->pkt->data, m->pkt->data + m->pkt->size);
    p.keyFrame = (m->pkt->flags & AV_PKT_FLAG_KEY) != 0;
    // Labelling each packet with the current picture relies on the encoder holding none back: no
    // B-frames, one thread, zero latency.
    p.frameIndex = in.index;
    p.captured = in.captured;
    out.push_back(std::move(p));
    kz::ffmpeg::av_packet_unref(m->pkt);
  }
  return out;
}

}  // namespace kz::media
