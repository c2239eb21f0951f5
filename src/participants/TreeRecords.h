// Item data of the participant trees: a participant's record as the trees keep
// it, a department record and the node that carries either. These stay inside
// the client; nothing here crosses the wire.
#pragma once

#include <QString>
#include <memory>

#include "platform/core/WinTypes.h"

struct ST_USER_ITEM_DEPT;

// Department key of the special department that every per-user operation also
// visits (department id -6).
constexpr int TREE_DEPT_KEY_SPECIAL = 4;
// Parent key of a top-level department (parent id -1).
constexpr int TREE_DEPT_KEY_TOP = 9;
// Department key = department id + this.
constexpr int TREE_DEPT_KEY_OFFSET = 10;

// Capacity of the name fields (UTF-16 units, terminator included).
constexpr int TREE_NAME_CAPACITY = 64;
// The conference library's name field holds 32 units.
constexpr int USER_RECORD_NAME_UNITS = 32;

struct ST_TREE_USER_ITEM {
  WORD wUserID = 0;  // a multiple of 8; media ids are wUserID + channel
  char16_t szName[TREE_NAME_CAPACITY] = {};
  BYTE byRole = 1;  // 0 administrator, 5 temporary administrator
  int nDeptID = 0;  // as the record gave it (the panel passes the key)
  int nDeptID2 = 0;
  BYTE byLeadState = 0;   // 2 presenter, 1 presenter queue
  BYTE bySpeakState = 0;  // 2 speaking, 1 applying
  BYTE byBroadcastMask = 0;
  BYTE byRecvMask = 0;
  BYTE byAudio = 0;
  BYTE byVideoMask = 0;
  BYTE byVideoCount = 0;
  BYTE byMedia4 = 0;
  BYTE abyPrivate[32] = {};  // DWORD voice group id at 0, push-to-talk at 9

  QString Name() const;
  DWORD VoiceGroup() const;
  bool PushToTalk() const { return abyPrivate[9] != 0; }
};

// Department: name and count are kept apart and joined only for display.
struct ST_TREE_DEPT_ITEM {
  int nParentKey = TREE_DEPT_KEY_TOP;
  int nValue = 0;
  char16_t szName[TREE_NAME_CAPACITY] = {};
  int nCount = 0;  // participant rows below it, at any depth
  int nKey = 0;

  QString Name() const;
  // "name(count)" as the row shows it.
  QString Caption() const;
};

struct ST_TREE_NODE {
  BYTE byKind = 0;  // 0 participant, 1 department
  std::unique_ptr<ST_TREE_USER_ITEM> user;
  std::unique_ptr<ST_TREE_DEPT_ITEM> dept;
};

// Copies at most maxUnits units of src (stopping at its terminator) into a
// field of TREE_NAME_CAPACITY units and always terminates it.
void CopyTreeName(char16_t (&dst)[TREE_NAME_CAPACITY], const char16_t* src, int maxUnits);
void CopyTreeName(char16_t (&dst)[TREE_NAME_CAPACITY], const QString& src);

// The tree record of a participant record (byRecvMask 0; nDeptID as given).
std::unique_ptr<ST_TREE_USER_ITEM> MakeTreeUser(const ST_USER_ITEM_DEPT& record);
// Refreshes what a participant record changes of a tree record (not the
// department fields and not byRecvMask).
void RefreshTreeUser(ST_TREE_USER_ITEM* item, const ST_USER_ITEM_DEPT& record);

inline WORD UserOfMedia(unsigned mediaId) {
  return static_cast<WORD>(mediaId & ~7u);
}
