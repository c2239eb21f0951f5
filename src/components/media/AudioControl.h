// Audio control of channel 0's media object: devices, parameters, buffer
// playback for the speaker test and the speaking notice. Owned by its media
// object; never deleted by callers.
#pragma once

#include "platform/core/WinTypes.h"

// Parameter ids of IAudioControl::GetParam / SetParam (values are ints).
enum : int {
  AUDIO_PARAM_ANS = 1,              // noise suppression 0/1
  AUDIO_PARAM_AEC = 2,              // echo cancelling 0/1
  AUDIO_PARAM_AGC = 3,              // automatic gain 0/1
  AUDIO_PARAM_AUTOVOL = 4,          // automatic volume 0/1
  AUDIO_PARAM_PLAY_VOLUME = 5,      // speaker volume, percent
  AUDIO_PARAM_CAPTURE_VOLUME = 6,   // microphone volume, percent
  AUDIO_PARAM_PLAY_MUTE = 7,        // speaker muted 0/1
  AUDIO_PARAM_CAPTURE_MUTE = 8,     // microphone muted 0/1
  AUDIO_PARAM_LOCAL_PLAY = 9,       // play the captured sound locally 0/1
  AUDIO_PARAM_CAPTURE_LEVEL = 101,  // microphone level, read only (0 = silence)
  AUDIO_PARAM_PLAY_LEVEL = 102,     // speaker level, read only
  AUDIO_PARAM_VAD = 103,            // voice activity detection 0/1
  AUDIO_PARAM_FEC_LEVEL = 104,      // forward error correction level
  AUDIO_PARAM_FORMAT = 107,         // audio format id
};

// Posted to the notification window while voice incentive is on: wParam is the
// media id heard speaking.
constexpr UINT WM_SPEAKER_NOTIFY = WM_USER + 275;

// Posted once to the state window (SetStateWindow) at the next change worth a
// look: a level that turns from silence to sound, a volume or a mute set. The
// window asks again for the one after, so a meter needs no timer while all is
// silent.
constexpr UINT WM_AUDIO_STATE_CHANGED = WM_USER + 276;

// Format of IAudioControl::PlayBuffer blocks (the speaker test's sound).
constexpr int kBufferPlayRate = 22050;

class IAudioControl {
 public:
  // slot 0: open capture device index; true on success.
  virtual bool OpenCapture(int device) = 0;
  // slot 1
  virtual void CloseCapture() = 0;
  // slot 2: open playback device index (-2 = none); true on success.
  virtual bool OpenPlayer(int device) = 0;
  // slot 3
  virtual void ClosePlayer() = 0;
  // slot 4 / 5: nonzero on success; unknown ids fail and leave *value alone.
  virtual int GetParam(int id, int* value) = 0;
  virtual int SetParam(int id, const int* value) = 0;
  // slots 6 to 9 are not used by the client.
  virtual void Reserved6() {}
  virtual void Reserved7() {}
  virtual void Reserved8() {}
  virtual void Reserved9() {}
  // slot 10 / 11 / 12: play 16-bit mono PCM at 22 050 Hz in blocks (speaker test).
  virtual void StartBufferPlay() = 0;
  virtual void PlayBuffer(const void* pcm, int bytes) = 0;
  virtual void StopBufferPlay() = 0;
  // slot 13: window that receives the speaking notice, 0 for none.
  virtual void SetNotifyWindow(HWND32 hwnd) = 0;
  // slot 14: voice incentive on/off for my user id.
  virtual void SetVoiceIncentive(bool on, WORD userId) = 0;
  // slot 15: window told of the next change (WM_AUDIO_STATE_CHANGED), 0 for none.
  virtual void SetStateWindow(HWND32 hwnd) = 0;

 protected:
  ~IAudioControl() = default;
};
