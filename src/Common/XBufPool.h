// A fixed set of preallocated byte buffers handed between a producer thread
// and a consumer thread without allocating while they run: free queue ->
// producer -> filled queue -> consumer -> free queue. Takes block until a
// buffer is there, the time runs out, or Stop releases every waiter.
#pragma once

#include <condition_variable>
#include <list>
#include <mutex>

#include "Common/XAutoLock.h"
#include "platform/core/WinTypes.h"

#ifndef INFINITE
#define INFINITE 0xFFFFFFFFu
#endif

class CXBuf {
 public:
  explicit CXBuf(unsigned nSize);
  virtual ~CXBuf();
  CXBuf(const CXBuf&) = delete;
  CXBuf& operator=(const CXBuf&) = delete;

  // Grows the storage to nLen bytes when it is smaller; the old contents are
  // dropped. False (and no storage) when memory is short.
  bool Reserve(unsigned nLen);
  // Copies nLen bytes to the start of the storage and sets the length.
  bool Assign(const void* pSrc, unsigned nLen);
  // Storage of at least nLen bytes for the caller to write into, or null when
  // it cannot be had.
  BYTE* GetBuffer(unsigned nLen);
  void SetLength(unsigned nLen) { m_nLength = nLen; }
  unsigned GetLength() const { return m_nLength; }
  BYTE* GetData() const { return m_pData; }
  unsigned GetCapacity() const { return m_nCapacity; }

  DWORD m_nTimeStamp = 0;  // free for the user (frame time stamps)

 private:
  unsigned m_nCapacity = 0;
  unsigned m_nLength = 0;
  BYTE* m_pData = nullptr;
};

class CXBufPool {
 public:
  CXBufPool(unsigned nCount, unsigned nBufSize);
  // Does not wait for anybody: the owner stops and joins its threads first.
  virtual ~CXBufPool();
  CXBufPool(const CXBufPool&) = delete;
  CXBufPool& operator=(const CXBufPool&) = delete;

  // Null when the pool is stopped (also while waiting) or the time runs out;
  // a stop wins over an available buffer. dwTimeoutMs may be INFINITE or 0.
  CXBuf* GetFreeBuf(DWORD dwTimeoutMs);
  CXBuf* GetFilledBuf(DWORD dwTimeoutMs);
  void PutFreeBuf(CXBuf* pBuf);
  void PutFilledBuf(CXBuf* pBuf);

  void Stop();
  // Clears the stop; queued buffers stay where they are.
  void Reset();

 private:
  // Counting semaphore that also wakes on the pool's stop.
  struct Counter {
    unsigned count = 0;
    std::condition_variable cv;
  };
  CXBuf* Take(Counter& counter, CRITICAL_SECTION& cs, std::list<CXBuf*>& queue, DWORD dwTimeoutMs);
  void Give(Counter& counter, CRITICAL_SECTION& cs, std::list<CXBuf*>& queue, CXBuf* pBuf);

  unsigned m_nCount;
  unsigned m_nBufSize;
  CRITICAL_SECTION m_csFree;
  CRITICAL_SECTION m_csFilled;
  std::list<CXBuf*> m_lstFilled;
  std::list<CXBuf*> m_lstFree;
  std::list<CXBuf*> m_lstAll;
  // The counters and the stop flag share one lock, never held together with
  // a queue lock.
  std::mutex m_waitLock;
  Counter m_filled;
  Counter m_free;
  bool m_bStop = false;
};
