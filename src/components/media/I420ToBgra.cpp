#include "components/media/I420ToBgra.h"

#include <algorithm>
#include <cstring>

#include "components/media/SwScaleLibrary.h"
#include "components/media/VideoFrame.h"

namespace kz::media {

namespace {
constexpr int kRun = 16;
// Columns of room after a padded row: more than swscale reads past a row.
constexpr int kRoom = 32;
// Scaled from a picture at least this large each way (and to one of at
// least a run each way) swscale stays inside the rows it is given.
constexpr int kScaledDirect = 64;
// Scaled rows of whole groups of this many pixels end where their image's
// rows end.
constexpr int kScaledGroup = 8;

int RoundUp(int n, int to) {
  return (n + to - 1) / to * to;
}
}  // namespace

I420ToBgra::Planes I420ToBgra::Of(const VideoFrame& frame) {
  return {frame.Y(), frame.U(), frame.V(), frame.width, frame.height};
}

I420ToBgra::~I420ToBgra() {
  kz::swscale::sws_freeContext(m_body);
  kz::swscale::sws_freeContext(m_edge);
  kz::swscale::sws_freeContext(m_scaled);
}

bool I420ToBgra::Convert(const VideoFrame& frame, std::uint8_t* dst, int dstStride) {
  return Convert(Of(frame), dst, dstStride);
}

bool I420ToBgra::Scale(const VideoFrame& frame, std::uint8_t* dst, int dstW, int dstH, int dstStride,
                       int flags) {
  return Scale(Of(frame), dst, dstW, dstH, dstStride, flags);
}

I420ToBgra::Planes I420ToBgra::Padded(const Planes& p) {
  const int stride = RoundUp(p.width, kRun) + kRoom, rows = RoundUp(p.height, 2) + 2;
  const int cw = p.width / 2, ch = p.height / 2, cStride = stride / 2, cRows = rows / 2;
  const std::size_t luma = static_cast<std::size_t>(stride) * rows;
  const std::size_t chroma = static_cast<std::size_t>(cStride) * cRows;
  m_padded.resize(luma + 2 * chroma);
  m_paddedStride = stride;
  // Each row and plane is carried on by its last pixel, so that whatever
  // swscale reads beyond the picture is its edge.
  const auto copy = [](const std::uint8_t* from, int w, int h, std::uint8_t* to, int toStride, int toRows) {
    for (int y = 0; y < toRows; ++y) {
      const std::uint8_t* s = from + static_cast<std::size_t>(std::min(y, h - 1)) * w;
      std::uint8_t* d = to + static_cast<std::size_t>(y) * toStride;
      std::memcpy(d, s, static_cast<std::size_t>(w));
      std::memset(d + w, s[w - 1], static_cast<std::size_t>(toStride - w));
    }
  };
  std::uint8_t* y = m_padded.data();
  copy(p.y, p.width, p.height, y, stride, rows);
  copy(p.u, cw, ch, y + luma, cStride, cRows);
  copy(p.v, cw, ch, y + luma + chroma, cStride, cRows);
  return {y, y + luma, y + luma + chroma, p.width, p.height};
}

bool I420ToBgra::ConvertRuns(const Planes& p, int lumaStride, std::uint8_t* dst, int dstStride) {
  const int w = p.width, h = p.height;
  const std::uint8_t* src[3] = {p.y, p.u, p.v};
  const int srcStride[3] = {lumaStride, lumaStride / 2, lumaStride / 2};
  // A picture of whole runs goes in one piece; another is cut where its
  // last whole run ends, at an even column, where chroma pairs begin.
  const bool split = w % kRun != 0;
  const int body = split ? w - w % kRun : w;
  m_body = kz::swscale::sws_getCachedContext(m_body, body, h, AV_PIX_FMT_YUV420P, body, h, AV_PIX_FMT_BGRA,
                                             SWS_POINT, nullptr, nullptr, nullptr);
  if (m_body == nullptr) return false;
  std::uint8_t* out[1] = {dst};
  const int outStride[1] = {dstStride};
  if (kz::swscale::sws_scale(m_body, src, srcStride, 0, h, out, outStride) <= 0) return false;
  if (!split) return true;
  // The last run overlaps the body by what the body took of it; both convert
  // those pixels alike (no pixel depends on its neighbours here).
  const int x = w - kRun;
  m_edge = kz::swscale::sws_getCachedContext(m_edge, kRun, h, AV_PIX_FMT_YUV420P, kRun, h, AV_PIX_FMT_BGRA,
                                             SWS_POINT, nullptr, nullptr, nullptr);
  if (m_edge == nullptr) return false;
  const std::uint8_t* edgeSrc[3] = {src[0] + x, src[1] + x / 2, src[2] + x / 2};
  std::uint8_t* edgeOut[1] = {dst + static_cast<std::size_t>(x) * 4};
  return kz::swscale::sws_scale(m_edge, edgeSrc, srcStride, 0, h, edgeOut, outStride) > 0;
}

bool I420ToBgra::Convert(const Planes& p, std::uint8_t* dst, int dstStride) {
  const int w = p.width, h = p.height;
  if (!Shows(w, h) || dst == nullptr || dstStride < w * 4) return false;
  // At least a run wide, of even sides: straight from the picture.
  if (w >= kRun && w % 2 == 0 && h % 2 == 0) return ConvertRuns(p, w, dst, dstStride);
  // Narrower or odd: the padded copy, at whole runs and an even height,
  // into a picture of this class's; then the picture's own columns.
  Planes padded = Padded(p);
  padded.width = RoundUp(w, kRun);
  padded.height = RoundUp(h, 2);
  const int outStride = padded.width * 4;
  m_out.resize(static_cast<std::size_t>(outStride) * padded.height);
  if (!ConvertRuns(padded, m_paddedStride, m_out.data(), outStride)) return false;
  for (int y = 0; y < h; ++y)
    std::memcpy(dst + static_cast<std::size_t>(y) * dstStride,
                m_out.data() + static_cast<std::size_t>(y) * outStride, static_cast<std::size_t>(w) * 4);
  return true;
}

bool I420ToBgra::Scale(const Planes& p, std::uint8_t* dst, int dstW, int dstH, int dstStride, int flags) {
  if (dstW == p.width && dstH == p.height) return Convert(p, dst, dstStride);
  if (!Shows(p.width, p.height) || !Shows(dstW, dstH) || dst == nullptr || dstStride < dstW * 4) return false;
  const bool direct = p.width >= kScaledDirect && p.height >= kScaledDirect && p.width % 2 == 0 &&
                      p.height % 2 == 0 && dstW >= kRun && dstH >= kRun;
  const Planes from = direct ? p : Padded(p);
  const int stride = direct ? p.width : m_paddedStride;
  m_scaled = kz::swscale::sws_getCachedContext(m_scaled, p.width, p.height, AV_PIX_FMT_YUV420P, dstW, dstH,
                                               AV_PIX_FMT_BGRA, flags, nullptr, nullptr, nullptr);
  if (m_scaled == nullptr) return false;
  const std::uint8_t* src[3] = {from.y, from.u, from.v};
  const int srcStride[3] = {stride, stride / 2, stride / 2};
  // Rows of whole groups straight into the image; others into rows of this
  // class's with a run of room each, then their own columns.
  const bool whole = dstW % kScaledGroup == 0;
  const int ownStride = (RoundUp(dstW, kRun) + kRun) * 4;
  if (!whole) m_out.resize(static_cast<std::size_t>(ownStride) * dstH);
  std::uint8_t* out[1] = {whole ? dst : m_out.data()};
  const int outStride[1] = {whole ? dstStride : ownStride};
  if (kz::swscale::sws_scale(m_scaled, src, srcStride, 0, p.height, out, outStride) <= 0) return false;
  if (whole) return true;
  for (int y = 0; y < dstH; ++y)
    std::memcpy(dst + static_cast<std::size_t>(y) * dstStride,
                m_out.data() + static_cast<std::size_t>(y) * ownStride, static_cast<std::size_t>(dstW) * 4);
  return true;
}

}  // namespace kz::media
