/*
 * Exercises CXBuf, a growable byte buffer, and CXBufPool, which moves such buffers between a free
 * queue and a filled queue. The first tests cover one buffer: growth, the used length, and a
 * reservation the system refuses. The next ones use the pool from a single thread, then with
 * threads blocked on it while it is stopped. The last test runs a producer and a consumer thread
 * over one pool. The order at the end matters there: the producer finishes, the pool is stopped,
 * and the consumer then resets the pool and drains what is still queued.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "Common/XBufPool.h"
#include "Common/XThread.h"

namespace {

// Lowers the address-space limit so that a large allocation fails, and puts
// it back afterwards.
class AddressSpaceLimit {
 public:
  // The new soft limit is the address space in use now plus extraBytes. The first number in statm
  // is the total size in pages, so 50000 pages of 4096 bytes and 64 MiB extra give 204800000 +
  // 67108864 bytes. The hard limit is kept, so the soft limit can be raised again later.
  explicit AddressSpaceLimit(unsigned long long extraBytes) {
    getrlimit(RLIMIT_AS, &m_saved);
    unsigned long long pages = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
      if (std::fscanf(f, "%llu", &pages) != 1) pages = 0;
      std::fclose(f);
    }
    rlimit lower = m_saved;
    lower.rlim_cur = pages * static_cast<unsigned long long>(sysconf(_SC_PAGESIZE)) + extraBytes;
    // When the page count could not be read, the limit is left alone and ok() returns false.
    m_ok = pages > 0 && setrlimit(RLIMIT_AS, &lower) == 0;
  }
  ~AddressSpaceLimit() { setrlimit(RLIMIT_AS, &m_saved); }
  bool ok() const { return m_ok; }

 private:
  rlimit m_saved{};
  bool m_ok = false;
};

}  // namespace

TEST(CXBuf, AssignGrowsOrKeepsCapacity) {
  CXBuf buf(8);
  EXPECT_EQ(buf.GetCapacity(), 8u);
  EXPECT_EQ(buf.GetLength(), 0u);
  const char small[] = "abc";
  ASSERT_TRUE(buf.Assign(small, 3));
  EXPECT_EQ(buf.GetCapacity(), 8u);
  EXPECT_EQ(buf.GetLength(), 3u);
  EXPECT_EQ(std::memcmp(buf.GetData(), "abc", 3), 0);

  std::vector<char> big(100, 'z');
  // 100 bytes exceed the capacity of 8, so the storage grows to exactly 100, with no rounding up.
  ASSERT_TRUE(buf.Assign(big.data(), 100));
  EXPECT_EQ(buf.GetCapacity(), 100u);
  EXPECT_EQ(buf.GetLength(), 100u);
  EXPECT_EQ(std::memcmp(buf.GetData(), big.data(), 100), 0);

  // GetBuffer grows without touching the used length.
  BYTE* p = buf.GetBuffer(300);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(buf.GetCapacity(), 300u);
  EXPECT_EQ(buf.GetLength(), 100u);
  // A request below the current capacity keeps the storage, so the pointer is the same one.
  EXPECT_EQ(buf.GetBuffer(10), p);

  CXBuf empty(0);
  EXPECT_EQ(empty.GetData(), nullptr);
  EXPECT_EQ(empty.GetCapacity(), 0u);
  EXPECT_TRUE(empty.Assign(nullptr, 0));
}

TEST(CXBuf, FailedReservationIsReported) {
  CXBuf buf(16);
  {
    // With 64 MiB of headroom a request for 1 GiB cannot succeed, while small allocations such as
    // src still do.
    AddressSpaceLimit limit(64ull << 20);
    if (!limit.ok()) GTEST_SKIP() << "cannot lower the address-space limit";
    EXPECT_EQ(buf.GetBuffer(1u << 30), nullptr);
    // A failed growth also gives up the old storage: the capacity falls from 16 to 0.
    EXPECT_EQ(buf.GetCapacity(), 0u);
    std::vector<char> src(16, 'a');
    // src holds only 16 bytes, so Assign must give up before it copies anything.
    EXPECT_FALSE(buf.Assign(src.data(), 1u << 30));
    CXBuf huge(1u << 30);  // construction fails softly: no storage
    EXPECT_EQ(huge.GetData(), nullptr);
    EXPECT_EQ(huge.GetCapacity(), 0u);
  }
  // Memory is back: the same buffer recovers.
  EXPECT_TRUE(buf.Assign("xy", 2));
  EXPECT_EQ(buf.GetLength(), 2u);
}

TEST(CXBufPool, PollsAndNullsChangeNothing) {
  CXBufPool pool(2, 16);
  CXBuf* a = pool.GetFreeBuf(0);
  CXBuf* b = pool.GetFreeBuf(0);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  EXPECT_EQ(pool.GetFreeBuf(0), nullptr);  // empty free queue: null at once
  // A timed wait that runs out gives null, just like a poll.
  EXPECT_EQ(pool.GetFreeBuf(20), nullptr);
  EXPECT_EQ(pool.GetFilledBuf(0), nullptr);
  pool.PutFreeBuf(nullptr);
  pool.PutFilledBuf(nullptr);
  EXPECT_EQ(pool.GetFreeBuf(0), nullptr);
  EXPECT_EQ(pool.GetFilledBuf(0), nullptr);
  pool.PutFreeBuf(a);
  pool.PutFreeBuf(b);
  EXPECT_EQ(pool.GetFreeBuf(0), a);  // first in, first out
  EXPECT_EQ(pool.GetFreeBuf(0), b);
  pool.PutFreeBuf(a);
  pool.PutFreeBuf(b);
}

TEST(CXBufPool, StopWinsThenResetDeliversInOrder) {
  CXBufPool pool(3, 4);
  CXBuf* bufs[3];
  for (int i = 0; i < 3; ++i) {
    bufs[i] = pool.GetFreeBuf(0);
    ASSERT_NE(bufs[i], nullptr);
    bufs[i]->m_nTimeStamp = static_cast<DWORD>(i);
    pool.PutFilledBuf(bufs[i]);
  }
  pool.Stop();
  EXPECT_EQ(pool.GetFilledBuf(0), nullptr);
  EXPECT_EQ(pool.GetFilledBuf(INFINITE), nullptr);  // stop wins over queued buffers
  // Reset ends the stopped state and keeps the filled queue, so the three buffers come out in the
  // order they went in.
  pool.Reset();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(pool.GetFilledBuf(0), bufs[i]);
  EXPECT_EQ(pool.GetFilledBuf(0), nullptr);
  for (CXBuf* b : bufs) pool.PutFreeBuf(b);
}

TEST(CXBufPool, StopReleasesThreadsAlreadyWaiting) {
  CXBufPool pool(0, 16);  // no buffers: every take waits
  std::atomic<int> released{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i)
    waiters.emplace_back([&, i] {
      // Threads 0 and 2 wait for a free buffer and thread 1 for a filled one, so Stop has to wake
      // the waiters of both queues.
      CXBuf* b = i % 2 ? pool.GetFilledBuf(INFINITE) : pool.GetFreeBuf(INFINITE);
      if (!b) ++released;
    });
  // A thread that came to its take only after Stop would test a pool already stopped, not a
  // blocked wait.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));  // let them block
  pool.Stop();
  for (auto& t : waiters) t.join();
  EXPECT_EQ(released, 3);
}

namespace {

// Fills frame i with a length and a byte value that follow from i alone, so that the consumer can
// work out what to expect.
class Producer : public XThread {
 public:
  Producer(CXBufPool& pool, int frames) : m_pool(pool), m_frames(frames) {}
  // Joins here because ThreadProc uses this class's members, which must outlive the thread.
  ~Producer() override { WaitForExit(); }
  int ThreadProc() override {
    for (int i = 0; i < m_frames; ++i) {
      CXBuf* buf = m_pool.GetFreeBuf(INFINITE);
      if (!buf) return 1;
      // Frames of growing size, some beyond the initial capacity.
      unsigned len = 1 + static_cast<unsigned>(i % 50);
      BYTE* p = buf->GetBuffer(len);
      if (!p) return 2;
      std::memset(p, i & 0xFF, len);
      // GetBuffer leaves the used length as it was, and a recycled buffer still has that of its
      // last frame.
      buf->SetLength(len);
      buf->m_nTimeStamp = static_cast<DWORD>(i);
      m_pool.PutFilledBuf(buf);
    }
    return 0;
  }

 private:
  CXBufPool& m_pool;
  int m_frames;
};

class Consumer : public XThread {
 public:
  explicit Consumer(CXBufPool& pool) : m_pool(pool) {}
  ~Consumer() override { WaitForExit(); }
  int ThreadProc() override {
    // Null from an endless wait means the pool was stopped, possibly with frames still queued.
    while (CXBuf* buf = m_pool.GetFilledBuf(INFINITE)) {
      Check(buf);
      m_pool.PutFreeBuf(buf);
    }
    // Drain what was still queued at the stop.
    m_pool.Reset();
    // Polls instead of waiting: the producer has already finished, so an empty queue means the
    // end.
    while (CXBuf* buf = m_pool.GetFilledBuf(0)) {
      Check(buf);
      m_pool.PutFreeBuf(buf);
    }
    return 0;
  }
  // Rebuilds the expected content from the time stamp. Frame 300 must be 1 + 300 % 50 = 1 byte
  // long and hold 300 & 0xFF = 44. Since m_next goes up by one per frame, a lost frame makes the
  // later ones count as errors too.
  void Check(CXBuf* buf) {
    int i = static_cast<int>(buf->m_nTimeStamp);
    if (i != m_next) ++m_errors;
    unsigned len = 1 + static_cast<unsigned>(i % 50);
    if (buf->GetLength() != len) ++m_errors;
    for (unsigned k = 0; k < buf->GetLength(); ++k)
      if (buf->GetData()[k] != static_cast<BYTE>(i & 0xFF)) ++m_errors;
    ++m_next;
  }
  std::atomic<int> m_next{0};
  std::atomic<int> m_errors{0};

 private:
  CXBufPool& m_pool;
};

}  // namespace

TEST(CXBufPool, ProducerAndConsumerPassEveryFrameInOrder) {
  constexpr int kFrames = 5000;
  // Five buffers carry 5000 frames, so each has to be recycled many times, and lengths of 21 to 50
  // outgrow the initial 20 bytes.
  CXBufPool pool(5, 20);
  Consumer consumer(pool);
  {
    Producer producer(pool, kFrames);
    ASSERT_TRUE(consumer.Start());
    ASSERT_TRUE(producer.Start());
    producer.WaitForExit();  // the producer stops first, then the pool
  }
  // Only now is every frame queued. An earlier stop would make the producer's take return null and
  // end it early.
  pool.Stop();
  consumer.WaitForExit();
  EXPECT_EQ(consumer.m_next, kFrames);
  EXPECT_EQ(consumer.m_errors, 0);
  // Every buffer is back on the free queue.
  int free = 0;
  std::vector<CXBuf*> taken;
  while (CXBuf* b = pool.GetFreeBuf(0)) {
    taken.push_back(b);
    ++free;
  }
  // Fewer than five would mean a lost buffer, more a buffer returned twice.
  EXPECT_EQ(free, 5);
  for (CXBuf* b : taken) pool.PutFreeBuf(b);
}
