// Login through the conference library object and the pump's dispatch of each
// conference-server message type.
#include "Common/MD5.h"
#include "ConfFixture.h"
#include "conference/PeerCommands.h"

using namespace fakes;

namespace {

// No LoginCS has run in this test, so each getter has to answer a neutral value of its own instead
// of reading room or user records that a login would supply.
TEST_F(ConfFixture, AccessorsAnswerZeroBeforeLogin) {
  XConfManager* conf = frame->GetConfManager();
  EXPECT_EQ(conf->GetRoomID(), 0);
  EXPECT_STREQ(conf->GetRoomName(), "");
  EXPECT_EQ(conf->GetMyUserID(), 0);
  EXPECT_FALSE(conf->IsLeader());
  EXPECT_FALSE(conf->IsServerRecordMode());
  EXPECT_EQ(conf->GetUserCount(), 0);
  EXPECT_EQ(frame->RecvCSData(), -1);  // no queue yet
}

TEST_F(ConfFixture, LoginSendsGbkSafeNameAndDigestOfTheWholePassword) {
  // 32 two-byte characters (64 bytes) must lose a whole character, not half.
  const QString longName(32, QChar(0x4E2D));
  // Forty characters, more than the 32 digits of an MD5 string, so cutting the password to a
  // digest-sized field before hashing would change the result compared below.
  const QString longPassword = QString("p").repeated(40);
  frame->SetLoginInfo(longName, longPassword, 2);
  // Starts at 1 so that the check for 0 proves that LoginCS writes the wait time even when the
  // login succeeds.
  WORD wait = 1;
  ASSERT_EQ(frame->LoginCS(1234, &wait, 0), 0);
  EXPECT_EQ(wait, 0);
  // 31 whole characters of two bytes each. An odd count would mean that the last character had
  // been split.
  EXPECT_EQ(cs.lastName.size(), 62u);
  EXPECT_EQ(cs.lastDigest, GetMD5String(longPassword.toLatin1().constData()));
  EXPECT_EQ(cs.lastLoginType, 2);
  EXPECT_EQ(frame->GetMyUserID(), kMe);
  EXPECT_EQ(frame->GetRoomID(), 1234);
  EXPECT_TRUE(frame->GetConfManager()->IsLoggedIn());

  // The fourth argument turns hashing off. The 32 characters must arrive unchanged, because a
  // second hash would give a different digest.
  frame->SetLoginInfo("x", "0123456789abcdef0123456789abcdef", 0, true);
  ASSERT_EQ(frame->LoginCS(1234, &wait, 0), 0);
  EXPECT_EQ(cs.lastDigest, "0123456789abcdef0123456789abcdef");  // already a digest
}

// The steps share one fake server and change one setting at a time, so their order matters. The
// two checks for an empty digest hold only while no earlier step has got as far as sending a
// login.
TEST_F(ConfFixture, LoginResults) {
  WORD wait = 0;
  std::strcpy(g_AppInfo.szProtocolVersion, "1.0");
  cs.serverVersion = "2.0";
  EXPECT_EQ(frame->LoginCS(1234, &wait, 0), -4);  // update offered, no login
  EXPECT_TRUE(cs.lastDigest.empty());
  cs.serverVersion = "1.0";
  cs.connectResult = -2;
  EXPECT_EQ(frame->LoginCS(1234, &wait, 0), -2);
  EXPECT_TRUE(cs.lastDigest.empty());
  // The connect result is still -2 here. Only the third argument differs from the call before, and
  // it lets the login go on to success.
  EXPECT_EQ(frame->LoginCS(1234, &wait, 1), 0);  // reconnecting logs in anyway
  cs.connectResult = 3;
  cs.loginResult = CS_LOGIN_WAIT;
  EXPECT_EQ(frame->LoginCS(1234, &wait, 0), CS_LOGIN_WAIT);
  EXPECT_EQ(wait, 75);
  cs.loginResult = CS_ERR_LOCKED;
  EXPECT_EQ(frame->LoginCS(1234, &wait, 0), CS_ERR_LOCKED);
  // The 75 from the call before must not survive a result that isn't a wait.
  EXPECT_EQ(wait, 0);
  cs.loginResult = 0;
  // The server accepts this login, but without my entry in the user list the object can't work, so
  // success turns into -1.
  cs.userManager.users.erase(kMe);
  EXPECT_EQ(frame->LoginCS(1234, &wait, 0), -1);  // own record missing
  // g_AppInfo is global and outlives the fixture, so the version is emptied again for later tests.
  g_AppInfo.szProtocolVersion[0] = 0;
}

TEST(LoginResultText, EveryResultHasItsText) {
  struct Case {
    int result;
    // The last two codes, 0x1234 and -7, have no text of their own and share the fallback 1819.
    UINT text;
  } cases[] = {{-4, 1945},     {-1, 1864},    {-2, 1831},     {0x8001, 1789}, {0x8007, 1801}, {0x8015, 1804},
               {0x8013, 1951}, {0x1036, 970}, {0x100A, 1948}, {0x8017, 2608}, {0x1234, 1819}, {-7, 1819}};
  for (const Case& c : cases) {
    EXPECT_EQ(XConfManager::LoginResultText(c.result, 0), GetLangText(c.text)) << std::hex << c.result;
    // Guards against an empty pass: if an id were missing from the language table, both sides of
    // the comparison above would be the same "Not found".
    EXPECT_NE(GetLangText(c.text), "Not found") << c.text;
  }
  EXPECT_TRUE(XConfManager::LoginResultText(0, 0).isEmpty());
  // The wait is split into minutes and seconds: 125 / 60 = 2, with 5 left over.
  EXPECT_EQ(XConfManager::LoginResultText(CS_LOGIN_WAIT, 125), FormatLangText(3130, {"2", "5"}));
}

TEST_F(ConfFixture, APollingObjectRegisteredAfterTheLoginGetsTheRoom) {
  // The meeting window, which makes the polling object, comes after the login.
  frame->SetVideoCycle(nullptr);
  WORD wait = 0;
  ASSERT_EQ(frame->LoginCS(1234, &wait, 0), 0);
  EXPECT_FALSE(rec.Has("Cycle."));
  frame->SetVideoCycle(&cycle);
  // Registering late must replay what the login would have handed over: the user manager, the
  // interval and the users. Each is counted as exactly one, so a repeated replay fails too.
  EXPECT_EQ(rec.Count("Cycle.SetUserManager"), 1);
  EXPECT_EQ(rec.Count("Cycle.SetCycleInterval:" + std::to_string(g_AppInfo.nCycleInterval * 1000)), 1);
  for (WORD user : {kMe, kPresenter, kAdmin, kPlain})
    EXPECT_EQ(rec.Count("Cycle.PushBackUser:" + std::to_string(user)), 1) << user;
  // Given back at the window's end: the stand-in takes the calls again.
  rec.Clear();
  frame->SetVideoCycle(nullptr);
  // GetVideoCycle still returns something callable after the null registration, so callers need no
  // null check, and the detached object must see nothing of the call.
  frame->GetVideoCycle()->PushBackUser(kPlain);
  EXPECT_FALSE(rec.Has("Cycle."));
}

TEST_F(ConfFixture, LoginWritesRoomDefaultsOnlyWhenAlone) {
  cs.config.byRecordFlags = 0x03;  // public chat, recording allowed
  cs.config.byShareFlags = 0x80;   // private chat
  cs.config.byEntryFlags = 0x01;   // interjection
  WORD wait = 0;
  ASSERT_EQ(frame->LoginCS(1234, &wait, 0), 0);
  // Four users are in the room on this first login, so defaults written now would overwrite
  // settings already in use there.
  EXPECT_FALSE(rec.Has("Cs.SetRoomPrivateData:271"));
  // Removes everyone but me, which makes the next login that of a user alone in the room.
  for (WORD id : {kPresenter, kAdmin, kPlain}) cs.userManager.users.erase(id);
  rec.Clear();
  ASSERT_EQ(frame->LoginCS(1234, &wait, 0), 0);
  EXPECT_TRUE(rec.Has("Cs.SetRoomPrivateData:270,1,1"));
  EXPECT_EQ(cs.roomInfo.roomPrivate[270], 1);
  EXPECT_EQ(cs.roomInfo.roomPrivate[271], 3);
  EXPECT_EQ(cs.roomInfo.roomPrivate[272], 1);
  EXPECT_EQ(g_nMaxSpeakers, 4);
}

TEST_F(ConfFixture, LoginClearsTheScreenRecordOnlyWhenItNamesMe) {
  WORD wait = 0;
  const WORD other = kPresenter;
  // The record's first two bytes hold a user id. They are copied as raw bytes because roomPrivate
  // is a byte array.
  std::memcpy(cs.roomInfo.roomPrivate, &other, 2);
  ASSERT_EQ(frame->LoginCS(1234, &wait, 0), 0);
  EXPECT_FALSE(rec.Has("Cs.SetRoomPrivateData:0,6,0"));
  std::memcpy(cs.roomInfo.roomPrivate, &kMe, 2);
  ASSERT_EQ(frame->LoginCS(1234, &wait, 0), 0);
  // Offset 0, length 6: the whole record is cleared, not just the two bytes of the id.
  EXPECT_TRUE(rec.Has("Cs.SetRoomPrivateData:0,6,0"));
}

TEST_F(ConfFixture, StartWorkRegistersAndRunsThePumpFromItsTimer) {
  WORD wait = 0;
  ASSERT_EQ(frame->LoginCS(1234, &wait, 0), 0);
  frame->StartWork();
  // The frame registers itself twice, with the conference library and with its user manager.
  EXPECT_EQ(cs.handler, frame.get());
  EXPECT_EQ(cs.userManager.handler, frame.get());
  EXPECT_TRUE(rec.Has("SetRoomTitle:Room,1234"));
  EXPECT_TRUE(rec.Has("LoadUserList"));
  EXPECT_TRUE(frame->IsTimerActive(TIMER_RECV_DATA));
  cs.queue.Push(CS_MSG::FromValue(CSMSG_SERVER_NOTICE, 1));
  ASSERT_TRUE(PumpUntil([&] { return cs.queue.Size() == 0; }));
  EXPECT_TRUE(rec.Has("SysMsg:" + GetLangText(1891).toStdString()));
  // The data-server login follows 100 ms after the start, the rest a second later.
  ASSERT_TRUE(PumpUntil([&] { return rec.Has("ConnectMediaServer:8"); }));
  frame->StopWork();
  EXPECT_FALSE(frame->IsTimerActive(TIMER_RECV_DATA));
  EXPECT_TRUE(rec.Has("Cs.LeaveRoom"));
  // Leaving the room takes the queue away, so the pump answers as it did before the login.
  EXPECT_EQ(frame->RecvCSData(), -1);
}

// After its first turn the pump runs only when the queue wakes it: no timer
// keeps waking the GUI thread in a quiet meeting, and events still arrive.
TEST_F(ConfFixture, AfterItsFirstTurnOnlyArrivingEventsRunThePump) {
  Enter();
  // Waits until the start timer is gone. Otherwise the timer could fetch the notices below and the
  // test would not show that the queue itself wakes the pump.
  ASSERT_TRUE(PumpUntil([&] { return !frame->IsTimerActive(TIMER_RECV_DATA); }));
  // The second round shows that a wake-up can happen again after one has been handled.
  for (int notice : {1, 2}) {
    SCOPED_TRACE(notice);
    rec.Clear();
    cs.queue.Push(CS_MSG::FromValue(CSMSG_SERVER_NOTICE, notice));
    ASSERT_TRUE(PumpUntil([&] { return cs.queue.Size() == 0; }));
    EXPECT_TRUE(rec.Has("SysMsg:")) << "the event was handled";
    EXPECT_FALSE(frame->IsTimerActive(TIMER_RECV_DATA)) << "no timer polls the queue";
  }
  // After StopWork a wake-up runs nothing.
  frame->StopWork();
  cs.queue.Push(CS_MSG::FromValue(CSMSG_SERVER_NOTICE, 1));
  // The condition must stay unmet for the full 300 ms, so PumpUntil gives up and returns false.
  EXPECT_FALSE(PumpUntil([&] { return cs.queue.Size() == 0; }, 300));
}

TEST_F(ConfFixture, PumpDispatchesEveryMessageType) {
  Enter();
  struct Case {
    CS_MSG msg;
    std::string expect;
  };
  CS_VIDEO_CHANNEL video{};
  // A media id is the owner's user id plus a channel number: 32 + 1 = 33 here, and 34 for the
  // broadcast below.
  video.wMediaID = kPlain + 1;
  // A nonzero error makes the pump report text 160 instead of showing a picture.
  video.wError = 0x100E;
  CS_LEADING_STATUS lead{};
  lead.wUserID = kPlain;
  lead.byNewState = 1;
  CS_USER_RIGHT right{};
  right.wUserID = kPlain;
  right.byRole = 0;
  CS_BROADCAST_VIDEO bc{};
  bc.wMediaID = kPlain + 2;
  bc.byOn = 1;
  bc.nStream = 9;
  CS_USER_AUDIO audio{};
  audio.wUserID = kPlain;
  audio.byNewState = 2;
  CS_ROOM_PRIVATEDATA_HEAD room{};
  room.wOffset = 271;
  room.wLength = 1;
  const BYTE rights = 3;
  CS_MSG join;
  join.type = CSMSG_USER_JOIN;
  ST_USER_ITEM_DEPT newcomer{};
  newcomer.wUserID = 40;
  join.users.push_back(newcomer);
  CS_MSG media;
  media.type = CSMSG_USER_MEDIA;
  ST_USER_ITEM_DEPT changed{};
  changed.wUserID = kPlain;
  changed.byChannelMask = 1;
  media.users.push_back(changed);
  CS_MSG leave;
  leave.type = CSMSG_USER_LEAVE;
  leave.leaves.push_back({kPlain, 0, 3, 0, {}});
  // The leave message has to come last, because it removes the user whom many of the earlier cases
  // refer to.
  std::vector<Case> cases = {
      {CS_MSG::FromValue(CSMSG_SERVER_NOTICE, 2), "SysMsg:" + GetLangText(217).toStdString()},
      {CS_MSG::FromValue(CSMSG_KICKED, 1),
       "PopMsg:" + GetLangText(1).toStdString() + "|" + GetLangText(3100).toStdString() + "|5"},
      {CS_MSG::FromRecord(CSMSG_VIDEO_CHANNEL, video), "SysMsg:" + GetLangText(160).toStdString()},
      {CS_MSG::FromRecord(CSMSG_ROOM_PRIVATEDATA, room, &rights, 1), "UpdateChatTargets"},
      {CS_MSG::FromValue(CSMSG_PASSWORD_RESULT, 0),
       "PopMsg:" + GetLangText(1).toStdString() + "|" + GetLangText(1966).toStdString()},
      {CS_MSG::FromValue(CSMSG_RECORD_RESULT, 9), "SysMsg:" + GetLangText(2797).toStdString()},
      {media, "UpdateUser:32"},
      {join, "AddUser:40"},
      {CS_MSG::FromRecord(CSMSG_LEADING_STATUS, lead), "SetUserLeading:32,1"},
      {CS_MSG::FromRecord(CSMSG_USER_RIGHT, right), "SetUserRole:32,0"},
      {CS_MSG::FromValue(CSMSG_ROOM_STATE, 1), "ShowBar:1"},
      {CS_MSG::FromRecord(CSMSG_BROADCAST_VIDEO, bc), "MediaVideoRecv:34,9"},
      {CS_MSG::FromRecord(CSMSG_USER_AUDIO, audio), "SetUserSpeakState:32,2"},
      {CS_MSG::FromValue(CSMSG_CONF_MODE, 1), "FileList.UpdateLeaderState"},
      {leave, "RemoveUser:32"},
  };
  for (Case& c : cases) {
    // Cleared for each case so that a trace left by an earlier message can't satisfy this one.
    rec.Clear();
    // Read before the push, since the message is moved into the queue and must not be relied on
    // afterwards.
    const int type = c.msg.type;
    cs.queue.Push(std::move(c.msg));
    Pump();
    EXPECT_TRUE(rec.Has(c.expect)) << std::hex << type << "\n" << rec.Dump();
  }
  EXPECT_EQ(g_nConfMode, 1);
  EXPECT_FALSE(cs.userManager.users.count(kPlain));  // forgotten after his leave
  // The mode message changed a global, which is put back for later tests.
  g_nConfMode = 0;
}

TEST_F(ConfFixture, PumpStopsAtClosedAndSkipsUnknownAndShortRecords) {
  Enter();
  // 0 means that nothing is left to do for now, while -1 means that there is no connection to read
  // from.
  EXPECT_EQ(frame->RecvCSData(), 0);           // empty queue
  cs.queue.Push(CS_MSG::FromValue(0x777, 5));  // unknown type
  CS_MSG shortRecord;
  shortRecord.type = CSMSG_LEADING_STATUS;
  // Two bytes can't hold the WORD user id and the state byte of a leading record, so the pump must
  // drop it rather than read past its end.
  shortRecord.record = {1, 2};
  cs.queue.Push(std::move(shortRecord));
  cs.queue.Push(CS_MSG::FromValue(CSMSG_SERVER_NOTICE, 1));
  cs.queue.Push(CS_MSG::FromValue(CSMSG_CLOSED, 0));
  cs.queue.Push(CS_MSG::FromValue(CSMSG_SERVER_NOTICE, 2));
  // One call works through several messages: it passes over the unknown and the short one, shows
  // the notice, and ends at the close.
  EXPECT_EQ(frame->RecvCSData(), -1);
  EXPECT_EQ(rec.Count("SysMsg:" + GetLangText(1891).toStdString()), 1);
  EXPECT_FALSE(rec.Has("SetUserLeading"));
  EXPECT_EQ(cs.queue.Size(), 1u);  // behind the close, still queued
}

TEST_F(ConfFixture, PumpLooksAtItsQueueAgainAfterEveryMessage) {
  Enter();
  wnd.chat.onSysMsg = [&] { frame->LogoutCS(); };  // a handler that leaves the room
  cs.queue.Push(CS_MSG::FromValue(CSMSG_SERVER_NOTICE, 1));
  cs.queue.Push(CS_MSG::FromValue(CSMSG_SERVER_NOTICE, 2));
  // The handler logs out in the middle of the loop. The pump must notice this before it fetches
  // the second notice, which therefore stays queued, and the next call answers -1.
  EXPECT_EQ(frame->RecvCSData(), 0);
  EXPECT_EQ(cs.queue.Size(), 1u);
  EXPECT_EQ(frame->RecvCSData(), -1);
}

TEST_F(ConfFixture, LostConnectionStopsThePumpAndHandsOverToTheWindow) {
  // Set before entering, so that the login takes it over and the later IsLeader check has a state
  // to lose.
  cs.roomInfo.byMyLeadState = 2;
  Enter();
  ASSERT_TRUE(frame->IsTimerActive(TIMER_RECV_DATA));
  cs.queue.Push(CS_MSG::FromValue(CSMSG_CLOSED, 0));
  ASSERT_TRUE(PumpUntil([&] { return rec.Has("OnConnectionLost"); }));
  EXPECT_FALSE(frame->IsTimerActive(TIMER_RECV_DATA));
  EXPECT_FALSE(frame->IsLeader());
  EXPECT_EQ(frame->IsReconnecting(), 1);
  EXPECT_EQ(frame->IsStreamReady(), 0);
  // A lost connection starts reconnecting and leaves the window open.
  EXPECT_EQ(wnd.closes, 0);
}

TEST_F(ConfFixture, ShowMediaInWindowRefusesMyChannelSeven) {
  Enter();
  FakeTile tile(&rec, 99);
  // 8 + 7 = 15 is my own channel 7. The call must return before it touches the polling list.
  frame->ShowMediaInWnd(kMe + 7, 0, 123, &tile);
  EXPECT_FALSE(rec.Has("Cycle.RemoveMediaID"));
  // Creates the list entry first, because the FindNode results below are dereferenced without a
  // null check.
  frame->GetUserOrderList().Touch(kPlain + 1);
  frame->ShowMediaInWnd(kPlain + 1, 0, 123, &tile);
  EXPECT_TRUE(rec.Has("Cycle.RemoveMediaID:33"));
  EXPECT_EQ(frame->GetUserOrderList().FindNode(kPlain + 1)->byFlag, 1);
  // A zero third argument ends the showing and undoes both effects: the id returns to the polling
  // list and its flag drops to 0.
  frame->ShowMediaInWnd(kPlain + 1, 0, 0, &tile);
  EXPECT_TRUE(rec.Has("Cycle.PushBack:33"));
  EXPECT_EQ(frame->GetUserOrderList().FindNode(kPlain + 1)->byFlag, 0);
}

TEST_F(ConfFixture, PendingVideoMatchesAnswersToRequests) {
  Enter();
  XConfManager* conf = frame->GetConfManager();
  EXPECT_TRUE(conf->TakePendingVideo(99));  // never added
  conf->RecvVideo(kPlain + 1, 1);
  EXPECT_TRUE(rec.Has("Cs.RequestVideo:33"));
  // 0xFF leaves a byte as it is, so only the middle one changes and the entry reads 1, 7, 0.
  conf->SetPendingVideoState(kPlain + 1, 0xFF, 7, 0xFF);
  conf->AddPendingVideo(kPlain + 1);  // keeps the first entry's bytes
  std::array<BYTE, 3> state{};
  ASSERT_TRUE(conf->FindPendingVideo(kPlain + 1, &state));
  EXPECT_EQ(state, (std::array<BYTE, 3>{1, 7, 0}));
  // Closed before the answer: the answer is dropped.
  conf->RecvVideo(kPlain + 2, 1);
  frame->OnVideoChannel(kPlain + 2, 0, 0);
  rec.Clear();
  frame->OnVideoChannel(kPlain + 2, 0, 55);
  EXPECT_FALSE(rec.Has("MediaVideoRecv"));
  EXPECT_FALSE(conf->FindPendingVideo(kPlain + 2));
  // My own media id never goes to the server.
  rec.Clear();
  conf->RecvVideo(kMe + 3, 1);
  EXPECT_FALSE(rec.Has("Cs.RequestVideo"));
  // 8 + 3 = 11 belongs to me, so the picture is delivered locally at once, with no request and no
  // answer to wait for.
  EXPECT_TRUE(rec.Has("MediaVideoRecv:11,123"));
}

TEST_F(ConfFixture, BulletinIsCutAtTheFieldWithoutSplittingCharacters) {
  Enter();
  XConfManager* conf = frame->GetConfManager();
  const std::string longText(300, 'a');
  conf->SetBulletin(longText.c_str(), 1);
  // Offset 13 holds a length byte and the text follows it: 1 + 241 = 242 bytes written, so 59 of
  // the 300 characters are cut.
  EXPECT_TRUE(rec.Has("Cs.SetRoomPrivateData:13,242,1"));
  EXPECT_EQ(cs.roomInfo.roomPrivate[13], 241);
  std::string gbk(240, 'a');
  gbk += "\xD6\xD0";  // one two-byte character across the limit
  conf->SetBulletin(gbk.c_str(), 1);
  // 240 + 2 would be 242, one over the limit of 241, so both bytes of the last character go.
  EXPECT_EQ(cs.roomInfo.roomPrivate[13], 240);
  conf->SetBulletin("", 1);
  EXPECT_EQ(cs.roomInfo.roomPrivate[13], 0);
  rec.Clear();
  // Null means no change and writes nothing, unlike the empty text above, which clears the
  // bulletin.
  conf->SetBulletin(nullptr, 1);
  EXPECT_FALSE(rec.Has("Cs.SetRoomPrivateData"));
  conf->SetBulletin(longText.c_str(), 1);
  conf->RefreshRoomInfo();
  char buf[10];
  // The result is capped at the buffer size, so 10 doesn't mean that the whole text fitted.
  EXPECT_EQ(conf->GetBulletin(buf, 10), 10);
}

TEST_F(ConfFixture, SpeakRequestsRespectTheSpeakerLimit) {
  Enter();
  XConfManager* conf = frame->GetConfManager();
  cs.config.wMaxSpeakers = 1;
  g_nMaxSpeakers = 1;
  // This speaker takes the only place, so my request ends in a message box and the award to kAdmin
  // is not sent.
  cs.userManager.users[kPlain]->bySpeakState = 2;
  EXPECT_EQ(conf->ApplySpeak(), 0);
  EXPECT_TRUE(rec.Has("PopMsg:"));
  EXPECT_FALSE(rec.Has("Cs.ApplySpeak"));
  conf->AwardSpeek(kAdmin, 2);
  EXPECT_FALSE(rec.Has("Cs.AwardSpeak"));
  conf->AwardSpeek(kPlain + 3, 0);  // revoking is always sent, to the owner
  // 32 + 3 = 35 names a channel, but the server is sent the owner's id, 32.
  EXPECT_TRUE(rec.Has("Cs.AwardSpeak:32,0"));
  cs.userManager.users[kMe]->bySpeakState = 1;
  // My state was changed directly in the user manager, so the object must reread my record before
  // ApplySpeak can see the raised hand.
  conf->RefreshMyItems();
  conf->ApplySpeak();
  EXPECT_TRUE(rec.Has("Cs.ApplySpeak:0"));  // lowers my hand
  rec.Clear();
  cs.userManager.users[kPresenter]->bySpeakState = 2;
  cs.userManager.users[kAdmin]->bySpeakState = 2;
  // kPresenter and kAdmin are speaking as well but keep their places, which is why exactly two
  // revocations are expected.
  conf->StopAllSpeaking();
  EXPECT_EQ(rec.Count("Cs.AwardSpeak"), 2);  // me (hand up) and the plain speaker
  EXPECT_TRUE(rec.Has("Cs.AwardSpeak:32,0"));
  EXPECT_TRUE(rec.Has("Cs.AwardSpeak:8,0"));
}

}  // namespace
