/*
 * Exercises posting, sending and timers of CMessageTarget through Recorder, a target that notes
 * whatever reaches it. A posted message runs its handler once the event loop is pumped, so the
 * tests post first, then pump, then read the recorder's vectors; a sent message needs no pumping.
 * Those vectors have no lock: workers only post, and the handlers that fill them are expected to
 * run on the GUI thread. Payloads carry a Token that counts its destruction, which tells a leaked
 * payload from one destroyed twice.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "support/Pump.h"
#include "platform/core/MessageTarget.h"

namespace kz {
namespace {

constexpr UINT WM_TEST = WM_USER + 1;
constexpr UINT WM_PAYLOAD = WM_USER + 2;
constexpr UINT WM_SELF_DESTRUCT = WM_USER + 3;

using kz::test::PumpUntil;

// Keeps the event loop running for the whole period, for checks that nothing further arrives and
// so have no condition to wait for.
void PumpFor(int ms) {
  QDeadlineTimer deadline(ms);
  while (!deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Counts its destructions; posted as shared_ptr so copies of the payload do
// not count.
struct Token {
  // The counter is atomic because the last reference to a Token may go away on a worker thread as
  // well as on the GUI thread.
  explicit Token(std::atomic<int>* destroyed) : destroyed(destroyed) {}
  ~Token() { ++*destroyed; }
  std::atomic<int>* destroyed;
};

class Recorder : public CMessageTarget {
 public:
  Recorder() {
    // The result w + 1 proves that this handler answered: sending 41 gives 42.
    OnMessage(WM_TEST, [this](WPARAM w, LPARAM l) -> LRESULT {
      // Once false, the flag stays false, so a single message on a wrong thread is still seen at
      // the end.
      onGuiThread = onGuiThread && QThread::currentThread() == qApp->thread();
      received.push_back({w, l});
      return static_cast<LRESULT>(w + 1);
    });
    OnMessage(WM_PAYLOAD, [this](WPARAM, LPARAM, std::any& payload) -> LRESULT {
      // The pointer form of any_cast yields null for another type instead of throwing. Moving the
      // shared_ptr out leaves an empty one in the payload, so the Token lives on in kept.
      if (auto* p = std::any_cast<std::shared_ptr<Token>>(&payload)) kept.push_back(std::move(*p));
      return 0;
    });
  }
  using CMessageTarget::OnMessage;

  std::vector<std::pair<WPARAM, LPARAM>> received;
  std::vector<std::shared_ptr<Token>> kept;
  bool onGuiThread = true;
  std::vector<UINT> ticks;
  std::function<void(UINT)> onTick;

 protected:
  void OnTimer(UINT id) override {
    ticks.push_back(id);
    if (onTick) onTick(id);
  }
  // A negative message number cannot be mistaken for the handler's w + 1.
  LRESULT DefaultMessage(UINT msg, WPARAM, LPARAM) override { return -static_cast<LRESULT>(msg); }
};

TEST(MessageTargetTest, PostsFromWorkersArriveInOrderOnGuiThread) {
  Recorder target;
  constexpr int kThreads = 4, kPerThread = 500;
  std::vector<std::thread> workers;
  const HWND32 hwnd = target.GetSafeHwnd();
  for (int t = 0; t < kThreads; ++t) {
    workers.emplace_back([&target, hwnd, t] {
      for (int i = 0; i < kPerThread; ++i) {
        // Both the member and the handle form are safe from any thread.
        bool ok = (i % 2) ? target.PostMessage(WM_TEST, t, i) : PostMessage(hwnd, WM_TEST, t, i);
        EXPECT_TRUE(ok);
      }
    });
  }
  for (auto& w : workers) w.join();
  ASSERT_TRUE(PumpUntil([&] { return target.received.size() == kThreads * kPerThread; }));
  EXPECT_TRUE(target.onGuiThread);
  // Starting at -1 makes 0 the first index expected from each thread. Order is checked per thread
  // only, as the threads may interleave freely: after index 4 of thread 2, its next must be 5.
  std::vector<LPARAM> last(kThreads, -1);
  for (auto [w, l] : target.received) {
    ASSERT_LT(w, static_cast<WPARAM>(kThreads));
    EXPECT_EQ(l, last[w] + 1) << "thread " << w;
    last[w] = l;
  }
}

TEST(MessageTargetTest, SendCallsHandlerDirectlyAndFallsBackToDefault) {
  Recorder target;
  EXPECT_EQ(target.SendMessage(WM_TEST, 41, 7), 42);
  ASSERT_EQ(target.received.size(), 1u);  // no event loop needed
  EXPECT_EQ(target.SendMessage(WM_USER + 99), -static_cast<LRESULT>(WM_USER + 99));
  target.OnMessage(WM_TEST, CMessageTarget::Handler());  // removed handler
  EXPECT_EQ(target.SendMessage(WM_TEST), -static_cast<LRESULT>(WM_TEST));
}

TEST(MessageTargetTest, HandlesResolveOnlyWhileTargetLives) {
  HWND32 hwnd = 0;
  {
    // The block ends the target's life while its handle number stays known outside.
    Recorder target;
    hwnd = target.GetSafeHwnd();
    EXPECT_NE(hwnd, 0u);
    EXPECT_TRUE(IsWindow(hwnd));
    EXPECT_EQ(FromHandle(hwnd), &target);
    Recorder other;
    EXPECT_NE(other.GetSafeHwnd(), hwnd);
  }
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_EQ(FromHandle(hwnd), nullptr);
  EXPECT_FALSE(PostMessage(hwnd, WM_TEST));
  EXPECT_FALSE(PostMessage(0, WM_TEST));
}

TEST(MessageTargetTest, PayloadDestroyedOnceWhetherDeliveredOrDropped) {
  std::atomic<int> destroyed{0};
  constexpr int kCount = 20;
  {
    Recorder target;
    for (int i = 0; i < kCount; ++i)
      ASSERT_TRUE(target.PostMessage(WM_PAYLOAD, 0, 0, std::make_shared<Token>(&destroyed)));
    ASSERT_TRUE(PumpUntil([&] { return target.kept.size() == kCount; }));
    EXPECT_EQ(destroyed, 0);  // the handler took ownership
  }
  EXPECT_EQ(destroyed, kCount);

  destroyed = 0;
  {
    // The target dies with messages still queued (posted from a worker).
    auto target = std::make_unique<Recorder>();
    std::thread worker([&] {
      for (int i = 0; i < kCount; ++i)
        target->PostMessage(WM_PAYLOAD, 0, 0, std::make_shared<Token>(&destroyed));
    });
    // After the join all 20 posts are queued, and nothing has pumped the loop, so none can have
    // been delivered.
    worker.join();
    EXPECT_EQ(destroyed, 0);
    target.reset();
    EXPECT_EQ(destroyed, kCount);
  }
  // A post to a dead handle destroys its payload at once.
  destroyed = 0;
  HWND32 dead;
  { dead = Recorder().GetSafeHwnd(); }
  EXPECT_FALSE(PostMessage(dead, WM_PAYLOAD, 0, 0, std::make_shared<Token>(&destroyed)));
  EXPECT_EQ(destroyed, 1);
  // Gives a payload wrongly left in the queue the chance to be destroyed a second time.
  PumpFor(20);
  EXPECT_EQ(destroyed, 1);
}

TEST(MessageTargetTest, PostingWhileTargetIsDestroyedIsSafe) {
  std::atomic<int> destroyed{0};
  std::atomic<int> created{0};
  for (int round = 0; round < 20; ++round) {
    auto target = std::make_unique<Recorder>();
    // The worker uses the handle alone, never the pointer, since the target goes away while it
    // runs.
    const HWND32 hwnd = target->GetSafeHwnd();
    std::atomic<bool> stop{false};
    std::thread worker([&] {
      while (!stop) {
        ++created;
        PostMessage(hwnd, WM_PAYLOAD, 0, 0, std::make_shared<Token>(&destroyed));
      }
    });
    while (created < 50 * (round + 1)) std::this_thread::yield();
    // stop is set only afterwards, so the worker may post before, during and after the
    // destruction.
    target.reset();
    stop = true;
    worker.join();
  }
  PumpFor(20);
  // Every payload was destroyed exactly once, queued, dropped or refused.
  EXPECT_EQ(destroyed.load(), created.load());
}

TEST(MessageTargetTest, HandlerMayDestroyItsTarget) {
  // The handler deletes this object, so the test must neither touch nor delete it after the
  // message has run.
  auto* target = new Recorder;
  bool ran = false;
  target->OnMessage(WM_SELF_DESTRUCT, [target, &ran](WPARAM, LPARAM) -> LRESULT {
    delete target;
    // This writes through a capture after the target is gone, so the dispatch has to keep the
    // running handler alive beyond its target.
    ran = true;
    return 0;
  });
  ASSERT_TRUE(target->PostMessage(WM_SELF_DESTRUCT));
  ASSERT_TRUE(PumpUntil([&] { return ran; }));
}

TEST(MessageTargetTest, OneShotTimerKilledInFirstTickFiresOnce) {
  Recorder target;
  target.onTick = [&](UINT id) {
    if (id == 1) target.KillTimer(1);
  };
  target.SetTimer(1, 10);
  // The second timer is the yardstick: with the same period, five of its ticks leave the first one
  // ample time to fire again.
  target.SetTimer(2, 10);
  EXPECT_TRUE(target.IsTimerActive(1));
  ASSERT_TRUE(PumpUntil([&] { return std::count(target.ticks.begin(), target.ticks.end(), 2u) >= 5; }));
  EXPECT_EQ(std::count(target.ticks.begin(), target.ticks.end(), 1u), 1);
  EXPECT_FALSE(target.IsTimerActive(1));
  EXPECT_TRUE(target.IsTimerActive(2));
  target.KillTimer(2);
  const size_t ticks = target.ticks.size();
  // 60 ms is six periods of the killed timer.
  PumpFor(60);
  EXPECT_EQ(target.ticks.size(), ticks);
  EXPECT_FALSE(target.IsTimerActive(2));
}

TEST(MessageTargetTest, SetTimerOnRunningIdRestartsIt) {
  Recorder target;
  target.SetTimer(7, 60000);
  // With the first period still in force, the first tick would take a minute.
  target.SetTimer(7, 10);  // the new period replaces the old one
  ASSERT_TRUE(PumpUntil([&] { return target.ticks.size() >= 2; }));
  EXPECT_TRUE(std::all_of(target.ticks.begin(), target.ticks.end(), [](UINT id) { return id == 7; }));
  target.KillTimer(7);
  target.KillTimer(7);  // killing a dead timer is harmless
  EXPECT_FALSE(target.IsTimerActive(7));
}

}  // namespace
}  // namespace kz
