/*
 * Drives one meeting for the client: it signs in to the conference server, then to the media,
 * document and screen servers, and passes events and commands between XConfManager and the views.
 * LoginCS works from the stored login and server details; StartWork then clears the per-meeting
 * state, registers the handlers and starts two timers. One timer makes the first receive pass,
 * after which posted wake-ups keep PumpCsData going. The other runs LoginDataServer and, after a
 * pause, LoginDataServerContinue. StopWork undoes this, ending with the server logouts. The
 * window, document, media and video objects may be absent, so most paths test the pointer first.
 */
#include "conference/MainFrame.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>
#include <vector>

#include "Common/AppInfo.h"
#include "Common/ConfigManger.h"
#include "Common/MD5.h"
#include "Common/StringConvert.h"
#include "components/media/MediaControl.h"
#include "conference/ConfManager.h"
#include "conference/MainFrameCommon.h"
#include "conference/PeerCommands.h"
#include "platform/core/Log.h"
#include "views/AppShellViews.h"
#include "views/ChatShareViews.h"
#include "views/DocumentViews.h"
#include "views/IMediaManagerService.h"
#include "views/ParticipantViews.h"
#include "views/RoomControlViews.h"
#include "views/SettingsViews.h"
#include "views/VideoViews.h"

// Set by LoginDocServer from my account number; it stays false until a document login has been
// tried.
bool g_bAccountUser = false;

using namespace kz::conf::frame;

// =============================================================================
// Construction and wiring
// =============================================================================

XMainFrame::XMainFrame(ICsManager* csManager) {
  // The manager comes first because the wake-up set at the end of the constructor is stored in it.
  m_pConfManager = new XConfManager(csManager);
  m_pConfManager->SetOwner(this);
  ResetSyncLayouts();
  OnMessage(WM_NETMSG, [this](WPARAM wp, LPARAM lp) -> LRESULT {
    OnNetMsg(wp, lp);
    return 0;
  });
  OnMessage(WM_DOCMSG, [this](WPARAM wp, LPARAM lp, std::any& payload) -> LRESULT {
    OnDocMsgPosted(wp, lp, payload);
    return 0;
  });
  OnMessage(WM_AVSERVER_LIST, [this](WPARAM, LPARAM lp, std::any& payload) -> LRESULT {
    OnAvServerList(lp, payload);
    return 0;
  });
  // Events are handled as soon as they arrive, not at a timer turn. The pump
  // is wanted from the receive timer's first turn on (not during a pump,
  // after a connection loss or after StopWork); a wake-up outside that is
  // dropped, and the first turn takes what came before it.
  OnMessage(WM_CSDATA_READY, [this](WPARAM, LPARAM) -> LRESULT {
    if (m_bPumpWanted || IsTimerActive(TIMER_RECV_DATA)) PumpCsData();
    return 0;
  });
  const HWND32 self = GetSafeHwnd();
  // The wake-up runs on the network thread, so it captures a copy of the window handle and only
  // posts a message. The queue itself is drained on the thread that handles WM_CSDATA_READY.
  m_pConfManager->SetPumpWake([self] { kz::PostMessage(self, WM_CSDATA_READY); });
}

XMainFrame::~XMainFrame() {
  // The wake-up is removed before anything is torn down, so that no new message is posted for this
  // window. The lookup thread is joined before the manager is deleted, so it has ended by the time
  // the manager goes.
  m_pConfManager->SetPumpWake({});
  KillTimer(TIMER_RECV_DATA);
  KillTimer(TIMER_LOGIN_DATASERVER);
  KillTimer(TIMER_LOGIN_DATASERVER_2);
  if (m_avLookup.joinable()) m_avLookup.join();
  delete m_pConfManager;
  m_pConfManager = nullptr;
  LOG_DEBUG("XMainFrame::~XMainFrame 析构");
}

void XMainFrame::ResetSyncLayouts() {
  kz::conf::ResetSyncLayout(m_syncCur);
  kz::conf::ResetSyncLayout(m_syncRecv);
  kz::conf::ResetSyncLayout(m_syncBuild);
  kz::conf::ResetSyncLayout(m_syncSent);
  // Takes the record reset a few lines above, so the copy of the last sent wire form starts from
  // the same blank layout.
  m_syncSentWire = m_syncCur;
}

// Passing null only detaches the document view. The file list is connected here only if the main
// window already exists, and it gets the current m_nConfID, so both should be set before this
// call.
void XMainFrame::CreateDocManager(kz::views::IDocManagerView* doc, bool force) {
  m_pDocManager = doc;
  if (doc == nullptr) return;
  doc->SetDataHandler(this);
  SetDocLeadMode(IsLeader(), force);
  if (m_pMainWnd != nullptr && m_pMainWnd->GetFileList() != nullptr) {
    m_pMainWnd->GetFileList()->SetResultHandler(this);
    m_pMainWnd->GetFileList()->SetFileListApi(doc->GetFileListApi(), m_nConfID);
  }
}

void XMainFrame::SetVideoCycle(kz::views::IVideoCycleView* cycle) {
  if (m_pConfManager != nullptr) m_pConfManager->SetVideoCycle(cycle);
}

// =============================================================================
// Meeting operations
// =============================================================================

void XMainFrame::SetLoginInfo(const QString& name, const QString& password, int loginType,
                              bool passwordIsDigest) {
  // The cut counts UTF-16 units, not bytes. A name of 40 Chinese characters passes here unchanged
  // but takes 80 bytes in GBK, so LoginCS shortens it again to fit its 64-byte field.
  m_szLoginName = name.left(63);
  m_szLoginPwd = password;
  m_nLoginType = loginType;
  m_bPwdIsDigest = passwordIsDigest;
}

// Null keeps the previous server. The addresses and ports of all the later logins come from this
// copy, so it has to be filled before LoginCS and StartWork.
void XMainFrame::SetServerInfo(const ST_SERVER_ITEM* item) {
  if (item != nullptr) m_serverItem = *item;
}

// Stores the room number before trying, even if the login then fails, because ReLoginCS and the
// data server logins read it from m_nConfID. Returns -1 without a manager, otherwise the manager's
// result.
int XMainFrame::LoginCS(int confId, WORD* waitTime, BYTE reconnecting) {
  if (waitTime != nullptr) *waitTime = 0;
  m_nConfID = confId;
  if (m_pConfManager == nullptr) return -1;
  CStringConvert conv;
  // The name field keeps its terminator and never ends in half a character.
  char name[64] = {};
  CopyGBK(name, sizeof(name), conv.CStringToGBK(m_szLoginName));
  // The whole password goes to the digest, whatever its length.
  std::string password = conv.CStringToGBK(m_szLoginPwd);
  // The zeroed buffer ends the address with a null even when the field is filled to its last byte.
  // This holds only while the field is shorter than 17 bytes; a longer field needs a larger buffer
  // here.
  char address[17] = {};
  std::memcpy(address, m_serverItem.szCsAddress, sizeof(m_serverItem.szCsAddress));
  const int result =
      m_pConfManager->Login(address, m_serverItem.wCsPort, confId, name, password.c_str(), waitTime,
                            static_cast<BYTE>(m_nLoginType & 0xFF), reconnecting, m_bPwdIsDigest);
  // Overwrites the narrow copy before its memory is released. m_szLoginPwd keeps the password,
  // since ReLoginCS goes through this method again.
  std::fill(password.begin(), password.end(), '\0');
  return result;
}

// Repeats the last login with the stored room, name and password and the reconnecting flag set.
// The wait time is not handed on; the caller gets only the result.
int XMainFrame::ReLoginCS() {
  WORD wait = 0;
  return LoginCS(m_nConfID, &wait, 1);
}

// The refusal lasts until it is lifted, so a caller that passed true must pass false before the
// next LoginCS can succeed.
void XMainFrame::AbortLoginCS(bool aborted) {
  if (m_pConfManager != nullptr) m_pConfManager->AbortLogin(aborted);
}

void XMainFrame::LogoutCS() {
  if (m_pConfManager != nullptr) m_pConfManager->Logout();
}

// A missing manager gives -1, which PumpCsData treats like a lost connection.
int XMainFrame::RecvCSData() {
  if (m_pConfManager == nullptr) return -1;
  return m_pConfManager->PumpMessages();
}

// The timer and the flag are both off while events are handled, so a WM_CSDATA_READY that arrives
// through a nested message loop does not start a second pass inside the first. They stay off after
// a negative result, and wake-ups are then dropped until the receive timer is started again.
void XMainFrame::PumpCsData() {
  KillTimer(TIMER_RECV_DATA);
  m_bPumpWanted = false;
  const int result = RecvCSData();
  if (result < 0 && m_bDismissed) {
    // The service ended the room behind the dismissal: the notice stays its
    // time and then the meeting closes; a reconnection would cover the notice
    // and bring the user back into a dismissed meeting.
    LOG_INFO("conference connection ended after the dismissal: no reconnection");
    return;
  }
  if (result < 0) {
    LOG_WARN("OnTimer recv TIMER_RECV_DATA CS接收返回小于0：%d", result);
    // My part of the connection-lost step; the window does the rest and
    // starts the reconnection.
    if (m_pConfManager != nullptr) {
      // My presenter state and role are reset before the window is told, so that whatever
      // OnConnectionLost asks about me no longer sees the old rights.
      m_pConfManager->SetMyLeadState(0);
      m_pConfManager->SetMyRole(1);
    }
    m_bReconnecting = 1;
    // With the stream marked as not ready, SetMyMediaState goes on storing changes but sends none.
    m_bStreamReady = 0;
    m_nStreamNotice = -1;
    if (m_pMainWnd != nullptr) m_pMainWnd->OnConnectionLost();
    return;
  }
  // The queue wakes the pump when an event arrives into it empty, and each
  // pass empties it: no timer polls it, so a quiet meeting leaves the GUI
  // thread asleep.
  m_bPumpWanted = true;
}

// The two login timers are killed before their step runs, which makes them fire once. Left
// running, they would repeat the logins at every period.
void XMainFrame::OnTimer(UINT id) {
  switch (id) {
    case TIMER_RECV_DATA:
      PumpCsData();
      return;
    case TIMER_LOGIN_DATASERVER:
      KillTimer(TIMER_LOGIN_DATASERVER);
      LoginDataServer();
      return;
    case TIMER_LOGIN_DATASERVER_2:
      KillTimer(TIMER_LOGIN_DATASERVER_2);
      LoginDataServerContinue();
      return;
    default:
      return;
  }
}

// First half of the data server logins. The timer for the second half is set even without a media
// manager, so the document and screen logins still follow.
void XMainFrame::LoginDataServer() {
  LOG_DEBUG("login data server start");
  char address[17] = {};
  std::memcpy(address, m_serverItem.szAvAddress, sizeof(m_serverItem.szAvAddress));
  ShowSysMsg(FormatLangText(442, {NarrowText(address, 16)}));
  if (m_pMediaManager != nullptr) {
    m_pMediaManager->ConnectMediaServer(GetMyUserID(), address, m_serverItem.wAvPort, m_serverItem.nAvValue,
                                        m_nConfID);
  }
  // The media connection gets a second before the other logins; a timer keeps
  // the window responsive meanwhile.
  SetTimer(TIMER_LOGIN_DATASERVER_2, kLoginDataServerPauseMs);
}

void XMainFrame::LoginDataServerContinue() {
  LoginDocServer();
  LoginScreenServer();
  const ST_ROOM_CONFIG* cfg = GetRoomConfig();
  // Asking toggles: only who has neither the floor nor a request asks here.
  const bool asked = std::exchange(m_bFloorAsked, 0) != 0;
  // The entry flags are separate bits: 0x02 asks for the floor and 0x08 broadcasts my camera, so a
  // value of 0x0A does both. m_bFloorAsked is read and cleared in one step above, so an earlier
  // request suppresses the asking for this pass only.
  if (cfg != nullptr && (cfg->byEntryFlags & 0x02) && m_pConfManager != nullptr && !asked &&
      m_pConfManager->GetMySpeakState() == 0) {
    m_pConfManager->ApplySpeak();
  }
  // Needs at least one camera. My user number serves as the media number here because it is the
  // first of the eight numbers that IsMyMediaID accepts as mine.
  if (cfg != nullptr && (cfg->byEntryFlags & 0x08) && m_pMediaManager != nullptr &&
      m_pMediaManager->GetCameraCount() >= 1 && m_pConfManager != nullptr) {
    m_pConfManager->BroadcastVideo(GetMyUserID(), 1);
  }
  LOG_DEBUG("login data server over");
}

// Returns 0 when there is no document manager, and in that case g_bAccountUser keeps its former
// value. Otherwise the result is the one the document manager's login gave.
int XMainFrame::LoginDocServer() {
  if (m_pDocManager == nullptr) return 0;
  const QString address = NarrowText(m_serverItem.szDocAddress, sizeof(m_serverItem.szDocAddress));
  const QString address2 = NarrowText(m_serverItem.szDoc2Address, sizeof(m_serverItem.szDoc2Address));
  const int accountId = GetMyAccountID();
  m_pDocManager->SetMyUserID(GetMyUserID());
  const int result = m_pDocManager->Login(address, m_serverItem.wDocPort, m_nConfID, accountId,
                                          m_serverItem.nDocValue, address2, m_serverItem.wDoc2Port);
  if (m_pMainWnd != nullptr && m_pMainWnd->GetFileList() != nullptr) {
    m_pMainWnd->GetFileList()->SetMyAccountID(accountId);
  }
  // The account number is compared as unsigned, so the sign alone does not decide. 1200 passes and
  // so does 0x80000000, while 0xF0001000 and -1, which becomes 0xFFFFFFFF, do not.
  g_bAccountUser = static_cast<unsigned>(accountId) <= 0xF0000FFFu;
  return result;
}

// The share modes are set from the room configuration even when there is no screen-share object to
// log in. With byShareFlags 0x04 the first mode is off and the second on.
void XMainFrame::LoginScreenServer() {
  if (m_pScreenShare != nullptr) {
    char address[39] = {};
    std::memcpy(address, m_serverItem.szScreenAddress, sizeof(m_serverItem.szScreenAddress));
    // Stays 0 when the play dialog does not exist yet; the login is made all the same.
    HWND32 viewer = 0;
    if (m_pMainWnd != nullptr && m_pMainWnd->GetScreenPlayDlg() != nullptr) {
      viewer = m_pMainWnd->GetScreenPlayDlg()->GetSafeHwnd();
    }
    m_pScreenShare->Login(address, m_serverItem.wScreenPort, GetMyUserID(), m_serverItem.nScreenChannel, this,
                          viewer);
  }
  const ST_ROOM_CONFIG* cfg = GetRoomConfig();
  if (m_pMainWnd != nullptr && m_pMainWnd->GetScreenShareSet() != nullptr && cfg != nullptr) {
    m_pMainWnd->GetScreenShareSet()->EnableShareModes((cfg->byShareFlags & 0x02) != 0,
                                                      (cfg->byShareFlags & 0x04) != 0);
  }
}

void XMainFrame::LogoutServers() {
  LOG_DEBUG("退出媒体服务器");
  if (m_pMediaManager != nullptr) m_pMediaManager->DisconnectMediaServer();
  LOG_DEBUG("退出媒体服务器成功，开始退出文档服务器");
  if (m_pDocManager != nullptr) m_pDocManager->Logout();
  LOG_DEBUG("退出文档服务器成功，开始退出屏幕共享服务器");
  LogoutScreenServer();
}

// Returns early on an unchanged status, so the full-screen dock is told of changes only. StartWork
// can therefore pass 0 without disturbing it when nothing was being shared.
void XMainFrame::StoreScreenStatus(BYTE status) {
  if (m_bScreenBroadcast == status) return;
  m_bScreenBroadcast = status;
  kz::views::IMainWindowView* w = m_pMainWnd;
  if (w != nullptr && w->GetFullDock() != nullptr) w->GetFullDock()->WatchFullScreenEnd();
}

void XMainFrame::LogoutScreenServer() {
  if (m_pScreenShare != nullptr) m_pScreenShare->Logout();
}

// Expects a finished login, because the title, the user count and the chat rights are read from
// the room's records. StartWork resets the layouts beforehand, since the control bar takes its
// mode from m_syncCur.
void XMainFrame::RegisterHandlers() {
  if (m_pConfManager != nullptr) {
    m_pConfManager->SetUserHandler(this);
    m_pConfManager->SetCsHandler(this);
  }
  kz::views::IMainWindowView* w = m_pMainWnd;
  if (w != nullptr && m_pConfManager != nullptr) {
    if (kz::views::IControlBarView* bar = w->GetControlBar()) {
      bar->SetRoomTitle(NarrowText(m_pConfManager->GetRoomName(), 65), GetRoomID());
      // The display kind (video, data, mixed), not what the main area shows.
      bar->SetMainMode(m_syncCur.productType);
      bar->StartMeetingClock();
    }
    kz::views::IUserListView* list = w->GetUserList();
    if (list != nullptr) list->SetUserCount(m_pConfManager->GetUserCount());
    if (kz::views::IDeviceDialogView* dev = w->GetDeviceDlg()) dev->SetMyUserID(GetMyUserID());
    if (list != nullptr && list->GetChatDlg() != nullptr) {
      list->GetChatDlg()->UpdateChatTargets(m_pConfManager->GetRoomPrivateData()[ROOMDATA_OFS_CHAT_RIGHTS]);
    }
    if (list != nullptr) {
      list->SetMyUserID(GetMyUserID(), m_pConfManager);
      list->AddDefaultDepartment();
    }
  }
  if (m_pConfManager != nullptr) m_pConfManager->PushRoomDefaultsIfAlone();
}

void XMainFrame::RegisterMediaHandler() {
  if (m_pMediaManager != nullptr) m_pMediaManager->SetMediaHandler(this);
}

// Clears what the previous meeting left behind, then registers the handlers and starts the timers
// last, so the first events and logins meet a clean state. A new per-meeting field should be reset
// here, ahead of RegisterHandlers.
void XMainFrame::StartWork() {
  LOG_DEBUG("start work start");
  m_wLeaderID = 0;
  m_wLastLeaderID = 0;
  m_nMonitorPos = 0;
  m_bRemoteControl = 0;
  m_wRemoteControlID = 0;
  m_wScreenViewID = 0;
  m_wScreenAskID = 0;
  m_bOwnControlRequest = 0;
  m_bRequestWithdrawn = 0;
  m_byScreenCtrlState = 0;
  m_screenControlPeers.clear();
  StoreScreenStatus(0);
  m_byMediaShare = 0;
  m_bLeaderHeld = 0;
  m_bFloorHeld = 0;
  m_bHandRaised = 0;
  m_bFloorAsked = 0;
  m_dwGroupAtLoss = 0;
  m_bRestoreBroadcasts = 0;
  m_bKeptWaitChannels = 0;
  // Settings kept across a lost connection belong to the previous room and must not be written
  // into this one.
  if (m_pConfManager != nullptr) m_pConfManager->ForgetRoomSettings();
  m_bMediaConnected = 0;
  m_bStreamReady = 0;
  m_nStreamNotice = -1;
  m_nMediaFailCount = 0;
  m_bExit = 0;
  // If this stayed set, PumpCsData would take a lost connection in the new meeting for the end of
  // a dismissed one and would not reconnect.
  m_bDismissed = false;
  ResetSyncLayouts();
  m_bSyncPending = 0;
  g_AppInfo.bMeetMonitor = 0;
  RegisterHandlers();
  if (m_pMainWnd != nullptr) m_pMainWnd->LoadUserList();
  // Only the first turn of this timer matters: PumpCsData kills it and, if the pass succeeds,
  // leaves the rest to the wake-ups.
  SetTimer(TIMER_RECV_DATA, kRecvDataPeriodMs);
  SetTimer(TIMER_LOGIN_DATASERVER, kLoginDataServerDelayMs);
  LOG_DEBUG("start work over");
}

// Receiving stops first, so that wake-ups no longer start a pass while the meeting is taken apart.
// Recording, remote control, sharing and polling are wound down before LogoutCS, while the
// conference connection is still there for them.
void XMainFrame::StopWork() {
  KillTimer(TIMER_RECV_DATA);
  m_bPumpWanted = false;
  KillTimer(TIMER_LOGIN_DATASERVER);
  KillTimer(TIMER_LOGIN_DATASERVER_2);
  kz::views::IMainWindowView* w = m_pMainWnd;
  if (w != nullptr && w->GetStatusBar() != nullptr) w->GetStatusBar()->StopRecordIfRunning();
  LOG_DEBUG("录制工作停止成功");
  // Remote control and assistance are wound down with the screen-share work.
  WindDownScreenControl();
  LOG_DEBUG("桌面共享远程协助停止成功");
  StopScreenShare();
  m_shareEndOwed.clear();
  if (w != nullptr) w->StopMediaPlay();
  LOG_DEBUG("停止广播视频和媒体视频成功");
  GetVideoCycle()->StopCycle(true);
  if (w != nullptr && w->GetLayoutManager() != nullptr && w->GetLayoutManager()->IsCycling()) {
    w->GetLayoutManager()->StopCycleInAllWnds();
  }
  LOG_DEBUG("停止轮询成功");
  LogoutCS();
  if (w != nullptr && w->GetLayoutManager() != nullptr) w->GetLayoutManager()->CloseAllVideos();
  LOG_DEBUG("退出CS，停止接收所有视频");
  LogoutServers();
  m_userOrder.Clear();
  // The empty string forgets both the kept chair password and the one remembered by the manager.
  KeepChairPassword(QString());
}

// The new value is copied before ForgetAdminPassword runs, because a caller may pass the reference
// returned by AppliedAdminPassword, which that call clears. For the same reason m_strChairPwd
// itself must not be passed: fill would zero it before the copy.
void XMainFrame::KeepChairPassword(const QString& password) {
  m_strChairPwd.fill(QChar(0));
  m_strChairPwd = password;
  if (m_pConfManager != nullptr) m_pConfManager->ForgetAdminPassword();
}

void XMainFrame::SetDocLeadMode(bool presenter, bool force) {
  if (m_pDocManager != nullptr) {
    // When forced, the presenter state is already set while SetFollowLead runs; without force,
    // SetFollowLead still meets the previous state. SetLeader follows in both cases, so the end
    // state is the same.
    if (presenter && force) m_pDocManager->SetLeader(true);
    // Hands the follow setting back unchanged; only the presenter argument is new.
    m_pDocManager->SetFollowLead(m_pDocManager->GetFollowLead(), presenter);
    m_pDocManager->SetLeader(presenter);
  }
  if (m_pMainWnd == nullptr) return;
  if (kz::views::IToolBoxView* tools = m_pMainWnd->GetToolBoxDlg()) tools->SetLeadMode(presenter);
  if (kz::views::IDocFrameView* frame = m_pMainWnd->GetDocFrameDlg()) frame->SetLeadMode(presenter);
  if (kz::views::IControlBarView* bar = m_pMainWnd->GetControlBar()) {
    if (bar->GetDocPageTab() != nullptr) bar->GetDocPageTab()->SetLeadMode(presenter);
  }
}

void XMainFrame::RefreshDocLeadMode() {
  // Read once, so the file list, the document view and the tools all get the same answer.
  const bool presenter = IsLeader();
  if (m_pMainWnd != nullptr && m_pMainWnd->GetFileList() != nullptr) {
    m_pMainWnd->GetFileList()->SetEditRight(presenter ? 1 : 0);
    m_pMainWnd->GetFileList()->UpdateLeaderState(presenter, false);
  }
  if (m_pDocManager != nullptr) m_pDocManager->SetOperable(presenter ? 1 : 0);
  SetDocLeadMode(presenter, false);
}

// =============================================================================
// Accessors
// =============================================================================

IUserManager* XMainFrame::GetUserManager() const {
  return m_pConfManager != nullptr ? m_pConfManager->GetUserManager() : nullptr;
}
const ST_ROOM_CONFIG* XMainFrame::GetRoomConfig() const {
  return m_pConfManager != nullptr ? m_pConfManager->GetRoomConfig() : nullptr;
}
kz::views::IVideoCycleView* XMainFrame::GetVideoCycle() const {
  return m_pConfManager->GetVideoCycle();
}
WORD XMainFrame::GetMyUserID() const {
  return m_pConfManager != nullptr ? m_pConfManager->GetMyUserID() : 0;
}
int XMainFrame::GetMyAccountID() const {
  return m_pConfManager != nullptr ? m_pConfManager->GetMyAccountID() : 0;
}
int XMainFrame::GetRoomID() const {
  return m_pConfManager != nullptr ? m_pConfManager->GetRoomID() : 0;
}

std::shared_ptr<ST_USER_ITEM_DEPT> XMainFrame::GetUserItem(WORD userId) const {
  if (m_pConfManager == nullptr) return {};
  return m_pConfManager->GetUserItem(userId, 1);
}

// The key is the department number plus 10, so department 3 gives 13 and department 0 gives 10. An
// unknown participant gives 0, which no department numbered from 0 up can produce.
int XMainFrame::GetUserDeptKey(WORD mediaId) const {
  auto user = GetUserItem(UserOf(mediaId));
  return user ? user->nDeptID + 10 : 0;
}

// Eight numbers in a row belong to me: with user number 1000 these are 1000 to 1007, and 1008 is
// someone else's. The sum is computed as int, so it does not wrap for a user number close to
// 65535.
bool XMainFrame::IsMyMediaID(WORD mediaId) const {
  const WORD myId = GetMyUserID();
  return mediaId >= myId && mediaId < myId + 8;
}

bool XMainFrame::IsLeader() const {
  return m_pConfManager != nullptr && m_pConfManager->IsLeader();
}
bool XMainFrame::IsAdmin() const {
  return m_pConfManager != nullptr && m_pConfManager->IsAdmin();
}
bool XMainFrame::IsLeaderOrAdmin() const {
  return IsLeader() || IsAdmin();
}

// Returns 1 for a recording on the server, 2 for a local one and 0 for none. In server mode the
// answer is final, and a local recording is not looked at.
int XMainFrame::GetRecordState() const {
  if (g_bServerRecord) return m_pConfManager != nullptr && m_pConfManager->IsOnlineRecording() ? 1 : 0;
  if (m_pMainWnd != nullptr && m_pMainWnd->GetStatusBar() != nullptr &&
      m_pMainWnd->GetStatusBar()->IsLocalRecording()) {
    return 2;
  }
  return 0;
}

bool XMainFrame::IsRecordAllowed() const {
  return m_pConfManager != nullptr && m_pConfManager->IsRecordAllowed();
}
void XMainFrame::SetRecordAllowed(BYTE value) {
  if (m_pConfManager != nullptr) m_pConfManager->SetRecordAllowed(value);
}
BYTE XMainFrame::IsConfLocked() const {
  return m_pConfManager != nullptr ? m_pConfManager->IsConfLocked() : 0;
}

// Copies the whole field and adds no terminator, so the buffer must hold at least
// sizeof(szAvAddress) bytes and the caller must see to the ending null.
void XMainFrame::GetAVServerIP(char* buffer) const {
  if (buffer == nullptr) return;
  std::memcpy(buffer, m_serverItem.szAvAddress, sizeof(m_serverItem.szAvAddress));
}

void* XMainFrame::GetDocView() const {
  return m_pDocManager != nullptr ? m_pDocManager->GetDocView() : nullptr;
}

bool XMainFrame::FindUserByName(const QString& name) const {
  if (name.isEmpty() || m_pMainWnd == nullptr || m_pMainWnd->GetUserTree() == nullptr) return false;
  return m_pMainWnd->GetUserTree()->FindUserByName(name);
}

void XMainFrame::CloseTestVideo() {
  if (m_pMainWnd == nullptr) return;
  if (kz::views::IVideoTileView* extra = m_pMainWnd->GetExtraVideo()) {
    if (m_pMainWnd->GetUserTree() != nullptr)
      m_pMainWnd->GetUserTree()->RefreshMediaItem(extra->GetMediaID());
  }
  // The device test's preview is the place my camera shows outside the layout.
  if (kz::views::IDeviceTestView* test = m_pMainWnd->GetDeviceTest()) test->ClosePreview();
}

// Closes only the preview of this one video, whereas CloseTestVideo does not ask which one is
// showing. Number 0 stands for no video and is ignored, as in StopMediaVideo.
void XMainFrame::CloseTestVideoOf(WORD mediaId) {
  if (m_pMainWnd == nullptr || mediaId == 0) return;
  if (kz::views::IVideoTileView* extra = m_pMainWnd->GetExtraVideo()) {
    if (extra->GetMediaID() == mediaId) {
      // The video moves to the layout: the floating tile would keep its last
      // picture while the renderer paints into the layout's tile.
      if (m_pConfManager != nullptr) m_pConfManager->ShowVideoInWnd(mediaId, 0, extra);
      if (m_pMainWnd->GetUserTree() != nullptr) m_pMainWnd->GetUserTree()->RefreshMediaItem(mediaId);
    }
  }
  if (kz::views::IDeviceTestView* test = m_pMainWnd->GetDeviceTest()) test->ClosePreviewOf(mediaId);
}

// A value of -1 or 255 leaves the stored one as it is, so (-1, 0, 255, 1, -1, -1) changes only
// audio and v4. This covers videoMask as well: 255 is read as unchanged, not as a mask with eight
// bits set.
void XMainFrame::SetMyMediaState(int videoMask, int audio, int cams, int v4, int devices, int v6) {
  if (videoMask != -1 && videoMask != 255) m_MyMediaState[0] = videoMask;
  if (audio != -1 && audio != 255) m_MyMediaState[1] = audio;
  const int bytes[4] = {cams, v4, devices, v6};
  for (int i = 0; i < 4; ++i) {
    if (bytes[i] != -1 && bytes[i] != 255) m_MyMediaBytes[i] = static_cast<BYTE>(bytes[i]);
  }
  // All six stored values go out together, including those this call left alone. What was set
  // before the stream became ready is sent with the first call after that.
  if (m_pConfManager != nullptr && m_bStreamReady) {
    m_pConfManager->SendMediaState(m_MyMediaState[0], m_MyMediaState[1], m_MyMediaBytes[0], m_MyMediaBytes[1],
                                   m_MyMediaBytes[2], m_MyMediaBytes[3]);
  }
}

// =============================================================================
// Notices
// =============================================================================

void XMainFrame::ShowSysMsg(const QString& text) {
  // Without a chat panel the message is dropped, not kept for later.
  if (m_pMainWnd == nullptr) return;
  kz::views::IUserListView* list = m_pMainWnd->GetUserList();
  if (list == nullptr || list->GetChatDlg() == nullptr) return;
  list->GetChatDlg()->AddSystemMsg(text);
}

void XMainFrame::ShowSysMsgAndTip(const QString& text) {
  ShowSysMsg(text);
  if (m_pMainWnd != nullptr) m_pMainWnd->ShowTips(text);
}

// Names of up to 15 UTF-16 units stay whole. A longer one becomes its first ten, three dots and
// its last five, 18 in all, so a name of 20 loses the five in the middle.
QString XMainFrame::ShortenName(const QString& name) {
  if (name.size() <= 15) return name;
  return name.left(10) + "..." + name.right(5);
}

// Builds "A Name(1000) B:C" for id 1000, where A, B and C are the language texts; textC 0 leaves
// out the colon and C. It does not check that the participant is known, which ShowUserNotice does
// before calling it.
QString XMainFrame::UserNotice(UINT textA, UINT textB, WORD id, UINT textC) const {
  const QString name = m_pConfManager != nullptr ? m_pConfManager->GetUserNameOfMedia(id) : QString();
  QString text =
      GetLangText(textA) + " " + ShortenName(name) + "(" + QString::number(id) + ") " + GetLangText(textB);
  if (textC != 0) text += ":" + GetLangText(textC);
  return text;
}

void XMainFrame::ShowUserNotice(UINT textA, UINT textB, WORD id, UINT textC) {
  // Like every participant notice: nothing for a participant the library does not know.
  if (m_pConfManager == nullptr || m_pConfManager->GetUserNameOfMedia(id).isEmpty()) return;
  ShowSysMsg(UserNotice(textA, textB, id, textC));
}

// The format receives the shortened name first and the number second. An unknown participant
// produces no message.
void XMainFrame::ShowUserSysMsg(const QString& format, WORD id) {
  if (m_pConfManager == nullptr) return;
  const QString name = m_pConfManager->GetUserNameOfMedia(id);
  if (name.isEmpty()) return;
  m_strNotice = FormatText(format, {ShortenName(name), QString::number(id)});
  ShowSysMsg(m_strNotice);
  m_strNotice.clear();
}

// =============================================================================
// Video functions of the presentation (forwarded)
// =============================================================================

int XMainFrame::AddAudioSource(WORD userId, int recvInfo) {
  // The int results in this group come straight from the video object. Without one they are 0, so
  // a caller cannot tell that case from a 0 the object returned.
  return m_pVideo != nullptr ? m_pVideo->AddAudioSource(userId, recvInfo) : 0;
}
int XMainFrame::RemoveAudioSource(WORD userId) {
  return m_pVideo != nullptr ? m_pVideo->RemoveAudioSource(userId) : 0;
}
void XMainFrame::CloseUnbroadcastVideos() {
  if (m_pVideo != nullptr) m_pVideo->CloseUnbroadcastVideos();
}
void XMainFrame::CloseVideoInLayout(WORD mediaId) {
  if (m_pVideo != nullptr) m_pVideo->CloseVideoInLayout(mediaId);
}
int XMainFrame::MediaVideoRecv(WORD mediaId, int recvParam) {
  return m_pVideo != nullptr ? m_pVideo->MediaVideoRecv(mediaId, recvParam) : 0;
}
void XMainFrame::RecvVideoToLayout(WORD mediaId) {
  if (m_pVideo != nullptr) m_pVideo->RecvVideoToLayout(mediaId);
}
int XMainFrame::StopMediaVideo(WORD mediaId, int unused, BYTE sync) {
  if (mediaId == 0) return 0;
  return m_pVideo != nullptr ? m_pVideo->StopMediaVideo(mediaId, unused, sync) : 0;
}
void XMainFrame::StopScreenShare() {
  if (m_pVideo != nullptr) m_pVideo->StopScreenShare();
}
void XMainFrame::StopVideoPaging() {
  if (m_pVideo != nullptr) m_pVideo->StopVideoPaging();
}
void XMainFrame::AddUserReceivers(ST_USER_ITEM_DEPT* user, std::shared_ptr<ST_USER_PRIVATEDATA> myPrivate) {
  if (m_pVideo != nullptr) m_pVideo->AddUserReceivers(user, std::move(myPrivate));
}

void XMainFrame::SyncWndLayout(BYTE go) {
  if (go == 0 || !IsLeader() || !m_bSyncEnabled || m_pConfManager == nullptr) return;
  m_syncBuild = m_syncCur;
  // The last received layout is cleared even when the comparison below finds nothing to send.
  std::memset(&m_syncRecv, 0, sizeof(m_syncRecv));
  if (m_pMainWnd != nullptr) m_pMainWnd->SaveLayoutMediaIds(&m_syncBuild);
  if (g_AppInfo.bFullScreenStart) m_syncBuild.bFullScreen = 1;
  if (kz::conf::SameRecord(m_syncBuild, m_syncSent)) return;
  // Starts as a full copy, so a field that the conversion does not write still carries the built
  // value.
  ST_SYNC_LAYOUT wire = m_syncBuild;
  LayoutToSyncRecord(&m_syncBuild, &wire);
  LOG_DEBUG("发送同步布局命令SUBCOMMAND_SYNCWNDLAYOUT productType:%d", wire.productType);
  m_pConfManager->Transmit(0, SUBCOMMAND_SYNCWNDLAYOUT, &wire, sizeof(wire));
  // Both forms are kept. m_syncSent has to be the form before conversion, because the next call
  // compares a freshly built record with it; with the converted one, an unchanged layout could
  // look different and be sent again.
  m_syncSent = m_syncBuild;
  m_syncSentWire = wire;
}

// =============================================================================
// Voice groups: what the participant and speaking events need of them
// =============================================================================

int XMainFrame::CountVoiceGroupMembers(DWORD groupId) const {
  // Group 0 means no group. Without this test, everybody outside a group would be counted as one.
  if (groupId == 0 || m_pConfManager == nullptr) return 0;
  int count = 0;
  m_pConfManager->ForEachUser([&](ST_USER_ITEM_DEPT* user) {
    if (user->privateData.dwGroupID == groupId) ++count;
    return true;
  });
  return count;
}

void XMainFrame::SetSpeakerStream(WORD userId, int stream) {
  // The speaker's stream handle stays with the participant record.
  if (m_pConfManager == nullptr) return;
  // The handle is changed in a copy of the record and the whole record is written back, other
  // fields included. The copy therefore has to be taken right before the write, or newer values in
  // it would be replaced by old ones. An unknown participant is skipped.
  auto user = m_pConfManager->GetUserItem(userId, 1);
  if (!user) return;
  ST_USER_ITEM_DEPT copy = *user;
  copy.dwMediaObject = static_cast<DWORD>(stream);
  m_pConfManager->SetUserItem(userId, copy, 1);
}
