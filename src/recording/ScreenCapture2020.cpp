#include "recording/ScreenCapture2020.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "components/media/SwScaleLibrary.h"
#include "platform/core/Log.h"
#include "recording/RecordVideo.h"

namespace kz::recording {

// The conversion is most of the capture's own work; the compiler vectorises
// these loops only when asked for its full optimisation.
#if defined(__GNUC__) && !defined(__clang__)
__attribute__((optimize("O3")))
#endif
void BgrxToI420(const std::uint8_t* bgrx, int stride, int width, int height, std::uint8_t* pI420) {
  std::uint8_t* y = pI420;
  std::uint8_t* u = y + static_cast<std::size_t>(width) * height;
  std::uint8_t* v = u + static_cast<std::size_t>(width / 2) * (height / 2);
  for (int r = 0; r + 1 < height; r += 2) {
    const std::uint8_t* s0 = bgrx + static_cast<std::size_t>(r) * stride;
    const std::uint8_t* s1 = s0 + stride;
    std::uint8_t* y0 = y + static_cast<std::size_t>(r) * width;
    std::uint8_t* y1 = y0 + width;
    std::uint8_t* uu = u + static_cast<std::size_t>(r / 2) * (width / 2);
    std::uint8_t* vv = v + static_cast<std::size_t>(r / 2) * (width / 2);
    for (int x = 0; x < width; ++x) {
      y0[x] = static_cast<std::uint8_t>(
          ((66 * s0[4 * x + 2] + 129 * s0[4 * x + 1] + 25 * s0[4 * x] + 128) >> 8) + 16);
      y1[x] = static_cast<std::uint8_t>(
          ((66 * s1[4 * x + 2] + 129 * s1[4 * x + 1] + 25 * s1[4 * x] + 128) >> 8) + 16);
    }
    for (int x = 0; x < width / 2; ++x) {
      const int b = s0[8 * x] + s0[8 * x + 4] + s1[8 * x] + s1[8 * x + 4];
      const int g = s0[8 * x + 1] + s0[8 * x + 5] + s1[8 * x + 1] + s1[8 * x + 5];
      const int rr = s0[8 * x + 2] + s0[8 * x + 6] + s1[8 * x + 2] + s1[8 * x + 6];
      // Sums of four pixels: the coefficients' scale of 256 times 4.
      uu[x] = static_cast<std::uint8_t>(((-38 * rr - 74 * g + 112 * b + 512) >> 10) + 128);
      vv[x] = static_cast<std::uint8_t>(((112 * rr - 94 * g - 18 * b + 512) >> 10) + 128);
    }
  }
}

CScreenCapture2020::CScreenCapture2020() = default;

CScreenCapture2020::~CScreenCapture2020() {
  kz::swscale::sws_freeContext(m_sws);
}

bool CScreenCapture2020::Init(const ScreenTarget& target) {
  m_target = target;
  if (!m_x.Open(target.display)) return false;
  const ScreenRect root = m_x.RootRect();
  m_source = target.monitor;
  if (m_source.width <= 0 || m_source.height <= 0) m_source = root;
  // The monitor as the window system reports it, kept inside the screen.
  m_source.x = std::clamp(m_source.x, 0, std::max(0, root.width - 16));
  m_source.y = std::clamp(m_source.y, 0, std::max(0, root.height - 16));
  m_source.width = std::min(m_source.width, root.width - m_source.x);
  m_source.height = std::min(m_source.height, root.height - m_source.y);
  return m_x.SetArea(m_source);
}

void CScreenCapture2020::SetWindow(unsigned long window) {
  m_window = window;
  Follow();
}

// Places the area on the followed window (or back on the monitor); true when
// the source kept its size.
bool CScreenCapture2020::Follow() {
  ScreenRect want = m_target.monitor.width > 0 ? m_target.monitor : m_x.RootRect();
  if (m_window != 0) {
    ScreenRect r;
    if (!m_x.WindowRect(m_window, &r)) return true;  // hidden or minimised: keep the last place
    // Only the part on the screen can be read.
    const ScreenRect root = m_x.RootRect();
    const int x0 = std::max(0, r.x), y0 = std::max(0, r.y);
    const int x1 = std::min(root.width, r.x + r.width), y1 = std::min(root.height, r.y + r.height);
    if (x1 - x0 < 16 || y1 - y0 < 16) return true;
    want = {x0, y0, x1 - x0, y1 - y0};
  }
  const bool sameSize = want.width == m_source.width && want.height == m_source.height;
  if (want.x != m_source.x || want.y != m_source.y || !sameSize || m_x.Area().width == 0) {
    if (m_x.SetArea(want)) m_source = m_x.Area();
  }
  return sameSize;
}

void CScreenCapture2020::SetOutputSize(int width, int height) {
  m_outWidth = width;
  m_outHeight = height;
}

void CScreenCapture2020::SetFrameRate(int fps) {
  m_fps = std::clamp(fps, 1, 60);
}

bool CScreenCapture2020::WaitDue(int waitMs) {
  const std::int64_t now = ClockNow();
  if (m_nextDue == 0) m_nextDue = now;
  if (m_nextDue > now) {
    const std::int64_t wait = m_nextDue - now;
    if (wait > static_cast<std::int64_t>(waitMs) * 1000000) {
      std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
      return false;
    }
    std::this_thread::sleep_for(std::chrono::nanoseconds(wait));
  }
  // The next time is one step on from this one, not from now: on a busy
  // machine a late wake-up would otherwise cost a frame each time. Only a
  // capture more than a second behind (a suspended machine, a stalled
  // server) starts its count again from now.
  const std::int64_t period = 1000000000LL / m_fps;
  m_nextDue += period;
  const std::int64_t after = ClockNow();
  if (after - m_nextDue > 1000000000LL) m_nextDue = after;
  return true;
}

std::int64_t CScreenCapture2020::Capture(std::uint8_t* pI420, int waitMs) {
  if (!m_x.IsOpen() || m_outWidth < 16 || m_outHeight < 16) return kError;
  if (!WaitDue(waitMs)) return kNoFrame;
  if (m_window != 0 && !Follow()) return kRestarted;
  if (!m_x.Grab()) {
    LOG_WARN("recording: the screen could not be read");
    return kError;
  }
  m_grabbed = ClockNow();
  const ScreenRect& a = m_x.Area();
  if (a.width == m_outWidth && a.height == m_outHeight && m_outWidth % 2 == 0 && m_outHeight % 2 == 0) {
    BgrxToI420(m_x.Pixels(), m_x.Stride(), m_outWidth, m_outHeight, pI420);
    return ++m_count;
  }
  m_sws =
      kz::swscale::sws_getCachedContext(m_sws, a.width, a.height, AV_PIX_FMT_BGR0, m_outWidth, m_outHeight,
                                        AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (!m_sws) return kError;
  const std::uint8_t* src[1] = {m_x.Pixels()};
  const int srcStride[1] = {m_x.Stride()};
  std::uint8_t* dst[3] = {pI420, pI420 + m_outWidth * m_outHeight,
                          pI420 + m_outWidth * m_outHeight + (m_outWidth / 2) * (m_outHeight / 2)};
  const int dstStride[3] = {m_outWidth, m_outWidth / 2, m_outWidth / 2};
  kz::swscale::sws_scale(m_sws, src, srcStride, 0, a.height, dst, dstStride);
  return ++m_count;
}

}  // namespace kz::recording
