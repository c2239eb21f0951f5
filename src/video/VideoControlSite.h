// What the tile's small control windows (the hover panel, the camera pad and
// the video page tab) need from the meeting, as narrow interfaces, and the
// meeting's implementation of them on top of the conference controller.
// Everything here runs on the GUI thread.
#pragma once

#include <functional>
#include <memory>

#include "platform/core/WinTypes.h"

struct ST_USER_ITEM_DEPT;
class XMainFrame;
class XMainFrameVideo;

namespace kz::video {

// The camera pad's way to a camera.
class ICameraPadSite {
 public:
  virtual ~ICameraPadSite() = default;
  // Whether the local user may steer the camera behind this media id now: his
  // own camera always; another participant's only as presenter or administrator.
  virtual bool MayControlCamera(WORD mediaId) = 0;
  // One camera command (0 stop, 1 left, 2 right, 3 up, 4 down, 5 and 6 zoom).
  virtual void SendCameraControl(WORD mediaId, int code) = 0;
};

// The hover panel's view of the meeting.
class IHoverPanelSite {
 public:
  virtual ~IHoverPanelSite() = default;
  // The local user is presenter or administrator.
  virtual bool IsLeaderOrAdmin() = 0;
  // A conference controller exists (requests can be sent).
  virtual bool HasConference() = 0;
  virtual std::shared_ptr<ST_USER_ITEM_DEPT> GetUserItem(WORD userId) = 0;
  // Participants holding the right to speak, and the room's maximum.
  virtual int GetSpeakerCount() = 0;
  virtual int GetMaxSpeakers() = 0;
  // Videos broadcast to the room, and how many the room may receive.
  virtual int GetBroadcastVideoCount() = 0;
  virtual int GetMaxRecvVideo() = 0;
  virtual void AwardSpeak(WORD userId, BYTE state) = 0;
  virtual void BroadcastVideo(WORD mediaId, BYTE on) = 0;
  // The speaker limit notice (does not block).
  virtual void ShowSpeakerLimit() = 0;
};

// The video page tab's view of meeting monitoring.
class IVideoPagingSite {
 public:
  virtual ~IVideoPagingSite() = default;
  virtual bool IsMonitoring() = 0;
  // Participants in the ordered user list.
  virtual int GetUserCount() = 0;
  // Cells of the current layout.
  virtual int GetTilesPerPage() = 0;
  // Tiles that show or poll a video.
  virtual int GetVideoCount() = 0;
  virtual void ClearLayoutVideos() = 0;
  virtual void ShowMonitorPage(int start) = 0;
  // A main-window command (layout buttons, the automatic page-turn settings).
  virtual void PostCommand(UINT commandId) = 0;
};

// The meeting's implementation: the conference controller and its video
// functions.
class XVideoControlSite : public ICameraPadSite, public IHoverPanelSite, public IVideoPagingSite {
 public:
  XVideoControlSite(XMainFrame* frame, XMainFrameVideo* video) : m_pFrame(frame), m_pVideo(video) {}

  bool MayControlCamera(WORD mediaId) override;
  void SendCameraControl(WORD mediaId, int code) override;

  bool IsLeaderOrAdmin() override;
  bool HasConference() override;
  std::shared_ptr<ST_USER_ITEM_DEPT> GetUserItem(WORD userId) override;
  int GetSpeakerCount() override;
  int GetMaxSpeakers() override;
  int GetBroadcastVideoCount() override;
  int GetMaxRecvVideo() override;
  void AwardSpeak(WORD userId, BYTE state) override;
  void BroadcastVideo(WORD mediaId, BYTE on) override;
  void ShowSpeakerLimit() override;

  bool IsMonitoring() override;
  int GetUserCount() override;
  int GetTilesPerPage() override;
  int GetVideoCount() override;
  void ClearLayoutVideos() override;
  void ShowMonitorPage(int start) override;
  void PostCommand(UINT commandId) override;

  // The meeting's page number as the controller sets it (monitoring starts or
  // restarts on a page); the page tab listens.
  void SetVideoPage(int page) {
    if (m_onVideoPage) m_onVideoPage(page);
  }
  void SetVideoPageListener(std::function<void(int)> listener) { m_onVideoPage = std::move(listener); }
  // Where main-window commands go; without a poster they are dropped.
  void SetCommandPoster(std::function<void(UINT)> poster) { m_postCommand = std::move(poster); }

 private:
  XMainFrame* m_pFrame;
  XMainFrameVideo* m_pVideo;
  std::function<void(UINT)> m_postCommand;
  std::function<void(int)> m_onVideoPage;
};

// The site of the running meeting, for windows that are made far from it (a
// tile's menu opening the camera pad). Null outside a meeting.
XVideoControlSite* CurrentControlSite();
void SetCurrentControlSite(XVideoControlSite* site);

}  // namespace kz::video
