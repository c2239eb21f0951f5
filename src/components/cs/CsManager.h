// Conference-server client library: ICsManager, its participant list
// IUserManager and the handler interfaces the client implements.
//
// The library talks to the conference server on a network thread of its own.
// Events reach the client only through the message queue (GetMsgQueue); the
// handlers given to SetCsHandler/SetUserHandler are kept for the client's
// dispatch but never called by the library. Operations are listed in slot order.
#pragma once

#include <functional>
#include <memory>

#include "components/cs/CsMessages.h"
#include "components/cs/CsRecords.h"

// Login results (ICsManager::Login and the data server's room-list request).
constexpr int CS_LOGIN_OK = 0;
constexpr int CS_LOGIN_WAIT = 4096;  // not started yet: retry after GetWaitTime() seconds
constexpr int CS_ERR_CONNECT = -1;   // server not reachable / connection lost
constexpr int CS_ERR_TIMEOUT = -2;   // no answer in time
constexpr int CS_ERR_NO_ROOM = 0x8001;
constexpr int CS_ERR_LOCKED = 0x8003;        // room locked
constexpr int CS_ERR_BAD_NAME = 0x8005;      // empty or unusable user name
constexpr int CS_ERR_BAD_PASSWORD = 0x8007;  // account or meeting password wrong
constexpr int CS_ERR_NOT_ALLOWED = 0x8009;   // account not admitted to this room / login type refused
constexpr int CS_ERR_ROOM_CLOSED = 0x800B;   // room has no free places (full, or limit 0)
constexpr int CS_ERR_PROTOCOL = 0x8013;      // request not understood

// Login types.
constexpr BYTE CS_LOGIN_ACCOUNT = 0;
constexpr BYTE CS_LOGIN_NUMBER = 1;           // by meeting number, password-free room
constexpr BYTE CS_LOGIN_NUMBER_PASSWORD = 2;  // by meeting number with the meeting password
constexpr BYTE CS_LOGIN_NUMBER_5 = 5;         // same as CS_LOGIN_NUMBER

// CSMSG_PASSWORD_RESULT values.
constexpr int CS_PWD_OK = 0;
constexpr int CS_PWD_OLD_WRONG = 0x1022;
constexpr int CS_PWD_MISMATCH = 0x1024;  // new and repeated differ
constexpr int CS_PWD_NO_ACCOUNT = 0x1026;

// CSMSG_RECORD_RESULT values (0 = accepted).
constexpr int CS_RECORD_OK = 0;
constexpr int CS_RECORD_NO_RIGHT = 1;
constexpr int CS_RECORD_NOT_SERVER = 2;  // the room does not record on the server

// CSMSG_VIDEO_CHANNEL / CSMSG_BROADCAST_VIDEO errors.
constexpr WORD CS_VIDEO_NO_USER = 0x100C;
constexpr WORD CS_VIDEO_NO_CHANNEL = 0x100E;
constexpr WORD CS_VIDEO_NO_RIGHT = 0x1010;

// Handler of room events (implemented by the client's conference controller).
class ICsHandler {
 public:
  virtual ~ICsHandler() = default;
  virtual void OnVideoChannel(WORD mediaId, WORD error, int stream) = 0;                              // 0
  virtual void HandleBroadcastVideo(WORD mediaId, int error, BYTE on, int stream) = 0;                // 1
  virtual void OnUserAudioStatus(WORD userId, BYTE newState, BYTE oldState, int stream) = 0;          // 2
  virtual void OnTransmit(WORD toUser, WORD fromUser, WORD code, const BYTE* data, WORD length) = 0;  // 3
  virtual void OnRoomPrivateData(WORD offset, WORD length, const BYTE* data) = 0;                     // 4
  virtual void OnServerNotice(int value) = 0;                                                         // 5
  virtual void OnPasswordResult(int result) = 0;                                                      // 6
  virtual void OnRoomState(int state) = 0;                                                            // 7
  virtual void OnKicked(WORD reason, int value) = 0;                                                  // 8
  virtual void OnRoomUpdate(std::uintptr_t value) = 0;                                                // 9
  virtual void OnConfModeChanged(BYTE mode) = 0;                                                      // 10
  virtual void OnRoomTip() = 0;                                                                       // 11
  virtual void OnRoomResult(int value) = 0;                                                           // 12
  virtual void OnRecordResult(int result) = 0;                                                        // 13
};

// Handler of participant events.
class IUserHandler {
 public:
  virtual ~IUserHandler() = default;
  virtual void OnUserJoin(ST_USER_ITEM_DEPT* user) = 0;                             // 0
  virtual void OnUserLeave(WORD userId, int deptId, BYTE reason) = 0;               // 1
  virtual void OnUserMedia(ST_USER_ITEM_DEPT* user) = 0;                            // 2
  virtual void HandleLeadingStatus(WORD userId, BYTE newState, BYTE oldState) = 0;  // 3
  virtual void OnUserRight(WORD userId, int deptId, BYTE role) = 0;                 // 4
};

// The library's participant list. Records are handed out as shared pointers;
// an update from the server replaces a participant's record with a new one
// (holders keep a consistent snapshot and ask again after the event), while
// the client's own edits (ModifyUserPrivateData, ForEachUser) change the
// current record in place. A participant who left stays listed until
// RemoveUser, so the client can still read his name in its leave handler.
class IUserManager {
 public:
  virtual ~IUserManager() = default;
  virtual void SetUserHandler(IUserHandler* handler) = 0;  // 0
  virtual BOOL IsUserPresent(WORD userId) = 0;             // 3
  virtual int GetUserCount() = 0;                          // 4
  // Copies up to capacity records in list order; returns the number filled.
  virtual int GetUserList(ST_USER_RECORD* records, int capacity) = 0;  // 5
  // Calls fn for every participant in list order (the local user included);
  // fn returning false stops the walk. 1 when the walk completed, else 0.
  virtual BYTE ForEachUser(const std::function<bool(ST_USER_ITEM_DEPT*)>& fn) = 0;  // 6
  // Applies fn to the library's copy of the participant's private data (no
  // publishing). FALSE when the participant is unknown.
  virtual BOOL ModifyUserPrivateData(WORD userId,
                                     const std::function<void(ST_USER_PRIVATEDATA*)>& fn) = 0;  // 7
  // Copies the name, NUL-terminated, into buffer (capacityBytes bytes);
  // returns its length in characters, 0 when unknown.
  virtual int GetUserName(WORD userId, char16_t* buffer, int capacityBytes) = 0;  // 8
  virtual int GetSpeakerCount() = 0;         // 10: participants with speak state 2
  virtual void RemoveUser(WORD userId) = 0;  // 11: forget a participant that left
  // Empty pointer when unknown. flag is accepted for compatibility (callers pass 1).
  virtual std::shared_ptr<ST_USER_ITEM_DEPT> GetUserItem(WORD userId, BYTE flag = 1) = 0;  // 12
  virtual void SetUserItem(WORD userId, const ST_USER_ITEM_DEPT& record, BYTE flag) = 0;   // 13
  // Points into the participant's record (shares its ownership).
  virtual std::shared_ptr<ST_USER_PRIVATEDATA> GetUserPrivateData(WORD userId) = 0;  // 14
};

// Commands return 0 when the request was sent, -1 when not logged in or the
// arguments are out of range. The server's answers arrive as queued events.
class ICsManager {
 public:
  virtual ~ICsManager() = default;
  virtual void SetCsHandler(ICsHandler* handler) = 0;  // 0
  virtual IUserManager* GetUserManager() = 0;          // 1: valid after login
  virtual void GetRoomInfo(ST_ROOM_INFO* info) = 0;    // 2
  virtual const ST_ROOM_CONFIG* GetRoomConfig() = 0;   // 3
  // Connects when not connected to address:port, then logs in and waits for the
  // answer: CS_LOGIN_OK, CS_LOGIN_WAIT, a negative connect error or a CS_ERR_ code.
  // passwordDigest: 32 lower-case hex digits (or empty).
  virtual int Login(const char* address, WORD port, int roomId, const char* name, const char* passwordDigest,
                    BYTE loginType) = 0;  // 4
  virtual void LeaveRoom() = 0;           // 5: leave and close the connection
  // Opens the connection and exchanges versions. Out: the server's protocol
  // version (12 bytes), update package MD5 (33), download URL (260) and the
  // update-server array (owned by the library). Returns the update-server count
  // (>= 0) or CS_ERR_CONNECT / CS_ERR_TIMEOUT.
  virtual int Connect(GUID clientGuid, const char* address, WORD port, const char* protocolVersion,
                      char* newVersion, char* zipMd5, char* downloadUrl,
                      const ST_UPDATE_SERVER** updateServers) = 0;  // 6
  virtual const ST_DEPT_ITEM* GetDeptList(int* count) = 0;          // 7: owned by the library
  virtual int SendMediaState(BYTE audioState, BYTE videoMask, BYTE captureCount, BYTE value4,
                             BYTE deviceCount, BYTE value6) = 0;  // 8
  virtual int ApplyLead() = 0;                                    // 9
  virtual int WithdrawLead() = 0;                                 // 10
  virtual int AwardLead(WORD userId, BYTE state) = 0;             // 11: 2 grant, 0 take back
  virtual int ApplySpeak(BYTE raise) = 0;                         // 12: 1 raise, 0 lower my hand
  virtual int AwardSpeak(WORD userId, BYTE state) = 0;            // 13: 2 grant, 0 revoke
  virtual int ApplyAdmin(const char* password) = 0;               // 15: GBK text, hashed before sending
  virtual int GiveUpAdmin() = 0;                                  // 16
  // Digests are 32 hex digits with terminator.
  virtual int ModifyPassword(const char* name, const char* oldDigest, const char* newDigest,
                             const char* repeatDigest) = 0;              // 17
  virtual int LockConf(int lock) = 0;                                    // 18
  virtual int KickUser(WORD userId, WORD reason, const char* text) = 0;  // 19
  virtual WORD GetWaitTime() = 0;                                        // 20: seconds, after CS_LOGIN_WAIT
  virtual int RequestVideo(WORD mediaId) = 0;                            // 21
  virtual int BroadcastVideo(WORD mediaId, BYTE on) = 0;                 // 22
  virtual int SetConfMode(BYTE mode) = 0;                                // 24
  virtual int Transmit(WORD toUser, WORD code, const void* data, WORD length) = 0;  // 25: 0 = everybody
  virtual int SetRoomPrivateData(WORD offset, WORD length, const void* data, BYTE flag) = 0;  // 26
  virtual int SetUserPrivateData(WORD userId, WORD offset, WORD length, const void* data,
                                 BYTE flag) = 0;  // 27
  // Registered members of the room (administrators only). Waits for the answer:
  // 0 and the members in out, or a nonzero error with out empty.
  virtual int QueryConfMembers(const char16_t* userName, const char16_t* password, int value,
                               std::vector<ST_ROLLCALL_MEMBER>& out) = 0;  // 28
  virtual int AwardTempAdmin(WORD userId, BYTE on) = 0;                    // 30
  virtual int SetOnlineRecord(int on) = 0;                                 // 31
  virtual CCsMsgQueue* GetMsgQueue() = 0;                                  // 33

  // Ours, after the library's slots. aborted true: the connect or request
  // another thread waits on (Connect, Login, QueryConfMembers) returns
  // CS_ERR_CONNECT at once, and so does every later one until it is called
  // with false; a connection already made and logged in stays. Lets the
  // program drop a login nobody waits for any more (the window closed, the
  // program ending) without waiting for its time limit. Any thread.
  virtual void AbortRequests(bool aborted) = 0;
};

ICsManager* JV_CreateCsManager();
void JV_DestroyCsManager(ICsManager* manager);
