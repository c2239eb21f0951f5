#include "components/media/MediaFileSource.h"

#include <algorithm>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include "components/media/FileAudioMix.h"
#include "components/media/SwScaleLibrary.h"
#include "components/media/FFmpegLibrary.h"

namespace kz::media {

struct MediaFileSource::Impl {
  AVFormatContext* fmt = nullptr;
  AVCodecContext* dec = nullptr;
  int videoStream = -1;
  // The sound, resampled to the meeting's 16 kHz mono.
  AVCodecContext* audioDec = nullptr;
  SwrContext* swr = nullptr;
  int audioStream = -1;
  ~Impl() {
    kz::ffmpeg::swr_free(&swr);
    kz::ffmpeg::avcodec_free_context(&audioDec);
    kz::ffmpeg::avcodec_free_context(&dec);
    kz::ffmpeg::avformat_close_input(&fmt);
  }
};

std::unique_ptr<MediaFileSource> MediaFileSource::Open(const QString& path) {
  std::unique_ptr<MediaFileSource> src(new MediaFileSource);
  src->m = std::make_unique<Impl>();
  Impl& m = *src->m;
  if (path.isEmpty() || kz::ffmpeg::avformat_open_input(&m.fmt, path.toUtf8().constData(), nullptr, nullptr) < 0)
    return nullptr;
  if (kz::ffmpeg::avformat_find_stream_info(m.fmt, nullptr) < 0) return nullptr;
  m.videoStream = kz::ffmpeg::av_find_best_stream(m.fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  int audio = kz::ffmpeg::av_find_best_stream(m.fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (m.videoStream < 0 && audio < 0) return nullptr;
  if (m.videoStream >= 0) {
    AVStream* st = m.fmt->streams[m.videoStream];
    const AVCodec* codec = kz::ffmpeg::avcodec_find_decoder(st->codecpar->codec_id);
    m.dec = codec ? kz::ffmpeg::avcodec_alloc_context3(codec) : nullptr;
    if (!m.dec || kz::ffmpeg::avcodec_parameters_to_context(m.dec, st->codecpar) < 0 ||
        kz::ffmpeg::avcodec_open2(m.dec, codec, nullptr) < 0)
      return nullptr;
  }
  if (audio >= 0) {
    // A file whose sound cannot be decoded still shares its picture.
    AVStream* st = m.fmt->streams[audio];
    const AVCodec* codec = kz::ffmpeg::avcodec_find_decoder(st->codecpar->codec_id);
    AVCodecContext* dec = codec ? kz::ffmpeg::avcodec_alloc_context3(codec) : nullptr;
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    if (dec && kz::ffmpeg::avcodec_parameters_to_context(dec, st->codecpar) >= 0 &&
        kz::ffmpeg::avcodec_open2(dec, codec, nullptr) >= 0 &&
        kz::ffmpeg::swr_alloc_set_opts2(&m.swr, &mono, AV_SAMPLE_FMT_S16, kFileAudioRate, &dec->ch_layout,
                            dec->sample_fmt, dec->sample_rate, 0, nullptr) >= 0 &&
        kz::ffmpeg::swr_init(m.swr) >= 0) {
      m.audioDec = dec;
      m.audioStream = audio;
    } else {
      kz::ffmpeg::avcodec_free_context(&dec);
      kz::ffmpeg::swr_free(&m.swr);
    }
  }
  if (m.videoStream < 0 && m.audioStream < 0) return nullptr;
  if (m.fmt->duration > 0) src->m_duration = m.fmt->duration / static_cast<double>(AV_TIME_BASE);
  return src;
}

MediaFileSource::~MediaFileSource() {
  Stop();
}

void MediaFileSource::Start(int width, int height, FrameCallback onFrame, std::function<void()> onEnd) {
  Stop();
  std::lock_guard lock(m_lock);
  m_stop = false;
  m_thread = std::thread(&MediaFileSource::Loop, this, width & ~1, height & ~1, std::move(onFrame),
                         std::move(onEnd));
}

void MediaFileSource::Stop() {
  {
    std::lock_guard lock(m_lock);
    m_stop = true;
  }
  m_wake.notify_all();
  if (m_thread.joinable()) m_thread.join();
  if (m && m->audioStream >= 0) FileAudioMix::Instance().Clear();
}

void MediaFileSource::SetVolume(int volume) {
  m_volume = volume;
  FileAudioMix::Instance().SetVolume(volume);
}

void MediaFileSource::SetPlaying(bool play) {
  {
    std::lock_guard lock(m_lock);
    // Under the lock: the source pushes sound only while holding it and
    // playing, so nothing of before the pause follows. Play (again after
    // the end, too) starts with an empty mix waiting for its cushion.
    if ((!play || !m_playing) && m && m->audioStream >= 0) FileAudioMix::Instance().Clear();
    m_playing = play;
  }
  m_wake.notify_all();
}

void MediaFileSource::Seek(double seconds) {
  {
    std::lock_guard lock(m_lock);
    m_seekTo = std::max(0.0, seconds);
    m_position = m_seekTo;
  }
  m_wake.notify_all();
}

double MediaFileSource::Position() {
  std::lock_guard lock(m_lock);
  return m_position;
}

void MediaFileSource::Loop(int width, int height, FrameCallback onFrame, std::function<void()> onEnd) {
  AVPacket* pkt = kz::ffmpeg::av_packet_alloc();
  AVFrame* frame = kz::ffmpeg::av_frame_alloc();
  SwsContext* sws = nullptr;
  VideoFramePool pictures;
  std::int64_t index = 0;
  using Clock = std::chrono::steady_clock;
  Clock::time_point origin = Clock::now();
  double originPos = 0;
  if (!m->dec) {
    // A file without pictures shows black, not the last picture of the file before.
    auto black = VideoFrame::MakeI420(width, height);
    std::fill(black->Y(), black->Y() + width * height, std::uint8_t{16});
    std::fill(black->U(), black->U() + width * height / 4, std::uint8_t{128});
    std::fill(black->V(), black->V() + width * height / 4, std::uint8_t{128});
    black->captured = Clock::now();
    black->index = index++;
    onFrame(black);
  }
  // Elementary streams carry no timestamps: pictures step by the frame rate.
  double step = 0.04;
  AVRational tb{1, 1};
  if (m->dec) {
    AVStream* vs = m->fmt->streams[m->videoStream];
    tb = vs->time_base;
    const AVRational rate = vs->avg_frame_rate.num > 0 ? vs->avg_frame_rate : vs->r_frame_rate;
    if (rate.num > 0 && rate.den > 0) step = av_q2d(av_inv_q(rate));
  }
  auto framePos = [&](const AVFrame* f, double otherwise) {
    return f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp * av_q2d(tb) : otherwise;
  };
  // Packets read at most for the picture of a paused seek (minutes of a file
  // with sparse key frames); the source's own thread decodes them.
  constexpr int kStillPackets = 20000;
  auto rewind = [this](double seconds) {
    kz::ffmpeg::av_seek_frame(m->fmt, -1, static_cast<std::int64_t>(seconds * AV_TIME_BASE), AVSEEK_FLAG_BACKWARD);
    if (m->dec) kz::ffmpeg::avcodec_flush_buffers(m->dec);
    if (m->audioDec) kz::ffmpeg::avcodec_flush_buffers(m->audioDec);
  };
  // A paused file shows the picture where it stands: the room sees what is
  // shared, and the sharer's player bar (shown once a picture arrived) can be
  // reached before the first play.
  bool still = m->dec != nullptr;
  auto scale = [&](AVFrame* in) -> FramePtr {
    auto out = pictures.Take(width, height);
    out->captured = Clock::now();
    out->index = index++;
    sws = kz::swscale::sws_getCachedContext(sws, in->width, in->height,
                                            static_cast<AVPixelFormat>(in->format), width, height,
                                            AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
    uint8_t* dst[3] = {out->Y(), out->U(), out->V()};
    int dstStride[3] = {width, width / 2, width / 2};
    if (!sws || kz::swscale::sws_scale(sws, in->data, in->linesize, 0, in->height, dst, dstStride) <= 0)
      return {};
    return out;
  };
  std::unique_lock lock(m_lock);
  while (!m_stop) {
    if (m_seekTo >= 0) {
      rewind(m_seekTo);
      m_skipTo = m_seekTo;
      m_seekTo = -1;
      origin = Clock::now();
      originPos = m_position;
      still = m->dec != nullptr;
    }
    // Only a seek while paused (or the start) shows a still: a pause after
    // playing keeps the last picture sent.
    if (m_playing) still = false;
    if (!m_playing && still) {
      still = false;
      const double at = m_position;
      lock.unlock();
      // The seek landed on the key frame before the place: decode forward to
      // the picture showing at it (the last one decoded when the file ends
      // first). The sound read past is read again on play.
      const double half = step / 2;
      bool reached = false;
      AVFrame* kept = kz::ffmpeg::av_frame_alloc();  // scaled once, at the end
      double shown = -1;
      auto take = [&] {
        while (kept && !reached && kz::ffmpeg::avcodec_receive_frame(m->dec, frame) == 0) {
          const double pos = framePos(frame, shown < 0 ? at : shown + 2 * half);
          // The picture before a gap in the file still shows at the place.
          if (shown < 0 || pos <= at + half) {
            kz::ffmpeg::av_frame_unref(kept);
            kz::ffmpeg::av_frame_move_ref(kept, frame);
            shown = pos;
          }
          reached = pos >= at - half;
          kz::ffmpeg::av_frame_unref(frame);
        }
      };
      for (int packets = 0; !reached && packets < kStillPackets && kz::ffmpeg::av_read_frame(m->fmt, pkt) >= 0;
           ++packets) {
        if (pkt->stream_index == m->videoStream && kz::ffmpeg::avcodec_send_packet(m->dec, pkt) >= 0) take();
        kz::ffmpeg::av_packet_unref(pkt);
      }
      if (!reached && kz::ffmpeg::avcodec_send_packet(m->dec, nullptr) >= 0) take();  // the decoder's last pictures
      rewind(at);
      FramePtr picture = shown >= 0 ? scale(kept) : FramePtr{};
      kz::ffmpeg::av_frame_free(&kept);
      if (picture) onFrame(picture);
      lock.lock();
      continue;
    }
    if (!m_playing) {
      m_wake.wait(lock, [this] { return m_stop || m_playing || m_seekTo >= 0; });
      origin = Clock::now();
      originPos = m_position;
      continue;
    }
    lock.unlock();
    int r = kz::ffmpeg::av_read_frame(m->fmt, pkt);
    lock.lock();
    if (r < 0) {
      // End of file: back to the start, paused, and the player is told;
      // the last of the sound goes out without waiting for more.
      if (m->audioStream >= 0) FileAudioMix::Instance().Flush();
      m_playing = false;
      m_position = 0;
      m_seekTo = 0;
      if (onEnd) {
        lock.unlock();
        onEnd();
        lock.lock();
      }
      continue;
    }
    if (pkt->stream_index == m->audioStream) {
      DecodeAudio(pkt, frame, lock, origin, originPos);
      kz::ffmpeg::av_packet_unref(pkt);
      continue;
    }
    if (pkt->stream_index != m->videoStream || !m->dec) {
      if (pkt->pts != AV_NOPTS_VALUE)
        m_position = std::max(m_skipTo, pkt->pts * av_q2d(m->fmt->streams[pkt->stream_index]->time_base));
      kz::ffmpeg::av_packet_unref(pkt);
      continue;
    }
    kz::ffmpeg::avcodec_send_packet(m->dec, pkt);
    kz::ffmpeg::av_packet_unref(pkt);
    while (!m_stop && kz::ffmpeg::avcodec_receive_frame(m->dec, frame) == 0) {
      const double pos = framePos(frame, m_position + step);
      if (pos < m_skipTo - step / 2) {
        // Between the key frame and the place sought: decoded, not shown, so
        // that play goes on from the place at its pace instead of racing
        // through what lies before it.
        kz::ffmpeg::av_frame_unref(frame);
        continue;
      }
      m_position = pos;
      auto due = origin +
                 std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(pos - originPos));
      m_wake.wait_until(lock, due, [this] { return m_stop || m_seekTo >= 0 || !m_playing; });
      if (m_stop || m_seekTo >= 0 || !m_playing) {
        kz::ffmpeg::av_frame_unref(frame);
        break;
      }
      FramePtr out = scale(frame);
      kz::ffmpeg::av_frame_unref(frame);
      if (out) {
        lock.unlock();
        onFrame(out);
        lock.lock();
      }
    }
  }
  lock.unlock();
  kz::swscale::sws_freeContext(sws);
  kz::ffmpeg::av_frame_free(&frame);
  kz::ffmpeg::av_packet_free(&pkt);
}

void MediaFileSource::DecodeAudio(AVPacket* pkt, AVFrame* frame, std::unique_lock<std::mutex>& lock,
                                  std::chrono::steady_clock::time_point origin, double originPos) {
  using Clock = std::chrono::steady_clock;
  const AVRational tb = m->fmt->streams[m->audioStream]->time_base;
  if (kz::ffmpeg::avcodec_send_packet(m->audioDec, pkt) < 0) return;
  std::vector<std::int16_t> out;
  while (!m_stop && kz::ffmpeg::avcodec_receive_frame(m->audioDec, frame) == 0) {
    if (frame->best_effort_timestamp != AV_NOPTS_VALUE) {
      const double pos = frame->best_effort_timestamp * av_q2d(tb);
      // Sound of before the place sought is not heard.
      if (frame->sample_rate > 0 &&
          pos + static_cast<double>(frame->nb_samples) / frame->sample_rate <= m_skipTo) {
        kz::ffmpeg::av_frame_unref(frame);
        continue;
      }
      if (m->videoStream < 0 || !m->dec) m_position = pos;
      // Sound goes out when it is due, like the pictures.
      auto due = origin +
                 std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(pos - originPos));
      m_wake.wait_until(lock, due, [this] { return m_stop || m_seekTo >= 0 || !m_playing; });
      if (m_stop || m_seekTo >= 0 || !m_playing) {
        kz::ffmpeg::av_frame_unref(frame);
        return;
      }
    }
    const int room = kz::ffmpeg::swr_get_out_samples(m->swr, frame->nb_samples);
    if (room > 0) {
      out.resize(static_cast<std::size_t>(room));
      auto* dst = reinterpret_cast<uint8_t*>(out.data());
      const int got = kz::ffmpeg::swr_convert(m->swr, &dst, room, const_cast<const uint8_t**>(frame->extended_data),
                                  frame->nb_samples);
      if (got > 0) FileAudioMix::Instance().Push(out.data(), got);
    }
    kz::ffmpeg::av_frame_unref(frame);
  }
}

}  // namespace kz::media
