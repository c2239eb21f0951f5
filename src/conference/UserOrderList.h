// Participants' user ids in the order in which they joined or were last
// touched, each with a "video shown" flag. Automatic layouts and meeting
// monitoring take the next participants without a shown video from it. The
// video polling thread reads it, hence the list's own lock.
#pragma once

#include <mutex>
#include <vector>

#include "platform/core/WinTypes.h"

class CUserOrderList {
 public:
  struct Node {
    WORD wUserID = 0;
    BYTE byFlag = 0;  // 1 video shown
    BYTE bySpare = 0;
    Node* pNext = nullptr;
    Node* pPrev = nullptr;
  };

  CUserOrderList() = default;
  ~CUserOrderList();
  CUserOrderList(const CUserOrderList&) = delete;
  CUserOrderList& operator=(const CUserOrderList&) = delete;

  void Clear();
  // Moves an existing node to the end, else appends a new one.
  void Touch(WORD userId);
  int Append(WORD userId);
  int Remove(WORD userId);
  Node* SetFlag(WORD userId, BYTE flag);
  // Appends to out the ids of up to n unflagged nodes at or after position start.
  void GetUnflagged(std::vector<WORD>& out, int start, int n);
  Node* FindNode(WORD userId);
  Node* GetTail();
  int MoveAfter(Node* node, Node* anchor);
  int Unlink(Node* node);
  int GetCount();
  // Ids from the front, for callers that need a stable copy.
  std::vector<WORD> Snapshot();

 private:
  // Takes node out of the chain (its own links are left as they were); the caller holds m_cs.
  void Detach(Node* node);

  std::recursive_mutex m_cs;
  Node* m_pHead = nullptr;
  int m_nCount = 0;
};
