// Login results and the data server's room list and server records.
#include <cstring>

#include "ServiceTestUtil.h"
#include "components/ds/DsManager.h"

using namespace kztest;

namespace {

class ServiceLoginTest : public ::testing::Test {
 protected:
  void SetUp() override { service = StartService(); }
  std::unique_ptr<CMeetingService> service;
};

struct LoginCase {
  const char* what;
  int room;
  const char* name;
  const char* password;  // clear text, hashed like the client does; null = empty digest
  BYTE type;
  int expected;
};

TEST_F(ServiceLoginTest, EachLoginResult) {
  const LoginCase cases[] = {
      {"password-free room by number", 100, "guest", nullptr, CS_LOGIN_NUMBER, CS_LOGIN_OK},
      {"type 5 is a login by number", 100, "guest5", nullptr, CS_LOGIN_NUMBER_5, CS_LOGIN_OK},
      {"guarded room by number without password", 200, "guest", nullptr, CS_LOGIN_NUMBER,
       CS_ERR_BAD_PASSWORD},
      {"guarded room with the meeting password", 200, "guest", "meet-pw", CS_LOGIN_NUMBER_PASSWORD,
       CS_LOGIN_OK},
      {"guarded room with a wrong meeting password", 200, "guest", "meet", CS_LOGIN_NUMBER_PASSWORD,
       CS_ERR_BAD_PASSWORD},
      {"account with its password", 200, "bob", "bob-pw", CS_LOGIN_ACCOUNT, CS_LOGIN_OK},
      {"account with a wrong password", 200, "bob", "chair-pw", CS_LOGIN_ACCOUNT, CS_ERR_BAD_PASSWORD},
      {"unknown account", 100, "nobody", "bob-pw", CS_LOGIN_ACCOUNT, CS_ERR_BAD_PASSWORD},
      {"account not admitted to the room", 200, "owner", "owner-pw", CS_LOGIN_ACCOUNT, CS_ERR_NOT_ALLOWED},
      {"unknown room", 999, "guest", nullptr, CS_LOGIN_NUMBER, CS_ERR_NO_ROOM},
      {"empty name", 100, "", nullptr, CS_LOGIN_NUMBER, CS_ERR_BAD_NAME},
      {"room without places", 500, "guest", nullptr, CS_LOGIN_NUMBER, CS_ERR_ROOM_CLOSED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestClient client;
    std::string digest = c.password ? Md5(c.password) : "";
    EXPECT_EQ(c.expected, client.Login(service->Port(), c.room, c.name, digest, c.type));
    EXPECT_EQ(0, client.cs->GetWaitTime());
    if (c.expected == CS_LOGIN_OK) {
      EXPECT_EQ(c.room, client.Info()->nRoomID);
      EXPECT_NE(0, client.Id());
      EXPECT_NE(nullptr, client.Users()->GetUserItem(client.Id()));
    } else {
      // A refused login leaves the client logged out: commands are not sent.
      EXPECT_EQ(-1, client.cs->ApplySpeak(1));
    }
  }
}

// A full room has no free place (the waiting answer would say the meeting
// has not started) until somebody leaves.
TEST_F(ServiceLoginTest, AFullRoomHasNoFreePlaceUntilSomebodyLeaves) {
  TestClient first, second;
  ASSERT_EQ(CS_LOGIN_OK, first.Login(service->Port(), 400, "first"));
  EXPECT_EQ(CS_ERR_ROOM_CLOSED, second.Login(service->Port(), 400, "second"));
  EXPECT_EQ(0, second.cs->GetWaitTime());
  first.cs->LeaveRoom();
  // The place is free once the service has seen the leave; retry until then.
  int rc = CS_ERR_ROOM_CLOSED;
  for (int i = 0; i < 500 && rc == CS_ERR_ROOM_CLOSED; ++i) {
    rc = second.Login(service->Port(), 400, "second");
    if (rc == CS_ERR_ROOM_CLOSED) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(CS_LOGIN_OK, rc);
  EXPECT_EQ(0, second.cs->GetWaitTime());
}

TEST_F(ServiceLoginTest, RecordsOfTheLogin) {
  TestClient chair;
  ASSERT_EQ(CS_LOGIN_OK, chair.Login(service->Port(), 200, "chair", Md5("chair-pw"), CS_LOGIN_ACCOUNT));
  auto info = chair.Info();
  EXPECT_STREQ("Guarded", info->szRoomName);
  EXPECT_EQ(501u, DWORD{info->dwMyAccountID});
  EXPECT_EQ(0, info->byMyRole);  // the account's role
  EXPECT_EQ(0, info->byLocked);
  const ST_ROOM_CONFIG* config = chair.cs->GetRoomConfig();
  ASSERT_NE(nullptr, config);
  EXPECT_EQ(3, config->byRecordFlags);
  EXPECT_EQ(4, WORD{config->wMaxSpeakers});
  int depts = 0;
  const ST_DEPT_ITEM* dept = chair.cs->GetDeptList(&depts);
  ASSERT_EQ(1, depts);
  EXPECT_EQ(3, dept[0].nDeptID);
  EXPECT_EQ(-1, dept[0].nParentID);
  EXPECT_STREQ("Test department", dept[0].szName);
  auto me = chair.Users()->GetUserItem(chair.Id());
  ASSERT_TRUE(me);
  EXPECT_EQ(3, int{me->nDeptID});
  EXPECT_EQ(std::u16string(u"chair"), std::u16string(me->szName));

  TestClient guest;
  ASSERT_EQ(CS_LOGIN_OK,
            guest.Login(service->Port(), 200, "guest", Md5("meet-pw"), CS_LOGIN_NUMBER_PASSWORD));
  EXPECT_GT(DWORD{guest.Info()->dwMyAccountID}, 0xF0000FFFu);  // guests are never account users
  EXPECT_EQ(1, guest.Info()->byMyRole);
  EXPECT_EQ(2, guest.Users()->GetUserCount());  // the list holds everybody present
}

TEST_F(ServiceLoginTest, ConnectAnnouncesVersionAndNoServerOffline) {
  TestClient client;
  char version[12] = {}, md5[33] = {}, url[260] = {};
  const ST_UPDATE_SERVER* servers = reinterpret_cast<const ST_UPDATE_SERVER*>(1);
  EXPECT_EQ(0,
            client.cs->Connect(GUID{}, "127.0.0.1", service->Port(), "3.2.1", version, md5, url, &servers));
  EXPECT_STREQ("3.2.1", version);  // no version configured: every client is current
  EXPECT_EQ(nullptr, servers);
  // The connection of the connect call carries the login.
  EXPECT_EQ(CS_LOGIN_OK, client.Login(service->Port(), 100, "after-connect"));

  TestClient offline;
  WORD deadPort = service->Port();
  service->Stop();
  EXPECT_EQ(CS_ERR_CONNECT,
            offline.cs->Connect(GUID{}, "127.0.0.1", deadPort, "1", version, md5, url, &servers));
  EXPECT_EQ(CS_ERR_CONNECT, offline.Login(deadPort, 100, "x"));
}

TEST_F(ServiceLoginTest, RoomListAndServerRecords) {
  IDsManager* ds = JV_CreateDsManager();
  ST_DS_CANDIDATE candidates[2];
  std::strcpy(candidates[0].szAddress, "127.0.0.1");
  candidates[0].wPort = 1;  // nothing answers there
  std::strcpy(candidates[1].szAddress, "127.0.0.1");
  candidates[1].wPort = service->Port();
  int chosen = -1;
  ASSERT_NE(0, ds->SelectServer(candidates, 2, &chosen));
  EXPECT_EQ(1, chosen);

  int count = 0;
  DWORD value = 0;
  const ST_CONF_ROOM* rooms = nullptr;
  const BYTE* shortRooms = nullptr;
  int port = service->Port();
  // An account sees the rooms it is admitted to.
  ASSERT_EQ(0, ds->GetConfRooms("127.0.0.1", port, 0, "owner", Md5("owner-pw").c_str(), CS_LOGIN_ACCOUNT,
                                &count, &value, &rooms, &shortRooms, 0));
  std::vector<DWORD> ids;
  for (int i = 0; i < count; ++i) ids.push_back(DWORD{rooms[i].dwRoomID});
  EXPECT_EQ((std::vector<DWORD>{100, 300, 350, 400, 500}), ids);
  EXPECT_EQ(nullptr, shortRooms);
  EXPECT_EQ(10, rooms[0].wCapacity);
  EXPECT_EQ(1, rooms[0].byPasswordFree);
  EXPECT_EQ(0, WORD{rooms[4].wCapacity});  // a closed room shows 0 before the slash

  struct {
    int number;
    const char* password;
    int type;
    int expected;
    DWORD listed;
  } const byNumber[] = {
      {100, "", CS_LOGIN_NUMBER, 0, 100},
      {200, "", CS_LOGIN_NUMBER, 0, 200},  // listed; the client asks for the password before entering
      {200, "meet-pw", CS_LOGIN_NUMBER_PASSWORD, 0, 200},
      {200, "wrong", CS_LOGIN_NUMBER_PASSWORD, CS_ERR_BAD_PASSWORD, 0},
      {999, "", CS_LOGIN_NUMBER, CS_ERR_NO_ROOM, 0},
      {0, "", CS_LOGIN_NUMBER_5, 0, 100},  // the free trial is shown the trial room
      {0, "", CS_LOGIN_NUMBER, CS_ERR_NO_ROOM, 0},
  };
  for (const auto& c : byNumber) {
    SCOPED_TRACE(testing::Message() << c.number << " type " << c.type);
    std::string digest = *c.password ? Md5(c.password) : "";
    EXPECT_EQ(c.expected, ds->GetConfRooms("127.0.0.1", port, c.number, "nick", digest.c_str(), c.type,
                                           &count, &value, &rooms, &shortRooms, 0));
    if (c.expected == 0) {
      ASSERT_EQ(1, count);
      EXPECT_EQ(c.listed, DWORD{rooms[0].dwRoomID});
    }
  }
  EXPECT_EQ(CS_ERR_BAD_PASSWORD, ds->GetConfRooms("127.0.0.1", port, 0, "owner", Md5("nope").c_str(),
                                                  CS_LOGIN_ACCOUNT, &count, &value, &rooms, &shortRooms, 0));

  const ST_SERVER_ITEM* items = nullptr;
  ASSERT_EQ(0, ds->GetServerList("127.0.0.1", &items, &count, 100, "nick", "", 2));
  ASSERT_EQ(1, count);
  for (const char* addr : {items[0].szCsAddress, items[0].szAvAddress, items[0].szDocAddress,
                           items[0].szDoc2Address, items[0].szScreenAddress})
    EXPECT_STREQ("127.0.0.1", addr);
  EXPECT_EQ(service->Port(), items[0].wCsPort);
  EXPECT_EQ(service->Port(), items[0].wAvPort);
  EXPECT_EQ(service->Port(), items[0].wScreenPort);
  // A client skips a room's share record with channel 0: the late entrant
  // views a running share on the channel it takes from here.
  EXPECT_NE(0, items[0].nScreenChannel);
  EXPECT_EQ(CS_ERR_NO_ROOM, ds->GetServerList("127.0.0.1", &items, &count, 999, "nick", "", 2));
  JV_DestroyDsManager(ds);

  // A fresh client finds the data server this process last used.
  IDsManager* fresh = JV_CreateDsManager();
  EXPECT_EQ(0, fresh->GetServerList("127.0.0.1", &items, &count, 100, "", "", 0));
  JV_DestroyDsManager(fresh);
}

TEST_F(ServiceLoginTest, BoundRoomHandsOutATokenNotThePassword) {
  IDsManager* ds = JV_CreateDsManager();
  int count = 0;
  DWORD value = 0;
  const ST_CONF_ROOM* rooms = nullptr;
  const BYTE* shortRooms = nullptr;
  ASSERT_EQ(0, ds->GetConfRooms("127.0.0.1", service->Port(), 300, "nick", "", CS_LOGIN_NUMBER, &count,
                                &value, &rooms, &shortRooms, 0));
  ASSERT_EQ(1, count);
  ST_CONF_ROOM room = rooms[0];
  JV_DestroyDsManager(ds);
  EXPECT_EQ(1, room.byBound);
  EXPECT_EQ(300u, room.dwBoundConfID);
  EXPECT_STREQ("owner", room.szBoundName);
  EXPECT_STRNE("owner-pw", room.szBoundPassword);
  EXPECT_STRNE(Md5("owner-pw").c_str(), room.szBoundPassword);
  EXPECT_LT(std::strlen(room.szBoundPassword), 32u);  // fits the client's login buffer

  // The client logs in with the bound name and password, type 2.
  TestClient owner, nick;
  ASSERT_EQ(CS_LOGIN_OK, owner.Login(service->Port(), 300, room.szBoundName, Md5(room.szBoundPassword),
                                     CS_LOGIN_NUMBER_PASSWORD));
  EXPECT_EQ(503u, DWORD{owner.Info()->dwMyAccountID});
  ASSERT_EQ(CS_LOGIN_OK,
            nick.Login(service->Port(), 300, "nick", Md5(room.szBoundPassword), CS_LOGIN_NUMBER_PASSWORD));
  EXPECT_GT(DWORD{nick.Info()->dwMyAccountID}, 0xF0000FFFu);
}

// The bound login data of a room with a meeting password admits without that
// password, so only a listing that proved it (or an admitted account) carries it.
TEST_F(ServiceLoginTest, BoundDataOfAGuardedRoomOnlyAfterItsPassword) {
  IDsManager* ds = JV_CreateDsManager();
  const int port = service->Port();
  struct {
    const char* what;
    const char* name;
    const char* password;
    int type;
    bool bound;
  } const cases[] = {
      {"by number without the password", "nick", "", CS_LOGIN_NUMBER, false},
      {"type 5 without the password", "nick", "", CS_LOGIN_NUMBER_5, false},
      {"by number with the meeting password", "nick", "meet-pw", CS_LOGIN_NUMBER_PASSWORD, true},
      {"an admitted account", "bob", "bob-pw", CS_LOGIN_ACCOUNT, true},
  };
  std::string token;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    int count = 0;
    DWORD value = 0;
    const ST_CONF_ROOM* rooms = nullptr;
    const BYTE* shortRooms = nullptr;
    std::string digest = *c.password ? Md5(c.password) : "";
    ASSERT_EQ(0, ds->GetConfRooms("127.0.0.1", port, c.type == CS_LOGIN_ACCOUNT ? 0 : 350, c.name,
                                  digest.c_str(), c.type, &count, &value, &rooms, &shortRooms, 0));
    const ST_CONF_ROOM* room = nullptr;
    for (int i = 0; i < count; ++i)
      if (rooms[i].dwRoomID == 350u) room = &rooms[i];
    ASSERT_NE(nullptr, room);
    EXPECT_EQ(0, room->byPasswordFree);
    EXPECT_EQ(c.bound ? 1 : 0, room->byBound);
    if (c.bound) {
      token = room->szBoundPassword;
      EXPECT_FALSE(token.empty());
    } else {
      EXPECT_STREQ("", room->szBoundPassword);
      EXPECT_STREQ("", room->szBoundName);
    }
  }
  JV_DestroyDsManager(ds);
  // Unlisted, the room is entered as any guarded room: with its meeting password.
  TestClient guest, other;
  EXPECT_EQ(CS_ERR_BAD_PASSWORD, guest.Login(port, 350, "nick", "", CS_LOGIN_NUMBER));
  EXPECT_EQ(CS_LOGIN_OK, guest.Login(port, 350, "nick", Md5("meet-pw"), CS_LOGIN_NUMBER_PASSWORD));
  EXPECT_EQ(CS_LOGIN_OK, other.Login(port, 350, "nick2", Md5(token.c_str()), CS_LOGIN_NUMBER_PASSWORD));
}

}  // namespace
