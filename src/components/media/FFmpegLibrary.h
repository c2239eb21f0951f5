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
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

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

// The functions of each library, one list each: the wrappers below and the
// names a background load looks up ahead (Symbols) come from the same list.
#define KZ_FFMPEG_CODEC(X) \
  X(avcodec_alloc_context3) \
  X(avcodec_find_decoder) \
  X(avcodec_find_encoder) \
  X(avcodec_find_encoder_by_name) \
  X(avcodec_flush_buffers) \
  X(avcodec_free_context) \
  X(avcodec_open2) \
  X(avcodec_parameters_from_context) \
  X(avcodec_parameters_to_context) \
  X(avcodec_receive_frame) \
  X(avcodec_receive_packet) \
  X(avcodec_send_frame) \
  X(avcodec_send_packet) \
  X(av_new_packet) \
  X(av_packet_alloc) \
  X(av_packet_free) \
  X(av_packet_rescale_ts) \
  X(av_packet_unref) \
  X(av_parser_close) \
  X(av_parser_init) \
  X(av_parser_parse2)

#define KZ_FFMPEG_FORMAT(X) \
  X(av_find_best_stream) \
  X(av_interleaved_write_frame) \
  X(av_read_frame) \
  X(av_seek_frame) \
  X(av_write_trailer) \
  X(avformat_alloc_output_context2) \
  X(avformat_close_input) \
  X(avformat_find_stream_info) \
  X(avformat_free_context) \
  X(avformat_new_stream) \
  X(avformat_open_input) \
  X(avformat_write_header) \
  X(avio_closep) \
  X(avio_open)

#define KZ_FFMPEG_UTIL(X) \
  X(av_buffer_create) \
  X(av_channel_layout_copy) \
  X(av_channel_layout_default) \
  X(av_channel_layout_uninit) \
  X(av_compare_ts) \
  X(av_frame_alloc) \
  X(av_frame_free) \
  X(av_frame_get_buffer) \
  X(av_frame_make_writable) \
  X(av_frame_move_ref) \
  X(av_frame_unref) \
  X(av_free) \
  X(av_image_copy) \
  X(av_log_set_level) \
  X(av_malloc) \
  X(av_mallocz) \
  X(av_opt_set) \
  X(av_opt_set_int) \
  X(av_rescale_q) \
  X(av_strerror)

#define KZ_FFMPEG_RESAMPLE(X) \
  X(swr_alloc_set_opts2) \
  X(swr_convert) \
  X(swr_free) \
  X(swr_get_out_samples) \
  X(swr_init)

#define KZ_FFMPEG_CODEC_FUNCTION(name) KZ_FFMPEG_FUNCTION(kCodec, name)
KZ_FFMPEG_CODEC(KZ_FFMPEG_CODEC_FUNCTION)
#undef KZ_FFMPEG_CODEC_FUNCTION

#define KZ_FFMPEG_FORMAT_FUNCTION(name) KZ_FFMPEG_FUNCTION(kFormat, name)
KZ_FFMPEG_FORMAT(KZ_FFMPEG_FORMAT_FUNCTION)
#undef KZ_FFMPEG_FORMAT_FUNCTION

#define KZ_FFMPEG_UTIL_FUNCTION(name) KZ_FFMPEG_FUNCTION(kUtil, name)
KZ_FFMPEG_UTIL(KZ_FFMPEG_UTIL_FUNCTION)
#undef KZ_FFMPEG_UTIL_FUNCTION

#define KZ_FFMPEG_RESAMPLE_FUNCTION(name) KZ_FFMPEG_FUNCTION(kResample, name)
KZ_FFMPEG_RESAMPLE(KZ_FFMPEG_RESAMPLE_FUNCTION)
#undef KZ_FFMPEG_RESAMPLE_FUNCTION

// The names of one library's functions, as the background load wants them.
#define KZ_FFMPEG_NAME(name) #name,
inline std::vector<const char*> Symbols(const char* library) {
  const std::string_view l(library);
  if (l == kCodec) return {KZ_FFMPEG_CODEC(KZ_FFMPEG_NAME)};
  if (l == kFormat) return {KZ_FFMPEG_FORMAT(KZ_FFMPEG_NAME)};
  if (l == kUtil) return {KZ_FFMPEG_UTIL(KZ_FFMPEG_NAME)};
  if (l == kResample) return {KZ_FFMPEG_RESAMPLE(KZ_FFMPEG_NAME)};
  return {};
}
#undef KZ_FFMPEG_NAME

#undef KZ_FFMPEG_FUNCTION
#undef KZ_FFMPEG_CODEC
#undef KZ_FFMPEG_FORMAT
#undef KZ_FFMPEG_UTIL
#undef KZ_FFMPEG_RESAMPLE

}  // namespace kz::ffmpeg
