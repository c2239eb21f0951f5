// Data-server client library: chooses a data server, fetches the room list and
// the server records of a room. Calls block the calling thread until the
// answer arrives (or a time limit passes); results stay owned by the object
// until its next request of the same kind or its destruction.
#pragma once

#include <cstddef>

#include "platform/core/WinTypes.h"

constexpr WORD DS_DEFAULT_PORT = 8875;

#pragma pack(push, 1)

// One meeting room of the list.
struct ST_CONF_ROOM {
  DWORD dwRoomID = 0;        // meeting number
  char szRoomName[64] = {};  // GBK
  WORD wCapacity = 0;        // first count: participant limit, 0 = closed
  WORD wOnline = 0;          // second count: participants present
  WORD reserved = 0;
  BYTE byPasswordFree = 0;  // joining by number needs no meeting password
  BYTE byBound = 0;         // 1: the room carries its own login data
  DWORD dwBoundConfID = 0;
  char szBoundPassword[33] = {};  // GBK
  char szBoundName[64] = {};      // GBK
};
static_assert(sizeof(ST_CONF_ROOM) == 177);
static_assert(offsetof(ST_CONF_ROOM, wCapacity) == 68);
static_assert(offsetof(ST_CONF_ROOM, byPasswordFree) == 74);
static_assert(offsetof(ST_CONF_ROOM, dwBoundConfID) == 76);
static_assert(offsetof(ST_CONF_ROOM, szBoundPassword) == 80);
static_assert(offsetof(ST_CONF_ROOM, szBoundName) == 113);
// The short form of a room: its first 75 bytes.
constexpr int CONF_ROOM_SHORT_SIZE = 75;

// Data-server candidate handed to SelectServer.
struct ST_DS_CANDIDATE {
  char szAddress[16] = {};
  WORD wPort = 0;
  BYTE reserved[34] = {};
};
static_assert(sizeof(ST_DS_CANDIDATE) == 52);

// Servers of one route to a room.
struct ST_SERVER_ITEM {
  BYTE reserved1[64] = {};
  char szCsAddress[16] = {};  // conference server
  WORD wCsPort = 0;
  char szAvAddress[16] = {};  // media server
  WORD wAvPort = 0;
  int nAvValue = 0;
  char szDocAddress[16] = {};  // document server
  WORD wDocPort = 0;
  int nDocValue = 0;
  char szDoc2Address[16] = {};  // second document service
  WORD wDoc2Port = 0;
  BYTE reserved2[4] = {};
  char szScreenAddress[38] = {};  // screen-share server
  WORD wScreenPort = 0;
  int nScreenChannel = 0;
  BYTE reserved3[20] = {};
  WORD wValue212 = 0;
};
static_assert(sizeof(ST_SERVER_ITEM) == 214);
static_assert(offsetof(ST_SERVER_ITEM, szCsAddress) == 64);
static_assert(offsetof(ST_SERVER_ITEM, wCsPort) == 80);
static_assert(offsetof(ST_SERVER_ITEM, szAvAddress) == 82);
static_assert(offsetof(ST_SERVER_ITEM, wAvPort) == 98);
static_assert(offsetof(ST_SERVER_ITEM, nAvValue) == 100);
static_assert(offsetof(ST_SERVER_ITEM, szDocAddress) == 104);
static_assert(offsetof(ST_SERVER_ITEM, wDocPort) == 120);
static_assert(offsetof(ST_SERVER_ITEM, nDocValue) == 122);
static_assert(offsetof(ST_SERVER_ITEM, szDoc2Address) == 126);
static_assert(offsetof(ST_SERVER_ITEM, wDoc2Port) == 142);
static_assert(offsetof(ST_SERVER_ITEM, szScreenAddress) == 148);
static_assert(offsetof(ST_SERVER_ITEM, wScreenPort) == 186);
static_assert(offsetof(ST_SERVER_ITEM, nScreenChannel) == 188);
static_assert(offsetof(ST_SERVER_ITEM, wValue212) == 212);

#pragma pack(pop)

// Operations in slot order. Server texts, names and passwords are GBK, at most
// 63 bytes. Results: 0 success, otherwise a CS_ERR_ code of
// components/cs/CsManager.h (CS_ERR_CONNECT when no server answers).
class IDsManager {
 public:
  virtual ~IDsManager() = default;
  // 0: tries the candidates in order and keeps the first data server that
  // answers. Nonzero when one was chosen (its index in chosenIndex).
  virtual int SelectServer(const ST_DS_CANDIDATE* candidates, int count, int* chosenIndex) = 0;
  // 1: room list. password is the 32-digit MD5 text (or the secret digest).
  // Account logins get every room they may enter; logins by number (types 1,
  // 2, 5) the room of that number. Out: count, a value (0), the full rooms;
  // shortRooms is always set to null (full records are delivered).
  virtual int GetConfRooms(const char* server, int port, int meetingNumber, const char* userName,
                           const char* password, int loginType, int* roomCount, DWORD* value,
                           const ST_CONF_ROOM** fullRooms, const BYTE** shortRooms, int reserved) = 0;
  // 2: server records of a room, on the port of the last chosen server (or the
  // last data-server port this process used, else DS_DEFAULT_PORT).
  virtual int GetServerList(const char* server, const ST_SERVER_ITEM** items, int* count, int roomNumber,
                            const char* userName, const char* password, int flag) = 0;
  // 10: use this server text and port for later requests. Always 0.
  virtual int SetServer(const char* server, int value1, int value2, int port) = 0;

  // Ours, after the library's slots. aborted true: the request another thread
  // waits on returns CS_ERR_CONNECT at once, and so does every later one until
  // it is called with false. Lets the program drop a request nobody waits for
  // any more (the window closed, another request wanted) without waiting for
  // its time limit. Any thread.
  virtual void AbortRequests(bool aborted) = 0;
};

IDsManager* JV_CreateDsManager();
void JV_DestroyDsManager(IDsManager* manager);
