// The application-information record g_AppInfo: versions, folders, sound files
// and display options read from the INI files at start, the room's limits once
// a meeting is entered, and a few process-wide switches. Written and read on the
// GUI thread; worker threads only read fields that are fixed while they run.
#pragma once

#include <QString>

#include "platform/core/WinTypes.h"

// Bytes of the narrow protocol version field, terminator included.
constexpr int APP_PROTOCOL_VERSION_SIZE = 20;
// Characters of the wide client version field, terminator included.
constexpr int APP_CLIENT_VERSION_SIZE = 20;

// Meeting sounds (wMeetSoundState).
constexpr WORD MEET_SOUND_NONE = 0;
constexpr WORD MEET_SOUND_START = 1;
constexpr WORD MEET_SOUND_MUSIC = 2;
constexpr WORD MEET_SOUND_CLAPPING = 3;
constexpr WORD MEET_SOUND_CHEERS = 4;

struct ST_APP_INFO {
  char szProtocolVersion[APP_PROTOCOL_VERSION_SIZE] = {};  // GBK, [appinfo] Version
  char16_t szClientVersion[APP_CLIENT_VERSION_SIZE] = {};  // [appinfo] clientversion
  GUID guidClient{};                                       // [appinfo] clientguid
  QString strRecordPath;                                   // local recordings, ends without '/'
  QString strPhotoPath;                                    // video snapshots
  QString strClappingWav;
  QString strStartConfWav;
  QString strCheersWav;
  QString strMusicMidWav;
  DWORD dwMeetSoundStart = 0;  // tick count when the current meeting sound started
  WORD wMeetSoundState = MEET_SOUND_NONE;
  QString strFeedbackUrl;  // [feedback] url
  QString strHotLine;      // [feedback] hotLine
  int nCycleInterval = 0;  // video polling period, seconds ([appinfo] cycleinterval, 10)
  int nCycleCount = 0;     // tiles used by video polling ([appinfo] cyclecount, 1)
  BYTE bUseTCP = 0;        // ConfigVideo.ini [VideoParam] UseTCP

  // Room limits, copied from the room configuration at each conference login.
  BYTE nConfType = 0;  // g_nConfType
  union {
    BYTE byConfFlag2 = 0;  // room configuration byte 2
    BYTE byDocFirst;       // its meaning: 1 = documents first
  };
  union {
    WORD wMaxBitrate = 0;  // highest video bit rate allowed
    WORD wMaxVideoBitRate;
  };
  BYTE byMaxRecvVideo = 0;
  BYTE byMaxOpenVideos = 0;
  BYTE byMaxCameras = 0;
  BYTE byMaxMonitorVideos = 0;  // 0 = the room offers no monitoring
  WORD wMaxVideoWidth = 0;
  WORD wMaxVideoHeight = 0;
  WORD nMaxSpeakers = 0;  // g_nMaxSpeakers
  union {
    WORD wDocTabCount = 0;  // most open documents + 2
    WORD wMaxDocViews;
  };
  BYTE nConfMode = 0;      // g_nConfMode
  BYTE bServerRecord = 0;  // g_bServerRecord

  int nShowVideoName = 0;  // [VideoTextColor] ShowDefault
  BYTE bMeetMonitor = 0;
  WORD nOpenDocCount = 0;  // g_nOpenDocCount
  BYTE bAutoScreen = 0;    // [appinfo] bAutoScreen: 0 fit, 1 one to one, other stretch
  BYTE bWatchAutoTime = 0;
  BYTE bVideoCapMode = 0;    // g_bVideoCapMode ([appinfo] bVideoCapMode, 1)
  BYTE byCurCapVideoID = 0;  // ConfigVideo.ini [VideoParam] CurCapVideoID
  int bSmartAdjust = 0;
  int bNetAutoPrompt = 1;
  int bSixOrSevenWinMode = 0;
  WORD wVideoSlice = 0;  // minutes per recording file ([VideoRecord] VideoSlice, 30)
  BYTE bConvertWord = 1;
  BYTE bConvertExcel = 1;
  WORD nConvertPpt = 1;
  BYTE bServerConverting = 0;
  BYTE bVoiceIncentive = 0;
  BOOL bFullScreenStart = 0;
};

extern ST_APP_INFO g_AppInfo;

// Names by which the program refers to some fields of g_AppInfo.
inline BYTE& g_nConfType = g_AppInfo.nConfType;
inline WORD& g_nMaxSpeakers = g_AppInfo.nMaxSpeakers;
inline BYTE& g_nConfMode = g_AppInfo.nConfMode;
inline BYTE& g_bServerRecord = g_AppInfo.bServerRecord;
inline WORD& g_nOpenDocCount = g_AppInfo.nOpenDocCount;
inline BYTE& g_bVideoCapMode = g_AppInfo.bVideoCapMode;
inline BYTE& g_byCurCapVideoID = g_AppInfo.byCurCapVideoID;
inline BYTE& g_bConvertWord = g_AppInfo.bConvertWord;
inline BYTE& g_bConvertExcel = g_AppInfo.bConvertExcel;
inline WORD& g_nConvertPpt = g_AppInfo.nConvertPpt;
inline BYTE& g_bServerConverting = g_AppInfo.bServerConverting;
