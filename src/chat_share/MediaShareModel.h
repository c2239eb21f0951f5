// Sharing a local media file: the source record handed to the media engine,
// and the arithmetic of the media window and its player bar (picture
// rectangle per aspect mode, bar placement, time texts, slider mapping, mute).
// No widgets here; the windows call these.
#pragma once

#include <QString>
#include <cstddef>
#include <optional>

#include "platform/core/WinTypes.h"

namespace kz::share {

#pragma pack(push, 1)
// The record of a shared file. The whole record goes to the engine when the
// encoding starts; the play block (from offset 512) with each play command.
struct ST_MEDIA_SOURCE {
  char16_t szFile[256];  // full path, terminated
  DWORD hNotifyWnd;      // window the engine posts WM_MEDIA_NOTIFY to
  DWORD uNotifyMsg;      // WM_MEDIA_NOTIFY
  double dDuration;      // seconds (the engine)
  BYTE reserved1[40];
  int nVideoWidth;   // from the first picture
  int nVideoHeight;  // from the first picture
  BYTE reserved2[28];
  int nPlay;          // 1 playing, 0 paused
  double dPosition;   // seconds
  int nVolume;        // 0 loudest, negative quieter
  int reserved3;
};
#pragma pack(pop)
static_assert(sizeof(ST_MEDIA_SOURCE) == 624);
static_assert(offsetof(ST_MEDIA_SOURCE, dDuration) == 520);
static_assert(offsetof(ST_MEDIA_SOURCE, nVideoWidth) == 568);
static_assert(offsetof(ST_MEDIA_SOURCE, nPlay) == 604);
static_assert(offsetof(ST_MEDIA_SOURCE, dPosition) == 608);
static_assert(offsetof(ST_MEDIA_SOURCE, nVolume) == 616);
constexpr int kMediaPlayBlock = 512;

constexpr UINT WM_MEDIA_NOTIFY = 2030;
// The first picture of channel 7 arrives as 0x9D00 (WM_VIDEO_FIRSTFRAME).
constexpr UINT kFirstFrameMsg = 0x9D00;
constexpr WPARAM MEDIA_NOTIFY_END = 1;
constexpr UINT WM_MEDIA_VOLUME = WM_USER + 2000;
constexpr int kMediaChannel = 7;
constexpr int kBitrateCount = 7;
constexpr int kDefaultBitrate = 150000;
constexpr int kStartQualityIndex = 5;
constexpr UINT TIMER_MEDIAPLAY_POS = 1000;
constexpr UINT TIMER_MEDIABAR_SHOW = 8888;
constexpr UINT TIMER_SEEK_WATCH = 1000;
constexpr int kSliderMax = 10000;
constexpr int kStartUnmuteVolume = 4900;

// Commands of the window and its menus.
enum : UINT {
  ID_MEDIA_PLAY = 1098,
  ID_MEDIA_PAUSE = 1104,
  ID_MEDIA_OPEN = 1099,
  ID_MEDIA_OPEN_LARGE = 1097,
  ID_MEDIA_QUALITY = 1100,
  ID_MEDIA_CLOSE = 1029,
  ID_BITRATE_FIRST = 40000,
  ID_NET_MODE = 40007,
  ID_ASPECT_OWN = 32778,
  ID_ASPECT_FILL = 32779,
  ID_ASPECT_4X3 = 32780,
  ID_ASPECT_16X9 = 32781,
  ID_ASPECT_RELAYOUT = 32782,
  ID_QUALITY_HD = 32840,
  ID_QUALITY_SD = 32841,
  ID_QUALITY_SMOOTH = 32842,
};

enum AspectMode { ASPECT_OWN = 0, ASPECT_FILL = 1, ASPECT_4X3 = 2, ASPECT_16X9 = 3 };

// Fills the path; false (record untouched) when it does not fit with its
// terminating zero, instead of cutting it.
bool SetSourcePath(ST_MEDIA_SOURCE& src, const QString& path);
QString SourcePath(const ST_MEDIA_SOURCE& src);

// The picture's rectangle inside area for an aspect mode; a picture size not
// yet known draws as fill. Integer arithmetic, products first.
RECT AspectRect(int mode, const RECT& area, int videoWidth, int videoHeight);

// Bit-rate index chosen by a quality level of the player bar.
int QualityIndex(int level);
// Engine volume from an attenuation 0..10000 (clamped): 0 loudest.
int VolumeFromAttenuation(int attenuation);

// "hh:mm:ss" of whole seconds (negative counts as 0).
QString TimeText(double seconds);
// Seek-bar position of a time; 0 while the length is not known.
int SeekSliderPos(double seconds, double length);
// Slider value under a pointer released at x over a channel starting at
// channelLeft, channelWidth wide (screen coordinates); nothing left of the
// channel or for a channel without width; clamped to the slider's range.
std::optional<int> SliderValueAt(int x, int channelLeft, int channelWidth);

// Mute button of the bar: the slider's next value and the remembered volume.
struct MuteResult {
  int volume;
  int remembered;
};
MuteResult ToggleMute(int current, int remembered);

// The bar's rectangle for a window (screen coordinates) at scale s; narrow
// tells whether the window is at most 900 x s wide.
RECT ControlBarRect(const RECT& window, double s, bool* narrow = nullptr);
// The hot zone in client coordinates where the pointer shows the bar.
RECT ControlBarHotZone(const RECT& client, double s);

// Where the aspect list opens for a pointer at cursor (screen), rows rows,
// inside the work area.
RECT AspectListRect(POINT cursor, int rows, double s, const RECT& workArea);

}  // namespace kz::share
