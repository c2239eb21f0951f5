// Peer commands: the codes one client sends to others through the conference
// server, their payload records, and what a receiver demands of a command
// before acting on it (payload length, the sender's entitlement).
#pragma once

#include <cstddef>
#include <cstring>

#include "platform/core/WinTypes.h"

enum : WORD {
  SUBCOMMAND_CHAT = 0x101,
  SUBCOMMAND_SYNCWNDLAYOUT = 0x102,
  SUBCOMMAND_GETDEVPARAM = 0x103,
  SUBCOMMAND_DEVPARAM = 0x104,
  SUBCOMMAND_SETDEVPARAM = 0x105,
  SUBCOMMAND_CAMERACONTROL = 0x107,
  SUBCOMMAND_SCREEN = 0x108,
  SUBCOMMAND_MEDIA = 0x10a,
  SUBCOMMAND_GRANTSCREENCONTROL = 0x10b,
  SUBCOMMAND_ASKSCREENCONTROL = 0x10c,
  SUBCOMMAND_CONTROLSTATUS = 0x10d,
  SUBCOMMAND_VOICEGROUPUPDATE = 0x112,
  SUBCOMMAND_VOICEGROUPJOIN = 0x113,
  SUBCOMMAND_VOICEGROUPLEAVE = 0x114,
  SUBCOMMAND_DISMISS = 0x120,
  SUBCOMMAND_MEETINGSOUND = 0x128,
  SUBCOMMAND_REQUESTCONTROL = 0x132,
  SUBCOMMAND_RESPONSTCONTROL = 0x133,
  SUBCOMMAND_TALKSTATE = 0x134,
  SUBCOMMAND_H323CALL = 0x136,
  SUBCOMMAND_VIDEORECVNOTICE = 0x137,
};

#pragma pack(push, 1)
struct ST_SUB_MEDIA {
  BYTE byState;  // 1 start, 0 end, 2 shown
  BYTE reserved;
  WORD wUserID;
  int nChannel;
  int nReserved8;
  int nReserved12;
};
struct ST_SUB_H323CALL {
  char szAddress[64];
  int nRoomID;
  BYTE byValue;
};
struct ST_SUB_SCREEN {
  BYTE byState;
  WORD wUserID;
  int nChannel;
};
struct ST_SUB_CONTROL {
  BYTE byState;
  WORD wUserID;
  int nChannel;
};
struct ST_SUB_CTRLSTATUS {
  BYTE byState;
  int nValue;
};
struct ST_SUB_TALK {
  BYTE byState;
  WORD wUserID;
};
#pragma pack(pop)
static_assert(sizeof(ST_SUB_MEDIA) == 16);
static_assert(sizeof(ST_SUB_H323CALL) == 69);
static_assert(sizeof(ST_SUB_SCREEN) == 7);
static_assert(sizeof(ST_SUB_CONTROL) == 7);
static_assert(sizeof(ST_SUB_CTRLSTATUS) == 5);
static_assert(sizeof(ST_SUB_TALK) == 3);

namespace kz::conf {

constexpr int kDeviceInfoSize = 4481;  // ST_DEVICE_INFO
constexpr int kMediaParamSize = 207;   // ST_MEDIA_PARAM
constexpr int kCameraCount = 8;
constexpr int kCameraCommandMax = 6;

// Who may send a command: checked against the sender the server reports.
enum class PeerRight {
  Anyone,            // any participant in the room
  Presenter,         // the current presenter
  Admin,             // an administrator (role 0 or 5)
  AdminOrPresenter,  // either
  SharerOrPresenter,   // the participant sharing the media file, or the presenter
  AdminOrGroupCreator  // an administrator, or the creator of the receiver's voice group
};

// The creator of a voice group: the high 16 bits of its id.
WORD VoiceGroupCreator(DWORD groupId);

// How long a payload must be.
struct PeerLength {
  int min = 0;
  int max = 0xFFFF;
};

struct PeerCommandRule {
  WORD code;
  PeerRight right;
  PeerLength length;
};

// Rule of a code, or null for a code no client sends.
const PeerCommandRule* FindPeerCommandRule(WORD code);

// Copies a fixed payload record: false when fewer bytes than the record arrived.
template <typename T>
bool ReadPayload(const char* data, int length, T& out) {
  if (data == nullptr || length < static_cast<int>(sizeof(T))) return false;
  std::memcpy(&out, data, sizeof(T));
  return true;
}

}  // namespace kz::conf
