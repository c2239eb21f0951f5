/*
 * Circulates a fixed set of buffers between a free and a filled queue. Take waits until a queue's
 * count is positive, claims one and then pops a buffer; Give pushes first and counts afterwards,
 * so a claimed count has a buffer behind it. m_lstAll owns the buffers, while the queues hold
 * plain pointers. After Stop, takes return null until Reset.
 */
#include "Common/XBufPool.h"

#include <chrono>
#include <cstring>
#include <new>

#include "platform/core/Log.h"

CXBuf::CXBuf(unsigned nSize) : m_nCapacity(nSize) {
  if (nSize > 0) {
    m_pData = new (std::nothrow) BYTE[nSize];
    if (!m_pData) {
      m_nCapacity = 0;
      LOG_WARN("分配内存失败");
    }
  }
}

CXBuf::~CXBuf() {
  delete[] m_pData;
}

// Growing discards the old contents instead of copying them, and replaces the memory, so pointers
// from an earlier GetBuffer become invalid.
bool CXBuf::Reserve(unsigned nLen) {
  if (nLen <= m_nCapacity) return true;
  delete[] m_pData;
  m_pData = new (std::nothrow) BYTE[nLen];
  if (!m_pData) {
    m_nCapacity = 0;
    LOG_WARN("分配内存失败");
    return false;
  }
  m_nCapacity = nLen;
  return true;
}

bool CXBuf::Assign(const void* pSrc, unsigned nLen) {
  if (!Reserve(nLen)) return false;
  if (nLen > 0) {
    if (!pSrc) return false;
    std::memcpy(m_pData, pSrc, nLen);
  }
  m_nLength = nLen;
  return true;
}

BYTE* CXBuf::GetBuffer(unsigned nLen) {
  if (!Reserve(nLen)) return nullptr;
  return m_pData;
}

CXBufPool::CXBufPool(unsigned nCount, unsigned nBufSize) : m_nCount(nCount), m_nBufSize(nBufSize) {
  for (unsigned i = 0; i < nCount; ++i) {
    CXBuf* buf = new (std::nothrow) CXBuf(nBufSize);
    if (!buf) continue;
    m_lstAll.push_back(buf);
    m_lstFree.push_back(buf);
  }
  // Counts the buffers really allocated, which may be fewer than nCount.
  m_free.count = static_cast<unsigned>(m_lstFree.size());
}

CXBufPool::~CXBufPool() {
  Stop();
  {
    XAutoCritical lock(&m_csFilled);
    m_lstFilled.clear();
  }
  {
    XAutoCritical lock(&m_csFree);
    m_lstFree.clear();
  }
  // Deleting through m_lstAll also frees buffers that callers still hold.
  for (CXBuf* buf : m_lstAll) delete buf;
  m_lstAll.clear();
}

CXBuf* CXBufPool::Take(Counter& counter, CRITICAL_SECTION& cs, std::list<CXBuf*>& queue, DWORD dwTimeoutMs) {
  {
    std::unique_lock lock(m_waitLock);
    auto ready = [&] { return m_bStop || counter.count > 0; };
    if (dwTimeoutMs == INFINITE)
      counter.cv.wait(lock, ready);
    else
      counter.cv.wait_for(lock, std::chrono::milliseconds(dwTimeoutMs), ready);
    // A stop takes precedence over buffers still queued; a zero count here means the wait timed
    // out.
    if (m_bStop || counter.count == 0) return nullptr;
    --counter.count;
  }
  // m_waitLock is already released, so the two locks are not held together.
  XAutoCritical lock(&cs);
  if (queue.empty()) return nullptr;
  CXBuf* buf = queue.front();
  queue.pop_front();
  return buf;
}

void CXBufPool::Give(Counter& counter, CRITICAL_SECTION& cs, std::list<CXBuf*>& queue, CXBuf* pBuf) {
  if (!pBuf) return;
  {
    XAutoCritical lock(&cs);
    queue.push_back(pBuf);
  }
  {
    std::lock_guard lock(m_waitLock);
    ++counter.count;
  }
  counter.cv.notify_one();
}

CXBuf* CXBufPool::GetFreeBuf(DWORD dwTimeoutMs) {
  return Take(m_free, m_csFree, m_lstFree, dwTimeoutMs);
}

CXBuf* CXBufPool::GetFilledBuf(DWORD dwTimeoutMs) {
  return Take(m_filled, m_csFilled, m_lstFilled, dwTimeoutMs);
}

void CXBufPool::PutFreeBuf(CXBuf* pBuf) {
  Give(m_free, m_csFree, m_lstFree, pBuf);
}

void CXBufPool::PutFilledBuf(CXBuf* pBuf) {
  Give(m_filled, m_csFilled, m_lstFilled, pBuf);
}

void CXBufPool::Stop() {
  {
    std::lock_guard lock(m_waitLock);
    m_bStop = true;
  }
  m_free.cv.notify_all();
  m_filled.cv.notify_all();
}

// Only the stop flag is cleared; queued buffers and their counts stay as they were.
void CXBufPool::Reset() {
  std::lock_guard lock(m_waitLock);
  m_bStop = false;
}
