#include "components/media/I420ToBgra.h"

#include "components/media/SwScaleLibrary.h"
#include "components/media/VideoFrame.h"

namespace kz::media {

namespace {
constexpr int kRun = 16;
}  // namespace

I420ToBgra::~I420ToBgra() {
  kz::swscale::sws_freeContext(m_body);
  kz::swscale::sws_freeContext(m_edge);
}

bool I420ToBgra::Convert(const VideoFrame& frame, std::uint8_t* dst, int dstStride) {
  const int w = frame.width, h = frame.height;
  if (w < 2 || h < 2 || dst == nullptr || dstStride < w * 4) return false;
  const std::uint8_t* src[3] = {frame.Y(), frame.U(), frame.V()};
  const int srcStride[3] = {w, w / 2, w / 2};
  // A picture of whole runs goes in one piece; another is cut where its
  // last whole run ends, at an even column, where chroma pairs begin. One
  // narrower than a run or of odd width has no such cut: swscale's exact path.
  const bool split = w > kRun && w % kRun != 0 && w % 2 == 0;
  const int body = split ? w - w % kRun : w;
  const int flags = split || w % kRun == 0 ? SWS_POINT : SWS_POINT | SWS_ACCURATE_RND;
  m_body = kz::swscale::sws_getCachedContext(m_body, body, h, AV_PIX_FMT_YUV420P, body, h, AV_PIX_FMT_BGRA,
                                             flags, nullptr, nullptr, nullptr);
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

}  // namespace kz::media
