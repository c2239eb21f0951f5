#include "components/media/PictureScaler.h"

#include <algorithm>
#include <cstring>

#include "components/media/SwScaleLibrary.h"
#include "components/media/VideoFrame.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define KZ_SCALER_X86 1
#endif

namespace kz::media {
namespace {

// Position of the centre of output pixel i among n, in source pixels of m,
// 16.16 fixed point: the left (top) pixel and the weight of the next, 0..64.
// The last pixel pairs with the one before it, at full weight, so that no
// kernel reads past a row.
void Place(int i, int n, int m, std::int32_t& left, int& weight) {
  std::int64_t p = ((static_cast<std::int64_t>(2 * i + 1) * m) << 16) / (2 * n) - (1 << 15);
  p = std::max<std::int64_t>(p, 0) + (1 << 9);  // rounded to 64ths
  left = static_cast<std::int32_t>(p >> 16);
  weight = static_cast<int>((p & 0xffff) >> 10);
  if (left >= m - 1) {
    left = m - 2;
    weight = 64;
  }
}

inline std::uint8_t Blend(int a, int b, int wa, int wb) {
  return static_cast<std::uint8_t>((a * wa + b * wb + 32) >> 6);
}

void AcrossPlain(const std::uint8_t* s, std::uint8_t* d, int from, int n, const std::int32_t* xs,
                 const std::int8_t* xw) {
  for (int i = from; i < n; ++i) {
    const std::uint8_t* p = s + 4 * xs[i];
    const std::int8_t* w = xw + 8 * i;
    for (int c = 0; c < 4; ++c) d[4 * i + c] = Blend(p[c], p[4 + c], w[2 * c], w[2 * c + 1]);
  }
}

void DownPlain(const std::uint8_t* a, const std::uint8_t* b, int f, std::uint8_t* d, int from, int n) {
  for (int i = from; i < n; ++i) d[i] = Blend(a[i], b[i], 64 - f, f);
}

#ifdef KZ_SCALER_X86
// Each output pixel: the 8 bytes of its two source pixels, interleaved by
// channel, times their weights (pmaddubsw), rounded down to 8 bits.
__attribute__((target("ssse3"))) void AcrossSsse3(const std::uint8_t* s, std::uint8_t* d, int n,
                                                  const std::int32_t* xs, const std::int8_t* xw) {
  const __m128i order = _mm_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15);
  const __m128i half = _mm_set1_epi16(32);
  auto pair = [&](int i) {
    return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + 4 * xs[i])),
                              _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + 4 * xs[i + 1])));
  };
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    __m128i a = _mm_shuffle_epi8(pair(i), order);
    __m128i b = _mm_shuffle_epi8(pair(i + 2), order);
    a = _mm_maddubs_epi16(a, _mm_loadu_si128(reinterpret_cast<const __m128i*>(xw + 8 * i)));
    b = _mm_maddubs_epi16(b, _mm_loadu_si128(reinterpret_cast<const __m128i*>(xw + 8 * i + 16)));
    a = _mm_srli_epi16(_mm_add_epi16(a, half), 6);
    b = _mm_srli_epi16(_mm_add_epi16(b, half), 6);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * i), _mm_packus_epi16(a, b));
  }
  AcrossPlain(s, d, i, n, xs, xw);
}

__attribute__((target("ssse3"))) void DownSsse3(const std::uint8_t* a, const std::uint8_t* b, int f,
                                                std::uint8_t* d, int n) {
  const __m128i w = _mm_set1_epi16(static_cast<std::int16_t>((f << 8) | (64 - f)));
  const __m128i half = _mm_set1_epi16(32);
  int i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
    __m128i lo = _mm_maddubs_epi16(_mm_unpacklo_epi8(x, y), w);
    __m128i hi = _mm_maddubs_epi16(_mm_unpackhi_epi8(x, y), w);
    lo = _mm_srli_epi16(_mm_add_epi16(lo, half), 6);
    hi = _mm_srli_epi16(_mm_add_epi16(hi, half), 6);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_packus_epi16(lo, hi));
  }
  DownPlain(a, b, f, d, i, n);
}

// The 16 bytes at output pixel i's left source pixel and at pixel i + 2's.
__attribute__((target("avx2"))) inline __m256i Span(const std::uint8_t* s, const std::int32_t* xs, int i) {
  return _mm256_inserti128_si256(
      _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * xs[i]))),
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * xs[i + 2])), 1);
}

// Eight pixels at a time. While two neighbouring output pixels read within
// four source pixels (always, when the picture is at most halved), one
// 16-byte load serves both and a shuffle of their own picks their pairs:
// lanes hold pixels (0 1 | 2 3) and (4 5 | 6 7), packing interleaves them and
// a permutation puts them back in order. Elsewhere (the right edge, where
// such a load would pass the row's end) each pixel's pair is loaded alone:
// lanes (0 1 | 4 5) and (2 3 | 6 7), in order once packed.
__attribute__((target("avx2"))) void AcrossAvx2(const std::uint8_t* s, std::uint8_t* d, int n,
                                                const std::int32_t* xs, const std::int8_t* xw,
                                                const std::uint8_t* picks, int spanEnd) {
  const __m256i order = _mm256_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15, 0, 4, 1, 5, 2, 6,
                                         3, 7, 8, 12, 9, 13, 10, 14, 11, 15);
  const __m256i half = _mm256_set1_epi16(32);
  int i = 0;
  for (; i < spanEnd; i += 8) {
    __m256i a = _mm256_shuffle_epi8(Span(s, xs, i), _mm256_loadu_si256(reinterpret_cast<const __m256i*>(picks + 8 * i)));
    __m256i b = _mm256_shuffle_epi8(Span(s, xs, i + 4),
                                    _mm256_loadu_si256(reinterpret_cast<const __m256i*>(picks + 8 * i + 32)));
    a = _mm256_maddubs_epi16(a, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(xw + 8 * i)));
    b = _mm256_maddubs_epi16(b, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(xw + 8 * i + 32)));
    a = _mm256_srli_epi16(_mm256_add_epi16(a, half), 6);
    b = _mm256_srli_epi16(_mm256_add_epi16(b, half), 6);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 4 * i),
                        _mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), 0xD8));
  }
  auto pair = [&](int i) {
    return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + 4 * xs[i])),
                              _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + 4 * xs[i + 1])));
  };
  for (; i + 8 <= n; i += 8) {
    __m256i a = _mm256_inserti128_si256(_mm256_castsi128_si256(pair(i)), pair(i + 4), 1);
    __m256i b = _mm256_inserti128_si256(_mm256_castsi128_si256(pair(i + 2)), pair(i + 6), 1);
    const __m256i w0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(xw + 8 * i));
    const __m256i w1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(xw + 8 * i + 32));
    a = _mm256_maddubs_epi16(_mm256_shuffle_epi8(a, order), _mm256_permute2x128_si256(w0, w1, 0x20));
    b = _mm256_maddubs_epi16(_mm256_shuffle_epi8(b, order), _mm256_permute2x128_si256(w0, w1, 0x31));
    a = _mm256_srli_epi16(_mm256_add_epi16(a, half), 6);
    b = _mm256_srli_epi16(_mm256_add_epi16(b, half), 6);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 4 * i), _mm256_packus_epi16(a, b));
  }
  AcrossPlain(s, d, i, n, xs, xw);
}

__attribute__((target("avx2"))) void DownAvx2(const std::uint8_t* a, const std::uint8_t* b, int f,
                                              std::uint8_t* d, int n) {
  const __m256i w = _mm256_set1_epi16(static_cast<std::int16_t>((f << 8) | (64 - f)));
  const __m256i half = _mm256_set1_epi16(32);
  int i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i));
    const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i));
    __m256i lo = _mm256_maddubs_epi16(_mm256_unpacklo_epi8(x, y), w);
    __m256i hi = _mm256_maddubs_epi16(_mm256_unpackhi_epi8(x, y), w);
    lo = _mm256_srli_epi16(_mm256_add_epi16(lo, half), 6);
    hi = _mm256_srli_epi16(_mm256_add_epi16(hi, half), 6);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), _mm256_packus_epi16(lo, hi));
  }
  DownPlain(a, b, f, d, i, n);
}
#endif

}  // namespace

BgraResampler::Kernel BgraResampler::Best() {
#ifdef KZ_SCALER_X86
  static const Kernel best = __builtin_cpu_supports("avx2")    ? Kernel::kAvx2
                             : __builtin_cpu_supports("ssse3") ? Kernel::kSsse3
                                                               : Kernel::kPlain;
  return best;
#else
  return Kernel::kPlain;
#endif
}

bool BgraResampler::Suits(int srcW, int srcH, int dstW, int dstH) {
  return srcW >= 2 && srcH >= 2 && dstW >= 1 && dstH >= 1 && 2 * dstW >= srcW && 2 * dstH >= srcH;
}

void BgraResampler::Prepare(int srcW, int srcH, int dstW, int dstH) {
  m_rowOf[0] = m_rowOf[1] = -1;
  if (srcW == m_srcW && srcH == m_srcH && dstW == m_dstW && dstH == m_dstH) return;
  m_srcW = srcW, m_srcH = srcH, m_dstW = dstW, m_dstH = dstH;
  m_x.resize(static_cast<size_t>(dstW));
  m_xw.resize(static_cast<size_t>(dstW) * 8);
  for (int i = 0; i < dstW; ++i) {
    int f = 0;
    Place(i, dstW, srcW, m_x[static_cast<size_t>(i)], f);
    for (int c = 0; c < 4; ++c) {
      m_xw[static_cast<size_t>(8 * i + 2 * c)] = static_cast<std::int8_t>(64 - f);
      m_xw[static_cast<size_t>(8 * i + 2 * c + 1)] = static_cast<std::int8_t>(f);
    }
  }
  m_rows.assign(static_cast<size_t>(dstW) * 8, 0);
  // The shuffles of the wide kernel: for each pair of output pixels, the
  // bytes of their source pixels within the 16 bytes at the first one's left
  // pixel, channel by channel. It runs over whole groups of eight whose
  // loads stay inside the row and whose pairs fit.
  m_picks.assign(static_cast<size_t>(dstW) * 8 + 32, 0);
  m_spanEnd = 0;
  bool fits = true;
  for (int i = 0; i + 1 < dstW; i += 2) {
    const int second = m_x[static_cast<size_t>(i + 1)] - m_x[static_cast<size_t>(i)];
    fits = fits && second >= 0 && second <= 2;
    std::uint8_t* pick = &m_picks[static_cast<size_t>(8 * i)];
    for (int c = 0; c < 4; ++c) {
      pick[2 * c] = static_cast<std::uint8_t>(c);
      pick[2 * c + 1] = static_cast<std::uint8_t>(4 + c);
      pick[8 + 2 * c] = static_cast<std::uint8_t>(4 * second + c);
      pick[8 + 2 * c + 1] = static_cast<std::uint8_t>(4 * second + 4 + c);
    }
    if (fits && i % 8 == 6 && m_x[static_cast<size_t>(i)] + 4 <= srcW) m_spanEnd = i + 2;
    if (i % 8 == 6 && m_spanEnd != i + 2) break;
  }
}

const std::uint8_t* BgraResampler::Row(const std::uint8_t* src, int srcStride, int y, Kernel kernel) {
  const size_t rowBytes = static_cast<size_t>(m_dstW) * 4;
  for (int k = 0; k < 2; ++k)
    if (m_rowOf[k] == y) return m_rows.data() + rowBytes * static_cast<size_t>(k);
  // Rows are asked for top down: keep the one above, the other row's partner.
  const int k = m_rowOf[0] == y - 1 ? 1 : 0;
  const std::uint8_t* s = src + static_cast<size_t>(y) * static_cast<size_t>(srcStride);
  std::uint8_t* d = m_rows.data() + rowBytes * static_cast<size_t>(k);
  switch (kernel) {
#ifdef KZ_SCALER_X86
    case Kernel::kAvx2: AcrossAvx2(s, d, m_dstW, m_x.data(), m_xw.data(), m_picks.data(), m_spanEnd); break;
    case Kernel::kSsse3: AcrossSsse3(s, d, m_dstW, m_x.data(), m_xw.data()); break;
#endif
    default: AcrossPlain(s, d, 0, m_dstW, m_x.data(), m_xw.data()); break;
  }
  m_rowOf[k] = y;
  return d;
}

void BgraResampler::Resample(const std::uint8_t* src, int srcW, int srcH, int srcStride, std::uint8_t* dst,
                             int dstW, int dstH, int dstStride, Kernel kernel) {
  if (!Suits(srcW, srcH, dstW, dstH)) return;
  Prepare(srcW, srcH, dstW, dstH);
  const int n = dstW * 4;
  for (int y = 0; y < dstH; ++y) {
    std::int32_t top = 0;
    int f = 0;
    Place(y, dstH, srcH, top, f);
    std::uint8_t* d = dst + static_cast<size_t>(y) * static_cast<size_t>(dstStride);
    if (f == 0 || f == 64) {
      std::memcpy(d, Row(src, srcStride, top + (f == 64 ? 1 : 0), kernel), static_cast<size_t>(n));
      continue;
    }
    const std::uint8_t* a = Row(src, srcStride, top, kernel);
    const std::uint8_t* b = Row(src, srcStride, top + 1, kernel);
    switch (kernel) {
#ifdef KZ_SCALER_X86
      case Kernel::kAvx2: DownAvx2(a, b, f, d, n); break;
      case Kernel::kSsse3: DownSsse3(a, b, f, d, n); break;
#endif
      default: DownPlain(a, b, f, d, 0, n); break;
    }
  }
}

bool PictureScaler::Scale(const VideoFrame& frame, std::uint8_t* dst, int dstW, int dstH, int dstStride,
                          int fallbackFlags) {
  // A side under a pixel pair is shown by no viewer: left as it is.
  if (!I420ToBgra::Shows(dstW, dstH)) return false;
  // At its own size, every column (swscale's unscaled path rounds rows to
  // runs of 16 pixels: see I420ToBgra).
  if (frame.width == dstW && frame.height == dstH) return m_own.Convert(frame, dst, dstStride);
  // Without vector instructions swscale's own scaling is the faster.
  const bool resample = BgraResampler::Best() != BgraResampler::Kernel::kPlain &&
                        BgraResampler::Suits(frame.width, frame.height, dstW, dstH);
  if (!resample) return m_own.Scale(frame, dst, dstW, dstH, dstStride, fallbackFlags);
  const int stride = frame.width * 4;
  m_converted.resize(static_cast<size_t>(stride) * static_cast<size_t>(frame.height));
  if (!m_own.Convert(frame, m_converted.data(), stride)) return false;
  m_resampler.Resample(m_converted.data(), frame.width, frame.height, stride, dst, dstW, dstH, dstStride);
  return true;
}

}  // namespace kz::media
