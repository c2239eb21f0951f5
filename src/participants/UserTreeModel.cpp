/*
 * Keeps the items of one participant tree, the collections kept beside it and the search over it.
 * Items hang below m_root, a sentinel that is never shown. Link and DeleteSubtree are where
 * m_index, the department counts and the own record follow the structure, so insertions and
 * deletions have to go through them. Structural changes only mark the rows dirty; VisibleRows
 * rebuilds them when next asked. A result tree owns no items: it holds user ids and resolves them
 * through its source tree. The mutexes guard the collections, not the items.
 */
#include "participants/UserTreeModel.h"

#include <algorithm>
#include <bit>

#include "components/cs/CsRecords.h"

namespace {

// ItemsOf returns a reference, so it needs a lasting empty vector for users without items.
const std::vector<HTREEITEM> kNoItems;

// Rank group in the presenter tree; -1 when the record is in none.
int OrderGroup(const ST_TREE_USER_ITEM& r) {
  // The lead state is tested before the speak state: someone in the presenter queue who is also
  // speaking ranks 2, not 1. The resulting order is presenter, speaking, queue, applying.
  if (r.byLeadState == 2) return 0;
  if (r.byLeadState == 1) return 2;
  if (r.bySpeakState == 2) return 1;
  if (r.bySpeakState == 1) return 3;
  return -1;
}

int ChannelBits06(BYTE mask) {
  // Bit 7 is masked out: 0xFF counts as 7 and 0x80 as 0.
  return std::popcount(static_cast<unsigned>(mask & 0x7F));
}

// Depth-first walk below first and its following siblings.
template <class F>
void Walk(HTREEITEM first, F&& f) {
  for (HTREEITEM it = first; it != nullptr; it = it->next) {
    f(it);
    if (it->firstChild != nullptr) Walk(it->firstChild, f);
  }
}

}  // namespace

CUserTreeModel::CUserTreeModel() {
  // The root is marked as a department but has no department record, so both User() and Dept()
  // return null for it.
  m_root.node.byKind = 1;
}

CUserTreeModel::~CUserTreeModel() {
  // The callbacks and the result tree are detached first, so the deletions below call nothing
  // outside this half-destroyed object.
  onItemChanged = nullptr;
  onRowsChanged = nullptr;
  onItemDeleted = nullptr;
  m_pResults = nullptr;
  while (m_root.firstChild != nullptr) DeleteSubtree(m_root.firstChild);
}

void CUserTreeModel::SetSearchTexts(const QString& presenters, const QString& admins, const QString& speakers,
                                    const QString& skipCaption) {
  m_searchTexts[0] = presenters;
  m_searchTexts[1] = admins;
  m_searchTexts[2] = speakers;
  m_searchTexts[3] = skipCaption;
}

// --- structure ------------------------------------------------------------------

HTREEITEM CUserTreeModel::NewItem(ST_TREE_NODE node) {
  auto* item = new CTreeItem;
  item->node = std::move(node);
  return item;
}

// Puts the item at the front when first is set, behind after when that is given, and otherwise at
// the end. It counts the item alone, so an item must be linked before it gets children of its own.
void CUserTreeModel::Link(HTREEITEM item, HTREEITEM parent, HTREEITEM after, bool first) {
  item->parent = parent;
  // In an empty parent, appending is the same as inserting at the front, and there is no lastChild
  // to stand behind.
  if (first || (after == nullptr && parent->firstChild == nullptr)) {
    item->prev = nullptr;
    item->next = parent->firstChild;
  } else {
    if (after == nullptr) after = parent->lastChild;
    item->prev = after;
    item->next = after->next;
  }
  if (item->prev != nullptr) {
    item->prev->next = item;
  } else {
    parent->firstChild = item;
  }
  if (item->next != nullptr) {
    item->next->prev = item;
  } else {
    parent->lastChild = item;
  }
  // Departments skip this block: they are found through m_deptMap and do not count as
  // participants.
  if (const ST_TREE_USER_ITEM* u = item->User()) {
    m_index[u->wUserID].push_back(item);
    ++m_nUserItems;
    AddToCounts(parent, 1);
    if (u->wUserID == m_wMyUserID && m_wMyUserID != 0) m_pOwnRecord = item->User();
  }
  RowsChanged();
}

// Only repairs the links. The caller must have saved the parent if it needs it later, because the
// item's own pointers are cleared here.
void CUserTreeModel::Unlink(HTREEITEM item) {
  HTREEITEM parent = item->parent;
  if (item->prev != nullptr) {
    item->prev->next = item->next;
  } else if (parent != nullptr) {
    parent->firstChild = item->next;
  }
  if (item->next != nullptr) {
    item->next->prev = item->prev;
  } else if (parent != nullptr) {
    parent->lastChild = item->prev;
  }
  item->prev = item->next = item->parent = nullptr;
}

void CUserTreeModel::AddToCounts(HTREEITEM from, int delta) {
  // Climbs through every enclosing department: a participant added to a department inside another
  // raises both counts by 1. The root has no count, so the climb stops there.
  for (HTREEITEM d = from; d != nullptr && d != &m_root; d = d->parent) {
    if (ST_TREE_DEPT_ITEM* dept = d->Dept()) {
      dept->nCount = std::max(0, dept->nCount + delta);
      Changed(d);
    }
  }
}

// Children go first, so each participant below is taken out of the index and out of the counts
// while its chain of parents is still intact.
void CUserTreeModel::DeleteSubtree(HTREEITEM item) {
  while (item->firstChild != nullptr) DeleteSubtree(item->firstChild);
  // Called while the item is still linked and its record alive, so the receiver can still read
  // both.
  if (onItemDeleted) onItemDeleted(item);
  HTREEITEM parent = item->parent;
  if (const ST_TREE_USER_ITEM* u = item->User()) {
    const WORD id = u->wUserID;
    auto it = m_index.find(id);
    if (it != m_index.end()) {
      auto& v = it->second;
      v.erase(std::remove(v.begin(), v.end(), item), v.end());
      if (v.empty()) {
        m_index.erase(it);
        // Search hits are dropped only with the user's last item. With two items, deleting one
        // leaves the id findable and the hits in place.
        if (m_pResults != nullptr) m_pResults->DropHitsOf(id);
      }
    }
    --m_nUserItems;
    if (m_pOwnRecord == u) m_pOwnRecord = nullptr;
    AddToCounts(parent, -1);
  } else if (const ST_TREE_DEPT_ITEM* d = item->Dept()) {
    auto it = m_deptMap.find(d->nKey);
    // The entry is erased only if it still points to this item; DeleteAllItems empties the map
    // beforehand, and then nothing is found here.
    if (it != m_deptMap.end() && it->second == item) m_deptMap.erase(it);
  }
  Unlink(item);
  delete item;
  RowsChanged();
}

// Returns the last top-level participant that ranks before group, or null when the new item
// belongs at the front. The walk stops at the first equal rank, so a newcomer stands ahead of
// those already in its group: with ranks 0, 1, 2, 3 and group 2, the result is the item of rank 1.
HTREEITEM CUserTreeModel::FindInsertAfter(int group) const {
  HTREEITEM last = nullptr;
  int previous = 0;
  for (HTREEITEM it = m_root.firstChild; it != nullptr; it = it->next) {
    const ST_TREE_USER_ITEM* u = it->User();
    if (u == nullptr) continue;
    int g = OrderGroup(*u);
    // An item without a rank takes the rank of the one before it, so it does not end the walk.
    if (g < 0) g = previous;
    if (g >= group) break;
    last = it;
    previous = g;
  }
  return last;
}

HTREEITEM CUserTreeModel::InsertUserInOrder(std::unique_ptr<ST_TREE_USER_ITEM> record) {
  if (!record) return nullptr;
  const ST_TREE_USER_ITEM& r = *record;
  HTREEITEM after = nullptr;
  if (r.byLeadState == 2) {
    after = nullptr;
  } else if (r.byLeadState == 1) {
    after = FindInsertAfter(2);
  } else if (r.bySpeakState == 2) {
    after = FindInsertAfter(1);
  } else {
    // Participants who are applying and those with no rank at all both go in as group 3.
    after = FindInsertAfter(3);
  }
  ST_TREE_NODE node;
  node.byKind = 0;
  node.user = std::move(record);
  HTREEITEM item = NewItem(std::move(node));
  // A null after means the front here, whereas Link on its own would append; the last argument
  // makes the difference.
  Link(item, &m_root, after, after == nullptr);
  return item;
}

HTREEITEM CUserTreeModel::InsertUser(std::unique_ptr<ST_TREE_USER_ITEM> record, HTREEITEM parent) {
  if (!record || parent == nullptr) return nullptr;
  // User id 0 means that the own id is not set. SetMyUserID neither moves nor looks up existing
  // items, so it has to be called before the own user is inserted.
  const bool own = record->wUserID == m_wMyUserID && m_wMyUserID != 0;
  ST_TREE_NODE node;
  node.byKind = 0;
  node.user = std::move(record);
  HTREEITEM item = NewItem(std::move(node));
  Link(item, parent, nullptr, own);
  return item;
}

HTREEITEM CUserTreeModel::InsertDepartment(std::unique_ptr<ST_TREE_DEPT_ITEM> record, HTREEITEM parent) {
  if (!record || parent == nullptr) return nullptr;
  // Read now because the record is moved into the node before the key is needed for the map.
  const int key = record->nKey;
  if (HTREEITEM old = FindDepartmentItem(key)) DeleteItemAndData(old);
  // A count brought along by the record is discarded; Link builds it up again as participants are
  // added below.
  record->nCount = 0;
  ST_TREE_NODE node;
  node.byKind = 1;
  node.dept = std::move(record);
  HTREEITEM item = NewItem(std::move(node));
  Link(item, parent, nullptr, false);
  m_deptMap[key] = item;
  return item;
}

HTREEITEM CUserTreeModel::AddDepartment(std::unique_ptr<ST_TREE_DEPT_ITEM> record) {
  return InsertDepartment(std::move(record), &m_root);
}

HTREEITEM CUserTreeModel::AddSubDepartment(std::unique_ptr<ST_TREE_DEPT_ITEM> record, HTREEITEM parent) {
  return InsertDepartment(std::move(record), parent);
}

HTREEITEM CUserTreeModel::FindDepartmentItem(int key) const {
  auto it = m_deptMap.find(key);
  return it != m_deptMap.end() ? it->second : nullptr;
}

BOOL CUserTreeModel::DeleteItemAndData(HTREEITEM item) {
  // The root is a member of this object, not a heap item, and must not reach delete.
  if (item == nullptr || item == &m_root) return FALSE;
  DeleteSubtree(item);
  return TRUE;
}

bool CUserTreeModel::DeleteUserUnder(HTREEITEM parent, WORD userId) {
  if (parent == nullptr) return false;
  bool deleted = false;
  // Copy: deleting changes the index.
  const std::vector<HTREEITEM> items = ItemsOf(userId);
  for (HTREEITEM it : items) {
    if (it->parent == parent) {
      DeleteSubtree(it);
      deleted = true;
    }
  }
  return deleted;
}

void CUserTreeModel::DeleteUserItems(WORD userId) {
  // A copy again: each deletion shrinks the indexed vector, and the last one removes its map
  // entry.
  const std::vector<HTREEITEM> items = ItemsOf(userId);
  for (HTREEITEM it : items) DeleteSubtree(it);
}

void CUserTreeModel::RemoveUser(WORD userId, int /*deptId*/) {
  RemoveAdmin(userId);
  RemoveReceiveUser(userId);
  RemoveBroadcastUser(userId);
  RemoveSpeaker(userId);
  // Every row of the user goes, wherever it stands, so no stale row is left
  // behind when the department the caller names is not where he was put.
  DeleteUserItems(userId);
}

void CUserTreeModel::DeleteAllItems() {
  // With the map emptied first, the deletions need not erase departments one by one. The speaker,
  // administrator, broadcast and receive collections are not touched; they have their own Clear
  // methods.
  m_deptMap.clear();
  while (m_root.firstChild != nullptr) DeleteSubtree(m_root.firstChild);
  m_pOwnRecord = nullptr;
  RowsChanged();
}

void CUserTreeModel::Expand(HTREEITEM item, bool expanded) {
  // Setting the same state again returns early and so causes no rebuild of the rows.
  if (item == nullptr || item->expanded == expanded) return;
  item->expanded = expanded;
  RowsChanged();
}

HTREEITEM CUserTreeModel::FindTopLevelUser(WORD userId) const {
  // The cast only matches the parameter type; the root is compared with parent pointers and not
  // modified.
  return FindChildUser(const_cast<CTreeItem*>(&m_root), userId);
}

HTREEITEM CUserTreeModel::FindChildUser(HTREEITEM parent, WORD userId) const {
  if (parent == nullptr) return nullptr;
  for (HTREEITEM it : ItemsOf(userId)) {
    if (it->parent == parent) return it;
  }
  return nullptr;
}

HTREEITEM CUserTreeModel::FindUserAnywhere(WORD userId) const {
  const auto& items = ItemsOf(userId);
  for (HTREEITEM it : items) {
    if (it->parent != &m_root) return it;
  }
  return items.empty() ? nullptr : items.front();
}

// The reference follows the index, so a caller that inserts or deletes items of this user while
// looping must copy the vector first.
const std::vector<HTREEITEM>& CUserTreeModel::ItemsOf(WORD userId) const {
  auto it = m_index.find(userId);
  return it != m_index.end() ? it->second : kNoItems;
}

WORD CUserTreeModel::GetItemUserID(HTREEITEM item) const {
  if (item == nullptr) return 0;
  const ST_TREE_USER_ITEM* u = item->User();
  return u != nullptr ? u->wUserID : 0;
}

int CUserTreeModel::GetItemLevel(HTREEITEM item) {
  int level = 0;
  // Counts the steps up to the root: 0 for the root itself and 1 for a top-level item, the same
  // levels that VisibleRows assigns.
  for (HTREEITEM p = item; p != nullptr && p->parent != nullptr; p = p->parent) ++level;
  return level;
}

// --- per-user state ---------------------------------------------------------------

void CUserTreeModel::Changed(HTREEITEM item) {
  if (onItemChanged) onItemChanged(item);
}

void CUserTreeModel::RowsChanged() {
  // Set before the callback, so a receiver that asks for the rows at once gets them rebuilt.
  m_bRowsDirty = true;
  if (onRowsChanged) onRowsChanged();
}

void CUserTreeModel::UpdateUser(const ST_USER_ITEM_DEPT& record) {
  // Every item of the user has its own record, so each one is refreshed. The items stay where they
  // are, even if the new state would rank them elsewhere in the presenter order.
  for (HTREEITEM it : ItemsOf(record.wUserID)) {
    RefreshTreeUser(it->User(), record);
    Changed(it);
  }
}

void CUserTreeModel::SetUserLeading(WORD userId, BYTE value) {
  for (HTREEITEM it : ItemsOf(userId)) {
    it->User()->byLeadState = value;
    Changed(it);
  }
}

void CUserTreeModel::SetUserSpeakState(WORD userId, BYTE value) {
  for (HTREEITEM it : ItemsOf(userId)) {
    ST_TREE_USER_ITEM* u = it->User();
    u->bySpeakState = value;
    Changed(it);
    // State 2 enters the speaker set and 0 leaves it; 1 changes nothing in it. The push-to-talk
    // test has to come last, because it puts the user back after a removal for state 0.
    if (value == 2) AddSpeaker(userId);
    if (value == 0) RemoveSpeaker(userId);
    // A push-to-talk request counts as speaking for the speaker limit.
    if (u->PushToTalk()) AddSpeaker(userId);
  }
}

void CUserTreeModel::SetUserRole(WORD userId, BYTE role) {
  for (HTREEITEM it : ItemsOf(userId)) {
    it->User()->byRole = role;
    Changed(it);
  }
}

void CUserTreeModel::SetUserVideoBroadcast(WORD mediaId, BOOL on) {
  const WORD userId = UserOfMedia(mediaId);
  // The low three bits of a media id are the channel: 19 is channel 3 of user 16, giving bit 0x08.
  const BYTE bit = static_cast<BYTE>(1u << (mediaId & 7));
  const auto& items = ItemsOf(userId);
  if (items.empty()) return;
  BYTE mask = 0;
  for (HTREEITEM it : items) {
    ST_TREE_USER_ITEM* u = it->User();
    u->byBroadcastMask = on ? (u->byBroadcastMask | bit) : (u->byBroadcastMask & ~bit);
    mask = u->byBroadcastMask;
    Changed(it);
  }
  // The map holds one entry per user, so it is written once after the loop, with the mask of the
  // last item.
  SetBroadcastMask(userId, mask);
}

void CUserTreeModel::SetMyMediaState(BYTE videoMask, BYTE audio, BYTE videoCount, BYTE fourth) {
  if (m_wMyUserID == 0) return;
  for (HTREEITEM it : ItemsOf(m_wMyUserID)) {
    ST_TREE_USER_ITEM* u = it->User();
    u->byVideoMask = videoMask;
    u->byAudio = audio;
    u->byVideoCount = videoCount;
    u->byMedia4 = fourth;
    Changed(it);
  }
}

void CUserTreeModel::RedrawUser(WORD userId) {
  for (HTREEITEM it : ItemsOf(userId)) Changed(it);
}

ST_TREE_USER_ITEM* CUserTreeModel::FindUserItem(WORD mediaId) const {
  if (m_nTreeKind == TREE_KIND_RESULT) return m_pSource != nullptr ? m_pSource->FindUserItem(mediaId) : nullptr;
  HTREEITEM item = FindUserAnywhere(UserOfMedia(mediaId));
  return item != nullptr ? item->User() : nullptr;
}

ST_TREE_USER_ITEM* CUserTreeModel::FindUserByName(const QString& name) const {
  if (m_nTreeKind == TREE_KIND_RESULT) return m_pSource != nullptr ? m_pSource->FindUserByName(name) : nullptr;
  ST_TREE_USER_ITEM* found = nullptr;
  const char16_t* wanted = reinterpret_cast<const char16_t*>(name.utf16());
  const qsizetype len = name.size();
  // Keeps szName[len] below inside the field; a stored name has at most 63 units.
  if (len >= TREE_NAME_CAPACITY) return nullptr;
  Walk(m_root.firstChild, [&](HTREEITEM it) {
    // The walk cannot be broken off, so later items are passed over once a match is found; the
    // first in depth-first order wins.
    if (found != nullptr) return;
    ST_TREE_USER_ITEM* u = it->User();
    if (u == nullptr) return;
    // Checking the terminator rules out mere prefixes: "Ann" does not find "Anna". The comparison
    // is case-sensitive, unlike the search.
    if (std::equal(wanted, wanted + len, u->szName) && u->szName[len] == u'\0') found = u;
  });
  return found;
}

// --- collections -------------------------------------------------------------------

void CUserTreeModel::AddSpeaker(WORD userId) {
  if (userId == 0) return;
  std::lock_guard lock(m_csSpeakers);
  m_speakers.insert(userId);
}
void CUserTreeModel::RemoveSpeaker(WORD userId) {
  if (userId == 0) return;
  std::lock_guard lock(m_csSpeakers);
  m_speakers.erase(userId);
}
BOOL CUserTreeModel::IsSpeaker(WORD userId) const {
  if (userId == 0) return FALSE;
  std::lock_guard lock(m_csSpeakers);
  return m_speakers.count(userId) != 0;
}
int CUserTreeModel::GetSpeakerCount() const {
  std::lock_guard lock(m_csSpeakers);
  return static_cast<int>(m_speakers.size());
}
void CUserTreeModel::ClearSpeakers() {
  std::lock_guard lock(m_csSpeakers);
  m_speakers.clear();
}

void CUserTreeModel::AddAdmin(WORD userId) {
  if (userId == 0) return;
  std::lock_guard lock(m_csAdmins);
  m_admins.insert(userId);
}
void CUserTreeModel::RemoveAdmin(WORD userId) {
  if (userId == 0) return;
  std::lock_guard lock(m_csAdmins);
  m_admins.erase(userId);
}
BOOL CUserTreeModel::IsAdminUser(WORD userId) const {
  if (userId == 0) return FALSE;
  std::lock_guard lock(m_csAdmins);
  return m_admins.count(userId) != 0;
}
void CUserTreeModel::ClearAdmins() {
  std::lock_guard lock(m_csAdmins);
  m_admins.clear();
}

void CUserTreeModel::SetBroadcastMask(WORD userId, BYTE mask) {
  if (userId == 0) return;
  std::lock_guard lock(m_csBroadcast);
  BYTE& entry = m_broadcast[userId];
  // Adjusts the total by the difference, so setting the same mask twice counts once. Going from
  // 0x03 to 0x81 changes it by 1 - 2 = -1, as bit 7 is not counted. A new entry starts at 0.
  m_nBroadcastChannels += ChannelBits06(mask) - ChannelBits06(entry);
  // A mask of 0 is stored as well; the entry goes only through RemoveBroadcastUser or
  // ClearBroadcast.
  entry = mask;
}
void CUserTreeModel::RemoveBroadcastUser(WORD userId) {
  if (userId == 0) return;
  std::lock_guard lock(m_csBroadcast);
  auto it = m_broadcast.find(userId);
  if (it == m_broadcast.end()) return;
  m_nBroadcastChannels -= ChannelBits06(it->second);
  m_broadcast.erase(it);
}
BOOL CUserTreeModel::HasBroadcastEntry(WORD userId) const {
  if (userId == 0) return FALSE;
  std::lock_guard lock(m_csBroadcast);
  return m_broadcast.count(userId) != 0;
}
BOOL CUserTreeModel::IsVideoBroadcast(WORD mediaId) const {
  std::lock_guard lock(m_csBroadcast);
  auto it = m_broadcast.find(UserOfMedia(mediaId));
  return it != m_broadcast.end() && (it->second & (1u << (mediaId & 7))) != 0;
}
void CUserTreeModel::GetBroadcastMediaIds(std::list<WORD>* out) const {
  if (out == nullptr) return;
  std::lock_guard lock(m_csBroadcast);
  for (const auto& [user, mask] : m_broadcast) {
    for (int n = 0; n < 8; ++n) {
      // Appends to what the list already holds, in ascending order. User 16 with mask 0x05 yields
      // 16 and 18; channel 7 is listed too, although the channel count omits it.
      if (mask & (1u << n)) out->push_back(static_cast<WORD>(user + n));
    }
  }
}
int CUserTreeModel::GetBroadcastVideoCount(int extra) const {
  std::lock_guard lock(m_csBroadcast);
  return m_nBroadcastChannels + extra;
}
void CUserTreeModel::ClearBroadcast() {
  std::lock_guard lock(m_csBroadcast);
  m_broadcast.clear();
  m_nBroadcastChannels = 0;
}

int CUserTreeModel::GetReceiveVideoCount() const {
  std::lock_guard lock(m_csReceive);
  int n = 0;
  // Counts all eight bits, channel 7 included, unlike the broadcast count.
  for (const auto& entry : m_receive) n += std::popcount(static_cast<unsigned>(entry.second));
  return n;
}
void CUserTreeModel::RemoveReceiveUser(WORD userId) {
  std::lock_guard lock(m_csReceive);
  m_receive.erase(userId);
}
void CUserTreeModel::ClearReceive() {
  std::lock_guard lock(m_csReceive);
  m_receive.clear();
}

void CUserTreeModel::AddScreenControlUser(WORD userId) {
  m_screenControl.insert(userId);
}
int CUserTreeModel::RemoveScreenControlUser(WORD userId) {
  // 1 when the user was in the set, otherwise 0.
  return static_cast<int>(m_screenControl.erase(userId));
}
void CUserTreeModel::ClearScreenControlUsers() {
  m_screenControl.clear();
}

// --- search --------------------------------------------------------------------------

void CUserTreeModel::CollectMatches(HTREEITEM first, bool top, const QString& lowered, int textLen,
                                    std::vector<ST_TREE_SEARCH_HIT>* hits,
                                    std::set<std::pair<int, WORD>>* seen) const {
  for (HTREEITEM it = first; it != nullptr; it = it->next) {
    if (const ST_TREE_DEPT_ITEM* d = it->Dept()) {
      // The caption includes the count, so the text to skip must have the form "name(count)".
      // Skipping the row leaves out everything below it, and only at the top level.
      if (top && !m_searchTexts[3].isEmpty() && d->Caption() == m_searchTexts[3]) continue;
      if (it->firstChild != nullptr) CollectMatches(it->firstChild, false, lowered, textLen, hits, seen);
      continue;
    }
    const ST_TREE_USER_ITEM* u = it->User();
    if (u == nullptr) continue;
    const QString caption = u->Name();
    if (top && !m_searchTexts[3].isEmpty() && caption == m_searchTexts[3]) continue;
    bool match = false;
    switch (m_nSearchMode) {
      case SEARCH_MODE_PRESENTERS:
        match = u->byLeadState == 2;
        break;
      case SEARCH_MODE_ADMINS:
        match = u->byRole == 0;
        break;
      case SEARCH_MODE_SPEAKERS:
        match = u->bySpeakState == 2;
        break;
      default:
        match = caption.toLower().contains(lowered);
        break;
    }
    if (!match) continue;
    // Searching "an" gives "Anna" a difference of 2. In the role modes the text is a role name, so
    // the difference can be negative, but it still sorts shorter names first.
    const int diff = static_cast<int>(caption.size()) - textLen;
    // A user listed in several departments under the same name length yields one hit.
    if (!seen->insert({diff, u->wUserID}).second) continue;
    hits->push_back({diff, u->wUserID, caption});
  }
}

BOOL CUserTreeModel::SearchUsers(const QString& text) {
  m_nSearchMode = SEARCH_MODE_NAME;
  for (int mode = 0; mode < 3; ++mode) {
    if (!m_searchTexts[mode].isEmpty() && text.compare(m_searchTexts[mode], Qt::CaseInsensitive) == 0) {
      // The role texts are stored in the order of the search modes, shifted by one because mode 0
      // is the search by name. An empty role text is ignored.
      m_nSearchMode = mode + 1;
      break;
    }
  }
  std::vector<ST_TREE_SEARCH_HIT> hits;
  std::set<std::pair<int, WORD>> seen;
  CollectMatches(m_root.firstChild, true, text.toLower(), static_cast<int>(text.size()), &hits, &seen);
  // By length difference; of equal ones the later match first.
  std::reverse(hits.begin(), hits.end());
  // The sort must be stable to keep the reversed order among equals: matches A, B, C with
  // differences 2, 0, 2 end up as B, C, A.
  std::stable_sort(hits.begin(), hits.end(), [](const ST_TREE_SEARCH_HIT& a, const ST_TREE_SEARCH_HIT& b) {
    return a.nLenDiff < b.nLenDiff;
  });
  // Read before the hits are moved away.
  const bool any = !hits.empty();
  if (m_pResults != nullptr) m_pResults->SetHits(std::move(hits));
  return any ? TRUE : FALSE;
}

void CUserTreeModel::SetHits(std::vector<ST_TREE_SEARCH_HIT> hits) {
  m_hits = std::move(hits);
  // Kept in step with m_hits, so DropHitsOf can tell without a scan that a departing user is not
  // among the results.
  m_hitUsers.clear();
  for (const auto& h : m_hits) m_hitUsers.insert(h.wUserID);
  RowsChanged();
}

void CUserTreeModel::ClearHits() {
  if (m_hits.empty()) return;
  SetHits({});
}

void CUserTreeModel::DropHitsOf(WORD userId) {
  if (m_hitUsers.erase(userId) == 0) return;
  m_hits.erase(std::remove_if(m_hits.begin(), m_hits.end(),
                              [userId](const ST_TREE_SEARCH_HIT& h) { return h.wUserID == userId; }),
               m_hits.end());
  RowsChanged();
}

// --- rows ----------------------------------------------------------------------------

const std::vector<CUserTreeModel::Row>& CUserTreeModel::VisibleRows() {
  if (!m_bRowsDirty) return m_rows;
  // A new generation invalidates the row numbers of all items at once; those not reached in this
  // build keep an older one.
  ++m_nRowGen;
  m_rows.clear();
  if (m_nTreeKind == TREE_KIND_RESULT) {
    if (m_pSource != nullptr) {
      m_rows.reserve(m_hits.size());
      for (const auto& h : m_hits) {
        // Ids are resolved at each rebuild, and one that no longer has an item is left out. The
        // row fields of the items are not written here, because they belong to the source tree's
        // own rows.
        if (HTREEITEM item = m_pSource->FindUserAnywhere(h.wUserID)) m_rows.push_back({item, 1});
      }
    }
  } else {
    m_rows.reserve(static_cast<size_t>(m_nUserItems) + m_deptMap.size());
    // Iterative walk: deep department chains never exhaust the stack.
    HTREEITEM it = m_root.firstChild;
    int level = 1;
    while (it != nullptr) {
      it->row = static_cast<int>(m_rows.size());
      it->rowGen = m_nRowGen;
      m_rows.push_back({it, level});
      if (it->firstChild != nullptr && it->expanded) {
        it = it->firstChild;
        ++level;
        continue;
      }
      // After the last sibling, climbs until an ancestor has a next sibling. From the last
      // participant of a first department this goes up one level and on to the second department;
      // reaching the root ends the walk.
      while (it != nullptr && it->next == nullptr) {
        it = it->parent;
        --level;
        if (it == &m_root) it = nullptr;
      }
      if (it != nullptr) it = it->next;
    }
  }
  m_bRowsDirty = false;
  return m_rows;
}

int CUserTreeModel::RowOf(HTREEITEM item) {
  if (item == nullptr) return -1;
  // Has to come first: the rebuild it may trigger renews the generation that is compared below.
  const auto& rows = VisibleRows();
  if (m_nTreeKind == TREE_KIND_RESULT) {
    // Compared by user id, so any item of the user will do, even one that is not the item shown.
    const WORD id = GetItemUserID(item);
    for (size_t i = 0; i < rows.size(); ++i) {
      if (GetItemUserID(rows[i].item) == id) return static_cast<int>(i);
    }
    return -1;
  }
  // An item inside a collapsed department carries an older generation and gives -1. New items
  // start at generation 0, which the first build has already passed.
  return item->rowGen == m_nRowGen ? item->row : -1;
}
