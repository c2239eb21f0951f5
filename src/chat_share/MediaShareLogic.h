// The share of a local media file as the media window runs it: the source
// record, start (replacing a file being shared), stop on the sharer's and on a
// receiver's side, play, pause, seek, end of file, the position poll, bit
// rates, quality, network mode and volume. The window owns one and gives it
// the meeting through IMediaShareHost and its player bar through IPlayerBar;
// no widgets here.
#pragma once

#include <QString>
#include <array>
#include <mutex>

#include "chat_share/MediaShareModel.h"

class IVideoLocalControl;
class IVideoRender;

namespace kz::share {

// What the share needs of the meeting and the media engine.
class IMediaShareHost {
 public:
  virtual ~IMediaShareHost() = default;
  virtual bool HasController() = 0;
  virtual bool IsLeader() = 0;
  virtual WORD MyUserId() = 0;
  virtual bool HasMediaManager() = 0;
  // Media object 7's local control, or null.
  virtual IVideoLocalControl* PlayControl() = 0;
  virtual int StartChannelEncode(int bitRate, ST_MEDIA_SOURCE* source) = 0;
  // Tells the room (peer command, room record, notice).
  virtual void StartMediaShare() = 0;
  virtual WORD GetMediaSharerId() = 0;
  virtual void SetMediaSharerId(WORD userId) = 0;
  // The sharer's audio is received only for the share: true when it is
  // neither speaking nor otherwise heard, so stopping the share stops it.
  virtual bool SharerHeardOnlyForShare(WORD userId) = 0;
  virtual void StopRecvSharer(WORD userId) = 0;
  virtual void BroadcastVideo(WORD mediaId, BYTE on) = 0;
  virtual void RecvIntoWindow(WORD mediaId, HWND32 hwnd) = 0;
  virtual void ReleaseRemoteVideo(WORD mediaId) = 0;
  virtual IVideoRender* GetRemoteVideo(WORD mediaId) = 0;
  virtual void ShowOpenFailed() = 0;
  virtual void ShowPathTooLong() = 0;
  // 0 nobody's file is shown, 1 I share, 2 another participant shares.
  virtual BYTE MediaShareState() = 0;
  // Byte 2 of the synchronised layout; 3 keeps the player bar as it is.
  virtual BYTE SyncLayoutByte2() = 0;
  // Posts a command to the meeting window (closing the share asks it to stop).
  virtual void PostMainCommand(UINT id) = 0;
  // The work area of the monitor the meeting window is on (screen coordinates).
  virtual RECT WorkArea() = 0;
};

// The player bar as the share drives it.
class IPlayerBar {
 public:
  virtual ~IPlayerBar() = default;
  virtual void SetPlayState(BYTE paused) = 0;
  virtual void SetDuration(double seconds) = 0;
  virtual void SetPosition(double seconds) = 0;
  virtual BYTE IsDragging() const = 0;
  virtual int GetVolume() const = 0;
  virtual void ShowBar(bool show) = 0;
};

class CMediaShareLogic {
 public:
  CMediaShareLogic(IMediaShareHost& host, HWND32 window);

  void SetBar(IPlayerBar* bar) { m_bar = bar; }
  // Bit rates of [AVMedia1]..[AVMedia7] "bitrate" from ConfigVideo.ini.
  void LoadBitrates(const QString& configVideoIni);
  void SetBitrates(const std::array<int, kBitrateCount>& rates) { m_bitrate = rates; }

  // Whether a share may begin (checked before and again after the file is chosen).
  bool MayStart();
  // Starts sharing path on channel 7; 1 on success, 0 otherwise.
  int Start(const QString& path);
  int StopSharer();
  int StopReceiver();

  void Play();
  void Pause();
  void Seek(double seconds);
  void SetVolume(int attenuation);
  LRESULT OnVolumeMessage(WPARAM value);
  // WM_MEDIA_NOTIFY: end of file goes back to the start and pauses.
  void OnNotify(WPARAM code);
  // The position poll (each second).
  void OnPositionTimer();
  void OnFirstFrame(LPARAM size);

  void ChooseBitrate(int index);
  void SetQualityLevel(int level);
  void ToggleNetMode();

  void SetRender(IVideoRender* render);
  void DetachRender();
  IVideoRender* Render();
  // Runs f with the renderer under the window's lock (painting, draw rectangle).
  template <class F>
  void WithRender(F&& f) {
    std::lock_guard lock(m_lock);
    f(m_render);
  }

  bool IsPlaying() const { return m_playing; }
  bool HasFirstFrame() const { return m_firstFrame; }
  // The player bar may show: once a picture came, and before that while the
  // file is paused (a file starts paused: the bar is the way to play it).
  bool BarReachable();
  bool IsSharing();
  int QualityIndexNow() const { return m_qualityIndex; }
  int NetMode() const { return m_netMode; }
  int Bitrate(int i) const { return m_bitrate[static_cast<std::size_t>(i)]; }
  const ST_MEDIA_SOURCE& Source() const { return m_src; }
  WORD SharedMediaId() const { return m_sharedMediaId; }

 private:
  void Control(int command);
  void ApplyNetMode();
  void StopSharerAudio();

  IMediaShareHost& m_host;
  HWND32 m_hwnd;
  IPlayerBar* m_bar = nullptr;
  std::recursive_mutex m_lock;  // renderer, play control and volume
  ST_MEDIA_SOURCE m_src{};
  IVideoLocalControl* m_play = nullptr;
  IVideoRender* m_render = nullptr;
  bool m_firstFrame = false;
  bool m_playing = false;
  std::array<int, kBitrateCount> m_bitrate;
  int m_qualityIndex = kStartQualityIndex;
  int m_netMode = 1;
  WORD m_sharedMediaId = 0;
};

}  // namespace kz::share
