// The conference controller: one object for the whole process that keeps the
// meeting's state, receives the conference server's events from the pump, the
// peer commands of the other clients and the notifications of the media,
// document and screen-share components, and drives the meeting window's parts
// through the view interfaces. Runs on the GUI thread; component callbacks only
// post to it.
#pragma once

#include <QString>
#include <any>
#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "components/ComponentHandlers.h"
#include "components/cs/CsManager.h"
#include "components/ds/DsManager.h"
#include "components/media/MediaHandler.h"
#include "conference/ConfDefs.h"
#include "conference/SyncLayout.h"
#include "conference/UserOrderList.h"
#include "platform/core/MessageTarget.h"

class XConfManager;

namespace kz::views {
class IMainWindowView;
class IMediaManagerService;
class IControllerVideoView;
class IDocManagerView;
class IVideoTileView;
class IVideoCycleView;
}  // namespace kz::views

// Clears the talk request (push-to-talk) of a participant's private data.
void ClearTalkRequest(ST_USER_PRIVATEDATA* record);

// Account ids up to this value belong to registered members (documents upload
// to their own network disk).
extern bool g_bAccountUser;

class XMainFrame : public ICsHandler,
                   public IUserHandler,
                   public IJVDataHandleMsg,
                   public IFileListMsgResult,
                   public IMediaHandler,
                   public IRemoteControlHandler,
                   public kz::CMessageTarget {
 public:
  // csManager: the conference library object (null: the library creates one).
  explicit XMainFrame(ICsManager* csManager = nullptr);
  ~XMainFrame() override;

  // --- wiring of the windows and components ------------------------------
  void SetMainWindow(kz::views::IMainWindowView* window) { m_pMainWnd = window; }
  kz::views::IMainWindowView* GetMainWindow() const { return m_pMainWnd; }
  void SetMediaManager(kz::views::IMediaManagerService* media) { m_pMediaManager = media; }
  void SetControllerVideo(kz::views::IControllerVideoView* video) { m_pVideo = video; }
  // The document manager the main window created: registers the document
  // callbacks, applies the presenter mode and connects the document list.
  void CreateDocManager(kz::views::IDocManagerView* doc, bool force = false);
  void SetScreenShare(IScreenShareObject* share) { m_pScreenShare = share; }
  void SetVideoCycle(kz::views::IVideoCycleView* cycle);
  // The data-server client factory used by the media-server fallback (tests
  // and the application give theirs; null uses JV_CreateDsManager).
  using DsFactory = IDsManager* (*)();
  using DsRelease = void (*)(IDsManager*);
  void SetDsFactory(DsFactory create, DsRelease release) {
    m_dsCreate = create;
    m_dsRelease = release;
  }

  // --- meeting operations --------------------------------------------------
  void SetLoginInfo(const QString& name, const QString& password, int loginType,
                    bool passwordIsDigest = false);
  void SetServerInfo(const ST_SERVER_ITEM* item);
  const ST_SERVER_ITEM& GetServerInfo() const { return m_serverItem; }
  int LoginCS(int confId, WORD* waitTime, BYTE reconnecting);
  int ReLoginCS();
  // A LoginCS under way on another thread returns at once (and later ones
  // until lifted): the program drops a login nobody waits for. Any thread.
  void AbortLoginCS(bool aborted);
  void LogoutCS();
  int RecvCSData();
  void LoginDataServer();
  int LoginDocServer();
  void LoginScreenServer();
  void LogoutServers();
  void LogoutScreenServer();
  void StartWork();
  void StopWork();
  void RegisterHandlers();
  void RegisterMediaHandler();
  void SetDocLeadMode(bool presenter, bool force);
  void RefreshDocLeadMode();

  // --- accessors -------------------------------------------------------------
  XConfManager* GetConfManager() const { return m_pConfManager; }
  IUserManager* GetUserManager() const;
  const ST_ROOM_CONFIG* GetRoomConfig() const;
  kz::views::IVideoCycleView* GetVideoCycle() const;
  WORD GetMyUserID() const;
  int GetMyAccountID() const;
  int GetRoomID() const;
  std::shared_ptr<ST_USER_ITEM_DEPT> GetUserItem(WORD userId) const;
  int GetUserDeptKey(WORD mediaId) const;
  bool IsMyMediaID(WORD mediaId) const;
  bool IsLeader() const;
  bool IsAdmin() const;
  bool IsLeaderOrAdmin() const;
  int GetLeaderFlag() const { return IsLeader() ? 1 : 0; }
  int GetRecordState() const;
  bool IsRecordAllowed() const;
  void SetRecordAllowed(BYTE value);
  BYTE IsConfLocked() const;
  void GetAVServerIP(char* buffer) const;
  void* GetDocView() const;
  bool FindUserByName(const QString& name) const;
  void CloseTestVideo();
  void CloseTestVideoOf(WORD mediaId);
  void SetMyMediaState(int videoMask, int audio, int cams, int v4, int devices, int v6);
  BYTE GetMediaShareState() const { return m_byMediaShare; }
  CUserOrderList& GetUserOrderList() { return m_userOrder; }
  WORD GetLeaderID() const { return m_wLeaderID; }
  // The participant panel names the presenter it finds in the list.
  void SetLeaderID(WORD userId) { m_wLeaderID = userId; }
  int IsExit() const { return m_bExit; }
  void SetExit(int exit) { m_bExit = exit; }
  int IsStreamReady() const { return m_bStreamReady; }
  int IsReconnecting() const { return m_bReconnecting; }
  int GetMediaFailCount() const { return m_nMediaFailCount; }
  WORD GetMediaSharerID() const { return m_wMediaSharerID; }
  void SetMediaSharerID(WORD userId) { m_wMediaSharerID = userId; }
  BYTE GetScreenStatus() const { return m_bScreenBroadcast; }
  BYTE GetReControlStatus() const { return m_bRemoteControl; }
  WORD GetRemoteControlID() const { return m_wRemoteControlID; }
  int IsSyncPending() const { return m_bSyncPending; }
  int IsMediaConnected() const { return m_bMediaConnected; }
  int HasOwnControlRequest() const { return m_bOwnControlRequest; }
  void SetReconnecting(int on) { m_bReconnecting = on; }
  kz::views::IDocManagerView* GetDocManager() const { return m_pDocManager; }

  // --- connection loss and reconnection (MainFrameReconnect.cpp) -------------
  // After the loss: stops what depended on the connection and logs out.
  int OnConnectLost();
  // Before the window closes the data area at a lost connection: as
  // presenter, my data layout and its whiteboards are kept for the return.
  void KeepDataLayoutAtLoss();
  // After the presenter role came back: the broadcasts of the layout sent before the outage.
  void RestoreBroadcasts();
  // The media id that a kept cell's camera has in the meeting now; 0 when its
  // participant is not (or not unambiguously) back.
  WORD KeptMediaNow(int cell) const;
  // A participant's cameras became known: the kept broadcasts that waited for them go out.
  void RestoreKeptBroadcastsOf(WORD userId);
  // The participant of a media id has that camera (a broadcast of it can succeed).
  bool HasChannel(WORD media) const;
  void ForgetKeptCell(int cell);
  // The first camera of a new presenter goes out.
  void BroadcastFirstCamera();
  // After a reconnection the service knows my cameras only once the stream
  // server is back: until then the presenter's broadcasts wait.
  bool BroadcastsWaitForStream() const;
  // Replaces the kept administrator password (empty: none) and wipes the old one.
  void KeepChairPassword(const QString& password);
  bool HasChairPassword() const { return !m_strChairPwd.isEmpty(); }
  // After a successful re-login: the meeting's state again.
  void OnReconnectOK();

  // --- desktop sharing, remote control and assistance (MainFrameScreenShare.cpp)
  void RequestControl(WORD user, BYTE value);
  void SendControlResponse(WORD user, BYTE status);
  void ResponseControl(int accept);
  // Gives up the control of the partner's screen this client controls.
  void GiveUpScreenControl();
  // Asks the sharer whose screen I view for control of it (1), or withdraws
  // the unanswered ask (0).
  void AskScreenControl(WORD sharer, BYTE value);
  // An ask counts only while I still view that sharer (a lost connection ends
  // the viewing without any answer).
  bool IsAskingScreenControl() const {
    return m_wScreenAskID != 0 && m_bScreenBroadcast == 2 && (m_wScreenAskID & ~7) == (m_wScreenViewID & ~7);
  }
  // Gives back the control of the shared screen I view that its sharer granted.
  void GiveUpSharedScreenControl();
  void SendControlStatus(WORD user, BYTE status);
  void AnswerControlRequest(bool accept, WORD requester);
  int IsControlRequestWithdrawn() const { return m_bRequestWithdrawn; }
  BYTE GetScreenCtrlState() const { return m_byScreenCtrlState; }
  WORD GetScreenViewID() const { return m_wScreenViewID; }
  // The participants the local user let control the screen he shares.
  bool IsScreenControlPeer(WORD userId) const;

  // --- documents chosen in the meeting window (MainFrameDocShare.cpp) --------
  // The document library has no work in progress.
  bool CheckDocIdle() const;
  bool IsDocUploading() const;
  // Server-side conversion is available (known after the document login).
  bool IsDocServerConvert() const;
  // Uploads a local file (and shares it when share is set); nonzero when started.
  int ShareLocalDoc(const QString& path, int share, int upload, int serverConvert);

  // State that the video presentation keeps up to date (video folder).
  kz::views::IMediaManagerService* GetMediaManager() const { return m_pMediaManager; }
  IScreenShareObject* GetScreenShare() const { return m_pScreenShare; }
  void SetScreenStatus(BYTE status) {
    StoreScreenStatus(status);
    // A new share of mine supersedes the end of one the outage interrupted.
    if (status == 1) {
      m_shareEndOwed.clear();
      m_bShareEndUntold = true;
    }
  }
  // My share was announced and its viewers have not yet been told its end
  // (a notice may have turned the state off while the share ran on); taken once.
  bool TakeShareEndUntold() { return std::exchange(m_bShareEndUntold, false); }
  // The sharer the room's share record names; 0: nobody.
  WORD GetRoomScreenSharer() const;
  void SetMediaShareState(BYTE state) { m_byMediaShare = state; }
  int GetMonitorPos() const { return m_nMonitorPos; }
  void SetMonitorPos(int pos) { m_nMonitorPos = pos; }
  void SetSyncEnabled(int on) { m_bSyncEnabled = on; }
  void SetSyncPending(int on) { m_bSyncPending = on; }

  // Layout records (local encoding except m_syncSentWire).
  ST_SYNC_LAYOUT& SyncCur() { return m_syncCur; }
  const ST_SYNC_LAYOUT& SyncRecv() const { return m_syncRecv; }
  const ST_SYNC_LAYOUT& SyncSent() const { return m_syncSent; }
  const ST_SYNC_LAYOUT& SyncSentWire() const { return m_syncSentWire; }

  // --- notices ---------------------------------------------------------------
  void ShowSysMsg(const QString& text);
  void ShowUserSysMsg(const QString& format, WORD id);
  // "A name(id) B" from texts a and b, the name shortened as notices show it.
  QString UserNotice(UINT textA, UINT textB, WORD id, UINT textC = 0) const;
  // Shows that notice; nothing when the participant's name is not found.
  void ShowUserNotice(UINT textA, UINT textB, WORD id, UINT textC = 0);
  static QString ShortenName(const QString& name);

  // --- video functions that lie with the video presentation -----------------
  int AddAudioSource(WORD userId, int recvInfo);
  int RemoveAudioSource(WORD userId);
  void CloseUnbroadcastVideos();
  void CloseVideoInLayout(WORD mediaId);
  int MediaVideoRecv(WORD mediaId, int recvParam);
  void RecvVideoToLayout(WORD mediaId);
  int StopMediaVideo(WORD mediaId, int unused, BYTE sync);
  void StopScreenShare();
  void StopVideoPaging();
  void AddUserReceivers(ST_USER_ITEM_DEPT* user, std::shared_ptr<ST_USER_PRIVATEDATA> myPrivate);
  void SyncWndLayout(BYTE go);

  // --- ICsHandler ------------------------------------------------------------
  void OnVideoChannel(WORD mediaId, WORD error, int stream) override;
  void HandleBroadcastVideo(WORD mediaId, int error, BYTE on, int stream) override;
  void OnUserAudioStatus(WORD userId, BYTE newState, BYTE oldState, int stream) override;
  void OnTransmit(WORD toUser, WORD fromUser, WORD code, const BYTE* data, WORD length) override;
  void OnRoomPrivateData(WORD offset, WORD length, const BYTE* data) override;
  void OnServerNotice(int value) override;
  void OnPasswordResult(int result) override;
  void OnRoomState(int state) override;
  void OnKicked(WORD reason, int value) override;
  void OnRoomUpdate(std::uintptr_t) override {}
  void OnConfModeChanged(BYTE mode) override;
  void OnRoomTip() override;
  void OnRoomResult(int value) override;
  void OnRecordResult(int result) override;
  // Added behind the library's operations.
  virtual void ShowMediaInWnd(WORD mediaId, int unused, int param, kz::views::IVideoTileView* window);
  virtual int OnControlApplication(int remoteUserId, int lParam);

  // --- IUserHandler ----------------------------------------------------------
  void OnUserJoin(ST_USER_ITEM_DEPT* user) override;
  void OnUserLeave(WORD userId, int deptId, BYTE reason) override;
  void OnUserMedia(ST_USER_ITEM_DEPT* user) override;
  void HandleLeadingStatus(WORD userId, BYTE newState, BYTE oldState) override;
  void OnUserRight(WORD userId, int deptId, BYTE role) override;
  // A role event that repeats the participant's role (the answer to a refused
  // administrator password): no notice, no tip.
  void OnRoleUnchanged(WORD userId, BYTE role);

  void HandleSpeakState(WORD userId, BYTE newState, BYTE oldState, int param);
  void HandleGroupSpeakState(WORD userId, BYTE newState, int param);

  // --- IJVDataHandleMsg / IFileListMsgResult -------------------------------------
  void OnWbMsgResult(int value, int unused) override;
  int GetMainShowCmd() override;
  void OnShowToolBox(BYTE show) override;
  void OnToolBoxState(WORD state) override;
  void OnDocNotify(int type, int kind, int value) override;
  void OnDocReady(const void* docId32) override;
  void OnDocMessage(int code, const QString& msg, int msgStat) override;
  void OnFileListResult(int value, int unused) override;
  void UpdateDocToolBox(bool show);
  void SetDocToolState(WORD state);
  void OnDocEvent(WORD type, int kind, int value);
  // Logged in to the document server again, the room having openViews open.
  void RestoreDataLayout(int openViews);

  // --- IMediaHandler -----------------------------------------------------------
  void OnMediaServerConnected(int value) override;
  void OnStreamServerConnected(int value) override;
  void OnMediaNotice2(int kind, int value) override;
  void OnVideoControlState(WORD mediaId, BYTE value) override;
  void OnMediaNotice4(int kind, int value) override;
  void OnMediaNotice5(int value) override;
  void OnMediaNotice6(int value) override;
  void OnMediaNotice7(int value) override;

  // --- IRemoteControlHandler -------------------------------------------------------
  void OnScreenLogin(int value) override;
  void OnScreenShareState(int nStatus) override;
  void OnScreenSendRequest(int nStatus) override;
  int OnScreenReceiverMsg(int wParam, int unused) override;
  int OnScreenSenderMsg(int wParam, int unused) override;

  // --- room events, media sharing, layout, network messages -----------------------
  void OnMeetingSound(const BYTE* data, WORD length);
  int StartMediaShare();
  void StopMediaShare();
  void OnMediaCommand(WORD sender, const BYTE* data, WORD length);
  static void LayoutToSyncRecord(const ST_SYNC_LAYOUT* source, ST_SYNC_LAYOUT* target);
  static void SyncRecordToLayout(const ST_SYNC_LAYOUT* source, ST_SYNC_LAYOUT* target);
  void ApplySyncLayout(const BYTE* data, WORD length, int local);
  void ResyncLayout(int local);
  // As presenter: my last layout to a participant who just entered.
  void SendLayoutTo(WORD userId);
  // After an outage that interrupted my desktop share: its end to this
  // participant when he viewed it and has not been told yet.
  void AnnounceShareEndTo(const ST_USER_ITEM_DEPT* user);
  void ApplySyncCells(int local);
  void ApplySyncCell(int tile, WORD oldId, WORD newId, int local);
  void SendCameraControl(WORD mediaId, int command);
  void ResetAVServerIp();
  void SuspendVideoRecv(int pause, int unused);
  int HasEnlargedVideo();
  virtual void OnNetMsg(WPARAM code, LPARAM value);

  // Voice groups and push-to-talk (MainFrameVoiceGroup.cpp).
  int CountVoiceGroupMembers(DWORD groupId) const;
  void LeaveVoiceGroup();
  void SetSpeakerStream(WORD userId, int stream);
  // Puts a participant into a group: floor taken, ids published, the
  // participant told, floor given.
  void JoinVoiceGroup(WORD userId, DWORD groupId);
  // Takes every member of a group out.
  void DismissVoiceGroup(DWORD groupId);
  // Tells a member to leave his group (myself: I leave at once).
  void SendVoiceGroupLeave(WORD userId);
  // Adds (removes) the voices of the speaking or talking members of a group.
  void AddGroupAudio(DWORD groupId);
  void RemoveGroupAudio(DWORD groupId);
  // My floor and my audio as before the group, after leaving it.
  void RestoreAfterGroup();
  // The peer commands of the groups and of push-to-talk.
  void OnVoiceGroupJoined();
  void OnVoiceGroupLeave();
  void OnVoiceGroupUpdate(const BYTE* data, WORD length);
  // A participant's data (his voice group among it) changed at the service.
  void OnUserPrivateData(WORD userId);
  void OnTalkState(WORD sender, const BYTE* data, WORD length);

 protected:
  void OnTimer(UINT id) override;
  // One pass of the receive pump: the receive timer's first turn, then the
  // queue's wake-ups.
  void PumpCsData();

 private:
  std::shared_ptr<ST_USER_PRIVATEDATA> MyGroupData() const;
  void RefreshChatGroupDlg();
  // After a reconnection: my voice group, which the new session does not know, has ended.
  void VoiceGroupAfterReconnect();
  void MarkSpeakState(WORD userId);
  void ApplyGroupAudio(DWORD groupId, bool add);
  // Every layout record back to its empty state.
  void ResetSyncLayouts();
  // Whether the sender of a peer command may give it; logs a refusal.
  bool IsSenderEntitled(WORD code, WORD sender, WORD length) const;
  void HandleDismiss(WORD sender);
  void LoginDataServerContinue();
  void OnAvServerList(LPARAM result, std::any& payload);
  void OnDocMsgPosted(WPARAM wParam, LPARAM lParam, std::any& payload);
  void ShowSysMsgAndTip(const QString& text);
  void ComposeNotice(const QString& text) { m_strNotice = text; }
  void SendLastLayoutOnLeave();
  // Desktop sharing (MainFrameScreenShare.cpp).
  void OnScreenPeerCommand(WORD code, WORD sender, const BYTE* data, WORD length);
  bool IsScreenCommandFromEntitled(WORD code, WORD sender, const BYTE* data, WORD length) const;
  void OnScreenNetMsg(WPARAM code, LPARAM value);
  void WindDownScreenControl();
  void OnScreenCommand(WORD sender, const BYTE* data);
  void OnAskScreenControl(WORD sender, BYTE value);
  void OnControlStatus(WORD sender, BYTE status);
  void OnRequestControlCmd(WORD sender, BYTE value);
  void OnControlResponse(WORD sender, const BYTE* data);
  void ResumeSharedScreen(int channel);
  void AllowScreenControl(WORD userId, bool allow);
  void RevokeScreenControl(WORD userId);
  QString ScreenPeerName(WORD sender) const;
  void ScreenPeerLeft(WORD userId);
  void RefreshRemoteControlButton();
  void ScreenTip(const QString& text);
  void SetScreenViewerControl(int on);
  QString RecordCodeText(int code, bool fromRoomData) const;

  kz::views::IMainWindowView* m_pMainWnd = nullptr;
  kz::views::IMediaManagerService* m_pMediaManager = nullptr;
  kz::views::IControllerVideoView* m_pVideo = nullptr;
  kz::views::IDocManagerView* m_pDocManager = nullptr;
  IScreenShareObject* m_pScreenShare = nullptr;
  DsFactory m_dsCreate = nullptr;
  DsRelease m_dsRelease = nullptr;

  int m_bExit = 0;
  // The meeting was dismissed: its notice is up and the meeting ends with it.
  bool m_bDismissed = false;
  WORD m_wLeaderID = 0;
  WORD m_wLastLeaderID = 0;
  int m_bReconnecting = 0;
  // After the receive timer's first turn the queue's wake-ups alone run the
  // pump (until StopWork or a lost connection).
  bool m_bPumpWanted = false;
  int m_bMediaConnected = 0;
  int m_bStreamReady = 0;
  int m_nStreamNotice = -1;  // the last stream outcome shown (-1: none yet)
  int m_nMediaFailCount = 0;
  int m_nLoginType = 0;
  QString m_szLoginName;
  QString m_szLoginPwd;
  bool m_bPwdIsDigest = false;
  int m_nConfID = 0;
  WORD m_wScreenViewID = 0;  // user whose shared screen I view
  WORD m_wScreenAskID = 0;   // sharer I asked for control of his screen, until he answers
  int m_bOwnControlRequest = 0;
  int m_bRequestWithdrawn = 0;
  BYTE m_byScreenCtrlState = 0;         // 1 take-back notice received, 2 I control the shared screen
  std::set<WORD> m_screenControlPeers;  // peers I let control my shared screen
  BYTE m_byMediaShare = 0;
  int m_nMonitorPos = 0;
  ST_SERVER_ITEM m_serverItem{};
  XConfManager* m_pConfManager = nullptr;
  QString m_strNotice;
  int m_MyMediaState[2] = {};
  BYTE m_MyMediaBytes[4] = {};
  int m_bLeaderHeld = 0;
  int m_bFloorHeld = 0;
  // My hand was up (floor asked for, not yet granted) when the connection was lost.
  int m_bHandRaised = 0;
  // The reconnection has asked for the floor again: the room's entry request
  // must not ask a second time (asking toggles, a second request takes it back).
  int m_bFloorAsked = 0;
  // My voice group when the connection was lost; the new session knows none.
  DWORD m_dwGroupAtLoss = 0;
  // Every change of the screen status goes through here: a share holds the
  // full-screen state, and the full-screen bar's check sleeps while it does.
  void StoreScreenStatus(BYTE status);
  BYTE m_bScreenBroadcast = 0;
  int m_bShareInterrupted = 0;
  // The participants (by name: a restarted service numbers everybody afresh)
  // who viewed my desktop share when the connection was lost and have not yet
  // been told that it ended; each is told once, when both of us are back.
  std::vector<std::u16string> m_shareEndOwed;
  std::chrono::steady_clock::time_point m_shareEndOwedUntil;  // they lapse then
  bool m_bShareEndUntold = false;
  BYTE m_bRemoteControl = 0;
  WORD m_wRemoteControlID = 0;
  // The administrator password that made me administrator in this meeting,
  // applied again after a reconnection; memory only, never logged or stored.
  QString m_strChairPwd;
  int m_bSyncEnabled = 1;
  WORD m_wMediaSharerID = 0;
  std::atomic<bool> m_bAvLookupRunning{false};
  std::thread m_avLookup;

  ST_SYNC_LAYOUT m_syncCur{};
  ST_SYNC_LAYOUT m_syncRecv{};
  ST_SYNC_LAYOUT m_syncBuild{};
  ST_SYNC_LAYOUT m_syncSent{};
  ST_SYNC_LAYOUT m_syncSentWire{};
  int m_bSyncPending = 0;
  // The layout I had sent as presenter when the connection was lost, and the
  // names of its cells' participants: a restarted service numbers everybody
  // afresh, so the old media ids name nobody by themselves afterwards.
  ST_SYNC_LAYOUT m_syncKept{};
  std::array<std::u16string, kz::conf::kSyncAppliedCells> m_keptOwners;
  // My data layout (as presenter) when the connection was lost, and the
  // whiteboards it showed.
  struct DataLayoutAtLoss {
    bool kept = false;
    BYTE productType = 0;
    BYTE bySubMode = 0;
    int whiteboards = 0;
  } m_dataLayoutAtLoss;
  int m_bRestoreBroadcasts = 0;
  int m_bKeptWaitChannels = 0;  // kept cells wait for their participants' cameras
  WORD m_wFirstCameraSent = 0;  // already asked for by BroadcastFirstCamera

  CUserOrderList m_userOrder;
};
