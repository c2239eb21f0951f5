// Password guessing is slowed down per account and per room, whatever the
// connection it comes on.
#include <functional>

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
    EXPECT_FALSE(t.Locked("a", now));
    EXPECT_EQ(f.delay, t.Failed("a", now, refused));
    EXPECT_TRUE(t.Locked("a", now + f.delay - 1ms));
    EXPECT_FALSE(t.Locked("b", now));  // keys are apart
  }
  EXPECT_TRUE(t.Locked("a", now + 1ms));
  EXPECT_EQ(3000ms, t.Failed("a", now + 3s, refused));
  EXPECT_EQ(2, refused);  // the tries refused unchecked are counted, not lost
  t.Passed("a");
  EXPECT_FALSE(t.Locked("a", now + 3s));
  EXPECT_EQ(500ms, t.Failed("a", now + 4s, refused));
  // Failures long ago no longer lengthen the delay.
  EXPECT_EQ(1000ms, t.Failed("a", now + 5s, refused));
  EXPECT_EQ(500ms, t.Failed("a", now + 5s + minutes(11), refused));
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

TEST(PasswordGuessTest, AWrongPasswordLocksTheAccountOrRoomAcrossConnections) {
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
    auto failed = steady_clock::now();
    // Right at once, on a new connection: refused unchecked, with the usual answer.
    EXPECT_FALSE(c.attempt(port, c.right));
    EXPECT_FALSE(c.attempt(port, c.right));
    ASSERT_LT(steady_clock::now() - failed, milliseconds(kDelayMs)) << "the machine is too slow for this test";
    // Once the delay has passed the real user gets in.
    std::this_thread::sleep_until(failed + milliseconds(kDelayMs + 100));
    EXPECT_TRUE(c.attempt(port, c.right));
  }
}

TEST(PasswordGuessTest, ManyGuessesOnOneConnectionAreCheckedOnlyOncePerDelay) {
  auto service = StartService([](CServiceConfig& c) { c.limits.guessDelayMs = kDelayMs; });
  TestClient t;
  ASSERT_EQ(CS_LOGIN_OK, t.Login(service->Port(), 100, "applicant"));
  // Two hundred guesses in a row; the last one is right but arrives while locked.
  for (int i = 0; i < 199; ++i) ASSERT_EQ(0, t.cs->ApplyAdmin("guess"));
  ASSERT_EQ(0, t.cs->ApplyAdmin("admin-pw"));
  for (int i = 0; i < 200; ++i) {
    auto right = t.WaitFor(OfType(CSMSG_USER_RIGHT));
    ASSERT_TRUE(right);
    CS_USER_RIGHT r;
    ASSERT_TRUE(right->ReadRecord(r));
    EXPECT_EQ(1, r.byRole);
  }
}

}  // namespace
