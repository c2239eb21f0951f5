// Members whose connection was lost, the service running on: a locked room
// lets them back in (nobody else), and the presenter role waits for a lost
// presenter; with nobody left who could grant the role, applications do not
// wait for ever.
#include <sys/socket.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <thread>

#include "RawSocket.h"
#include "ServiceTestUtil.h"

using namespace kztest;

namespace {

constexpr DWORD kRoom = 100;
constexpr DWORD kBoundRoom = 300;  // bound to the account "owner"

// A participant on a raw connection from `from` (a loopback address).
struct RawMember {
  RawMember(WORD port, const char* from) : sock(port, 0, from) {}
  // The login's result; id is then the member's user id.
  int Login(DWORD room, const std::string& name, const std::string& digest = "",
            BYTE type = CS_LOGIN_NUMBER) {
    if (!sock.connected()) return -1;
    CFrameWriter login(C_LOGIN);
    login.U32(room).Str(name, MAX_NAME).Str(digest, MAX_DIGEST).U8(type);
    std::vector<BYTE> body;
    if (!sock.Write(login.Finish()) || !sock.Next(S_LOGIN, body)) return -1;
    CFrameReader r(body.data(), body.size());
    const int result = r.I32();
    ST_ROOM_INFO info;
    if (result == CS_LOGIN_OK && r.U16() == 0 && r.Record(info)) id = info.wMyUserID;
    return result;
  }
  bool ApplyLead() { return sock.Write(CFrameWriter(C_APPLY_LEAD).Finish()); }
  bool ApplySpeak() { return sock.Write(CFrameWriter(C_APPLY_SPEAK).U8(1).Finish()); }
  RawSocket sock;
  WORD id = 0;
};

// A guest's conference login from `from`: its result. The connection closes
// afterwards.
int GuestLoginFrom(WORD port, const char* from, const std::string& name) {
  return RawMember(port, from).Login(kRoom, name);
}

MsgPred LeadOf(WORD user, BYTE state) {
  return [=](const CS_MSG& m) {
    CS_LEADING_STATUS l;
    return m.type == CSMSG_LEADING_STATUS && m.ReadRecord(l) && l.wUserID == user && l.byNewState == state;
  };
}

MsgPred FloorOf(WORD user, BYTE state) {
  return [=](const CS_MSG& m) {
    CS_USER_AUDIO a;
    return m.type == CSMSG_USER_AUDIO && m.ReadRecord(a) && a.wUserID == user && a.byNewState == state;
  };
}

// The first change of that member's presenter state to anything but 0: the state.
int LeadAsked(TestClient& watcher, WORD user) {
  auto m = watcher.WaitFor([=](const CS_MSG& m) {
    CS_LEADING_STATUS l;
    return m.type == CSMSG_LEADING_STATUS && m.ReadRecord(l) && l.wUserID == user && l.byNewState != 0;
  });
  CS_LEADING_STATUS l;
  return m && m->ReadRecord(l) ? l.byNewState : -1;
}

// `count` guests, each under a name of his own (prefix and a number), enter
// the room, raise a hand and lose the connection: each loss leaves a record.
// Returns once the service has handled every loss (it closes the connection
// after keeping the record).
bool LeaveLostRecords(WORD port, int count, const std::string& prefix) {
  constexpr int kInFlight = 100;
  for (int first = 0; first < count; first += kInFlight) {
    std::vector<std::unique_ptr<RawSocket>> socks;
    for (int i = first; i < std::min(count, first + kInFlight); ++i) {
      auto s = std::make_unique<RawSocket>(port);
      CFrameWriter login(C_LOGIN);
      login.U32(kRoom).Str(prefix + std::to_string(i), MAX_NAME).Str("", MAX_DIGEST).U8(CS_LOGIN_NUMBER);
      if (!s->connected() || !s->Write(login.Finish()) || !s->Write(CFrameWriter(C_APPLY_SPEAK).U8(1).Finish()))
        return false;
      shutdown(s->fd(), SHUT_WR);
      socks.push_back(std::move(s));
    }
    for (auto& s : socks) {
      std::vector<BYTE> body;
      if (!s->Next(S_LOGIN, body)) return false;
      CFrameReader r(body.data(), body.size());
      if (r.I32() != CS_LOGIN_OK || !s->ReadUntilClosed()) return false;
    }
  }
  return true;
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

// Whoever lists the bound room enters it as its account with the listed login
// data: that account is anybody's, as a guest's name is. In the locked room,
// ann and abe (both entered so, from 127.0.0.1) and guest gil lose their
// connection; ann presented and held the floor, wes had applied meanwhile.
// Each lost connection comes back once, from its own address only.
TEST(ServiceLostMemberTest, ALockedBoundRoomTakesBackEachLostConnectionFromItsAddressOnly) {
  auto service = StartService();
  const WORD port = service->Port();
  const std::string token = BoundToken(port, kBoundRoom);
  ASSERT_FALSE(token.empty());
  const std::string listed = Md5(token.c_str());
  TestClient chair, wes;
  auto ann = std::make_unique<TestClient>(), abe = std::make_unique<TestClient>(),
       gil = std::make_unique<TestClient>();
  ASSERT_EQ(CS_LOGIN_OK, chair.Login(port, kBoundRoom, "chair", Md5("chair-pw"), CS_LOGIN_ACCOUNT));
  ASSERT_EQ(CS_LOGIN_OK, wes.Login(port, kBoundRoom, "wes"));
  ASSERT_EQ(CS_LOGIN_OK, ann->Login(port, kBoundRoom, "owner", listed, CS_LOGIN_NUMBER_PASSWORD));
  ASSERT_EQ(CS_LOGIN_OK, abe->Login(port, kBoundRoom, "owner", listed, CS_LOGIN_NUMBER_PASSWORD));
  ASSERT_EQ(CS_LOGIN_OK, gil->Login(port, kBoundRoom, "gil"));
  const WORD annId = ann->Id();
  const std::set<WORD> gone = {annId, abe->Id(), gil->Id()};
  ASSERT_TRUE(chair.WaitForJoins({annId, abe->Id(), gil->Id(), wes.Id()}));
  ASSERT_EQ(0, ann->cs->ApplyLead());
  ASSERT_TRUE(chair.WaitFor(LeadOf(annId, 2)));
  ASSERT_EQ(0, ann->cs->ApplySpeak(1));
  ASSERT_TRUE(chair.WaitFor(FloorOf(annId, 2)));
  ASSERT_EQ(0, wes.cs->ApplyLead());
  ASSERT_TRUE(chair.WaitFor(LeadOf(wes.Id(), 1)));
  ASSERT_EQ(0, chair.cs->LockConf(1));
  ASSERT_TRUE(wes.WaitFor(OfType(CSMSG_ROOM_STATE)));
  ann.reset();
  abe.reset();
  gil.reset();
  ASSERT_TRUE(WaitForLeaves(chair, gone));

  struct Case {
    const char* name;
    const char* from;
    const char* who;
    int want;
  };
  const Case cases[] = {
      {"the room's account from another address", "127.0.0.9", "owner", CS_ERR_LOCKED},
      {"gil's name from another address", "127.0.0.9", "gil", CS_ERR_LOCKED},
      {"the room's account, once", "127.0.0.1", "owner", CS_LOGIN_OK},
      {"the room's account, twice", "127.0.0.1", "owner", CS_LOGIN_OK},
      {"gil", "127.0.0.1", "gil", CS_LOGIN_OK},
      {"the room's account, a third time", "127.0.0.1", "owner", CS_ERR_LOCKED},
      {"gil again", "127.0.0.1", "gil", CS_ERR_LOCKED},
  };
  std::vector<std::unique_ptr<RawMember>> in;  // stay connected: a closed one would be lost again
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto m = std::make_unique<RawMember>(port, c.from);
    const bool account = std::string(c.who) == "owner";
    EXPECT_EQ(c.want, m->Login(kBoundRoom, c.who, account ? listed : "",
                               account ? CS_LOGIN_NUMBER_PASSWORD : CS_LOGIN_NUMBER));
    in.push_back(std::move(m));
  }
  // The role waited for ann: of the two back as the room's account, one
  // presents (whichever came back as her); the other applies after wes.
  RawMember& back1 = *in[2];
  RawMember& back2 = *in[3];
  ASSERT_NE(0, back1.id);
  ASSERT_NE(0, back2.id);
  ASSERT_TRUE(back1.ApplyLead());
  ASSERT_TRUE(back2.ApplyLead());
  const std::multiset<int> asked = {LeadAsked(wes, back1.id), LeadAsked(wes, back2.id)};
  EXPECT_EQ((std::multiset<int>{1, 2}), asked);
  service->Stop();
}

// In the bound room, unlocked, ann (entered with the listed login data)
// presents and holds the floor while wes applies, and is lost. A stranger from
// another address enters with the same data: he gets what a newcomer gets
// (the chair is present), not what was kept for her; she does when back.
TEST(ServiceLostMemberTest, WhatALostBoundMemberHeldWaitsForHerNotForTheRoomsAccount) {
  auto service = StartService();
  const WORD port = service->Port();
  const std::string listed = Md5(BoundToken(port, kBoundRoom).c_str());
  TestClient chair, wes;
  auto ann = std::make_unique<TestClient>();
  ASSERT_EQ(CS_LOGIN_OK, chair.Login(port, kBoundRoom, "chair", Md5("chair-pw"), CS_LOGIN_ACCOUNT));
  ASSERT_EQ(CS_LOGIN_OK, wes.Login(port, kBoundRoom, "wes"));
  ASSERT_EQ(CS_LOGIN_OK, ann->Login(port, kBoundRoom, "owner", listed, CS_LOGIN_NUMBER_PASSWORD));
  const WORD annId = ann->Id();
  ASSERT_TRUE(wes.WaitForJoins({annId}));
  ASSERT_EQ(0, ann->cs->ApplyLead());
  ASSERT_TRUE(wes.WaitFor(LeadOf(annId, 2)));
  ASSERT_EQ(0, ann->cs->ApplySpeak(1));
  ASSERT_TRUE(wes.WaitFor(FloorOf(annId, 2)));
  ASSERT_EQ(0, wes.cs->ApplyLead());
  ASSERT_TRUE(wes.WaitFor(LeadOf(wes.Id(), 1)));
  ann.reset();
  ASSERT_TRUE(WaitForLeaves(wes, {annId}));

  RawMember stranger(port, "127.0.0.9");
  ASSERT_EQ(CS_LOGIN_OK, stranger.Login(kBoundRoom, "owner", listed, CS_LOGIN_NUMBER_PASSWORD));
  ASSERT_TRUE(stranger.ApplyLead());
  ASSERT_TRUE(stranger.ApplySpeak());
  EXPECT_EQ(1, LeadAsked(wes, stranger.id));
  EXPECT_TRUE(wes.WaitFor(FloorOf(stranger.id, 1)));

  RawMember back(port, "127.0.0.1");
  ASSERT_EQ(CS_LOGIN_OK, back.Login(kBoundRoom, "owner", listed, CS_LOGIN_NUMBER_PASSWORD));
  ASSERT_TRUE(back.ApplyLead());
  ASSERT_TRUE(back.ApplySpeak());
  EXPECT_EQ(2, LeadAsked(wes, back.id));
  EXPECT_TRUE(wes.WaitFor(FloorOf(back.id, 2)));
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

// Chair present, bob presents, cee applies, bob steps down: cee waits for the
// chair. The chair's connection is lost. What becomes of cee's application.
TEST(ServiceLostMemberTest, ApplicationsWaitForALostChairUntilHisTimeIsUp) {
  struct Case {
    const char* name;
    int keptSeconds;
    bool back;
  };
  const Case cases[] = {
      {"the chair is not back in time", 1, false},
      {"the chair is back in time", 60, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto service =
        StartService([&](CServiceConfig& config) { config.limits.floorKeptSeconds = c.keptSeconds; });
    const WORD port = service->Port();
    auto chair = std::make_unique<TestClient>();
    TestClient wes, bob, cee, dan;
    ASSERT_EQ(CS_LOGIN_OK, chair->Login(port, kRoom, "chair", Md5("chair-pw"), CS_LOGIN_ACCOUNT));
    ASSERT_EQ(CS_LOGIN_OK, wes.Login(port, kRoom, "wes"));
    ASSERT_EQ(CS_LOGIN_OK, bob.Login(port, kRoom, "bob"));
    ASSERT_EQ(CS_LOGIN_OK, cee.Login(port, kRoom, "cee"));
    ASSERT_EQ(CS_LOGIN_OK, dan.Login(port, kRoom, "dan"));
    const WORD chairId = chair->Id(), danId = dan.Id();
    ASSERT_TRUE(wes.WaitForJoins({bob.Id(), cee.Id(), danId}));
    ASSERT_EQ(0, bob.cs->ApplyLead());
    ASSERT_TRUE(wes.WaitFor(LeadOf(bob.Id(), 2)));
    ASSERT_EQ(0, cee.cs->ApplyLead());
    ASSERT_TRUE(wes.WaitFor(LeadOf(cee.Id(), 1)));
    ASSERT_EQ(0, bob.cs->WithdrawLead());
    ASSERT_TRUE(wes.WaitFor(LeadOf(bob.Id(), 0)));
    chair.reset();
    ASSERT_TRUE(WaitForLeaves(wes, {chairId}));
    if (c.back) {
      // A leave meanwhile, nobody in the room who could grant the role, does
      // not hand it out either.
      dan.cs->LeaveRoom();
      ASSERT_TRUE(WaitForLeaves(wes, {danId}));
      chair = std::make_unique<TestClient>();
      ASSERT_EQ(CS_LOGIN_OK, chair->Login(port, kRoom, "chair", Md5("chair-pw"), CS_LOGIN_ACCOUNT));
      // Nothing was promoted meanwhile.
      for (TestClient* seen : {&wes, &bob, &cee}) {
        Barrier(*chair, *seen);
        EXPECT_EQ(0, seen->Count(LeadOf(cee.Id(), 2)));
      }
      EXPECT_EQ(1, cee.Info()->byMyLeadState);
      // The chair grants the role as before.
      ASSERT_EQ(0, chair->cs->AwardLead(cee.Id(), 2));
      EXPECT_TRUE(cee.WaitFor(LeadOf(cee.Id(), 2)));
    } else {
      // The earliest applicant presents, at every client.
      for (TestClient* seen : {&wes, &bob, &cee}) EXPECT_TRUE(seen->WaitFor(LeadOf(cee.Id(), 2)));
      EXPECT_EQ(2, cee.Info()->byMyLeadState);
    }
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

// However many records of lost connections a room holds, one more loss and
// the question whether the presenter role waits touch only what they are
// about. Wes presents and carol applies; guest x raises a hand and loses his
// connection, wes steps down and carol presents. The records looked at, in a
// room holding 400 and 40,000 (nothing expires meanwhile: no clock involved).
TEST(ServiceLostMemberTest, ALossAndThePresenterQueueCostTheSameWhateverTheRoomKeeps) {
  const int sizes[] = {400, 40000};
  std::vector<unsigned long long> visits;
  for (const int size : sizes) {
    SCOPED_TRACE(size);
    auto service = StartService([](CServiceConfig& config) { config.limits.floorKeptSeconds = 3600; });
    const WORD port = service->Port();
    ASSERT_TRUE(LeaveLostRecords(port, size, "g"));
    TestClient wes, carol;
    ASSERT_EQ(CS_LOGIN_OK, wes.Login(port, kRoom, "wes"));
    ASSERT_EQ(CS_LOGIN_OK, carol.Login(port, kRoom, "carol"));
    ASSERT_TRUE(wes.WaitForJoins({carol.Id()}));
    ASSERT_EQ(0, wes.cs->ApplyLead());
    ASSERT_TRUE(wes.WaitFor(LeadOf(wes.Id(), 2)));
    ASSERT_EQ(0, carol.cs->ApplyLead());
    ASSERT_TRUE(wes.WaitFor(LeadOf(carol.Id(), 1)));
    const auto before = service->GetFigures().keptVisits;

    WORD x = 0;
    {
      RawMember lost(port, "127.0.0.1");
      ASSERT_EQ(CS_LOGIN_OK, lost.Login(kRoom, "x"));
      x = lost.id;
      ASSERT_TRUE(lost.ApplySpeak());
      ASSERT_TRUE(wes.WaitFor(FloorOf(x, 1)));  // wes presents: a hand raised
    }
    ASSERT_TRUE(WaitForLeaves(wes, {x}));
    ASSERT_EQ(0, wes.cs->WithdrawLead());
    ASSERT_TRUE(wes.WaitFor(LeadOf(carol.Id(), 2)));
    visits.push_back(service->GetFigures().keptVisits - before);
    service->Stop();
  }
  std::printf("records looked at by a loss and the queue's check: %llu at %d records, %llu at %d\n", visits[0],
              sizes[0], visits[1], sizes[1]);
  // Both steps look at records: a count of 0 is a walk that is not counted,
  // and would match whatever the room keeps.
  EXPECT_GT(visits[0], 0u);
  EXPECT_GT(visits[1], 0u);
  EXPECT_EQ(visits[0], visits[1]);
}

// No chairman: gee presents, carol applies, gee's connection is lost. Gee
// comes back from his own address and is lost again, over and over, never
// asking for the role: it waits for him only until the first loss's time is
// up (1 s here), and carol has it while he still comes and goes. Back and
// asking for it within that time, he has it, however often he was lost.
TEST(ServiceLostMemberTest, ComingAndGoingDoesNotHoldTheRoleBeyondTheFirstLoss) {
  struct Case {
    const char* name;
    int keptSeconds;
    bool asks;  // back for the last time, he asks for the role at once
  };
  const Case cases[] = {
      {"he never asks for it", 1, false},
      {"he asks for it in time", 60, true},
  };
  constexpr int kMaxReturns = 40;  // 10 s of returns, 250 ms apart
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto service =
        StartService([&](CServiceConfig& config) { config.limits.floorKeptSeconds = c.keptSeconds; });
    const WORD port = service->Port();
    TestClient wes, carol;
    ASSERT_EQ(CS_LOGIN_OK, wes.Login(port, kRoom, "wes"));
    ASSERT_EQ(CS_LOGIN_OK, carol.Login(port, kRoom, "carol"));
    auto gee = std::make_unique<RawMember>(port, "127.0.0.1");
    ASSERT_EQ(CS_LOGIN_OK, gee->Login(kRoom, "gee"));
    ASSERT_TRUE(wes.WaitForJoins({carol.Id(), gee->id}));
    ASSERT_TRUE(gee->ApplyLead());
    ASSERT_TRUE(wes.WaitFor(LeadOf(gee->id, 2)));
    ASSERT_EQ(0, carol.cs->ApplyLead());
    ASSERT_TRUE(wes.WaitFor(LeadOf(carol.Id(), 1)));

    const int returns = c.asks ? 3 : kMaxReturns;
    bool carolPresents = false;
    for (int i = 0; i < returns && !carolPresents; ++i) {
      const WORD was = gee->id;
      gee.reset();
      ASSERT_TRUE(WaitForLeaves(wes, {was}));
      if (!c.asks) std::this_thread::sleep_for(std::chrono::milliseconds(250));
      gee = std::make_unique<RawMember>(port, "127.0.0.1");
      ASSERT_EQ(CS_LOGIN_OK, gee->Login(kRoom, "gee"));
      carolPresents = wes.WaitFor(LeadOf(carol.Id(), 2), 0).has_value();
    }
    if (c.asks) {
      ASSERT_TRUE(gee->ApplyLead());
      EXPECT_EQ(2, LeadAsked(wes, gee->id));
      Barrier(carol, wes);
      EXPECT_EQ(1, carol.Info()->byMyLeadState);
    } else {
      EXPECT_TRUE(carolPresents) << "the role still waited after " << kMaxReturns << " returns";
      EXPECT_TRUE(carol.WaitFor(LeadOf(carol.Id(), 2)));  // wes saw it in the loop
      // Back now, he applies like anybody else.
      ASSERT_TRUE(gee->ApplyLead());
      EXPECT_EQ(1, LeadAsked(wes, gee->id));
    }
    service->Stop();
  }
}

namespace {
// The room takes as many as the test needs at once.
void RoomyService(CServiceConfig& config) {
  config.limits.floorKeptSeconds = 3600;
  for (auto& r : config.rooms)
    if (r.id == kRoom) r.capacity = 1000;
}
std::string AddressOf(int i) {
  return "127.0." + std::to_string(1 + i / 250) + "." + std::to_string(1 + i % 250);
}
}  // namespace

// One guest name lost from many addresses (as anybody may type it): a login
// by that name looks only at the records of its own address. The records
// looked at by a login from an address without one and a login from an
// address with one (it claims it), at 10 and at 300 addresses.
TEST(ServiceLostMemberTest, ALoginByNameLooksOnlyAtTheRecordsOfItsOwnAddress) {
  const int sizes[] = {10, 300};
  std::vector<unsigned long long> visits;
  for (const int size : sizes) {
    SCOPED_TRACE(size);
    auto service = StartService(RoomyService);
    const WORD port = service->Port();
    TestClient chair;
    ASSERT_EQ(CS_LOGIN_OK, chair.Login(port, kRoom, "chair", Md5("chair-pw"), CS_LOGIN_ACCOUNT));
    std::set<WORD> lost;
    for (int i = 0; i < size; ++i) {
      RawMember m(port, AddressOf(i).c_str());
      ASSERT_EQ(CS_LOGIN_OK, m.Login(kRoom, "same"));
      ASSERT_TRUE(m.ApplySpeak());
      lost.insert(m.id);
    }
    ASSERT_TRUE(WaitForLeaves(chair, lost));
    ASSERT_EQ(static_cast<std::size_t>(size), service->GetFigures().keptRecords);
    const auto before = service->GetFigures().keptVisits;
    RawMember stranger(port, "127.0.250.1"), back(port, AddressOf(size / 2).c_str());
    ASSERT_EQ(CS_LOGIN_OK, stranger.Login(kRoom, "same"));
    ASSERT_EQ(CS_LOGIN_OK, back.Login(kRoom, "same"));
    visits.push_back(service->GetFigures().keptVisits - before);
    service->Stop();
  }
  std::printf("records looked at by two logins under one name: %llu at %d addresses, %llu at %d\n", visits[0],
              sizes[0], visits[1], sizes[1]);
  EXPECT_EQ(visits[0], visits[1]);
}

// In a locked room an account that gave its own password comes back from any
// address; a guest only from the address he was lost from.
TEST(ServiceLostMemberTest, AnAccountComesBackFromAnyAddressAGuestFromHisOwn) {
  auto service = StartService(RoomyService);
  const WORD port = service->Port();
  TestClient chair;
  ASSERT_EQ(CS_LOGIN_OK, chair.Login(port, kRoom, "chair", Md5("chair-pw"), CS_LOGIN_ACCOUNT));
  std::set<WORD> lost;
  {
    RawMember bob(port, "127.0.0.5"), gus(port, "127.0.0.5");
    ASSERT_EQ(CS_LOGIN_OK, bob.Login(kRoom, "bob", Md5("bob-pw"), CS_LOGIN_ACCOUNT));
    ASSERT_EQ(CS_LOGIN_OK, gus.Login(kRoom, "gus"));
    ASSERT_TRUE(chair.WaitForJoins({bob.id, gus.id}));
    ASSERT_EQ(0, chair.cs->LockConf(1));
    ASSERT_TRUE(chair.WaitFor(OfType(CSMSG_ROOM_STATE)));
    lost = {bob.id, gus.id};
  }
  ASSERT_TRUE(WaitForLeaves(chair, lost));
  EXPECT_EQ(CS_LOGIN_OK, RawMember(port, "127.0.0.6").Login(kRoom, "bob", Md5("bob-pw"), CS_LOGIN_ACCOUNT));
  EXPECT_EQ(CS_ERR_LOCKED, GuestLoginFrom(port, "127.0.0.6", "gus"));
  EXPECT_EQ(CS_LOGIN_OK, GuestLoginFrom(port, "127.0.0.5", "gus"));
  service->Stop();
}

// A record goes at its end (within seconds), whether or not anybody is lost
// after it, and its memory with it; a later loss is kept and goes the same way.
TEST(ServiceLostMemberTest, RecordsGoAtTheirEndWithoutALaterLoss) {
  auto service = StartService([](CServiceConfig& config) { config.limits.floorKeptSeconds = 2; });
  const WORD port = service->Port();
  auto gone = [&] {
    for (int i = 0; i < 100 && service->GetFigures().keptRecords != 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return service->GetFigures().keptRecords == 0;
  };
  for (const int count : {8, 3}) {
    SCOPED_TRACE(count);
    ASSERT_TRUE(LeaveLostRecords(port, count, "g"));
    EXPECT_EQ(static_cast<std::size_t>(count), service->GetFigures().keptRecords);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_TRUE(gone()) << service->GetFigures().keptRecords << " records held past their end";
  }
  service->Stop();
}
