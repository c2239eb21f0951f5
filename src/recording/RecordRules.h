// Small rules of local recording, kept apart from threads and devices so that
// they can be checked one by one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kz::recording {

struct QualityChoice {
  int bitRate;    // bit/s
  int frameRate;  // frames/s
};

// Screen-video quality from the processor clock (MHz, 0 when unknown) and
// the processor count.
QualityChoice QualityRule(std::uint32_t cpuMHz, unsigned cpuCount);
// Processor clock in MHz and count of this machine (clock 0 when the system
// does not tell it).
void ReadCpuInfo(std::uint32_t* mhz, unsigned* count);

// Frame rates outside 1..60 are brought inside.
int ClampFrameRate(int fps);

// The bytes the screen recorder's pictures may take together (the one being
// taken and the one being encoded included). Bounded by bytes, not by time:
// a second of 1080p pictures is 47 MB at 15 frames/s and 190 MB at 60, held
// for the whole recording, where ffmpeg's whole x11grab + libx264 process
// stays near 110 MB at any rate.
inline constexpr std::size_t kMostPictureBytes = std::size_t{32} << 20;
// How many I420 pictures of width x height the recorder keeps at fps frames
// a second: as many as fit in kMostPictureBytes, at most a second's worth,
// at least three (one taken, one waiting, one encoded).
std::size_t PicturesToKeep(int width, int height, int fps);

struct Size {
  int width = 0;
  int height = 0;
  bool operator==(const Size&) const = default;
};
// Output size of the monitor capture from the source size: at most
// 1920x1080 pixels (kept upright or lying as the source), then both sides
// cut to multiples of 8 when either is not one.
Size RecordOutputSize(int sourceWidth, int sourceHeight);

struct CaptureArea {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};
// The grab's area on a screen: each side cut down to a multiple of 8, the
// cut shared out on both sides so the area stays centred.
CaptureArea GrabArea(int screenWidth, int screenHeight);
// Encoder size of the grab: the captured size when narrower than asked, else
// the size asked.
Size GrabEncoderSize(const CaptureArea& area, int wantWidth, int wantHeight);

// The files of one recording, all beside the MP4.
struct RecordPaths {
  std::string mp4, h264, aac, vtimestamp;
};
// Rec_<local time>.mp4 in the folder; stem is "Rec_%Y-%m-%d_%H%M%S".
std::string RecordStem(std::int64_t unixSeconds);
RecordPaths PathsForMp4(const std::string& mp4);

// Time-stamp scale: units of the stamps per counter tick.
double TimeStampScale(std::int64_t frequency);
std::uint32_t TimeStampUnits(std::int64_t frequency);

enum class DiskVerdict { Fine, Low, Stop };
// Below 1024 MB the recording stops; below 3096 MB the user is warned.
DiskVerdict JudgeFreeSpace(double megabytes);
// Space of the folder's file system available to this user, in MB; negative
// when it cannot be read.
double FreeMegabytes(const std::string& folder);

}  // namespace kz::recording
