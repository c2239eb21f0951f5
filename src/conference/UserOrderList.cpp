/*
 * Owns a doubly linked chain of heap nodes that starts at m_pHead; the tail is not stored but
 * found by walking. Look-ups by id feed the node operations, which relink nodes or delete them,
 * and m_nCount follows each append and unlink. The mutex is recursive because locked methods call
 * others that lock again. Node pointers are handed out beyond the lock, so they hold only until
 * that node is unlinked or the list cleared.
 */
#include "conference/UserOrderList.h"

using Lock = std::lock_guard<std::recursive_mutex>;

CUserOrderList::~CUserOrderList() {
  Clear();
}

void CUserOrderList::Clear() {
  Lock lock(m_cs);
  Node* node = m_pHead;
  while (node != nullptr) {
    Node* next = node->pNext;
    delete node;
    node = next;
  }
  m_pHead = nullptr;
  m_nCount = 0;
}

void CUserOrderList::Touch(WORD userId) {
  Node* node = FindNode(userId);
  if (node != nullptr) {
    // The node itself is relinked, so its flag survives the move; a newly appended one starts with
    // flag 0.
    MoveAfter(node, GetTail());
  } else {
    Append(userId);
  }
}

int CUserOrderList::Append(WORD userId) {
  Lock lock(m_cs);
  Node* node = new Node;
  node->wUserID = userId;
  Node* tail = GetTail();
  if (tail == nullptr) {
    m_pHead = node;
  } else {
    tail->pNext = node;
    node->pPrev = tail;
  }
  ++m_nCount;
  return 1;
}

int CUserOrderList::Remove(WORD userId) {
  return Unlink(FindNode(userId));
}

CUserOrderList::Node* CUserOrderList::SetFlag(WORD userId, BYTE flag) {
  Lock lock(m_cs);
  Node* node = FindNode(userId);
  if (node != nullptr) node->byFlag = flag;
  return node;
}

void CUserOrderList::GetUnflagged(std::vector<WORD>& out, int start, int n) {
  Lock lock(m_cs);
  int i = 0;
  int j = 0;
  // Positions count flagged nodes too. With ids 5, 6, 7, 8, 6 flagged, start 1 and n 2, the result
  // is 7, 8.
  for (Node* node = m_pHead; node != nullptr; node = node->pNext) {
    if (i >= start && node->byFlag == 0) {
      out.push_back(node->wUserID);
      ++j;
    }
    if (j >= n) break;
    ++i;
  }
}

CUserOrderList::Node* CUserOrderList::FindNode(WORD userId) {
  Lock lock(m_cs);
  for (Node* node = m_pHead; node != nullptr; node = node->pNext) {
    if (node->wUserID == userId) return node;
  }
  return nullptr;
}

CUserOrderList::Node* CUserOrderList::GetTail() {
  Lock lock(m_cs);
  Node* node = m_pHead;
  while (node != nullptr && node->pNext != nullptr) node = node->pNext;
  return node;
}

void CUserOrderList::Detach(Node* node) {
  if (node->pPrev != nullptr) {
    node->pPrev->pNext = node->pNext;
  } else {
    m_pHead = node->pNext;
  }
  if (node->pNext != nullptr) node->pNext->pPrev = node->pPrev;
}

int CUserOrderList::MoveAfter(Node* node, Node* anchor) {
  if (node == nullptr || anchor == nullptr) return 0;
  Lock lock(m_cs);
  // Already in place. Going on with node == anchor, as when the tail is touched, would link the
  // node to itself.
  if (node == anchor || anchor->pNext == node) return 1;
  Detach(node);
  // Link it behind the anchor.
  node->pNext = anchor->pNext;
  node->pPrev = anchor;
  if (anchor->pNext != nullptr) anchor->pNext->pPrev = node;
  anchor->pNext = node;
  return 1;
}

int CUserOrderList::Unlink(Node* node) {
  if (node == nullptr) return 0;
  Lock lock(m_cs);
  Detach(node);
  delete node;
  --m_nCount;
  return 1;
}

int CUserOrderList::GetCount() {
  Lock lock(m_cs);
  return m_nCount;
}

std::vector<WORD> CUserOrderList::Snapshot() {
  Lock lock(m_cs);
  std::vector<WORD> ids;
  for (Node* node = m_pHead; node != nullptr; node = node->pNext) ids.push_back(node->wUserID);
  return ids;
}
