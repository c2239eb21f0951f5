// The content of one participant tree without any widget: departments and
// participant items in a tree, the department tree's per-meeting collections
// (speakers, administrators, broadcast and receive maps, screen control) and
// the search. CMyTreeCtrl paints the visible rows of one of these.
//
// Every per-user operation goes through an index from user id to the user's
// items, so its cost does not depend on the size of the room; department
// counts are integers kept up to date on each insertion and deletion.
#pragma once

#include <QString>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "participants/TreeRecords.h"

struct ST_USER_ITEM_DEPT;

// One item of a tree; children are a doubly linked list, so insertion and
// deletion take constant time.
struct CTreeItem {
  CTreeItem* parent = nullptr;
  CTreeItem* firstChild = nullptr;
  CTreeItem* lastChild = nullptr;
  CTreeItem* prev = nullptr;
  CTreeItem* next = nullptr;
  ST_TREE_NODE node;
  bool expanded = true;
  int row = -1;          // index among the visible rows at their build rowGen
  unsigned rowGen = 0;

  bool IsDept() const { return node.byKind == 1; }
  ST_TREE_USER_ITEM* User() const { return node.byKind == 0 ? node.user.get() : nullptr; }
  ST_TREE_DEPT_ITEM* Dept() const { return node.byKind == 1 ? node.dept.get() : nullptr; }
  bool HasChildren() const { return firstChild != nullptr; }
};
using HTREEITEM = CTreeItem*;

// A match of the last search: the user id, never the item, so a participant
// who leaves while results are shown can never leave a dangling row.
struct ST_TREE_SEARCH_HIT {
  int nLenDiff = 0;  // caption length minus search-text length
  WORD wUserID = 0;
  QString strCaption;
};

// Tree kinds.
constexpr int TREE_KIND_ITEMS = 0;   // holds its own records
constexpr int TREE_KIND_RESULT = 2;  // shows the search hits of a department tree

// Search modes.
constexpr int SEARCH_MODE_NAME = 0;
constexpr int SEARCH_MODE_PRESENTERS = 1;
constexpr int SEARCH_MODE_ADMINS = 2;
constexpr int SEARCH_MODE_SPEAKERS = 3;

class CUserTreeModel {
 public:
  CUserTreeModel();
  ~CUserTreeModel();
  CUserTreeModel(const CUserTreeModel&) = delete;
  CUserTreeModel& operator=(const CUserTreeModel&) = delete;

  // --- identity ------------------------------------------------------------
  void SetMyUserID(WORD userId) { m_wMyUserID = userId; }
  WORD GetMyUserID() const { return m_wMyUserID; }
  void SetTreeKind(int kind) { m_nTreeKind = kind; }
  int GetTreeKind() const { return m_nTreeKind; }
  // The department tree that a result tree shows and asks for every lookup.
  void SetSource(CUserTreeModel* departmentTree) { m_pSource = departmentTree; }
  CUserTreeModel* GetSource() const { return m_pSource; }
  // The result tree that receives this tree's search hits.
  void SetSearchResultTree(CUserTreeModel* results) { m_pResults = results; }
  CUserTreeModel* GetSearchResultTree() const { return m_pResults; }
  // The three role names that search by role instead of by name, and the
  // caption of a top-level row the search skips.
  void SetSearchTexts(const QString& presenters, const QString& admins, const QString& speakers,
                      const QString& skipCaption);

  // --- items ---------------------------------------------------------------
  // Parent of the top-level items.
  HTREEITEM Root() { return &m_root; }
  HTREEITEM GetFirstTopLevel() const { return m_root.firstChild; }
  bool IsEmpty() const { return m_root.firstChild == nullptr; }
  // Presenter-tree order (see FindInsertAfter); null for a null record.
  HTREEITEM InsertUserInOrder(std::unique_ptr<ST_TREE_USER_ITEM> record);
  // Under parent (Root() for the top level): the own user first, everybody
  // else last. Null for a null parent or record.
  HTREEITEM InsertUser(std::unique_ptr<ST_TREE_USER_ITEM> record, HTREEITEM parent);
  // A department with the same key is replaced, with everything below it.
  HTREEITEM AddDepartment(std::unique_ptr<ST_TREE_DEPT_ITEM> record);
  HTREEITEM AddSubDepartment(std::unique_ptr<ST_TREE_DEPT_ITEM> record, HTREEITEM parent);
  HTREEITEM FindDepartmentItem(int key) const;
  // Deletes the item with everything below it; FALSE for null.
  BOOL DeleteItemAndData(HTREEITEM item);
  // Deletes the user's items that are direct children of parent (Root() for
  // the top level); true when one was deleted.
  bool DeleteUserUnder(HTREEITEM parent, WORD userId);
  // Deletes every item of the user.
  void DeleteUserItems(WORD userId);
  // The participant leaves: out of the collections and out of the tree.
  void RemoveUser(WORD userId, int deptId);
  void DeleteAllItems();
  void Expand(HTREEITEM item, bool expanded);

  HTREEITEM FindTopLevelUser(WORD userId) const;
  HTREEITEM FindChildUser(HTREEITEM parent, WORD userId) const;
  // An item of the user, preferring one inside a department.
  HTREEITEM FindUserAnywhere(WORD userId) const;
  // Every item of the user (empty when none).
  const std::vector<HTREEITEM>& ItemsOf(WORD userId) const;
  WORD GetItemUserID(HTREEITEM item) const;
  static int GetItemLevel(HTREEITEM item);
  ST_TREE_USER_ITEM* GetOwnRecord() const { return m_pOwnRecord; }
  int GetUserItemCount() const { return m_nUserItems; }

  // --- per-user state --------------------------------------------------------
  void UpdateUser(const ST_USER_ITEM_DEPT& record);
  void SetUserLeading(WORD userId, BYTE value);
  void SetUserSpeakState(WORD userId, BYTE value);
  void SetUserRole(WORD userId, BYTE role);
  void SetUserVideoBroadcast(WORD mediaId, BOOL on);
  void SetMyMediaState(BYTE videoMask, BYTE audio, BYTE videoCount, BYTE fourth);
  void RedrawUser(WORD userId);
  ST_TREE_USER_ITEM* FindUserItem(WORD mediaId) const;
  ST_TREE_USER_ITEM* FindUserByName(const QString& name) const;

  // --- collections of the department tree ------------------------------------
  void AddSpeaker(WORD userId);
  void RemoveSpeaker(WORD userId);
  BOOL IsSpeaker(WORD userId) const;
  int GetSpeakerCount() const;
  void ClearSpeakers();
  void AddAdmin(WORD userId);
  void RemoveAdmin(WORD userId);
  BOOL IsAdminUser(WORD userId) const;
  void ClearAdmins();
  void SetBroadcastMask(WORD userId, BYTE mask);
  void RemoveBroadcastUser(WORD userId);
  BOOL HasBroadcastEntry(WORD userId) const;
  BOOL IsVideoBroadcast(WORD mediaId) const;
  void GetBroadcastMediaIds(std::list<WORD>* out) const;
  // Channels 0..6 over all entries (7 carries a shared file) plus extra.
  int GetBroadcastVideoCount(int extra = 0) const;
  void ClearBroadcast();
  int GetReceiveVideoCount() const;
  void RemoveReceiveUser(WORD userId);
  void ClearReceive();
  void AddScreenControlUser(WORD userId);
  int RemoveScreenControlUser(WORD userId);
  void ClearScreenControlUsers();
  bool IsScreenControlUser(WORD userId) const { return m_screenControl.count(userId) != 0; }

  // --- search ----------------------------------------------------------------
  // Department tree: collects the matches into the result tree; FALSE when
  // nothing matched (the result tree is emptied then).
  BOOL SearchUsers(const QString& text);
  int GetSearchMode() const { return m_nSearchMode; }
  // Result tree.
  const std::vector<ST_TREE_SEARCH_HIT>& Hits() const { return m_hits; }
  void SetHits(std::vector<ST_TREE_SEARCH_HIT> hits);
  void ClearHits();
  void DropHitsOf(WORD userId);

  // --- rows ------------------------------------------------------------------
  struct Row {
    HTREEITEM item = nullptr;
    int level = 1;
  };
  // Rows as shown: expanded departments open, a result tree's hits resolved
  // to the department tree's items. Rebuilt on demand after a change.
  const std::vector<Row>& VisibleRows();
  // Index among the visible rows, -1 when not shown.
  int RowOf(HTREEITEM item);

  // Told when one row changed, when the rows changed, and when an item is
  // about to go.
  std::function<void(HTREEITEM)> onItemChanged;
  std::function<void()> onRowsChanged;
  std::function<void(HTREEITEM)> onItemDeleted;

 private:
  HTREEITEM NewItem(ST_TREE_NODE node);
  void Link(HTREEITEM item, HTREEITEM parent, HTREEITEM after, bool first);
  void Unlink(HTREEITEM item);
  void AddToCounts(HTREEITEM from, int delta);
  void DeleteSubtree(HTREEITEM item);
  HTREEITEM InsertDepartment(std::unique_ptr<ST_TREE_DEPT_ITEM> record, HTREEITEM parent);
  HTREEITEM FindInsertAfter(int group) const;
  void Changed(HTREEITEM item);
  void RowsChanged();
  void CollectMatches(HTREEITEM first, bool top, const QString& lowered, int textLen,
                      std::vector<ST_TREE_SEARCH_HIT>* hits, std::set<std::pair<int, WORD>>* seen) const;

  CTreeItem m_root;
  WORD m_wMyUserID = 0;
  int m_nTreeKind = TREE_KIND_ITEMS;
  CUserTreeModel* m_pSource = nullptr;
  CUserTreeModel* m_pResults = nullptr;
  ST_TREE_USER_ITEM* m_pOwnRecord = nullptr;
  int m_nUserItems = 0;
  std::unordered_map<WORD, std::vector<HTREEITEM>> m_index;
  std::map<int, HTREEITEM> m_deptMap;

  int m_nSearchMode = SEARCH_MODE_NAME;
  QString m_searchTexts[4];
  std::vector<ST_TREE_SEARCH_HIT> m_hits;
  std::unordered_set<WORD> m_hitUsers;

  std::vector<Row> m_rows;
  bool m_bRowsDirty = true;
  unsigned m_nRowGen = 1;

  mutable std::mutex m_csSpeakers;
  std::unordered_set<WORD> m_speakers;
  mutable std::mutex m_csAdmins;
  std::unordered_set<WORD> m_admins;
  mutable std::mutex m_csBroadcast;
  std::map<WORD, BYTE> m_broadcast;
  int m_nBroadcastChannels = 0;  // set bits 0..6 over m_broadcast
  mutable std::mutex m_csReceive;
  std::map<WORD, BYTE> m_receive;
  std::set<WORD> m_screenControl;
};
