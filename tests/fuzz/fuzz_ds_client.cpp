// The data library's reading of room lists and server records: any answer of
// the server is taken or refused without a fault; what is taken is whole.
#include <cstdint>
#include <cstring>

#include "FuzzCheck.h"
#include "ScriptedServer.h"
#include "components/cs/CsManager.h"
#include "components/ds/DsManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  kzfuzz::ScriptedServer server;
  server.Serve(data + 1, size - 1);
  IDsManager* ds = JV_CreateDsManager();
  if (data[0] & 1) {
    ds->SetServer("127.0.0.1", 0, 0, server.port());
    const ST_SERVER_ITEM* items = nullptr;
    int count = -1;
    if (ds->GetServerList("127.0.0.1", &items, &count, 100, "fuzz", "", 0) == 0 && count > 0) {
      FUZZ_CHECK(items != nullptr);
      volatile WORD sum = 0;
      for (int i = 0; i < count; ++i) sum = static_cast<WORD>(sum + items[i].wCsPort);  // every record is there
    }
  } else {
    int count = -1;
    DWORD value = 0;
    const ST_CONF_ROOM* rooms = nullptr;
    const BYTE* shortRooms = nullptr;
    if (ds->GetConfRooms("127.0.0.1", server.port(), 0, "fuzz", "0123456789abcdef0123456789abcdef",
                         CS_LOGIN_ACCOUNT, &count, &value, &rooms, &shortRooms, 0) == 0 &&
        count > 0) {
      FUZZ_CHECK(rooms != nullptr);
      volatile DWORD sum = 0;
      for (int i = 0; i < count; ++i) sum = sum + rooms[i].dwRoomID;  // every record is there
    }
  }
  JV_DestroyDsManager(ds);
  return 0;
}
