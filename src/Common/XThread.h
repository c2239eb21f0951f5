// Thread bases: a subclass overrides the thread procedure, Start runs it on a
// new thread, WaitForExit joins it. Two bases of the same shape let one object
// own two threads (derive from XThread first, then CThread2).
//
// There is no stop request here: a subclass signals its own events so that
// its procedure returns, then calls WaitForExit, in its own destructor at the
// latest. The base destructor joins a thread that is still there so that no
// thread outlives its object, but by then the subclass's members are gone.
#pragma once

#include <memory>
#include <thread>

#include "platform/core/WinTypes.h"

class XThread {
 public:
  XThread() = default;
  virtual ~XThread();
  XThread(const XThread&) = delete;
  XThread& operator=(const XThread&) = delete;

  // Creates the thread unless one is already there (running or finished and
  // not yet joined). True when a thread exists after the call.
  bool Start();
  // Joins the thread, if any, and clears the handle and the id.
  void WaitForExit();

  virtual int ThreadProc() = 0;

 protected:
  std::unique_ptr<std::thread> m_hThread;  // null when there is no thread
  DWORD m_dwThreadID = 0;                  // kernel thread id, 0 when none
};

class CThread2 {
 public:
  CThread2() = default;
  virtual ~CThread2();
  CThread2(const CThread2&) = delete;
  CThread2& operator=(const CThread2&) = delete;

  bool Start();
  void WaitForExit();

  virtual int ThreadProc2() { return 0; }

 protected:
  std::unique_ptr<std::thread> m_hThread;
  DWORD m_dwThreadID = 0;
};
