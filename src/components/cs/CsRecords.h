// Records of the conference-server client library. Every record keeps its
// wire size and offsets: packed, little-endian, char16_t for wide text and
// 32-bit numbers where the original held a pointer. A default-made record is
// all zeros.
#pragma once

#include <cstddef>

#include "platform/core/WinTypes.h"

#pragma pack(push, 1)

// Per-participant data kept by the server; the first 10 bytes are published.
struct ST_USER_PRIVATEDATA {
  DWORD dwGroupID = 0;      // voice private group, 0 = none
  DWORD dwPrevGroupID = 0;  // previous voice group
  BYTE bySpeakBeforeGroup = 0;
  BYTE byTalking = 0;  // push-to-talk held
  BYTE reserved[22] = {};
};
static_assert(sizeof(ST_USER_PRIVATEDATA) == 32);

// Participant record held by the library and handed out through shared pointers.
struct ST_USER_ITEM_DEPT {
  WORD wUserID = 0;          // media ids are wUserID + channel 0..7
  DWORD dwAccountID = 0;     // registered member id; guests are above 0xF0000FFF
  char16_t szName[32] = {};  // NUL-terminated
  BYTE byRole = 0;           // 0 and 5 are administrator roles
  int nDeptID = 0;
  int nDeptID2 = 0;
  BYTE bySpeakState = 0;     // 0 none, 1 hand raised, 2 speaking
  BYTE byLeadState = 0;      // 0 none, 1 applied, 2 presenter
  BYTE byBroadcastMask = 0;  // bit n: channel n broadcast to the room
  BYTE byAudioState = 0;     // first value of the participant's media state
  BYTE byChannelMask = 0;    // bit n: channel n exists
  BYTE byChannelCount = 0;
  BYTE byCaptureCount = 0;  // capturing cameras (media state)
  BYTE byDeviceCount = 0;   // capture devices (media state)
  BYTE byMediaReserved = 0;
  DWORD dwMediaObject = 0;  // handle of the participant's media object, set by the client
  ST_USER_PRIVATEDATA privateData;
};
static_assert(sizeof(ST_USER_ITEM_DEPT) == 124);
static_assert(offsetof(ST_USER_ITEM_DEPT, szName) == 6);
static_assert(offsetof(ST_USER_ITEM_DEPT, byRole) == 70);
static_assert(offsetof(ST_USER_ITEM_DEPT, nDeptID) == 71);
static_assert(offsetof(ST_USER_ITEM_DEPT, nDeptID2) == 75);
static_assert(offsetof(ST_USER_ITEM_DEPT, bySpeakState) == 79);
static_assert(offsetof(ST_USER_ITEM_DEPT, byLeadState) == 80);
static_assert(offsetof(ST_USER_ITEM_DEPT, byBroadcastMask) == 81);
static_assert(offsetof(ST_USER_ITEM_DEPT, byChannelMask) == 83);
static_assert(offsetof(ST_USER_ITEM_DEPT, byChannelCount) == 84);
static_assert(offsetof(ST_USER_ITEM_DEPT, dwMediaObject) == 88);
static_assert(offsetof(ST_USER_ITEM_DEPT, privateData) == 92);

// Element of the participant array (IUserManager::GetUserList): the same 124
// bytes as the participant record.
using ST_USER_RECORD = ST_USER_ITEM_DEPT;

// Element of the department array (ICsManager::GetDeptList).
struct ST_DEPT_ITEM {
  int nParentID = 0;  // -1 top level
  int nValue = 0;
  char szName[64] = {};  // GBK
  int nDeptID = 0;
};
static_assert(sizeof(ST_DEPT_ITEM) == 76);

// Room data block shared by all members, written by offset.
constexpr int ROOM_PRIVATEDATA_SIZE = 1296;
constexpr int ROOM_BULLETIN_MAX = 241;
constexpr WORD ROOMDATA_OFS_SCREEN = 0;
constexpr WORD ROOMDATA_OFS_MEDIA = 6;
constexpr WORD ROOMDATA_OFS_BULLETIN = 13;
constexpr WORD ROOMDATA_OFS_RECORD_ALLOWED = 270;
constexpr WORD ROOMDATA_OFS_CHAT_RIGHTS = 271;
constexpr WORD ROOMDATA_OFS_INTERJECT = 272;
constexpr WORD ROOMDATA_OFS_SERVER_RECORD = 274;

struct ST_ROOM_PRIVATEDATA {
  WORD wScreenUserID = 0;  // desktop share: sharer and screen channel
  int nScreenChannel = 0;
  WORD wMediaUserID = 0;  // media-file share
  int nMediaChannel = 0;
  BYTE byMediaState = 0;
  BYTE byBulletinLen = 0;  // 0..241, text not terminated
  char szBulletin[ROOM_BULLETIN_MAX] = {};
  BYTE reserved1[15] = {};
  BYTE byRecordAllowed = 0;
  BYTE byChatRights = 0;  // bit 0 private, bit 1 public
  BYTE byInterjectAllowed = 0;
  BYTE reserved2 = 0;
  BYTE byServerRecord = 0;  // bit 0 running, bits 1..7 state code
  BYTE reserved3[1021] = {};
};
static_assert(sizeof(ST_ROOM_PRIVATEDATA) == ROOM_PRIVATEDATA_SIZE);
static_assert(offsetof(ST_ROOM_PRIVATEDATA, byBulletinLen) == ROOMDATA_OFS_BULLETIN);
static_assert(offsetof(ST_ROOM_PRIVATEDATA, byRecordAllowed) == ROOMDATA_OFS_RECORD_ALLOWED);
static_assert(offsetof(ST_ROOM_PRIVATEDATA, byServerRecord) == ROOMDATA_OFS_SERVER_RECORD);

// Room information, filled by ICsManager::GetRoomInfo.
constexpr int ROOM_INFO_SIZE = 2329;
struct ST_ROOM_INFO {
  int nRoomID = 0;
  char szRoomName[65] = {};  // GBK, NUL-terminated
  BYTE byConfMode = 0;
  BYTE byLocked = 0;
  DWORD dwMyAccountID = 0;
  WORD wMyUserID = 0;
  BYTE byMyRole = 0;
  BYTE byMyLeadState = 0;
  BYTE reserved1[202] = {};
  BYTE roomPrivate[ROOM_PRIVATEDATA_SIZE] = {};  // ST_ROOM_PRIVATEDATA
  WORD wPrivateTail = 0;
  BYTE reserved2[750] = {};
};
static_assert(sizeof(ST_ROOM_INFO) == ROOM_INFO_SIZE);
static_assert(offsetof(ST_ROOM_INFO, byConfMode) == 69);
static_assert(offsetof(ST_ROOM_INFO, dwMyAccountID) == 71);
static_assert(offsetof(ST_ROOM_INFO, wMyUserID) == 75);
static_assert(offsetof(ST_ROOM_INFO, byMyRole) == 77);
static_assert(offsetof(ST_ROOM_INFO, byMyLeadState) == 78);
static_assert(offsetof(ST_ROOM_INFO, roomPrivate) == 281);
static_assert(offsetof(ST_ROOM_INFO, wPrivateTail) == 1577);

// Room configuration, owned by the library (ICsManager::GetRoomConfig).
struct ST_ROOM_CONFIG {
  BYTE byConfType = 0;
  BYTE reserved1 = 0;
  BYTE byConfFlag2 = 0;  // conference sub-type
  BYTE reserved3 = 0;
  WORD wMaxBitrate = 0;
  BYTE byMaxRecvVideo = 0;
  BYTE byMaxOpenVideos = 0;
  BYTE byMaxCameras = 0;
  BYTE byMaxMonitorVideos = 0;
  WORD wMaxVideoWidth = 0;
  WORD wMaxVideoHeight = 0;
  BYTE reserved14 = 0;
  WORD wMaxSpeakers = 0;
  BYTE reserved17 = 0;
  WORD wMaxOpenDocs = 0;
  WORD wMaxWBPages = 0;
  BYTE byShareFlags = 0;   // bit 7 private chat default; bits 1, 2 share-mode options
  BYTE byRecordFlags = 0;  // bit 0 public chat default, 1 recording allowed, 2 server records, 4 H.323
  BYTE reserved24 = 0;
  BYTE byEntryFlags = 0;  // bit 0 interjection default, 1 raise hand on entry, 3 broadcast on entry
  BYTE reserved26[6] = {};
};
static_assert(sizeof(ST_ROOM_CONFIG) == 32);
static_assert(offsetof(ST_ROOM_CONFIG, wMaxSpeakers) == 15);
static_assert(offsetof(ST_ROOM_CONFIG, wMaxOpenDocs) == 18);
static_assert(offsetof(ST_ROOM_CONFIG, byShareFlags) == 22);
static_assert(offsetof(ST_ROOM_CONFIG, byEntryFlags) == 25);

// Update-server record announced at connect (106 bytes).
struct ST_UPDATE_SERVER {
  BYTE reserved1[64] = {};
  char szAddress[16] = {};
  WORD wPort = 0;
  BYTE reserved2[4] = {};
  int nValue = 0;
  GUID guid;
};
static_assert(sizeof(ST_UPDATE_SERVER) == 106);
static_assert(offsetof(ST_UPDATE_SERVER, guid) == 90);

// Registered member of the room as the roll call lists it (134 bytes).
struct ST_ROLLCALL_MEMBER {
  DWORD dwMemberID = 0;  // above 0x80000000: guest
  char szName[64] = {};  // GBK
  char szDisplayName[64] = {};
  BYTE byType = 0;  // role
  BYTE byPresent = 0;
};
static_assert(sizeof(ST_ROLLCALL_MEMBER) == 134);

#pragma pack(pop)

// Guests get account ids above every registered account id.
constexpr DWORD GUEST_ACCOUNT_BASE = 0xF0001000u;

constexpr bool IsAdminRole(BYTE role) {
  return role == 0 || role == 5;
}
