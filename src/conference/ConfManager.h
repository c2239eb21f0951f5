// The client's link with the conference server: connection and login, the
// room's records and private data, the command wrappers over the library, the
// pending-video map, and the message pump that drains the library's queue on
// the GUI thread.
#pragma once

#include <QString>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "components/cs/CsManager.h"
#include "platform/core/WinTypes.h"

class XMainFrame;

namespace kz::views {
class IVideoCycleView;
}

class XConfManager {
 public:
  // Size of the private-data copy: the room block plus the WORD behind it.
  static constexpr int kRoomPrivateCopySize = ROOM_PRIVATEDATA_SIZE + 2;

  // csManager: the library object to use; null creates one with JV_CreateCsManager.
  explicit XConfManager(ICsManager* csManager = nullptr);
  ~XConfManager();
  XConfManager(const XConfManager&) = delete;
  XConfManager& operator=(const XConfManager&) = delete;

  // The controller that receives window-opening requests and shows refusals.
  void SetOwner(XMainFrame* owner) { m_pOwner = owner; }
  // The video polling object of the video presentation (null: none).
  void SetVideoCycle(kz::views::IVideoCycleView* cycle);

  // --- connection and login ----------------------------------------------
  void SetCsHandler(ICsHandler* handler);
  void SetUserHandler(IUserHandler* handler);
  int ConnectServer(const char* address, QString* failText, WORD port);
  // password: the whole narrow password, or its 32-digit digest when
  // passwordIsDigest is set (a join record that carried the secret form).
  int Login(const char* address, WORD port, int confId, const char* name, const char* password,
            WORD* waitTime, BYTE loginType, BYTE reconnecting, bool passwordIsDigest = false);
  void Logout();
  // Ends a connect or login under way on another thread at once
  // (ICsManager::AbortRequests) and refuses later ones until lifted. Any
  // thread.
  void AbortLogin(bool aborted);
  // The text the meeting entry shows for a login result (waitTime in seconds
  // for a room that is not open yet); empty for success.
  static QString LoginResultText(int result, WORD waitTime);
  void RefreshRoomInfo();
  void RefreshMyItems();

  // --- room records -------------------------------------------------------
  int GetRoomID() const;
  const char* GetRoomName() const;
  WORD GetMyUserID() const;
  int GetMyAccountID() const;
  BYTE IsConfLocked() const;
  bool IsLeader() const;
  bool IsAdmin() const;
  BYTE GetMyLeadState() const;
  // Sets my role byte in the room information (after a role change).
  void SetMyRole(BYTE role);
  // Marks me in the room information as not presenter (byte 78 = 0).
  void SetMyLeadState(BYTE state);
  const ST_ROOM_CONFIG* GetRoomConfig() const { return m_pRoomConfig; }
  bool IsServerRecordMode() const;
  bool IsH323Enabled() const;
  IUserManager* GetUserManager() const { return m_pUserManager; }
  ICsManager* GetCsManager() const { return m_pCsManager; }
  kz::views::IVideoCycleView* GetVideoCycle() const { return m_pVideoCycle; }
  std::shared_ptr<ST_USER_ITEM_DEPT> GetMyUserItem() const { return m_spMyItem; }
  std::shared_ptr<ST_USER_PRIVATEDATA> GetMyPrivateData() const { return m_spMyPrivate; }
  const BYTE* GetRoomPrivateData() const { return m_pRoomPrivate; }
  bool IsLoggedIn() const { return m_pMsgQueue != nullptr; }

  // --- commands ------------------------------------------------------------
  int ApplySpeak();
  void AwardSpeek(WORD mediaId, BYTE status);
  void StopAllSpeaking();
  void ApplyLead();
  void AwardLead(WORD userId, BYTE value);
  void AwardTempAdmin(WORD userId, BYTE value);
  void BroadcastVideo(WORD mediaId, BYTE on);
  void RecvVideo(WORD mediaId, BYTE open);
  void ShowVideoInWnd(WORD mediaId, BYTE open, void* window);
  void GrantScreenControl(WORD userId, BYTE value);
  // The password is remembered (in memory only) until the answer comes:
  // the controller keeps the one that made me administrator.
  void ApplyAdmin(const QString& password);
  const QString& AppliedAdminPassword() const { return m_appliedAdminPwd; }
  void ForgetAdminPassword();
  void GiveUpAdmin();
  void LockConf(int lock);
  void KickUser(WORD userId, WORD reason, const char* text);
  void CallH323(const QString& address, BYTE value);
  void NotifyVideoSender(WORD mediaId);
  void SetConfMode(BYTE mode);
  void Transmit(WORD toUser, WORD code, const void* data, WORD length);
  void ModifyPassword(const char* oldPwd, const char* newPwd, const char* repeatPwd);
  void SetOnlineRecord(int on);
  void SetRoomPrivateData(WORD offset, WORD length, const void* data, BYTE flag);
  // A share that ended leaves no channel in my copy of the room's screen
  // record: a later screen-share login must not start viewing it again.
  void ForgetScreenChannel();
  void SetRecordAllowed(BYTE value);
  void SetInterjectAllowed(BYTE value);
  void SetChatRight(BYTE value);
  void SetBulletin(const char* text, int flag);
  void SetUserPrivateData(WORD userId, const ST_USER_PRIVATEDATA& record);
  void ClearMyPrivateData();
  void ModifyUserPrivateData(WORD userId, const std::function<void(ST_USER_PRIVATEDATA*)>& fn);
  void SetUserItem(WORD userId, const ST_USER_ITEM_DEPT& record, BYTE flag);
  void SendMediaState(int videoMask, int audio, BYTE cams, BYTE v4, BYTE devices, BYTE v6);
  void PushRoomDefaults();
  void PushRoomDefaultsIfAlone();
  // Around a lost connection: the room's settings (recording allowed, chat
  // rights, interjection) as they were, written again after the re-login
  // when the room came back without any (a restarted service forgot them).
  // The service takes them from a privileged participant or from one alone
  // in the room, so the attempt is repeated when I become presenter or
  // administrator; everybody writes the same values.
  void KeepRoomSettings();
  void RestoreRoomSettings();
  void ForgetRoomSettings() { m_keptSettings.fill(0); }

  // --- queries --------------------------------------------------------------
  BYTE GetMySpeakState() const;
  bool IsInVoiceGroup() const;
  bool IsRecordAllowed() const;
  bool IsInterjectAllowed() const;
  bool IsPrivateChatAllowed() const;
  bool IsPublicChatAllowed() const;
  bool IsOnlineRecording() const;
  int GetBulletin(char* buffer, int capacity) const;
  std::shared_ptr<ST_USER_ITEM_DEPT> GetUserItem(WORD userId, BYTE flag = 1) const;
  std::shared_ptr<ST_USER_PRIVATEDATA> GetUserPrivateData(WORD userId) const;
  // Name into buffer (64 characters); returns the library's result.
  int GetUserName(WORD userId, char16_t* buffer) const;
  QString GetUserNameOfMedia(WORD mediaId) const;
  int GetUserCount() const;
  int GetUserList(std::vector<ST_USER_RECORD>& out) const;
  BYTE ForEachUser(const std::function<bool(ST_USER_ITEM_DEPT*)>& fn) const;
  const ST_DEPT_ITEM* GetDeptList(int* count) const;
  // Registered members of the room (administrators): 0 and the members, or
  // -1 with none when not logged in.
  int QueryConfMembers(const QString& userName, const QString& password, int value,
                       std::vector<ST_ROLLCALL_MEMBER>& out) const;

  // --- pump and pending videos ----------------------------------------------
  int PumpMessages();
  // wake: called from the network thread when events wait for PumpMessages (empty: none).
  void SetPumpWake(std::function<void()> wake);
  void AddPendingVideo(WORD mediaId);
  void SetPendingVideoState(WORD mediaId, BYTE b0, BYTE b1, BYTE b2);
  bool FindPendingVideo(WORD mediaId, std::array<BYTE, 3>* state = nullptr) const;
  void RemovePendingVideo(WORD mediaId);
  bool TakePendingVideo(WORD mediaId);

 private:
  void Dispatch(const CS_MSG& msg, int& result);
  void ShowSpeakerLimitBox();
  bool IsMyMediaID(WORD mediaId) const;
  // The user manager, the polling interval and the users, to the polling object.
  void HandUsersToVideoCycle();
  bool PushKeptSettings();

  ICsManager* m_pCsManager = nullptr;
  bool m_bOwnCsManager = false;
  IUserManager* m_pUserManager = nullptr;
  ICsHandler* m_pCsHandler = nullptr;
  IUserHandler* m_pUserHandler = nullptr;
  ST_ROOM_INFO* m_pRoomInfo = nullptr;
  const ST_ROOM_CONFIG* m_pRoomConfig = nullptr;
  BYTE* m_pRoomPrivate = nullptr;
  QString m_appliedAdminPwd;
  std::array<BYTE, 3> m_keptSettings{};  // recording allowed, chat rights, interjection
  std::shared_ptr<ST_USER_PRIVATEDATA> m_spMyPrivate;
  std::shared_ptr<ST_USER_ITEM_DEPT> m_spMyItem;
  kz::views::IVideoCycleView* m_pVideoCycle;
  std::map<WORD, std::array<BYTE, 3>> m_mapPendingVideo;
  mutable std::recursive_mutex m_csPending;
  CCsMsgQueue* m_pMsgQueue = nullptr;
  XMainFrame* m_pOwner = nullptr;
};
