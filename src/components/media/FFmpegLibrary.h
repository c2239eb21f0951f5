// The codec, container, utility and resampling calls, through FFmpeg's
// libraries opened on the first call: only a meeting (cameras, video tiles,
// shared media files) and a recording code or decode anything, and the chain
// these libraries pull in (some fifty codec, network and crypto libraries,
// about 13 MB resident) stayed mapped from the start for a login window that
// never uses it. Without a library nothing is made: a call that makes
// something gives nullptr, one that works on it AVERROR(ENOSYS), a free does
// nothing, so callers take the failure path they have for a missing codec.
// Call them qualified (kz::ffmpeg::avcodec_open2): unqualified, the
// library's own declaration would be found as well.
#pragma once

#include <cerrno>
#include <type_traits>
#include <utility>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include "platform/core/LazyModule.h"

namespace kz::ffmpeg {

#define KZ_FFMPEG_TEXT2(x) #x
#define KZ_FFMPEG_TEXT(x) KZ_FFMPEG_TEXT2(x)
// The libraries of the major versions the program was built against.
inline constexpr char kCodec[] = "libavcodec.so." KZ_FFMPEG_TEXT(LIBAVCODEC_VERSION_MAJOR);
inline constexpr char kFormat[] = "libavformat.so." KZ_FFMPEG_TEXT(LIBAVFORMAT_VERSION_MAJOR);
inline constexpr char kUtil[] = "libavutil.so." KZ_FFMPEG_TEXT(LIBAVUTIL_VERSION_MAJOR);
inline constexpr char kResample[] = "libswresample.so." KZ_FFMPEG_TEXT(LIBSWRESAMPLE_VERSION_MAJOR);
#undef KZ_FFMPEG_TEXT
#undef KZ_FFMPEG_TEXT2

// What a call gives when its library is missing.
template <class R>
R Missing() {
  if constexpr (std::is_void_v<R>) {
    return;
  } else if constexpr (std::is_pointer_v<R>) {
    return nullptr;
  } else {
    return static_cast<R>(AVERROR(ENOSYS));
  }
}

// One wrapper per function, with the library's own type (decltype of its
// declaration), so that the two cannot differ; the address is looked up once.
#define KZ_FFMPEG_FUNCTION(library, name)                                                   \
  template <class... A>                                                                    \
  inline auto name(A&&... args) -> decltype(::name(std::forward<A>(args)...)) {            \
    using R = decltype(::name(std::forward<A>(args)...));                                  \
    static auto* const f = kz::module::SystemFunction<decltype(::name)>(library, #name);   \
    if (f == nullptr) return Missing<R>();                                                  \
    return f(std::forward<A>(args)...);                                                    \
  }

KZ_FFMPEG_FUNCTION(kCodec, avcodec_alloc_context3)
KZ_FFMPEG_FUNCTION(kCodec, avcodec_find_decoder)
KZ_FFMPEG_FUNCTION(kCodec, avcodec_find_encoder)
KZ_FFMPEG_FUNCTION(kCodec, avcodec_find_encoder_by_name)
KZ_FFMPEG_FUNCTION(kCodec, avcodec_flush_buffers)
KZ_FFMPEG_FUNCTION(kCodec, avcodec_free_context)
KZ_FFMPEG_FUNCTION(kCodec, avcodec_open2)
KZ_FFMPEG_FUNCTION(kCodec, avcodec_parameters_from_context)
KZ_FFMPEG_FUNCTION(kCodec, avcodec_parameters_to_context)
KZ_FFMPEG_FUNCTION(kCodec, avcodec_receive_frame)
KZ_FFMPEG_FUNCTION(kCodec, avcodec_receive_packet)
KZ_FFMPEG_FUNCTION(kCodec, avcodec_send_frame)
KZ_FFMPEG_FUNCTION(kCodec, avcodec_send_packet)
KZ_FFMPEG_FUNCTION(kCodec, av_new_packet)
KZ_FFMPEG_FUNCTION(kCodec, av_packet_alloc)
KZ_FFMPEG_FUNCTION(kCodec, av_packet_free)
KZ_FFMPEG_FUNCTION(kCodec, av_packet_rescale_ts)
KZ_FFMPEG_FUNCTION(kCodec, av_packet_unref)
KZ_FFMPEG_FUNCTION(kCodec, av_parser_close)
KZ_FFMPEG_FUNCTION(kCodec, av_parser_init)
KZ_FFMPEG_FUNCTION(kCodec, av_parser_parse2)

KZ_FFMPEG_FUNCTION(kFormat, av_find_best_stream)
KZ_FFMPEG_FUNCTION(kFormat, av_interleaved_write_frame)
KZ_FFMPEG_FUNCTION(kFormat, av_read_frame)
KZ_FFMPEG_FUNCTION(kFormat, av_seek_frame)
KZ_FFMPEG_FUNCTION(kFormat, av_write_trailer)
KZ_FFMPEG_FUNCTION(kFormat, avformat_alloc_output_context2)
KZ_FFMPEG_FUNCTION(kFormat, avformat_close_input)
KZ_FFMPEG_FUNCTION(kFormat, avformat_find_stream_info)
KZ_FFMPEG_FUNCTION(kFormat, avformat_free_context)
KZ_FFMPEG_FUNCTION(kFormat, avformat_new_stream)
KZ_FFMPEG_FUNCTION(kFormat, avformat_open_input)
KZ_FFMPEG_FUNCTION(kFormat, avformat_write_header)
KZ_FFMPEG_FUNCTION(kFormat, avio_closep)
KZ_FFMPEG_FUNCTION(kFormat, avio_open)

KZ_FFMPEG_FUNCTION(kUtil, av_buffer_create)
KZ_FFMPEG_FUNCTION(kUtil, av_channel_layout_copy)
KZ_FFMPEG_FUNCTION(kUtil, av_channel_layout_default)
KZ_FFMPEG_FUNCTION(kUtil, av_channel_layout_uninit)
KZ_FFMPEG_FUNCTION(kUtil, av_compare_ts)
KZ_FFMPEG_FUNCTION(kUtil, av_frame_alloc)
KZ_FFMPEG_FUNCTION(kUtil, av_frame_free)
KZ_FFMPEG_FUNCTION(kUtil, av_frame_get_buffer)
KZ_FFMPEG_FUNCTION(kUtil, av_frame_make_writable)
KZ_FFMPEG_FUNCTION(kUtil, av_frame_move_ref)
KZ_FFMPEG_FUNCTION(kUtil, av_frame_unref)
KZ_FFMPEG_FUNCTION(kUtil, av_free)
KZ_FFMPEG_FUNCTION(kUtil, av_image_copy)
KZ_FFMPEG_FUNCTION(kUtil, av_log_set_level)
KZ_FFMPEG_FUNCTION(kUtil, av_malloc)
KZ_FFMPEG_FUNCTION(kUtil, av_mallocz)
KZ_FFMPEG_FUNCTION(kUtil, av_opt_set)
KZ_FFMPEG_FUNCTION(kUtil, av_opt_set_int)
KZ_FFMPEG_FUNCTION(kUtil, av_rescale_q)
KZ_FFMPEG_FUNCTION(kUtil, av_strerror)

KZ_FFMPEG_FUNCTION(kResample, swr_alloc_set_opts2)
KZ_FFMPEG_FUNCTION(kResample, swr_convert)
KZ_FFMPEG_FUNCTION(kResample, swr_free)
KZ_FFMPEG_FUNCTION(kResample, swr_get_out_samples)
KZ_FFMPEG_FUNCTION(kResample, swr_init)

#undef KZ_FFMPEG_FUNCTION

}  // namespace kz::ffmpeg
