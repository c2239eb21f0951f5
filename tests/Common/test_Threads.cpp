#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "Common/XAutoLock.h"
#include "Common/XThread.h"

namespace {

// Lets a test hold a thread procedure until it chooses to release it.
class Gate {
 public:
  void Open() {
    std::lock_guard lock(m_mutex);
    m_open = true;
    m_cv.notify_all();
  }
  void Wait() {
    std::unique_lock lock(m_mutex);
    m_cv.wait(lock, [this] { return m_open; });
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_cv;
  bool m_open = false;
};

class Worker : public XThread {
 public:
  explicit Worker(Gate* gate, std::atomic<int>* runs, std::atomic<bool>* ended = nullptr)
      : m_gate(gate), m_runs(runs), m_ended(ended) {}
  int ThreadProc() override {
    // The object may be destroyed while the procedure waits at the gate (its
    // base joins the thread, after this class's part is gone): nothing of
    // it is touched once the start is reported.
    Gate* gate = m_gate;
    std::atomic<bool>* ended = m_ended;
    m_seenTid = static_cast<DWORD>(syscall(SYS_gettid));
    ++*m_runs;
    if (gate) gate->Wait();
    if (ended) *ended = true;
    return 7;
  }
  std::thread* Handle() const { return m_hThread.get(); }
  DWORD Id() const { return m_dwThreadID; }
  std::atomic<DWORD> m_seenTid{0};

 private:
  Gate* m_gate;
  std::atomic<int>* m_runs;
  std::atomic<bool>* m_ended;
};

class TwoThreads : public XThread, public CThread2 {
 public:
  int ThreadProc() override {
    ++first;
    return 1;
  }
  int ThreadProc2() override {
    ++second;
    gate.Wait();
    return 2;
  }
  bool FirstRunning() const { return XThread::m_hThread != nullptr; }
  bool SecondRunning() const { return CThread2::m_hThread != nullptr; }
  std::atomic<int> first{0};
  std::atomic<int> second{0};
  Gate gate;
};

}  // namespace

TEST(XThread, StartTwiceMakesOneThreadAndWaitClears) {
  Gate gate;
  std::atomic<int> runs{0};
  Worker w(&gate, &runs);
  EXPECT_TRUE(w.Start());
  std::thread* first = w.Handle();
  EXPECT_NE(w.Id(), 0u);
  EXPECT_TRUE(w.Start());
  EXPECT_EQ(w.Handle(), first);
  gate.Open();
  w.WaitForExit();
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(w.Handle(), nullptr);
  EXPECT_EQ(w.Id(), 0u);
}

TEST(XThread, IdIsTheKernelIdOfTheNewThread) {
  std::atomic<int> runs{0};
  Worker w(nullptr, &runs);
  ASSERT_TRUE(w.Start());
  DWORD id = w.Id();
  w.WaitForExit();
  EXPECT_EQ(id, w.m_seenTid.load());
  EXPECT_NE(id, static_cast<DWORD>(syscall(SYS_gettid)));
}

TEST(XThread, RestartAfterFinishedThreadNeedsWaitForExit) {
  std::atomic<int> runs{0};
  Worker w(nullptr, &runs);
  ASSERT_TRUE(w.Start());
  while (runs == 0) std::this_thread::yield();
  // Finished but not joined: Start reports true and runs nothing new.
  EXPECT_TRUE(w.Start());
  w.WaitForExit();
  EXPECT_EQ(runs, 1);
  ASSERT_TRUE(w.Start());
  w.WaitForExit();
  EXPECT_EQ(runs, 2);
}

TEST(XThread, WaitForExitWithoutStartReturnsAtOnce) {
  std::atomic<int> runs{0};
  Worker w(nullptr, &runs);
  w.WaitForExit();
  EXPECT_EQ(w.Handle(), nullptr);
  EXPECT_EQ(w.Id(), 0u);
  EXPECT_EQ(runs, 0);
}

TEST(XThread, DestructionJoinsARunningThread) {
  Gate gate;
  std::atomic<int> runs{0};
  std::atomic<bool> ended{false};
  std::atomic<bool> endedWhenDeleted{false};
  auto* w = new Worker(&gate, &runs, &ended);
  ASSERT_TRUE(w->Start());
  while (runs == 0) std::this_thread::yield();
  std::thread destroyer([&] {
    delete w;
    endedWhenDeleted = ended.load();
  });
  // Give the destroyer a head start so that it is inside the destructor when
  // the procedure is released; the order is checked, not the time.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  gate.Open();
  destroyer.join();
  EXPECT_TRUE(endedWhenDeleted);
}

TEST(XThread, TwoBasesRunAndJoinIndependently) {
  TwoThreads t;
  ASSERT_TRUE(t.CThread2::Start());
  while (t.second == 0) std::this_thread::yield();
  EXPECT_EQ(t.first, 0);
  ASSERT_TRUE(t.XThread::Start());
  t.XThread::WaitForExit();
  EXPECT_EQ(t.first, 1);
  EXPECT_FALSE(t.FirstRunning());
  EXPECT_TRUE(t.SecondRunning());  // still held by its gate
  t.gate.Open();
  t.CThread2::WaitForExit();
  EXPECT_FALSE(t.SecondRunning());
  EXPECT_EQ(t.second, 1);
}

TEST(XThread, DefaultSecondProcedureReturnsAtOnce) {
  struct OnlyFirst : XThread, CThread2 {
    int ThreadProc() override { return 0; }
  } t;
  ASSERT_TRUE(t.CThread2::Start());
  t.CThread2::WaitForExit();
}

TEST(XAutoLock, ReenteredOnOneThreadAndExcludesOthers) {
  CRITICAL_SECTION cs;
  {
    XAutoCritical outer(&cs);
    XAutoCritical inner(&cs);  // same thread: does not block
    XAutoMutex third(&cs);
    std::atomic<bool> otherGotIt{true};
    std::thread other([&] { otherGotIt = cs.mutex.try_lock(); });
    other.join();
    EXPECT_FALSE(otherGotIt);
  }
  // Every level was left: another thread can take it now.
  std::atomic<bool> free{false};
  std::thread other([&] {
    free = cs.mutex.try_lock();
    if (free) cs.mutex.unlock();
  });
  other.join();
  EXPECT_TRUE(free);
}

TEST(XAutoLock, NullLocksNothing) {
  { XAutoMutex a(nullptr); }
  { XAutoCritical b(nullptr); }
  SUCCEED();
}

TEST(XAutoLock, GuardsACounterAcrossThreads) {
  CRITICAL_SECTION cs;
  long counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) {
        XAutoMutex lock(&cs);
        XAutoMutex again(&cs);
        ++counter;
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(counter, 80000);
}
