// What the conference core uses of the participant panel and its trees.
#pragma once

#include <QString>

#include "platform/core/WinTypes.h"

struct ST_USER_ITEM_DEPT;

namespace kz::views {

class IChatView;

// Participant panel (CDlgUserList).
class IUserListView {
 public:
  virtual ~IUserListView() = default;
  virtual void AddDefaultDepartment() = 0;
  virtual void AddScreenControlUser(WORD userId) = 0;
  virtual int RemoveScreenControlUser(WORD userId) = 0;
  virtual void ClearScreenControlUsers() = 0;
  // 1 when inserted, 0 when the participant is already listed.
  virtual int AddUser(ST_USER_ITEM_DEPT* user) = 0;
  virtual void ClearAllUsers() = 0;
  virtual void ClearMyUserID() = 0;
  virtual IChatView* GetChatDlg() = 0;
  virtual int IsVideoBroadcast(WORD mediaId) = 0;
  virtual int GetBroadcastVideoCount() = 0;
  virtual void MarkMemberEvent() = 0;
  virtual void RedrawUser(WORD userId, int deptKey) = 0;
  virtual void RemoveUser(WORD userId, int deptId) = 0;
  virtual void SetMyMediaState(int videoMask, int audio, BYTE cams, BYTE r1, BYTE capDevs, BYTE r2) = 0;
  // The conference manager is passed as an opaque object (the panel's own business).
  virtual void SetMyUserID(WORD myId, void* confManager) = 0;
  virtual void SetUserCount(int count) = 0;
  virtual void SetUserLeading(WORD userId, BYTE state) = 0;
  virtual void SetUserRole(WORD userId, int deptId, BYTE role) = 0;
  virtual void SetUserSpeakState(WORD userId, BYTE state) = 0;
  virtual void SetUserVideoBroadcast(WORD mediaId, bool on) = 0;
  virtual void UpdateUser(ST_USER_ITEM_DEPT* user) = 0;
};

// Participant tree (CMyTreeCtrl).
class IUserTreeView {
 public:
  virtual ~IUserTreeView() = default;
  virtual bool FindUserByName(const QString& name) = 0;
  virtual void ToggleUserVideo(WORD mediaId) = 0;
  virtual void RefreshMediaItem(WORD mediaId) = 0;
};

}  // namespace kz::views
