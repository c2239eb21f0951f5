// The conference controller's video functions that lie with the video
// presentation: receivers per participant and channel (video and audio),
// opening and closing videos in the layout, meeting-monitoring paging, the
// own desktop share and the video area, titles. It is also the layout
// manager's window onto the meeting. GUI thread only.
#pragma once

#include <QPointer>
#include <QWidget>

#include "video/LayoutManager.h"
#include "video/LayoutTile.h"
#include "video/TileMenu.h"
#include "video/VideoCycle.h"
#include "views/VideoViews.h"

class XMainFrame;
class XConfManager;
class IMediaControl;

namespace kz::views {
class IMainWindowView;
}

// Titles are cut to the 70 wide characters of the original buffer, ending zero included.
constexpr int kMediaTitleChars = 69;

class XMainFrameVideo : public kz::views::IControllerVideoView,
                        public kz::video::ILayoutSite,
                        public kz::video::ICycleSite,
                        public kz::video::ITileMenuHost {
 public:
  XMainFrameVideo(XMainFrame* frame, XLayoutManager* layout);

  // The main window widget (screen conversions, invalidation, monitor) and the
  // handle WM_FULL_VIDEO goes to (0: the main window view's ShowFullVideo is called).
  void SetMainWidget(QWidget* main, HWND32 mainHwnd = 0) {
    m_main = main;
    m_mainHwnd = mainHwnd;
  }
  XLayoutManager* GetLayout() const { return m_pLayout; }

  // --- IControllerVideoView ------------------------------------------------------
  int AddAudioSource(WORD userId, int recvInfo) override;
  int RemoveAudioSource(WORD userId) override;
  void AddUserReceivers(ST_USER_ITEM_DEPT* user, std::shared_ptr<ST_USER_PRIVATEDATA> myPrivate) override;
  void CloseUnbroadcastVideos() override;
  void CloseVideoInLayout(WORD mediaId) override;
  QString GetMediaTitle(WORD mediaId) override;
  int MediaVideoRecv(WORD mediaId, int recvParam) override;
  void OnScreenShareStarted() override;
  void RecvVideoToLayout(WORD mediaId) override;
  int StopMediaVideo(WORD mediaId, int unused, BYTE sync) override;
  void StopScreenShare() override;
  void StopVideoPaging() override;

  void ShowMonitorPage(int start, int count);
  void ClearLayoutVideos();
  void StartVideoPaging(int defaultLayout);
  // Own desktop share: whether the shared program is this client itself.
  bool IsSharingOwnWindow();

  // --- ILayoutSite -----------------------------------------------------------------
  WORD GetLeaderID() override;
  bool IsLeader() override;
  void SyncWndLayout(BYTE send) override;
  // The media object of the id shows (status 0) or pauses (nonzero) its video.
  void SetVideoState(WORD mediaId, int status) override;
  bool IsVideoBroadcast(WORD mediaId) override;
  void GetUnflagged(std::vector<WORD>& out, int start, int n) override;
  int GetOrderCount() override;
  int GetMonitorIndex() override;
  void SetMonitorIndex(int index) override;
  void SetVideoPage(int page) override;
  void LeaveFullVideo(WORD mediaId) override;
  void HideBarsForFullVideo() override;
  void ShowBarsAfterFullVideo() override;
  RECT GetMonitorWorkArea() override;
  kz::video::ILayoutTile* GetFloatingTile() override;
  kz::video::ILayoutTile* GetPreviewTile() override;
  void SetFloatingTile(kz::video::ILayoutTile* tile) override;
  bool IsLeaderOrAdmin() override;
  bool IsAdmin() override;
  void InvalidateArea(const RECT& area) override;
  RECT ScreenToMain(const RECT& rc) override;
  void PostFullVideo(WORD mediaId, int enlarged) override;
  void LayoutDocPageTab(int cellCount) override;
  ST_SYNC_LAYOUT* GetLayoutRecord() override;
  void StopRecvAndRequeue(WORD mediaId) override;
  void ShowPolledVideo(kz::video::ILayoutTile* tile, WORD mediaId) override;
  int GetBroadcastVideoCount() override;
  void ShowNotice(int textId) override;

  // --- ICycleSite --------------------------------------------------------------------
  void RecvNextVideoInWnd(kz::video::ILayoutTile* tile, WORD mediaId) override;
  void ClearPolledTile(kz::video::ILayoutTile* tile, WORD mediaId) override;
  void StopPendingVideo(WORD mediaId) override;
  bool CanPollInto(kz::video::ILayoutTile* tile) override;

  // --- ITileMenuHost (MainFrameVideoMenu.cpp) -------------------------------------
  bool HasController() override { return m_pFrame != nullptr; }
  kz::video::TileMenuRole GetMenuRole() override;
  void OpenRemoteParams(WORD mediaId) override;
  bool GetUserName(WORD userId, QString* name) override;
  bool IsFullVideo() override;
  RECT GetMenuMonitorArea() override { return GetMonitorWorkArea(); }
  void PopMessage(const QString& title, const QString& text, int type) override;

 private:
  IMediaControl* MediaOf(WORD mediaId);
  kz::views::IMainWindowView* Wnd();
  // Starts the receiver of a placed media id and hands its renderer to the tile.
  void StartReceiver(WORD mediaId, int recvParam, HWND32 hwnd);
  // Hands a polling tile the renderer and title of the id it now shows.
  void AttachPolledRender(kz::video::ILayoutTile* tile, IMediaControl* media, WORD mediaId);
  // Tells the room that my share ended (its viewers show that it did).
  void TellShareEnded(XConfManager* conf);

  XMainFrame* m_pFrame;
  XLayoutManager* m_pLayout;
  QPointer<QWidget> m_main;
  HWND32 m_mainHwnd = 0;
  kz::video::ILayoutTile* m_pFloating = nullptr;
};
