// Pure parts of the conference core: the ordered user list and the two
// translations of the layout record.
#include <gtest/gtest.h>

#include "conference/SyncLayout.h"
#include "conference/UserOrderList.h"

namespace {

// Relinking differs for a node at the head, one already at the tail and an id not yet listed, so
// each is touched once. Touching 5 in 5, 7, 9 gives 7, 9, 5.
TEST(UserOrderList, TouchMovesToTheEndAndAppendsNewIds) {
  CUserOrderList list;
  for (WORD id : {5, 7, 9}) list.Touch(id);
  list.Touch(5);
  EXPECT_EQ(list.Snapshot(), (std::vector<WORD>{7, 9, 5}));
  list.Touch(5);  // already last
  EXPECT_EQ(list.Snapshot(), (std::vector<WORD>{7, 9, 5}));
  EXPECT_EQ(list.GetCount(), 3);
  // Remove returns 0 for an id that is not listed and 1 when a node was taken out, here the head.
  EXPECT_EQ(list.Remove(42), 0);
  EXPECT_EQ(list.Remove(7), 1);
  EXPECT_EQ(list.Snapshot(), (std::vector<WORD>{9, 5}));
  list.Touch(9);  // the head moves to the end
  EXPECT_EQ(list.Snapshot(), (std::vector<WORD>{5, 9}));
  list.Clear();
  EXPECT_EQ(list.GetCount(), 0);
  // Clearing an empty list must work too.
  list.Clear();
  EXPECT_EQ(list.GetCount(), 0);
}

// start counts nodes whether flagged or not; n limits the ids added. In 4, 6, 8, 10 with 6
// flagged, start 1 and n 2 pass over 4, skip 6 and give 8, 10. Start 1 with n 0 lands on the
// flagged 6, adds nothing and stops, whereas start 0 with n 0 still adds 4.
TEST(UserOrderList, GetUnflaggedSkipsFlaggedAndEarlierNodes) {
  struct Case {
    int start, n;
    std::vector<WORD> expected;
  } cases[] = {
      {1, 2, {8, 10}}, {0, 2, {4, 8}},      {0, 0, {4}},  // the stop test follows the first node
      {1, 0, {}},      {0, 10, {4, 8, 10}},
  };
  CUserOrderList list;
  for (WORD id : {4, 6, 8, 10}) list.Touch(id);
  // Every case below relies on 6 being flagged, so the test stops here if it is not found.
  ASSERT_NE(list.SetFlag(6, 1), nullptr);
  EXPECT_EQ(list.SetFlag(99, 1), nullptr);
  for (const Case& c : cases) {
    std::vector<WORD> out;
    list.GetUnflagged(out, c.start, c.n);
    EXPECT_EQ(out, c.expected) << "start " << c.start << " n " << c.n;
  }
  std::vector<WORD> kept{1};
  list.GetUnflagged(kept, 0, 1);
  EXPECT_EQ(kept, (std::vector<WORD>{1, 4}));  // not cleared first
}

// MoveAfter puts its first node right behind its second: 1 behind 3 turns 1, 2, 3, 4 into 2, 3, 1,
// 4. A null node is refused with 0.
TEST(UserOrderList, MoveAfterKeepsLinksConsistent) {
  CUserOrderList list;
  for (WORD id : {1, 2, 3, 4}) list.Touch(id);
  EXPECT_EQ(list.MoveAfter(nullptr, list.GetTail()), 0);
  EXPECT_EQ(list.MoveAfter(list.FindNode(1), list.FindNode(3)), 1);
  EXPECT_EQ(list.Snapshot(), (std::vector<WORD>{2, 3, 1, 4}));
  // Repeating the move must not link the node to itself.
  EXPECT_EQ(list.MoveAfter(list.FindNode(1), list.FindNode(3)), 1);  // already there
  EXPECT_EQ(list.Snapshot(), (std::vector<WORD>{2, 3, 1, 4}));
  ASSERT_EQ(list.GetTail()->wUserID, 4);
  // The backward links are checked as well: the tail now follows 1, and the new head has nothing
  // before it.
  EXPECT_EQ(list.GetTail()->pPrev->wUserID, 1);
  EXPECT_EQ(list.FindNode(2)->pPrev, nullptr);
}

ST_SYNC_LAYOUT Rec(BYTE product, BYTE mode, BYTE display) {
  ST_SYNC_LAYOUT r;
  kz::conf::ResetSyncLayout(r);
  r.productType = product;
  r.winmode = mode;
  r.mainDisplay = display;
  return r;
}

// For product 1 the display picks the wire code: 8 gives 0 and 4 gives 7. Product 0 goes out with
// display 2 even when it held 4. Several modes share a code, 8 and 9 both becoming 13, so the way
// back cannot restore every mode.
TEST(SyncLayout, LocalToWireTable) {
  struct Case {
    BYTE product, mode, display, wireMode, wireDisplay;
  } cases[] = {
      {1, 5, 8, 0, 8},  {1, 5, 4, 7, 4},  {2, 3, 8, 2, 8},  {2, 3, 16, 2, 4}, {0, 1, 4, 0, 2},
      {0, 2, 2, 16, 2}, {0, 3, 2, 1, 2},  {0, 4, 2, 8, 2},  {0, 5, 2, 9, 2},  {0, 6, 2, 3, 2},
      {0, 7, 2, 5, 2},  {0, 8, 2, 13, 2}, {0, 9, 2, 13, 2}, {0, 0, 2, 5, 2},
  };
  for (const Case& c : cases) {
    ST_SYNC_LAYOUT r = Rec(c.product, c.mode, c.display);
    r.wVideoUserID[3] = 77;
    // Source and target are the same record, so the translation must not overwrite a field it
    // still has to read.
    kz::conf::LayoutToSyncRecord(&r, &r);
    EXPECT_EQ(r.winmode, c.wireMode) << int(c.product) << "/" << int(c.mode);
    EXPECT_EQ(r.mainDisplay, c.wireDisplay) << int(c.product) << "/" << int(c.mode);
    EXPECT_EQ(r.productType, c.product);
    EXPECT_EQ(r.wVideoUserID[3], 77);
  }
}

// The wire record's product is not relied on; it is worked out from mode and display. Wire code 0
// with display 2 gives product 0 and mode 1, but with display 8 it gives product 1, mode 0 and
// submode 1.
TEST(SyncLayout, WireToLocalTable) {
  struct Case {
    BYTE mode, display, product, localMode, subMode, localDisplay;
  } cases[] = {
      {0, 2, 0, 1, 0, 2}, {0, 8, 1, 0, 1, 8},  {0, 4, 1, 0, 1, 4}, {7, 16, 1, 7, 1, 16},
      {2, 2, 0, 3, 0, 2}, {2, 8, 2, 2, 0, 8},  {1, 2, 0, 3, 0, 2}, {8, 2, 0, 4, 0, 2},
      {9, 2, 0, 5, 0, 2}, {16, 2, 0, 2, 0, 2}, {3, 2, 0, 8, 0, 2}, {13, 4, 0, 8, 0, 2},
  };
  for (const Case& c : cases) {
    // Product 9 is in none of the expected results, so a product left unset would show.
    ST_SYNC_LAYOUT r = Rec(9, c.mode, c.display);
    kz::conf::SyncRecordToLayout(&r, &r);
    EXPECT_EQ(r.productType, c.product) << int(c.mode) << "/" << int(c.display);
    EXPECT_EQ(r.winmode, c.localMode) << int(c.mode) << "/" << int(c.display);
    EXPECT_EQ(r.bySubMode, c.subMode) << int(c.mode) << "/" << int(c.display);
    EXPECT_EQ(r.mainDisplay, c.localDisplay) << int(c.mode) << "/" << int(c.display);
  }
  // Layout mode 6 goes out as 3 and comes back as 8.
  ST_SYNC_LAYOUT r = Rec(0, 6, 2);
  kz::conf::LayoutToSyncRecord(&r, &r);
  kz::conf::SyncRecordToLayout(&r, &r);
  EXPECT_EQ(r.winmode, 8);
  kz::conf::LayoutToSyncRecord(nullptr, &r);  // nothing happens
}

TEST(SyncLayout, ReaderWantsExactlyOneRecord) {
  // One byte larger than a record, so that the call claiming 101 bytes stays inside the buffer.
  char buf[101] = {};
  ST_SYNC_LAYOUT out;
  EXPECT_TRUE(kz::conf::ReadSyncLayout(buf, 100, out));
  EXPECT_FALSE(kz::conf::ReadSyncLayout(buf, 99, out));
  EXPECT_FALSE(kz::conf::ReadSyncLayout(buf, 101, out));
  EXPECT_FALSE(kz::conf::ReadSyncLayout(nullptr, 100, out));
}

}  // namespace
