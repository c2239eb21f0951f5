/*
 * Stands between the client and the conference library: commands go out as guarded calls on the
 * library object, and events come back through its queue, which PumpMessages drains and Dispatch
 * turns into handler calls. Login connects, authenticates and fills the state that the queries
 * read: the room info, a flat copy of the room's private bytes, the room config and the user
 * manager. Dispatch refreshes the room copies before it calls a handler about room data, roles or
 * modes, so the handler reads current values. The room's settings can also be kept across an
 * outage and written back afterwards.
 */
#include "conference/ConfManager.h"

#include <algorithm>
#include <cstring>

#include "Common/AppInfo.h"
#include "Common/ConfigManger.h"
#include "Common/MD5.h"
#include "Common/StringConvert.h"
#include "conference/ConfDefs.h"
#include "conference/MainFrame.h"
#include "conference/PeerCommands.h"
#include "platform/core/Log.h"
#include "platform/core/Profile.h"
#include "views/AppShellViews.h"
#include "views/VideoViews.h"

namespace {

// Stands in for the video polling object until the video presentation gives one.
class NullVideoCycle final : public kz::views::IVideoCycleView {
 public:
  void PushBack(WORD) override {}
  void PushBackUser(WORD) override {}
  void RemoveMediaID(WORD) override {}
  void RemoveUser(WORD) override {}
  void SetCycleInterval(int) override {}
  void SetUserManager(IUserManager*) override {}
  void StopCycle(bool) override {}
};

// It holds no state, so one instance serves every manager. m_pVideoCycle points either here or at
// a real view, which is why its calls carry no null check.
NullVideoCycle g_nullVideoCycle;

// A media id is a user id with a channel number from 0 to 7 in the low three bits. The mask gives
// the user: 0x0123 & 0xFFF8 is 0x0120, and the channel is 3.
constexpr WORD kChannelMask = 0xFFF8;

}  // namespace

// A library object passed in stays the caller's; one created here is marked as owned. Creation may
// fail and leave m_pCsManager null, so the commands test it. Both buffers are allocated zeroed
// right away, so the getters can read them before a login.
XConfManager::XConfManager(ICsManager* csManager) : m_pVideoCycle(&g_nullVideoCycle) {
  if (csManager != nullptr) {
    m_pCsManager = csManager;
  } else {
    m_pCsManager = JV_CreateCsManager();
    m_bOwnCsManager = m_pCsManager != nullptr;
  }
  m_pRoomInfo = new ST_ROOM_INFO{};
  m_pRoomPrivate = new BYTE[kRoomPrivateCopySize]{};
}

XConfManager::~XConfManager() {
  // A borrowed library object is left alone. The user manager and the room config were obtained
  // from the library and are not freed here.
  if (m_pCsManager != nullptr && m_bOwnCsManager) JV_DestroyCsManager(m_pCsManager);
  m_pCsManager = nullptr;
  delete m_pRoomInfo;
  delete[] m_pRoomPrivate;
}

void XConfManager::SetVideoCycle(kz::views::IVideoCycleView* cycle) {
  m_pVideoCycle = cycle != nullptr ? cycle : &g_nullVideoCycle;
  // Made after the login: it gets what the login gave the stand-in, or
  // polling would find nobody to show.
  if (cycle != nullptr && m_pUserManager != nullptr) HandUsersToVideoCycle();
}

// Needs m_pUserManager to be set. The configured interval is multiplied by 1000 for the view, so 5
// becomes 5000.
void XConfManager::HandUsersToVideoCycle() {
  m_pVideoCycle->SetUserManager(m_pUserManager);
  m_pVideoCycle->SetCycleInterval(g_AppInfo.nCycleInterval * 1000);
  std::vector<ST_USER_RECORD> users;
  const int filled = GetUserList(users);
  for (int i = 0; i < filled; ++i) m_pVideoCycle->PushBackUser(users[static_cast<size_t>(i)].wUserID);
}

void XConfManager::SetCsHandler(ICsHandler* handler) {
  m_pCsHandler = handler;
  if (m_pCsManager != nullptr) m_pCsManager->SetCsHandler(handler);
}

// Before a login there is no user manager to take the handler; it is remembered here and Login
// installs it.
void XConfManager::SetUserHandler(IUserHandler* handler) {
  m_pUserHandler = handler;
  if (m_pUserManager != nullptr) m_pUserManager->SetUserHandler(handler);
}

// Returns 0 when connected with a matching version, -4 when connected but the server names another
// version, and otherwise the library's negative code. A non-negative library result is the number
// of update servers and is stored, not returned.
int XConfManager::ConnectServer(const char* address, QString* failText, WORD port) {
  if (m_pCsManager == nullptr) {
    // Without the library object nothing can connect; report it as unreachable.
    if (failText != nullptr) *failText = GetLangText(1864);
    return -1;
  }
  const ST_UPDATE_SERVER* servers = nullptr;
  // The local has the size of the shared field, so the copy below replaces it whole. If the
  // library writes nothing, the shared field ends up zeroed and does not keep an old version.
  char newVersion[sizeof(g_ConfigManger.m_szNewVersion)] = {};
  int result =
      m_pCsManager->Connect(g_AppInfo.guidClient, address, port, g_AppInfo.szProtocolVersion, newVersion,
                            g_ConfigManger.m_szZipMd5, g_ConfigManger.m_szDownloadUrl, &servers);
  std::memcpy(g_ConfigManger.m_szNewVersion, newVersion, sizeof(newVersion));
  g_ConfigManger.m_pUpdateServers = servers;
  if (result >= 1) g_ConfigManger.m_nUpdateServerCount = result;
  if (result < 0) {
    const UINT textId = result == -1 ? LANG_ID(1864) : result == -2 ? LANG_ID(1867) : LANG_ID(1870);
    const QString text = GetLangText(textId);
    if (failText != nullptr) *failText = text;
    LOG_WARN("%s", text.toUtf8().constData());
    return result;
  }
  // Byte for byte over the version field, as the server fills it.
  if (std::strncmp(g_AppInfo.szProtocolVersion, newVersion, sizeof(newVersion)) == 0) return 0;
  const QString text = GetLangText(1861);
  if (failText != nullptr) *failText = text;
  LOG_WARN("%s", text.toUtf8().constData());
  return -4;
}

// The order matters: the user manager comes first, then the room config, then RefreshRoomInfo,
// which supplies my user id for the steps after it. Returns 0 on success, the library's code when
// the login is refused or must wait, and -1 when the library object, the user manager or my own
// record is missing.
int XConfManager::Login(const char* address, WORD port, int confId, const char* name, const char* password,
                        WORD* waitTime, BYTE loginType, BYTE reconnecting, bool passwordIsDigest) {
  if (waitTime != nullptr) *waitTime = 0;
  QString failText;
  const int connect = ConnectServer(address, &failText, port);
  // A first login stops at any connect failure, a version mismatch (-4) included. A reconnect goes
  // on and lets the login call itself decide.
  if (connect < 0 && reconnecting == 0) return connect;
  if (m_pCsManager == nullptr) return -1;

  // The digest is taken over the whole password, however long it is.
  std::string digest;
  // A digest handed in is used as it stands; hashing it again would give a different value and the
  // login would not match.
  if (passwordIsDigest) {
    digest = password != nullptr ? password : "";
  } else {
    digest = GetMD5String(password != nullptr ? password : "");
  }
  const int result = m_pCsManager->Login(address, port, confId, name, digest.c_str(), loginType);
  // Having to wait is no login yet: the waiting time is passed on and the state of this object
  // stays untouched.
  if (result == CS_LOGIN_WAIT) {
    if (waitTime != nullptr) *waitTime = m_pCsManager->GetWaitTime();
    return result;
  }
  if (result != 0) return result;

  m_pUserManager = m_pCsManager->GetUserManager();
  if (m_pUserManager == nullptr) return -1;
  if (m_pUserHandler != nullptr) m_pUserManager->SetUserHandler(m_pUserHandler);
  HandUsersToVideoCycle();

  m_pRoomConfig = m_pCsManager->GetRoomConfig();
  if (m_pRoomConfig != nullptr) {
    const ST_ROOM_CONFIG& cfg = *m_pRoomConfig;
    g_nConfType = cfg.byConfType;
    g_AppInfo.byConfFlag2 = cfg.byConfFlag2;
    g_AppInfo.wMaxBitrate = cfg.wMaxBitrate;
    g_AppInfo.byMaxRecvVideo = cfg.byMaxRecvVideo;
    g_AppInfo.byMaxOpenVideos = cfg.byMaxOpenVideos;
    g_AppInfo.byMaxCameras = cfg.byMaxCameras;
    g_AppInfo.byMaxMonitorVideos = cfg.byMaxMonitorVideos;
    g_AppInfo.wMaxVideoWidth = cfg.wMaxVideoWidth;
    g_AppInfo.wMaxVideoHeight = cfg.wMaxVideoHeight;
    g_nMaxSpeakers = cfg.wMaxSpeakers;
    // Two tabs more than the documents allowed: a limit of 8 gives 10.
    g_AppInfo.wDocTabCount = static_cast<WORD>(cfg.wMaxOpenDocs + 2);
    g_bServerRecord = (cfg.byRecordFlags & 0x04) ? 1 : 0;
    const QString ini = g_ConfigManger.GetClientIniPath();
    if (!ini.isEmpty()) {
      kz::profile::WriteString(ini, "appinfo", "wMaxOpenDocs", QString::number(cfg.wMaxOpenDocs));
      kz::profile::WriteString(ini, "appinfo", "wMaxWBPages", QString::number(cfg.wMaxWBPages));
    }
    LOG_DEBUG("maxOpenDocs=%d maxWBPages=%d", cfg.wMaxOpenDocs, cfg.wMaxWBPages);
  }

  RefreshRoomInfo();
  // The mode comes from the room info, not from the config, so it can be read only after the
  // refresh.
  g_nConfMode = m_pRoomInfo->byConfMode;
  if (m_pRoomConfig != nullptr) g_bServerRecord = (m_pRoomConfig->byRecordFlags & 0x04) ? 1 : 0;

  if (m_pUserManager->GetUserCount() == 1) PushRoomDefaults();
  ClearMyPrivateData();

  const WORD myId = GetMyUserID();
  m_spMyItem = m_pUserManager->GetUserItem(myId, 1);
  if (!m_spMyItem) return -1;
  m_spMyPrivate = m_pUserManager->GetUserPrivateData(myId);

  // The room's private bytes start with a user id. If that is mine right after entering, it is
  // left over from before this login, so the screen record is zeroed: two bytes of id and the four
  // behind it.
  WORD screenUser = 0;
  std::memcpy(&screenUser, m_pRoomPrivate, sizeof(screenUser));
  if (screenUser == myId) {
    const BYTE zeros[6] = {};
    m_pCsManager->SetRoomPrivateData(ROOMDATA_OFS_SCREEN, sizeof(zeros), zeros, 0);
  }
  // The queue is taken last; on a first login PumpMessages returns -1 until this point.
  m_pMsgQueue = m_pCsManager->GetMsgQueue();
  return 0;
}

// Success gives an empty text and the waiting code a formatted one; other codes are looked up in
// the table. A code without an entry gets the general text 1819.
QString XConfManager::LoginResultText(int result, WORD waitTime) {
  static const struct {
    int result;
    UINT text;
  } kTexts[] = {
      {-4, LANG_ID(1945)},     {-1, LANG_ID(1864)},     {-2, LANG_ID(1831)},     {0x8001, LANG_ID(1789)},
      {0x8002, LANG_ID(1792)}, {0x8003, LANG_ID(1795)}, {0x8005, LANG_ID(1798)}, {0x8007, LANG_ID(1801)},
      {0x8009, LANG_ID(1804)}, {0x800B, LANG_ID(1807)}, {0x800D, LANG_ID(1810)}, {0x800F, LANG_ID(1813)},
      {0x8011, LANG_ID(1816)}, {0x8013, LANG_ID(1951)}, {0x8015, LANG_ID(1804)}, {0x8017, LANG_ID(2608)},
      {0x1002, LANG_ID(1765)}, {0x1004, LANG_ID(1768)}, {0x1006, LANG_ID(1771)}, {0x1008, LANG_ID(1774)},
      {0x100A, LANG_ID(1948)}, {0x1012, LANG_ID(1777)}, {0x1014, LANG_ID(1780)}, {0x1016, LANG_ID(1783)},
      {0x1018, LANG_ID(1786)}, {0x1036, LANG_ID(970)},
  };
  if (result == 0) return QString();
  if (result == CS_LOGIN_WAIT) {
    // The waiting time is split by 60: 125 is shown as 2 and 5.
    return FormatLangText(3130, {QString::number(waitTime / 60), QString::number(waitTime % 60)});
  }
  for (const auto& entry : kTexts) {
    if (entry.result == result) return GetLangText(entry.text);
  }
  return GetLangText(1819);
}

void XConfManager::Logout() {
  if (m_pCsManager == nullptr) return;
  m_pCsManager->LeaveRoom();
  // Dropping the pointer ends a pump loop that is running when a handler logs out, and makes later
  // PumpMessages calls return -1.
  m_pMsgQueue = nullptr;
}

void XConfManager::AbortLogin(bool aborted) {
  if (m_pCsManager != nullptr) m_pCsManager->AbortRequests(aborted);
}

// Takes a fresh snapshot from the library and joins the private bytes and the two of wPrivateTail
// into one block, so that readers can index it by ROOMDATA offset. Values changed in the local
// copies alone are overwritten here.
void XConfManager::RefreshRoomInfo() {
  if (m_pCsManager == nullptr) return;
  m_pCsManager->GetRoomInfo(m_pRoomInfo);
  std::memcpy(m_pRoomPrivate, m_pRoomInfo->roomPrivate, ROOM_PRIVATEDATA_SIZE);
  std::memcpy(m_pRoomPrivate + ROOM_PRIVATEDATA_SIZE, &m_pRoomInfo->wPrivateTail, 2);
}

// The id comes from the room info, so after a change of that info RefreshRoomInfo must run first.
void XConfManager::RefreshMyItems() {
  if (m_pUserManager == nullptr) return;
  const WORD myId = GetMyUserID();
  m_spMyPrivate = m_pUserManager->GetUserPrivateData(myId);
  m_spMyItem = m_pUserManager->GetUserItem(myId, 1);
}

int XConfManager::GetRoomID() const {
  return m_pRoomInfo->nRoomID;
}
const char* XConfManager::GetRoomName() const {
  return m_pRoomInfo->szRoomName;
}
WORD XConfManager::GetMyUserID() const {
  return m_pRoomInfo->wMyUserID;
}
int XConfManager::GetMyAccountID() const {
  return static_cast<int>(m_pRoomInfo->dwMyAccountID);
}
BYTE XConfManager::IsConfLocked() const {
  return m_pRoomInfo->byLocked;
}
// State 2 alone counts as leading, whereas ApplyLead treats every non-zero state as something to
// withdraw.
bool XConfManager::IsLeader() const {
  return m_pRoomInfo->byMyLeadState == 2;
}
bool XConfManager::IsAdmin() const {
  return IsAdminRole(m_pRoomInfo->byMyRole);
}
BYTE XConfManager::GetMyLeadState() const {
  return m_pRoomInfo->byMyLeadState;
}
// Changes the local copy and tells the server nothing; the next RefreshRoomInfo puts the library's
// value back.
void XConfManager::SetMyRole(BYTE role) {
  m_pRoomInfo->byMyRole = role;
}
void XConfManager::SetMyLeadState(BYTE state) {
  m_pRoomInfo->byMyLeadState = state;
}

bool XConfManager::IsServerRecordMode() const {
  return m_pRoomConfig != nullptr && (m_pRoomConfig->byRecordFlags & 0x04) != 0;
}
bool XConfManager::IsH323Enabled() const {
  return m_pRoomConfig != nullptr && (m_pRoomConfig->byRecordFlags & 0x10) != 0;
}

// My id and the seven after it are my channels: with id 0x0120, the ids 0x0120 to 0x0127 are mine
// and 0x0128 is not.
bool XConfManager::IsMyMediaID(WORD mediaId) const {
  const WORD myId = GetMyUserID();
  return mediaId >= myId && mediaId < myId + 8;
}

// --- commands ----------------------------------------------------------------

void XConfManager::ShowSpeakerLimitBox() {
  const QString text = FormatLangText(2245, {QString::number(g_nMaxSpeakers)});
  if (m_pOwner != nullptr && m_pOwner->GetMainWindow() != nullptr) {
    m_pOwner->GetMainWindow()->PopMsg(GetLangText(1), text, 0, 0, nullptr);
  }
}

// Works as a toggle. Any non-zero speak state is given up without a look at the limit; a new
// request is checked first, so with a limit of 4 and 4 speakers the box appears and 0 is returned.
int XConfManager::ApplySpeak() {
  if (m_pCsManager == nullptr) return 0;
  if (GetMySpeakState() != 0) return m_pCsManager->ApplySpeak(0);
  if (m_pUserManager != nullptr && m_pUserManager->GetSpeakerCount() >= g_nMaxSpeakers) {
    ShowSpeakerLimitBox();
    return 0;
  }
  return m_pCsManager->ApplySpeak(1);
}

void XConfManager::AwardSpeek(WORD mediaId, BYTE status) {
  if (m_pCsManager == nullptr) return;
  // Both a user id and a media id will do, since the channel bits are cut off. The limit is
  // checked for giving the floor, not for taking it away.
  const WORD user = mediaId & kChannelMask;
  if (status != 0 && m_pUserManager != nullptr && m_pUserManager->GetSpeakerCount() >= g_nMaxSpeakers) {
    ShowSpeakerLimitBox();
    return;
  }
  LOG_DEBUG("AwardSpeek  UserID= %d Status=%d", user, status);
  m_pCsManager->AwardSpeak(user, status);
}

void XConfManager::StopAllSpeaking() {
  // The ids are collected first and the commands sent after the walk, so that no command goes out
  // while the library is going through its users. Leaders and admins keep the floor.
  std::vector<WORD> speakers;
  ForEachUser([&](ST_USER_ITEM_DEPT* user) {
    if (user->byLeadState != 2 && !IsAdminRole(user->byRole) &&
        (user->bySpeakState == 1 || user->bySpeakState == 2)) {
      speakers.push_back(user->wUserID);
    }
    return true;
  });
  for (WORD id : speakers) AwardSpeek(id, 0);
}

void XConfManager::ApplyLead() {
  if (m_pCsManager == nullptr) return;
  if (GetMyLeadState() != 0) {
    m_pCsManager->WithdrawLead();
  } else {
    m_pCsManager->ApplyLead();
  }
}

void XConfManager::AwardLead(WORD userId, BYTE value) {
  if (m_pCsManager != nullptr) m_pCsManager->AwardLead(userId, value);
}
void XConfManager::AwardTempAdmin(WORD userId, BYTE value) {
  if (m_pCsManager != nullptr) m_pCsManager->AwardTempAdmin(userId, value);
}
void XConfManager::BroadcastVideo(WORD mediaId, BYTE on) {
  if (m_pCsManager != nullptr) m_pCsManager->BroadcastVideo(mediaId, on);
}

// Opening someone else's video is asynchronous: the request goes out, the id is noted as pending,
// and the answer arrives later as CSMSG_VIDEO_CHANNEL. Closing, and my own channels in both
// directions, need no answer and go straight to the handler, with kOpenedMarker for open and 0 for
// closed.
void XConfManager::RecvVideo(WORD mediaId, BYTE open) {
  if (mediaId == 0) return;
  if (open != 0 && !IsMyMediaID(mediaId)) {
    if (m_pCsManager != nullptr) m_pCsManager->RequestVideo(mediaId);
    AddPendingVideo(mediaId);
    return;
  }
  if (m_pCsHandler == nullptr) return;
  m_pCsHandler->OnVideoChannel(mediaId, 0, open != 0 ? kOpenedMarker : 0);
}

// The cast from void* is unchecked: the caller must have converted an IVideoTileView pointer, not
// a pointer to some other base or derived type whose address may differ.
void XConfManager::ShowVideoInWnd(WORD mediaId, BYTE open, void* window) {
  if (mediaId == 0 || m_pOwner == nullptr) return;
  m_pOwner->ShowMediaInWnd(mediaId, 0, open != 0 ? kOpenedMarker : 0,
                           static_cast<kz::views::IVideoTileView*>(window));
}

void XConfManager::GrantScreenControl(WORD userId, BYTE value) {
  if (m_pCsManager != nullptr) m_pCsManager->Transmit(userId, SUBCOMMAND_GRANTSCREENCONTROL, &value, 1);
}

void XConfManager::ApplyAdmin(const QString& password) {
  if (m_pCsManager == nullptr) return;
  CStringConvert conv;
  char* narrow = conv.CStringToGBK(password);
  m_pCsManager->ApplyAdmin(narrow);
  if (narrow != nullptr) std::memset(narrow, 0, std::strlen(narrow));
  ForgetAdminPassword();
  m_appliedAdminPwd = password;
}

void XConfManager::ForgetAdminPassword() {
  // Overwritten, not only released: the text does not linger in freed memory.
  m_appliedAdminPwd.fill(QChar(0));
  m_appliedAdminPwd.clear();
}

void XConfManager::GiveUpAdmin() {
  if (m_pCsManager != nullptr) m_pCsManager->GiveUpAdmin();
}
void XConfManager::LockConf(int lock) {
  if (m_pCsManager != nullptr) m_pCsManager->LockConf(lock);
}
void XConfManager::KickUser(WORD userId, WORD reason, const char* text) {
  if (m_pCsManager != nullptr) m_pCsManager->KickUser(userId, reason, text != nullptr ? text : "");
}

// The request travels as a Transmit to user id 0, with the whole struct as payload. Zero
// initialisation keeps the bytes behind a short address at zero.
void XConfManager::CallH323(const QString& address, BYTE value) {
  if (m_pCsManager == nullptr) return;
  ST_SUB_H323CALL call{};
  CStringConvert conv;
  // A longer address is cut at a character boundary so the field stays terminated.
  CopyGBK(call.szAddress, sizeof(call.szAddress), conv.CStringToGBK(address));
  call.nRoomID = GetRoomID();
  call.byValue = value;
  m_pCsManager->Transmit(0, SUBCOMMAND_H323CALL, &call, sizeof(call));
}

void XConfManager::NotifyVideoSender(WORD mediaId) {
  if (m_pCsManager == nullptr) return;
  // The media id is split in two: for 0x0123 the notice goes to user 0x0120 and its single byte is
  // channel 3.
  const BYTE channel = mediaId & 7;
  m_pCsManager->Transmit(mediaId & kChannelMask, SUBCOMMAND_VIDEORECVNOTICE, &channel, 1);
}

void XConfManager::SetConfMode(BYTE mode) {
  if (m_pCsManager != nullptr) m_pCsManager->SetConfMode(mode);
}

void XConfManager::Transmit(WORD toUser, WORD code, const void* data, WORD length) {
  if (m_pCsManager != nullptr) m_pCsManager->Transmit(toUser, code, data, length);
}

void XConfManager::ModifyPassword(const char* oldPwd, const char* newPwd, const char* repeatPwd) {
  if (m_pCsManager == nullptr) return;
  // Each row has 33 zeroed bytes and at most 32 are copied, so the terminator strncpy may leave
  // out is already there. A null password is hashed as an empty text.
  char digests[3][33] = {};
  const char* inputs[3] = {oldPwd, newPwd, repeatPwd};
  for (int i = 0; i < 3; ++i) {
    const std::string d = GetMD5String(inputs[i] != nullptr ? inputs[i] : "");
    std::strncpy(digests[i], d.c_str(), 32);
  }
  // The name comes from my own user record; without one an empty name is sent.
  char name[64] = {};
  if (m_spMyItem) {
    CStringConvert conv;
    CopyGBK(name, sizeof(name), conv.WideToGBK(m_spMyItem->szName));
  }
  m_pCsManager->ModifyPassword(name, digests[0], digests[1], digests[2]);
}

void XConfManager::SetOnlineRecord(int on) {
  if (m_pCsManager != nullptr) m_pCsManager->SetOnlineRecord(on);
}

// Clears the four bytes behind the user id in the local copy alone. The id stays, nothing is sent,
// and the next RefreshRoomInfo brings back what the library holds.
void XConfManager::ForgetScreenChannel() {
  if (m_pRoomPrivate != nullptr) std::memset(m_pRoomPrivate + ROOMDATA_OFS_SCREEN + 2, 0, 4);
}

void XConfManager::SetRoomPrivateData(WORD offset, WORD length, const void* data, BYTE flag) {
  if (m_pCsManager != nullptr) m_pCsManager->SetRoomPrivateData(offset, length, data, flag);
}

void XConfManager::SetRecordAllowed(BYTE value) {
  SetRoomPrivateData(ROOMDATA_OFS_RECORD_ALLOWED, 1, &value, 1);
}
void XConfManager::SetInterjectAllowed(BYTE value) {
  SetRoomPrivateData(ROOMDATA_OFS_INTERJECT, 1, &value, 1);
}
void XConfManager::SetChatRight(BYTE value) {
  SetRoomPrivateData(ROOMDATA_OFS_CHAT_RIGHTS, 1, &value, 1);
}

// The record is one length byte followed by the text without a terminator: "ABC" goes out as 3,
// 'A', 'B', 'C', with length 4. Flag 0 sends a single zero length byte, which GetBulletin reads as
// no bulletin. The text limit has to fit into one byte.
void XConfManager::SetBulletin(const char* text, int flag) {
  BYTE record[1 + ROOM_BULLETIN_MAX] = {};
  if (flag == 0) {
    SetRoomPrivateData(ROOMDATA_OFS_BULLETIN, 1, record, 1);
    return;
  }
  if (text == nullptr) return;
  // Cut to the field without splitting a two-byte character.
  const int n = CutGBK(text, ROOM_BULLETIN_MAX);
  record[0] = static_cast<BYTE>(n);
  std::memcpy(record + 1, text, static_cast<size_t>(n));
  SetRoomPrivateData(ROOMDATA_OFS_BULLETIN, static_cast<WORD>(n + 1), record, 1);
}

// The first ten bytes of the record are sent, from offset 0; a field placed behind them would not
// travel.
void XConfManager::SetUserPrivateData(WORD userId, const ST_USER_PRIVATEDATA& record) {
  if (m_pCsManager != nullptr) m_pCsManager->SetUserPrivateData(userId, 0, 10, &record, 1);
}

void XConfManager::ClearMyPrivateData() {
  if (m_pCsManager == nullptr) return;
  const BYTE zeros[32] = {};
  m_pCsManager->SetUserPrivateData(GetMyUserID(), 0, sizeof(zeros), zeros, 1);
}

void XConfManager::ModifyUserPrivateData(WORD userId, const std::function<void(ST_USER_PRIVATEDATA*)>& fn) {
  if (m_pUserManager != nullptr) m_pUserManager->ModifyUserPrivateData(userId, fn);
}

void XConfManager::SetUserItem(WORD userId, const ST_USER_ITEM_DEPT& record, BYTE flag) {
  if (m_pUserManager != nullptr) m_pUserManager->SetUserItem(userId, record, flag);
}

void XConfManager::SendMediaState(int videoMask, int audio, BYTE cams, BYTE v4, BYTE devices, BYTE v6) {
  if (m_pCsManager == nullptr) return;
  // The library takes the audio state first and the video mask second, the reverse of this
  // method's parameters. Both are cut to one byte.
  m_pCsManager->SendMediaState(static_cast<BYTE>(audio), static_cast<BYTE>(videoMask), cams, v4, devices, v6);
}

namespace {
// The result uses the bits that the chat queries test: 2 for public and 1 for private chat. With
// both config flags set it is 3, with the public one alone 2.
BYTE DefaultChatRights(const ST_ROOM_CONFIG& cfg) {
  const bool pub = (cfg.byRecordFlags & 0x01) != 0;
  const bool priv = (cfg.byShareFlags & 0x80) != 0;
  return static_cast<BYTE>((pub ? 2 : 0) | (priv ? 1 : 0));
}

// The length a head declares for the bytes behind it, never past the bytes that arrived.
WORD TailLength(const CS_MSG& msg, size_t headSize, WORD declared) {
  // If a head declares 100 bytes and 40 arrived behind it, the result is 40, so a handler given
  // this length stays inside the message.
  return static_cast<WORD>(std::min<size_t>(declared, msg.TailSize(headSize)));
}
}  // namespace

namespace {
// The position in this table is also the index into m_keptSettings, so the two must keep the same
// length and order. Reordering the table between keeping and writing back would swap the settings.
constexpr WORD kSettingOffsets[3] = {ROOMDATA_OFS_RECORD_ALLOWED, ROOMDATA_OFS_CHAT_RIGHTS,
                                     ROOMDATA_OFS_INTERJECT};
}  // namespace

// Back first after an outage: the room's settings from before are its first
// values, not the defaults. Another may enter before my restore, which the
// service then refuses; these first writes it takes.
bool XConfManager::PushKeptSettings() {
  // All zeros stands for nothing kept, and false sends the caller on to the defaults. The kept
  // values are not cleared here; RestoreRoomSettings does that.
  if (std::none_of(m_keptSettings.begin(), m_keptSettings.end(), [](BYTE b) { return b != 0; })) return false;
  for (std::size_t i = 0; i < m_keptSettings.size(); ++i)
    SetRoomPrivateData(kSettingOffsets[i], 1, &m_keptSettings[i], 1);
  return true;
}

void XConfManager::PushRoomDefaults() {
  // Kept settings win over the config. Without either, nothing is written and the room stays as it
  // is.
  if (PushKeptSettings()) return;
  if (m_pRoomConfig == nullptr) return;
  SetRecordAllowed((m_pRoomConfig->byRecordFlags & 0x02) ? 1 : 0);
  SetInterjectAllowed((m_pRoomConfig->byEntryFlags & 0x01) ? 1 : 0);
  SetChatRight(DefaultChatRights(*m_pRoomConfig));
}

void XConfManager::PushRoomDefaultsIfAlone() {
  if (m_pUserManager == nullptr || m_pUserManager->GetUserCount() != 1) return;
  if (PushKeptSettings()) return;
  if (m_pRoomConfig != nullptr) {
    SetChatRight(DefaultChatRights(*m_pRoomConfig));
    if ((m_pRoomConfig->byRecordFlags & 0x02) == 0) SetRecordAllowed(0);
  } else {
    SetChatRight(0);
  }
  SetInterjectAllowed((m_pRoomConfig == nullptr || (m_pRoomConfig->byEntryFlags & 0x01)) ? 1 : 0);
}

// Reads the local copy, so it must run before a RefreshRoomInfo replaces that copy with the values
// of an emptied room.
void XConfManager::KeepRoomSettings() {
  for (std::size_t i = 0; i < m_keptSettings.size(); ++i)
    m_keptSettings[i] = m_pRoomPrivate[kSettingOffsets[i]];
}

// The room counts as having lost its settings when all three bytes are zero. If one is still set,
// or nothing was kept, the kept values are dropped, so that old settings do not overwrite newer
// ones. For example, kept 1, 3, 1 against a room at 0, 3, 0 is discarded.
void XConfManager::RestoreRoomSettings() {
  const bool forgotten = std::all_of(std::begin(kSettingOffsets), std::end(kSettingOffsets),
                                     [this](WORD ofs) { return m_pRoomPrivate[ofs] == 0; });
  const bool known = std::any_of(m_keptSettings.begin(), m_keptSettings.end(), [](BYTE b) { return b != 0; });
  if (!forgotten || !known) {
    m_keptSettings.fill(0);
    return;
  }
  const bool mayWrite =
      IsAdmin() || IsLeader() || (m_pUserManager != nullptr && m_pUserManager->GetUserCount() == 1);
  if (!mayWrite) return;
  LOG_INFO("the room came back without its settings; writing them again");
  for (std::size_t i = 0; i < m_keptSettings.size(); ++i)
    SetRoomPrivateData(kSettingOffsets[i], 1, &m_keptSettings[i], 1);
  m_keptSettings.fill(0);
}

// --- queries ---------------------------------------------------------------

BYTE XConfManager::GetMySpeakState() const {
  // The library replaces records; the one kept from the login goes stale.
  if (auto me = GetUserItem(GetMyUserID(), 1)) return me->bySpeakState;
  return m_spMyItem ? m_spMyItem->bySpeakState : 0;
}
bool XConfManager::IsInVoiceGroup() const {
  return m_spMyPrivate && m_spMyPrivate->dwGroupID != 0;
}
// Two conditions must hold: the room's current setting is exactly 1 and the config permits
// recording at all. Without a config the answer is no.
bool XConfManager::IsRecordAllowed() const {
  return m_pRoomPrivate[ROOMDATA_OFS_RECORD_ALLOWED] == 1 && m_pRoomConfig != nullptr &&
         (m_pRoomConfig->byRecordFlags & 0x02) != 0;
}
bool XConfManager::IsInterjectAllowed() const {
  return m_pRoomPrivate[ROOMDATA_OFS_INTERJECT] == 1;
}
bool XConfManager::IsPrivateChatAllowed() const {
  return (m_pRoomPrivate[ROOMDATA_OFS_CHAT_RIGHTS] & 1) != 0;
}
bool XConfManager::IsPublicChatAllowed() const {
  return (m_pRoomPrivate[ROOMDATA_OFS_CHAT_RIGHTS] & 2) != 0;
}
bool XConfManager::IsOnlineRecording() const {
  return (m_pRoomPrivate[ROOMDATA_OFS_SERVER_RECORD] & 1) != 0;
}

int XConfManager::GetBulletin(char* buffer, int capacity) const {
  // The length byte is never trusted beyond the field.
  const int n = std::min<int>(m_pRoomPrivate[ROOMDATA_OFS_BULLETIN], ROOM_BULLETIN_MAX);
  // The result is a byte count and no terminator is added. With 20 stored bytes and a capacity of
  // 8, the first 8 are copied, which may split a two-byte character if the buffer is smaller than
  // the field.
  if (n == 0 || buffer == nullptr || capacity <= 0) return 0;
  const int count = std::min(capacity, n);
  std::memcpy(buffer, m_pRoomPrivate + ROOMDATA_OFS_BULLETIN + 1, static_cast<size_t>(count));
  return count;
}

std::shared_ptr<ST_USER_ITEM_DEPT> XConfManager::GetUserItem(WORD userId, BYTE flag) const {
  if (m_pUserManager == nullptr) return {};
  return m_pUserManager->GetUserItem(userId, flag);
}

std::shared_ptr<ST_USER_PRIVATEDATA> XConfManager::GetUserPrivateData(WORD userId) const {
  if (m_pUserManager == nullptr) return {};
  return m_pUserManager->GetUserPrivateData(userId);
}

// The size is passed in bytes, 128 for the 64 units. A found name is copied as the whole array
// whatever its length, so buffer must have room for 64 char16_t.
int XConfManager::GetUserName(WORD userId, char16_t* buffer) const {
  if (m_pUserManager == nullptr) return 0;
  char16_t name[64] = {};
  const int result = m_pUserManager->GetUserName(userId, name, static_cast<int>(sizeof(name)));
  if (result > 0 && buffer != nullptr) std::memcpy(buffer, name, sizeof(name));
  return result;
}

QString XConfManager::GetUserNameOfMedia(WORD mediaId) const {
  char16_t name[64] = {};
  if (GetUserName(mediaId & kChannelMask, name) <= 0) return QString();
  // fromUtf16 without a length reads up to a zero, so one is forced into the last unit for a name
  // that fills the array.
  name[63] = 0;
  return QString::fromUtf16(name);
}

int XConfManager::GetUserCount() const {
  return m_pUserManager != nullptr ? m_pUserManager->GetUserCount() : 0;
}

int XConfManager::GetUserList(std::vector<ST_USER_RECORD>& out) const {
  out.clear();
  if (m_pUserManager == nullptr) return 0;
  // The number of users can change between the two library calls. The list is sized by the first
  // and cut to what the second filled in: of 5 expected, 3 filled leaves 3, and a negative result
  // leaves none.
  const int n = m_pUserManager->GetUserCount();
  if (n <= 0) return 0;
  out.resize(static_cast<size_t>(n));
  const int filled = m_pUserManager->GetUserList(out.data(), n);
  out.resize(static_cast<size_t>(std::clamp(filled, 0, n)));
  return static_cast<int>(out.size());
}

BYTE XConfManager::ForEachUser(const std::function<bool(ST_USER_ITEM_DEPT*)>& fn) const {
  if (m_pUserManager == nullptr) return 0;
  return m_pUserManager->ForEachUser(fn);
}

const ST_DEPT_ITEM* XConfManager::GetDeptList(int* count) const {
  if (m_pCsManager == nullptr) {
    if (count != nullptr) *count = 0;
    return nullptr;
  }
  return m_pCsManager->GetDeptList(count);
}

int XConfManager::QueryConfMembers(const QString& userName, const QString& password, int value,
                                   std::vector<ST_ROLLCALL_MEMBER>& out) const {
  out.clear();
  // The user manager is not used below; its presence shows that a login got far enough for a
  // query.
  if (m_pUserManager == nullptr || m_pCsManager == nullptr) return -1;
  return m_pCsManager->QueryConfMembers(reinterpret_cast<const char16_t*>(userName.utf16()),
                                        reinterpret_cast<const char16_t*>(password.utf16()), value, out);
}

// --- pending videos ----------------------------------------------------------

void XConfManager::AddPendingVideo(WORD mediaId) {
  std::lock_guard<std::recursive_mutex> lock(m_csPending);
  // A new entry starts as {1, 0, 0}. try_emplace leaves an existing one alone, so a repeated
  // request does not wipe a state recorded in the meantime.
  m_mapPendingVideo.try_emplace(mediaId, std::array<BYTE, 3>{1, 0, 0});
}

// 0xFF leaves a byte as it is: 0xFF, 0xFF, 1 turns {1, 0, 0} into {1, 0, 1}. An id that is not
// pending is ignored, not added.
void XConfManager::SetPendingVideoState(WORD mediaId, BYTE b0, BYTE b1, BYTE b2) {
  std::lock_guard<std::recursive_mutex> lock(m_csPending);
  auto it = m_mapPendingVideo.find(mediaId);
  if (it == m_mapPendingVideo.end()) return;
  const BYTE values[3] = {b0, b1, b2};
  for (int i = 0; i < 3; ++i) {
    if (values[i] != 0xFF) it->second[static_cast<size_t>(i)] = values[i];
  }
}

bool XConfManager::FindPendingVideo(WORD mediaId, std::array<BYTE, 3>* state) const {
  std::lock_guard<std::recursive_mutex> lock(m_csPending);
  auto it = m_mapPendingVideo.find(mediaId);
  if (it == m_mapPendingVideo.end()) return false;
  // The state is copied out under the lock, so the caller can use it after the entry has changed
  // or gone.
  if (state != nullptr) *state = it->second;
  return true;
}

void XConfManager::RemovePendingVideo(WORD mediaId) {
  std::lock_guard<std::recursive_mutex> lock(m_csPending);
  m_mapPendingVideo.erase(mediaId);
}

bool XConfManager::TakePendingVideo(WORD mediaId) {
  // Looking up and erasing happen under one lock, so no other thread can change the entry in
  // between. The result is false for an entry whose first and third bytes are both 1, such as {1,
  // 0, 1}; an id that is not pending gives true.
  std::lock_guard<std::recursive_mutex> lock(m_csPending);
  auto it = m_mapPendingVideo.find(mediaId);
  if (it == m_mapPendingVideo.end()) return true;
  const bool closedBeforeAnswer = it->second[0] == 1 && it->second[2] == 1;
  m_mapPendingVideo.erase(it);
  return !closedBeforeAnswer;
}

// --- pump ----------------------------------------------------------------------

void XConfManager::SetPumpWake(std::function<void()> wake) {
  // Asks the library object for its queue and not m_pMsgQueue, which Login sets at its very end.
  // Without a queue the callback is dropped and must be set again later.
  if (m_pCsManager != nullptr && m_pCsManager->GetMsgQueue() != nullptr)
    m_pCsManager->GetMsgQueue()->SetWake(std::move(wake));
}

// Returns 0 once the queue is drained, and -1 without a queue or after CSMSG_CLOSED. That message
// stops the loop at once, and whatever is queued behind it stays there.
int XConfManager::PumpMessages() {
  if (m_pMsgQueue == nullptr) return -1;
  int result = 0;
  CS_MSG msg;
  // The queue is looked up again on every turn: a handler may have logged out.
  while (result != -1 && m_pMsgQueue != nullptr && m_pMsgQueue->Pop(msg)) {
    LOG_DEBUG("获取一个cs消息 type=0x%x", msg.type);
    Dispatch(msg, result);
    LOG_DEBUG("处理结束一个cs消息 type=0x%x", msg.type);
  }
  return result;
}

// A case that returns has dealt with its message; a case that breaks found its record too short
// and ends at the warning below. A missing handler skips the notification alone: refreshing the
// local copies and removing users still happen.
void XConfManager::Dispatch(const CS_MSG& msg, int& result) {
  ICsHandler* cs = m_pCsHandler;
  IUserHandler* users = m_pUserHandler;
  switch (msg.type) {
    case CSMSG_CLOSED:
      result = -1;
      return;
    case CSMSG_SERVER_NOTICE:
      if (cs != nullptr) cs->OnServerNotice(static_cast<int>(msg.value));
      return;
    case CSMSG_KICKED:
      if (cs != nullptr) cs->OnKicked(static_cast<WORD>(msg.value), 0);
      return;
    case CSMSG_VIDEO_CHANNEL: {
      CS_VIDEO_CHANNEL rec;
      if (!msg.ReadRecord(rec)) break;
      if (cs != nullptr) cs->OnVideoChannel(rec.wMediaID, rec.wError, rec.nStream);
      return;
    }
    case CSMSG_ROOM_PRIVATEDATA: {
      CS_ROOM_PRIVATEDATA_HEAD head;
      if (!msg.ReadRecord(head)) break;
      const WORD length = TailLength(msg, sizeof(head), head.wLength);
      // The refresh comes before the handler, which may ask queries such as IsPublicChatAllowed
      // and would otherwise get the old setting.
      RefreshRoomInfo();
      if (cs != nullptr) cs->OnRoomPrivateData(head.wOffset, length, msg.Tail(sizeof(head)));
      return;
    }
    case CSMSG_USER_PRIVATEDATA:
      // The records kept here are my own, so a change to someone else's data needs no refresh.
      if (static_cast<WORD>(msg.value) == GetMyUserID()) RefreshMyItems();
      // Voice groups live in the participants' data: whoever changed it.
      if (m_pOwner != nullptr) m_pOwner->OnUserPrivateData(static_cast<WORD>(msg.value));
      return;
    case CSMSG_PASSWORD_RESULT:
      if (cs != nullptr) cs->OnPasswordResult(static_cast<int>(msg.value));
      return;
    case CSMSG_RECORD_RESULT:
      if (cs != nullptr) cs->OnRecordResult(static_cast<int>(msg.value));
      return;
    case CSMSG_USER_MEDIA:
    case CSMSG_USER_JOIN:
      for (const ST_USER_ITEM_DEPT& item : msg.users) {
        // The handlers take a non-const pointer while the message is const; with a copy, what a
        // handler changes stays out of the message.
        ST_USER_ITEM_DEPT copy = item;
        if (users == nullptr) continue;
        if (msg.type == CSMSG_USER_JOIN) {
          users->OnUserJoin(&copy);
        } else {
          users->OnUserMedia(&copy);
        }
      }
      return;
    case CSMSG_LEADING_STATUS: {
      CS_LEADING_STATUS rec;
      if (!msg.ReadRecord(rec)) break;
      RefreshRoomInfo();
      if (users != nullptr) users->HandleLeadingStatus(rec.wUserID, rec.byNewState, rec.byOldState);
      return;
    }
    case CSMSG_USER_RIGHT: {
      CS_USER_RIGHT rec;
      if (!msg.ReadRecord(rec)) break;
      // The handler runs between the two refreshes: it already sees the new room info, but
      // m_spMyItem still points to the record from before until RefreshMyItems runs.
      RefreshRoomInfo();
      if (msg.value == CS_RIGHT_UNCHANGED) {
        // Nobody's role changed: telling of one would be false.
        if (m_pOwner != nullptr) m_pOwner->OnRoleUnchanged(rec.wUserID, rec.byRole);
      } else if (users != nullptr) {
        users->OnUserRight(rec.wUserID, rec.nDeptID, rec.byRole);
      }
      RefreshMyItems();
      return;
    }
    case CSMSG_ROOM_STATE:
      RefreshRoomInfo();
      if (cs != nullptr) cs->OnRoomState(static_cast<int>(msg.value));
      return;
    case CSMSG_TRANSMIT: {
      CS_TRANSMIT_HEAD head;
      if (!msg.ReadRecord(head)) break;
      const WORD length = TailLength(msg, sizeof(head), head.wLength);
      static const BYTE kEmpty = 0;
      // An empty payload is passed as a pointer to one zero byte with length 0, so the handler
      // gets a pointer it can form a range from.
      const BYTE* data = length > 0 ? msg.Tail(sizeof(head)) : &kEmpty;
      if (cs != nullptr) cs->OnTransmit(head.wToUserID, head.wFromUserID, head.wCode, data, length);
      return;
    }
    case CSMSG_USER_LEAVE:
      for (const CS_USER_LEAVE& leave : msg.leaves) {
        // The handler goes first, while the user can still be looked up, for instance for the
        // name. After RemoveUser that record is gone from the user manager.
        if (users != nullptr) users->OnUserLeave(leave.wUserID, leave.nDeptID, leave.byReason);
        if (m_pUserManager != nullptr) m_pUserManager->RemoveUser(leave.wUserID);
      }
      return;
    case CSMSG_BROADCAST_VIDEO: {
      CS_BROADCAST_VIDEO rec;
      if (!msg.ReadRecord(rec)) break;
      if (cs != nullptr) cs->HandleBroadcastVideo(rec.wMediaID, rec.wError, rec.byOn, rec.nStream);
      return;
    }
    case CSMSG_USER_AUDIO: {
      CS_USER_AUDIO rec;
      if (!msg.ReadRecord(rec)) break;
      if (cs != nullptr) cs->OnUserAudioStatus(rec.wUserID, rec.byNewState, rec.byOldState, rec.nStream);
      return;
    }
    case CSMSG_ROOM_UPDATE:
      RefreshRoomInfo();
      if (cs != nullptr) cs->OnRoomUpdate(msg.value);
      return;
    case CSMSG_CONF_MODE:
      RefreshRoomInfo();
      if (cs != nullptr) cs->OnConfModeChanged(static_cast<BYTE>(msg.value));
      return;
    default:
      // The message owns its payload; it is released with it.
      LOG_DEBUG("不了解的CS命令");
      return;
  }
  LOG_WARN("short cs record dropped type=0x%x size=%d", msg.type, static_cast<int>(msg.record.size()));
}
