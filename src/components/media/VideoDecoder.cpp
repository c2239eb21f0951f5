#include "components/media/VideoDecoder.h"

#include <pthread.h>
#include <time.h>

#include <algorithm>

#include "platform/core/Log.h"
#include "components/media/FFmpegLibrary.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
}

namespace kz::media {

VideoDecoder::VideoDecoder(PictureCallback onPicture, KeyFrameCallback onNeedKey, std::string name)
    : m_onPicture(std::move(onPicture)), m_name(std::move(name)), m_onNeedKey(std::move(onNeedKey)) {
  m_thread = std::thread(&VideoDecoder::Loop, this);
}

VideoDecoder::~VideoDecoder() {
  {
    std::lock_guard lock(m_lock);
    m_stop = true;
  }
  m_wake.notify_all();
  m_thread.join();
}

void VideoDecoder::Push(Input frame) {
  bool needKey = false;
  {
    std::lock_guard lock(m_lock);
    if (m_waitKey && !frame.keyFrame) {
      ++m_dropped;
      return;
    }
    m_waitKey = false;
    // Complete frames queued before a key frame still decode and are shown;
    // only a decoder too slow for the stream lets them go, to restart at a
    // key frame: this one, or the next, asked for.
    // A key frame that finds the queue reaching back more than kMaxBehind of
    // the stream's own time (the processors short, a large picture) takes the
    // place of what waits before it: the viewer jumps to the present instead
    // of showing the past seconds late. No key frame is asked for then: at a
    // large size one costs the encoder and this decoder several P-frames, and
    // asking for them kept a slow decoder further behind.
    if (frame.keyFrame && !m_queue.empty() && frame.captured - m_queue.front().captured > kMaxBehind) {
      m_dropped += m_queue.size();
      m_queue.clear();
    }
    if (m_queue.size() >= kMaxQueued) {
      m_dropped += m_queue.size();
      m_queue.clear();
      if (!frame.keyFrame) {
        ++m_dropped;
        m_waitKey = needKey = true;
      }
    }
    if (!needKey) {
      frame.pushed = std::chrono::steady_clock::now();
      m_queue.push_back(std::move(frame));
      m_deepest = std::max(m_deepest, m_queue.size());
    }
  }
  if (needKey && m_onNeedKey) m_onNeedKey();
  m_wake.notify_one();
}

void VideoDecoder::Loop() {
  pthread_setname_np(pthread_self(), "kz-decode");
  VideoFramePool pictures;
  const AVCodec* codec = kz::ffmpeg::avcodec_find_decoder(AV_CODEC_ID_H264);
  AVCodecContext* ctx = codec ? kz::ffmpeg::avcodec_alloc_context3(codec) : nullptr;
  if (ctx) {
    ctx->thread_count = 1;
    ctx->flags |= AV_CODEC_FLAG_LOW_DELAY;
    if (kz::ffmpeg::avcodec_open2(ctx, codec, nullptr) < 0) kz::ffmpeg::avcodec_free_context(&ctx);
  }
  if (!ctx) LOG_WARN("no H.264 decoder; received video is dropped");
  AVPacket* pkt = kz::ffmpeg::av_packet_alloc();
  AVFrame* pic = kz::ffmpeg::av_frame_alloc();
  using Clock = std::chrono::steady_clock;
  auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
  // The longest of each stage since the last report.
  double arrival = 0, waited = 0, decoding = 0;
  auto threadTime = [] {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
  };
  double busySince = threadTime(), handingOn = 0;
  std::uint64_t frames = 0;
  auto reported = Clock::now();
  for (;;) {
    Input in;
    std::size_t deepest = 0;
    {
      std::unique_lock lock(m_lock);
      m_wake.wait(lock, [&] { return m_stop || !m_queue.empty(); });
      if (m_stop) break;
      in = std::move(m_queue.front());
      m_queue.pop_front();
      deepest = m_deepest;
    }
    const auto started = Clock::now();
    if (!m_name.empty() && started - reported >= std::chrono::seconds(5)) {
      LOG_INFO(
          "%s: %llu frames decoded in %.1f s, longest from capture to arrival %.0f ms, in the queue %.0f ms "
          "(%zu deep at most), decoding and handing on %.0f ms (processor %.1f ms a frame, %.1f of it "
          "handing on); %llu dropped in "
          "all",
          m_name.c_str(), static_cast<unsigned long long>(frames), ms(started - reported) / 1000, arrival,
          waited, deepest, decoding, frames ? (threadTime() - busySince) / static_cast<double>(frames) : 0.0,
          frames ? handingOn / static_cast<double>(frames) : 0.0,
          static_cast<unsigned long long>(m_dropped.load()));
      busySince = threadTime();
      handingOn = 0;
      reported = started;
      arrival = waited = decoding = 0;
      frames = 0;
      std::lock_guard lock(m_lock);
      m_deepest = m_queue.size();
    }
    arrival = std::max(arrival, ms(in.pushed - in.captured));
    waited = std::max(waited, ms(started - in.pushed));
    if (!ctx) continue;
    pkt->data = in.annexB.data();
    pkt->size = static_cast<int>(in.annexB.size());
    bool broken = kz::ffmpeg::avcodec_send_packet(ctx, pkt) < 0;
    bool pictured = false;
    while (!broken) {
      int r = kz::ffmpeg::avcodec_receive_frame(ctx, pic);
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) break;
      if (r < 0) {
        broken = true;
        break;
      }
      if (pic->format != AV_PIX_FMT_YUV420P && pic->format != AV_PIX_FMT_YUVJ420P) {
        kz::ffmpeg::av_frame_unref(pic);
        continue;
      }
      auto out = pictures.Take(pic->width & ~1, pic->height & ~1);
      std::uint8_t* dst[4] = {out->Y(), out->U(), out->V(), nullptr};
      int dstStride[4] = {out->width, out->width / 2, out->width / 2, 0};
      kz::ffmpeg::av_image_copy(dst, dstStride, const_cast<const std::uint8_t**>(pic->data), pic->linesize,
                    AV_PIX_FMT_YUV420P, out->width, out->height);
      out->captured = in.captured;
      out->index = static_cast<std::int64_t>(m_decoded.load());
      kz::ffmpeg::av_frame_unref(pic);
      ++m_decoded;
      pictured = true;
      {
        std::lock_guard lock(m_lock);
        out->newerWaiting = !m_queue.empty();
      }
      const double before = threadTime();
      if (m_onPicture) m_onPicture(out);
      handingOn += threadTime() - before;
    }
    decoding = std::max(decoding, ms(Clock::now() - started));
    ++frames;
    if (broken) {
      // What refers to the broken frame cannot decode: up to the next key frame.
      bool keyQueued = false;
      {
        std::lock_guard lock(m_lock);
        if (!pictured) ++m_dropped;
        while (!m_queue.empty() && !m_queue.front().keyFrame) {
          m_queue.pop_front();
          ++m_dropped;
        }
        keyQueued = !m_queue.empty();
        m_waitKey = !keyQueued;
      }
      if (!keyQueued && m_onNeedKey) m_onNeedKey();
    }
  }
  kz::ffmpeg::av_frame_free(&pic);
  kz::ffmpeg::av_packet_free(&pkt);
  if (ctx) kz::ffmpeg::avcodec_free_context(&ctx);
}

}  // namespace kz::media
