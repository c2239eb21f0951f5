// What the conference core uses of the participant panel and its trees.
#pragma once

#include <QString>
#include <functional>
#include <vector>

#include "platform/core/WinTypes.h"

class QWidget;
struct ST_USER_ITEM_DEPT;

// A tick of a user selection list changed (wParam 1 when every entry is
// ticked); posted to the list's parent.
constexpr UINT WM_SELECTUSER_CHANGED = WM_USER + 2002;
static_assert(WM_SELECTUSER_CHANGED == 3026);

namespace kz::views {

// User selection list (CSelectUserTree): entries of an id and a caption, each
// ticked or not; the video polling filter lists the participants' channels.
class ISelectUserList {
 public:
  virtual ~ISelectUserList() = default;
  // The list's widget, owned by the parent it was made with.
  virtual QWidget* Widget() = 0;
  virtual void RemoveAll() = 0;
  virtual void AddUser(WORD id, const QString& caption, int checked) = 0;
  virtual void CheckAll(int checked) = 0;
  virtual BOOL AreAllChecked() const = 0;
  // The ids of the ticked and of the unticked entries, in ascending order.
  virtual void SplitIdsByCheck(std::vector<WORD>* checked, std::vector<WORD>* unchecked) const = 0;
};
// Makes a user selection list as a child of parent; the main window gives the
// windows that need one the participant library's.
using SelectUserListFactory = std::function<ISelectUserList*(QWidget* parent)>;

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
