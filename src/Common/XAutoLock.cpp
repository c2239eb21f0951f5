/*
 * Enters a lock in the constructor and leaves it in the destructor, so the lock must outlive the
 * guard.
 */
#include "Common/XAutoLock.h"

XAutoMutex::XAutoMutex(CRITICAL_SECTION* pCS) : m_pCS(pCS) {
  if (m_pCS) EnterCriticalSection(m_pCS);
}

XAutoMutex::~XAutoMutex() {
  if (m_pCS) LeaveCriticalSection(m_pCS);
}

XAutoCritical::XAutoCritical(CRITICAL_SECTION* pCS) : m_pCS(pCS) {
  if (m_pCS) EnterCriticalSection(m_pCS);
}

XAutoCritical::~XAutoCritical() {
  if (m_pCS) LeaveCriticalSection(m_pCS);
}
