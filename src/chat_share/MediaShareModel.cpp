/*
 * Holds the calculations behind the media window and its player bar, plus the packing of a path
 * into the source record. The functions keep no state: apart from SetSourcePath, which writes the
 * record, they turn their arguments into a rectangle, number or text. Placement sizes are scaled
 * by s and cut to whole pixels.
 */
#include "chat_share/MediaShareModel.h"

#include <algorithm>
#include <cstring>

#include "platform/core/Log.h"

namespace kz::share {

bool SetSourcePath(ST_MEDIA_SOURCE& src, const QString& path) {
  constexpr int kUnits = static_cast<int>(sizeof src.szFile / sizeof src.szFile[0]);
  // The array has 256 UTF-16 units, so the longest accepted path has 255 and leaves room for the
  // zero. An empty path is refused too.
  if (path.isEmpty() || path.size() >= kUnits) return false;
  std::memset(src.szFile, 0, sizeof src.szFile);
  std::memcpy(src.szFile, path.utf16(), static_cast<std::size_t>(path.size()) * sizeof(char16_t));
  return true;
}

QString SourcePath(const ST_MEDIA_SOURCE& src) {
  constexpr int kUnits = static_cast<int>(sizeof src.szFile / sizeof src.szFile[0]);
  // The bound ends the scan even if the array holds no terminating zero.
  int n = 0;
  while (n < kUnits && src.szFile[n]) ++n;
  return QString::fromUtf16(src.szFile, n);
}

RECT AspectRect(int mode, const RECT& area, int vw, int vh) {
  if (vw <= 0 || vh <= 0) {
    LOG_DEBUG("[%s:%d] <视频的宽高不存在，默认为fitmode=1 x=%d y=%d>", __FILE__, __LINE__, vw, vh);
    mode = ASPECT_FILL;
  }
  RECT r = area;
  // 64-bit values keep the cross products below from overflowing with large picture sizes.
  const long long W = area.right - area.left, H = area.bottom - area.top;
  auto inset = [&r](bool horizontal, long long d) {
    if (horizontal) {
      r.left += static_cast<int>(d);
      r.right -= static_cast<int>(d);
    } else {
      r.top += static_cast<int>(d);
      r.bottom -= static_cast<int>(d);
    }
  };
  // Picture ratio a:b; the area narrows in the direction it is too long.
  auto fit = [&](long long a, long long b) {
    // Compares the ratios by cross-multiplying. For 4:3 in 1600 x 900, 3600 < 4800, so each side
    // loses (1600 - 1200) / 2 = 200. For 16:9 in 1000 x 1000, top and bottom lose 219 each.
    if (H * a < W * b)
      inset(true, (W - H * a / b) / 2);
    else if (W * b < H * a)
      inset(false, (H - W * b / a) / 2);
  };
  switch (mode) {
    case ASPECT_OWN:
      fit(vw, vh);
      break;
    case ASPECT_4X3:
      fit(4, 3);
      break;
    case ASPECT_16X9:
      fit(16, 9);
      break;
    default:
      break;
  }
  return r;
}

int QualityIndex(int level) {
  // Level 1 picks index 5, level 2 index 6, and every other value index 2.
  return level == 1 ? 5 : level == 2 ? 6 : 2;
}

int VolumeFromAttenuation(int attenuation) {
  // Half the clamped value, negated: 5000 gives -2500, and 20000 is held at -5000.
  return -std::clamp(attenuation, 0, kSliderMax) / 2;
}

QString TimeText(double seconds) {
  const long long t = seconds > 0 ? static_cast<long long>(seconds) : 0;
  // Fractions are dropped and hours do not wrap: 3725.9 gives 01:02:05.
  return QString::asprintf("%02lld:%02lld:%02lld", t / 3600, t / 60 % 60, t % 60);
}

int SeekSliderPos(double seconds, double length) {
  // Written as a negation so that a NaN length is caught along with zero and negative ones. Second
  // 30 of 120 gives 2500.
  if (!(length > 0)) return 0;
  const double v = seconds * kSliderMax / length;
  return static_cast<int>(std::clamp(v, 0.0, static_cast<double>(kSliderMax)));
}

std::optional<int> SliderValueAt(int x, int channelLeft, int channelWidth) {
  if (x < channelLeft || channelWidth <= 0) return std::nullopt;
  // At x 150 on a channel from 100, 200 wide, the value is 50 * 10000 / 200 = 2500.
  const long long v = static_cast<long long>(x - channelLeft) * kSliderMax / channelWidth;
  return static_cast<int>(std::min<long long>(v, kSliderMax));
}

MuteResult ToggleMute(int current, int remembered) {
  // Muting from 7000 gives {0, 7000}, and the next press restores 7000.
  if (current != 0) return {0, current};
  return {remembered, remembered};
}

RECT ControlBarRect(const RECT& window, double s, bool* narrow) {
  RECT r;
  r.bottom = window.bottom - static_cast<int>(15 * s);
  r.top = r.bottom - static_cast<int>(90 * s);
  const int width = window.right - window.left;
  const int full = static_cast<int>(900 * s);
  // A window exactly as wide as the full bar already counts as narrow. At scale 1, a 1280-wide
  // window puts the bar at 190 to 1090, an 800-wide one at 10 to 790.
  const bool isNarrow = full >= width;
  if (narrow) *narrow = isNarrow;
  if (isNarrow) {
    r.left = window.left + static_cast<int>(10 * s);
    r.right = window.right - static_cast<int>(10 * s);
  } else {
    r.left = window.left + (width - full) / 2;
    r.right = r.left + full;
  }
  return r;
}

RECT ControlBarHotZone(const RECT& client, double s) {
  RECT r;
  r.bottom = client.bottom - static_cast<int>(15 * s);
  r.top = r.bottom - static_cast<int>(90 * s);
  const int full = static_cast<int>(900 * s);
  // There is no narrow case here: a 700-wide client at scale 1 gets a zone from -100 to 800,
  // reaching past both edges.
  r.left = client.left + (client.right - client.left - full) / 2;
  r.right = r.left + full;
  return r;
}

RECT AspectListRect(POINT cursor, int rows, double s, const RECT& work) {
  // One row counts 45 and each further one 38, so four rows at scale 1 are 159 high.
  const int height = static_cast<int>((rows * 38 - 38 + 45) * s);
  const int width = static_cast<int>(139 * s);
  int top = cursor.y;
  // Opens upwards when the list would touch the bottom of the work area, and below, to the right
  // of the pointer when the left edge is too near.
  if (top + height >= work.bottom) top -= height;
  int left = cursor.x - width;
  if (work.left >= left) left = cursor.x;
  RECT r;
  r.left = left;
  r.top = top;
  r.right = left + width;
  r.bottom = top + height;
  return r;
}

}  // namespace kz::share
