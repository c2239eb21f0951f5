// The conference library's reading of server frames: any byte stream from the
// server (login answer, version answer, events) is taken or refused without a
// fault, and the connection's loss is reported last.
#include <chrono>
#include <cstdint>
#include <cstring>

#include "FuzzCheck.h"
#include "ScriptedServer.h"
#include "components/cs/CsManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  kzfuzz::ScriptedServer server;
  // The first byte chooses the request the answer is read for.
  server.Serve(data + 1, size - 1);
  ICsManager* cs = JV_CreateCsManager();
  if (data[0] & 1) {
    GUID guid{};
    char version[12], md5[33], url[260];
    const ST_UPDATE_SERVER* servers = nullptr;
    int n = cs->Connect(guid, "127.0.0.1", server.port(), "1.0", version, md5, url, &servers);
    if (n > 0) FUZZ_CHECK(servers != nullptr);
    if (n >= 0) FUZZ_CHECK(std::memchr(version, 0, sizeof version) && std::memchr(url, 0, sizeof url));
  } else if (cs->Login("127.0.0.1", server.port(), 100, "fuzz", "", CS_LOGIN_NUMBER) == CS_LOGIN_OK) {
    ST_ROOM_INFO info;
    cs->GetRoomInfo(&info);
    int depts = 0;
    cs->GetDeptList(&depts);
    FUZZ_CHECK(depts >= 0);
    // Events until the loss of the connection, which comes last.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool closed = false;
    while (!closed && std::chrono::steady_clock::now() < end) {
      CS_MSG m;
      while (cs->GetMsgQueue()->Pop(m)) {
        FUZZ_CHECK(!closed);
        closed = m.type == CSMSG_CLOSED;
      }
      if (!closed) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    FUZZ_CHECK(closed);
    if (IUserManager* users = cs->GetUserManager()) {
      int n = users->GetUserCount();
      FUZZ_CHECK(n >= 0);
      users->ForEachUser([&](ST_USER_ITEM_DEPT* u) {
        char16_t name[32];
        users->GetUserName(u->wUserID, name, sizeof name);
        return true;
      });
    }
  }
  cs->LeaveRoom();
  JV_DestroyCsManager(cs);
  return 0;
}
