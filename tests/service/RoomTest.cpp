// Participants meeting in one room: presence, peer commands, shared data,
// roles and the checks the service makes itself.
#include <atomic>
#include <cstring>
#include <map>
#include <thread>

#include "RawSocket.h"
#include "ServiceTestUtil.h"

using namespace kztest;

namespace {

class ServiceRoomTest : public ::testing::Test {
 protected:
  void SetUp() override { service = StartService(); }
  WORD Port() const { return service->Port(); }
  // The chair (administrator by account) and two guests in room 100.
  void JoinThree() {
    ASSERT_EQ(CS_LOGIN_OK, chair.Login(Port(), 100, "chair", Md5("chair-pw"), CS_LOGIN_ACCOUNT));
    ASSERT_EQ(CS_LOGIN_OK, b.Login(Port(), 100, "bee"));
    ASSERT_EQ(CS_LOGIN_OK, c.Login(Port(), 100, "cee"));
    ASSERT_TRUE(chair.WaitForJoins({b.Id(), c.Id()}));
    ASSERT_TRUE(b.WaitForJoins({c.Id()}));
  }
  std::unique_ptr<CMeetingService> service;
  TestClient chair, b, c;
};

MsgPred AudioOf(WORD user, BYTE state) {
  return [=](const CS_MSG& m) {
    CS_USER_AUDIO a;
    return m.type == CSMSG_USER_AUDIO && m.ReadRecord(a) && a.wUserID == user && a.byNewState == state;
  };
}
MsgPred RightOf(WORD user, BYTE role) {
  return [=](const CS_MSG& m) {
    CS_USER_RIGHT r;
    return m.type == CSMSG_USER_RIGHT && m.ReadRecord(r) && r.wUserID == user && r.byRole == role;
  };
}
MsgPred LeadOf(WORD user, BYTE state) {
  return [=](const CS_MSG& m) {
    CS_LEADING_STATUS l;
    return m.type == CSMSG_LEADING_STATUS && m.ReadRecord(l) && l.wUserID == user && l.byNewState == state;
  };
}
MsgPred RoomDataAt(WORD offset) {
  return [=](const CS_MSG& m) {
    CS_ROOM_PRIVATEDATA_HEAD h;
    return m.type == CSMSG_ROOM_PRIVATEDATA && m.ReadRecord(h) && h.wOffset == offset;
  };
}

TEST_F(ServiceRoomTest, JoinAndLeaveAreSeenByTheOthers) {
  TestClient a, bb;
  ASSERT_EQ(CS_LOGIN_OK, a.Login(Port(), 100, "first"));
  ASSERT_EQ(CS_LOGIN_OK, bb.Login(Port(), 100, "second"));
  auto join = a.WaitFor(OfType(CSMSG_USER_JOIN));
  ASSERT_TRUE(join);
  ASSERT_EQ(1u, join->users.size());
  EXPECT_EQ(bb.Id(), join->users[0].wUserID);
  EXPECT_EQ(std::u16string(u"second"), std::u16string(join->users[0].szName));
  EXPECT_EQ(0, bb.Id() % 8);  // a user's media ids are id + 0..7
  EXPECT_NE(a.Id(), bb.Id());
  // The newcomer's list already holds both; nobody hears of his own join.
  EXPECT_TRUE(bb.Users()->IsUserPresent(a.Id()));
  EXPECT_EQ(2, bb.Users()->GetUserCount());
  std::vector<ST_USER_RECORD> list(5);
  EXPECT_EQ(2, bb.Users()->GetUserList(list.data(), 5));
  EXPECT_EQ(a.Id(), list[0].wUserID);  // join order
  EXPECT_EQ(1, bb.Users()->GetUserList(list.data(), 1));
  Barrier(a, bb);
  EXPECT_EQ(0, bb.Count(OfType(CSMSG_USER_JOIN)));

  WORD leaver = bb.Id();
  bb.cs->LeaveRoom();
  auto leave = a.WaitFor(OfType(CSMSG_USER_LEAVE));
  ASSERT_TRUE(leave);
  ASSERT_EQ(1u, leave->leaves.size());
  EXPECT_EQ(leaver, leave->leaves[0].wUserID);
  // Still known (for the leave handler's name lookup) until the client forgets him.
  char16_t name[64] = {};
  EXPECT_EQ(6, a.Users()->GetUserName(leaver, name, 128));
  EXPECT_EQ(std::u16string(u"second"), std::u16string(name));
  EXPECT_FALSE(a.Users()->IsUserPresent(leaver));
  EXPECT_EQ(2, a.Users()->GetUserCount());
  a.Users()->RemoveUser(leaver);
  EXPECT_EQ(1, a.Users()->GetUserCount());
  EXPECT_EQ(nullptr, a.Users()->GetUserItem(leaver));
  EXPECT_EQ(0, a.Users()->GetUserName(leaver, name, 128));
}

TEST_F(ServiceRoomTest, TransmitToOneAndToAllIsNotEchoed) {
  JoinThree();
  const char text[] = "hello";
  // To everybody: the others get it with the true sender, the sender does not.
  ASSERT_EQ(0, b.cs->Transmit(0, 0x101, text, sizeof(text)));
  for (TestClient* r : {&chair, &c}) {
    auto m = r->WaitFor(TransmitWith(0x101));
    ASSERT_TRUE(m);
    CS_TRANSMIT_HEAD h;
    ASSERT_TRUE(m->ReadRecord(h));
    EXPECT_EQ(0, h.wToUserID);
    EXPECT_EQ(b.Id(), h.wFromUserID);
    ASSERT_EQ(sizeof(text), h.wLength);
    ASSERT_EQ(sizeof(text), m->TailSize(sizeof(h)));
    EXPECT_EQ(0, std::memcmp(text, m->Tail(sizeof(h)), sizeof(text)));
  }
  // To one: only he gets it; to oneself: nobody.
  ASSERT_EQ(0, b.cs->Transmit(c.Id(), 0x102, nullptr, 0));
  ASSERT_EQ(0, b.cs->Transmit(b.Id(), 0x103, "x", 1));
  auto one = c.WaitFor(TransmitWith(0x102));
  ASSERT_TRUE(one);
  CS_TRANSMIT_HEAD h;
  one->ReadRecord(h);
  EXPECT_EQ(c.Id(), h.wToUserID);
  EXPECT_EQ(0, h.wLength);
  Barrier(b, chair);
  Barrier(c, b);
  EXPECT_EQ(0, chair.Count(TransmitWith(0x102)));
  EXPECT_EQ(0, b.Count(OfType(CSMSG_TRANSMIT)) - b.Count(TransmitWith(kBarrierCode)));
  EXPECT_EQ(0, c.Count(TransmitWith(0x103)));
  // The largest payload a WORD length allows travels whole.
  std::vector<BYTE> big(65535);
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<BYTE>(i * 7);
  ASSERT_EQ(0, chair.cs->Transmit(b.Id(), 0x104, big.data(), 65535));
  auto bigMsg = b.WaitFor(TransmitWith(0x104));
  ASSERT_TRUE(bigMsg);
  ASSERT_EQ(65535u, bigMsg->TailSize(sizeof(CS_TRANSMIT_HEAD)));
  EXPECT_EQ(0, std::memcmp(big.data(), bigMsg->Tail(sizeof(CS_TRANSMIT_HEAD)), big.size()));
}

// User 1 stands for the room's administrators: a transmit to it reaches each
// of them (by account, by password, temporary) and nobody else, never the
// sender himself.
TEST_F(ServiceRoomTest, TransmitToTheAdministratorsReachesEachOfThemAlone) {
  JoinThree();
  ASSERT_EQ(0, b.cs->ApplyAdmin("admin-pw"));
  ASSERT_TRUE(c.WaitFor(RightOf(b.Id(), 0)));
  ASSERT_TRUE(chair.WaitFor(RightOf(b.Id(), 0)));
  const char text[] = "to the chair";
  ASSERT_EQ(0, c.cs->Transmit(1, 0x101, text, sizeof(text)));
  for (TestClient* r : {&chair, &b}) {
    auto m = r->WaitFor(TransmitWith(0x101, c.Id()));
    ASSERT_TRUE(m);
    CS_TRANSMIT_HEAD h;
    ASSERT_TRUE(m->ReadRecord(h));
    EXPECT_EQ(1, h.wToUserID);
    ASSERT_EQ(sizeof(text), m->TailSize(sizeof(h)));
    EXPECT_EQ(0, std::memcmp(text, m->Tail(sizeof(h)), sizeof(text)));
  }
  // From an administrator: the other one alone.
  ASSERT_EQ(0, b.cs->Transmit(1, 0x102, "x", 1));
  ASSERT_TRUE(chair.WaitFor(TransmitWith(0x102, b.Id())));
  // A temporary administrator is one of them.
  ASSERT_EQ(0, chair.cs->AwardTempAdmin(c.Id(), 1));
  ASSERT_TRUE(c.WaitFor(RightOf(c.Id(), 5)));
  ASSERT_EQ(0, chair.cs->Transmit(1, 0x103, "y", 1));
  ASSERT_TRUE(b.WaitFor(TransmitWith(0x103, chair.Id())));
  ASSERT_TRUE(c.WaitFor(TransmitWith(0x103, chair.Id())));
  for (TestClient* from : {&chair, &b, &c})
    for (TestClient* to : {&chair, &b, &c})
      if (from != to) Barrier(*from, *to);
  EXPECT_EQ(0, c.Count(TransmitWith(0x101)));  // not back to the sender
  EXPECT_EQ(0, b.Count(TransmitWith(0x102)));
  EXPECT_EQ(0, c.Count(TransmitWith(0x102)));  // no administrator then
  EXPECT_EQ(0, chair.Count(TransmitWith(0x103)));
  EXPECT_EQ(1, b.Count(TransmitWith(0x103)));
  EXPECT_EQ(1, c.Count(TransmitWith(0x103)));
}

// A command naming somebody who is not in the sender's room (an id nobody
// has, a member of another room, one who left, and for commands about one
// participant also 0 and 1) is refused with a log line and reaches nobody.
// The sender is an administrator: only the target is wrong.
TEST_F(ServiceRoomTest, CommandsForSomebodyNotInTheRoomAreRefused) {
  JoinThree();
  TestClient elsewhere, gone;
  ASSERT_EQ(CS_LOGIN_OK, elsewhere.Login(Port(), 400, "elsewhere"));
  ASSERT_EQ(CS_LOGIN_OK, gone.Login(Port(), 100, "gone"));
  ASSERT_TRUE(chair.WaitForJoins({gone.Id()}));
  const WORD goneId = gone.Id();
  gone.cs->LeaveRoom();
  ASSERT_TRUE(chair.WaitFor(OfType(CSMSG_USER_LEAVE)));
  struct Command {
    const char* name;
    bool groupIds;  // 0 and 1 name everybody and the administrators
    std::function<int(WORD)> send;
  };
  const BYTE group[4] = {1, 2, 3, 4};
  const std::vector<Command> commands = {
      {"transmit", true, [&](WORD t) { return chair.cs->Transmit(t, 0x101, "x", 1); }},
      {"user data", false, [&](WORD t) { return chair.cs->SetUserPrivateData(t, 0, 4, group, 0); }},
      {"presenter", false, [&](WORD t) { return chair.cs->AwardLead(t, 2); }},
      {"floor", false, [&](WORD t) { return chair.cs->AwardSpeak(t, 2); }},
      {"temporary administrator", false, [&](WORD t) { return chair.cs->AwardTempAdmin(t, 1); }},
      {"kick", false, [&](WORD t) { return chair.cs->KickUser(t, 3, "go"); }},
  };
  const std::vector<WORD> strangers = {elsewhere.Id(), goneId, 2, 0x7FF8};
  testing::internal::CaptureStderr();
  int sent = 0;
  for (const Command& cmd : commands) {
    std::vector<WORD> targets = strangers;
    if (!cmd.groupIds) targets.insert(targets.end(), {0, 1});
    for (WORD t : targets) {
      ASSERT_EQ(0, cmd.send(t)) << cmd.name << " to " << t;
      ++sent;
    }
  }
  Barrier(chair, b);
  Barrier(chair, c);
  // The other room's member asks for something answered to him alone: what
  // the service queued for him before is popped by then.
  ASSERT_EQ(0, elsewhere.cs->RequestVideo(elsewhere.Id()));
  ASSERT_TRUE(elsewhere.WaitFor(OfType(CSMSG_VIDEO_CHANNEL)));
  const std::string log = testing::internal::GetCapturedStderr();
  int refused = 0;
  for (auto p = log.find("is not in the room"); p != std::string::npos;
       p = log.find("is not in the room", p + 1))
    ++refused;
  EXPECT_EQ(sent, refused) << log;
  for (TestClient* r : {&chair, &b, &c, &elsewhere}) {
    for (int type :
         {CSMSG_USER_PRIVATEDATA, CSMSG_LEADING_STATUS, CSMSG_USER_AUDIO, CSMSG_USER_RIGHT, CSMSG_KICKED})
      EXPECT_EQ(0, r->Count(OfType(type))) << std::hex << type;
    EXPECT_EQ(0, r->Count(TransmitWith(0x101)));
  }
}

TEST_F(ServiceRoomTest, RoomDataReachesEveryMemberInOneOrder) {
  JoinThree();
  // The presenter may write too.
  ASSERT_EQ(0, b.cs->ApplyLead());  // nobody presents: granted at once
  ASSERT_TRUE(c.WaitFor(LeadOf(b.Id(), 2)));
  ASSERT_TRUE(b.WaitFor(LeadOf(b.Id(), 2)));
  EXPECT_EQ(2, b.Info()->byMyLeadState);
  // Interleaved writes of the same bytes from two writers.
  for (int i = 0; i < 20; ++i) {
    BYTE v1[2] = {3, static_cast<BYTE>(i)};
    BYTE v2[2] = {4, static_cast<BYTE>(100 + i)};
    ASSERT_EQ(0, chair.cs->SetRoomPrivateData(13, 2, v1, 1));
    ASSERT_EQ(0, b.cs->SetRoomPrivateData(13, 2, v2, 1));
  }
  std::vector<std::vector<BYTE>> seen[3];
  TestClient* all[3] = {&chair, &b, &c};
  for (int k = 0; k < 3; ++k) {
    for (int n = 0; n < 40; ++n) {
      auto m = all[k]->WaitFor(RoomDataAt(13));
      ASSERT_TRUE(m);
      CS_ROOM_PRIVATEDATA_HEAD h;
      m->ReadRecord(h);
      ASSERT_EQ(2, WORD{h.wLength});
      seen[k].emplace_back(m->Tail(sizeof(h)), m->Tail(sizeof(h)) + 2);
    }
  }
  EXPECT_EQ(seen[0], seen[1]);  // the writers hear their own writes, in the same order
  EXPECT_EQ(seen[0], seen[2]);
  // The library's room information holds the last write.
  for (TestClient* t : all) EXPECT_EQ(0, std::memcmp(seen[0].back().data(), t->Info()->roomPrivate + 13, 2));
}

TEST_F(ServiceRoomTest, RoomDataBoundsAndRights) {
  JoinThree();
  BYTE byte = 1;
  std::vector<BYTE> block(ROOM_PRIVATEDATA_SIZE, 9);
  // Out of the block: refused by the library before sending.
  EXPECT_EQ(-1, chair.cs->SetRoomPrivateData(1296, 1, &byte, 1));
  EXPECT_EQ(-1, chair.cs->SetRoomPrivateData(1200, 97, block.data(), 1));
  EXPECT_EQ(-1, chair.cs->SetRoomPrivateData(0, 0, &byte, 1));
  // The whole block at once is fine.
  ASSERT_EQ(0, chair.cs->SetRoomPrivateData(0, 1296, block.data(), 1));
  ASSERT_TRUE(c.WaitFor(RoomDataAt(0)));
  // An ordinary participant: not the bulletin, rights or another's share record...
  BYTE bulletin[3] = {2, 'h', 'i'};
  ASSERT_EQ(0, b.cs->SetRoomPrivateData(13, 3, bulletin, 1));
  ASSERT_EQ(0, b.cs->SetRoomPrivateData(271, 1, &byte, 1));
  BYTE other[6] = {static_cast<BYTE>(c.Id() & 0xFF), static_cast<BYTE>(c.Id() >> 8), 1, 0, 0, 0};
  ASSERT_EQ(0, b.cs->SetRoomPrivateData(0, 6, other, 0));
  // ...but his own share record.
  BYTE mine[6] = {static_cast<BYTE>(b.Id() & 0xFF), static_cast<BYTE>(b.Id() >> 8), 5, 0, 0, 0};
  ASSERT_EQ(0, b.cs->SetRoomPrivateData(0, 6, mine, 0));
  auto share = c.WaitFor(RoomDataAt(0));
  ASSERT_TRUE(share);
  CS_ROOM_PRIVATEDATA_HEAD h;
  share->ReadRecord(h);
  EXPECT_EQ(0, std::memcmp(mine, share->Tail(sizeof(h)), 6));
  Barrier(b, c);
  EXPECT_EQ(0, c.Count(RoomDataAt(13)));
  EXPECT_EQ(0, c.Count(RoomDataAt(271)));
  EXPECT_EQ(2, c.Count(RoomDataAt(0)));
  // His share record is cleared for everybody when he leaves.
  b.cs->LeaveRoom();
  auto cleared = c.WaitFor(RoomDataAt(0));
  ASSERT_TRUE(cleared);
  EXPECT_EQ(0, c.Info()->roomPrivate[0]);
  EXPECT_EQ(0, c.Info()->roomPrivate[2]);
}

TEST_F(ServiceRoomTest, AloneInTheRoomMayWriteTheDefaultRights) {
  TestClient alone, later;
  ASSERT_EQ(CS_LOGIN_OK, alone.Login(Port(), 100, "alone"));
  BYTE rights[3] = {1, 3, 1};
  ASSERT_EQ(0, alone.cs->SetRoomPrivateData(270, 3, rights, 1));
  ASSERT_TRUE(alone.WaitFor(RoomDataAt(270)));
  ASSERT_EQ(CS_LOGIN_OK, later.Login(Port(), 100, "later"));
  EXPECT_EQ(3, later.Info()->roomPrivate[271]);  // a newcomer reads the block from his room info
  BYTE none = 0;
  ASSERT_EQ(0, alone.cs->SetRoomPrivateData(271, 1, &none, 1));  // no longer alone
  Barrier(alone, later);
  EXPECT_EQ(0, later.Count(RoomDataAt(271)));
}

// The opener's client decides from its login answer, which showed an empty
// room: another may have entered before its defaults arrive. They still count,
// byte by byte, as long as nobody has written that byte since the room opened.
TEST_F(ServiceRoomTest, TheOpenersDefaultsCountWhenSomeoneEnteredFirst) {
  TestClient opener, second, third;
  ASSERT_EQ(CS_LOGIN_OK, opener.Login(Port(), 100, "opener"));
  ASSERT_EQ(CS_LOGIN_OK, second.Login(Port(), 100, "second"));
  EXPECT_EQ(0, second.Info()->roomPrivate[ROOMDATA_OFS_CHAT_RIGHTS]);
  BYTE chat = 3;
  ASSERT_EQ(0, opener.cs->SetRoomPrivateData(ROOMDATA_OFS_CHAT_RIGHTS, 1, &chat, 1));
  ASSERT_TRUE(second.WaitFor(RoomDataAt(ROOMDATA_OFS_CHAT_RIGHTS)));
  EXPECT_EQ(3, second.Info()->roomPrivate[ROOMDATA_OFS_CHAT_RIGHTS]);
  // A byte once written is his no more; the others of the three still are.
  BYTE none = 0;
  ASSERT_EQ(0, opener.cs->SetRoomPrivateData(ROOMDATA_OFS_CHAT_RIGHTS, 1, &none, 1));
  BYTE record = 1;
  ASSERT_EQ(0, opener.cs->SetRoomPrivateData(ROOMDATA_OFS_RECORD_ALLOWED, 1, &record, 1));
  ASSERT_TRUE(second.WaitFor(RoomDataAt(ROOMDATA_OFS_RECORD_ALLOWED)));
  // Whoever entered second never may, not even a byte nobody wrote.
  BYTE interject = 1;
  ASSERT_EQ(0, second.cs->SetRoomPrivateData(ROOMDATA_OFS_INTERJECT, 1, &interject, 1));
  ASSERT_EQ(CS_LOGIN_OK, third.Login(Port(), 100, "third"));
  EXPECT_EQ(3, third.Info()->roomPrivate[ROOMDATA_OFS_CHAT_RIGHTS]);
  EXPECT_EQ(1, third.Info()->roomPrivate[ROOMDATA_OFS_RECORD_ALLOWED]);
  Barrier(opener, second);
  Barrier(second, opener);
  EXPECT_EQ(1, second.Count(RoomDataAt(ROOMDATA_OFS_CHAT_RIGHTS)));
  EXPECT_EQ(0, opener.Count(RoomDataAt(ROOMDATA_OFS_INTERJECT)));
}

// The opener's client writes the room's defaults at its login and again when
// its handlers are set up, the same values both times. When someone entered
// between the two, the second writes change nothing and are taken; another
// value, or the same value from whoever entered second, is not.
TEST_F(ServiceRoomTest, TheOpenersDefaultsWrittenAgainAfterSomeoneEnteredAreTaken) {
  const struct {
    const char* name;
    bool byOpener;
    BYTE value;  // written again at each of the three bytes
    bool taken;
  } cases[] = {{"the same values by the opener", true, 1, true},
               {"other values by the opener", true, 0, false},
               {"the same values by the second", false, 1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestClient opener, second;
    ASSERT_EQ(CS_LOGIN_OK, opener.Login(Port(), 100, "opener"));
    const BYTE defaults[3] = {1, 1, 1};  // recording, chat rights, interjection
    for (WORD i = 0; i < 3; ++i)
      ASSERT_EQ(0, opener.cs->SetRoomPrivateData(ROOMDATA_OFS_RECORD_ALLOWED + i, 1, &defaults[i], 1));
    ASSERT_TRUE(opener.WaitFor(RoomDataAt(ROOMDATA_OFS_INTERJECT)));
    ASSERT_EQ(CS_LOGIN_OK, second.Login(Port(), 100, "second"));
    ASSERT_TRUE(opener.WaitForJoins({second.Id()}));
    TestClient& writer = c.byOpener ? opener : second;
    TestClient& reader = c.byOpener ? second : opener;
    Barrier(writer, reader);
    int before[3];
    for (WORD i = 0; i < 3; ++i) before[i] = reader.Count(RoomDataAt(ROOMDATA_OFS_RECORD_ALLOWED + i));
    for (WORD i = 0; i < 3; ++i)
      ASSERT_EQ(0, writer.cs->SetRoomPrivateData(ROOMDATA_OFS_RECORD_ALLOWED + i, 1, &c.value, 1));
    Barrier(writer, reader);
    for (WORD i = 0; i < 3; ++i)
      EXPECT_EQ(before[i] + (c.taken ? 1 : 0), reader.Count(RoomDataAt(ROOMDATA_OFS_RECORD_ALLOWED + i)))
          << "byte " << i;
    EXPECT_EQ(1, reader.Info()->roomPrivate[ROOMDATA_OFS_CHAT_RIGHTS]);
  }
}

TEST_F(ServiceRoomTest, UserPrivateDataIsUpdatedBeforeItsEvent) {
  JoinThree();
  ST_USER_PRIVATEDATA pd;
  pd.dwGroupID = 7;
  pd.byTalking = 1;
  ASSERT_EQ(0, chair.cs->SetUserPrivateData(b.Id(), 0, 10, &pd, 1));
  for (TestClient* t : {&chair, &b, &c}) {
    DWORD groupAtPop = 0;
    t->onPop = [&](const CS_MSG& m) {
      if (m.type == CSMSG_USER_PRIVATEDATA && m.value == b.Id())
        groupAtPop = t->Users()->GetUserPrivateData(b.Id())->dwGroupID;
    };
    ASSERT_TRUE(t->WaitFor(OfType(CSMSG_USER_PRIVATEDATA)));
    t->onPop = nullptr;
    EXPECT_EQ(7u, groupAtPop);
    EXPECT_EQ(1, t->Users()->GetUserItem(b.Id())->privateData.byTalking);
  }
  // Another participant's data: the administrator may, a guest may not.
  pd.dwGroupID = 9;
  ASSERT_EQ(0, c.cs->SetUserPrivateData(b.Id(), 0, 4, &pd, 1));
  Barrier(c, b);
  EXPECT_EQ(7u, b.Users()->GetUserPrivateData(b.Id())->dwGroupID);
  ASSERT_EQ(0, chair.cs->SetUserPrivateData(b.Id(), 0, 4, &pd, 1));
  ASSERT_TRUE(b.WaitFor(OfType(CSMSG_USER_PRIVATEDATA)));
  EXPECT_EQ(9u, b.Users()->GetUserPrivateData(b.Id())->dwGroupID);
  // A participant may leave his group, but not enter or change one.
  pd.dwGroupID = 11;
  ASSERT_EQ(0, b.cs->SetUserPrivateData(b.Id(), 0, 4, &pd, 1));
  Barrier(b, c);
  EXPECT_EQ(9u, c.Users()->GetUserPrivateData(b.Id())->dwGroupID);
  pd.dwGroupID = 0;
  ASSERT_EQ(0, b.cs->SetUserPrivateData(b.Id(), 0, 4, &pd, 1));
  Barrier(b, c);
  EXPECT_EQ(0u, c.Users()->GetUserPrivateData(b.Id())->dwGroupID);
  // Out of the 32 bytes: refused by the library.
  EXPECT_EQ(-1, b.cs->SetUserPrivateData(b.Id(), 30, 4, &pd, 1));
  // The client's local change stays local until published.
  ASSERT_TRUE(b.Users()->ModifyUserPrivateData(c.Id(), [](ST_USER_PRIVATEDATA* p) { p->dwPrevGroupID = 4; }));
  EXPECT_EQ(4u, b.Users()->GetUserPrivateData(c.Id())->dwPrevGroupID);
  EXPECT_FALSE(b.Users()->ModifyUserPrivateData(1, [](ST_USER_PRIVATEDATA*) {}));
}

TEST_F(ServiceRoomTest, HandsFloorAndTheSpeakerMaximum) {
  JoinThree();  // room 100 allows one speaker
  // With an administrator present, a hand waits for the grant.
  ASSERT_EQ(0, b.cs->ApplySpeak(1));
  ASSERT_EQ(0, c.cs->ApplySpeak(1));
  ASSERT_TRUE(chair.WaitFor(AudioOf(b.Id(), 1)));
  ASSERT_TRUE(chair.WaitFor(AudioOf(c.Id(), 1)));
  // A guest cannot grant the floor.
  ASSERT_EQ(0, c.cs->AwardSpeak(c.Id(), 2));
  ASSERT_EQ(0, chair.cs->AwardSpeak(b.Id(), 2));
  ASSERT_TRUE(c.WaitFor(AudioOf(b.Id(), 2)));
  EXPECT_EQ(1, c.Users()->GetSpeakerCount());
  EXPECT_EQ(2, c.Users()->GetUserItem(b.Id())->bySpeakState);
  // The maximum is reached: the second grant is refused, a revoke always goes.
  ASSERT_EQ(0, chair.cs->AwardSpeak(c.Id(), 2));
  ASSERT_EQ(0, chair.cs->AwardSpeak(b.Id(), 0));
  ASSERT_TRUE(c.WaitFor(AudioOf(b.Id(), 0)));
  EXPECT_EQ(0, c.Count(AudioOf(c.Id(), 2)));
  ASSERT_EQ(0, chair.cs->AwardSpeak(c.Id(), 2));
  ASSERT_TRUE(b.WaitFor(AudioOf(c.Id(), 2)));
  // Lowering the hand ends the speech; the administrator's own hand is granted.
  ASSERT_EQ(0, c.cs->ApplySpeak(0));
  ASSERT_TRUE(b.WaitFor(AudioOf(c.Id(), 0)));
  ASSERT_EQ(0, chair.cs->ApplySpeak(1));
  ASSERT_TRUE(b.WaitFor(AudioOf(chair.Id(), 2)));
}

TEST_F(ServiceRoomTest, WithoutAChairTheFloorIsGivenUpToTheMaximum) {
  TestClient a, bb;
  ASSERT_EQ(CS_LOGIN_OK, a.Login(Port(), 100, "a"));
  ASSERT_EQ(CS_LOGIN_OK, bb.Login(Port(), 100, "b"));
  ASSERT_EQ(0, a.cs->ApplySpeak(1));
  ASSERT_TRUE(bb.WaitFor(AudioOf(a.Id(), 2)));
  ASSERT_EQ(0, bb.cs->ApplySpeak(1));
  ASSERT_TRUE(a.WaitFor(AudioOf(bb.Id(), 1)));  // one speaker is the maximum
}

TEST_F(ServiceRoomTest, PresenterApplyGrantAndWithdraw) {
  JoinThree();
  ASSERT_EQ(0, b.cs->ApplyLead());
  ASSERT_TRUE(chair.WaitFor(LeadOf(b.Id(), 2)));
  ASSERT_EQ(0, c.cs->ApplyLead());  // somebody presents: an application
  ASSERT_TRUE(chair.WaitFor(LeadOf(c.Id(), 1)));
  // Only an administrator or the presenter grants; the role moves.
  ASSERT_EQ(0, c.cs->AwardLead(c.Id(), 2));
  ASSERT_EQ(0, chair.cs->AwardLead(c.Id(), 2));
  ASSERT_TRUE(c.WaitFor(LeadOf(b.Id(), 0)));
  ASSERT_TRUE(c.WaitFor(LeadOf(c.Id(), 2)));
  EXPECT_EQ(2, c.Info()->byMyLeadState);
  ASSERT_TRUE(b.WaitFor(LeadOf(b.Id(), 0)));
  EXPECT_EQ(0, b.Info()->byMyLeadState);
  ASSERT_EQ(0, c.cs->WithdrawLead());
  ASSERT_TRUE(b.WaitFor(LeadOf(c.Id(), 0)));
  // A presenter who leaves is reported as no longer presenting before the leave.
  ASSERT_EQ(0, b.cs->ApplyLead());
  ASSERT_TRUE(c.WaitFor(LeadOf(b.Id(), 2)));
  b.cs->LeaveRoom();
  ASSERT_TRUE(c.WaitFor(LeadOf(b.Id(), 0)));
  ASSERT_TRUE(c.WaitFor(OfType(CSMSG_USER_LEAVE)));
}

TEST_F(ServiceRoomTest, AdministratorRightsByPassword) {
  JoinThree();
  // A wrong password: only the applicant hears his unchanged role, which his
  // library marks as no change.
  ASSERT_EQ(0, b.cs->ApplyAdmin("wrong"));
  auto same = b.WaitFor(RightOf(b.Id(), 1));
  ASSERT_TRUE(same);
  EXPECT_EQ(CS_RIGHT_UNCHANGED, same->value);
  ASSERT_EQ(0, b.cs->ApplyAdmin("admin-pw"));
  auto changed = c.WaitFor(RightOf(b.Id(), 0));
  ASSERT_TRUE(changed);
  EXPECT_EQ(0u, changed->value);
  EXPECT_EQ(1, c.Count(OfType(CSMSG_USER_RIGHT)));
  ASSERT_TRUE(b.WaitFor(RightOf(b.Id(), 0)));
  EXPECT_EQ(0, b.Info()->byMyRole);
  EXPECT_EQ(0, c.Users()->GetUserItem(b.Id())->byRole);
  // An administrator makes a temporary one; a guest cannot.
  ASSERT_EQ(0, c.cs->AwardTempAdmin(c.Id(), 1));
  Barrier(c, chair);
  EXPECT_EQ(0, chair.Count(RightOf(c.Id(), 5)));
  ASSERT_EQ(0, b.cs->AwardTempAdmin(c.Id(), 1));
  ASSERT_TRUE(chair.WaitFor(RightOf(c.Id(), 5)));
  ASSERT_EQ(0, b.cs->AwardTempAdmin(c.Id(), 0));
  ASSERT_TRUE(chair.WaitFor(RightOf(c.Id(), 1)));
  ASSERT_EQ(0, b.cs->GiveUpAdmin());
  ASSERT_TRUE(chair.WaitFor(RightOf(b.Id(), 1)));
}

TEST_F(ServiceRoomTest, KickRemovesTheParticipant) {
  JoinThree();
  // A guest cannot kick.
  ASSERT_EQ(0, c.cs->KickUser(b.Id(), 3, "go"));
  Barrier(c, b);
  EXPECT_EQ(0, b.Count(OfType(CSMSG_KICKED)));
  ASSERT_EQ(0, chair.cs->KickUser(b.Id(), 3, "go"));
  auto kicked = b.WaitFor(OfType(CSMSG_KICKED));
  ASSERT_TRUE(kicked);
  EXPECT_EQ(3u, kicked->value);
  for (TestClient* t : {&chair, &c}) {
    auto leave = t->WaitFor(OfType(CSMSG_USER_LEAVE));
    ASSERT_TRUE(leave);
    EXPECT_EQ(b.Id(), leave->leaves[0].wUserID);
  }
  // The kicked client is out: its commands reach nobody and it gets no CLOSED.
  EXPECT_EQ(-1, b.cs->Transmit(0, 0x101, "x", 1));
  Barrier(chair, c);
  EXPECT_EQ(0, c.Count(TransmitWith(0x101)));
  b.Drain();
  EXPECT_EQ(0, b.Count(OfType(CSMSG_CLOSED)));
}

TEST_F(ServiceRoomTest, LockKeepsNewcomersOut) {
  JoinThree();
  ASSERT_EQ(0, b.cs->LockConf(1));  // not an administrator: nothing
  ASSERT_EQ(0, chair.cs->LockConf(1));
  auto state = c.WaitFor(OfType(CSMSG_ROOM_STATE));
  ASSERT_TRUE(state);
  EXPECT_EQ(1u, state->value);
  EXPECT_EQ(1, c.Info()->byLocked);
  Barrier(b, c);
  EXPECT_EQ(1, c.Count(OfType(CSMSG_ROOM_STATE)));
  TestClient guest, admin;
  EXPECT_EQ(CS_ERR_LOCKED, guest.Login(Port(), 100, "late"));
  EXPECT_EQ(CS_LOGIN_OK, admin.Login(Port(), 100, "chair", Md5("chair-pw"), CS_LOGIN_ACCOUNT));
  ASSERT_EQ(0, chair.cs->LockConf(0));
  ASSERT_TRUE(c.WaitFor(OfType(CSMSG_ROOM_STATE)));
  EXPECT_EQ(0, c.Info()->byLocked);
  EXPECT_EQ(CS_LOGIN_OK, guest.Login(Port(), 100, "late"));
}

TEST_F(ServiceRoomTest, LockAndRoomDataEndWithTheLastParticipant) {
  {
    TestClient a;
    ASSERT_EQ(CS_LOGIN_OK, a.Login(Port(), 100, "chair", Md5("chair-pw"), CS_LOGIN_ACCOUNT));
    BYTE bulletin[3] = {2, 'h', 'i'};
    ASSERT_EQ(0, a.cs->SetRoomPrivateData(13, 3, bulletin, 1));
    ASSERT_EQ(0, a.cs->LockConf(1));
    ASSERT_TRUE(a.WaitFor(OfType(CSMSG_ROOM_STATE)));
    a.cs->LeaveRoom();
  }
  TestClient next;
  int rc = CS_ERR_LOCKED;
  for (int i = 0; i < 500 && rc == CS_ERR_LOCKED; ++i) {
    rc = next.Login(Port(), 100, "next");
    if (rc == CS_ERR_LOCKED) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(CS_LOGIN_OK, rc);
  EXPECT_EQ(0, next.Info()->roomPrivate[13]);
}

TEST_F(ServiceRoomTest, MediaStateVideoRequestsAndBroadcast) {
  JoinThree();
  ASSERT_EQ(0, b.cs->SendMediaState(1, 0x05, 2, 0, 2, 0));  // channels 0 and 2
  auto media = c.WaitFor(OfType(CSMSG_USER_MEDIA));
  ASSERT_TRUE(media);
  ASSERT_EQ(1u, media->users.size());
  EXPECT_EQ(0x05, media->users[0].byChannelMask);
  EXPECT_EQ(3, media->users[0].byChannelCount);
  EXPECT_EQ(0x05, c.Users()->GetUserItem(b.Id())->byChannelMask);

  struct {
    WORD media;
    WORD error;
  } const requests[] = {
      {static_cast<WORD>(b.Id() + 2), 0},
      {static_cast<WORD>(b.Id() + 1), CS_VIDEO_NO_CHANNEL},
      {static_cast<WORD>(0xFFF8), CS_VIDEO_NO_USER},
  };
  for (const auto& r : requests) {
    ASSERT_EQ(0, c.cs->RequestVideo(r.media));
    auto answer = c.WaitFor(OfType(CSMSG_VIDEO_CHANNEL));
    ASSERT_TRUE(answer);
    CS_VIDEO_CHANNEL v;
    answer->ReadRecord(v);
    EXPECT_EQ(r.media, v.wMediaID);
    EXPECT_EQ(r.error, v.wError);
    EXPECT_EQ(r.error == 0, v.nStream != 0);
  }

  auto broadcastOf = [](WORD media, WORD error) {
    return [=](const CS_MSG& m) {
      CS_BROADCAST_VIDEO v;
      return m.type == CSMSG_BROADCAST_VIDEO && m.ReadRecord(v) && v.wMediaID == media && v.wError == error;
    };
  };
  WORD cam = b.Id();
  ASSERT_EQ(0, c.cs->BroadcastVideo(cam, 1));  // a guest cannot broadcast another's camera
  ASSERT_TRUE(c.WaitFor(broadcastOf(cam, CS_VIDEO_NO_RIGHT)));
  ASSERT_EQ(0, b.cs->BroadcastVideo(cam, 1));  // the owner can
  ASSERT_TRUE(chair.WaitFor(broadcastOf(cam, 0)));
  EXPECT_EQ(1, chair.Users()->GetUserItem(b.Id())->byBroadcastMask);
  // The owner switches the camera off and on again: the broadcast holds, so the
  // others show it again with the channel.
  for (BYTE channels : {BYTE{0x04}, BYTE{0x07}}) {
    ASSERT_EQ(0, b.cs->SendMediaState(1, channels, 2, 0, 2, 0));
    auto changed = chair.WaitFor([&](const CS_MSG& m) {
      return m.type == CSMSG_USER_MEDIA && m.users.size() == 1 && m.users[0].byChannelMask == channels;
    });
    ASSERT_TRUE(changed) << int{channels};
    EXPECT_EQ(1, changed->users[0].byBroadcastMask) << int{channels};
  }
  ASSERT_EQ(0, chair.cs->BroadcastVideo(cam, 0));  // and an administrator
  ASSERT_TRUE(c.WaitFor(broadcastOf(cam, 0)));
  ASSERT_TRUE(c.WaitFor(broadcastOf(cam, 0)));
  EXPECT_EQ(0, c.Users()->GetUserItem(b.Id())->byBroadcastMask);
}

TEST_F(ServiceRoomTest, MeetingModeAndServerRecording) {
  JoinThree();
  ASSERT_EQ(0, b.cs->SetConfMode(1));  // neither administrator nor presenter
  ASSERT_EQ(0, chair.cs->SetConfMode(1));
  auto mode = b.WaitFor(OfType(CSMSG_CONF_MODE));
  ASSERT_TRUE(mode);
  EXPECT_EQ(1u, mode->value);
  EXPECT_EQ(1, b.Info()->byConfMode);
  ASSERT_TRUE(c.WaitFor(OfType(CSMSG_CONF_MODE)));
  Barrier(b, c);
  Barrier(chair, c);
  EXPECT_EQ(1, c.Count(OfType(CSMSG_CONF_MODE)));

  ASSERT_EQ(0, b.cs->SetOnlineRecord(1));
  auto refused = b.WaitFor(OfType(CSMSG_RECORD_RESULT));
  ASSERT_TRUE(refused);
  EXPECT_EQ(static_cast<std::uintptr_t>(CS_RECORD_NO_RIGHT), refused->value);
  ASSERT_EQ(0, chair.cs->SetOnlineRecord(1));
  auto ok = chair.WaitFor(OfType(CSMSG_RECORD_RESULT));
  ASSERT_TRUE(ok);
  EXPECT_EQ(0u, ok->value);
  ASSERT_TRUE(c.WaitFor(RoomDataAt(ROOMDATA_OFS_SERVER_RECORD)));
  EXPECT_EQ(1, c.Info()->roomPrivate[ROOMDATA_OFS_SERVER_RECORD]);
}

TEST_F(ServiceRoomTest, ServerRecordingNeedsARoomThatRecordsOnTheServer) {
  TestClient chair2;
  ASSERT_EQ(CS_LOGIN_OK, chair2.Login(Port(), 200, "chair", Md5("chair-pw"), CS_LOGIN_ACCOUNT));
  ASSERT_EQ(0, chair2.cs->SetOnlineRecord(1));
  auto result = chair2.WaitFor(OfType(CSMSG_RECORD_RESULT));
  ASSERT_TRUE(result);
  EXPECT_EQ(static_cast<std::uintptr_t>(CS_RECORD_NOT_SERVER), result->value);
}

TEST_F(ServiceRoomTest, PasswordChange) {
  TestClient bob, guest;
  ASSERT_EQ(CS_LOGIN_OK, bob.Login(Port(), 200, "bob", Md5("bob-pw"), CS_LOGIN_ACCOUNT));
  ASSERT_EQ(CS_LOGIN_OK, guest.Login(Port(), 100, "bob"));
  struct {
    TestClient* who;
    const char* name;
    const char* old;
    const char* now;
    const char* repeat;
    int expected;
  } const cases[] = {
      {&guest, "bob", "bob-pw", "n1", "n1", CS_PWD_NO_ACCOUNT},    // not an account login
      {&bob, "chair", "chair-pw", "n1", "n1", CS_PWD_NO_ACCOUNT},  // somebody else's account
      {&bob, "bob", "bad", "n1", "n1", CS_PWD_OLD_WRONG},
      {&bob, "bob", "bob-pw", "n1", "n2", CS_PWD_MISMATCH},
      {&bob, "bob", "bob-pw", "n1", "n1", CS_PWD_OK},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    ASSERT_EQ(
        0, c.who->cs->ModifyPassword(c.name, Md5(c.old).c_str(), Md5(c.now).c_str(), Md5(c.repeat).c_str()));
    auto result = c.who->WaitFor(OfType(CSMSG_PASSWORD_RESULT));
    ASSERT_TRUE(result);
    EXPECT_EQ(static_cast<std::uintptr_t>(c.expected), result->value);
  }
  TestClient again;
  EXPECT_EQ(CS_ERR_BAD_PASSWORD, again.Login(Port(), 200, "bob", Md5("bob-pw"), CS_LOGIN_ACCOUNT));
  EXPECT_EQ(CS_LOGIN_OK, again.Login(Port(), 200, "bob", Md5("n1"), CS_LOGIN_ACCOUNT));
}

TEST_F(ServiceRoomTest, RollCallMembersForAdministrators) {
  TestClient chairA, bob;
  ASSERT_EQ(CS_LOGIN_OK, chairA.Login(Port(), 200, "chair", Md5("chair-pw"), CS_LOGIN_ACCOUNT));
  ASSERT_EQ(CS_LOGIN_OK, bob.Login(Port(), 200, "bob", Md5("bob-pw"), CS_LOGIN_ACCOUNT));
  std::vector<ST_ROLLCALL_MEMBER> members;
  EXPECT_EQ(CS_ERR_NOT_ALLOWED, bob.cs->QueryConfMembers(u"bob", u"", 0, members));
  EXPECT_TRUE(members.empty());
  ASSERT_EQ(0, chairA.cs->QueryConfMembers(u"chair", u"", 0, members));
  ASSERT_EQ(2u, members.size());  // the accounts admitted to room 200
  EXPECT_EQ(501u, members[0].dwMemberID);
  EXPECT_EQ(1, members[0].byPresent);
  EXPECT_STREQ("bob", members[1].szName);
  EXPECT_EQ(1, members[1].byPresent);
}

TEST_F(ServiceRoomTest, AShareRecordIsTakenOnlyWhenFreeOrByThePresenter) {
  JoinThree();
  struct {
    const char* what;
    WORD offset, size;
  } const records[] = {{"desktop share", ROOMDATA_OFS_SCREEN, 6}, {"media share", ROOMDATA_OFS_MEDIA, 7}};
  for (const auto& r : records) {
    SCOPED_TRACE(r.what);
    auto record = [&](WORD id) {
      std::vector<BYTE> v(r.size, 0);
      v[0] = static_cast<BYTE>(id & 0xFF);
      v[1] = static_cast<BYTE>(id >> 8);
      if (id) v[2] = 1;
      return v;
    };
    auto owner = [&](TestClient& writer, std::vector<BYTE> v) {
      EXPECT_EQ(0, writer.cs->SetRoomPrivateData(r.offset, r.size, v.data(), 0));
      TestClient& seer = &writer == &chair ? b : chair;
      Barrier(writer, seer);
      const auto info = seer.Info();  // a copy: it lives as long as this name
      const BYTE* p = info->roomPrivate + r.offset;
      return static_cast<WORD>(p[0] | (p[1] << 8));
    };
    EXPECT_EQ(b.Id(), owner(b, record(b.Id())));
    EXPECT_EQ(b.Id(), owner(c, record(c.Id())));      // c cannot end b's share
    EXPECT_EQ(b.Id(), owner(c, record(0)));           // nor clear it
    EXPECT_EQ(c.Id(), owner(chair, record(c.Id())));  // an administrator may hand it over
    EXPECT_EQ(0, owner(c, record(0)));
    EXPECT_EQ(b.Id(), owner(b, record(b.Id())));  // free again: anyone may take it
    EXPECT_EQ(0, owner(b, record(0)));
  }
}

// Joins wait a little to reach the others together; data a newcomer sends to
// everybody leaves at once. Neither may overtake the other on one connection,
// nor may a join get lost or come twice.
TEST(ServiceJoinBurstTest, EveryoneHearsEachJoinOnceAndBeforeTheNewcomersData) {
  constexpr int kJoiners = 24;
  auto service = StartService([](CServiceConfig& c) {
    for (auto& r : c.rooms) r.capacity = 64;
  });
  TestClient first;
  ASSERT_EQ(CS_LOGIN_OK, first.Login(service->Port(), 100, "first"));
  std::vector<std::unique_ptr<TestClient>> joiners;
  for (int i = 0; i < kJoiners; ++i) joiners.push_back(std::make_unique<TestClient>());
  std::vector<std::thread> threads;
  std::atomic<int> failed{0};
  for (int i = 0; i < kJoiners; ++i) {
    threads.emplace_back([&, i] {
      TestClient& j = *joiners[i];
      std::string name = "joiner " + std::to_string(i);
      if (j.Login(service->Port(), 100, name.c_str()) != CS_LOGIN_OK ||
          j.cs->Transmit(0, 0x105, name.data(), static_cast<WORD>(name.size())) != 0)
        ++failed;
    });
  }
  for (auto& t : threads) t.join();
  ASSERT_EQ(0, failed.load());
  // The first member hears every newcomer's data; after his own word to
  // everybody, each member has heard every join (those were handled before the
  // logins were answered).
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
  while (first.Count(TransmitWith(0x105)) < kJoiners && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    first.Drain();
  }
  EXPECT_EQ(kJoiners, first.Count(TransmitWith(0x105)));
  ASSERT_EQ(0, first.cs->Transmit(0, 0x106, "end", 3));
  for (auto& j : joiners) ASSERT_TRUE(j->WaitFor(TransmitWith(0x106)));
  std::vector<TestClient*> all = {&first};
  for (auto& j : joiners) all.push_back(j.get());
  for (TestClient* r : all) {
    r->Drain();
    // Where in the arrival order each member's join came (none: he was in the
    // login answer).
    std::map<WORD, std::size_t> joinedAt;
    for (std::size_t i = 0; i < r->history.size(); ++i) {
      if (r->history[i].type != CSMSG_USER_JOIN) continue;
      for (const auto& u : r->history[i].users) EXPECT_TRUE(joinedAt.emplace(u.wUserID, i).second) << "twice";
    }
    for (std::size_t i = 0; i < r->history.size(); ++i) {
      CS_TRANSMIT_HEAD h;
      if (!TransmitWith(0x105)(r->history[i]) || !r->history[i].ReadRecord(h)) continue;
      auto join = joinedAt.find(h.wFromUserID);
      if (join != joinedAt.end()) {
        EXPECT_LT(join->second, i) << "data of user " << h.wFromUserID << " before his join";
      }
    }
    EXPECT_EQ(kJoiners + 1, r->Users()->GetUserCount());
  }
}

}  // namespace

// What a newcomer's login answer lists must be what the members already
// present know from the events: the records of the room are kept for login
// answers apart from the sessions, and every change must reach them.
TEST_F(ServiceRoomTest, ANewcomersListMatchesWhatTheOthersWereTold) {
  JoinThree();
  // Changes of every kind of record field: media state, floor, presenter,
  // role, broadcast channels, private data.
  ASSERT_EQ(0, b.cs->SendMediaState(1, 0x05, 2, 0, 2, 0));
  ASSERT_TRUE(c.WaitFor(OfType(CSMSG_USER_MEDIA)));
  ASSERT_EQ(0, b.cs->ApplySpeak(1));
  ASSERT_TRUE(c.WaitFor(AudioOf(b.Id(), 1)));
  ASSERT_EQ(0, chair.cs->AwardSpeak(b.Id(), 2));
  ASSERT_TRUE(c.WaitFor(AudioOf(b.Id(), 2)));
  // Presenter, temporary administrator, a broadcast channel, private data.
  ASSERT_EQ(0, c.cs->ApplyLead());
  ASSERT_TRUE(chair.WaitFor(LeadOf(c.Id(), 2)));
  ASSERT_EQ(0, chair.cs->AwardTempAdmin(b.Id(), 1));
  ASSERT_TRUE(c.WaitFor(RightOf(b.Id(), 5)));
  ASSERT_EQ(0, b.cs->BroadcastVideo(b.Id(), 1));
  ASSERT_TRUE(c.WaitFor(OfType(CSMSG_BROADCAST_VIDEO)));
  const BYTE mark[4] = {1, 2, 3, 4};
  ASSERT_EQ(0, b.cs->SetUserPrivateData(b.Id(), 0, sizeof(mark), mark, 0));
  ASSERT_TRUE(c.WaitFor(OfType(CSMSG_USER_PRIVATEDATA)));
  TestClient d, e;
  ASSERT_EQ(CS_LOGIN_OK, d.Login(Port(), 100, "dee"));
  ASSERT_TRUE(c.WaitForJoins({d.Id()}));
  // The next newcomer comes with no change in between, then one more after a change.
  ASSERT_EQ(CS_LOGIN_OK, e.Login(Port(), 100, "eee"));
  ASSERT_TRUE(c.WaitForJoins({e.Id()}));
  ASSERT_EQ(0, chair.cs->AwardSpeak(b.Id(), 0));
  for (TestClient* t : {&c, &d, &e}) ASSERT_TRUE(t->WaitFor(AudioOf(b.Id(), 0)));
  TestClient f;
  ASSERT_EQ(CS_LOGIN_OK, f.Login(Port(), 100, "eff"));
  ASSERT_TRUE(c.WaitForJoins({f.Id()}));
  struct {
    const char* who;
    TestClient* newcomer;
    std::vector<WORD> listed;
  } const cases[] = {
      {"after changes", &d, {chair.Id(), b.Id(), c.Id()}},
      {"right after another newcomer", &e, {chair.Id(), b.Id(), c.Id(), d.Id()}},
      {"after a change following newcomers", &f, {chair.Id(), b.Id(), c.Id(), d.Id(), e.Id()}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.who);
    for (WORD id : k.listed) {
      auto told = c.Users()->GetUserItem(id);
      auto listed = k.newcomer->Users()->GetUserItem(id);
      ASSERT_TRUE(told && listed) << id;
      EXPECT_EQ(0, std::memcmp(told.get(), listed.get(), sizeof(ST_USER_ITEM_DEPT))) << id;
    }
  }
}

// A login answer that waits in the service (its reader has not read what came
// before it) keeps the list of its moment: the member records it is made of
// are shared with the room, and a member who changes or leaves, or a newcomer,
// must not alter the bytes of an answer already queued.
TEST(ServiceQueuedAnswerTest, AWaitingLoginAnswerKeepsTheListOfItsMoment) {
  // The answers it does not read stay queued rather than shed.
  auto service = StartService([](CServiceConfig& c) {
    c.limits.queueBytes = 64 * 1024 * 1024;
    for (auto& room : c.rooms) room.serverRecords = 8;
  });
  const WORD port = service->Port();
  TestClient a, b, c;
  ASSERT_EQ(CS_LOGIN_OK, a.Login(port, 100, "a"));
  ASSERT_EQ(CS_LOGIN_OK, b.Login(port, 100, "b"));
  ASSERT_EQ(CS_LOGIN_OK, c.Login(port, 100, "c"));
  ASSERT_TRUE(a.WaitForJoins({b.Id(), c.Id()}));
  const std::set<WORD> before = {a.Id(), b.Id(), c.Id()};
  const ST_USER_ITEM_DEPT bWas = *a.Users()->GetUserItem(b.Id());

  // Server lists (1.7 KB each, 10 MB in all: more than the kernel holds for a
  // reader that does not read), then the login: its answer waits behind them.
  RawSocket late(port, 4096);
  const std::vector<BYTE> ask = Frame(C_DS_SERVERS, {100, 0, 0, 0});
  std::vector<BYTE> asks;
  constexpr int kAsks = 6000;
  for (int i = 0; i < kAsks; ++i) asks.insert(asks.end(), ask.begin(), ask.end());
  ASSERT_TRUE(late.Write(asks));
  ASSERT_TRUE(late.Write(Frame(C_LOGIN, Cat({{100, 0, 0, 0}, Text("late"), Text(""), {1}}))));
  WORD lateId = 0;
  ASSERT_TRUE(a.WaitFor([&](const CS_MSG& m) {
    if (m.type != CSMSG_USER_JOIN) return false;
    for (const auto& u : m.users)
      if (!before.count(u.wUserID)) lateId = u.wUserID;
    return lateId != 0;
  }));

  // Meanwhile b changes his record and leaves, then somebody else comes.
  ASSERT_EQ(0, b.cs->SendMediaState(1, 0x05, 2, 0, 2, 0));
  ASSERT_TRUE(a.WaitFor(OfType(CSMSG_USER_MEDIA)));
  b.cs->LeaveRoom();
  ASSERT_TRUE(a.WaitFor(OfType(CSMSG_USER_LEAVE)));
  TestClient d;
  ASSERT_EQ(CS_LOGIN_OK, d.Login(port, 100, "d"));
  ASSERT_TRUE(a.WaitForJoins({d.Id()}));

  WORD type = 0;
  std::vector<BYTE> body;
  int lists = 0;
  while (late.ReadFrame(type, body) && type == S_DS_SERVERS) ++lists;
  ASSERT_EQ(kAsks, lists);
  ASSERT_EQ(S_LOGIN, type);
  CFrameReader r(body.data(), body.size());
  ASSERT_EQ(CS_LOGIN_OK, r.I32());
  r.U16();
  ST_ROOM_INFO info;
  ST_ROOM_CONFIG config;
  r.Record(info);
  r.Record(config);
  const WORD depts = r.U16();
  for (WORD i = 0; i < depts; ++i) {
    ST_DEPT_ITEM dept;
    r.Record(dept);
  }
  const WORD count = r.U16();
  std::vector<ST_USER_ITEM_DEPT> listed(count);
  for (auto& u : listed) r.Record(u);
  ASSERT_TRUE(r.Done());
  // Copies: the records are packed, and a reference to a field may be misaligned.
  EXPECT_EQ(lateId, WORD{info.wMyUserID});
  // Everybody present at the login, in the order they came, as they were then.
  const std::vector<WORD> want = {a.Id(), bWas.wUserID, c.Id(), lateId};
  ASSERT_EQ(want.size(), listed.size());
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(want[i], WORD{listed[i].wUserID}) << i;
  EXPECT_EQ(0, std::memcmp(&bWas, &listed[1], sizeof(bWas)));
}

// A participant whose connection is lost keeps his floor or raised hand for
// his return, by account (a guest by name): the request his client makes once
// back gets exactly that, whoever is back first; one who held nothing, or
// comes back too late, asks as a newcomer.
TEST(ServiceFloorAfterALostConnectionTest, TheReturnGetsWhatWasHeldWhateverTheOrder) {
  struct Case {
    const char* name;
    bool chairFirst;
    int keptSeconds, awayMs;
    BYTE bob, gil, hal;  // what their requests get once back
  };
  const Case cases[] = {
      {"the chair back first", true, 60, 0, 2, 1, 1},
      // Nobody chairs while they ask: a newcomer would get the floor.
      {"the chair back last", false, 60, 0, 2, 1, 2},
      {"back after the time is up", true, 1, 1500, 1, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto service = StartService([&](CServiceConfig& config) {
      config.limits.floorKeptSeconds = c.keptSeconds;
      for (auto& r : config.rooms)
        if (r.id == 100) r.config.wMaxSpeakers = 4;
    });
    const WORD port = service->Port();
    TestClient watcher;
    ASSERT_EQ(CS_LOGIN_OK, watcher.Login(port, 100, "watcher"));
    auto chair = std::make_unique<TestClient>(), bob = std::make_unique<TestClient>(),
         gil = std::make_unique<TestClient>(), hal = std::make_unique<TestClient>();
    auto chairIn = [&] {
      ASSERT_EQ(CS_LOGIN_OK, chair->Login(port, 100, "chair", Md5("chair-pw"), CS_LOGIN_ACCOUNT));
      ASSERT_TRUE(watcher.WaitForJoins({chair->Id()}));
    };
    chairIn();
    ASSERT_EQ(CS_LOGIN_OK, bob->Login(port, 100, "bob", Md5("bob-pw"), CS_LOGIN_ACCOUNT));
    ASSERT_EQ(CS_LOGIN_OK, gil->Login(port, 100, "gil"));
    ASSERT_EQ(CS_LOGIN_OK, hal->Login(port, 100, "hal"));
    ASSERT_TRUE(watcher.WaitForJoins({bob->Id(), gil->Id(), hal->Id()}));
    // Bob is given the floor, gil's hand waits, hal asks for nothing.
    ASSERT_EQ(0, bob->cs->ApplySpeak(1));
    ASSERT_TRUE(watcher.WaitFor(AudioOf(bob->Id(), 1)));
    ASSERT_EQ(0, chair->cs->AwardSpeak(bob->Id(), 2));
    ASSERT_EQ(0, gil->cs->ApplySpeak(1));
    ASSERT_TRUE(watcher.WaitFor(AudioOf(bob->Id(), 2)));
    ASSERT_TRUE(watcher.WaitFor(AudioOf(gil->Id(), 1)));

    // Every connection but the watcher's is lost at once.
    std::set<WORD> gone = {chair->Id(), bob->Id(), gil->Id(), hal->Id()};
    for (auto* p : {&chair, &bob, &gil, &hal}) *p = std::make_unique<TestClient>();
    ASSERT_TRUE(watcher.WaitFor([&](const CS_MSG& m) {
      if (m.type == CSMSG_USER_LEAVE)
        for (const auto& l : m.leaves) gone.erase(l.wUserID);
      return gone.empty();
    }));
    std::this_thread::sleep_for(std::chrono::milliseconds(c.awayMs));

    if (c.chairFirst) chairIn();
    ASSERT_EQ(CS_LOGIN_OK, bob->Login(port, 100, "bob", Md5("bob-pw"), CS_LOGIN_ACCOUNT));
    ASSERT_EQ(CS_LOGIN_OK, gil->Login(port, 100, "gil"));
    ASSERT_EQ(CS_LOGIN_OK, hal->Login(port, 100, "hal"));
    for (TestClient* back : {bob.get(), gil.get(), hal.get()}) ASSERT_EQ(0, back->cs->ApplySpeak(1));
    EXPECT_TRUE(watcher.WaitFor(AudioOf(bob->Id(), c.bob)));
    EXPECT_TRUE(watcher.WaitFor(AudioOf(gil->Id(), c.gil)));
    EXPECT_TRUE(watcher.WaitFor(AudioOf(hal->Id(), c.hal)));
    if (!c.chairFirst) chairIn();
    // What was kept is given once: asked again, bob is a newcomer.
    ASSERT_EQ(0, bob->cs->ApplySpeak(0));
    ASSERT_TRUE(watcher.WaitFor(AudioOf(bob->Id(), 0)));
    ASSERT_EQ(0, bob->cs->ApplySpeak(1));
    EXPECT_TRUE(watcher.WaitFor(AudioOf(bob->Id(), 1)));
    service->Stop();
  }
}
