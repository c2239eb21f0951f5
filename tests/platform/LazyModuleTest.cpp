// The library loader: each library is opened once whatever the number of
// threads asking at the same moment, a missing one answers nullptr the same
// way every time, a load under way holds no answer about another library,
// and a background load opens its list on its own thread.
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/LazyModule.h"

namespace {

using kz::module::State;

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Waits (up to 30 s) until `done` holds; the test is not about time.
template <class F>
bool WaitUntil(F done) {
  for (int i = 0; i < 30000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return done();
}

TEST(LazyModuleTest, EachLibraryOpensOnceForAllItsCallers) {
  struct Case {
    bool system;
    const char* name;
    const char* symbol;
    bool found;
    const char* logged;  // the open's one line
  } const cases[] = {
      {true, "libXtst.so.6", "XTestFakeKeyEvent", true, "library libXtst.so.6 opened on thread"},
      {false, "kzapm", "kzapm_create", true, "module kzapm opened on thread"},
      // Missing: one warning with the linker's reason, and null for everybody.
      {true, "libkznosuchlibrary.so.1", "snd_pcm_open", false, "library libkznosuchlibrary.so.1 did not load"},
      {false, "kznosuchmodule", "kzapm_create", false, "module libkznosuchmodule.so not found beside the program"},
  };
  for (const Case& c : cases) {
    const auto lookup = [&c] {
      return c.system ? kz::module::SystemSymbol(c.name, c.symbol) : kz::module::Symbol(c.name, c.symbol);
    };
    testing::internal::CaptureStderr();
    std::atomic<bool> go{false};
    std::vector<std::future<void*>> callers;
    for (int i = 0; i < 8; ++i)
      callers.push_back(std::async(std::launch::async, [&go, &lookup] {
        while (!go.load()) std::this_thread::yield();
        return lookup();
      }));
    go.store(true);
    std::vector<void*> answers;
    for (auto& f : callers) answers.push_back(f.get());
    void* later = lookup();
    const std::string log = testing::internal::GetCapturedStderr();
    for (void* a : answers) EXPECT_EQ(answers.front(), a) << c.name;
    EXPECT_EQ(c.found, answers.front() != nullptr) << c.name;
    EXPECT_EQ(answers.front(), later) << c.name;
    EXPECT_EQ(1, Count(log, c.logged)) << c.name << "\n" << log;
    EXPECT_EQ(1, Count(log, c.found ? " opened on thread " : " missing on thread ")) << c.name << "\n" << log;
    const State state = c.system ? kz::module::SystemState(c.name) : kz::module::ModuleState(c.name);
    EXPECT_EQ(c.found ? State::kLoaded : State::kMissing, state) << c.name;
  }
  EXPECT_EQ(State::kNotTried, kz::module::SystemState("libkzneverasked.so.1"));
  EXPECT_EQ(nullptr, kz::module::LoadedSymbol("kznotloaded", "kzapm_create"));
  EXPECT_EQ(State::kNotTried, kz::module::ModuleState("kznotloaded"));
}

// A module held at its gate in the middle of its load: another library's
// functions that are known already, the state of any library, and a lookup
// that must not load, all answer while it waits.
TEST(LazyModuleTest, ALoadUnderWayHoldsNoOtherAnswer) {
  void* const open = kz::module::SystemSymbol("libXtst.so.6", "XTestFakeKeyEvent");
  ASSERT_NE(nullptr, open);
  int gate[2];
  ASSERT_EQ(0, ::pipe(gate));
  ::setenv("KZ_TEST_GATE_FD", std::to_string(gate[0]).c_str(), 1);
  auto held = std::async(std::launch::async, [] { return kz::module::Symbol("kzgatetest", "kzgate_entry"); });
  ASSERT_TRUE(WaitUntil([] { return kz::module::ModuleState("kzgatetest") == State::kLoading; }));

  struct Answers {
    void* known;
    State gate, known_state, other;
    void* unloaded;
  };
  auto meanwhile = std::async(std::launch::async, [] {
    return Answers{kz::module::SystemSymbol("libXtst.so.6", "XTestFakeKeyEvent"),
                   kz::module::ModuleState("kzgatetest"), kz::module::SystemState("libXtst.so.6"),
                   kz::module::SystemState("libkzneverasked.so.1"),
                   kz::module::LoadedSymbol("kzgatetest", "kzgate_entry")};
  });
  const bool answered = meanwhile.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  // The gate opens whatever came: nothing is left waiting at the test's end.
  ASSERT_EQ(1, ::write(gate[1], "x", 1));
  ASSERT_TRUE(answered) << "a question about another library waited for the module's load";
  const Answers a = meanwhile.get();
  EXPECT_EQ(open, a.known);
  EXPECT_EQ(State::kLoading, a.gate);
  EXPECT_EQ(State::kLoaded, a.known_state);
  EXPECT_EQ(State::kNotTried, a.other);
  EXPECT_EQ(nullptr, a.unloaded);

  void* entry = held.get();
  ASSERT_NE(nullptr, entry);
  EXPECT_EQ(42, reinterpret_cast<int (*)()>(entry)());
  EXPECT_EQ(State::kLoaded, kz::module::ModuleState("kzgatetest"));
  ::close(gate[0]);
  ::close(gate[1]);
}

// The background load opens its list on a thread of its own, as first use
// would (a missing library included), and looks the wanted functions up
// ahead.
TEST(LazyModuleTest, BackgroundLoadOpensItsListOnItsOwnThread) {
  testing::internal::CaptureStderr();
  {
    kz::module::BackgroundLoad load({{true, "libXtst.so.6", {"XTestFakeKeyEvent", "XTestQueryExtension"}},
                                     {true, "libkznosuchlibrary.so.1", {"snd_pcm_open"}},
                                     {false, "kzapm", {"kzapm_create"}}});
    EXPECT_TRUE(WaitUntil([] {
      return kz::module::Settled(kz::module::SystemState("libXtst.so.6")) &&
             kz::module::Settled(kz::module::SystemState("libkznosuchlibrary.so.1")) &&
             kz::module::Settled(kz::module::ModuleState("kzapm"));
    }));
  }
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(State::kLoaded, kz::module::SystemState("libXtst.so.6"));
  EXPECT_EQ(State::kMissing, kz::module::SystemState("libkznosuchlibrary.so.1"));
  EXPECT_EQ(State::kLoaded, kz::module::ModuleState("kzapm"));
  EXPECT_EQ(3, Count(log, "(kz-libload)")) << log;
  EXPECT_EQ(0, Count(log, "on thread " + std::to_string(::syscall(SYS_gettid)) + " ")) << log;
  EXPECT_NE(nullptr, kz::module::SystemSymbol("libXtst.so.6", "XTestQueryExtension"));
  EXPECT_EQ(nullptr, kz::module::SystemSymbol("libkznosuchlibrary.so.1", "snd_pcm_open"));
}

}  // namespace
