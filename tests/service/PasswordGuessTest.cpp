// Password guessing is slowed down per account and per room, whatever the
// connection it comes on.
#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>

#include "RawSocket.h"
#include "ServiceTestUtil.h"
#include "components/ds/DsManager.h"
#include "service/GuessThrottle.h"

using namespace kztest;

namespace {

using namespace std::chrono;

TEST(GuessThrottleTest, DelayDoublesToItsCeilingAndAPassForgetsTheFailures) {
  CGuessThrottle t(milliseconds(500), milliseconds(3000));
  auto now = CGuessThrottle::Clock::time_point() + hours(1);
  long refused = -1;
  struct {
    milliseconds afterPrevious;  // when the failure comes
    milliseconds delay;          // the lock-out it causes
  } const failures[] = {{0ms, 500ms}, {600ms, 1000ms}, {1100ms, 2000ms}, {2100ms, 3000ms}, {3100ms, 3000ms}};
  for (const auto& f : failures) {
    now += f.afterPrevious;
    EXPECT_EQ(f.delay, t.Failed("a", "guesser", now, refused));
    EXPECT_EQ(CGuessThrottle::Verdict::Check, t.Try("b", "guesser", now, nullptr));  // keys are apart
  }
  t.Passed("a");
  EXPECT_EQ(CGuessThrottle::Verdict::Check, t.Try("a", "guesser", now, nullptr));
  EXPECT_EQ(500ms, t.Failed("a", "guesser", now + 4s, refused));
  // Failures long ago no longer lengthen the delay.
  EXPECT_EQ(1000ms, t.Failed("a", "guesser", now + 5s, refused));
  EXPECT_EQ(500ms, t.Failed("a", "guesser", now + 5s + minutes(11), refused));
}

// A guesser tries every 200 ms from one address while the real user's try,
// from another, comes during a lock: one try is checked per lock, the real
// user's first; the guesser's older tries are refused unchecked (counted).
TEST(GuessThrottleTest, AtTheLocksEndTheHeldTryOfTheAddressWithFewerFailuresIsChecked) {
  CGuessThrottle t(milliseconds(2000), milliseconds(2000));
  const auto start = CGuessThrottle::Clock::time_point() + hours(1);
  long refused = 0;
  t.Failed("k", "guesser", start, refused);
  std::vector<std::string> turns;  // "who:checked" in the order the tries had their turn
  auto tryAt = [&](const std::string& who, milliseconds at) {
    return t.Try("k", who, start + at,
                 [&, who](bool check) { turns.push_back(who + (check ? ":checked" : ":refused")); });
  };
  for (milliseconds at = 200ms; at < 2000ms; at += 200ms) {
    EXPECT_EQ(CGuessThrottle::Verdict::Held, tryAt("guesser", at));
    if (at == 1000ms) {
      EXPECT_EQ(CGuessThrottle::Verdict::Held, tryAt("user", at));
    }
  }
  EXPECT_EQ(start + 2000ms, t.NextDue());
  t.RunDue(start + 1999ms);
  EXPECT_EQ(std::count(turns.begin(), turns.end(), "guesser:refused"), 8);
  turns.clear();
  t.RunDue(start + 2000ms);
  EXPECT_EQ(turns, std::vector<std::string>{"user:checked"});
  // The user's password was right: the guesser's held try is checked next.
  t.Passed("k");
  t.RunDue(start + 2000ms);
  EXPECT_EQ(turns, (std::vector<std::string>{"user:checked", "guesser:checked"}));
  EXPECT_EQ(2000ms, t.Failed("k", "guesser", start + 2000ms, refused));
  EXPECT_EQ(refused, 8);
  // Held for the whole ceiling without a turn (the lock went on): refused unchecked.
  EXPECT_EQ(CGuessThrottle::Verdict::Held, tryAt("late", 3000ms));
  t.Failed("k", "guesser", start + 4000ms, refused);  // another's check in between
  t.RunDue(start + 5000ms);
  EXPECT_EQ(turns.back(), "late:refused");
  EXPECT_EQ(CGuessThrottle::Clock::time_point::max(), t.NextDue());
}

constexpr int kDelayMs = 1000;

// One try on a fresh connection each: true when the password was taken.
using Try = std::function<bool(WORD port, const char* password)>;

bool DsRooms(WORD port, int number, const char* name, const char* password, int type) {
  IDsManager* ds = JV_CreateDsManager();
  int count = 0;
  DWORD value = 0;
  const ST_CONF_ROOM* rooms = nullptr;
  const BYTE* shortRooms = nullptr;
  int rc = ds->GetConfRooms("127.0.0.1", port, number, name, Md5(password).c_str(), type, &count, &value, &rooms,
                            &shortRooms, 0);
  JV_DestroyDsManager(ds);
  EXPECT_TRUE(rc == 0 || rc == CS_ERR_BAD_PASSWORD) << rc;
  return rc == 0;
}

TEST(PasswordGuessTest, ARightPasswordAfterAWrongOneIsHeldUntilTheLockEndsNotRefused) {
  struct {
    const char* what;
    const char* right;
    Try attempt;
  } const cases[] = {
      {"account login", "bob-pw",
       [](WORD port, const char* pw) {
         TestClient t;
         int rc = t.Login(port, 100, "bob", Md5(pw), CS_LOGIN_ACCOUNT);
         EXPECT_TRUE(rc == CS_LOGIN_OK || rc == CS_ERR_BAD_PASSWORD) << rc;
         return rc == CS_LOGIN_OK;
       }},
      {"meeting password login", "meet-pw",
       [](WORD port, const char* pw) {
         TestClient t;
         int rc = t.Login(port, 200, "guest", Md5(pw), CS_LOGIN_NUMBER_PASSWORD);
         EXPECT_TRUE(rc == CS_LOGIN_OK || rc == CS_ERR_BAD_PASSWORD) << rc;
         return rc == CS_LOGIN_OK;
       }},
      {"room list by account",
       "chair-pw", [](WORD port, const char* pw) { return DsRooms(port, 0, "chair", pw, CS_LOGIN_ACCOUNT); }},
      {"room list by meeting password", "meet-pw",
       [](WORD port, const char* pw) { return DsRooms(port, 200, "guest", pw, CS_LOGIN_NUMBER_PASSWORD); }},
      {"administrator application", "admin-pw",
       [](WORD port, const char* pw) {
         TestClient t;
         EXPECT_EQ(CS_LOGIN_OK, t.Login(port, 100, "applicant"));
         EXPECT_EQ(0, t.cs->ApplyAdmin(pw));
         auto right = t.WaitFor(OfType(CSMSG_USER_RIGHT));
         CS_USER_RIGHT r;
         return right && right->ReadRecord(r) && r.byRole == 0;
       }},
  };
  auto service = StartService([](CServiceConfig& c) { c.limits.guessDelayMs = kDelayMs; });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const WORD port = service->Port();
    ASSERT_TRUE(c.attempt(port, c.right));
    ASSERT_FALSE(c.attempt(port, "guess"));
    // Right at once, on a new connection: checked when the lock ends, and taken.
    EXPECT_TRUE(c.attempt(port, c.right));
    EXPECT_TRUE(c.attempt(port, c.right));
  }
}

TEST(PasswordGuessTest, ManyGuessesOnOneConnectionAreCheckedOnlyOncePerDelay) {
  auto service = StartService([](CServiceConfig& c) { c.limits.guessDelayMs = kDelayMs; });
  TestClient t;
  ASSERT_EQ(CS_LOGIN_OK, t.Login(service->Port(), 100, "applicant"));
  // Two hundred guesses in a row; the last one is right but arrives while
  // locked. Each try held is refused unchecked when a newer one comes; the
  // last is checked when the lock ends.
  for (int i = 0; i < 199; ++i) ASSERT_EQ(0, t.cs->ApplyAdmin("guess"));
  ASSERT_EQ(0, t.cs->ApplyAdmin("admin-pw"));
  for (int i = 0; i < 200; ++i) {
    auto right = t.WaitFor(OfType(CSMSG_USER_RIGHT));
    ASSERT_TRUE(right);
    CS_USER_RIGHT r;
    ASSERT_TRUE(right->ReadRecord(r));
    EXPECT_EQ(i < 199 ? 1 : 0, r.byRole) << "answer " << i;
  }
}

// A guesser from another address (127.0.0.2) sends a wrong password every
// 200 ms, each on a fresh connection (or, for the administrator password, on
// his one connection in the room) and never stops. The real user, from
// 127.0.0.1, still gets in at every try: his try waits at most for the lock
// to end and is checked before the guesser's.
TEST(PasswordGuessTest, AGuesserFromAnotherAddressDoesNotKeepTheRealUserOut) {
  struct {
    const char* what;
    Try user;
    // One wrong try of the guesser; conn is his connection in the room, when he needs one.
    std::function<void(WORD port, std::vector<std::unique_ptr<RawSocket>>& conns)> guess;
  } const cases[] = {
      {"account",
       [](WORD port, const char*) {
         TestClient t;
         return t.Login(port, 100, "bob", Md5("bob-pw"), CS_LOGIN_ACCOUNT) == CS_LOGIN_OK;
       },
       [](WORD port, std::vector<std::unique_ptr<RawSocket>>& conns) {
         conns.push_back(std::make_unique<RawSocket>(port, 0, "127.0.0.2"));
         CFrameWriter w(C_LOGIN);
         w.U32(100).Str("bob", MAX_NAME).Str(Md5("guess"), MAX_DIGEST).U8(CS_LOGIN_ACCOUNT);
         conns.back()->Write(w.Finish());
       }},
      {"meeting password",
       [](WORD port, const char*) {
         TestClient t;
         return t.Login(port, 200, "guest", Md5("meet-pw"), CS_LOGIN_NUMBER_PASSWORD) == CS_LOGIN_OK;
       },
       [](WORD port, std::vector<std::unique_ptr<RawSocket>>& conns) {
         conns.push_back(std::make_unique<RawSocket>(port, 0, "127.0.0.2"));
         CFrameWriter w(C_LOGIN);
         w.U32(200).Str("guest", MAX_NAME).Str(Md5("guess"), MAX_DIGEST).U8(CS_LOGIN_NUMBER_PASSWORD);
         conns.back()->Write(w.Finish());
       }},
      {"administrator password",
       [](WORD port, const char*) {
         TestClient t;
         EXPECT_EQ(CS_LOGIN_OK, t.Login(port, 100, "applicant"));
         EXPECT_EQ(0, t.cs->ApplyAdmin("admin-pw"));
         auto right = t.WaitFor(OfType(CSMSG_USER_RIGHT));
         CS_USER_RIGHT r;
         return right && right->ReadRecord(r) && r.byRole == 0;
       },
       [](WORD port, std::vector<std::unique_ptr<RawSocket>>& conns) {
         if (conns.empty()) {
           conns.push_back(std::make_unique<RawSocket>(port, 0, "127.0.0.2"));
           CFrameWriter login(C_LOGIN);
           login.U32(100).Str("guesser", MAX_NAME).Str("", MAX_DIGEST).U8(CS_LOGIN_NUMBER);
           conns.back()->Write(login.Finish());
         }
         CFrameWriter w(C_APPLY_ADMIN);
         w.Str(Md5("guess"), MAX_DIGEST);
         conns.back()->Write(w.Finish());
       }},
  };
  auto service = StartService([](CServiceConfig& c) {
    c.limits.guessDelayMs = 500;
    c.limits.guessDelayMaxMs = 4000;
  });
  const WORD port = service->Port();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::atomic<bool> stop{false};
    std::atomic<int> guesses{0};
    std::thread guesser([&] {
      std::vector<std::unique_ptr<RawSocket>> conns;
      while (!stop) {
        c.guess(port, conns);
        ++guesses;
        std::this_thread::sleep_for(milliseconds(200));
      }
    });
    // The lock is at its longest once the guesser has failed a few times.
    while (guesses < 20) std::this_thread::sleep_for(milliseconds(50));
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(c.user(port, nullptr)) << "try " << i;
    stop = true;
    guesser.join();
  }
}

}  // namespace
