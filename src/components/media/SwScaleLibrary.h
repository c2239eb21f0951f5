// The picture scaler's calls, through libswscale opened on the first call:
// only cameras, video tiles, shared screens and recordings scale pictures, so
// the login window never maps it. Without the library no context is made and
// callers take the failure path they have for a refused format.
#pragma once

extern "C" {
#include <libswscale/swscale.h>
}

#include "platform/core/LazyModule.h"

namespace kz::swscale {

#define KZ_SWSCALE_TEXT2(x) #x
#define KZ_SWSCALE_TEXT(x) KZ_SWSCALE_TEXT2(x)
// The library of the major version the program was built against.
inline constexpr char kLibrary[] = "libswscale.so." KZ_SWSCALE_TEXT(LIBSWSCALE_VERSION_MAJOR);
#undef KZ_SWSCALE_TEXT
#undef KZ_SWSCALE_TEXT2

template <class F>
F* Fn(const char* symbol) {
  return kz::module::SystemFunction<F>(kLibrary, symbol);
}

inline SwsContext* sws_getContext(int srcW, int srcH, AVPixelFormat srcFormat, int dstW, int dstH,
                                  AVPixelFormat dstFormat, int flags, SwsFilter* srcFilter,
                                  SwsFilter* dstFilter, const double* param) {
  static auto* const f = Fn<decltype(::sws_getContext)>("sws_getContext");
  return f ? f(srcW, srcH, srcFormat, dstW, dstH, dstFormat, flags, srcFilter, dstFilter, param) : nullptr;
}

inline SwsContext* sws_getCachedContext(SwsContext* context, int srcW, int srcH, AVPixelFormat srcFormat,
                                        int dstW, int dstH, AVPixelFormat dstFormat, int flags,
                                        SwsFilter* srcFilter, SwsFilter* dstFilter, const double* param) {
  static auto* const f = Fn<decltype(::sws_getCachedContext)>("sws_getCachedContext");
  return f ? f(context, srcW, srcH, srcFormat, dstW, dstH, dstFormat, flags, srcFilter, dstFilter, param)
           : nullptr;
}

inline int sws_scale(SwsContext* context, const uint8_t* const srcSlice[], const int srcStride[],
                     int srcSliceY, int srcSliceH, uint8_t* const dst[], const int dstStride[]) {
  static auto* const f = Fn<decltype(::sws_scale)>("sws_scale");
  return f && context ? f(context, srcSlice, srcStride, srcSliceY, srcSliceH, dst, dstStride) : -1;
}

// Nothing to free without the library: no context was ever made.
inline void sws_freeContext(SwsContext* context) {
  if (context == nullptr) return;
  static auto* const f = Fn<decltype(::sws_freeContext)>("sws_freeContext");
  if (f) f(context);
}

}  // namespace kz::swscale
