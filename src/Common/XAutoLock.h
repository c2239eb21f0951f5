// Scope locks over a re-entrant lock owned by somebody else: construction
// enters it, destruction leaves it. A null pointer locks nothing.
#pragma once

#include <mutex>

// Re-entrant for the thread that holds it, as the program's shared sections
// expect: nested scope locks on one thread do not block.
struct CRITICAL_SECTION {
  std::recursive_mutex mutex;
};

inline void EnterCriticalSection(CRITICAL_SECTION* cs) {
  cs->mutex.lock();
}
inline void LeaveCriticalSection(CRITICAL_SECTION* cs) {
  cs->mutex.unlock();
}

class XAutoMutex {
 public:
  explicit XAutoMutex(CRITICAL_SECTION* pCS);
  virtual ~XAutoMutex();
  XAutoMutex(const XAutoMutex&) = delete;
  XAutoMutex& operator=(const XAutoMutex&) = delete;

 private:
  CRITICAL_SECTION* m_pCS;
};

class XAutoCritical {
 public:
  explicit XAutoCritical(CRITICAL_SECTION* pCS);
  virtual ~XAutoCritical();
  XAutoCritical(const XAutoCritical&) = delete;
  XAutoCritical& operator=(const XAutoCritical&) = delete;

 private:
  CRITICAL_SECTION* m_pCS;
};
