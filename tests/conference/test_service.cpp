// The controller against the real meeting-service: login paths, controllers
// exchanging chat, layout, videos, room events and media shares through it.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <thread>

#include "Common/AppInfo.h"
#include "ConfFixture.h"
#include "Fakes.h"
#include "conference/ConfManager.h"
#include "conference/MainFrame.h"
#include "conference/PeerCommands.h"
#include "support/ServiceRoom.h"

using namespace fakes;

namespace {

using roomtest::StartService;

// One client: a controller over the real conference library with fake windows.
struct Client {
  explicit Client(WORD port) {
    frame = std::make_unique<XMainFrame>();
    frame->SetMainWindow(&wnd);
    frame->SetMediaManager(&media);
    frame->SetControllerVideo(&video);
    roomtest::UseService(*frame, port);
  }
  ~Client() {
    frame->StopWork();
    frame.reset();
  }
  int Login(int room, const QString& name, const QString& password = QString(), int type = CS_LOGIN_NUMBER,
            WORD* wait = nullptr) {
    return roomtest::Login(*frame, room, name, password, type, wait);
  }
  void Enter() { roomtest::Enter(*frame); }
  int Join(int room, const QString& name, const QString& password = QString(), int type = CS_LOGIN_NUMBER) {
    return roomtest::Join(*frame, room, name, password, type);
  }
  WORD Id() const { return frame->GetMyUserID(); }

  Recorder rec;
  FakeMainWindow wnd{&rec};
  FakeMediaManager media{&rec};
  FakeControllerVideo video{&rec};
  std::unique_ptr<XMainFrame> frame;
};

// Alice and Bob in room 100 of a running service, Bob listed on Alice's side.
class ConferenceServiceAliceAndBob : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(a.Join(100, "alice"), 0);
    ASSERT_EQ(b.Join(100, "bob"), 0);
    ASSERT_NE(a.Id(), b.Id());
    ASSERT_TRUE(PumpUntil([&] { return a.wnd.userList.listed.count(b.Id()) == 1; }));
  }

  std::unique_ptr<CMeetingService> service = StartService();
  Client a{service->Port()};
  Client b{service->Port()};
};

TEST(ConferenceService, LoginPathsAndResults) {
  auto service = StartService();
  const WORD port = service->Port();
  Client a(port);
  EXPECT_EQ(a.Login(200, "alice", "wrong"), CS_ERR_BAD_PASSWORD);
  EXPECT_EQ(a.Login(200, "alice", "meet-pw", CS_LOGIN_NUMBER_PASSWORD), 0);
  EXPECT_NE(a.Id(), 0);
  EXPECT_EQ(a.frame->GetRoomID(), 200);
  EXPECT_STREQ(a.frame->GetConfManager()->GetRoomName(), "Guarded");

  Client b(port), c(port), d(port);
  EXPECT_EQ(b.Login(400, "bob"), 0);
  WORD wait = 0;
  EXPECT_EQ(c.Login(400, "carol", QString(), CS_LOGIN_NUMBER, &wait), CS_ERR_ROOM_CLOSED);  // full
  EXPECT_EQ(wait, 0);
  EXPECT_EQ(d.Login(500, "dave"), CS_ERR_ROOM_CLOSED);

  Client e(0);  // nobody listens on port 0
  EXPECT_EQ(e.Login(100, "erin"), -1);
}

TEST_F(ConferenceServiceAliceAndBob, TwoControllersExchangeChatAndLayout) {
  // Alice's pump has seen Bob arrive (the fixture waits for it).
  const WORD aId = a.Id();
  const WORD bId = b.Id();

  // Chat from Bob to everybody reaches Alice's chat panel.
  roomtest::SendChat(*b.frame, u"hello");
  ASSERT_TRUE(PumpUntil([&] { return !a.wnd.chat.chats.empty(); }));
  EXPECT_EQ(a.wnd.chat.chats[0], "hello");
  EXPECT_TRUE(a.rec.Has("OnRecvChatMsg:0," + N(bId)));

  // Alice becomes presenter with Bob's camera in tile 0 and sends her layout.
  a.wnd.layout.tiles[0]->mediaId = bId;
  a.frame->GetConfManager()->ApplyLead();
  ASSERT_TRUE(PumpUntil([&] { return a.frame->IsLeader(); }));
  ASSERT_TRUE(PumpUntil([&] { return b.frame->GetLeaderID() == aId; }));
  ASSERT_TRUE(PumpUntil([&] { return b.frame->SyncSentWire().wVideoUserID[0] == bId; }));
  EXPECT_EQ(b.frame->SyncCur().wVideoUserID[0], bId);
  // Bob opens his own camera in the tile without asking the server.
  EXPECT_TRUE(b.rec.Has("MediaVideoRecv:" + N(bId) + ",123"));

  // A layout sent by Bob, who is not presenter, is dropped by Alice.
  ST_SYNC_LAYOUT forged;
  kz::conf::ResetSyncLayout(forged);
  forged.mainDisplay = 2;
  forged.wVideoUserID[0] = 999;
  b.frame->GetConfManager()->Transmit(0, SUBCOMMAND_SYNCWNDLAYOUT, &forged, sizeof(forged));
  // And a dismissal from him changes nothing either; a chat behind both shows
  // they have been handled.
  b.frame->GetConfManager()->Transmit(0, SUBCOMMAND_DISMISS, nullptr, 0);
  roomtest::SendChat(*b.frame, u"hello");
  ASSERT_TRUE(PumpUntil([&] { return a.wnd.chat.chats.size() == 2; }));
  EXPECT_NE(a.frame->SyncCur().wVideoUserID[0], 999);
  EXPECT_TRUE(a.wnd.boxes.empty());
  EXPECT_EQ(a.frame->IsExit(), 0);

  // Bob leaves: Alice's panel and ordered list forget him.
  b.frame->StopWork();
  ASSERT_TRUE(PumpUntil([&] { return a.wnd.userList.listed.count(bId) == 0; }));
  EXPECT_TRUE(a.rec.Has("RemoveUser:" + N(bId)));
}

// An event is handled when the library's network thread queues it, not at the
// receive timer's next turn: only posted events are delivered here (no timer
// runs), and they bring each line to Alice's chat panel.
TEST_F(ConferenceServiceAliceAndBob, ChatIsHandledWhenItIsQueuedNotAtTheTimer) {
  for (const char16_t* line : {u"first", u"second"}) {
    SCOPED_TRACE(QString::fromUtf16(line).toStdString());
    const std::size_t before = a.wnd.chat.chats.size();
    roomtest::SendChat(*b.frame, line);
    QElapsedTimer t;
    t.start();
    while (a.wnd.chat.chats.size() == before && !t.hasExpired(10000)) {
      QCoreApplication::sendPostedEvents();
      std::this_thread::yield();
    }
    ASSERT_EQ(a.wnd.chat.chats.size(), before + 1);
    EXPECT_EQ(a.wnd.chat.chats.back(), QString::fromUtf16(line));
  }
}

TEST(ConferenceService, RoomEventsReachTheOtherController) {
  auto service = StartService();
  const WORD port = service->Port();
  Client chair(port), bob(port);
  ASSERT_EQ(chair.Login(100, "chair", "chair-pw", CS_LOGIN_ACCOUNT), 0);
  ASSERT_TRUE(chair.frame->IsAdmin());
  chair.Enter();
  ASSERT_EQ(bob.Join(100, "bob"), 0);
  ASSERT_TRUE(PumpUntil([&] { return chair.wnd.userList.listed.count(bob.Id()) == 1; }));

  // The meeting mode reaches Bob and renews his document presenter mode.
  bob.rec.Clear();
  chair.frame->GetConfManager()->SetConfMode(1);
  ASSERT_TRUE(PumpUntil([&] { return bob.rec.Has("FileList.UpdateLeaderState:0"); }));
  EXPECT_EQ(g_nConfMode, 1);

  // Carol is asked to leave: a box counting down, then a posted close.
  Client carol(port);
  ASSERT_EQ(carol.Join(100, "carol"), 0);
  ASSERT_TRUE(PumpUntil([&] { return chair.wnd.userList.listed.count(carol.Id()) == 1; }));
  chair.frame->GetConfManager()->KickUser(carol.Id(), 0, "");
  ASSERT_TRUE(PumpUntil([&] { return !carol.wnd.boxes.empty(); }));
  EXPECT_EQ(carol.wnd.boxes[0].text, GetLangText(3100));
  EXPECT_EQ(carol.wnd.boxes[0].countdown, 5);
  EXPECT_EQ(carol.wnd.closes, 0);
  carol.wnd.CloseBox();
  EXPECT_EQ(carol.wnd.closes, 1);
  EXPECT_EQ(carol.frame->IsExit(), 1);

  // Bulletin and lock.
  chair.frame->GetConfManager()->SetBulletin("Welcome", 1);
  ASSERT_TRUE(PumpUntil([&] { return bob.wnd.houselamp.last == "Welcome"; }));
  chair.frame->GetConfManager()->LockConf(1);
  ASSERT_TRUE(PumpUntil([&] { return bob.rec.Has("ShowBar:1"); }));
  EXPECT_TRUE(bob.frame->IsConfLocked());

  // A meeting sound from the administrator plays on Bob's side without echo.
  const BYTE applause = '2';
  chair.frame->GetConfManager()->Transmit(0, SUBCOMMAND_MEETINGSOUND, &applause, 1);
  ASSERT_TRUE(PumpUntil([&] { return bob.rec.Has("PlayApplause:0"); }));

  // Dismissal from the administrator: a notice, then a posted close.
  chair.frame->GetConfManager()->Transmit(0, SUBCOMMAND_DISMISS, nullptr, 0);
  ASSERT_TRUE(PumpUntil([&] { return !bob.wnd.boxes.empty(); }));
  EXPECT_EQ(bob.wnd.closes, 0);
  bob.wnd.CloseBox();
  EXPECT_EQ(bob.wnd.closes, 1);
  EXPECT_EQ(bob.frame->IsExit(), 1);
}

// The service restarted: the first controller back gives the room its settings
// from before as its first values, so that whoever enters before that
// controller's restore (refused then: he is no longer alone) reads them.
TEST(ConferenceService, TheFirstBackAfterAnOutageGivesTheRoomItsSettingsFromBefore) {
  auto before = StartService();
  Client alice(before->Port());
  ASSERT_EQ(alice.Join(100, "alice"), 0);
  XConfManager* conf = alice.frame->GetConfManager();
  auto chatRights = [conf] {
    conf->RefreshRoomInfo();
    return conf->GetRoomPrivateData()[ROOMDATA_OFS_CHAT_RIGHTS];
  };
  ASSERT_TRUE(PumpUntil([&] { return chatRights() != 0; }));  // the room's defaults
  const BYTE chosen = chatRights() == 2 ? 1 : 2;
  conf->SetChatRight(chosen);  // alone: his to write
  ASSERT_TRUE(PumpUntil([&] { return chatRights() == chosen; }));

  before.reset();
  ASSERT_TRUE(PumpUntil([&] { return alice.frame->IsReconnecting() != 0; }));
  alice.frame->OnConnectLost();
  auto after = StartService();
  roomtest::UseService(*alice.frame, after->Port());
  ASSERT_EQ(alice.frame->ReLoginCS(), 0);
  ASSERT_TRUE(PumpUntil([&] { return chatRights() == chosen; }));
  Client bob(after->Port());
  ASSERT_EQ(bob.Join(100, "bob"), 0);
  EXPECT_EQ(chosen, bob.frame->GetConfManager()->GetRoomPrivateData()[ROOMDATA_OFS_CHAT_RIGHTS]);
  alice.frame->OnReconnectOK();
  ASSERT_TRUE(PumpUntil([&] { return alice.wnd.userList.listed.count(bob.Id()) == 1; }));
  // Her restore went before this chat: once Bob has the chat, it was dealt with.
  roomtest::SendChat(*alice.frame, u"after the restore");
  ASSERT_TRUE(PumpUntil([&] { return !bob.wnd.chat.chats.empty(); }));
  EXPECT_EQ(chosen, bob.frame->GetConfManager()->GetRoomPrivateData()[ROOMDATA_OFS_CHAT_RIGHTS]);
}

// The presenter's layout as the window sets it before it is published; and
// whether a controller shows it (the four mode bytes, as a receiver keeps them).
struct Arrangement {
  BYTE product, mode, display;
};
constexpr Arrangement kDocuments{1, 8, 4};
constexpr Arrangement kFourVideos{0, 4, 2};
void Present(Client& c, Arrangement a) {
  ST_SYNC_LAYOUT& l = c.frame->SyncCur();
  l.productType = a.product;
  l.winmode = a.mode;
  l.mainDisplay = a.display;
  l.bySubMode = a.product == 1 ? 1 : 0;
  c.frame->SyncWndLayout(1);
}
bool Shows(Client& c, Arrangement a) {
  const ST_SYNC_LAYOUT& l = c.frame->SyncCur();
  return l.productType == a.product && l.mainDisplay == a.display && (a.product != 0 || l.winmode == a.mode);
}
// The service goes away under both clients, each notices and gives its link
// up, and a new service starts in its place (after).
void Outage(std::unique_ptr<CMeetingService>& before, std::unique_ptr<CMeetingService>& after, Client& a,
            Client& b) {
  before.reset();
  ASSERT_TRUE(PumpUntil([&] { return a.frame->IsReconnecting() && b.frame->IsReconnecting(); }));
  a.frame->OnConnectLost();
  b.frame->OnConnectLost();
  after = StartService();
}

// Back after an outage as the program comes back: the re-login, the restore,
// and the stream server answering again.
void ComeBack(Client& c, WORD port) {
  roomtest::UseService(*c.frame, port);
  ASSERT_EQ(c.frame->ReLoginCS(), 0);
  c.frame->OnReconnectOK();
  c.frame->OnNetMsg(NETMSG_CONNECTED_STREAMSERVER, 1);
}

// The service keeps no layout: whoever enters after the presenter's last one
// went out - a late participant, or one back from an outage after the
// presenter - gets it from the presenter, not the one he had before.
TEST(ConferenceService, WhoEntersAfterThePresentersLastLayoutGetsIt) {
  auto before = StartService();
  Client alice(before->Port()), bob(before->Port());
  ASSERT_EQ(alice.Join(100, "alice"), 0);
  ASSERT_EQ(bob.Join(100, "bob"), 0);
  alice.frame->GetConfManager()->ApplyLead();
  ASSERT_TRUE(PumpUntil([&] { return alice.frame->IsLeader() && bob.frame->GetLeaderID() == alice.Id(); }));
  Present(alice, kDocuments);
  ASSERT_TRUE(PumpUntil([&] { return Shows(bob, kDocuments); }));
  {
    Client carol(before->Port());
    ASSERT_EQ(carol.Join(100, "carol"), 0);
    EXPECT_TRUE(PumpUntil([&] { return Shows(carol, kDocuments); })) << "a late participant";
  }

  std::unique_ptr<CMeetingService> after;
  ASSERT_NO_FATAL_FAILURE(Outage(before, after, alice, bob));
  // Alice is back first, presenter again, and shows four videos before Bob is back.
  ComeBack(alice, after->Port());
  ASSERT_TRUE(PumpUntil([&] { return alice.frame->IsLeader(); }));
  Present(alice, kFourVideos);
  ComeBack(bob, after->Port());
  EXPECT_TRUE(PumpUntil([&] { return Shows(bob, kFourVideos); })) << "back after the presenter";
}

// A restarted service numbers the participants afresh in the order they come
// back: here Bob first, so each gets the other's old id. The presenter's kept
// layout names participants by their old ids; what she broadcasts again must be
// the same participants' cameras, not whoever has their old numbers now.
TEST(ConferenceService, AfterAnOutageThePresenterBroadcastsTheSameParticipantsAgain) {
  struct Case {
    const char* name;
    bool bobsCameraShown;
  };
  for (const Case& c : {Case{"her own camera only", false}, Case{"her camera and Bob's", true}}) {
    SCOPED_TRACE(c.name);
    auto before = StartService();
    Client alice(before->Port()), bob(before->Port());
    ASSERT_EQ(alice.Join(100, "alice"), 0);
    ASSERT_EQ(bob.Join(100, "bob"), 0);
    const WORD aOld = alice.Id(), bOld = bob.Id();
    alice.wnd.layout.tiles[0]->mediaId = aOld;
    if (c.bobsCameraShown) alice.wnd.layout.tiles[1]->mediaId = bOld;
    alice.frame->GetConfManager()->ApplyLead();
    ASSERT_TRUE(PumpUntil([&] { return bob.rec.Has("SetUserVideoBroadcast:" + N(aOld) + ",1"); }));
    if (c.bobsCameraShown) {
      alice.frame->GetConfManager()->BroadcastVideo(bOld, 1);
      ASSERT_TRUE(PumpUntil([&] { return bob.rec.Has("SetUserVideoBroadcast:" + N(bOld) + ",1"); }));
    }

    std::unique_ptr<CMeetingService> after;
  ASSERT_NO_FATAL_FAILURE(Outage(before, after, alice, bob));
    ComeBack(bob, after->Port());
    ASSERT_EQ(bob.Id(), aOld);
    // Back first, Bob has the old presenter's number: nobody presents yet.
    EXPECT_EQ(bob.frame->GetLeaderID(), 0);
    ComeBack(alice, after->Port());
    ASSERT_EQ(alice.Id(), bOld);
    bob.rec.Clear();
    ASSERT_TRUE(PumpUntil([&] { return alice.frame->IsLeader(); }));
    // Her requests went before this chat: once Bob has it, they were dealt with.
    roomtest::SendChat(*alice.frame, u"after the restore");
    ASSERT_TRUE(PumpUntil([&] { return !bob.wnd.chat.chats.empty(); }));
    EXPECT_TRUE(bob.rec.Has("SetUserVideoBroadcast:" + N(alice.Id()) + ",1"));
    EXPECT_EQ(bob.rec.Has("SetUserVideoBroadcast:" + N(bob.Id()) + ",1"), c.bobsCameraShown);
  }
}

TEST(ConferenceService, PresenterAndRoleChangesReachBothSides) {
  auto service = StartService();
  const WORD port = service->Port();
  Client chair(port), bob(port);
  ASSERT_EQ(chair.Join(100, "chair", "chair-pw", CS_LOGIN_ACCOUNT), 0);
  ASSERT_EQ(bob.Join(100, "bob"), 0);
  const WORD bId = bob.Id();
  ASSERT_TRUE(PumpUntil([&] { return chair.wnd.userList.listed.count(bId) == 1; }));
  auto tip = [](UINT text) { return "Tip:" + GetLangText(text).toStdString(); };

  // The chairman makes Bob presenter: Bob is told, the chairman knows him as presenter.
  chair.frame->GetConfManager()->AwardLead(bId, 2);
  ASSERT_TRUE(PumpUntil([&] { return bob.frame->IsLeader(); }));
  EXPECT_TRUE(bob.rec.Has(tip(259)));
  ASSERT_TRUE(PumpUntil([&] { return chair.frame->GetLeaderID() == bId; }));
  EXPECT_TRUE(chair.rec.Has("SetUserLeading:" + N(bId) + ",2"));
  // And takes the role back.
  chair.frame->GetConfManager()->AwardLead(bId, 0);
  ASSERT_TRUE(PumpUntil([&] { return bob.rec.Has(tip(256)); }));
  EXPECT_FALSE(bob.frame->IsLeader());
  ASSERT_TRUE(PumpUntil([&] { return chair.frame->GetLeaderID() == 0; }));

  // A temporary administrator, and back to an ordinary participant.
  chair.frame->GetConfManager()->AwardTempAdmin(bId, 1);
  ASSERT_TRUE(PumpUntil([&] { return bob.frame->IsAdmin(); }));
  EXPECT_TRUE(bob.rec.Has(tip(373)));
  ASSERT_TRUE(PumpUntil([&] { return chair.rec.Has("SetUserRole:" + N(bId) + ",5"); }));
  chair.frame->GetConfManager()->AwardTempAdmin(bId, 0);
  ASSERT_TRUE(PumpUntil([&] { return bob.rec.Has(tip(376)); }));
  EXPECT_FALSE(bob.frame->IsAdmin());
}

TEST_F(ConferenceServiceAliceAndBob, VideoAnswersAndBroadcasts) {
  const WORD aId = a.Id();
  auto notice = [](UINT textA, UINT textB, WORD id, UINT textC = 0) {
    std::string text =
        (GetLangText(textA) + " alice(" + QString::number(id) + ") " + GetLangText(textB)).toStdString();
    if (textC != 0) text += ":" + GetLangText(textC).toStdString();
    return "SysMsg:" + text;
  };

  // Bob asks for Alice's camera: the answer opens it; a channel she lacks is refused.
  b.frame->GetConfManager()->RecvVideo(aId, 1);
  ASSERT_TRUE(PumpUntil([&] { return b.rec.Has("MediaVideoRecv:" + N(aId) + ","); }));
  EXPECT_TRUE(b.rec.Has(notice(160, 2389, aId)));
  b.frame->GetConfManager()->RecvVideo(aId + 3, 1);
  ASSERT_TRUE(PumpUntil([&] { return b.rec.Has(notice(160, 166, aId + 3, 172)); }));

  // Alice broadcasts her camera: Bob marks it and receives it.
  b.rec.Clear();
  a.frame->GetConfManager()->BroadcastVideo(aId, 1);
  ASSERT_TRUE(PumpUntil([&] { return b.rec.Has("SetUserVideoBroadcast:" + N(aId) + ",1"); }));
  EXPECT_TRUE(b.rec.Has(notice(181, 184, aId)));
  // Broadcasting a channel she does not have is refused with a notice.
  a.frame->GetConfManager()->BroadcastVideo(aId + 3, 1);
  ASSERT_TRUE(PumpUntil([&] { return a.rec.Has(notice(187, 166, aId + 3)); }));

  // Bob may not end Alice's broadcast: the refusal is taken quietly and the
  // broadcast goes on. A refused request behind it shows the answer has come.
  b.rec.Clear();
  b.frame->GetConfManager()->BroadcastVideo(aId, 0);
  b.frame->GetConfManager()->RecvVideo(aId + 4, 1);
  ASSERT_TRUE(PumpUntil([&] { return b.rec.Has(notice(160, 166, aId + 4, 172)); }));
  EXPECT_FALSE(b.rec.Has("SysMsg:" + GetLangText(187).toStdString()));
  EXPECT_FALSE(b.rec.Has("SetUserVideoBroadcast:" + N(aId) + ",0"));
  EXPECT_FALSE(b.rec.Has("RemoveAndCompact"));

  // Alice ends it herself: Bob takes it out of the layout.
  a.frame->GetConfManager()->BroadcastVideo(aId, 0);
  ASSERT_TRUE(PumpUntil([&] { return b.rec.Has("SetUserVideoBroadcast:" + N(aId) + ",0"); }));
  EXPECT_TRUE(b.rec.Has(notice(178, 184, aId)));
}

TEST_F(ConferenceServiceAliceAndBob, MediaShareOfAnOrdinaryParticipantReachesTheOthers) {
  ASSERT_FALSE(b.frame->IsLeader());

  // Bob, neither presenter nor administrator, shares a media file.
  EXPECT_EQ(b.frame->StartMediaShare(), 1);
  ASSERT_TRUE(PumpUntil([&] { return a.frame->GetMediaShareState() == 2; }));
  EXPECT_TRUE(a.rec.Has("SysMsg:" + GetLangText(385).toStdString()));
  EXPECT_EQ(a.frame->GetMediaSharerID(), b.Id());

  // His stop ends the share on Alice's side.
  b.frame->StopMediaShare();
  ASSERT_TRUE(PumpUntil([&] { return a.rec.Has("SysMsg:" + GetLangText(388).toStdString()); }));
  EXPECT_TRUE(a.rec.Has("Wnd.StopMediaPlay"));
}

WORD g_dsPort = 0;
IDsManager* CreateDs() {
  IDsManager* ds = JV_CreateDsManager();
  if (ds != nullptr) ds->SetServer("127.0.0.1", 0, 0, g_dsPort);
  return ds;
}

TEST(ConferenceService, ThirdMediaServerFailureMovesToAListedServer) {
  auto service = StartService();
  g_dsPort = service->Port();
  Client a(g_dsPort);
  a.frame->SetDsFactory(&CreateDs, &JV_DestroyDsManager);
  ASSERT_EQ(a.Join(100, "alice"), 0);
  // The current address is listed: nothing changes.
  for (int i = 0; i < 3; ++i) a.frame->OnNetMsg(NETMSG_CONNECTED_MEDIASERVER, 0);
  EXPECT_EQ(a.frame->GetMediaFailCount(), 0);
  PumpUntil([&] { return false; }, 300);
  EXPECT_FALSE(a.rec.Has("SetServerAddr"));
  // An address the list does not hold: the first listed media server is taken.
  a.media.address = "10.0.0.9";
  for (int i = 0; i < 3; ++i) a.frame->OnNetMsg(NETMSG_CONNECTED_MEDIASERVER, 0);
  ASSERT_TRUE(PumpUntil([&] { return a.rec.Has("SetServerAddr"); }));
  EXPECT_TRUE(a.rec.Has("SetServerAddr:127.0.0.1"));
}

}  // namespace
