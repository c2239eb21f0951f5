// Participant, presenter, video, room and network events of the controller.
#include <utility>

#include "ConfFixture.h"
#include "conference/PeerCommands.h"

using namespace fakes;

namespace {

CS_MSG JoinOf(std::initializer_list<ST_USER_ITEM_DEPT> users) {
  CS_MSG m;
  m.type = CSMSG_USER_JOIN;
  m.users = users;
  return m;
}

ST_USER_ITEM_DEPT User(WORD id, const std::u16string& name, BYTE channels = 0, BYTE broadcast = 0) {
  ST_USER_ITEM_DEPT u{};
  u.wUserID = id;
  std::memcpy(u.szName, name.data(), std::min<size_t>(name.size(), 31) * 2);
  u.byChannelMask = channels;
  u.byBroadcastMask = broadcast;
  u.byChannelCount = 8;
  u.nDeptID = 3;
  return u;
}

TEST_F(ConfFixture, JoinAndLeaveUpdatePanelOrderListAndNotices) {
  Enter();
  cs.userManager.Add(40, u"ABCDEFGHIJKLMNOP");  // 16 characters
  cs.queue.Push(JoinOf({User(40, u"ABCDEFGHIJKLMNOP")}));
  Pump();
  EXPECT_TRUE(rec.Has("AddUser:40,dept=13"));
  EXPECT_TRUE(rec.Has("Cycle.PushBackUser:40"));
  EXPECT_TRUE(rec.Has("SetUserCount:5"));
  const std::string joined = (GetLangText(235) + " ABCDEFGHIJ...LMNOP(40) " + GetLangText(238)).toStdString();
  EXPECT_TRUE(rec.Has("SysMsg:" + joined)) << rec.Dump();
  // A participant the panel already lists stops after the panel.
  rec.Clear();
  cs.queue.Push(JoinOf({User(40, u"ABCDEFGHIJKLMNOP")}));
  Pump();
  EXPECT_FALSE(rec.Has("Cycle.PushBackUser"));

  // His channels 0 and 2 appear: the ordered list gets both media ids.
  CS_MSG media;
  media.type = CSMSG_USER_MEDIA;
  media.users.push_back(User(40, u"x", 0x05));
  cs.queue.Push(std::move(media));
  Pump();
  EXPECT_EQ(frame->GetUserOrderList().Snapshot(), (std::vector<WORD>{40, 42}));
  // Channel 2 goes: only 42 is closed; channel 7 is left alone.
  rec.Clear();
  CS_MSG media2;
  media2.type = CSMSG_USER_MEDIA;
  media2.users.push_back(User(40, u"x", 0x01));
  cs.queue.Push(std::move(media2));
  Pump();
  EXPECT_TRUE(rec.Has("StopMediaVideo:42,0"));
  EXPECT_FALSE(rec.Has("StopMediaVideo:40"));
  EXPECT_FALSE(rec.Has("StopMediaVideo:47"));
  EXPECT_EQ(frame->GetUserOrderList().Snapshot(), (std::vector<WORD>{40}));

  rec.Clear();
  CS_MSG leave;
  leave.type = CSMSG_USER_LEAVE;
  leave.leaves.push_back({40, 0, 13, 0, {}});
  cs.queue.Push(std::move(leave));
  Pump();
  EXPECT_EQ(frame->GetUserOrderList().GetCount(), 0);
  EXPECT_EQ(rec.Count("StopMediaVideo:4"), 8);
  EXPECT_TRUE(rec.Has("StopRecvMedia:40"));
  EXPECT_TRUE(rec.Has("RemoveUser:40,13"));
  EXPECT_TRUE(rec.Has("Cycle.RemoveUser:40"));
  EXPECT_TRUE(rec.Has("SetUserCount:4"));
  const std::string left = (GetLangText(202) + " ABCDEFGHIJ...LMNOP(40) " + GetLangText(241)).toStdString();
  EXPECT_TRUE(rec.Has("SysMsg:" + left));
}

TEST_F(ConfFixture, BroadcastBeyondTheReceiveLimitIsCancelled) {
  Enter();
  g_AppInfo.byMaxRecvVideo = 1;
  wnd.userList.broadcast.insert(kPresenter);
  CS_MSG media;
  media.type = CSMSG_USER_MEDIA;
  media.users.push_back(User(kPlain, u"p", 0x03, 0x02));
  cs.queue.Push(std::move(media));
  Pump();
  EXPECT_TRUE(rec.Has("Cs.BroadcastVideo:33,0"));
  EXPECT_FALSE(rec.Has("RecvVideoToLayout:33"));
}

TEST_F(ConfFixture, NewcomerHearsOfMyMediaShareOnlyWhenIAmPresenter) {
  Enter();
  frame->StartMediaShare();
  cs.sent.clear();
  cs.queue.Push(JoinOf({User(48, u"new")}));
  Pump();
  EXPECT_TRUE(SentWith(SUBCOMMAND_MEDIA).empty());
  frame->HandleLeadingStatus(kMe, 2, 0);
  cs.sent.clear();
  cs.queue.Push(JoinOf({User(56, u"late")}));
  Pump();
  auto sent = SentWith(SUBCOMMAND_MEDIA);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].to, 56);
  EXPECT_EQ(sent[0].data.size(), 16u);
  EXPECT_EQ(sent[0].data[0], 1);
}

// Annotation input and the disk tree's edit right follow the presenter flag
// at every lead-mode refresh, whoever the change concerns.
TEST_F(ConfFixture, LeadModeRefreshHandsThePresenterFlagToTheViewAndTheTree) {
  FakeDocManager doc(&rec);
  Enter();
  frame->CreateDocManager(&doc);
  struct Step {
    WORD user;
    BYTE newState, oldState, myLeadState;
    const char* flag;
  };
  const Step steps[] = {
      {kMe, 2, 0, 2, "1"},
      {kMe, 0, 2, 0, "0"},
      {kPresenter, 2, 0, 0, "0"},
      {kMe, 2, 0, 2, "1"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.user);
    cs.roomInfo.byMyLeadState = s.myLeadState;
    frame->GetConfManager()->RefreshRoomInfo();
    rec.Clear();
    frame->HandleLeadingStatus(s.user, s.newState, s.oldState);
    EXPECT_TRUE(rec.Has(std::string("Doc.SetOperable:") + s.flag));
    EXPECT_TRUE(rec.Has(std::string("FileList.SetEditRight:") + s.flag));
  }
}

TEST_F(ConfFixture, BecomingPresenterBroadcastsFirstCameraAndSendsLayout) {
  Enter();
  frame->SetMyMediaState(0x06, 255, 255, 255, 255, 255);  // channels 1 and 2
  wnd.layout.tiles[0]->mediaId = kPlain;
  cs.roomInfo.byMyLeadState = 2;
  CS_LEADING_STATUS lead{};
  lead.wUserID = kMe;
  lead.byNewState = 2;
  cs.queue.Push(CS_MSG::FromRecord(CSMSG_LEADING_STATUS, lead));
  Pump();
  EXPECT_EQ(frame->GetLeaderID(), kMe);
  EXPECT_TRUE(rec.Has("Cs.BroadcastVideo:9,1"));
  EXPECT_EQ(rec.Count("Cs.BroadcastVideo"), 1);
  EXPECT_TRUE(rec.Has("CloseUnbroadcastVideos"));
  EXPECT_TRUE(rec.Has("Tip:" + GetLangText(259).toStdString()));
  auto layouts = SentWith(SUBCOMMAND_SYNCWNDLAYOUT);
  ASSERT_EQ(layouts.size(), 1u);
  ST_SYNC_LAYOUT sent;
  std::memcpy(&sent, layouts[0].data.data(), 100);
  EXPECT_EQ(sent.wVideoUserID[0], kPlain);
  EXPECT_EQ(sent.mainDisplay, 2);
  // Nothing changed: nothing is sent again.
  frame->SyncWndLayout(1);
  EXPECT_EQ(SentWith(SUBCOMMAND_SYNCWNDLAYOUT).size(), 1u);

  // Losing the role while polling ran sends one last record when it differs.
  wnd.layout.cycling = 1;
  frame->SyncCur().wVideoUserID[1] = kAdmin;
  cs.roomInfo.byMyLeadState = 0;
  lead.byNewState = 0;
  lead.byOldState = 2;
  cs.queue.Push(CS_MSG::FromRecord(CSMSG_LEADING_STATUS, lead));
  Pump();
  EXPECT_EQ(SentWith(SUBCOMMAND_SYNCWNDLAYOUT).size(), 2u);
  EXPECT_EQ(frame->GetLeaderID(), 0);
  EXPECT_TRUE(rec.Has("StopScreenShare"));
  EXPECT_TRUE(rec.Has("Cycle.StopCycle:0"));
}

TEST_F(ConfFixture, RoleChangeForMeInMonitoringPostsLeaveCommandOnce) {
  Enter();
  g_AppInfo.bMeetMonitor = 1;
  CS_USER_RIGHT right{};
  right.wUserID = kMe;
  right.byRole = 1;
  cs.queue.Push(CS_MSG::FromRecord(CSMSG_USER_RIGHT, right));
  Pump();
  g_AppInfo.bMeetMonitor = 0;
  EXPECT_EQ(rec.Count("PostCommand:1051"), 1);
  EXPECT_TRUE(rec.Has("Tip:" + GetLangText(376).toStdString()));
  EXPECT_TRUE(rec.Has("RefreshManageMenu"));
  rec.Clear();
  right.byRole = 5;
  cs.queue.Push(CS_MSG::FromRecord(CSMSG_USER_RIGHT, right));
  Pump();
  EXPECT_TRUE(rec.Has("Tip:" + GetLangText(373).toStdString()));
  EXPECT_TRUE(frame->IsAdmin());
}

// The library marks a role event that repeats the role (the answer to a
// refused administrator password): nothing is told. Without the role a kept
// password is dropped (it no longer admits); with it the kept one stays.
TEST_F(ConfFixture, ARoleAnswerThatChangesNothingTellsNothing) {
  Enter();
  auto push = [&](WORD user, BYTE role, std::uintptr_t value) {
    if (user == kMe) cs.roomInfo.byMyRole = role;  // as the library does before queueing
    CS_USER_RIGHT right{};
    right.wUserID = user;
    right.byRole = role;
    CS_MSG m = CS_MSG::FromRecord(CSMSG_USER_RIGHT, right);
    m.value = value;
    cs.queue.Push(std::move(m));
    Pump();
  };
  frame->KeepChairPassword("kept");
  rec.Clear();
  push(kMe, 1, CS_RIGHT_UNCHANGED);
  EXPECT_FALSE(rec.Has("SysMsg:")) << rec.Dump();
  EXPECT_FALSE(rec.Has("Tip:")) << rec.Dump();
  EXPECT_FALSE(rec.Has("SetUserRole")) << rec.Dump();
  EXPECT_FALSE(frame->HasChairPassword());
  // A real change is told as ever.
  push(kMe, 0, 0);
  EXPECT_TRUE(rec.Has("Tip:" + GetLangText(373).toStdString()));
  EXPECT_TRUE(rec.Has("SysMsg:" + (GetLangText(202) + " Me(8) " + GetLangText(271)).toStdString()))
      << rec.Dump();
  frame->KeepChairPassword("kept");
  rec.Clear();
  push(kMe, 0, CS_RIGHT_UNCHANGED);
  EXPECT_TRUE(rec.calls.empty()) << rec.Dump();
  EXPECT_TRUE(frame->HasChairPassword());
  EXPECT_TRUE(frame->IsAdmin());
  // About another participant: nothing either.
  push(kPlain, 1, CS_RIGHT_UNCHANGED);
  EXPECT_TRUE(rec.calls.empty()) << rec.Dump();
}

TEST_F(ConfFixture, VideoChannelAnswersAndBroadcasts) {
  Enter();
  struct Case {
    WORD error;
    UINT textC;
  } errors[] = {{0x100C, 169}, {0x100E, 172}, {0x1010, 175}, {0x2000, 0}};
  for (const Case& c : errors) {
    rec.Clear();
    frame->OnVideoChannel(kPlain + 1, c.error, 5);
    std::string expect = (GetLangText(160) + " Plain(33) " + GetLangText(166)).toStdString();
    if (c.textC != 0) expect += ":" + GetLangText(c.textC).toStdString();
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"SysMsg:" + expect}));
  }
  // A participant the library does not know gets no notice.
  rec.Clear();
  frame->OnVideoChannel(201, 0x100E, 5);
  frame->HandleBroadcastVideo(201, 0x100C, 1, 0);
  EXPECT_TRUE(rec.calls.empty()) << rec.Dump();
  rec.Clear();
  frame->OnVideoChannel(kPlain + 1, 0, 77);
  EXPECT_TRUE(rec.Has("MediaVideoRecv:33,77"));
  // Channel 7 broadcast adds the media tab once and marks the share state.
  frame->HandleBroadcastVideo(kPlain + 7, 0, 1, 3);
  frame->HandleBroadcastVideo(kPlain + 7, 0, 1, 3);
  EXPECT_EQ(rec.Count("AddDocItem:"), 1);
  EXPECT_EQ(frame->GetMediaShareState(), 2);
  // In monitoring a broadcast of channel 0..6 touches no tile.
  g_AppInfo.bMeetMonitor = 1;
  rec.Clear();
  frame->HandleBroadcastVideo(kPlain + 2, 0, 1, 3);
  frame->HandleBroadcastVideo(kPlain + 2, 0, 0, 3);
  g_AppInfo.bMeetMonitor = 0;
  EXPECT_FALSE(rec.Has("MediaVideoRecv"));
  EXPECT_FALSE(rec.Has("RemoveAndCompact"));
  EXPECT_TRUE(rec.Has("SetUserVideoBroadcast:34,1"));
}

TEST_F(ConfFixture, SpeakingEventsForMeAndOthers) {
  Enter();
  frame->OnUserAudioStatus(kMe, 2, 1, 0);
  EXPECT_TRUE(rec.Has("EnableAudioSend:1"));
  EXPECT_TRUE(rec.Has("Tip:" + GetLangText(190).toStdString()));
  rec.Clear();
  wnd.statusBar.pttTag = 1;  // push-to-talk held: the microphone stays open
  frame->OnUserAudioStatus(kMe, 0, 2, 0);
  EXPECT_FALSE(rec.Has("EnableAudioSend"));
  EXPECT_TRUE(rec.Has("Tip:" + GetLangText(196).toStdString()));
  rec.Clear();
  // A speaker in another voice group is not heard.
  cs.userManager.users[kPlain]->privateData.dwGroupID = 5;
  cs.userManager.users[kPlain]->privateData.byTalking = 1;
  frame->OnUserAudioStatus(kPlain, 2, 0, 0);
  EXPECT_TRUE(rec.Has("StopRecvMedia:32"));
  EXPECT_TRUE(rec.Has("SetUserSpeakState:32,2"));
}

TEST_F(ConfFixture, RoomPrivateDataEvents) {
  Enter();
  auto send = [&](WORD offset, std::vector<BYTE> data) {
    CS_ROOM_PRIVATEDATA_HEAD head{};
    head.wOffset = offset;
    head.wLength = static_cast<WORD>(data.size());
    if (offset + data.size() <= ROOM_PRIVATEDATA_SIZE)
      std::memcpy(cs.roomInfo.roomPrivate + offset, data.data(), data.size());
    cs.queue.Push(CS_MSG::FromRecord(CSMSG_ROOM_PRIVATEDATA, head, data.data(), data.size()));
    Pump();
  };
  send(13, {0});
  EXPECT_TRUE(rec.Has("ApplyNotice:,1"));
  rec.Clear();
  send(13, {5});  // one byte, not a clear
  EXPECT_FALSE(rec.Has("ApplyNotice"));
  std::vector<BYTE> full(242, 'b');
  full[0] = 241;
  send(13, full);
  EXPECT_EQ(wnd.houselamp.last, QString(241, 'b'));
  // A length byte larger than what arrived reads only what arrived.
  send(13, {200, 'h', 'i'});
  EXPECT_EQ(wnd.houselamp.last, "hi");

  cs.config.byRecordFlags = 0x04;  // the server records
  WORD wait = 0;
  frame->LoginCS(1234, &wait, 0);
  struct Case {
    BYTE state;
    std::string text;
    std::string indicator;
  } cases[] = {
      {0x01, GetLangText(2791).toStdString(), "ShowRecordIndicator:5"},
      {0x06, (GetLangText(2797) + "," + GetLangText(2806)).toStdString(), "ShowRecordIndicator:0"},
      {0x00, GetLangText(2794).toStdString(), "ShowRecordIndicator:0"},
  };
  for (const Case& c : cases) {
    rec.Clear();
    send(274, {c.state});
    EXPECT_TRUE(rec.Has("Tip:" + c.text)) << int(c.state) << rec.Dump();
    EXPECT_TRUE(rec.Has(c.indicator)) << int(c.state);
  }
  rec.Clear();
  send(272, {0});
  EXPECT_TRUE(rec.Has("UpdateSpeakButton"));
  EXPECT_FALSE(rec.Has("OnPushToTalkEnd"));
  wnd.statusBar.pttTag = 1;
  send(272, {0});
  EXPECT_TRUE(rec.Has("OnPushToTalkEnd"));
}

TEST_F(ConfFixture, PasswordRecordAndRoomStateResults) {
  Enter();
  struct Case {
    int result;
    UINT text;
  } cases[] = {{0, 1966}, {0x1022, 1972}, {0x1024, 1963}, {4131, 1975}};
  for (const Case& c : cases) {
    rec.Clear();
    frame->OnPasswordResult(c.result);
    EXPECT_TRUE(rec.Has("PopMsg:" + GetLangText(1).toStdString() + "|" + GetLangText(c.text).toStdString()));
  }
  rec.Clear();
  frame->OnRecordResult(0);
  EXPECT_TRUE(rec.calls.empty());
  frame->OnRecordResult(2);
  EXPECT_TRUE(rec.Has("SysMsg:" + (GetLangText(2797) + "," + GetLangText(2803)).toStdString()));
  frame->OnRoomState(0);
  EXPECT_TRUE(rec.Has("SysMsg:" + GetLangText(148).toStdString()));
}

TEST_F(ConfFixture, KickedClosesOnlyAfterTheBoxHasGone) {
  Enter();
  cs.queue.Push(CS_MSG::FromValue(CSMSG_KICKED, 0));
  Pump();
  EXPECT_EQ(wnd.boxes.size(), 1u);
  EXPECT_EQ(wnd.boxes[0].countdown, 5);
  EXPECT_EQ(wnd.closes, 0);
  EXPECT_EQ(frame->IsExit(), 0);
  wnd.CloseBox();
  EXPECT_EQ(wnd.closes, 1);
  EXPECT_EQ(frame->IsExit(), 1);
}

TEST_F(ConfFixture, MeetingSoundPayloads) {
  Enter();
  struct Case {
    std::vector<BYTE> payload;
    std::string expect;
  } cases[] = {
      {{'0'}, "PlayBroadcast:0"}, {{'1'}, "PlayIntervalMusic:0"},
      {{'2'}, "PlayApplause:0"},  {{'3'}, "PlayCheer:0"},
      {{}, "StopSound:0"},
  };
  for (const Case& c : cases) {
    rec.Clear();
    frame->OnMeetingSound(c.payload.empty() ? reinterpret_cast<const BYTE*>("") : c.payload.data(),
                          static_cast<WORD>(c.payload.size()));
    EXPECT_EQ(rec.calls, (std::vector<std::string>{c.expect}));
  }
  rec.Clear();
  frame->OnMeetingSound(reinterpret_cast<const BYTE*>("9"), 1);
  frame->OnMeetingSound(reinterpret_cast<const BYTE*>("12"), 2);
  EXPECT_TRUE(rec.calls.empty());
}

TEST_F(ConfFixture, MediaShareStateMachine) {
  Enter();
  EXPECT_EQ(frame->StartMediaShare(), 1);
  EXPECT_EQ(frame->StartMediaShare(), 0);
  EXPECT_EQ(SentWith(SUBCOMMAND_MEDIA).size(), 1u);
  EXPECT_EQ(cs.roomInfo.roomPrivate[12], 1);
  // A stop from outside while I share stops mine, which tells everybody.
  wnd.onStopMediaPlay = [&] { frame->StopMediaShare(); };
  ST_SUB_MEDIA stop{};
  cs.userManager.users[kPresenter]->byLeadState = 2;
  Transmit(kPresenter, SUBCOMMAND_MEDIA, &stop, sizeof(stop));
  EXPECT_EQ(frame->GetMediaShareState(), 0);
  auto sent = SentWith(SUBCOMMAND_MEDIA);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].data, std::vector<BYTE>(16, 0));
  EXPECT_EQ(cs.roomInfo.roomPrivate[12], 0);
  // A stop while nothing is shown changes nothing.
  rec.Clear();
  Transmit(kPresenter, SUBCOMMAND_MEDIA, &stop, sizeof(stop));
  EXPECT_FALSE(rec.Has("Wnd.StopMediaPlay"));
  ST_SUB_MEDIA start{};
  start.byState = 1;
  Transmit(kPresenter, SUBCOMMAND_MEDIA, &start, sizeof(start));
  EXPECT_EQ(frame->GetMediaShareState(), 2);
  EXPECT_TRUE(rec.Has("AddDocItem:"));
  // Stopping someone else's share stops only the local receiver.
  cs.sent.clear();
  frame->StopMediaShare();
  EXPECT_TRUE(SentWith(SUBCOMMAND_MEDIA).empty());
  EXPECT_TRUE(rec.Has("StopMediaRecv"));
}

TEST_F(ConfFixture, NetworkMessages) {
  Enter(false);
  // Media server: fail, fail, succeed, fail, fail: no reset.
  for (LPARAM v : {0, 0, 1, 0, 0}) frame->OnNetMsg(NETMSG_CONNECTED_MEDIASERVER, v);
  EXPECT_EQ(frame->GetMediaFailCount(), 2);
  EXPECT_EQ(rec.Count("SysMsg:" + GetLangText(295).toStdString()), 4);
  EXPECT_TRUE(rec.Has("SysMsg:IP:127.0.0.1"));
  // First stream notice, even a failure: set-up once.
  rec.Clear();
  frame->OnNetMsg(NETMSG_CONNECTED_STREAMSERVER, 0);
  EXPECT_TRUE(rec.Has("SysMsg:" + GetLangText(301).toStdString()));
  EXPECT_TRUE(rec.Has("Wnd.SetTimer:8,15000"));
  EXPECT_TRUE(rec.Has("SendMediaState:1,1,1,0,1,0"));
  EXPECT_EQ(rec.Count("AddUserReceivers"), 4);
  rec.Clear();
  frame->OnNetMsg(NETMSG_CONNECTED_STREAMSERVER, 1);
  EXPECT_EQ(rec.calls, (std::vector<std::string>{"SysMsg:" + GetLangText(298).toStdString()}));
  // Every media channel (camera, shared media) connects and reports on its
  // own: the same success from the others says nothing more, a failure does.
  rec.Clear();
  for (LPARAM v : {1, 1}) frame->OnNetMsg(NETMSG_CONNECTED_STREAMSERVER, v);
  for (LPARAM v : {1, 1, 1}) frame->OnNetMsg(NETMSG_CONNECTED_MEDIASERVER, v);
  EXPECT_EQ(rec.calls,
            (std::vector<std::string>{"SysMsg:" + GetLangText(292).toStdString(), "SysMsg:IP:127.0.0.1"}));
  rec.Clear();
  for (LPARAM v : {0, 1}) frame->OnNetMsg(NETMSG_CONNECTED_STREAMSERVER, v);
  EXPECT_EQ(rec.calls, (std::vector<std::string>{"SysMsg:" + GetLangText(301).toStdString(),
                                                 "SysMsg:" + GetLangText(298).toStdString()}));
  struct Case {
    WPARAM code;
    LPARAM value;
    std::string expect;  // empty: nothing shown
  } cases[] = {
      {NETMSG_MEDIA_NOTICE5, 1, (GetLangText(310) + GetLangText(304)).toStdString()},
      {NETMSG_MEDIA_NOTICE2, 0, (GetLangText(313) + GetLangText(307)).toStdString()},
      {NETMSG_MEDIA_NOTICE6, 1, (GetLangText(316) + GetLangText(304)).toStdString()},
      {NETMSG_MEDIA_NOTICE4, 1, (GetLangText(319) + GetLangText(304)).toStdString()},
      {NETMSG_WB_FILELIST, 1, GetLangText(277).toStdString()},
      {NETMSG_WB_FILELIST, 5, GetLangText(289).toStdString()},
      {NETMSG_WB_FILELIST, 0, ""},
      {NETMSG_WB_FILELIST, 6, ""},
      {NETMSG_WB_MSGRESULt, 3, GetLangText(328).toStdString()},
      {NETMSG_WB_MSGRESULt, 6, GetLangText(328).toStdString()},
      {NETMSG_WB_MSGRESULt, 4, GetLangText(340).toStdString()},
      {NETMSG_MEDIA_NOTICE7, 5, ""},
      {NETMSG_SCREEN_SENDREQ, 0, ""},
      {0x9999, 1, ""},
  };
  for (const Case& c : cases) {
    rec.Clear();
    frame->OnNetMsg(c.code, c.value);
    if (c.expect.empty()) {
      EXPECT_TRUE(rec.calls.empty()) << std::hex << c.code;
    } else {
      EXPECT_EQ(rec.calls, (std::vector<std::string>{"SysMsg:" + c.expect})) << std::hex << c.code;
    }
  }
}

TEST_F(ConfFixture, ComponentCallbacksOnlyPost) {
  Enter();
  frame->OnMediaNotice7(0x12345);
  frame->OnMediaNotice2(7, 1);
  frame->OnDocNotify(3, 1, 0);
  frame->OnDocNotify(1, 9, 4);
  EXPECT_TRUE(rec.calls.empty());  // nothing happens on the caller's thread
  ProcessPosted();
  EXPECT_TRUE(rec.Has("SysMsg:" + (GetLangText(313) + GetLangText(304)).toStdString()));
  EXPECT_TRUE(rec.Has("FileList.ShowDlg"));
  EXPECT_TRUE(rec.Has("SetPageInfo:0,4"));  // type 1 ignores the kind
  rec.Clear();
  frame->OnDocMessage(7, "m", 1);
  frame->OnDocMessage(3, "m", 1);
  EXPECT_EQ(rec.calls, (std::vector<std::string>{"PushDocMsg:7,1", "PushDocMsg:3,0"}));
  rec.Clear();
  wnd.minimized = true;
  cs.roomInfo.byMyLeadState = 2;
  frame->GetConfManager()->RefreshRoomInfo();
  frame->UpdateDocToolBox(true);
  EXPECT_TRUE(rec.calls.empty());
}

}  // namespace

namespace {

TEST_F(ConfFixture, DataServerLoginContinuesFromATimer) {
  FakeDocManager doc(&rec);
  cs.config.byEntryFlags = 0x0A;  // raise my hand, broadcast my first camera
  cs.roomInfo.dwMyAccountID = 0xF0000FFF;
  ST_SERVER_ITEM item{};
  std::strcpy(item.szAvAddress, "127.0.0.1");
  frame->SetServerInfo(&item);
  Enter();
  frame->CreateDocManager(&doc);
  EXPECT_EQ(doc.handler, static_cast<IJVDataHandleMsg*>(frame.get()));
  EXPECT_EQ(wnd.fileList.resultHandler, static_cast<IFileListMsgResult*>(frame.get()));
  frame->KillTimer(TIMER_LOGIN_DATASERVER);
  rec.Clear();
  media.cameras = 0;
  frame->LoginDataServer();
  EXPECT_TRUE(rec.Has("ConnectMediaServer:8,127.0.0.1"));
  EXPECT_TRUE(rec.Has("SysMsg:" + FormatLangText(442, {"127.0.0.1"}).toStdString()));
  EXPECT_FALSE(rec.Has("Doc.Login"));  // not before the pause, and not blocking
  ASSERT_TRUE(PumpUntil([&] { return rec.Has("Doc.Login"); }));
  EXPECT_TRUE(g_bAccountUser);
  EXPECT_TRUE(rec.Has("SetMyAccountID:" + N(0xF0000FFF - 0x100000000LL)));
  EXPECT_TRUE(rec.Has("Cs.ApplySpeak:1"));
  EXPECT_FALSE(rec.Has("Cs.BroadcastVideo"));  // no camera
  // With a camera and an account id above the registered range.
  cs.roomInfo.dwMyAccountID = 0xF0001000;
  frame->GetConfManager()->RefreshRoomInfo();
  media.cameras = 1;
  rec.Clear();
  frame->LoginDataServer();
  ASSERT_TRUE(PumpUntil([&] { return rec.Has("Doc.Login"); }));
  EXPECT_FALSE(g_bAccountUser);
  EXPECT_TRUE(rec.Has("Cs.BroadcastVideo:8,1"));
}

}  // namespace

namespace {

TEST_F(ConfFixture, LeavingPartnerEndsATwoMemberVoiceGroupOnly) {
  Enter();
  for (WORD id : {kMe, kPlain}) cs.userManager.users[id]->privateData.dwGroupID = 7;
  frame->GetConfManager()->RefreshMyItems();
  frame->OnUserLeave(kPlain, 3, 0);
  EXPECT_EQ(cs.userManager.users[kMe]->privateData.dwGroupID, 0u);
  EXPECT_EQ(cs.userManager.users[kMe]->privateData.dwPrevGroupID, 7u);
  EXPECT_EQ(SentWith(SUBCOMMAND_VOICEGROUPUPDATE).size(), 1u);
  // In a group of three my membership stays.
  for (WORD id : {kMe, kAdmin, kPresenter}) cs.userManager.users[id]->privateData.dwGroupID = 9;
  frame->OnUserLeave(kAdmin, 3, 0);
  EXPECT_EQ(cs.userManager.users[kMe]->privateData.dwGroupID, 9u);
}

TEST_F(ConfFixture, PresenterLosingTheRoleStopsHisMediaFileAndFullVideo) {
  Enter();
  frame->HandleLeadingStatus(kPresenter, 2, 0);
  EXPECT_EQ(frame->GetLeaderID(), kPresenter);
  frame->HandleBroadcastVideo(kPresenter + 7, 0, 1, 3);  // his media file is shown
  frame->SyncCur().wFullVideoID = kPresenter;
  rec.Clear();
  frame->HandleLeadingStatus(kPresenter, 0, 2);
  EXPECT_TRUE(rec.Has("Wnd.StopMediaPlay"));
  EXPECT_TRUE(rec.Has("ShowFullVideo:0,0"));
  EXPECT_EQ(frame->GetLeaderID(), 0);
  EXPECT_EQ(frame->SyncCur().wFullVideoID, 0);
}

TEST_F(ConfFixture, SpeakingInsideMyVoiceGroup) {
  Enter();
  for (WORD id : {kMe, kPlain}) cs.userManager.users[id]->privateData.dwGroupID = 4;
  frame->GetConfManager()->RefreshMyItems();
  frame->OnUserAudioStatus(kPlain, 2, 0, 0);
  EXPECT_TRUE(rec.Has("RecvMedia:32"));
  EXPECT_TRUE(rec.Has("SysMsg:" + (GetLangText(202) + " Plain(32) " + GetLangText(2176)).toStdString()));
  rec.Clear();
  frame->OnUserAudioStatus(kMe, 0, 2, 0);
  EXPECT_TRUE(rec.Has("EnableAudioSend:0"));
  EXPECT_EQ(cs.userManager.users[kMe]->privateData.bySpeakBeforeGroup, 2);
  EXPECT_TRUE(rec.Has("RefreshSpeakButtons:0"));
}

}  // namespace

// A presenter's data layout outlives a lost connection: kept at the loss with
// its whiteboards, it comes back at the document server's login notice once
// he presents again. Views the room kept come back by themselves; a room that
// lost them all gets the whiteboards again (blank); with nothing to show the
// video layout the loss left stays, and so it does for one no longer presenter.
TEST_F(ConfFixture, ThePresentersDataLayoutComesBackWithTheDocumentsTheRoomHasAgain) {
  struct Case {
    const char* what;
    int whiteboards;  // open at the loss
    int openViews;    // open in the room at the new login
    bool presenterAgain;
    int newBoards;     // whiteboards opened again
    BYTE productType;  // the layout type afterwards
  } cases[] = {
      {"the service lost the whiteboard", 1, 0, true, 1, 1},
      {"the service kept the views", 1, 2, true, 0, 1},
      {"a document of the disk, lost", 0, 0, true, 0, 0},
      {"somebody else presents now", 1, 0, false, 0, 0},
  };
  bool first = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!std::exchange(first, false)) {
      TearDown();
      SetUp();
    }
    FakeDocManager doc(&rec);
    doc.whiteboards = c.whiteboards;
    Enter();
    frame->CreateDocManager(&doc);
    CS_LEADING_STATUS lead{};
    lead.wUserID = kMe;
    lead.byNewState = 2;
    cs.roomInfo.byMyLeadState = 2;
    cs.queue.Push(CS_MSG::FromRecord(CSMSG_LEADING_STATUS, lead));
    Pump();
    ASSERT_TRUE(frame->IsLeader());
    frame->SyncCur().productType = 1;
    frame->SyncCur().mainDisplay = 4;
    frame->SyncCur().bySubMode = 1;
    frame->KeepDataLayoutAtLoss();
    frame->SyncCur().productType = 0;  // the window closes the data area
    frame->SyncCur().mainDisplay = 2;
    frame->OnConnectLost();
    cs.roomInfo.byMyLeadState = 0;  // a restarted service knows no presenter
    ASSERT_EQ(frame->ReLoginCS(), 0);
    frame->OnReconnectOK();
    // The role asked for again is given back, or not.
    if (c.presenterAgain) {
      cs.roomInfo.byMyLeadState = 2;
      cs.queue.Push(CS_MSG::FromRecord(CSMSG_LEADING_STATUS, lead));
      Pump();
    }
    ASSERT_EQ(frame->IsLeader(), c.presenterAgain);
    rec.Clear();
    frame->OnDocEvent(6, c.openViews, 0);
    EXPECT_EQ(rec.Count("Doc.NewWhiteboard"), c.newBoards);
    EXPECT_EQ(frame->SyncCur().productType, c.productType);
    if (c.productType != 0) {
      EXPECT_EQ(frame->SyncCur().mainDisplay, 4);
      EXPECT_TRUE(rec.Has("RecalcLayout"));
    }
    // Only the first login after the loss brings it back.
    rec.Clear();
    frame->OnDocEvent(6, 0, 0);
    EXPECT_EQ(rec.Count("Doc.NewWhiteboard"), 0);
    frame->CreateDocManager(nullptr);
  }
}
