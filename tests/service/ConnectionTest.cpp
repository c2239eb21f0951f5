// Lost connections and frames that do not parse.
#include <QProcess>
#include <QRegularExpression>
#include <cstring>

#include "RawSocket.h"
#include "ServiceTestUtil.h"

using namespace kztest;
using namespace kzproto;

namespace {

// Two logged-in clients act as witnesses while separate raw sockets send malformed bytes. Damage
// must stay within the raw socket's own connection, so the witnesses are checked at the end with
// real traffic.
TEST(ServiceConnectionTest, FramesThatDoNotParseCloseOnlyTheirConnection) {
  auto service = StartService();
  TestClient a, b;
  ASSERT_EQ(CS_LOGIN_OK, a.Login(service->Port(), 100, "a"));
  ASSERT_EQ(CS_LOGIN_OK, b.Login(service->Port(), 100, "b"));

  // The room number goes over the wire as four bytes, lowest first, so {100, 0, 0, 0} names the
  // same room 100 the two clients are in.
  const std::vector<BYTE> room100 = {100, 0, 0, 0};
  const std::vector<BYTE> goodLogin = Cat({room100, Text("raw"), Text(""), {1}});
  // Several cases turn on a count that disagrees with the bytes or the field: the text announces
  // 40 bytes but 2 follow, the user data would end at 30 + 4 = 34 of 32, and the transmit
  // announces 100 bytes and carries 2.
  struct {
    const char* what;
    std::vector<BYTE> bytes;
  } const cases[] = {
      {"length below the type", RawFrame(1, C_DS_PING, {})},
      {"length above the limit", RawFrame(static_cast<DWORD>(MAX_CLIENT_BODY + 1), C_DS_PING, {})},
      {"unknown type", Frame(0x7777, {})},
      {"a server frame type", Frame(S_EVENT, {})},
      {"type between the commands", Frame(0x0005, {})},
      {"text longer than the frame", Frame(C_LOGIN, Cat({room100, Le16(40), {'a', 'b'}}))},
      {"name longer than 63 bytes",
       Frame(C_LOGIN, Cat({room100, Text(std::string(64, 'n')), Text(""), {1}}))},
      {"NUL inside a text", Frame(C_LOGIN, Cat({room100, Text(std::string("a\0b", 3)), Text(""), {1}}))},
      {"bytes behind a whole login", Frame(C_LOGIN, Cat({goodLogin, {0}}))},
      {"login cut short", Frame(C_LOGIN, room100)},
      {"ping with a body", Frame(C_DS_PING, {1})},
      {"room data past the block",
       Frame(C_ROOM_DATA, Cat({Le16(1290), Le16(10), std::vector<BYTE>(10), {1}}))},
      {"empty room data", Frame(C_ROOM_DATA, Cat({Le16(0), Le16(0), {1}}))},
      {"user data past 32 bytes",
       Frame(C_USER_DATA, Cat({Le16(8), Le16(30), Le16(4), std::vector<BYTE>(4), {1}}))},
      {"transmit data longer than the frame",
       Frame(C_TRANSMIT, Cat({Le16(0), Le16(0x101), Le16(100), {1, 2}}))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case needs a fresh socket because the service is expected to close the one before it.
    RawSocket raw(service->Port());
    ASSERT_TRUE(raw.connected());
    ASSERT_TRUE(raw.Write(c.bytes));
    std::vector<BYTE> got;
    EXPECT_TRUE(raw.ReadUntilClosed(&got));
    // The close comes without any reply, not even an error frame.
    EXPECT_TRUE(got.empty());
  }
  // A bad frame after a good login: the participant leaves, the others stay.
  {
    RawSocket raw(service->Port());
    ASSERT_TRUE(raw.Write(Frame(C_LOGIN, goodLogin)));
    WORD type = 0;
    std::vector<BYTE> body;
    ASSERT_TRUE(raw.ReadFrame(type, body));
    EXPECT_EQ(S_LOGIN, type);
    ASSERT_TRUE(a.WaitFor(OfType(CSMSG_USER_JOIN)));
    ASSERT_TRUE(raw.Write(Frame(C_LOCK, {1, 2})));
    // What arrives before the close is not checked here: this connection is in the room, so unlike
    // the cases above it may be sent room traffic first.
    EXPECT_TRUE(raw.ReadUntilClosed());
    ASSERT_TRUE(a.WaitFor(OfType(CSMSG_USER_LEAVE)));
  }
  // The well-behaved clients never noticed.
  ASSERT_EQ(0, a.cs->Transmit(b.Id(), 0x101, "ok", 2));
  ASSERT_TRUE(b.WaitFor(TransmitWith(0x101, a.Id())));
  EXPECT_EQ(0, a.Count(OfType(CSMSG_CLOSED)) + b.Count(OfType(CSMSG_CLOSED)));
  // And a raw frame of the right form gets its answer.
  RawSocket ping(service->Port());
  // The same type with a wrong length was rejected above, and no login precedes it here, so a ping
  // is answered on a bare connection.
  ASSERT_TRUE(ping.Write(Frame(C_DS_PING, {})));
  WORD type = 0;
  std::vector<BYTE> body;
  ASSERT_TRUE(ping.ReadFrame(type, body));
  EXPECT_EQ(S_DS_PONG, type);
}

TEST(ServiceConnectionTest, ASecondLoginOnOneConnectionIsRefused) {
  auto service = StartService();
  TestClient a;
  ASSERT_EQ(CS_LOGIN_OK, a.Login(service->Port(), 100, "a"));
  RawSocket raw(service->Port());
  const std::vector<BYTE> login = Frame(C_LOGIN, Cat({{100, 0, 0, 0}, Text("raw"), Text(""), {1}}));
  // Reads one frame and returns the result code in its first four bytes. A failed read, another
  // type or a short body leaves -100, so the comparison fails instead of using an unset value.
  auto result = [&] {
    WORD type = 0;
    std::vector<BYTE> body;
    int value = -100;
    if (raw.ReadFrame(type, body) && type == S_LOGIN && body.size() >= 4) std::memcpy(&value, body.data(), 4);
    return value;
  };
  ASSERT_TRUE(raw.Write(login));
  EXPECT_EQ(CS_LOGIN_OK, result());
  ASSERT_TRUE(a.WaitFor(OfType(CSMSG_USER_JOIN)));
  // This frame parses, so it is answered with an error on the open connection rather than closed
  // like the malformed ones.
  ASSERT_TRUE(raw.Write(login));
  EXPECT_EQ(CS_ERR_PROTOCOL, result());
  // The first login stands: nobody joined twice, nobody left.
  TestClient b;
  ASSERT_EQ(CS_LOGIN_OK, b.Login(service->Port(), 100, "b"));
  ASSERT_TRUE(a.WaitFor(OfType(CSMSG_USER_JOIN)));
  // The three are a, the raw login and b; a duplicate entry would make it 4, a dropped raw login
  // 2.
  EXPECT_EQ(3, b.Users()->GetUserCount());
  EXPECT_EQ(0, a.Count(OfType(CSMSG_USER_LEAVE)));
}

TEST(ServiceConnectionTest, AReaderThatFallsFarBehindIsDroppedAlone) {
  auto service = StartService();
  TestClient a, b;
  ASSERT_EQ(CS_LOGIN_OK, a.Login(service->Port(), 100, "a"));
  ASSERT_EQ(CS_LOGIN_OK, b.Login(service->Port(), 100, "b"));
  RawSocket slow(service->Port(), 4096);
  ASSERT_TRUE(slow.Write(Frame(C_LOGIN, Cat({{100, 0, 0, 0}, Text("slow"), Text(""), {1}}))));
  WORD type = 0;
  std::vector<BYTE> body;
  ASSERT_TRUE(slow.ReadFrame(type, body));
  ASSERT_EQ(S_LOGIN, type);
  // The room info starts at byte 6 of the login answer. This size check keeps the copy of the user
  // id below from reading past the body.
  ASSERT_GE(body.size(), 6u + sizeof(ST_ROOM_INFO));
  WORD slowId = 0;
  std::memcpy(&slowId, body.data() + 6 + offsetof(ST_ROOM_INFO, wMyUserID), 2);
  ASSERT_NE(0, slowId);

  // The slow participant never reads again; a sends him far more than the service keeps queued,
  // 16 frames at a time, each batch handled by the service before the next (a's own backlog
  // would otherwise hold up everything a sends after it, on a slow machine for long).
  std::vector<BYTE> big(65535, 0x5A);
  std::optional<CS_MSG> leave;
  // The bound caps the flood at 1500 x 65535 bytes, about 94 MiB, so a service that never drops
  // the reader fails the test instead of looping forever.
  for (int i = 0; i < 1500 && !leave; ++i) {
    ASSERT_EQ(0, a.cs->Transmit(slowId, 0x101, big.data(), static_cast<WORD>(big.size())));
    if (i % 16 == 15) {
      Barrier(a, b);
      leave = a.WaitFor(OfType(CSMSG_USER_LEAVE), 0);
    }
  }
  // The last check inside the loop is at i = 1487, so a leave caused by the final 12 frames, or
  // one still on its way, is caught here.
  if (!leave) leave = a.WaitFor(OfType(CSMSG_USER_LEAVE));
  ASSERT_TRUE(leave);
  EXPECT_EQ(slowId, leave->leaves.at(0).wUserID);
  EXPECT_TRUE(slow.ReadUntilClosed());
  // The others stay connected.
  Barrier(a, b);
  Barrier(b, a);
  EXPECT_EQ(0, a.Count(OfType(CSMSG_CLOSED)) + b.Count(OfType(CSMSG_CLOSED)));
}

TEST(ServiceConnectionTest, KilledServiceProducesClosedBehindTheEarlierEvents) {
  QString bin = qEnvironmentVariable("KZ_BIN_DIR", KZ_BINARY_DIR "/bin");
  QProcess proc;
  // The service runs as its own process so that it can be killed outright. Port 0 lets the system
  // pick a free port, which must then be read from the output.
  proc.start(bin + "/meeting-service", {"--config", ConfigPath(), "--port", "0"});
  ASSERT_TRUE(proc.waitForStarted(kWaitMs));
  QByteArray out;
  while (!out.contains('\n') && proc.waitForReadyRead(kWaitMs)) out += proc.readAllStandardOutput();
  // The output may arrive in pieces, hence the loop up to the first newline. If the service exits
  // or stays silent, the match fails and prints what was received.
  auto match = QRegularExpression("listening on 127\\.0\\.0\\.1:(\\d+)").match(QString::fromUtf8(out));
  ASSERT_TRUE(match.hasMatch()) << out.toStdString();
  WORD port = static_cast<WORD>(match.captured(1).toUInt());
  ASSERT_NE(0, port);

  TestClient a, b, leaver;
  ASSERT_EQ(CS_LOGIN_OK, a.Login(port, 100, "a"));
  ASSERT_EQ(CS_LOGIN_OK, b.Login(port, 100, "b"));
  ASSERT_EQ(CS_LOGIN_OK, leaver.Login(port, 100, "leaver"));
  ASSERT_EQ(0, b.cs->Transmit(a.Id(), 0x101, "last", 4));
  // The kill must not overtake the transmit: without this barrier the service could die before
  // passing it on, and the count of 1 below would fail.
  Barrier(b, a);
  leaver.cs->LeaveRoom();
  ASSERT_TRUE(a.WaitFor(OfType(CSMSG_USER_LEAVE)));
  proc.kill();
  ASSERT_TRUE(proc.waitForFinished(kWaitMs));

  for (TestClient* t : {&a, &b}) {
    ASSERT_TRUE(t->WaitFor(OfType(CSMSG_CLOSED)));
    EXPECT_EQ(-1, t->cs->Transmit(0, 0x101, "x", 1));
  }
  // Everything queued before the loss came first; the transmit was not lost.
  EXPECT_EQ(CSMSG_CLOSED, a.history.back().type);
  EXPECT_EQ(1, a.Count(TransmitWith(0x101)));
  // Leaving on purpose is not a lost connection.
  leaver.Drain();
  // Draining first matters, since a close event still waiting in the queue would otherwise escape
  // the count.
  EXPECT_EQ(0, leaver.Count(OfType(CSMSG_CLOSED)));

  // The same client object logs in again once a service is back.
  auto service = StartService();
  ASSERT_EQ(CS_LOGIN_OK, a.Login(service->Port(), 100, "a"));
  // Only a itself is counted, so the users of the lost session must not linger in its list.
  EXPECT_EQ(1, a.Users()->GetUserCount());
  a.Drain();
  EXPECT_EQ(0, a.cs->GetMsgQueue()->Size());
}

// Here the service ends by an orderly stop instead of a kill, and the client must see the same
// event. The service object is still alive during the wait, so the event has to come from the
// stop, not from its destruction.
TEST(ServiceConnectionTest, StoppedInProcessServiceProducesClosed) {
  auto service = StartService();
  TestClient a;
  ASSERT_EQ(CS_LOGIN_OK, a.Login(service->Port(), 100, "a"));
  service->Stop();
  ASSERT_TRUE(a.WaitFor(OfType(CSMSG_CLOSED)));
}

}  // namespace
