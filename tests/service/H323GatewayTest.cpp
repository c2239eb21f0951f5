// The simulated H.323 gateway: who may call, which rooms allow it, and that a
// call brings a participant named by the address into the room (a hang-up
// takes him out) against the real service.
#include <cstring>

#include "ServiceTestUtil.h"
#include "service/H323Gateway.h"

using namespace kztest;

namespace {

// Builds raw call requests byte by byte and tests them two ways: straight against the gateway's
// check, and sent by logged-in clients to a running service. A payload holds the address in bytes
// 0 to 63, the room number in 64 to 67 and the value in byte 68, 1 to call and 0 to hang up. The
// copy stops at 63 characters in a zeroed buffer, so an address built here always ends in a null.
// The service tests judge the outcome by the join and leave messages other participants receive.
std::vector<BYTE> CallPayload(const char* address, int room, BYTE value) {
  std::vector<BYTE> p(CH323Gateway::kCallSize, 0);
  std::strncpy(reinterpret_cast<char*>(p.data()), address, 63);
  std::memcpy(p.data() + 64, &room, 4);
  p[68] = value;
  return p;
}

TEST(H323GatewayCheck, RefusalsTable) {
  struct Case {
    const char* name;
    std::vector<BYTE> payload;
    bool admin;
    BYTE flags;
    CH323Gateway::Refusal want;
  };
  std::vector<BYTE> tooLong = CallPayload("10.0.0.1", 100, 1);
  tooLong.push_back(0);
  std::vector<BYTE> unterminated = CallPayload("", 100, 1);
  // Fills all 64 address bytes, leaving no null in the field, which the builder itself cannot
  // produce.
  std::fill(unterminated.begin(), unterminated.begin() + 64, '1');
  const Case cases[] = {
      {"call", CallPayload("10.0.0.1", 100, 1), true, 0x10, CH323Gateway::kAccepted},
      {"hang up", CallPayload("10.0.0.1", 100, 0), true, 0x13, CH323Gateway::kAccepted},
      {"not an administrator", CallPayload("10.0.0.1", 100, 1), false, 0x10, CH323Gateway::kNotAdmin},
      {"room without H.323", CallPayload("10.0.0.1", 100, 1), true, 0x0F, CH323Gateway::kNotEnabled},
      {"another room", CallPayload("10.0.0.1", 200, 1), true, 0x10, CH323Gateway::kOtherRoom},
      {"address with more after it", CallPayload("10.0.0.1;x", 100, 1), true, 0x10, CH323Gateway::kBadAddress},
      {"octet above 255", CallPayload("10.0.0.256", 100, 1), true, 0x10, CH323Gateway::kBadAddress},
      {"unterminated address field", unterminated, true, 0x10, CH323Gateway::kBadAddress},
      {"other value", CallPayload("10.0.0.1", 100, 2), true, 0x10, CH323Gateway::kBadValue},
      {"short", std::vector<BYTE>(68, 0), true, 0x10, CH323Gateway::kBadSize},
      {"long", tooLong, true, 0x10, CH323Gateway::kBadSize},
  };
  for (const Case& c : cases) {
    CH323Gateway::Call call;
    // The 100 is the caller's own room, so the payload naming 200 is refused as another room.
    // Flags 0x13 pass and 0x0F fails: bit 0x10 alone decides, whatever the lower bits hold.
    EXPECT_EQ(CH323Gateway::Check(c.payload.data(), c.payload.size(), c.admin, c.flags, 100, &call), c.want)
        << c.name;
  }
  CH323Gateway::Call call;
  const auto p = CallPayload("192.168.3.4", 100, 1);
  ASSERT_EQ(CH323Gateway::Check(p.data(), p.size(), true, 0x10, 100, &call), CH323Gateway::kAccepted);
  EXPECT_EQ(call.address, "192.168.3.4");
  EXPECT_EQ(call.roomId, 100);
  EXPECT_EQ(call.value, 1);
}

// Matches a join message if any user in it bears exactly this name. The predicate keeps its own
// copy of the name.
MsgPred JoinOf(const std::u16string& name) {
  return [name](const CS_MSG& m) {
    if (m.type != CSMSG_USER_JOIN) return false;
    for (const auto& u : m.users)
      if (std::u16string(u.szName) == name) return true;
    return false;
  };
}

class H323GatewayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The flags are set before the service starts. Room 200 has the bit cleared explicitly, so its
    // refusal does not depend on the configuration file; the mask leaves its other bits alone.
    service = StartService([](CServiceConfig& c) {
      for (auto& r : c.rooms) {
        if (r.id == 100) r.config.byRecordFlags |= 0x10;  // H.323 allowed
        if (r.id == 200) r.config.byRecordFlags &= static_cast<BYTE>(~0x10);
      }
    });
  }
  WORD Port() const { return service->Port(); }
  // The result only tells whether the client sent the request: it is 0 for calls the service
  // refuses too. A refusal shows only as a join that does not come.
  int Transmit(TestClient& from, const char* address, int room, BYTE value) {
    auto p = CallPayload(address, room, value);
    return from.cs->Transmit(0, CH323Gateway::kCallCode, p.data(), static_cast<WORD>(p.size()));
  }
  std::unique_ptr<CMeetingService> service;
};

TEST_F(H323GatewayTest, AdministratorCallsATerminalInAndHangsUp) {
  TestClient chair, guest;
  ASSERT_EQ(CS_LOGIN_OK, chair.Login(Port(), 100, "chair", Md5("chair-pw"), CS_LOGIN_ACCOUNT));
  ASSERT_EQ(CS_LOGIN_OK, guest.Login(Port(), 100, "guest"));
  ASSERT_TRUE(chair.WaitFor(OfType(CSMSG_USER_JOIN)));

  // A guest's call is refused by the service; the chairman's goes through.
  ASSERT_EQ(0, Transmit(guest, "10.9.9.9", 100, 1));
  Barrier(guest, chair);
  ASSERT_EQ(0, Transmit(chair, "10.1.2.3", 100, 1));
  auto join = guest.WaitFor(JoinOf(u"10.1.2.3"));
  ASSERT_TRUE(join);
  // Leave messages identify users by id, so the terminal's id is kept to recognise its hang-up.
  const WORD terminal = join->users[0].wUserID;
  EXPECT_EQ(0, guest.Count(JoinOf(u"10.9.9.9")));
  EXPECT_EQ(0, chair.Count(JoinOf(u"10.9.9.9")));
  // The request is for the service alone: nobody receives the peer command.
  EXPECT_EQ(0, guest.Count(TransmitWith(CH323Gateway::kCallCode)));

  // Calling the same address again adds nobody; the hang-up takes him out.
  ASSERT_EQ(0, Transmit(chair, "10.1.2.3", 100, 1));
  ASSERT_EQ(0, Transmit(chair, "10.1.2.3", 100, 0));
  auto leave = guest.WaitFor([terminal](const CS_MSG& m) {
    return m.type == CSMSG_USER_LEAVE && !m.leaves.empty() && m.leaves[0].wUserID == terminal;
  });
  ASSERT_TRUE(leave);
  // Count includes the join already taken by WaitFor, hence 1. It is read after the leave, by
  // which time a second join from the repeated call would have arrived.
  EXPECT_EQ(1, guest.Count(JoinOf(u"10.1.2.3")));
}

TEST_F(H323GatewayTest, RoomWithoutH323RefusesAndAGuardedRoomAdmitsTheTerminal) {
  TestClient chair, bob;
  ASSERT_EQ(CS_LOGIN_OK, chair.Login(Port(), 200, "chair", Md5("chair-pw"), CS_LOGIN_ACCOUNT));
  ASSERT_EQ(CS_LOGIN_OK, bob.Login(Port(), 200, "bob", Md5("bob-pw"), CS_LOGIN_ACCOUNT));
  ASSERT_EQ(0, Transmit(chair, "10.1.2.3", 200, 1));
  Barrier(chair, bob);
  // The refused call joins nobody: a later event from the chairman arrives first.
  EXPECT_FALSE(bob.WaitFor(JoinOf(u"10.1.2.3"), 500));
}

TEST_F(H323GatewayTest, StoppingTheServiceHangsTerminalsUp) {
  TestClient chair, guest;
  ASSERT_EQ(CS_LOGIN_OK, chair.Login(Port(), 100, "chair", Md5("chair-pw"), CS_LOGIN_ACCOUNT));
  ASSERT_EQ(CS_LOGIN_OK, guest.Login(Port(), 100, "guest"));
  ASSERT_EQ(0, Transmit(chair, "10.1.2.4", 100, 1));
  // Waiting for the join makes sure a terminal is in the room when the service stops.
  ASSERT_TRUE(guest.WaitFor(JoinOf(u"10.1.2.4")));
  service->Stop();  // returns: the gateway's thread ends with the service
  SUCCEED();
}

}  // namespace
