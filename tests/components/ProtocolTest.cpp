// Frame codec, event records and the event queue of the conference library.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <thread>

#include "components/cs/CsManager.h"
#include "components/cs/CsProtocol.h"
#include "components/ds/DsManager.h"

using namespace kzproto;

namespace {

// Takes a whole frame and hands back its body alone. The first four bytes hold the length, which
// counts the two type bytes and the body but not itself, hence the check against size minus 4. The
// frame must hold at least six bytes, since the copy starts at offset 6.
std::vector<BYTE> BodyOf(std::vector<BYTE> frame) {
  DWORD len = 0;
  std::memcpy(&len, frame.data(), 4);
  EXPECT_EQ(frame.size() - 4, len);
  return std::vector<BYTE>(frame.begin() + 6, frame.end());  // after length and type
}

// Fields are read back in the order and with the text limits they were written with. Each value
// differs from the next, so a field read at the wrong place or width shows up as a mismatch.
TEST(CsFrameCodecTest, RoundTrip) {
  ST_USER_PRIVATEDATA pd;
  pd.dwGroupID = 0x01020304;
  BYTE blob[3] = {7, 8, 9};
  auto frame = CFrameWriter(C_LOGIN)
                   .U8(1)
                   .U16(0xBEEF)
                   .U32(0xCAFEBABE)
                   .I32(-5)
                   .Str("name", 63)
                   .Blob(blob, 3)
                   .Record(pd)
                   .Finish();
  // The type sits right behind the four length bytes, and BodyOf drops it, so it is checked on the
  // raw frame.
  WORD type = 0;
  std::memcpy(&type, frame.data() + 4, 2);
  EXPECT_EQ(C_LOGIN, type);
  auto body = BodyOf(frame);
  CFrameReader r(body.data(), body.size());
  EXPECT_EQ(1, r.U8());
  EXPECT_EQ(0xBEEF, r.U16());
  EXPECT_EQ(0xCAFEBABEu, r.U32());
  EXPECT_EQ(-5, r.I32());
  EXPECT_EQ("name", r.Str(63));
  WORD n = 0;
  const BYTE* p = r.Blob(n);
  // Stops the test on a wrong count, because p[2] below is valid only when three bytes came back.
  ASSERT_EQ(3, n);
  EXPECT_EQ(9, p[2]);
  ST_USER_PRIVATEDATA back;
  EXPECT_TRUE(r.Record(back));
  EXPECT_EQ(pd.dwGroupID, back.dwGroupID);
  // Done holds only when every byte has been used and no read failed.
  EXPECT_TRUE(r.Done());
  // A text longer than its limit is cut on writing.
  auto cut = BodyOf(CFrameWriter(C_LOGIN).Str(std::string(80, 'x'), 63).Finish());
  CFrameReader rc(cut.data(), cut.size());
  // The reader gives an empty text for one over its limit, so 63 here shows that the writer did
  // the cutting; all 80 characters sent through would have read as size 0.
  EXPECT_EQ(63u, rc.Str(63).size());
}

TEST(CsFrameCodecTest, ReaderNeverReadsPastTheEnd) {
  struct {
    const char* what;
    std::vector<BYTE> body;
    // Makes the one read that must fail and checks what it returned; the loop below checks the
    // state the reader is left in.
    std::function<void(CFrameReader&)> read;
  } const cases[] = {
      {"short word", {1}, [](CFrameReader& r) { EXPECT_EQ(0, r.U16()); }},
      {"short dword", {1, 2, 3}, [](CFrameReader& r) { EXPECT_EQ(0u, r.U32()); }},
      {"text longer than the body", {5, 0, 'a', 'b'}, [](CFrameReader& r) { EXPECT_EQ("", r.Str(63)); }},
      {"text longer than allowed", {3, 0, 'a', 'b', 'c'}, [](CFrameReader& r) { EXPECT_EQ("", r.Str(2)); }},
      {"text holding a NUL", {3, 0, 'a', 0, 'c'}, [](CFrameReader& r) { EXPECT_EQ("", r.Str(63)); }},
      {"blob longer than the body",
       {9, 0, 1},
       [](CFrameReader& r) {
         // Starts at 1 so that the 0 below proves a failed Blob resets the count.
         WORD n = 1;
         EXPECT_EQ(nullptr, r.Blob(n));
         EXPECT_EQ(0, n);
       }},
      {"record longer than the body",
       {1, 2, 3},
       [](CFrameReader& r) {
         ST_USER_PRIVATEDATA pd;
         // Starts at 5 so that the 0 below proves a failed Record clears the caller's structure
         // instead of leaving old values in it.
         pd.dwGroupID = 5;
         EXPECT_FALSE(r.Record(pd));
         EXPECT_EQ(0u, pd.dwGroupID);
       }},
      {"record count far beyond the body",
       {0xFF, 0xFF, 1, 2, 3, 4, 5, 6, 7, 8},
       [](CFrameReader& r) {
         // Nothing is allocated for records that are not there (65,535 x 124 bytes).
         auto users = r.Records<ST_USER_ITEM_DEPT>();
         EXPECT_TRUE(users.empty());
         EXPECT_EQ(0u, users.capacity());
       }},
      {"record count one beyond the body",
       {2, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28,
        29, 30, 31, 32, 33},
       [](CFrameReader& r) { EXPECT_EQ(0u, r.Records<ST_USER_PRIVATEDATA>().capacity()); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CFrameReader r(c.body.data(), c.body.size());
    c.read(r);
    EXPECT_FALSE(r.ok());
    EXPECT_FALSE(r.Done());
    // Once failed, it stays failed and yields zeros.
    EXPECT_EQ(0, r.U8());
  }
  // A count that fits reads every record.
  std::vector<BYTE> twoRecords = {2, 0};
  // Only the added bytes become 7; the count in the first two stays 2, so the body is exactly as
  // long as it announces.
  twoRecords.resize(2 + 2 * sizeof(ST_USER_PRIVATEDATA), 7);
  CFrameReader records(twoRecords.data(), twoRecords.size());
  EXPECT_EQ(2u, records.Records<ST_USER_PRIVATEDATA>().size());
  EXPECT_TRUE(records.Done());
  // Unread bytes: ok, but not done.
  BYTE two[2] = {1, 2};
  CFrameReader r(two, 2);
  r.U8();
  EXPECT_TRUE(r.ok());
  EXPECT_FALSE(r.Done());
}

TEST(CsMsgTest, RecordPayloadsAndTail) {
  CS_TRANSMIT_HEAD head;
  head.wToUserID = 8;
  head.wFromUserID = 16;
  head.wCode = 0x101;
  head.wLength = 3;
  BYTE data[3] = {1, 2, 3};
  CS_MSG m = CS_MSG::FromRecord(CSMSG_TRANSMIT, head, data, 3);
  // 10 bytes of event head, 8 of CS_TRANSMIT_HEAD and 3 of data make 21.
  ASSERT_EQ(21u, m.record.size());
  // The documented offsets: to at 10, from at 12, code at 14, length at 16, data at 18.
  EXPECT_EQ(8, m.record[10]);
  EXPECT_EQ(16, m.record[12]);
  EXPECT_EQ(0x01, m.record[14]);
  EXPECT_EQ(0x01, m.record[15]);
  EXPECT_EQ(3, m.record[16]);
  EXPECT_EQ(1, m.record[18]);
  CS_TRANSMIT_HEAD back;
  ASSERT_TRUE(m.ReadRecord(back));
  EXPECT_EQ(0x101, back.wCode);
  // Tail and TailSize take the size of the payload record without the event head: 21 - 10 - 8
  // leaves 3 bytes, starting at offset 18.
  EXPECT_EQ(3u, m.TailSize(sizeof(back)));
  EXPECT_EQ(3, m.Tail(sizeof(back))[2]);
  CS_BROADCAST_VIDEO tooBig;
  CS_MSG small = CS_MSG::FromRecord(CSMSG_VIDEO_CHANNEL, CS_VIDEO_CHANNEL{});
  // A record shorter than the structure asked for is refused, and a tail starting beyond the end
  // is null with size 0.
  EXPECT_FALSE(small.ReadRecord(tooBig));
  EXPECT_EQ(nullptr, small.Tail(100));
  EXPECT_EQ(0u, small.TailSize(100));
}

// One thread pushes rising numbers while this one pops, so a lost, doubled or reordered event
// breaks the count.
TEST(CsMsgTest, QueueIsFirstInFirstOutAcrossThreads) {
  CCsMsgQueue queue;
  CS_MSG m;
  EXPECT_FALSE(queue.Pop(m));
  constexpr int kCount = 20000;
  std::thread producer([&] {
    for (int i = 0; i < kCount; ++i)
      queue.Push(CS_MSG::FromValue(CSMSG_SERVER_NOTICE, static_cast<std::uintptr_t>(i)));
  });
  int expected = 0;
  while (expected < kCount) {
    // Pop does not wait: false only means the queue is empty just now, so the loop tries again
    // without advancing the expected number.
    if (queue.Pop(m)) {
      ASSERT_EQ(static_cast<std::uintptr_t>(expected), m.value);
      ++expected;
    }
  }
  producer.join();
  EXPECT_EQ(0u, queue.Size());
  queue.Push(CS_MSG::FromValue(CSMSG_CLOSED, 0));
  queue.Clear();
  EXPECT_FALSE(queue.Pop(m));
}

TEST(CsManagerTest, BeforeLoginEverythingIsEmptyAndNothingIsSent) {
  ICsManager* cs = JV_CreateCsManager();
  ASSERT_NE(nullptr, cs);
  ASSERT_NE(nullptr, cs->GetUserManager());
  ASSERT_NE(nullptr, cs->GetMsgQueue());
  EXPECT_EQ(0, cs->GetUserManager()->GetUserCount());
  EXPECT_EQ(nullptr, cs->GetUserManager()->GetUserItem(8));
  EXPECT_EQ(nullptr, cs->GetUserManager()->GetUserPrivateData(8));
  // There are no users to visit, so the callback's false plays no part and the walk reports 1.
  EXPECT_EQ(1, cs->GetUserManager()->ForEachUser([](ST_USER_ITEM_DEPT*) { return false; }));
  ST_ROOM_INFO info;
  // A value other than 0, so that the check below shows GetRoomInfo overwrites the structure even
  // without a room.
  info.nRoomID = 77;
  cs->GetRoomInfo(&info);
  EXPECT_EQ(0, info.nRoomID);
  // Starts at -1 to show that the count is set to 0 along with the null list.
  int count = -1;
  EXPECT_EQ(nullptr, cs->GetDeptList(&count));
  EXPECT_EQ(0, count);
  EXPECT_EQ(-1, cs->Transmit(0, 0x101, "x", 1));
  EXPECT_EQ(-1, cs->ApplySpeak(1));
  std::vector<ST_ROLLCALL_MEMBER> members;
  EXPECT_EQ(-1, cs->QueryConfMembers(u"", u"", 0, members));
  cs->LeaveRoom();  // harmless when not logged in
  // Neither the refused calls nor LeaveRoom may leave an event behind for the program to handle.
  EXPECT_EQ(0u, cs->GetMsgQueue()->Size());
  JV_DestroyCsManager(cs);
}

TEST(CsManagerTest, NothingListeningIsAConnectError) {
  ICsManager* cs = JV_CreateCsManager();
  EXPECT_EQ(CS_ERR_CONNECT, cs->Login("127.0.0.1", 1, 100, "x", "", CS_LOGIN_NUMBER));
  // A null address ends in the same error code as a refused connection.
  EXPECT_EQ(CS_ERR_CONNECT, cs->Login(nullptr, 1, 100, "x", "", CS_LOGIN_NUMBER));
  EXPECT_EQ(0u, cs->GetMsgQueue()->Size());  // no CLOSED without a session
  JV_DestroyCsManager(cs);

  IDsManager* ds = JV_CreateDsManager();
  ST_DS_CANDIDATE none;
  std::strcpy(none.szAddress, "127.0.0.1");
  none.wPort = 1;
  int chosen = -1;
  // The one candidate does not answer, so the result is 0 and the chosen index stays -1; an empty
  // list below ends the same way.
  EXPECT_EQ(0, ds->SelectServer(&none, 1, &chosen));
  EXPECT_EQ(-1, chosen);
  EXPECT_EQ(0, ds->SelectServer(nullptr, 0, &chosen));
  JV_DestroyDsManager(ds);
}

}  // namespace
