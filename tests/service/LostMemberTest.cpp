// Members whose connection was lost, the service running on: a locked room
// lets them back in (nobody else), and the presenter role waits for a lost
// presenter; with nobody left who could grant the role, applications do not
// wait for ever.
#include <memory>
#include <thread>

#include "RawSocket.h"
#include "ServiceTestUtil.h"

using namespace kztest;

namespace {

constexpr DWORD kRoom = 100;

// A guest's conference login from `from` (a loopback address): its result.
// The connection closes afterwards.
int GuestLoginFrom(WORD port, const char* from, const std::string& name) {
  RawSocket sock(port, 0, from);
  if (!sock.connected()) return -1;
  CFrameWriter login(C_LOGIN);
  login.U32(kRoom).Str(name, MAX_NAME).Str("", MAX_DIGEST).U8(CS_LOGIN_NUMBER);
  WORD type = 0;
  std::vector<BYTE> body;
  if (!sock.Write(login.Finish()) || !sock.ReadFrame(type, body) || type != S_LOGIN) return -1;
  CFrameReader r(body.data(), body.size());
  return r.I32();
}

MsgPred LeadOf(WORD user, BYTE state) {
  return [=](const CS_MSG& m) {
    CS_LEADING_STATUS l;
    return m.type == CSMSG_LEADING_STATUS && m.ReadRecord(l) && l.wUserID == user && l.byNewState == state;
  };
}

// Waits until the service has handled the loss of these members.
bool WaitForLeaves(TestClient& watcher, std::set<WORD> gone) {
  return watcher
      .WaitFor([&](const CS_MSG& m) {
        if (m.type == CSMSG_USER_LEAVE)
          for (const auto& l : m.leaves) gone.erase(l.wUserID);
        return gone.empty();
      })
      .has_value();
}

}  // namespace

// The chair locks the room; bob (account) and gil (guest) lose their
// connection, kim is removed, lea leaves. In the order of the table, who
// gets in; then everybody's connection is lost and the room takes them back,
// locked still.
TEST(ServiceLostMemberTest, ALockedRoomTakesBackItsLostMembersAndNobodyElse) {
  auto service = StartService();
  const WORD port = service->Port();
  auto chair = std::make_unique<TestClient>(), bob = std::make_unique<TestClient>(),
       gil = std::make_unique<TestClient>(), kim = std::make_unique<TestClient>(),
       lea = std::make_unique<TestClient>();
  ASSERT_EQ(CS_LOGIN_OK, chair->Login(port, kRoom, "chair", Md5("chair-pw"), CS_LOGIN_ACCOUNT));
  ASSERT_EQ(CS_LOGIN_OK, bob->Login(port, kRoom, "bob", Md5("bob-pw"), CS_LOGIN_ACCOUNT));
  ASSERT_EQ(CS_LOGIN_OK, gil->Login(port, kRoom, "gil"));
  ASSERT_EQ(CS_LOGIN_OK, kim->Login(port, kRoom, "kim"));
  ASSERT_EQ(CS_LOGIN_OK, lea->Login(port, kRoom, "lea"));
  ASSERT_TRUE(chair->WaitForJoins({bob->Id(), gil->Id(), kim->Id(), lea->Id()}));
  ASSERT_EQ(0, chair->cs->LockConf(1));
  ASSERT_TRUE(lea->WaitFor(OfType(CSMSG_ROOM_STATE)));
  std::set<WORD> gone = {bob->Id(), gil->Id(), kim->Id(), lea->Id()};
  ASSERT_EQ(0, chair->cs->KickUser(kim->Id(), 0, ""));
  lea->cs->LeaveRoom();
  bob = std::make_unique<TestClient>();
  gil = std::make_unique<TestClient>();
  ASSERT_TRUE(WaitForLeaves(*chair, gone));

  struct Case {
    const char* name;
    const char* who;
    const char* from;
    int want;
  };
  const Case cases[] = {
      {"a newcomer", "nia", "127.0.0.1", CS_ERR_LOCKED},
      {"a lost guest's name from another address", "gil", "127.0.0.2", CS_ERR_LOCKED},
      {"a removed guest", "kim", "127.0.0.1", CS_ERR_LOCKED},
      {"a guest who left", "lea", "127.0.0.1", CS_ERR_LOCKED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.want, GuestLoginFrom(port, c.from, c.who));
  }
  {
    SCOPED_TRACE("the lost ones");
    ASSERT_EQ(CS_LOGIN_OK, bob->Login(port, kRoom, "bob", Md5("bob-pw"), CS_LOGIN_ACCOUNT));
    ASSERT_EQ(CS_LOGIN_OK, gil->Login(port, kRoom, "gil"));
    EXPECT_EQ(1, gil->Info()->byLocked);
  }
  // Back in, the way past the lock is used up.
  EXPECT_EQ(CS_ERR_LOCKED, GuestLoginFrom(port, "127.0.0.1", "gil"));

  // Everybody's connection lost at once: they come back to the room as it was.
  chair = std::make_unique<TestClient>();
  bob = std::make_unique<TestClient>();
  gil = std::make_unique<TestClient>();
  {
    SCOPED_TRACE("everybody lost");
    int rc = -1;
    for (int i = 0; i < 500; ++i) {  // until the service has handled the losses
      TestClient probe;
      if (probe.Login(port, kRoom, "nia") == CS_ERR_LOCKED && gil->Login(port, kRoom, "gil") == CS_LOGIN_OK) {
        rc = CS_LOGIN_OK;
        break;
      }
      gil = std::make_unique<TestClient>();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(CS_LOGIN_OK, rc);
    EXPECT_EQ(1, gil->Info()->byLocked);
    ASSERT_EQ(CS_LOGIN_OK, bob->Login(port, kRoom, "bob", Md5("bob-pw"), CS_LOGIN_ACCOUNT));
    EXPECT_EQ(1, bob->Info()->byLocked);
    EXPECT_EQ(CS_ERR_LOCKED, GuestLoginFrom(port, "127.0.0.1", "nia"));
  }
  service->Stop();
}

// Lost too long ago, a member is a newcomer at the lock.
TEST(ServiceLostMemberTest, ALockedRoomForgetsALostMemberWhenTheTimeIsUp) {
  auto service = StartService([](CServiceConfig& config) { config.limits.floorKeptSeconds = 1; });
  const WORD port = service->Port();
  TestClient chair;
  auto gil = std::make_unique<TestClient>();
  ASSERT_EQ(CS_LOGIN_OK, chair.Login(port, kRoom, "chair", Md5("chair-pw"), CS_LOGIN_ACCOUNT));
  ASSERT_EQ(CS_LOGIN_OK, gil->Login(port, kRoom, "gil"));
  ASSERT_TRUE(chair.WaitForJoins({gil->Id()}));
  ASSERT_EQ(0, chair.cs->LockConf(1));
  ASSERT_TRUE(gil->WaitFor(OfType(CSMSG_ROOM_STATE)));
  const WORD was = gil->Id();
  gil.reset();
  ASSERT_TRUE(WaitForLeaves(chair, {was}));
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_EQ(CS_ERR_LOCKED, GuestLoginFrom(port, "127.0.0.1", "gil"));
  service->Stop();
}

// Ann presents, bee and cee apply (in that order), wes watches; nobody
// chairs unless the case says so. What becomes of the role when ann goes.
TEST(ServiceLostMemberTest, ApplicationsGetTheRoleWhenNobodyCanGrantIt) {
  enum class End { StepsDown, Leaves, StepsDownBeforeTheChair, Lost, LostAndBack };
  struct Case {
    const char* name;
    End end;
    int keptSeconds;
  };
  const Case cases[] = {
      {"the presenter steps down", End::StepsDown, 60},
      {"the presenter leaves", End::Leaves, 60},
      // An administrator grants it as before; once he leaves, nobody can.
      {"the presenter steps down before the chair", End::StepsDownBeforeTheChair, 60},
      {"the presenter is lost and not back in time", End::Lost, 1},
      {"the presenter is lost and back in time", End::LostAndBack, 60},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto service =
        StartService([&](CServiceConfig& config) { config.limits.floorKeptSeconds = c.keptSeconds; });
    const WORD port = service->Port();
    auto ann = std::make_unique<TestClient>();
    TestClient bee, cee, wes, chair;
    ASSERT_EQ(CS_LOGIN_OK, wes.Login(port, kRoom, "wes"));
    ASSERT_EQ(CS_LOGIN_OK, ann->Login(port, kRoom, "ann"));
    ASSERT_EQ(CS_LOGIN_OK, bee.Login(port, kRoom, "bee"));
    ASSERT_EQ(CS_LOGIN_OK, cee.Login(port, kRoom, "cee"));
    std::set<WORD> joins = {ann->Id(), bee.Id(), cee.Id()};
    if (c.end == End::StepsDownBeforeTheChair) {
      ASSERT_EQ(CS_LOGIN_OK, chair.Login(port, kRoom, "chair", Md5("chair-pw"), CS_LOGIN_ACCOUNT));
      joins.insert(chair.Id());
    }
    ASSERT_TRUE(wes.WaitForJoins(joins));
    const WORD annId = ann->Id();
    ASSERT_EQ(0, ann->cs->ApplyLead());
    ASSERT_TRUE(wes.WaitFor(LeadOf(annId, 2)));
    ASSERT_EQ(0, bee.cs->ApplyLead());
    ASSERT_TRUE(wes.WaitFor(LeadOf(bee.Id(), 1)));
    ASSERT_EQ(0, cee.cs->ApplyLead());
    ASSERT_TRUE(wes.WaitFor(LeadOf(cee.Id(), 1)));

    switch (c.end) {
      case End::StepsDown:
      case End::StepsDownBeforeTheChair:
        ASSERT_EQ(0, ann->cs->WithdrawLead());
        break;
      case End::Leaves:
        ann->cs->LeaveRoom();
        break;
      case End::Lost:
      case End::LostAndBack:
        ann.reset();
        break;
    }
    ASSERT_TRUE(wes.WaitFor(LeadOf(annId, 0)));
    if (c.end == End::StepsDownBeforeTheChair) {
      Barrier(chair, wes);
      EXPECT_EQ(1, bee.Info()->byMyLeadState);
      chair.cs->LeaveRoom();
    }
    if (c.end == End::LostAndBack) {
      // The role waits: another application is only that.
      ASSERT_EQ(0, wes.cs->ApplyLead());
      ASSERT_TRUE(wes.WaitFor(LeadOf(wes.Id(), 1)));
      ann = std::make_unique<TestClient>();
      ASSERT_EQ(CS_LOGIN_OK, ann->Login(port, kRoom, "ann"));
      ASSERT_EQ(0, ann->cs->ApplyLead());
      ASSERT_TRUE(wes.WaitFor(LeadOf(ann->Id(), 2)));
      ASSERT_TRUE(ann->WaitFor(LeadOf(ann->Id(), 2)));
      EXPECT_EQ(2, ann->Info()->byMyLeadState);
      Barrier(*ann, bee);
      EXPECT_EQ(1, bee.Info()->byMyLeadState);
    } else {
      // The earliest applicant presents, at every client.
      for (TestClient* seen : {&wes, &bee, &cee}) EXPECT_TRUE(seen->WaitFor(LeadOf(bee.Id(), 2)));
      EXPECT_EQ(2, bee.Info()->byMyLeadState);
    }
    // The others go on applying.
    Barrier(bee, cee);
    EXPECT_EQ(1, cee.Info()->byMyLeadState);
    service->Stop();
  }
}

// Nobody applying when the presenter's connection is lost: the role is free at
// once, as it always was.
TEST(ServiceLostMemberTest, ALostPresentersRoleWaitsOnlyWhileOthersApply) {
  auto service = StartService();
  const WORD port = service->Port();
  auto ann = std::make_unique<TestClient>();
  TestClient bee;
  ASSERT_EQ(CS_LOGIN_OK, bee.Login(port, kRoom, "bee"));
  ASSERT_EQ(CS_LOGIN_OK, ann->Login(port, kRoom, "ann"));
  const WORD annId = ann->Id();
  ASSERT_TRUE(bee.WaitForJoins({annId}));
  ASSERT_EQ(0, ann->cs->ApplyLead());
  ASSERT_TRUE(bee.WaitFor(LeadOf(annId, 2)));
  ann.reset();
  ASSERT_TRUE(bee.WaitFor(LeadOf(annId, 0)));
  ASSERT_EQ(0, bee.cs->ApplyLead());
  EXPECT_TRUE(bee.WaitFor(LeadOf(bee.Id(), 2)));
  service->Stop();
}
