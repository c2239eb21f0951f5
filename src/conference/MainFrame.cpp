#include "conference/MainFrame.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "Common/AppInfo.h"
#include "Common/ConfigManger.h"
#include "Common/MD5.h"
#include "Common/StringConvert.h"
#include "components/media/MediaControl.h"
#include "conference/ConfManager.h"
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

bool g_bAccountUser = false;

namespace {

constexpr WORD kChannelBits = 7;
constexpr WORD UserOf(WORD mediaId) {
  return static_cast<WORD>(mediaId & ~kChannelBits);
}
constexpr int SW_HIDE = 0;
constexpr int SW_SHOW = 5;
constexpr int SW_SHOWNOACTIVATE = 4;
constexpr UINT kLeaveMonitorCommand = 1051;

QString NarrowText(const char* text, std::size_t maxBytes) {
  CStringConvert conv;
  return conv.GBKToCString(text, maxBytes);
}

}  // namespace

namespace {
// The receive timer after its first turn (which comes kRecvDataPeriodMs after
// the start of work or a reconnection).
constexpr UINT kRecvFallbackMs = 1000;
}  // namespace

// =============================================================================
// Construction and wiring
// =============================================================================

XMainFrame::XMainFrame(ICsManager* csManager) {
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
  // Events are handled as soon as they arrive, not at the next timer turn.
  // The receive timer runs while the pump is wanted (not during a pump, after
  // a connection loss or after StopWork), so a wake-up outside that is dropped.
  OnMessage(WM_CSDATA_READY, [this](WPARAM, LPARAM) -> LRESULT {
    if (IsTimerActive(TIMER_RECV_DATA)) PumpCsData();
    return 0;
  });
  const HWND32 self = GetSafeHwnd();
  m_pConfManager->SetPumpWake([self] { kz::PostMessage(self, WM_CSDATA_READY); });
}

XMainFrame::~XMainFrame() {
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
  m_syncSentWire = m_syncCur;
}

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
  m_szLoginName = name.left(63);
  m_szLoginPwd = password;
  m_nLoginType = loginType;
  m_bPwdIsDigest = passwordIsDigest;
}

void XMainFrame::SetServerInfo(const ST_SERVER_ITEM* item) {
  if (item != nullptr) m_serverItem = *item;
}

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
  char address[17] = {};
  std::memcpy(address, m_serverItem.szCsAddress, sizeof(m_serverItem.szCsAddress));
  const int result =
      m_pConfManager->Login(address, m_serverItem.wCsPort, confId, name, password.c_str(), waitTime,
                            static_cast<BYTE>(m_nLoginType & 0xFF), reconnecting, m_bPwdIsDigest);
  std::fill(password.begin(), password.end(), '\0');
  return result;
}

int XMainFrame::ReLoginCS() {
  WORD wait = 0;
  return LoginCS(m_nConfID, &wait, 1);
}

void XMainFrame::LogoutCS() {
  if (m_pConfManager != nullptr) m_pConfManager->Logout();
}

int XMainFrame::RecvCSData() {
  if (m_pConfManager == nullptr) return -1;
  return m_pConfManager->PumpMessages();
}

void XMainFrame::PumpCsData() {
  KillTimer(TIMER_RECV_DATA);
  const int result = RecvCSData();
  if (result < 0) {
    LOG_WARN("OnTimer recv TIMER_RECV_DATA CS接收返回小于0：%d", result);
    // My part of the connection-lost step; the window does the rest and
    // starts the reconnection.
    if (m_pConfManager != nullptr) {
      m_pConfManager->SetMyLeadState(0);
      m_pConfManager->SetMyRole(1);
    }
    m_bReconnecting = 1;
    m_bStreamReady = 0;
    if (m_pMainWnd != nullptr) m_pMainWnd->OnConnectionLost();
    return;
  }
  // The queue's wake-up brings every event at once; the timer is only the
  // fallback, and a slow one: a quiet meeting wakes the GUI thread seldom.
  SetTimer(TIMER_RECV_DATA, kRecvFallbackMs);
}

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
  if (cfg != nullptr && (cfg->byEntryFlags & 0x02) && m_pConfManager != nullptr) m_pConfManager->ApplySpeak();
  if (cfg != nullptr && (cfg->byEntryFlags & 0x08) && m_pMediaManager != nullptr &&
      m_pMediaManager->GetCameraCount() >= 1 && m_pConfManager != nullptr) {
    m_pConfManager->BroadcastVideo(GetMyUserID(), 1);
  }
  LOG_DEBUG("login data server over");
}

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
  g_bAccountUser = static_cast<unsigned>(accountId) <= 0xF0000FFFu;
  return result;
}

void XMainFrame::LoginScreenServer() {
  if (m_pScreenShare != nullptr) {
    char address[39] = {};
    std::memcpy(address, m_serverItem.szScreenAddress, sizeof(m_serverItem.szScreenAddress));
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

void XMainFrame::LogoutScreenServer() {
  if (m_pScreenShare != nullptr) m_pScreenShare->Logout();
}

void XMainFrame::RegisterHandlers() {
  if (m_pConfManager != nullptr) {
    m_pConfManager->SetUserHandler(this);
    m_pConfManager->SetCsHandler(this);
  }
  kz::views::IMainWindowView* w = m_pMainWnd;
  if (w != nullptr && m_pConfManager != nullptr) {
    if (kz::views::IControlBarView* bar = w->GetControlBar()) {
      bar->SetRoomTitle(NarrowText(m_pConfManager->GetRoomName(), 65), GetRoomID());
      bar->SetMainMode(w->GetMainMode());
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

void XMainFrame::StartWork() {
  LOG_DEBUG("start work start");
  m_wLeaderID = 0;
  m_wLastLeaderID = 0;
  m_nMonitorPos = 0;
  m_bRemoteControl = 0;
  m_wRemoteControlID = 0;
  m_wScreenViewID = 0;
  m_bOwnControlRequest = 0;
  m_bRequestWithdrawn = 0;
  m_byScreenCtrlState = 0;
  m_screenControlPeers.clear();
  m_bScreenBroadcast = 0;
  m_byMediaShare = 0;
  m_bLeaderHeld = 0;
  m_bFloorHeld = 0;
  m_bRestoreBroadcasts = 0;
  if (m_pConfManager != nullptr) m_pConfManager->ForgetRoomSettings();
  m_bMediaConnected = 0;
  m_bStreamReady = 0;
  m_nMediaFailCount = 0;
  m_bExit = 0;
  ResetSyncLayouts();
  m_bSyncPending = 0;
  g_AppInfo.bMeetMonitor = 0;
  RegisterHandlers();
  if (m_pMainWnd != nullptr) m_pMainWnd->LoadUserList();
  SetTimer(TIMER_RECV_DATA, kRecvDataPeriodMs);
  SetTimer(TIMER_LOGIN_DATASERVER, kLoginDataServerDelayMs);
  LOG_DEBUG("start work over");
}

void XMainFrame::StopWork() {
  KillTimer(TIMER_RECV_DATA);
  KillTimer(TIMER_LOGIN_DATASERVER);
  KillTimer(TIMER_LOGIN_DATASERVER_2);
  kz::views::IMainWindowView* w = m_pMainWnd;
  if (w != nullptr && w->GetStatusBar() != nullptr) w->GetStatusBar()->StopRecordIfRunning();
  LOG_DEBUG("录制工作停止成功");
  // Remote control and assistance are wound down with the screen-share work.
  WindDownScreenControl();
  LOG_DEBUG("桌面共享远程协助停止成功");
  StopScreenShare();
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
  KeepChairPassword(QString());
}

void XMainFrame::KeepChairPassword(const QString& password) {
  m_strChairPwd.fill(QChar(0));
  m_strChairPwd = password;
  if (m_pConfManager != nullptr) m_pConfManager->ForgetAdminPassword();
}

void XMainFrame::SetDocLeadMode(bool presenter, bool force) {
  if (m_pDocManager != nullptr) {
    if (presenter && force) m_pDocManager->SetLeader(true);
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

int XMainFrame::GetUserDeptKey(WORD mediaId) const {
  auto user = GetUserItem(UserOf(mediaId));
  return user ? user->nDeptID + 10 : 0;
}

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
  if (kz::views::IDeviceDialogView* dev = m_pMainWnd->GetDeviceDlg()) {
    if (m_pConfManager != nullptr) m_pConfManager->ShowVideoInWnd(dev->GetPreviewMediaID(), 0, nullptr);
    dev->ShowPreviewPlaceholder();
  }
}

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
  if (kz::views::IDeviceDialogView* dev = m_pMainWnd->GetDeviceDlg()) {
    if (dev->GetPreviewMediaID() == mediaId) {
      if (m_pConfManager != nullptr) m_pConfManager->ShowVideoInWnd(mediaId, 0, nullptr);
      dev->ShowPreviewPlaceholder();
    }
  }
}

void XMainFrame::SetMyMediaState(int videoMask, int audio, int cams, int v4, int devices, int v6) {
  if (videoMask != -1 && videoMask != 255) m_MyMediaState[0] = videoMask;
  if (audio != -1 && audio != 255) m_MyMediaState[1] = audio;
  const int bytes[4] = {cams, v4, devices, v6};
  for (int i = 0; i < 4; ++i) {
    if (bytes[i] != -1 && bytes[i] != 255) m_MyMediaBytes[i] = static_cast<BYTE>(bytes[i]);
  }
  if (m_pConfManager != nullptr && m_bStreamReady) {
    m_pConfManager->SendMediaState(m_MyMediaState[0], m_MyMediaState[1], m_MyMediaBytes[0], m_MyMediaBytes[1],
                                   m_MyMediaBytes[2], m_MyMediaBytes[3]);
  }
}

// =============================================================================
// Notices
// =============================================================================

void XMainFrame::ShowSysMsg(const QString& text) {
  if (m_pMainWnd == nullptr) return;
  kz::views::IUserListView* list = m_pMainWnd->GetUserList();
  if (list == nullptr || list->GetChatDlg() == nullptr) return;
  list->GetChatDlg()->AddSystemMsg(text);
}

void XMainFrame::ShowSysMsgAndTip(const QString& text) {
  ShowSysMsg(text);
  if (m_pMainWnd != nullptr) m_pMainWnd->ShowTips(text);
}

QString XMainFrame::ShortenName(const QString& name) {
  if (name.size() <= 15) return name;
  return name.left(10) + "..." + name.right(5);
}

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
  std::memset(&m_syncRecv, 0, sizeof(m_syncRecv));
  if (m_pMainWnd != nullptr) m_pMainWnd->SaveLayoutMediaIds(&m_syncBuild);
  if (g_AppInfo.bFullScreenStart) m_syncBuild.bFullScreen = 1;
  if (kz::conf::SameRecord(m_syncBuild, m_syncSent)) return;
  ST_SYNC_LAYOUT wire = m_syncBuild;
  LayoutToSyncRecord(&m_syncBuild, &wire);
  LOG_DEBUG("发送同步布局命令SUBCOMMAND_SYNCWNDLAYOUT");
  m_pConfManager->Transmit(0, SUBCOMMAND_SYNCWNDLAYOUT, &wire, sizeof(wire));
  m_syncSent = m_syncBuild;
  m_syncSentWire = wire;
}

// =============================================================================
// Voice groups: what the participant and speaking events need of them
// =============================================================================

int XMainFrame::CountVoiceGroupMembers(DWORD groupId) const {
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
  auto user = m_pConfManager->GetUserItem(userId, 1);
  if (!user) return;
  ST_USER_ITEM_DEPT copy = *user;
  copy.dwMediaObject = static_cast<DWORD>(stream);
  m_pConfManager->SetUserItem(userId, copy, 1);
}

// =============================================================================
// Participant events
// =============================================================================

void XMainFrame::OnUserJoin(ST_USER_ITEM_DEPT* user) {
  if (user == nullptr || m_pMainWnd == nullptr) return;
  kz::views::IUserListView* list = m_pMainWnd->GetUserList();
  if (list == nullptr) return;
  user->nDeptID += 10;
  if (list->AddUser(user) == 0) return;
  GetVideoCycle()->PushBackUser(user->wUserID);
  const QString name = QString::fromUtf16(
      user->szName, static_cast<qsizetype>(std::find(user->szName, user->szName + 32, u'\0') - user->szName));
  LOG_DEBUG("加入会议室%d 用户名%s", user->wUserID, name.toUtf8().constData());
  list->SetUserCount(m_pConfManager->GetUserCount());
  if (m_bLeaderHeld && m_byMediaShare == 1) {
    ST_SUB_MEDIA media{};
    media.byState = 1;
    media.wUserID = GetMyUserID();
    media.nChannel = m_serverItem.nScreenChannel;
    m_pConfManager->Transmit(user->wUserID, SUBCOMMAND_MEDIA, &media, sizeof(media));
  }
  ShowSysMsg(GetLangText(235) + " " + ShortenName(name) + "(" + QString::number(user->wUserID) + ") " +
             GetLangText(238));
}

void XMainFrame::OnUserLeave(WORD userId, int deptId, BYTE /*reason*/) {
  if (m_pConfManager == nullptr) return;
  char16_t nameBuf[64] = {};
  m_pConfManager->GetUserName(userId, nameBuf);
  nameBuf[63] = 0;
  const QString name = QString::fromUtf16(nameBuf);
  LOG_DEBUG("退出会议室%d 用户名%s", userId, name.toUtf8().constData());

  auto his = m_pConfManager->GetUserPrivateData(userId);
  auto mine = m_pConfManager->GetMyPrivateData();
  if (his && mine && his->dwGroupID != 0 && his->dwGroupID == mine->dwGroupID &&
      CountVoiceGroupMembers(his->dwGroupID) == 2) {
    LeaveVoiceGroup();
  }

  kz::views::IMainWindowView* w = m_pMainWnd;
  kz::views::ILayoutManagerView* layout = w != nullptr ? w->GetLayoutManager() : nullptr;
  for (int channel = 7; channel >= 0; --channel) {
    const WORD media = static_cast<WORD>(userId + channel);
    m_userOrder.Remove(media);
    if (w != nullptr && layout != nullptr && w->IsVideoBroadcast(media))
      layout->RemoveAndCompact(media, &m_syncCur);
    StopMediaVideo(media, 1, 1);
    CloseTestVideoOf(media);
  }
  if (w != nullptr && w->GetVoiceIncentive() != nullptr && w->GetVoiceIncentive()->GetSpeakerID() == userId) {
    w->GetVoiceIncentive()->HideSpeaker();
  }
  if (m_pMediaManager != nullptr) m_pMediaManager->StopRecvMedia(userId);
  if (w != nullptr && w->GetUserList() != nullptr) w->GetUserList()->RemoveUser(userId, deptId);

  ScreenPeerLeft(userId);
  if (userId == m_wRemoteControlID && userId != 0) {
    if (m_bRemoteControl == 1) {
      m_bRemoteControl = 0;
      m_wRemoteControlID = 0;
      if (m_pScreenShare != nullptr) {
        m_pScreenShare->StopRecvScreen(1);
        if (w != nullptr) w->SetScreenViewFull(FALSE);
      }
    } else if (m_bRemoteControl == 2) {
      m_wRemoteControlID = 0;
      if (m_pScreenShare != nullptr) m_pScreenShare->StopControlShare();
    } else if (m_bOwnControlRequest) {
      m_bOwnControlRequest = 0;
      m_bRemoteControl = 0;
    }
    if (m_bScreenBroadcast == 2 && m_pScreenShare != nullptr) {
      m_pScreenShare->RecvScreen(m_wLeaderID, m_serverItem.nScreenChannel);
      if (w != nullptr) w->SetScreenViewFull(TRUE);
    }
    if (w != nullptr && w->GetStatusBar() != nullptr) w->GetStatusBar()->UpdateRemoteControlButton();
  }
  if (userId == m_wScreenViewID && m_bScreenBroadcast == 2) {
    if (m_pScreenShare != nullptr) m_pScreenShare->StopRecvScreen(1);
    m_bScreenBroadcast = 0;
  }
  GetVideoCycle()->RemoveUser(userId);
  const int count = m_pConfManager->GetUserCount() - 1;
  if (g_AppInfo.bMeetMonitor && w != nullptr && w->GetControlBar() != nullptr) {
    w->GetControlBar()->RefreshVideoPageTab();
  }
  if (w != nullptr && w->GetUserList() != nullptr) w->GetUserList()->SetUserCount(count);
  m_strNotice =
      GetLangText(202) + " " + ShortenName(name) + "(" + QString::number(userId) + ") " + GetLangText(241);
  ShowSysMsg(m_strNotice);
  m_strNotice.clear();
}

void XMainFrame::OnUserMedia(ST_USER_ITEM_DEPT* user) {
  if (user == nullptr || m_pConfManager == nullptr) return;
  const WORD u = user->wUserID;
  kz::views::IMainWindowView* w = m_pMainWnd;
  kz::views::ILayoutManagerView* layout = w != nullptr ? w->GetLayoutManager() : nullptr;
  kz::views::IUserListView* list = w != nullptr ? w->GetUserList() : nullptr;
  for (int c = 0; c <= 6; ++c) {
    const WORD media = static_cast<WORD>(u + c);
    if ((user->byChannelMask & (1 << c)) == 0) {
      if (w != nullptr && layout != nullptr && w->IsVideoBroadcast(media))
        layout->RemoveAndCompact(media, &m_syncCur);
      m_userOrder.Remove(media);
      StopMediaVideo(media, 1, 0);
      if (list != nullptr) list->SetUserVideoBroadcast(media, false);
    } else {
      m_userOrder.Touch(media);
    }
  }
  GetVideoCycle()->RemoveUser(u);
  GetVideoCycle()->PushBackUser(u);
  if (list != nullptr) list->UpdateUser(user);
  const int channels = std::min<int>(user->byChannelCount, 8);
  if (g_AppInfo.bMeetMonitor) {
    if (w != nullptr && w->GetControlBar() != nullptr) w->GetControlBar()->RefreshVideoPageTab();
    const int limit =
        layout != nullptr ? std::min<int>(layout->GetWndCount(), g_AppInfo.byMaxMonitorVideos) : 0;
    for (int c = 0; c < channels; ++c) {
      if ((user->byChannelMask & (1 << c)) == 0) continue;
      if (layout != nullptr && layout->GetVideoCount() < limit) {
        MediaVideoRecv(static_cast<WORD>(u + c), static_cast<int>(user->dwMediaObject));
        m_nMonitorPos = m_userOrder.GetCount() - 1;
      }
    }
  } else {
    for (int c = 0; c < channels; ++c) {
      const int bit = 1 << c;
      if ((user->byChannelMask & bit) == 0 || (user->byBroadcastMask & bit) == 0) continue;
      const WORD media = static_cast<WORD>(u + c);
      if (list != nullptr) list->SetUserVideoBroadcast(media, true);
      const bool already = layout != nullptr && layout->FindMediaIndexFrom(0, media) != -1;
      if ((w != nullptr && w->GetBroadcastVideoCount() < g_AppInfo.byMaxRecvVideo) || already) {
        RecvVideoToLayout(media);
      } else {
        m_pConfManager->BroadcastVideo(media, 0);
      }
    }
  }
  SyncWndLayout(1);
}

void XMainFrame::SendLastLayoutOnLeave() {
  if (kz::conf::SameRecord(m_syncCur, m_syncSent)) return;
  ST_SYNC_LAYOUT wire = m_syncCur;
  LayoutToSyncRecord(&m_syncBuild, &wire);
  m_pConfManager->Transmit(0, SUBCOMMAND_SYNCWNDLAYOUT, &wire, sizeof(wire));
  m_syncSent = m_syncBuild;
  m_syncSentWire = wire;
}

void XMainFrame::HandleLeadingStatus(WORD userId, BYTE newState, BYTE oldState) {
  if (m_pConfManager == nullptr) return;
  LOG_DEBUG("HandleLeadingStatus 1");
  kz::views::IMainWindowView* w = m_pMainWnd;
  kz::views::IUserListView* list = w != nullptr ? w->GetUserList() : nullptr;
  kz::views::ILayoutManagerView* layout = w != nullptr ? w->GetLayoutManager() : nullptr;
  auto rebuildChatTargets = [&] {
    if (list != nullptr && list->GetChatDlg() != nullptr) {
      list->GetChatDlg()->UpdateChatTargets(m_pConfManager->GetRoomPrivateData()[ROOMDATA_OFS_CHAT_RIGHTS]);
    }
  };
  auto followLead = [&] {
    if (m_pDocManager != nullptr) m_pDocManager->SetFollowLead(m_pDocManager->GetFollowLead(), IsLeader());
  };
  if (list != nullptr) list->SetUserLeading(userId, newState);
  const WORD myId = GetMyUserID();
  const bool isMe = userId == myId;
  if (isMe) {
    if (newState == 2) {
      ShowUserNotice(LANG_ID(244), LANG_ID(247), userId);
      if (w != nullptr) w->ShowTips(GetLangText(259));
      LOG_DEBUG("用户：%d 已经获取主讲身份", userId);
      m_wLeaderID = myId;
      if (g_AppInfo.bMeetMonitor) {
        StopVideoPaging();
      } else {
        CloseUnbroadcastVideos();
      }
      m_bLeaderHeld = 1;
      std::memset(&m_syncRecv, 0, sizeof(m_syncRecv));
      // Broadcast my first camera; after a reconnection that waits for the
      // stream server, before which the service knows no camera of mine.
      if (!BroadcastsWaitForStream()) BroadcastFirstCamera();
      m_bSyncPending = 0;
      if (m_syncCur.productType == 1 || m_syncCur.productType == 2) m_syncCur.winmode = 8;
      if (m_syncCur.mainDisplay == 8 || m_syncCur.mainDisplay == 16) {
        m_syncCur.mainDisplay = 4;
        if (w != nullptr) w->RecalcLayout(true);
      }
      m_syncSentWire = m_syncCur;
      LayoutToSyncRecord(&m_syncSentWire, &m_syncSentWire);
      if (!BroadcastsWaitForStream()) RestoreBroadcasts();
      m_pConfManager->RestoreRoomSettings();
      SyncWndLayout(1);
      m_wLastLeaderID = m_wLeaderID;
      followLead();
      rebuildChatTargets();
    } else if (newState == 1) {
      if (w != nullptr) w->ShowTips(GetLangText(250));
    } else if (newState == 0 && oldState == 2) {
      if (w != nullptr && w->GetScreenShareSet() != nullptr && w->GetScreenShareSet()->IsVisible()) {
        w->GetScreenShareSet()->Hide();
      }
      if (w != nullptr && w->IsFullScreen() && w->GetToolBoxDlg() != nullptr)
        w->GetToolBoxDlg()->ShowDlg(SW_HIDE);
      if (w != nullptr) w->ShowTips(GetLangText(256));
      StopScreenShare();
      if (w != nullptr) w->StopMediaPlay();
      m_bLeaderHeld = 0;
      m_wLeaderID = 0;
      if (layout != nullptr && layout->IsCycling()) {
        layout->StopCycleInAllWnds();
        SendLastLayoutOnLeave();
      }
      GetVideoCycle()->StopCycle(false);
      std::memset(&m_syncRecv, 0, sizeof(m_syncRecv));
      std::memset(&m_syncSent, 0, sizeof(m_syncSent));
      followLead();
      if (!IsAdmin() && w != nullptr && w->GetExtraVideo() != nullptr) {
        const WORD shown = w->GetExtraVideo()->GetMediaID();
        if (UserOf(shown) != 0 && UserOf(shown) != myId && w->GetUserTree() != nullptr) {
          w->GetUserTree()->ToggleUserVideo(shown);
        }
      }
      rebuildChatTargets();
    } else if (newState == 0 && oldState == 1) {
      if (w != nullptr) w->ShowTips(GetLangText(265));
    }
  } else {
    if (newState == 2) {
      ShowUserNotice(LANG_ID(202), LANG_ID(247), userId);
      m_wLeaderID = userId;
      LOG_DEBUG("用户：%d 已经获取主讲人身份", userId);
    } else if (newState == 0 && oldState == 2) {
      if (m_byMediaShare == 2 && w != nullptr) w->StopMediaPlay();
      if (m_pScreenShare != nullptr && m_bScreenBroadcast == 2) {
        m_bScreenBroadcast = 0;
        if (m_bRemoteControl != 1) {
          if (w != nullptr && w->GetScreenShareSet() != nullptr && w->GetScreenShareSet()->IsVisible()) {
            w->GetScreenShareSet()->Hide();
          }
          m_pScreenShare->StopRecvScreen(1);
          if (w != nullptr) w->SetScreenViewFull(FALSE);
        }
      }
      m_wLeaderID = 0;
      m_wLastLeaderID = userId;
      std::memset(&m_syncRecv, 0, sizeof(m_syncRecv));
    }
  }
  // Document presenter mode.
  if (newState == 2) {
    RefreshDocLeadMode();
    if (m_pDocManager != nullptr) m_pDocManager->SetLeader(isMe);
    if (isMe && g_nOpenDocCount > 0) UpdateDocToolBox(true);
    if (!isMe && w != nullptr && w->IsFullScreen()) UpdateDocToolBox(false);
  } else if (newState == 0 && oldState == 2) {
    if (m_syncCur.wFullVideoID != 0) {
      ST_SYNC_LAYOUT copy = m_syncCur;
      copy.wFullVideoID = 0;
      LayoutToSyncRecord(&copy, &copy);
      ApplySyncLayout(reinterpret_cast<const BYTE*>(&copy), sizeof(copy), 0);
    }
    RefreshDocLeadMode();
    if (m_pDocManager != nullptr) m_pDocManager->SetLeader(false);
  }
  if (isMe && w != nullptr) {
    if (w->GetControlBar() != nullptr) w->GetControlBar()->UpdateRightsState();
    if (w->GetStatusBar() != nullptr) w->GetStatusBar()->SetLeadButtonState(newState);
    if (w->GetFullDock() != nullptr) w->GetFullDock()->RefreshState();
    if (w->GetFileList() != nullptr) w->GetFileList()->UpdateLeaderState(newState == 2, false);
  }
  LOG_DEBUG("HandleLeadingStatus 2");
}

void XMainFrame::OnUserRight(WORD userId, int deptId, BYTE role) {
  if (m_pConfManager == nullptr) return;
  kz::views::IMainWindowView* w = m_pMainWnd;
  kz::views::IUserListView* list = w != nullptr ? w->GetUserList() : nullptr;
  if (list != nullptr) list->SetUserRole(userId, deptId, role);
  const bool admin = IsAdminRole(role);
  ShowUserNotice(LANG_ID(202), admin ? LANG_ID(271) : LANG_ID(268), userId);
  if (userId == GetMyUserID()) {
    LOG_DEBUG("my role is now %d", role);
    m_pConfManager->SetMyRole(admin ? role : 1);
    if (admin) {
      if (w != nullptr) w->ShowTips(GetLangText(373));
      if (!m_pConfManager->AppliedAdminPassword().isEmpty())
        KeepChairPassword(m_pConfManager->AppliedAdminPassword());
      m_pConfManager->RestoreRoomSettings();
    } else {
      if (w != nullptr) w->ShowTips(GetLangText(376));
      KeepChairPassword(QString());
      if (g_AppInfo.bMeetMonitor && w != nullptr && w->GetControlBar() != nullptr) {
        w->GetControlBar()->PostCommand(kLeaveMonitorCommand);
      }
      if (m_bScreenBroadcast == 2 && w != nullptr && w->GetScreenPlayDlg() != nullptr &&
          w->GetScreenPlayDlg()->GetWindowTag() == 0) {
        w->SetScreenViewFull(TRUE);
      }
      if (!IsLeader() && m_wLeaderID != 0) {
        m_bSyncPending = 1;
        ResyncLayout(0);
        if (w != nullptr && w->GetExtraVideo() != nullptr) {
          const WORD shown = w->GetExtraVideo()->GetMediaID();
          if (UserOf(shown) != 0 && UserOf(shown) != GetMyUserID() && w->GetUserTree() != nullptr) {
            w->GetUserTree()->ToggleUserVideo(shown);
          }
        }
      }
    }
    OnConfModeChanged(g_nConfMode);
    if (w != nullptr) {
      if (w->GetControlBar() != nullptr) w->GetControlBar()->RefreshManageMenu();
      if (w->GetStatusBar() != nullptr) w->GetStatusBar()->RefreshLeadState();
      if (w->GetFileList() != nullptr) w->GetFileList()->UpdateManageRight();
    }
    if (list != nullptr && list->GetChatDlg() != nullptr) {
      list->GetChatDlg()->UpdateChatTargets(m_pConfManager->GetRoomPrivateData()[ROOMDATA_OFS_CHAT_RIGHTS]);
    }
  }
  if (w != nullptr && w->GetFullDock() != nullptr) w->GetFullDock()->RefreshState();
}

// =============================================================================
// Video channel and speaking events
// =============================================================================

void XMainFrame::OnVideoChannel(WORD mediaId, WORD error, int stream) {
  if (m_pConfManager == nullptr) return;
  if (error != 0) {
    UINT textC = 0;
    if (error == 0x100C) textC = LANG_ID(169);
    if (error == 0x100E) textC = LANG_ID(172);
    if (error == 0x1010) textC = LANG_ID(175);
    ShowUserNotice(LANG_ID(160), LANG_ID(166), mediaId, textC);
    return;
  }
  if (stream != 0) {
    if (!m_pConfManager->TakePendingVideo(mediaId)) return;
    MediaVideoRecv(mediaId, stream);
    ShowUserNotice(LANG_ID(160), LANG_ID(2389), mediaId);
    return;
  }
  m_pConfManager->SetPendingVideoState(mediaId, 0xFF, 0xFF, 1);
  if (StopMediaVideo(mediaId, 0, 1) != 0) ShowUserNotice(LANG_ID(157), LANG_ID(2389), mediaId);
}

void XMainFrame::HandleBroadcastVideo(WORD mediaId, int error, BYTE on, int stream) {
  LOG_DEBUG("HandleBroadcastVideo 1");
  const int c = mediaId & 7;
  kz::views::IMainWindowView* w = m_pMainWnd;
  if (error == CS_VIDEO_NO_RIGHT && on == 0) {
    // An ordinary participant over his receive limit asks to end a broadcast
    // for the room; the server keeps it running for the others. Nothing to tell.
    LOG_DEBUG("broadcast of %d goes on: ending it is not my right", mediaId);
    LOG_DEBUG("HandleBroadcastVideo 2");
    return;
  }
  if (error != 0) {
    ShowUserNotice(LANG_ID(187), LANG_ID(166), mediaId);
    LOG_DEBUG("HandleBroadcastVideo 2");
    return;
  }
  if (w != nullptr && w->GetUserList() != nullptr) w->GetUserList()->SetUserVideoBroadcast(mediaId, on != 0);
  const bool monitorOther = g_AppInfo.bMeetMonitor && c != 7;
  if (on == 0) {
    ShowUserNotice(LANG_ID(178), LANG_ID(184), mediaId);
    LOG_DEBUG("停止广播%d的视频 是第七路吗7==%d", mediaId, c);
    if (!monitorOther) {
      if (w != nullptr && w->GetLayoutManager() != nullptr)
        w->GetLayoutManager()->RemoveAndCompact(mediaId, &m_syncCur);
      if (c == 7 && m_byMediaShare == 2) {
        if (g_AppInfo.bMeetMonitor) {
          StopMediaShare();
          if (w != nullptr && w->GetControlBar() != nullptr) w->GetControlBar()->RemoveDocItem(1, false);
        } else if (w != nullptr) {
          w->StopMediaPlay();
        }
      }
      StopMediaVideo(mediaId, 0, 1);
    }
    SyncWndLayout(1);
  } else {
    LOG_DEBUG("开始接收广播%d的视频 是第七路吗7==%d", mediaId, c);
    if (!monitorOther) MediaVideoRecv(mediaId, stream);
    if (c == 7 && m_byMediaShare == 0) {
      m_byMediaShare = 2;
      m_wMediaSharerID = UserOf(mediaId);
      if (w != nullptr && w->GetControlBar() != nullptr) w->GetControlBar()->AddDocItem(GetLangText(1060), 1);
    }
    ShowUserNotice(LANG_ID(181), LANG_ID(184), mediaId);
  }
  LOG_DEBUG("HandleBroadcastVideo 2");
}

void XMainFrame::OnUserAudioStatus(WORD userId, BYTE newState, BYTE oldState, int stream) {
  if (m_pConfManager == nullptr) return;
  kz::views::IMainWindowView* w = m_pMainWnd;
  if (newState == 0 && g_AppInfo.bVoiceIncentive && w != nullptr && w->GetVoiceIncentive() != nullptr) {
    w->GetVoiceIncentive()->HideSpeaker();
  }
  LOG_DEBUG("用户%d的音频状态变更 status=%d old=%d", userId, newState, oldState);
  auto his = m_pConfManager->GetUserPrivateData(userId);
  auto mine = m_pConfManager->GetMyPrivateData();
  if (newState == 2) SetSpeakerStream(userId, stream);
  if (his && mine) {
    if (his->dwGroupID == mine->dwGroupID) {
      if (his->dwGroupID == 0) {
        HandleSpeakState(userId, newState, oldState, stream);
      } else {
        HandleGroupSpeakState(userId, newState, stream);
      }
    } else {
      if (w != nullptr && w->GetUserList() != nullptr) w->GetUserList()->SetUserSpeakState(userId, newState);
      if ((userId == m_wMediaSharerID || his->byTalking) && m_pMediaManager != nullptr) {
        m_pMediaManager->StopRecvMedia(userId);
      }
    }
  }
  if (w != nullptr && w->GetLayoutManager() != nullptr) {
    kz::views::ILayoutManagerView* layout = w->GetLayoutManager();
    kz::views::IVideoTileView* first = layout->GetTile(0);
    if (first != nullptr && !first->IsPopupMode()) {
      for (int i = 0; i < kz::views::ILayoutManagerView::kTileCount; ++i) {
        kz::views::IVideoTileView* tile = layout->GetTile(i);
        if (tile != nullptr && tile->GetMediaID() != 0 && UserOf(tile->GetMediaID()) == userId) {
          tile->SetSpeakState(newState == 2 ? 1 : 0);
        }
      }
    }
  }
  if (newState == 1 && IsLeaderOrAdmin() && w != nullptr && w->GetUserList() != nullptr) {
    w->GetUserList()->MarkMemberEvent();
  }
}

void XMainFrame::HandleSpeakState(WORD userId, BYTE newState, BYTE oldState, int param) {
  kz::views::IMainWindowView* w = m_pMainWnd;
  if (w != nullptr && w->GetUserList() != nullptr) w->GetUserList()->SetUserSpeakState(userId, newState);
  if (userId == GetMyUserID()) {
    kz::views::IStatusBarView* status = w != nullptr ? w->GetStatusBar() : nullptr;
    if (newState == 2) {
      if (m_pMediaManager != nullptr) m_pMediaManager->EnableAudioSend(true);
      ShowSysMsgAndTip(GetLangText(190));
      m_bFloorHeld = 1;
      auto me = m_pConfManager->GetMyUserItem();
      if (me && me->privateData.byTalking) {
        ST_USER_PRIVATEDATA copy = me->privateData;
        copy.byTalking = 0;
        m_pConfManager->ModifyUserPrivateData(userId, [](ST_USER_PRIVATEDATA* d) { d->byTalking = 0; });
        m_pConfManager->SetUserPrivateData(userId, copy);
        if (w != nullptr && w->GetUserList() != nullptr)
          w->GetUserList()->RedrawUser(userId, me->nDeptID + 10);
        if (status != nullptr) status->SetPushToTalkTag(0);
        if (w != nullptr) w->SetPushToTalk(false);
      }
    } else if (newState == 1) {
      if (w != nullptr) w->ShowTips(GetLangText(193));
    } else if (newState == 0 && oldState == 2) {
      // Push-to-talk keeps the microphone open.
      if (!(status != nullptr && status->GetPushToTalkTag() != 0) && m_pMediaManager != nullptr) {
        m_pMediaManager->EnableAudioSend(false);
      }
      m_bFloorHeld = 0;
      ShowSysMsgAndTip(GetLangText(196));
      if (w != nullptr && w->GetFullDock() != nullptr) w->GetFullDock()->RefreshState();
    } else if (newState == 0 && oldState == 1) {
      ShowSysMsgAndTip(GetLangText(199));
    }
    if (status != nullptr) status->RefreshSpeakButtons(newState);
    if (w != nullptr && w->GetFullDock() != nullptr) w->GetFullDock()->RefreshState();
    return;
  }
  if (newState == 2) ShowUserNotice(LANG_ID(202), LANG_ID(205), userId);
  if (newState == 0 && oldState == 2) ShowUserNotice(LANG_ID(202), LANG_ID(211), userId);
  auto his = m_pConfManager->GetUserPrivateData(userId);
  auto mine = m_pConfManager->GetMyPrivateData();
  if (!his || !mine || m_pMediaManager == nullptr) return;
  if (his->dwGroupID == mine->dwGroupID && newState == 2) {
    m_pMediaManager->RecvMedia(userId, param);
  } else {
    if (userId != m_wMediaSharerID && !his->byTalking) m_pMediaManager->StopRecvMedia(userId);
    if (newState == 0 && userId == m_wMediaSharerID) m_pMediaManager->RecvMedia(userId, param);
  }
}

void XMainFrame::HandleGroupSpeakState(WORD userId, BYTE newState, int param) {
  kz::views::IMainWindowView* w = m_pMainWnd;
  if (w != nullptr && w->GetUserList() != nullptr) w->GetUserList()->SetUserSpeakState(userId, newState);
  if (userId == GetMyUserID()) {
    if (newState == 2) {
      if (m_pMediaManager != nullptr) m_pMediaManager->EnableAudioSend(true);
      ShowSysMsgAndTip(GetLangText(190));
      if (w != nullptr && w->GetFullDock() != nullptr) w->GetFullDock()->RefreshState();
    } else {
      if (m_pMediaManager != nullptr) m_pMediaManager->EnableAudioSend(false);
      m_pConfManager->ModifyUserPrivateData(userId,
                                            [](ST_USER_PRIVATEDATA* d) { d->bySpeakBeforeGroup = 2; });
      ShowSysMsgAndTip(GetLangText(196));
    }
    if (w != nullptr && w->GetStatusBar() != nullptr) w->GetStatusBar()->RefreshSpeakButtons(newState);
    return;
  }
  ShowUserNotice(LANG_ID(202), newState == 2 ? LANG_ID(2176) : LANG_ID(2179), userId);
  auto his = m_pConfManager->GetUserPrivateData(userId);
  if (!his || m_pMediaManager == nullptr) return;
  if (newState == 2) {
    m_pMediaManager->RecvMedia(userId, param);
  } else if (userId != m_wMediaSharerID && !his->byTalking) {
    m_pMediaManager->StopRecvMedia(userId);
  }
}

void XMainFrame::ShowMediaInWnd(WORD mediaId, int /*unused*/, int param, kz::views::IVideoTileView* window) {
  if (m_pConfManager == nullptr) return;
  kz::views::IVideoTileView* tile = window;
  if (tile == nullptr && m_pMainWnd != nullptr) tile = m_pMainWnd->GetExtraVideo();
  if (param == 0) {
    m_pConfManager->SetPendingVideoState(mediaId, 0xFF, 0xFF, 1);
    if (mediaId == 0) return;
    if (tile != nullptr) {
      tile->SetMediaID(0);
      tile->SetNextMediaID(0, true);
    }
    if (m_pMediaManager != nullptr) {
      if (IMediaControl* media = m_pMediaManager->GetMediaObject(mediaId)) media->StopRecvVideo(mediaId);
    }
    GetVideoCycle()->PushBack(mediaId);
    m_userOrder.SetFlag(mediaId, 0);
    if (tile != nullptr) tile->ShowWindow(false);
    return;
  }
  if (!m_pConfManager->TakePendingVideo(mediaId)) return;
  if (mediaId == 0 || mediaId == GetMyUserID() + 7) return;
  IMediaControl* media = m_pMediaManager != nullptr ? m_pMediaManager->GetMediaObject(mediaId) : nullptr;
  GetVideoCycle()->RemoveMediaID(mediaId);
  m_userOrder.SetFlag(mediaId, 1);
  if (media == nullptr || tile == nullptr) return;
  tile->SetMediaID(mediaId);
  tile->SetRecvParam(param);
  media->RecvVideo(mediaId, param, this, tile->GetSafeHwnd(), WM_VIDEO_FIRSTFRAME);
  IVideoRender* render = media->GetVideoRender(mediaId);
  const QString caption = m_pVideo != nullptr ? m_pVideo->GetMediaTitle(mediaId) : QString();
  if (render != nullptr) {
    tile->SetRender(render);
    tile->SetCaption(caption);
  }
}

void ClearTalkRequest(ST_USER_PRIVATEDATA* record) {
  if (record != nullptr) record->byTalking = 0;
}

// =============================================================================
// Room events
// =============================================================================

QString XMainFrame::RecordCodeText(int code, bool fromRoomData) const {
  if (code == 0) return fromRoomData ? GetLangText(2794) : QString();
  static const UINT kDetail[] = {0, LANG_ID(2800), LANG_ID(2803), LANG_ID(2806), LANG_ID(2809)};
  if (code >= 1 && code <= 4) return GetLangText(2797) + "," + GetLangText(kDetail[code]);
  return GetLangText(2797);
}

void XMainFrame::OnRoomPrivateData(WORD offset, WORD length, const BYTE* data) {
  if (data == nullptr || m_pConfManager == nullptr) return;
  kz::views::IMainWindowView* w = m_pMainWnd;
  kz::views::IStatusBarView* status = w != nullptr ? w->GetStatusBar() : nullptr;
  const BYTE* room = m_pConfManager->GetRoomPrivateData();
  if (offset == ROOMDATA_OFS_BULLETIN) {
    if (length == 1 && data[0] == 0) {
      if (w != nullptr && w->GetHouselampDlg() != nullptr) w->GetHouselampDlg()->ApplyNotice(QString(), true);
    } else if (length >= 2 && length <= 259) {
      // The length byte is trusted only as far as the bytes that arrived and the field.
      const int n = std::min<int>({data[0], length - 1, ROOM_BULLETIN_MAX});
      char text[ROOM_BULLETIN_MAX + 1] = {};
      std::memcpy(text, data + 1, static_cast<size_t>(n));
      CStringConvert conv;
      if (w != nullptr && w->GetHouselampDlg() != nullptr) {
        w->GetHouselampDlg()->ApplyNotice(conv.GBKToCString(text, static_cast<size_t>(n)), true);
      }
    }
  }
  if (offset == ROOMDATA_OFS_RECORD_ALLOWED) {
    if (g_bServerRecord && status != nullptr) status->CheckRecordRight();
  }
  // The rights may come inside a larger block (the room's data as a whole
  // after a re-login): any write that covers them counts.
  if (offset <= ROOMDATA_OFS_CHAT_RIGHTS && ROOMDATA_OFS_CHAT_RIGHTS < offset + length) {
    if (w != nullptr && w->GetUserList() != nullptr && w->GetUserList()->GetChatDlg() != nullptr) {
      w->GetUserList()->GetChatDlg()->UpdateChatTargets(room[ROOMDATA_OFS_CHAT_RIGHTS]);
    }
  }
  if (offset == ROOMDATA_OFS_INTERJECT && status != nullptr) {
    status->UpdateSpeakButton();
    status->UpdateInterjectTip();
    if (w->GetFullDock() != nullptr) w->GetFullDock()->RefreshState();
    if (status->GetPushToTalkTag() != 0 && room[ROOMDATA_OFS_INTERJECT] == 0) w->OnPushToTalkEnd(0, 0);
  }
  if (offset == ROOMDATA_OFS_SERVER_RECORD && m_pConfManager->IsServerRecordMode()) {
    const BYTE state = room[ROOMDATA_OFS_SERVER_RECORD];
    if (state & 1) {
      if (w != nullptr) w->ShowTips(GetLangText(2791));
      if (status != nullptr) status->ShowRecordIndicator(SW_SHOW);
    } else {
      const QString text = RecordCodeText(state >> 1, true);
      ShowSysMsgAndTip(text);
      if (status != nullptr) status->ShowRecordIndicator(SW_HIDE);
    }
  }
}

void XMainFrame::OnServerNotice(int value) {
  ShowSysMsgAndTip(GetLangText(value == 1 ? LANG_ID(1891) : LANG_ID(217)));
}

void XMainFrame::OnPasswordResult(int result) {
  UINT text = LANG_ID(1975);
  if (result == 0) text = LANG_ID(1966);
  if (result == 0x1022) text = LANG_ID(1972);
  if (result == 0x1024) text = LANG_ID(1963);
  if (m_pMainWnd != nullptr) m_pMainWnd->PopMsg(GetLangText(1), GetLangText(text), 0, 0, nullptr);
}

void XMainFrame::OnRoomState(int state) {
  if (m_pMainWnd != nullptr && m_pMainWnd->GetControlBar() != nullptr)
    m_pMainWnd->GetControlBar()->ShowBar(state);
  m_strNotice = GetLangText(state != 0 ? LANG_ID(145) : LANG_ID(148));
  ShowSysMsg(m_strNotice);
  m_strNotice.clear();
}

void XMainFrame::OnKicked(WORD /*reason*/, int /*value*/) {
  if (m_pMainWnd == nullptr) return;
  // The box runs without a nested loop; the meeting closes once it is gone.
  kz::views::IMainWindowView* w = m_pMainWnd;
  w->PopMsg(GetLangText(1), GetLangText(3100), 5, 0, [this, w](int) {
    m_bExit = 1;
    if (m_pMainWnd == w) w->PostClose();
  });
}

void XMainFrame::OnConfModeChanged(BYTE mode) {
  g_nConfMode = mode;
  RefreshDocLeadMode();
}

void XMainFrame::OnRoomTip() {
  ShowSysMsgAndTip(GetLangText(232));
}

void XMainFrame::OnRoomResult(int value) {
  ShowSysMsgAndTip(GetLangText(value == 1 ? LANG_ID(1906) : LANG_ID(1909)));
}

void XMainFrame::OnRecordResult(int result) {
  if (result == 0) return;
  ShowSysMsgAndTip(RecordCodeText(result, false));
}

void XMainFrame::OnMeetingSound(const BYTE* data, WORD length) {
  if (m_pMainWnd == nullptr || m_pMainWnd->GetUserList() == nullptr) return;
  kz::views::IChatView* chat = m_pMainWnd->GetUserList()->GetChatDlg();
  kz::views::IPopClapView* clap = chat != nullptr ? chat->GetPopClap() : nullptr;
  if (clap == nullptr) return;
  if (length == 0) {
    clap->StopSound(false);
    return;
  }
  if (length != 1 || data == nullptr) return;
  // The sound's digit '0'..'3' picks it; other bytes are ignored.
  using Play = void (kz::views::IPopClapView::*)(bool);
  static constexpr Play kSounds[] = {
      &kz::views::IPopClapView::PlayBroadcast, &kz::views::IPopClapView::PlayIntervalMusic,
      &kz::views::IPopClapView::PlayApplause, &kz::views::IPopClapView::PlayCheer};
  const int sound = data[0] - '0';
  if (sound >= 0 && sound < static_cast<int>(std::size(kSounds))) (clap->*kSounds[sound])(false);
}

// =============================================================================
// Media-file sharing state
// =============================================================================

int XMainFrame::StartMediaShare() {
  if (m_byMediaShare == 1) return 0;
  m_byMediaShare = 1;
  ST_SUB_MEDIA media{};
  media.byState = 1;
  media.wUserID = GetMyUserID();
  media.nChannel = m_serverItem.nScreenChannel;
  // The room record goes first: receivers accept the command only from the
  // participant it names (or the presenter).
  if (m_pConfManager != nullptr && m_pConfManager->GetRoomPrivateData() != nullptr) {
    BYTE record[7] = {};
    std::memcpy(record, &media.wUserID, 2);
    std::memcpy(record + 2, &media.nChannel, 4);
    record[6] = 1;
    m_pConfManager->SetRoomPrivateData(ROOMDATA_OFS_MEDIA, sizeof(record), record, 0);
  }
  if (m_pConfManager != nullptr) m_pConfManager->Transmit(0, SUBCOMMAND_MEDIA, &media, sizeof(media));
  LOG_DEBUG("开始共享媒体，发送SUBCOMMAND_MEDIA和设置会议室私有数据");
  m_strNotice = GetLangText(379);
  ShowSysMsgAndTip(m_strNotice);
  LOG_DEBUG("<%s>", m_strNotice.toUtf8().constData());
  m_strNotice.clear();
  return 1;
}

void XMainFrame::StopMediaShare() {
  kz::views::IMediaPlayView* play = m_pMainWnd != nullptr ? m_pMainWnd->GetMediaPlayDlg() : nullptr;
  if (play == nullptr) return;
  if (m_byMediaShare == 1 && m_pConfManager != nullptr) {
    ST_SUB_MEDIA media{};
    m_pConfManager->Transmit(0, SUBCOMMAND_MEDIA, &media, sizeof(media));
    m_byMediaShare = 0;
    LOG_DEBUG("停止媒体共享 发送SUBCOMMAND_MEDIA和设置会议室私有数据");
    const BYTE zeros[7] = {};
    m_pConfManager->SetRoomPrivateData(ROOMDATA_OFS_MEDIA, sizeof(zeros), zeros, 0);
    m_strNotice = GetLangText(382);
    ShowSysMsgAndTip(m_strNotice);
    LOG_DEBUG("<%s>", m_strNotice.toUtf8().constData());
    m_strNotice.clear();
    play->StopMediaPlay();
    return;
  }
  play->DetachRender();
  play->StopMediaRecv();
  m_byMediaShare = 0;
  m_wMediaSharerID = 0;
}

void XMainFrame::OnMediaCommand(WORD sender, const BYTE* data, WORD length) {
  if (m_pMainWnd == nullptr || m_pMainWnd->GetMediaPlayDlg() == nullptr) return;
  ST_SUB_MEDIA media{};
  if (!kz::conf::ReadPayload(reinterpret_cast<const char*>(data), length, media)) return;
  if (media.byState == 1 && m_byMediaShare == 0) {
    m_strNotice = GetLangText(385);
    ShowSysMsg(m_strNotice);
    m_byMediaShare = 2;
    m_wMediaSharerID = UserOf(sender);
    if (m_pMainWnd->GetControlBar() != nullptr) m_pMainWnd->GetControlBar()->AddDocItem(GetLangText(1060), 1);
  } else if (media.byState == 0 && (m_byMediaShare == 1 || m_byMediaShare == 2)) {
    m_pMainWnd->StopMediaPlay();
    m_strNotice = GetLangText(388);
    ShowSysMsg(m_strNotice);
  } else if (media.byState == 2) {
    m_strNotice = GetLangText(391);
    ShowSysMsg(m_strNotice);
    m_byMediaShare = 2;
  }
}

// =============================================================================
// Layout synchronisation
// =============================================================================

void XMainFrame::LayoutToSyncRecord(const ST_SYNC_LAYOUT* source, ST_SYNC_LAYOUT* target) {
  kz::conf::LayoutToSyncRecord(source, target);
}

void XMainFrame::SyncRecordToLayout(const ST_SYNC_LAYOUT* source, ST_SYNC_LAYOUT* target) {
  kz::conf::SyncRecordToLayout(source, target);
}

void XMainFrame::ApplySyncLayout(const BYTE* data, WORD length, int local) {
  ST_SYNC_LAYOUT copy{};
  if (!kz::conf::ReadSyncLayout(reinterpret_cast<const char*>(data), length, copy)) return;
  m_bSyncEnabled = 0;
  kz::views::IMainWindowView* w = m_pMainWnd;
  const bool screenBusy = m_bScreenBroadcast == 2 || m_bRemoteControl == 1;
  m_syncCur.wReserved12 = copy.wReserved12;
  SyncRecordToLayout(&copy, &copy);
  if (copy.productType != m_syncCur.productType || copy.winmode != m_syncCur.winmode ||
      copy.mainDisplay != m_syncCur.mainDisplay || copy.bySubMode != m_syncCur.bySubMode) {
    m_syncCur.productType = copy.productType;
    m_syncCur.winmode = copy.winmode;
    m_syncCur.mainDisplay = copy.mainDisplay;
    m_syncCur.bySubMode = copy.bySubMode;
    if (w != nullptr && w->GetControlBar() != nullptr) w->GetControlBar()->SetMainMode(m_syncCur.productType);
    if (m_syncCur.mainDisplay == 8) {
      if (m_wLeaderID == 0 || m_byMediaShare == 0) {
        m_syncCur.mainDisplay = 4;
      } else if (w != nullptr && w->GetControlBar() != nullptr &&
                 w->GetControlBar()->GetDocPageTab() != nullptr) {
        w->GetControlBar()->GetDocPageTab()->ActivateMediaView();
      }
    }
    if (!screenBusy) {
      LOG_DEBUG("收到网络同步布局mainDisplay:%d  productType:%d winmode:%d", m_syncCur.mainDisplay,
                m_syncCur.productType, m_syncCur.winmode);
      if (w != nullptr) w->RecalcLayout(false);
    }
  }
  m_syncRecv = copy;
  if (!kz::conf::SameCells(copy, m_syncCur)) ApplySyncCells(local);
  if (copy.wFullVideoID != m_syncCur.wFullVideoID) {
    m_syncCur.wFullVideoID = copy.wFullVideoID;
    if (!screenBusy && w != nullptr) {
      w->ShowFullVideo(copy.wFullVideoID, copy.wFullVideoID != 0);
      if (copy.wFullVideoID == 0 && w->GetFullDock() != nullptr) w->GetFullDock()->RestoreUserList();
    }
  }
  m_bSyncEnabled = 1;
}

void XMainFrame::ApplySyncCells(int local) {
  for (int i = 0; i < kz::conf::kSyncAppliedCells; ++i) {
    if (m_syncCur.wVideoUserID[i] != m_syncRecv.wVideoUserID[i]) {
      const WORD newId = m_syncRecv.wVideoUserID[i];
      ApplySyncCell(i, m_syncCur.wVideoUserID[i], newId, local);
      m_syncCur.wVideoUserID[i] = newId;
    }
  }
  kz::views::ILayoutManagerView* layout = m_pMainWnd != nullptr ? m_pMainWnd->GetLayoutManager() : nullptr;
  if (layout == nullptr) return;
  for (int i = 0; i < kz::conf::kSyncAppliedCells; ++i) {
    const WORD shown = layout->GetMediaIDAt(i);
    if (shown == 0 || m_syncCur.wVideoUserID[i] != 0) continue;
    if (local) {
      CloseVideoInLayout(shown);
    } else if (m_pConfManager != nullptr) {
      m_pConfManager->RecvVideo(shown, 0);
    }
  }
}

void XMainFrame::ApplySyncCell(int tile, WORD oldId, WORD newId, int local) {
  kz::views::IMainWindowView* w = m_pMainWnd;
  kz::views::ILayoutManagerView* layout = w != nullptr ? w->GetLayoutManager() : nullptr;
  auto closeOld = [&] {
    if (g_AppInfo.bMeetMonitor || oldId == 0) return;
    if (local) {
      CloseVideoInLayout(oldId);
    } else if (m_pConfManager != nullptr) {
      m_pConfManager->RecvVideo(oldId, 0);
    }
  };
  if (newId == 0) {
    const int j = w != nullptr ? w->FindSavedTileIndex(oldId) : -1;
    if (j < 0) {
      closeOld();
    } else if (layout != nullptr) {
      layout->ExchangeVideoByIndex(tile, j, &m_syncCur);
    }
    return;
  }
  const int j = layout != nullptr ? layout->FindMediaIndexFrom(0, newId) : -1;
  if (j >= 0) {
    layout->ExchangeVideoByIndex(tile, j, &m_syncCur);
    return;
  }
  closeOld();
  if (local) {
    RecvVideoToLayout(newId);
  } else if (m_pConfManager != nullptr) {
    LOG_DEBUG("布局同步未接收的视频，向CS发送请求接收视频%d", newId);
    m_pConfManager->RecvVideo(newId, 1);
  }
}

void XMainFrame::ResyncLayout(int local) {
  if (local == 0 && m_wLeaderID == 0) return;
  if (!m_bSyncPending) return;
  if (m_syncSentWire.mainDisplay == 8 && m_byMediaShare == 0) m_syncSentWire.mainDisplay = 4;
  if (m_wLeaderID == 0) {
    const ST_SYNC_LAYOUT copy = m_syncCur;
    ApplySyncLayout(reinterpret_cast<const BYTE*>(&copy), sizeof(copy), local);
  } else {
    const ST_SYNC_LAYOUT copy = m_syncSentWire;
    ApplySyncLayout(reinterpret_cast<const BYTE*>(&copy), sizeof(copy), local);
  }
  m_bSyncPending = 0;
}

void XMainFrame::SendCameraControl(WORD mediaId, int command) {
  const WORD owner = UserOf(mediaId);
  const int index = mediaId & 7;
  if (owner == GetMyUserID()) {
    if (m_pMediaManager != nullptr) m_pMediaManager->ControlCamera(index, command);
    return;
  }
  if (m_pConfManager == nullptr) return;
  const signed char payload[2] = {static_cast<signed char>(index), static_cast<signed char>(command)};
  m_pConfManager->Transmit(owner, SUBCOMMAND_CAMERACONTROL, payload, sizeof(payload));
}

namespace {
struct AvServerList {
  std::vector<ST_SERVER_ITEM> items;
};
}  // namespace

void XMainFrame::ResetAVServerIp() {
  // The data-server request blocks; it runs on a worker and posts its answer.
  if (m_bAvLookupRunning.exchange(true)) return;
  if (m_avLookup.joinable()) m_avLookup.join();
  CStringConvert conv;
  char name[64] = {};
  CopyGBK(name, sizeof(name), conv.CStringToGBK(m_szLoginName));
  std::string password = conv.CStringToGBK(m_szLoginPwd);
  std::string digest = m_bPwdIsDigest ? password : GetMD5String(password.c_str());
  std::fill(password.begin(), password.end(), '\0');
  char server[17] = {};
  std::memcpy(server, m_serverItem.szCsAddress, sizeof(m_serverItem.szCsAddress));
  const std::string serverText = server;
  const std::string nameText = name;
  const int confId = m_nConfID;
  const HWND32 target = GetSafeHwnd();
  DsFactory create = m_dsCreate != nullptr ? m_dsCreate : &JV_CreateDsManager;
  DsRelease release = m_dsRelease != nullptr ? m_dsRelease : &JV_DestroyDsManager;
  m_avLookup = std::thread([=, this]() mutable {
    AvServerList list;
    int result = -1;
    if (IDsManager* ds = create()) {
      const ST_SERVER_ITEM* items = nullptr;
      int count = 0;
      result =
          ds->GetServerList(serverText.c_str(), &items, &count, confId, nameText.c_str(), digest.c_str(), 0);
      if (result == 0 && items != nullptr && count > 0) list.items.assign(items, items + count);
      release(ds);
    }
    std::fill(digest.begin(), digest.end(), '\0');
    m_bAvLookupRunning = false;
    kz::PostMessage(target, WM_AVSERVER_LIST, 0, result, std::any(std::move(list)));
  });
}

void XMainFrame::OnAvServerList(LPARAM result, std::any& payload) {
  auto* list = std::any_cast<AvServerList>(&payload);
  if (result != 0 || list == nullptr || list->items.empty() || m_pMediaManager == nullptr) return;
  const QByteArray current = m_pMediaManager->GetMediaServerAddr();
  for (const ST_SERVER_ITEM& item : list->items) {
    const QByteArray address(item.szAvAddress, static_cast<qsizetype>(strnlen(item.szAvAddress, 16)));
    if (address == current) return;
  }
  char first[17] = {};
  std::memcpy(first, list->items.front().szAvAddress, 16);
  LOG_INFO("ResetAVServerIp ip=%s", first);
  m_pMediaManager->SetServerAddr(first);
}

void XMainFrame::SuspendVideoRecv(int pause, int /*unused*/) {
  kz::views::ILayoutManagerView* layout = m_pMainWnd != nullptr ? m_pMainWnd->GetLayoutManager() : nullptr;
  if (layout == nullptr) return;
  if (pause) {
    if (layout->IsCycling()) layout->StopCycleInAllWnds();
  }
  for (int i = 0; i < kz::views::ILayoutManagerView::kTileCount; ++i) {
    kz::views::IVideoTileView* tile = layout->GetTile(i);
    if (tile == nullptr) continue;
    const WORD id = tile->GetMediaID();
    IMediaControl* media =
        (m_pMediaManager != nullptr && id != 0) ? m_pMediaManager->GetMediaObject(id) : nullptr;
    if (pause) {
      if (id == 0 || tile->IsVideoPaused() || tile->IsCycling()) continue;
      tile->SetVideoPaused(1);
      if (media != nullptr) media->StopRecvVideo(id);
      tile->SetRender(nullptr);
      tile->Invalidate();
    } else {
      if (!tile->IsVideoPaused()) continue;
      tile->SetVideoPaused(0);
      if (id != 0 && media != nullptr) {
        media->RecvVideo(id, tile->GetRecvParam(), this, tile->GetSafeHwnd(), WM_VIDEO_FIRSTFRAME);
        if (IVideoRender* render = media->GetVideoRender(id)) {
          tile->SetRender(render);
          tile->SetCaption(tile->GetCaption());
        }
      }
      tile->Invalidate();
    }
  }
}

int XMainFrame::HasEnlargedVideo() {
  kz::views::ILayoutManagerView* layout = m_pMainWnd != nullptr ? m_pMainWnd->GetLayoutManager() : nullptr;
  if (layout == nullptr) return 0;
  for (int i = 0; i < kz::views::ILayoutManagerView::kTileCount; ++i) {
    kz::views::IVideoTileView* tile = layout->GetTile(i);
    if (tile != nullptr && tile->IsEnlarged()) return 1;
  }
  return 0;
}

// =============================================================================
// Peer commands
// =============================================================================

bool XMainFrame::IsSenderEntitled(WORD code, WORD sender, WORD length) const {
  const kz::conf::PeerCommandRule* rule = kz::conf::FindPeerCommandRule(code);
  if (rule == nullptr) return false;
  if (length < rule->length.min || length > rule->length.max) {
    LOG_WARN("peer command 0x%x from %d dropped: %d bytes", code, sender, length);
    return false;
  }
  auto user = GetUserItem(UserOf(sender));
  if (!user) {
    LOG_WARN("peer command 0x%x from unknown sender %d dropped", code, sender);
    return false;
  }
  const bool presenter = user->byLeadState == 2;
  const bool admin = IsAdminRole(user->byRole);
  bool entitled = false;
  switch (rule->right) {
    case kz::conf::PeerRight::Anyone:
      entitled = true;
      break;
    case kz::conf::PeerRight::Presenter:
      entitled = presenter;
      break;
    case kz::conf::PeerRight::Admin:
      entitled = admin;
      break;
    case kz::conf::PeerRight::AdminOrPresenter:
      entitled = admin || presenter;
      break;
    case kz::conf::PeerRight::AdminOrGroupCreator: {
      // The creator's user id is the high half of the group id I carry
      // (published to me before the join command).
      auto mine = m_pConfManager != nullptr ? m_pConfManager->GetUserPrivateData(GetMyUserID()) : nullptr;
      entitled = admin || (mine && mine->dwGroupID != 0 && kz::conf::VoiceGroupCreator(mine->dwGroupID) == UserOf(sender));
      break;
    }
    case kz::conf::PeerRight::SharerOrPresenter: {
      WORD roomSharer = 0;
      if (m_pConfManager != nullptr)
        std::memcpy(&roomSharer, m_pConfManager->GetRoomPrivateData() + ROOMDATA_OFS_MEDIA, 2);
      const WORD who = UserOf(sender);
      entitled = presenter || (who != 0 && (who == roomSharer || who == m_wMediaSharerID));
      break;
    }
  }
  if (!entitled) LOG_WARN("peer command 0x%x from %d dropped: sender not entitled", code, sender);
  return entitled;
}

void XMainFrame::HandleDismiss(WORD /*sender*/) {
  if (m_pMainWnd == nullptr) {
    m_bExit = 1;
    return;
  }
  kz::views::IMainWindowView* w = m_pMainWnd;
  // The close is posted once the notice is gone: never from inside the pump.
  w->PopMsg(GetLangText(463), GetLangText(457), 2, 0, [this, w](int) {
    m_bExit = 1;
    if (m_pMainWnd == w) w->PostClose();
  });
}

void XMainFrame::OnTransmit(WORD toUser, WORD fromUser, WORD code, const BYTE* data, WORD length) {
  LOG_DEBUG("transmit to=%d from=%d sub=0x%x", toUser, fromUser, code);
  // Commands without a payload may come without a buffer.
  if (data == nullptr && length != 0) return;
  const kz::conf::PeerCommandRule* rule = kz::conf::FindPeerCommandRule(code);
  if (rule != nullptr && IsSenderEntitled(code, fromUser, length)) {
    kz::views::IMainWindowView* w = m_pMainWnd;
    const char* payload = reinterpret_cast<const char*>(data);
    switch (code) {
      case SUBCOMMAND_CHAT:
        if (w != nullptr && w->GetUserList() != nullptr && w->GetUserList()->GetChatDlg() != nullptr) {
          w->GetUserList()->GetChatDlg()->OnRecvChatMsg(toUser, fromUser, payload, length);
        }
        break;
      case SUBCOMMAND_SYNCWNDLAYOUT:
        m_bSyncPending = 1;
        std::memcpy(&m_syncSentWire, data, sizeof(m_syncSentWire));
        if (!g_AppInfo.bMeetMonitor && m_bStreamReady) ApplySyncLayout(data, length, 0);
        break;
      case SUBCOMMAND_GETDEVPARAM:
        if (m_pMediaManager != nullptr) m_pMediaManager->SendDeviceInfo(fromUser);
        break;
      case SUBCOMMAND_DEVPARAM:
        if (w != nullptr && w->GetDeviceDlg() != nullptr)
          w->GetDeviceDlg()->OnHandleRespParamFrom(UserOf(fromUser), payload, length);
        break;
      case SUBCOMMAND_SETDEVPARAM:
        if (m_pMediaManager != nullptr) m_pMediaManager->SetRemoteParam(payload, length);
        break;
      case SUBCOMMAND_CAMERACONTROL: {
        const int index = static_cast<signed char>(data[0]);
        const int command = static_cast<signed char>(data[1]);
        if (index < 0 || index >= kz::conf::kCameraCount || command < 0 ||
            command > kz::conf::kCameraCommandMax) {
          LOG_WARN("camera control out of range index=%d command=%d", index, command);
          break;
        }
        if (m_pMediaManager != nullptr) m_pMediaManager->ControlCamera(index, command);
        break;
      }
      case SUBCOMMAND_MEDIA:
        OnMediaCommand(fromUser, data, length);
        break;
      case SUBCOMMAND_DISMISS:
        HandleDismiss(fromUser);
        break;
      case SUBCOMMAND_MEETINGSOUND:
        OnMeetingSound(data, length);
        break;
      case SUBCOMMAND_VOICEGROUPJOIN:
        OnVoiceGroupJoined();
        break;
      case SUBCOMMAND_VOICEGROUPLEAVE:
        OnVoiceGroupLeave();
        break;
      case SUBCOMMAND_VOICEGROUPUPDATE:
        OnVoiceGroupUpdate(data, length);
        break;
      case SUBCOMMAND_TALKSTATE:
        OnTalkState(UserOf(fromUser), data, length);
        break;
      case SUBCOMMAND_SCREEN:
      case SUBCOMMAND_GRANTSCREENCONTROL:
      case SUBCOMMAND_ASKSCREENCONTROL:
      case SUBCOMMAND_CONTROLSTATUS:
      case SUBCOMMAND_REQUESTCONTROL:
      case SUBCOMMAND_RESPONSTCONTROL:
        OnScreenPeerCommand(code, fromUser, data, length);
        break;
      default:
        break;
    }
  }
  if (!m_strNotice.isEmpty()) {
    LOG_DEBUG("%s", m_strNotice.toUtf8().constData());
    m_strNotice.clear();
  }
}

// =============================================================================
// Network messages
// =============================================================================

void XMainFrame::OnNetMsg(WPARAM code, LPARAM value) {
  switch (code) {
    case NETMSG_CONNECTED_MEDIASERVER: {
      LOG_DEBUG("NETMSG_CONNECTED_MEDIASERVER 1");
      if (value != 0) {
        QByteArray address =
            m_pMediaManager != nullptr ? m_pMediaManager->GetMediaServerAddr() : QByteArray();
        char field[16] = {};
        CopyGBK(field, sizeof(field), address.constData());
        std::memcpy(m_serverItem.szAvAddress, field, sizeof(field));
        LOG_INFO("AVServer ip=%s", field);
        m_nMediaFailCount = 0;
        ShowSysMsg(GetLangText(292));
        ShowSysMsg("IP:" + NarrowText(field, sizeof(field)));
      } else {
        ShowSysMsg(GetLangText(295));
        ++m_nMediaFailCount;
      }
      if (m_nMediaFailCount > 2) {
        ResetAVServerIp();
        m_nMediaFailCount = 0;
      }
      m_bMediaConnected = static_cast<int>(value);
      LOG_DEBUG("NETMSG_CONNECTED_MEDIASERVER 2");
      break;
    }
    case NETMSG_CONNECTED_STREAMSERVER: {
      LOG_DEBUG("NETMSG_CONNECTED_STREAMSERVER 1");
      ShowSysMsg(GetLangText(value != 0 ? LANG_ID(298) : LANG_ID(301)));
      if (m_bStreamReady) break;
      m_bStreamReady = 1;
      if (m_pMediaManager != nullptr) {
        const kz::views::MediaDeviceState state = m_pMediaManager->GetDeviceState();
        SetMyMediaState(state.videoMask, state.audioOpen, state.cameraCount, 0, state.captureDeviceCount, 0);
      }
      if (m_pConfManager != nullptr) {
        auto mine = m_pConfManager->GetMyPrivateData();
        const BYTE ok = m_pConfManager->ForEachUser([&](ST_USER_ITEM_DEPT* user) {
          AddUserReceivers(user, mine);
          return true;
        });
        if (!ok) LOG_WARN("接收发言的音频，和广播的视频失败");
      }
      if (m_bRestoreBroadcasts && IsLeader()) {
        BroadcastFirstCamera();
        RestoreBroadcasts();
        SyncWndLayout(1);
      }
      ResyncLayout(0);
      if (m_pMainWnd != nullptr) m_pMainWnd->SetTimer(TIMER_NET_STATISTICS, kNetStatisticsPeriodMs);
      LOG_DEBUG("NETMSG_CONNECTED_STREAMSERVER 2");
      break;
    }
    case NETMSG_MEDIA_NOTICE5:
    case NETMSG_MEDIA_NOTICE2:
    case NETMSG_MEDIA_NOTICE6:
    case NETMSG_MEDIA_NOTICE4: {
      UINT subject = LANG_ID(310);
      if (code == NETMSG_MEDIA_NOTICE2) subject = LANG_ID(313);
      if (code == NETMSG_MEDIA_NOTICE6) subject = LANG_ID(316);
      if (code == NETMSG_MEDIA_NOTICE4) subject = LANG_ID(319);
      m_strNotice = GetLangText(subject) + GetLangText(value != 0 ? LANG_ID(304) : LANG_ID(307));
      ShowSysMsg(m_strNotice);
      LOG_DEBUG("%s", m_strNotice.toUtf8().constData());
      break;
    }
    case NETMSG_WB_FILELIST: {
      LOG_DEBUG("NETMSG_WB_FILELIST:%d", static_cast<int>(value));
      static const UINT kTexts[] = {LANG_ID(277), LANG_ID(280), LANG_ID(283), LANG_ID(286), LANG_ID(289)};
      if (value >= 1 && value <= 5) ShowSysMsg(GetLangText(kTexts[value - 1]));
      break;
    }
    case NETMSG_WB_MSGRESULt: {
      LOG_DEBUG("NETMSG_WB_MSGRESULt:%d", static_cast<int>(value));
      // 7 and 8: the document connection was lost and is back.
      static const UINT kTexts[] = {LANG_ID(322), LANG_ID(325), LANG_ID(328),  LANG_ID(340),
                                    LANG_ID(331), LANG_ID(328), LANG_ID(8822), LANG_ID(8825)};
      if (value >= 1 && value <= 8) ShowSysMsg(GetLangText(kTexts[value - 1]));
      break;
    }
    case NETMSG_VIDEO_SYNC:
      LOG_DEBUG("NETMSG_VIDEO_SYNC 1");
      SyncWndLayout(1);
      LOG_DEBUG("NETMSG_VIDEO_SYNC 2");
      break;
    case NETMSG_SCREEN_LOGIN:
    case NETMSG_SCREEN_MSGOFRECEVIER:
    case NETMSG_SCREEN_MSGOFSENDER:
    case NETMSG_SCREEN_SHARE:
      OnScreenNetMsg(code, value);
      break;
    default:
      break;
  }
  m_strNotice.clear();
}

// =============================================================================
// Component callbacks (component threads: post only)
// =============================================================================

void XMainFrame::OnWbMsgResult(int value, int) {
  PostMessage(WM_NETMSG, NETMSG_WB_MSGRESULt, value);
}
int XMainFrame::GetMainShowCmd() {
  return m_pMainWnd != nullptr ? m_pMainWnd->GetMainShowCmd() : 0;
}
void XMainFrame::OnShowToolBox(BYTE show) {
  PostMessage(WM_DOCMSG, 1, show);
}
void XMainFrame::OnToolBoxState(WORD state) {
  PostMessage(WM_DOCMSG, 2, state);
}

namespace {
struct DocEventRecord {
  WORD type;
  int kind;
  int value;
};
}  // namespace

void XMainFrame::OnDocNotify(int type, int kind, int value) {
  PostMessage(WM_DOCMSG, 3, 0, std::any(DocEventRecord{static_cast<WORD>(type), kind, value}));
}

void XMainFrame::OnDocReady(const void* docId32) {
  if (m_pMainWnd != nullptr && m_pMainWnd->GetFileList() != nullptr) {
    m_pMainWnd->GetFileList()->AddReadyDocId(static_cast<const BYTE*>(docId32));
  }
}

void XMainFrame::OnDocMessage(int code, const QString& msg, int msgStat) {
  LOG_DEBUG("文档底层消息=%d msg=<%s> msgStat=%d", code, msg.left(8188).toUtf8().constData(), msgStat);
  if (m_pMainWnd == nullptr || m_pMainWnd->GetFileList() == nullptr) return;
  auto record = std::make_shared<kz::views::ST_DOC_MSG>();
  record->code = code;
  record->msgStat = msgStat;
  record->msg = msg;
  m_pMainWnd->GetFileList()->PushDocMsg(record, code == 7);
}

void XMainFrame::OnFileListResult(int value, int) {
  PostMessage(WM_NETMSG, NETMSG_WB_FILELIST, value);
}

void XMainFrame::OnDocMsgPosted(WPARAM wParam, LPARAM lParam, std::any& payload) {
  switch (wParam) {
    case 1:
      UpdateDocToolBox(lParam != 0);
      break;
    case 2:
      SetDocToolState(static_cast<WORD>(lParam & 0xFFFF));
      break;
    case 3:
      if (auto* rec = std::any_cast<DocEventRecord>(&payload)) OnDocEvent(rec->type, rec->kind, rec->value);
      break;
    default:
      LOG_WARN("收到错误消息参数 wp=%d", static_cast<int>(wParam));
      break;
  }
}

void XMainFrame::UpdateDocToolBox(bool show) {
  kz::views::IMainWindowView* w = m_pMainWnd;
  if (w == nullptr) return;
  if (show && (!IsLeader() || w->IsMinimized())) return;
  kz::views::IToolBoxView* tools = w->GetToolBoxDlg();
  if (tools == nullptr) return;
  const bool docVisible = w->GetLayoutManager() != nullptr && w->GetLayoutManager()->IsDocDlgVisible();
  const bool visible = docVisible && (!w->IsFullScreen() || IsLeader());
  tools->ShowDlg(visible ? SW_SHOWNOACTIVATE : SW_HIDE);
}

void XMainFrame::SetDocToolState(WORD state) {
  if (m_pMainWnd != nullptr && m_pMainWnd->GetToolBoxDlg() != nullptr) {
    m_pMainWnd->GetToolBoxDlg()->SetZoomLevel(state, false);
  }
}

void XMainFrame::OnDocEvent(WORD type, int kind, int value) {
  kz::views::IMainWindowView* w = m_pMainWnd;
  if (w == nullptr) return;
  switch (type) {
    case 1:
      if (w->GetDocFrameDlg() != nullptr) w->GetDocFrameDlg()->SetPageInfo(0, value);
      break;
    case 2:
      if (w->GetDocFrameDlg() != nullptr) w->GetDocFrameDlg()->SetPageInfo(kind, value);
      break;
    case 3:
      if (kind == 1 && w->GetFileList() != nullptr) w->GetFileList()->ShowDlg();
      if (kind == 2) w->SetTimer(TIMER_SHOWDLG_LOCALUP, 100);
      if (kind == 3) w->StartMediaShare();
      if (kind == 4) w->StartScreenShare();
      break;
    case 4:
      if (w->GetControlBar() != nullptr && w->GetControlBar()->GetDocPageTab() != nullptr) {
        w->GetControlBar()->GetDocPageTab()->ActivateView(kind);
      }
      break;
    case 5:
      if (w->GetFileList() != nullptr && w->GetFileList()->IsVisible()) w->GetFileList()->HideDlg();
      break;
    default:
      break;
  }
}

void XMainFrame::OnMediaServerConnected(int value) {
  PostMessage(WM_NETMSG, NETMSG_CONNECTED_MEDIASERVER, value);
}
void XMainFrame::OnStreamServerConnected(int value) {
  PostMessage(WM_NETMSG, NETMSG_CONNECTED_STREAMSERVER, value);
}
void XMainFrame::OnMediaNotice2(int, int value) {
  PostMessage(WM_NETMSG, NETMSG_MEDIA_NOTICE2, value);
}
void XMainFrame::OnMediaNotice4(int, int value) {
  PostMessage(WM_NETMSG, NETMSG_MEDIA_NOTICE4, value);
}
void XMainFrame::OnMediaNotice5(int value) {
  PostMessage(WM_NETMSG, NETMSG_MEDIA_NOTICE5, value);
}
void XMainFrame::OnMediaNotice6(int value) {
  PostMessage(WM_NETMSG, NETMSG_MEDIA_NOTICE6, value);
}
void XMainFrame::OnMediaNotice7(int value) {
  PostMessage(WM_NETMSG, NETMSG_MEDIA_NOTICE7, value & 0xFFFF);
}

void XMainFrame::OnVideoControlState(WORD mediaId, BYTE value) {
  if (m_pMediaManager == nullptr) return;
  if (IVideoLocalControl* control = m_pMediaManager->GetVideoControl(mediaId & 7))
    control->SetControlState(value);
}

void XMainFrame::OnScreenLogin(int value) {
  PostMessage(WM_NETMSG, NETMSG_SCREEN_LOGIN, value);
}
void XMainFrame::OnScreenShareState(int nStatus) {
  LOG_DEBUG("处理开始屏幕共享的消息 0 开始共享 1停止共享 2共享失败 nStatus:%d", nStatus);
  PostMessage(WM_NETMSG, NETMSG_SCREEN_SHARE, nStatus);
}
void XMainFrame::OnScreenSendRequest(int nStatus) {
  LOG_DEBUG("收到请求开始发送屏幕数据的消息 0 请求发送 其它 停止发送 nStatus:%d", nStatus);
  PostMessage(WM_NETMSG, NETMSG_SCREEN_SENDREQ, nStatus);
}
int XMainFrame::OnScreenReceiverMsg(int wParam, int) {
  LOG_DEBUG(
      "处理屏幕接收者的消息,wParam = 1,lParam=0 , 表示断线重连上了,通知上层,重新调用接收屏幕数据 wParam:%d",
      wParam);
  PostMessage(WM_NETMSG, NETMSG_SCREEN_MSGOFRECEVIER, wParam);
  return 0;
}
int XMainFrame::OnScreenSenderMsg(int wParam, int) {
  LOG_DEBUG(
      "处理屏幕发送者的消息,wParam = 1,lParam=0 , 表示断线重连上了,通知上层,请上层通知其它用户重新接收屏幕 "
      "wParam:%d",
      wParam);
  PostMessage(WM_NETMSG, NETMSG_SCREEN_MSGOFSENDER, wParam);
  return 0;
}

int XMainFrame::OnControlApplication(int remoteUserId, int lParam) {
  LOG_DEBUG("处理申请控制的消息 wParam 远程用户ID lParam 1表示取消协助  0 表示取消控制 wParam:%d lParam:%d",
            remoteUserId, lParam);
  // Remote control requests and answers come with the screen-sharing work.
  if (lParam != 1 && m_pMainWnd != nullptr && m_pMainWnd->GetScreenPlayDlg() != nullptr) {
    m_pMainWnd->GetScreenPlayDlg()->SetControlEnabled(0);
  }
  return 0;
}
