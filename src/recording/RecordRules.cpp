/*
 * Works out the numbers and names a recording is set up with from the processor, the screen, the
 * clock and the disk. Nothing is kept between calls. ReadCpuInfo yields the pair QualityRule takes
 * and FreeMegabytes the figure JudgeFreeSpace takes; the rest works on its arguments.
 */
#include "recording/RecordRules.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <thread>

namespace kz::recording {

QualityChoice QualityRule(std::uint32_t mhz, unsigned count) {
  // The order of the tests matters: an unknown clock must not pass for a slow one, and the
  // processor count outranks the clock, so two processors at 3500 MHz get 384000 at 6 frames.
  if (mhz == 0) return {512000, 10};
  if (count < 4) return {384000, 6};
  if (mhz <= 2000) return {384000, 7};
  if (mhz > 3000) return {768000, 10};
  return {384000, 8};
}

void ReadCpuInfo(std::uint32_t* mhz, unsigned* count) {
  *count = std::max(1u, std::thread::hardware_concurrency());
  *mhz = 0;
  // The highest clock the processor reaches, else the clock reported now.
  std::ifstream maxFreq("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq");
  unsigned long khz = 0;
  if (maxFreq >> khz && khz > 0) {
    *mhz = static_cast<std::uint32_t>(khz / 1000);
    return;
  }
  std::ifstream info("/proc/cpuinfo");
  std::string line;
  while (std::getline(info, line)) {
    if (line.rfind("cpu MHz", 0) != 0) continue;
    const auto colon = line.find(':');
    if (colon == std::string::npos) break;
    *mhz = static_cast<std::uint32_t>(std::atof(line.c_str() + colon + 1));
    break;
  }
}

int ClampFrameRate(int fps) {
  return std::clamp(fps, 1, 60);
}

std::size_t PicturesToKeep(int width, int height, int fps) {
  const std::size_t bytes = static_cast<std::size_t>(std::max(width, 1)) * std::max(height, 1) * 3 / 2;
  const std::size_t fit = kMostPictureBytes / std::max<std::size_t>(bytes, 1);
  // At 1920x1080 a picture is 3110400 bytes and 10 fit: 6 frames a second keep 6, 60 keep 10. The
  // floor wins over the byte limit: at 3840x2160 only 2 fit, yet 3 are kept.
  return std::max<std::size_t>(3, std::min<std::size_t>(fit, static_cast<std::size_t>(ClampFrameRate(fps))));
}

Size RecordOutputSize(int w, int h) {
  Size s{w, h};
  // Too many pixels give a fixed size, not a scaled one: 2560x1600 becomes 1920x1080. 1366x768 is
  // under the limit and is only cut to 1360x768.
  if (static_cast<long long>(w) * h > 1920LL * 1080) s = w > h ? Size{1920, 1080} : Size{1080, 1920};
  if (s.width % 8 != 0 || s.height % 8 != 0) {
    s.width &= ~7;
    s.height &= ~7;
  }
  return s;
}

CaptureArea GrabArea(int screenWidth, int screenHeight) {
  CaptureArea a;
  a.width = screenWidth & ~7;
  a.height = screenHeight & ~7;
  a.left = (screenWidth - a.width) / 2;
  a.top = (screenHeight - a.height) / 2;
  return a;
}

Size GrabEncoderSize(const CaptureArea& area, int wantWidth, int wantHeight) {
  if (area.width < wantWidth) return {area.width, area.height};
  return {wantWidth, wantHeight};
}

std::string RecordStem(std::int64_t unixSeconds) {
  std::time_t t = static_cast<std::time_t>(unixSeconds);
  std::tm local{};
  localtime_r(&t, &local);
  char buf[64];
  std::strftime(buf, sizeof buf, "Rec_%Y-%m-%d_%H%M%S", &local);
  return buf;
}

RecordPaths PathsForMp4(const std::string& mp4) {
  RecordPaths p;
  p.mp4 = mp4;
  const auto slash = mp4.rfind('/');
  auto dot = mp4.rfind('.');
  // A dot in a folder's name starts no extension: /a.b/clip is its own base.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) dot = mp4.size();
  const std::string base = mp4.substr(0, dot);
  p.h264 = base + ".h264";
  p.aac = base + ".aac";
  p.vtimestamp = base + ".vtimestamp";
  return p;
}

double TimeStampScale(std::int64_t frequency) {
  if (frequency <= 0) return 1000000.0;
  // The recorders' clock of 1000000000 ticks a second gives 0.001, which TimeStampUnits turns into
  // 1000000 units.
  if (frequency > 1000000) return 1000000.0 / static_cast<double>(frequency);
  return static_cast<double>(frequency) / 1000000.0;
}

std::uint32_t TimeStampUnits(std::int64_t frequency) {
  if (frequency <= 0) return 1000000;
  return static_cast<std::uint32_t>(static_cast<double>(frequency) * TimeStampScale(frequency));
}

DiskVerdict JudgeFreeSpace(double mb) {
  // The -1.0 of a failed FreeMegabytes lands here too; a caller that must tell them apart tests
  // for negatives first.
  if (mb < 1024.0) return DiskVerdict::Stop;
  if (mb < 3096.0) return DiskVerdict::Low;
  return DiskVerdict::Fine;
}

double FreeMegabytes(const std::string& folder) {
  struct statvfs st{};
  if (statvfs(folder.c_str(), &st) != 0) return -1.0;
  // f_bavail: what an ordinary user may still write (root's reserve left out).
  const double bytes = static_cast<double>(st.f_bavail) * static_cast<double>(st.f_frsize);
  return bytes / 1024.0 / 1024.0;
}

}  // namespace kz::recording
