// Device records that travel between participants (packed, little-endian,
// single-byte text) and the media manager's own window messages.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstddef>

#include "platform/core/WinTypes.h"

// Posted by the media engine when a capturing camera is unplugged.
constexpr UINT WM_CAMERA_REMOVAL = 0x8001;
// Posted to the main window when a camera arrives.
constexpr UINT WM_CAMERA_ARRIVAL = 0x512;
// Main-window timer that ends the broadcast of cameras removed for too long.
constexpr UINT TIMER_REMOVED_DEVICE = 18;
constexpr UINT TIMER_REMOVED_DEVICE_MS = 5000;
// Grace period in which an unplugged, broadcast camera may come back.
constexpr DWORD kRemovedCameraGraceMs = 15000;

#pragma pack(push, 1)
struct ST_VIDEO_CONFIG {
  BYTE Input;
  BYTE Size;
  BYTE Codec;
  BYTE EncodeMode;
  BYTE FrameRate;
  BYTE KeyInterval;
  BYTE LevelSelect;
  WORD bitRateNormal;
  BYTE byNormalValue;
  WORD bitRateBig;
  BYTE byBigValue;
  WORD MaxBitrate;
  signed char CommPort;
  signed char CameraType;
  BYTE NetStatus;
  WORD CommAddr;
  WORD CameBtl;
  BYTE AutoVideoParam;
  BYTE ScreenStreamParam;
};
static_assert(sizeof(ST_VIDEO_CONFIG) == 24);

struct ST_MEDIA_PARAM {
  BYTE Capture;
  BYTE Player;
  BYTE Formate;
  BYTE FormateID;
  BYTE AutoVol;
  BYTE VAD;
  BYTE HighLost;
  BYTE AEC;
  BYTE ANS;
  BYTE AGC;
  BYTE LocalPlay;
  BYTE VideoCount;
  BYTE FirstSel;
  BYTE VideoCapture;
  BYTE UseTCP;
  ST_VIDEO_CONFIG video[8];
};
static_assert(sizeof(ST_MEDIA_PARAM) == 207);

struct ST_DEVICE_INFO {
  ST_MEDIA_PARAM param;
  char szCameras[400];       // capturing cameras, channel order, GBK
  char szLoopback[100];      // the engine's fourth list
  char szInputs[8][250];     // per channel: the camera's inputs
  char szFormats[8][128];    // per channel: allowed capture sizes "%d X %d"
  char szAudioIn[250];       // audio capture devices
  char szAudioOut[250];      // playback devices
  char szAudioFormats[250];  // "%03d%s": format id and name
};
static_assert(sizeof(ST_DEVICE_INFO) == 4481);
static_assert(offsetof(ST_DEVICE_INFO, szCameras) == 207);
static_assert(offsetof(ST_DEVICE_INFO, szLoopback) == 607);
static_assert(offsetof(ST_DEVICE_INFO, szInputs) == 707);
static_assert(offsetof(ST_DEVICE_INFO, szFormats) == 2707);
static_assert(offsetof(ST_DEVICE_INFO, szAudioIn) == 3731);
static_assert(offsetof(ST_DEVICE_INFO, szAudioOut) == 3981);
static_assert(offsetof(ST_DEVICE_INFO, szAudioFormats) == 4231);
#pragma pack(pop)

// A camera the manager tracks (in memory only). In the removal queue, index
// holds the tick count of the removal.
struct ST_CAMERA_ITEM {
  QString name;
  QString path;
  int index = -1;
};

// Appends text to a list area of areaSize bytes whose strings follow each
// other zero-terminated. A string is added only while position + length + 2
// fits the area; the first that does not ends the list (returns false from
// then on). pos is the caller's running position in the area.
bool AppendListString(char* area, int areaSize, int& pos, const char* text);
// The strings of a list area, up to the first empty one.
QList<QByteArray> ReadListStrings(const char* area, int areaSize);
