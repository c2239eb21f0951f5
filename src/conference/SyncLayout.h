// The layout record that the presenter's client sends so that every client
// shows the same arrangement, and the translation of its two mode bytes between
// this window's layout modes and the codes on the wire.
#pragma once

#include <cstring>

#include "platform/core/WinTypes.h"

#pragma pack(push, 1)
struct ST_SYNC_LAYOUT {
  BYTE winmode;      // local: layout mode 1..9; wire: code of the translation
  BYTE mainDisplay;  // 2 video, 4 document, 8 document with the shared media file, 16 further document mode
  BYTE bySubMode;
  BYTE reserved3;
  int bFullScreen;
  BYTE reserved8;
  BYTE productType;  // 0 video, 1 data, 2 mixed
  BYTE reserved10[2];
  WORD wReserved12;
  WORD wVideoUserID[37];
  WORD wFullVideoID;
  BYTE reserved90[6];
  WORD wReserved96;
  BYTE reserved98[2];
};
#pragma pack(pop)
static_assert(sizeof(ST_SYNC_LAYOUT) == 100);
static_assert(offsetof(ST_SYNC_LAYOUT, productType) == 9);
static_assert(offsetof(ST_SYNC_LAYOUT, wReserved12) == 12);
static_assert(offsetof(ST_SYNC_LAYOUT, wVideoUserID) == 14);
static_assert(offsetof(ST_SYNC_LAYOUT, wFullVideoID) == 88);
static_assert(offsetof(ST_SYNC_LAYOUT, wReserved96) == 96);

namespace kz::conf {

constexpr int kSyncLayoutSize = 100;
constexpr int kSyncCellCount = 37;
// Tiles the apply walks; the 37th cell takes part only in the comparison.
constexpr int kSyncAppliedCells = 36;

// Zeroed record with the marker WORD at 96 set, as every record starts a meeting.
inline void ResetSyncLayout(ST_SYNC_LAYOUT& rec) {
  std::memset(&rec, 0, sizeof(rec));
  rec.wReserved96 = 0xFFFF;
}

inline bool SameCells(const ST_SYNC_LAYOUT& a, const ST_SYNC_LAYOUT& b) {
  return std::memcmp(a.wVideoUserID, b.wVideoUserID, sizeof(a.wVideoUserID)) == 0;
}

inline bool SameRecord(const ST_SYNC_LAYOUT& a, const ST_SYNC_LAYOUT& b) {
  return std::memcmp(&a, &b, sizeof(a)) == 0;
}

// Reads a record from a payload: false unless exactly 100 bytes are present.
inline bool ReadSyncLayout(const char* data, int length, ST_SYNC_LAYOUT& out) {
  if (data == nullptr || length != kSyncLayoutSize) return false;
  std::memcpy(&out, data, sizeof(out));
  return true;
}

// Local to wire: writes only the mode bytes of target (may equal source).
void LayoutToSyncRecord(const ST_SYNC_LAYOUT* source, ST_SYNC_LAYOUT* target);
// Wire to local: writes only the mode bytes of target (may equal source).
void SyncRecordToLayout(const ST_SYNC_LAYOUT* source, ST_SYNC_LAYOUT* target);

}  // namespace kz::conf
