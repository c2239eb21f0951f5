// The meeting window: on screen while the user is in a meeting room, created
// per meeting by the meeting-entry controller and destroyed by its close
// sequence. It draws only a flat background; its client area is divided among
// the control bar, the participant panel, the status bar and the video area of
// the layout manager. The conference controller (XMainFrame) reaches it
// through IMainWindowView.
//
// Its code is split by concern: KZClientDlg.cpp (children, user list,
// bulletin, texts), KZClientDlgLayout.cpp (rectangles and full screen),
// KZClientDlgTimers.cpp, KZClientDlgMessages.cpp (messages and keys),
// KZClientDlgCommands.cpp (menu commands), KZClientDlgClose.cpp (leaving) and
// KZClientDlgReconnect.cpp (connection loss).
#pragma once

#include <QPointer>
#include <QRect>
#include <functional>
#include <memory>
#include <vector>

#include "app/MainLayoutGeometry.h"
#include "app/MainWindowRules.h"
#include "components/media/AudioControl.h"
#include "media/MediaRecords.h"
#include "platform/widgets/DialogBase.h"
#include "recording/RecordFinisher.h"
#include "recording/RecordManager.h"
#include "roomctl/NetQuality.h"
#include "roomctl/RoomCtlHost.h"
#include "settings/SettingsHost.h"
#include "ui/DlgUserlistMsg.h"
#include "ui/MsgTipsDlg.h"
#include "ui/MsgTipsMgr.h"
#include "views/AppShellViews.h"
#include "views/MainWindowChildViews.h"

class XMainFrame;
class XDocManager;
class CDlgDoc;
class CDlgDocPageTab;
namespace kzdocs {
class CDocViewFeed;
}
class CDlgReconnect;
class CDlgSystemChat;
class CDlgSysSet;
class CDlgModUserPwd;
class CSysMsgChatView;
class CDlgChat;

class CDlgPopMsg;
class CAboutDlg;
class WQMenu;
class QImage;
class QCursor;

namespace kz::app {
class IMeetingMedia;
class KeyHookFilter;
class KeepAwake;

// Timers of the window, replaceable so that tests run them on a fake clock.
class ITimerHost {
 public:
  virtual ~ITimerHost() = default;
  virtual void SetTimer(UINT id, UINT elapseMs) = 0;
  virtual void KillTimer(UINT id) = 0;
};
}  // namespace kz::app

// Messages of the window.
constexpr UINT WM_DOCMODE_RELAYOUT = 0x503;
constexpr UINT WM_FULLSCREEN_STATE = 0x504;
constexpr UINT WM_PUSHTOTALK_BEGIN = 0x505;
constexpr UINT WM_PUSHTOTALK_END = 0x506;
constexpr UINT WM_MEDIA_THREAD_EXIT = 0x510;
constexpr UINT WM_KEYHOOK_EVENT = 0x2A5A;
constexpr UINT WM_FULL_VIDEO = 0x9409;
// The devices changed (the platform's device monitor posts it): wParam 7 any
// device node, 0x8000 a capture device arrived.
constexpr UINT WM_DEVICECHANGE = 0x219;
// A command of the window (wParam the command id), posted by its children.
constexpr UINT WM_COMMAND_POSTED = 0x0111;
// Window close request (posted by PostClose).
constexpr UINT WM_CLOSE_REQUEST = 0x0010;

// WM_RECONNECT values: connection lost, reconnected, and (ours) the
// reconnection thread ended after the user's Cancel.
constexpr WPARAM RECONNECT_LOST = 1;
constexpr WPARAM RECONNECT_OK = 2;
constexpr WPARAM RECONNECT_CANCELLED = 3;

// Commands of the window.
enum : UINT {
  ID_FULLSCREEN = 1282,
  ID_APPLY_CHAIRMAN = 32772,
  ID_GIVEUP_CHAIRMAN = 32774,
  ID_HOUSELAMP = 32779,
  ID_CONF_SET = 32780,
  ID_ROLLCALL = 32781,
  ID_DISMISS = 32782,
  ID_ONLINE_RECORD = 32783,
  ID_VIDEO_CYCLE_START = 32784,
  ID_VIDEO_CYCLE_SET = 32785,
  ID_VIDEO_CYCLE_FILTER = 32786,
  ID_VIDEO_AUTOPAGE_START = 32787,
  ID_VIDEO_AUTOPAGE_SET = 32788,
  ID_H323_CALL = 32789,
  ID_VOICE_GROUP = 32790,
  ID_STOP_ALL_SPEAKING = 32791,
  ID_SHARE_NETFILE = 32833,
  ID_SHARE_LOCALFILE = 32834,
  ID_MEDIA_SHARE_START = 32835,
  ID_MEDIA_SHARE_STOP = 32836,
  ID_SHARE_DESKTOP = 32837,
  ID_NEW_WHITEBOARD = 32863,
};

class CKZClientDlg : public kz::CDialogBase, public kz::views::IMainWindowView {
  Q_OBJECT
 public:
  // frame: the conference controller (outlives the window); media: the media
  // operations of the window (may be null).
  CKZClientDlg(XMainFrame* frame, kz::app::IMeetingMedia* media);
  ~CKZClientDlg() override;

  // The meeting-entry controller's part: where the window goes (the monitor
  // kept from the last meeting), and what runs when the meeting has ended
  // (the window is hidden then; its owner deletes it later). The argument is
  // the monitor rectangle the window was on.
  void SetStartMonitor(const QRect& monitor) { m_startMonitor = monitor; }
  void SetClosedHandler(std::function<void(const QRect&)> handler) { m_onClosed = std::move(handler); }
  // Replaces the window's timers (tests).
  void SetTimerHost(kz::app::ITimerHost* host) { m_pTimerHost = host; }

  // --- IMainWindowView ----------------------------------------------------------
  void ApplyFullScreenLayout(int fullScreen) override;
  void DismissMeeting() override;
  int FindSavedTileIndex(WORD mediaId) override;
  int GetBroadcastVideoCount() override;
  int IsVideoBroadcast(WORD mediaId) override;
  void LoadUserList() override;
  void OnPushToTalkEnd(WPARAM wParam, LPARAM lParam) override;
  void RecalcLayout(bool send) override;
  void ReloadAllTexts() override;
  void SaveLayoutMediaIds(ST_SYNC_LAYOUT* record) override;
  void SetPushToTalk(bool on) override { m_bPushToTalk = on ? 1 : 0; }
  void SetRemovedDeviceTimer(BYTE on) override;
  void SetScreenViewFull(BOOL full) override;
  void ShowFullVideo(WORD mediaId, bool enter) override;
  void HideBarsForFullVideo() override;
  void ShowBarsAfterFullVideo() override;
  void ShowToast(const QString& text) override;
  void StartMediaShare() override { OnMediaShareStart(); }
  void StartScreenShare() override { OnShareDesktop(); }
  void StopMediaPlay() override;
  void SwitchWinMode(BYTE mode, int flag) override;
  void ToggleOnlineRecord() override;
  void UpdateFullScreenBar(int fullScreen = 0) override;
  BYTE GetMainMode() override;
  int GetMainShowCmd() override;
  bool IsMinimized() override;
  bool IsFullScreen() override { return m_bFullScreen != 0; }
  void SetTimer(UINT id, UINT elapseMs) override;
  void ShowTips(const QString& text) override;
  void PopMsg(const QString& title, const QString& text, int countdownSec, int type,
              std::function<void(int)> onClosed) override;
  void OnConnectionLost() override;
  void PostClose() override;
  // Desktop sharing (KZClientDlgScreenShare.cpp).
  int GetNearestMonitor() override;
  void ShowMainWindow() override;
  void RestoreIfMinimized() override;
  void ShowControlRequest(const QString& title, const QString& text, WORD requester) override;
  kz::views::IControlBarView* GetControlBar() override { return m_pDlgControlBar; }
  kz::views::IStatusBarView* GetStatusBar() override { return m_pDlgStatusBar; }
  kz::views::IFullDockView* GetFullDock() override { return m_pDlgFullDock; }
  kz::views::IUserListView* GetUserList() override { return m_pDlgUserList; }
  kz::views::IUserTreeView* GetUserTree() override {
    return m_pDlgUserList != nullptr ? m_pDlgUserList->GetUserTree() : nullptr;
  }
  kz::views::IFileListView* GetFileList() override { return m_pDlgFileList; }
  kz::views::ILayoutManagerView* GetLayoutManager() override { return m_pLayout.get(); }
  kz::views::IVideoTileView* GetExtraVideo() override { return m_pDlgVideoFloat; }
  void SetExtraVideo(kz::views::IVideoTileView* tile) override { m_pDlgVideoFloat = tile; }
  kz::views::IVoiceIncentiveView* GetVoiceIncentive() override { return m_pVoiceIncentive; }
  kz::views::IScreenShareSetView* GetScreenShareSet() override { return m_pDlgShareSet; }
  kz::views::IScreenPlayView* GetScreenPlayDlg() override;
  kz::views::IMediaPlayView* GetMediaPlayDlg() override;
  kz::views::INetQualityStatView* GetNetQualityStat() override { return &m_netQuality; }
  kz::views::IDeviceTestView* GetDeviceTest() override { return m_pDlgTestAVideo; }
  kz::views::IHouselampView* GetHouselampDlg() override;
  kz::views::IChatGroupView* GetChatGroupDlg() override;
  kz::views::IDeviceDialogView* GetDeviceDlg() override;
  kz::views::IDocFrameView* GetDocFrameDlg() override;
  kz::views::IToolBoxView* GetToolBoxDlg() override;
  kz::views::IPopClapWnd* CreatePopClap(QWidget* parent) override;

  // --- layout and full screen ----------------------------------------------------
  void SetMainDisplayMode(int kind);
  void SetFullScreenWindow(BOOL on);
  void MaximizeToWorkArea(BOOL on, const QRect& monitor = QRect());
  void CalcNormalRect(const QRect& monitor = QRect());
  void OnFullScreen();
  void ExitFullMode();
  int IsFullVideo();
  void BeginVideoDrag();
  void EndVideoDrag();
  bool IsVideoDragging() const { return m_bDragging != 0; }
  BYTE GetLayoutMode();
  BYTE GetWinState() const { return m_byWinState; }
  const RECT& NormalRect() const { return m_rcNormal; }
  kz::app::BarSizes GetBarSizes() const { return m_bars; }
  // Rectangles of the last RecalcLayout (client coordinates).
  const kz::app::MainRects& LastRects() const { return m_lastRects; }

  // --- timers -------------------------------------------------------------------------
  void OnTimer(UINT id) override;
  void CheckAudioDevices();

  // --- messages and keys ----------------------------------------------------------
  // The keyboard hook's events (1 down, 2 up) of any window of the program.
  LRESULT OnKeyHookEvent(WPARAM w, LPARAM vk);
  LRESULT OnPushToTalkBegin();
  bool PreTranslateKey(QKeyEvent* event) override;
  int IsPushToTalk() const { return m_bPushToTalk; }

  // --- commands ---------------------------------------------------------------------
  // WM_COMMAND of the window (control bar, pop-ups, menus).
  void OnCommand(UINT id);
  void OnApplyChairman();
  void ApplyChairman() { OnApplyChairman(); }
  void OnMediaShareStart();
  void OnShareDesktop();
  void HideBarsForScreenShare();
  void UploadDocument();
  void ShareLocalDocument();
  // The chosen file of the two document commands (tests answer the file dialog).
  static void SetFileChooser(std::function<QString(QWidget*)> chooser);
  // The window's own menu (a right-click on the title band, Alt+Space) at a
  // screen point: the about item. Returns at once; the choice comes later.
  void ShowSystemMenu(QPoint at);
  // A command of that menu: 16 opens the about box.
  void OnSysCommand(UINT id);
  CAboutDlg* AboutBox() const;

  // --- leaving ---------------------------------------------------------------------
  void OnClose();
  bool IsClosing() const { return m_closeState != CloseState::Open; }
  bool IsClosed() const { return m_closeState == CloseState::Closed; }

  // --- reconnection ----------------------------------------------------------------
  CDlgReconnect* GetReconnectDlg() const { return m_pDlgReconnect; }

  // --- room controls (KZClientDlgRoomCtl.cpp) -------------------------------------------
  // The hidden system-messages window as a chat view, for the participant
  // panel to hand out until the chat panel exists.
  kz::views::IChatView* GetSysMsgChatView();
  CDlgSystemChat* GetSystemChat() const { return m_pDlgSystemChat; }
  // --- chat (KZClientDlgChat.cpp) ---------------------------------------------------------
  CDlgChat* GetChatPanel() const { return m_pDlgChat; }

  // --- local recording (KZClientDlgRecord.cpp) ------------------------------------------
  // 1 when a recording started, 0 when refused (the user is told why).
  int StartLocalRecord(int unused);
  // Ends the running recording; its MP4 is made off the GUI thread. Always 1.
  int StopRecodrd(int unused);
  // The check of TIMER_RECORD_DISK_CHECK: 0 when the recording had to stop.
  int CheckRecordDiskSpace();
  const QString& RecordFile() const { return m_strRecordFile; }
  bool IsRecordFinishing() { return m_pRecordFinisher && m_pRecordFinisher->Busy(); }

  // --- settings (KZClientDlgSettings.cpp) ----------------------------------------------
  // The settings window, made hidden on first use.
  CDlgSysSet* GetSysSetDlg();
  // The password change opened from the settings window, while it is up.
  CDlgModUserPwd* PasswordDialog() const;
  kz::settings::CSettingsHost* SettingsHost() { return &m_settingsHost; }
  // What the room controls reach the window and the controller through.
  const kz::roomctl::CRoomCtlHost& RoomCtlHost() const { return m_roomHost; }
  // Children the controller does not ask for (the wiring guard looks at them).
  kz::views::IPullTabWnd* GetPullTab() const { return m_pDlgExpand; }
  kz::views::ILocalUpWnd* GetLocalUp() const { return m_pDlgLocalUp; }

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override {}
  void OnCancel() override {}
  void closeEvent(QCloseEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void moveEvent(QMoveEvent* e) override;
  void changeEvent(QEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

  // One creation point per child window. Each returns null while its window
  // is not built; every use of a child tests for it.
  virtual kz::views::ILayoutManagerWnd* CreateLayoutManager();
  virtual kz::views::IControlBarWnd* CreateControlBar();
  virtual kz::views::IUserListWnd* CreateUserList();
  virtual kz::views::IVideoTileView* CreateVideoFloat();
  virtual kz::views::IStatusBarWnd* CreateStatusBar();
  virtual kz::views::IFullDockWnd* CreateFullDock();
  virtual kz::views::IPullTabWnd* CreatePullTab();
  virtual kz::views::IFileListWnd* CreateFileList();
  virtual kz::views::ILocalUpWnd* CreateLocalUp();
  virtual kz::views::IScreenShareSetWnd* CreateScreenShareSet();
  kz::views::IScreenShareSetWnd* CreateShareSetDialog();
  QWidget* CreateScreenPlay();
  virtual kz::views::IDeviceTestWnd* CreateDeviceTest();
  virtual kz::views::IVoiceIncentiveWnd* CreateVoiceIncentive();
  virtual kz::views::IDeviceDialogWnd* CreateDeviceDlg();
  virtual kz::views::IHouselampWnd* CreateHouselampDlg();
  virtual kz::views::IDocFrameWnd* CreateDocFrameDlg();
  virtual kz::views::IToolBoxWnd* CreateToolBoxDlg();
  virtual kz::views::IChatGroupWnd* CreateChatGroupDlg();
  // Dialogs of commands: 32780 meeting settings, 32781 roll call, 32789 H.323
  // call, 32785/32788 polling settings, 32786 polling filter.
  virtual kz::views::ICommandDialog* CreateCommandDialog(UINT command);
  // The chairman password prompt; calls done with the password (empty when
  // cancelled) without a nested loop.
  virtual void AskChairmanPassword(std::function<void(const QString&)> done);

 private:
  enum class CloseState { Open, Confirming, Closing, Closed };
  struct CommandDialogs;

  void CreateChildWindows();
  // Documents (KZClientDlgDocs.cpp).
  void CreateDocWindows();
  void FillDocHost();
  void AttachDocManager();
  void ReleaseDocWindows();
  void OnNewWhiteboard();
  // What the room controls ask of the meeting window and the controller.
  void FillRoomCtlHost();
  // The full-screen, statistics and meeting-sound hooks (KZClientDlgRoomCtl.cpp).
  void FillRoomCtlHostMore();
  // Leaves full screen or full video from the full-screen bar.
  void LeaveFullScreenFromBar();
  // What the settings and device windows ask of the window and the controller.
  void FillSettingsHost();
  // The settings page's password button.
  void OpenPasswordDialog();
  // What the toolkit's controls ask of the window and the controller
  // (KZClientDlgScreenShare.cpp); emptied again when the children go.
  void FillUiHost();
  void ClearUiHost();
  void ReloadSettingsTexts();
  void ReleaseChildWindows();
  void CreateRoomCtlWindows();
  void ReleaseRoomCtlWindows();
  // The chat panel on the participant panel's chat tab.
  void CreateChatWindows();
  void ReleaseChatWindows();
  void RefreshBulletin();
  void SetBulletinText(const QString& text);
  QRect MonitorRect(bool workArea) const;
  void PlaceFullDock();
  void ShowUserVideoFull(WORD mediaId, int enlarged);
  void ApplyBarSizes(bool collapsed);
  void RegisterMessages();
  LRESULT OnReconnectState(WPARAM w);
  LRESULT OnMediaThreadExit(WPARAM w);
  LRESULT OnCameraArrival();
  LRESULT OnCameraRemoval();
  LRESULT OnSpeakerNotify(WPARAM mediaId);
  LRESULT OnFullVideoMsg(WPARAM w, LPARAM l);
  LRESULT OnDocModeRelayout();
  LRESULT OnDeviceChange(WPARAM w);
  void OnFullScreenState(int fullScreen);
  void OnHookKeyUp(int vk);
  void SetTalkRequest(BYTE value);
  void OnLayoutCommand(BYTE mode);
  void OnPollingCommand(UINT id);
  void ShowCommandDialog(UINT command, int mode);
  void OnManagementCommand(UINT id);
  void OnMediaShareStop();
  void OnStopAllSpeaking();
  void ChooseDocument(bool share);
  void ContinueClose();
  void FinishClose();
  void OnReconnectOkTick();
  void OnCameraStartTick();
  void OnNetStatisticsTick();
  void OnRecordSliceTick();
  void StartMP4Muxer(std::unique_ptr<kz::recording::CRecordManager> manager);
  void OnRecordFault(kz::recording::RecordFault fault, const void* manager);
  kz::recording::CRecordFinisher* RecordFinisher();
  kz::recording::CRecordStarter* RecordStarter();
  // The starter's answer for the recording known by key (on this thread).
  void OnRecordSetUp(const void* key, kz::recording::CRecordStarter::ManagerBox started, bool ok);
  void KillRecordTimer(UINT id);
  void MessageBox(const QString& title, const QString& text, int type, std::function<void(int)> onClosed = {});
  // The same box as a window of its own, for the questions asked without an
  // owner; the meeting window still keeps it and is blocked by it.
  void MessageBoxNoOwner(const QString& title, const QString& text, int type,
                         std::function<void(int)> onClosed);
  void ShowBox(const QString& title, const QString& text, int countdownSec, int type, bool owned,
               std::function<void(int)> onClosed);

  XMainFrame* m_pFrame;
  kz::app::IMeetingMedia* m_pMedia;
  CDlgSystemChat* m_pDlgSystemChat = nullptr;
  CSysMsgChatView* m_pSysMsgView = nullptr;
  CDlgChat* m_pDlgChat = nullptr;
  kz::app::ITimerHost* m_pTimerHost = nullptr;
  std::function<void(const QRect&)> m_onClosed;
  QRect m_startMonitor;

  int m_nMicCount = 0;
  int m_nSpeakerCount = 0;
  std::unique_ptr<kz::views::ILayoutManagerWnd> m_pLayout;
  kz::views::IControlBarWnd* m_pDlgControlBar = nullptr;
  kz::views::IUserListWnd* m_pDlgUserList = nullptr;
  // The tile that floats now (it changes with a floating swap), and the one
  // this window created and destroys.
  kz::views::IVideoTileView* m_pDlgVideoFloat = nullptr;
  kz::views::IVideoTileView* m_pDlgVideoFloatOwned = nullptr;
  kz::views::IStatusBarWnd* m_pDlgStatusBar = nullptr;
  kz::views::IFullDockWnd* m_pDlgFullDock = nullptr;
  kz::views::IPullTabWnd* m_pDlgExpand = nullptr;
  kz::views::IFileListWnd* m_pDlgFileList = nullptr;
  kz::views::ILocalUpWnd* m_pDlgLocalUp = nullptr;
  kz::views::IScreenShareSetWnd* m_pDlgShareSet = nullptr;
  QPointer<QWidget> m_pDlgScreenPlay;       // the remote-screen viewer (the layout places it)
  QPointer<CDlgPopMsg> m_pControlRequest;   // the modeless box of an assistance request
  kz::views::IDeviceTestWnd* m_pDlgTestAVideo = nullptr;
  kz::views::IVoiceIncentiveWnd* m_pVoiceIncentive = nullptr;
  kz::views::IDeviceDialogWnd* m_pDlgDevice = nullptr;
  kz::views::IHouselampWnd* m_pDlgHouselamp = nullptr;
  kz::views::IDocFrameWnd* m_pDlgFrame = nullptr;
  kz::views::IToolBoxWnd* m_pDlgToolBox = nullptr;
  kz::views::IChatGroupWnd* m_pDlgChatGroup = nullptr;
  std::vector<std::pair<UINT, kz::views::ICommandDialog*>> m_commandDialogs;
  CDlgReconnect* m_pDlgReconnect = nullptr;
  CDlgUserlistMsg* m_pToast = nullptr;
  CMsgTipsMgr m_tipsMgr;
  // Where the document tool column stood (relative to the window's frame)
  // when the connection was lost: the data layout closes meanwhile and comes
  // back with it after the reconnection's tip.
  QRect m_rcToolsAtLoss;
  const QImage* m_pBkImage = nullptr;
  const QCursor* m_pDragCursor = nullptr;

  kz::roomctl::CRoomCtlHost m_roomHost;
  CNetQualityStat m_netQuality;
  std::vector<CNetQualityStat::Entry> m_vecWeakStreams;
  kz::settings::CSettingsHost m_settingsHost;
  CDlgSysSet* m_pDlgSysSet = nullptr;
  QPointer<CDlgDoc> m_pDocDlg;
  QPointer<CDlgDocPageTab> m_pDocTab;
  std::unique_ptr<XDocManager> m_pDocManager;
  std::unique_ptr<kzdocs::CDocViewFeed> m_pDocFeed;
  kz::app::BarSizes m_bars;
  kz::app::MainRects m_lastRects;
  int m_bFullScreen = 0;
  RECT m_rcNormal{};
  BYTE m_byWinState = 1;
  int m_bDragging = 0;
  POINT m_ptDragStart{};
  int m_bPushToTalk = 0;
  int m_nDocAction = -1;
  DWORD m_dwSliceStart = 0;
  std::unique_ptr<kz::recording::CRecordManager> m_pRecordManager;
  std::unique_ptr<kz::recording::CRecordFinisher> m_pRecordFinisher;
  QString m_strRecordFile;
  // A recording asked for while the codec libraries were still loading: it
  // starts once they are (KZClientDlgRecord.cpp).
  bool m_bRecordWaiting = false;
  // The recording being set up on the starter's thread (its manager, known
  // by its address); a fault it met meanwhile waits for the set-up's end.
  const void* m_pRecordStarting = nullptr;
  int m_nRecordStartFault = -1;
  std::unique_ptr<kz::recording::CRecordStarter> m_pRecordStarter;
  bool m_bInitialised = false;

  // Set by the first switch to a document mode (4 or 8), never cleared.
  bool m_bDocModeEntered = false;
  CloseState m_closeState = CloseState::Open;
  QPointer<CDlgPopMsg> m_pCloseBox;
  std::unique_ptr<WQMenu> m_pSysMenu;
  QPointer<CAboutDlg> m_pAboutDlg;
  QPointer<CDlgModUserPwd> m_pDlgModPwd;
  std::unique_ptr<kz::app::KeyHookFilter> m_pKeyHook;
  std::unique_ptr<kz::app::KeepAwake> m_pKeepAwake;
};
