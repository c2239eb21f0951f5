// What the conference core uses of the video presentation: the tiles, the
// layout manager, the video polling object, the speaking tag, and the video
// operations of the controller that the presentation implements (opening and
// closing videos in tiles, receivers, screen-share start and stop).
#pragma once

#include <QString>
#include <memory>

#include "platform/core/WinTypes.h"

struct ST_SYNC_LAYOUT;
struct ST_USER_ITEM_DEPT;
struct ST_USER_PRIVATEDATA;
class IUserManager;

namespace kz::views {

// One video tile (CDlgVideo).
class IVideoTileView {
 public:
  virtual ~IVideoTileView() = default;
  virtual int IsCycling() const = 0;
  virtual int IsEnlarged() const = 0;
  virtual bool IsPopupMode() const = 0;
  virtual int IsVideoPaused() const = 0;
  virtual void SetVideoPaused(int paused) = 0;
  virtual void SetCaption(const QString& caption) = 0;
  virtual QString GetCaption() const = 0;
  virtual WORD GetMediaID() const = 0;
  virtual void SetMediaID(WORD mediaId) = 0;
  virtual void SetNextMediaID(WORD mediaId, bool stopPrevious) = 0;
  virtual void SetRecvParam(int param) = 0;
  virtual int GetRecvParam() const = 0;
  // Renderer of the tile's media id as the media engine hands it out; null detaches.
  virtual void SetRender(void* renderer) = 0;
  virtual void SetSpeakState(BYTE state) = 0;
  virtual void ShowWindow(bool show) = 0;
  virtual void Invalidate() = 0;
  virtual HWND32 GetSafeHwnd() const = 0;
};

// The tile layout (XLayoutManager).
class ILayoutManagerView {
 public:
  virtual ~ILayoutManagerView() = default;
  static constexpr int kTileCount = 37;
  virtual IVideoTileView* GetTile(int index) = 0;  // 0..36, null when absent
  virtual void CloseAllVideos() = 0;
  virtual int ExchangeVideoByIndex(int i, int j, ST_SYNC_LAYOUT* current) = 0;
  virtual int FindMediaIndexFrom(int start, WORD mediaId) = 0;
  virtual WORD GetMediaIDAt(int tile) = 0;
  virtual int GetVideoCount() = 0;
  // Number of tiles of the current layout mode.
  virtual int GetWndCount() = 0;
  virtual int IsCycling() = 0;
  virtual int RemoveAndCompact(WORD mediaId, ST_SYNC_LAYOUT* current) = 0;
  virtual void ShowOverlays(BOOL show) = 0;
  virtual void StopCycleInAllWnds() = 0;
  // Whether the document window is shown (decides the annotation tool column).
  virtual bool IsDocDlgVisible() = 0;
  // Participant names on the tiles on or off, and their colour.
  virtual void ShowNames(int show) = 0;
  virtual void SetNameColor(COLORREF colour) = 0;
};

// The video polling thread object (CVideoCycle).
class IVideoCycleView {
 public:
  virtual ~IVideoCycleView() = default;
  virtual void PushBack(WORD mediaId) = 0;
  virtual void PushBackUser(WORD userId) = 0;
  virtual void RemoveMediaID(WORD mediaId) = 0;
  virtual void RemoveUser(WORD userId) = 0;
  virtual void SetCycleInterval(int ms) = 0;
  virtual void SetUserManager(IUserManager* userManager) = 0;
  virtual void StopCycle(bool alsoQueue) = 0;
};

// The speaking tag (CDlgVoiceIncentive).
class IVoiceIncentiveView {
 public:
  virtual ~IVoiceIncentiveView() = default;
  // User id whose tile the tag marks, 0 when hidden.
  virtual WORD GetSpeakerID() const = 0;
  virtual void HideSpeaker() = 0;
};

// Video operations of the controller that lie with the video presentation.
// The controller forwards its operations of these names here.
class IControllerVideoView {
 public:
  virtual ~IControllerVideoView() = default;
  virtual int AddAudioSource(WORD userId, int recvInfo) = 0;
  virtual int RemoveAudioSource(WORD userId) = 0;
  virtual void AddUserReceivers(ST_USER_ITEM_DEPT* user, std::shared_ptr<ST_USER_PRIVATEDATA> myPrivate) = 0;
  virtual void CloseUnbroadcastVideos() = 0;
  virtual void CloseVideoInLayout(WORD mediaId) = 0;
  virtual QString GetMediaTitle(WORD mediaId) = 0;
  virtual int MediaVideoRecv(WORD mediaId, int recvParam) = 0;
  virtual void OnScreenShareStarted() = 0;
  virtual void RecvVideoToLayout(WORD mediaId) = 0;
  virtual int StopMediaVideo(WORD mediaId, int unused, BYTE sync) = 0;
  virtual void StopScreenShare() = 0;
  virtual void StopVideoPaging() = 0;
};

}  // namespace kz::views
