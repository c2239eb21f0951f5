// Password guessing is slowed down per account and per room, whatever the
// connection it comes on.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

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
  t.Passed("a", "guesser", now);
  EXPECT_EQ(CGuessThrottle::Verdict::Check, t.Try("a", "guesser", now, nullptr));
  EXPECT_EQ(500ms, t.Failed("a", "guesser", now + 4s, refused));
  // Failures long ago no longer lengthen the delay.
  EXPECT_EQ(1000ms, t.Failed("a", "guesser", now + 5s, refused));
  EXPECT_EQ(500ms, t.Failed("a", "guesser", now + 5s + minutes(11), refused));
}

// A client sends a refused password once more for one join (its request's
// one retry). That try is known again only as the same wrong password for
// the same key from the same address within the window; anything else is a
// try of its own.
TEST(GuessThrottleTest, TheSameWrongPasswordIsKnownAgainOnlyFromItsAddressWithinSeconds) {
  CGuessThrottle t(milliseconds(500), milliseconds(8000));
  const auto start = CGuessThrottle::Clock::time_point() + hours(1);
  long refused = 0;
  t.Failed("k", "user", start, refused, "digest-a");
  const struct {
    const char* what;
    const char* key;
    const char* source;
    const char* given;
    milliseconds after;
    bool repeated;
  } cases[] = {
      {"the client's retry", "k", "user", "digest-a", 500ms, true},
      {"at the window's end", "k", "user", "digest-a", 5000ms, true},
      {"past the window", "k", "user", "digest-a", 5001ms, false},
      {"another password", "k", "user", "digest-b", 500ms, false},
      {"from another address", "k", "guesser", "digest-a", 500ms, false},
      {"for another key", "j", "user", "digest-a", 500ms, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.repeated, t.Repeated(c.key, c.source, c.given, start + c.after)) << c.what;
  // The address's newer wrong password takes the older one's place.
  t.Failed("k", "user", start + 1s, refused, "digest-b");
  EXPECT_TRUE(t.Repeated("k", "user", "digest-b", start + 1500ms));
  EXPECT_FALSE(t.Repeated("k", "user", "digest-a", start + 1500ms));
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
  t.Passed("k", "user", start + 2000ms);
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

// At the lock's end a held try of an address that passed the key goes first,
// even one with more failures; a full list still holds a newcomer, and lets
// go the try of the address with the most failures (the earliest among
// equals), never the passer's.
TEST(GuessThrottleTest, AFullListHoldsTheNewcomerAndNeverLetsGoAPassersTry) {
  CGuessThrottle t(milliseconds(500), milliseconds(8000));
  const auto start = CGuessThrottle::Clock::time_point() + hours(1);
  long refused = 0;
  std::vector<std::string> turns;
  auto tryAt = [&](const std::string& who, milliseconds at) {
    return t.Try("k", who, start + at,
                 [&, who](bool check) { turns.push_back(who + (check ? ":checked" : ":refused")); });
  };
  // The user passed from his address, then mistyped five times; "worst"
  // failed three times, 62 other addresses once each.
  t.Passed("k", "user", start);
  for (int i = 0; i < 5; ++i) t.Failed("k", "user", start, refused);
  for (int i = 0; i < 3; ++i) t.Failed("k", "worst", start, refused);
  std::vector<std::string> held = {"user", "worst"};
  for (int i = 0; i < 62; ++i) {
    held.push_back("g" + std::to_string(i));
    t.Failed("k", held.back(), start, refused);
  }
  ASSERT_EQ(held.size(), CGuessThrottle::kMaxHeld);
  for (const auto& who : held) ASSERT_EQ(CGuessThrottle::Verdict::Held, tryAt(who, 1ms));
  EXPECT_TRUE(turns.empty());
  EXPECT_EQ(CGuessThrottle::Verdict::Held, tryAt("new", 2ms));
  EXPECT_EQ(CGuessThrottle::Verdict::Held, tryAt("new2", 3ms));
  EXPECT_EQ(CGuessThrottle::Verdict::Held, tryAt("new3", 4ms));
  EXPECT_EQ(turns, (std::vector<std::string>{"worst:refused", "g0:refused", "g1:refused"}));
  turns.clear();
  t.RunDue(start + 8s);
  EXPECT_EQ(turns, std::vector<std::string>{"user:checked"});
}

// The service's delays on the throttle's own clock. The real user passed
// this key from his address before; a guesser has been sending a wrong
// password for 30 s, every 200 ms from each of 64 addresses, or every 200 ms
// from an address never seen before, and goes on. The user then tries 16
// times, one after the other, each given up after the clients' 10 s.
TEST(GuessThrottleTest, AUserWhoPassedBeforeGetsInPastAGuesserOnManyAddresses) {
  using Clock = CGuessThrottle::Clock;
  struct {
    const char* what;
    microseconds every;                      // between two guesses, of all addresses
    std::function<std::string(int)> source;  // the address of the nth guess
  } const guessers[] = {
      {"64 addresses", microseconds(200000 / 64), [](int n) { return "10.0.0." + std::to_string(n % 64); }},
      {"a new address each time", milliseconds(200),
       [](int n) { return "10.1." + std::to_string(n / 256) + "." + std::to_string(n % 256); }},
  };
  for (const auto& g : guessers) {
    SCOPED_TRACE(g.what);
    CGuessThrottle t(milliseconds(500), milliseconds(8000));
    const std::string key = "account bob", user = "127.0.0.1";
    Clock::time_point now = Clock::time_point() + hours(1);
    ASSERT_EQ(CGuessThrottle::Verdict::Check, t.Try(key, user, now, nullptr));
    t.Passed(key, user, now);
    const Clock::time_point userFrom = now + 30s;
    Clock::time_point nextGuess = now;
    int guesses = 0, tries = 0, inTime = 0, serial = 0;
    long refused = 0;
    std::optional<Clock::time_point> asked;  // since when the user's try waits
    auto answered = [&](int mine, bool check) {
      if (check) t.Passed(key, user, now);  // the right password, even when the client gave up
      if (mine != serial || !asked) return;
      if (check && now - *asked <= 10s) ++inTime;
      asked.reset();
    };
    while (tries < 16 || asked) {
      while (nextGuess <= now) {
        const std::string from = g.source(guesses++);
        auto wrong = [&, from](bool check) {
          if (check) t.Failed(key, from, now, refused);
        };
        if (t.Try(key, from, now, wrong) == CGuessThrottle::Verdict::Check) wrong(true);
        nextGuess += g.every;
      }
      if (asked && now - *asked > 10s) asked.reset();
      if (!asked && tries < 16 && now >= userFrom) {
        ++tries;
        asked = now;
        const int mine = ++serial;
        auto run = [&, mine](bool check) { answered(mine, check); };
        if (t.Try(key, user, now, run) == CGuessThrottle::Verdict::Check) run(true);
      }
      if (now >= t.NextDue()) t.RunDue(now);
      now += 1ms;
    }
    std::printf("%s: the user got in at %d of 16 tries within 10 s\n", g.what, inTime);
    EXPECT_GE(inTime, 8);
  }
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
  int rc = ds->GetConfRooms("127.0.0.1", port, number, name, Md5(password).c_str(), type, &count, &value,
                            &rooms, &shortRooms, 0);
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
      {"room list by account", "chair-pw",
       [](WORD port, const char* pw) { return DsRooms(port, 0, "chair", pw, CS_LOGIN_ACCOUNT); }},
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

// A guesser sends a wrong password for bob's account every 200 ms, each time
// from a loopback address never seen before, on a fresh connection. Bob, who
// logged in from his address before, still gets in within the client's 10 s
// at least at half of 16 tries (the service's own delays).
TEST(PasswordGuessTest, AGuesserOnEverNewAddressesDoesNotKeepOutAUserWhoPassedBefore) {
  auto service = StartService([](CServiceConfig& c) {
    c.limits.guessDelayMs = 500;
    c.limits.guessDelayMaxMs = 8000;
  });
  const WORD port = service->Port();
  {
    TestClient before;
    ASSERT_EQ(CS_LOGIN_OK, before.Login(port, 100, "bob", Md5("bob-pw"), CS_LOGIN_ACCOUNT));
  }
  std::atomic<bool> stop{false};
  std::atomic<int> guesses{0};
  std::thread guesser([&] {
    std::vector<std::unique_ptr<RawSocket>> conns;
    for (int n = 0; !stop; ++n) {
      const std::string from = "127.1." + std::to_string(n / 250) + "." + std::to_string(1 + n % 250);
      conns.push_back(std::make_unique<RawSocket>(port, 0, from.c_str()));
      CFrameWriter w(C_LOGIN);
      w.U32(100).Str("bob", MAX_NAME).Str(Md5("guess"), MAX_DIGEST).U8(CS_LOGIN_ACCOUNT);
      conns.back()->Write(w.Finish());
      ++guesses;
      std::this_thread::sleep_for(milliseconds(200));
    }
  });
  // The lock is at its longest once the guesser has failed a few times.
  while (guesses < 30) std::this_thread::sleep_for(milliseconds(50));
  int in = 0;
  for (int i = 0; i < 16; ++i) {
    TestClient bob;
    if (bob.Login(port, 100, "bob", Md5("bob-pw"), CS_LOGIN_ACCOUNT) == CS_LOGIN_OK) ++in;
  }
  stop = true;
  guesser.join();
  std::printf("bob got in at %d of 16 tries against %d guesses\n", in, guesses.load());
  EXPECT_GE(in, 8);
}

// A participant on a raw conference connection.
struct RawMember {
  explicit RawMember(WORD port) : sock(port) {}
  int Login(DWORD room, const std::string& name, const std::string& digest, BYTE type) {
    CFrameWriter w(C_LOGIN);
    w.U32(room).Str(name, MAX_NAME).Str(digest, MAX_DIGEST).U8(type);
    std::vector<BYTE> body;
    if (!sock.Write(w.Finish()) || !Next(S_LOGIN, body)) return -1;
    CFrameReader r(body.data(), body.size());
    return r.I32();
  }
  void ModifyPassword(const char* name, const char* old, const char* fresh) {
    CFrameWriter w(C_MODIFY_PASSWORD);
    w.Str(name, MAX_NAME).Str(Md5(old), MAX_DIGEST).Str(Md5(fresh), MAX_DIGEST).Str(Md5(fresh), MAX_DIGEST);
    EXPECT_TRUE(sock.Write(w.Finish()));
  }
  // The next answer to a password change; -1 when none comes.
  long PasswordResult() {
    std::vector<BYTE> body;
    while (Next(S_EVENT, body)) {
      CFrameReader r(body.data(), body.size());
      if (r.U16() == CSMSG_PASSWORD_RESULT) return r.U32();
    }
    return -1;
  }
  bool Next(WORD want, std::vector<BYTE>& body) { return sock.Next(want, body); }
  RawSocket sock;
};

// Whoever lists the bound room 300 by number becomes its account "owner" with
// its login data, but may not change that account's password, not even with
// the right old one (0x1026, the client's "no such account"). Entered with the
// account's password he may; the old password is a guess at the account's
// password like a login's: after a wrong one, of two right ones sent at once
// the first is refused unchecked and the second changes the password.
TEST(PasswordGuessTest, ThePasswordChangeNeedsAnAccountLoginAndIsThrottledWithIt) {
  auto service = StartService([](CServiceConfig& c) {
    c.limits.guessDelayMs = 5000;
    c.limits.guessDelayMaxMs = 8000;
  });
  const WORD port = service->Port();
  const std::string token = BoundToken(port, 300);
  ASSERT_FALSE(token.empty());
  {
    RawMember bound(port);
    ASSERT_EQ(CS_LOGIN_OK, bound.Login(300, "owner", Md5(token.c_str()), CS_LOGIN_NUMBER_PASSWORD));
    for (const char* old : {"owner-pw", "guess"}) {
      SCOPED_TRACE(old);
      bound.ModifyPassword("owner", old, "taken");
      EXPECT_EQ(CS_PWD_NO_ACCOUNT, bound.PasswordResult());
    }
  }
  RawMember owner(port);
  ASSERT_EQ(CS_LOGIN_OK, owner.Login(300, "owner", Md5("owner-pw"), CS_LOGIN_ACCOUNT));
  owner.ModifyPassword("owner", "guess", "n0");
  EXPECT_EQ(CS_PWD_OLD_WRONG, owner.PasswordResult());
  owner.ModifyPassword("owner", "owner-pw", "n1");
  owner.ModifyPassword("owner", "owner-pw", "n2");
  EXPECT_EQ(CS_PWD_OLD_WRONG, owner.PasswordResult());
  EXPECT_EQ(CS_PWD_OK, owner.PasswordResult());
  RawMember again(port);
  EXPECT_EQ(CS_LOGIN_OK, again.Login(300, "owner", Md5("n2"), CS_LOGIN_ACCOUNT));
}

}  // namespace

// The same wrong password sent again at once (as the client's one retry of
// its request does) is refused again and counts once; a new wrong password
// counts, and the right one is then let in at the lock's end as before. For
// the room list by account and by meeting password and the conference login.
TEST(PasswordGuessTest, TheSameWrongPasswordSentAgainCountsOnce) {
  struct {
    const char* what;
    const char* right;
    Try attempt;
  } const cases[] = {
      {"room list by account", "chair-pw",
       [](WORD port, const char* pw) { return DsRooms(port, 0, "chair", pw, CS_LOGIN_ACCOUNT); }},
      {"room list by meeting password", "meet-pw",
       [](WORD port, const char* pw) { return DsRooms(port, 200, "guest", pw, CS_LOGIN_NUMBER_PASSWORD); }},
      {"account login", "bob-pw",
       [](WORD port, const char* pw) {
         TestClient t;
         int rc = t.Login(port, 100, "bob", Md5(pw), CS_LOGIN_ACCOUNT);
         EXPECT_TRUE(rc == CS_LOGIN_OK || rc == CS_ERR_BAD_PASSWORD) << rc;
         return rc == CS_LOGIN_OK;
       }},
  };
  auto service = StartService([](CServiceConfig& c) { c.limits.guessDelayMs = 300; });
  const WORD port = service->Port();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto before = service->GetFigures().wrongPasswords;
    auto counted = [&] { return service->GetFigures().wrongPasswords - before; };
    EXPECT_FALSE(c.attempt(port, "wrong-1"));
    EXPECT_FALSE(c.attempt(port, "wrong-1"));
    EXPECT_EQ(1u, counted());
    EXPECT_FALSE(c.attempt(port, "wrong-2"));
    EXPECT_EQ(2u, counted());
    EXPECT_TRUE(c.attempt(port, c.right));
  }
  service->Stop();
}
