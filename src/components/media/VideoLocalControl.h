// Camera and outside-source control of one local channel's media object.
// Owned by the media object.
#pragma once

#include "platform/core/WinTypes.h"

class QString;

// Commands of IVideoLocalControl::PlayControl (the shared media file).
enum : int {
  MEDIA_PLAY_APPLY = 0,   // apply nPlay (play / pause)
  MEDIA_PLAY_SEEK = 3,    // go to dPosition
  MEDIA_PLAY_QUERY = 4,   // fill dPosition and dDuration
  MEDIA_PLAY_VOLUME = 5,  // apply nVolume
};

class IVideoLocalControl {
 public:
  // slot 0: start capturing the camera at devicePath and encoding it; nonzero = success.
  // Bit rates in kbit/s; maxBitRate 0 = no cap. The last argument is reserved (0).
  virtual int StartCapture(int codec, int encodeMode, int frameRate, int normalValue, int normalBitRate,
                           int bigValue, int bigBitRate, int maxBitRate, const QString& devicePath, int width,
                           int height, int reserved) = 0;
  // slot 1: control byte from IMediaHandler::OnVideoControlState.
  virtual void SetControlState(BYTE value) = 0;
  // slot 2: the capture driver's own settings page (the camera's V4L2 controls).
  virtual void ShowPropertyPage(HWND32 parent) = 0;
  // slot 3 / 4: camera inputs; GetInputName copies at most capacity units with the
  // terminating zero and returns the length (> 0 = present).
  virtual int GetInputCount() = 0;
  virtual int GetInputName(int index, char16_t* buffer, int capacity) = 0;
  // slot 5
  virtual void SelectInput(int index) = 0;
  // slot 6 / 7: capture sizes the camera offers; GetFormat fills {width, height}, >= 0 = success.
  virtual int GetFormatCount() = 0;
  virtual int GetFormat(int index, int size[2]) = 0;
  // slot 8: network mode (mode, two tuning values).
  virtual void SetNetMode(int mode, int a, int b) = 0;
  // slots 9, 10 are not used by the client.
  virtual void Reserved9() {}
  virtual void Reserved10() {}
  // slot 11
  virtual void StopCapture() = 0;
  // slot 12: encode an outside source (ST_MEDIA_SOURCE, 624 bytes) on this channel; nonzero = success.
  virtual int StartSourceEncode(int channel, int codec, int encodeMode, int frameRate, int normalValue,
                                int normalBitRate, int bigValue, int bigBitRate, int maxBitRate, int width,
                                int height, void* source) = 0;
  // slot 13: drive the outside source with the play block (source + 512) and a MEDIA_PLAY_ command.
  virtual int PlayControl(void* block, int command) = 0;
  // slot 14: end the outside source.
  virtual void StopSource() = 0;
  // slot 15: sending of this channel's video on/off.
  virtual void EnableSend(bool on) = 0;
  // slot 16: whether the camera being captured was unplugged.
  virtual bool IsUnplugged() = 0;
  // slot 17: window and message the engine posts when the camera is unplugged (0 = none).
  virtual void SetRemovalNotify(HWND32 hwnd, UINT msg) = 0;

 protected:
  ~IVideoLocalControl() = default;
};
