#include "components/media/SyntheticCamera.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "components/media/RealTime.h"

namespace kz::media {

namespace {

// 3 x 5 digit glyphs, one row per 3 bits.
constexpr std::uint8_t kDigits[10][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7},
};

void FillRect(VideoFrame& f, int x, int y, int w, int h, std::uint8_t Y, std::uint8_t U, std::uint8_t V) {
  int x0 = std::clamp(x, 0, f.width), x1 = std::clamp(x + w, 0, f.width);
  int y0 = std::clamp(y, 0, f.height), y1 = std::clamp(y + h, 0, f.height);
  for (int r = y0; r < y1; ++r) std::memset(f.Y() + r * f.width + x0, Y, x1 - x0);
  for (int r = y0 / 2; r < y1 / 2; ++r) {
    std::memset(f.U() + r * (f.width / 2) + x0 / 2, U, (x1 - x0) / 2);
    std::memset(f.V() + r * (f.width / 2) + x0 / 2, V, (x1 - x0) / 2);
  }
}

}  // namespace

void DrawTestPattern(VideoFrame& f, std::int64_t index) {
  // Eight colour bars that scroll one bar width every 64 frames, a white block
  // that crosses the picture, and the frame number in the top-left corner.
  static constexpr std::uint8_t bars[8][3] = {{235, 128, 128}, {210, 16, 146},  {170, 166, 16},
                                              {145, 54, 34},   {106, 202, 222}, {81, 90, 240},
                                              {41, 240, 110},  {16, 128, 128}};
  int barW = std::max(2, (f.width / 8) & ~1);
  int shift = static_cast<int>((index * barW / 64) % (barW * 8));
  // Bars repeat until the right edge: every pixel is drawn each frame (a
  // reused picture holds the previous one).
  for (int b = 0; b * barW - shift < f.width; ++b) {
    int x = (b * barW - shift) & ~1;
    const auto& c = bars[b % 8];
    FillRect(f, x, 0, barW, 2, c[0], c[1], c[2]);
  }
  // The bars go down the whole picture: their first line copied.
  for (int r = 1; r < f.height; ++r)
    std::memcpy(f.Y() + r * f.width, f.Y(), static_cast<std::size_t>(f.width));
  for (int r = 1; r < f.height / 2; ++r) {
    std::memcpy(f.U() + r * (f.width / 2), f.U(), static_cast<std::size_t>(f.width / 2));
    std::memcpy(f.V() + r * (f.width / 2), f.V(), static_cast<std::size_t>(f.width / 2));
  }
  int block = std::max(2, (f.height / 6) & ~1);
  int travel = std::max(1, f.width - block);
  int bx = static_cast<int>((index * 8) % (2 * travel));
  if (bx > travel) bx = 2 * travel - bx;
  FillRect(f, bx & ~1, (f.height - block) / 2 & ~1, block, block, 235, 128, 128);

  char text[24];
  int len = std::snprintf(text, sizeof text, "%lld", static_cast<long long>(index));
  int px = std::max(2, (f.height / 40) & ~1);
  FillRect(f, 0, 0, (len * 4 + 1) * px, 7 * px, 16, 128, 128);
  for (int i = 0; i < len; ++i) {
    const auto& g = kDigits[text[i] - '0'];
    for (int r = 0; r < 5; ++r)
      for (int c = 0; c < 3; ++c)
        if (g[r] & (4 >> c)) FillRect(f, (1 + i * 4 + c) * px, (1 + r) * px, px, px, 235, 128, 128);
  }
}

SyntheticCamera::SyntheticCamera(QString name) : m_name(std::move(name)) {}

SyntheticCamera::~SyntheticCamera() {
  Stop();
}

bool SyntheticCamera::Start(int width, int height, int fps, FrameCallback onFrame) {
  Stop();
  if (width < 2 || height < 2 || !onFrame) return false;
  width &= ~1;
  height &= ~1;
  fps = std::clamp(fps, 1, 60);
  m_stop = false;
  m_thread = std::thread([this, width, height, fps, cb = std::move(onFrame)] {
    pthread_setname_np(pthread_self(), "kz-camera");  // found by name in benchmarks
    // Held up on a busy machine, it loses pictures.
    RequestHigherShare("kz-camera");
    auto period = std::chrono::microseconds(1000000 / fps);
    auto next = std::chrono::steady_clock::now();
    std::int64_t index = 0;
    VideoFramePool pictures;
    std::unique_lock lock(m_lock);
    while (!m_stop && !IsUnplugged()) {
      lock.unlock();
      auto frame = pictures.Take(width, height);
      frame->captured = std::chrono::steady_clock::now();
      frame->index = index;
      DrawTestPattern(*frame, index++);
      cb(frame);
      next += period;
      // Held up past its next picture (a busy machine, a picture that took
      // longer than a period), a camera does not deliver the pictures it
      // missed back to back: they are lost, and it goes on at its next slot.
      // Catching up would only make the backlog, and the load, worse.
      if (const auto now = std::chrono::steady_clock::now(); next <= now) {
        const auto missed = (now - next) / period + 1;
        next += missed * period;
        index += missed;
      }
      lock.lock();
      m_wake.wait_until(lock, next, [this] { return m_stop; });
    }
  });
  return true;
}

void SyntheticCamera::Stop() {
  {
    std::lock_guard lock(m_lock);
    m_stop = true;
  }
  m_wake.notify_all();
  if (m_thread.joinable()) m_thread.join();
}

QStringList SyntheticCamera::Inputs() const {
  return {m_name};
}

void SyntheticCamera::SelectInput(int) {}

std::vector<std::pair<int, int>> SyntheticCamera::Formats() const {
  return {{320, 240}, {640, 360}, {640, 480}, {1280, 720}, {1920, 1080}};
}

}  // namespace kz::media
