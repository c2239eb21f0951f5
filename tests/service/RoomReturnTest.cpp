// A room whose members' connections all drop at once, the service running
// on: it waits for their return with the document shown as it was; nobody
// back in time, or the last member leaving, starts it afresh.
#include "RawDocs.h"
#include "components/ds/DsManager.h"

using namespace kztest;

namespace {

// The room's participants as the room list counts them.
int Online(WORD port, DWORD room) {
  IDsManager* ds = JV_CreateDsManager();
  int count = 0;
  DWORD value = 0;
  const ST_CONF_ROOM* rooms = nullptr;
  const BYTE* shortRooms = nullptr;
  const int rc = ds->GetConfRooms("127.0.0.1", port, room, "probe", "", CS_LOGIN_NUMBER, &count, &value,
                                  &rooms, &shortRooms, 0);
  const int online = rc == 0 && count == 1 ? rooms[0].wOnline : -1;
  JV_DestroyDsManager(ds);
  return online;
}

bool WaitUntil(const std::function<bool()>& pred) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace

// The presenter shows page 3 of a PDF with a stroke on it and is the room's
// last member. What a participant entering afterwards finds.
TEST(ServiceRoomReturnTest, ALostRoomKeepsItsDocumentForAReturnALeftOneDoesNot) {
  enum class End { Lost, Left };
  struct Case {
    const char* name;
    End end;
    int keptSeconds;
    bool kept;  // the document comes back as it was
  };
  const Case cases[] = {
      {"every connection lost, back in time", End::Lost, 60, true},
      {"every connection lost, nobody back in time", End::Lost, 1, false},
      {"the last member leaves", End::Left, 60, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto service =
        StartService([&](CServiceConfig& config) { config.limits.roomKeptSeconds = c.keptSeconds; });
    const WORD port = service->Port();
    DWORD view = 0;
    {
      RawGuest presenter(port, 100, "presenter");
      ASSERT_TRUE(presenter.In());
      ASSERT_TRUE(presenter.TakeLead());
      RawDocConn doc(port, presenter);
      ASSERT_TRUE(doc.loggedIn);
      doc.Read();
      Upload(doc, DocId{}, PdfOfPages(4), "four.pdf");
      ASSERT_TRUE(doc.WaitUntil([&] { return !doc.ready.empty(); }, 120000));
      CFrameWriter open(C_DOC_OPEN);
      WriteId(open, doc.ready.front());
      open.U8(0);
      ASSERT_TRUE(doc.Send(open.Finish()));
      ASSERT_TRUE(doc.WaitUntil([&] { return doc.views.size() == 1; }));
      view = doc.views.front();
      CFrameWriter state(C_DOC_STATE);
      state.U32(view).U16(3).U8(0);
      ASSERT_TRUE(doc.Send(state.Finish()));
      ASSERT_TRUE(doc.Send(StrokeFrame(view, 3, 50)));
      ASSERT_TRUE(doc.WaitUntil([&] { return doc.pages[view] == 3 && doc.strokesAdded == 1; }));
      if (c.end == End::Left) {
        CFrameWriter leave(C_LEAVE);
        ASSERT_TRUE(presenter.main.Write(leave.Finish()));
      }
      // Lost: both connections close here without a word.
    }
    ASSERT_TRUE(WaitUntil([&] { return Online(port, 100) == 0; }));
    // The strokes are let go when the room starts afresh, not at the next entry.
    if (c.kept)
      EXPECT_GT(service->GetFigures().strokeBytes, 0u);
    else
      EXPECT_TRUE(WaitUntil([&] { return service->GetFigures().strokeBytes == 0; }));

    RawGuest back(port, 100, "presenter");
    ASSERT_TRUE(back.In());
    RawDocConn doc(port, back);
    ASSERT_TRUE(doc.loggedIn);
    doc.Read();
    if (c.kept) {
      const bool back = doc.WaitUntil([&] {
        return doc.views == std::vector<DWORD>{view} && doc.pages[view] == 3 && doc.active == view &&
               doc.strokesAdded == 1;
      });
      std::lock_guard lock(doc.mu);
      EXPECT_TRUE(back) << doc.views.size() << " views, page " << doc.pages[view] << ", " << doc.strokesAdded
                        << " strokes";
    } else {
      // An empty catch-up: a whiteboard opened now is the first thing it gets.
      CFrameWriter board(C_DOC_WHITEBOARD);
      board.Str("board", MAX_DOC_NAME);
      ASSERT_TRUE(back.TakeLead());
      ASSERT_TRUE(doc.Send(board.Finish()));
      ASSERT_TRUE(doc.WaitUntil([&] { return !doc.views.empty(); }));
      std::lock_guard lock(doc.mu);
      EXPECT_EQ(1u, doc.views.size());
      EXPECT_NE(view, doc.views.front());
      EXPECT_EQ(0, doc.strokesAdded);
    }
    service->Stop();
  }
}
