// Entry points of the media engine (capture, coding, transport, rendering).
// The numbers in the comments are the entry points' ordinals. Device names are
// the engine's narrow text (UTF-8); callers convert them where a record wants
// GBK. All entry points may be called from the GUI thread only.
#pragma once

#include <QString>
#include <vector>

#include "components/media/MediaControl.h"

// One camera of the engine's camera list: a stable device path (identifies
// the camera across unplugging) and its display name.
struct ST_CAMERA_DEVICE {
  QString strPath;
  QString strName;
};

// Kinds of CreateMediaControl.
enum : int {
  MEDIA_KIND_AUDIO_VIDEO = 0,  // channel 0: carries the audio and receives other participants
  MEDIA_KIND_VIDEO = 1,        // further channels
};

// 1: a new media object, or null.
IMediaControl* CreateMediaControl(int kind);
// 2: destroys it; its callbacks have stopped when this returns.
void DestroyMediaControl(IMediaControl* media);

// 5 / 6: audio capture devices. The name functions copy at most capacity bytes
// with the terminating zero and return the length, > 0 when the entry exists.
int GetAudioCaptureCount();
int GetAudioCaptureName(int index, char* buffer, int capacity);
// 7 / 8: audio formats; the count is in the low byte; *id gets the format id.
int GetAudioFormatCount();
int GetAudioFormat(int index, BYTE* id, char* buffer, int capacity);
// 9 / 10: playback devices.
int GetAudioPlayerCount();
int GetAudioPlayerName(int index, char* buffer, int capacity);
// 11 / 12: audio loopback sources (what the speakers play), as 5 / 6.
int GetAudioLoopbackCount();
int GetAudioLoopbackName(int index, char* buffer, int capacity);
// 13: cameras present.
int GetCameraCount();
// 15: cameras in device order.
void GetCameraList(std::vector<ST_CAMERA_DEVICE>* list);
