// Desktop sharing, remote control and assistance in the controller: who may
// send which command, what each answer does to the state, and that input on
// my screen follows only the local user's acceptance of that peer.
#include <cstring>
#include <functional>
#include <utility>

#include "ConfFixture.h"
#include "conference/PeerCommands.h"

using namespace fakes;

namespace {

constexpr int kOk = 1, kCancel = 2;  // the message box's answers

// The screen-share object: records what the controller asks of it.
struct FakeShare : IScreenShareObject {
  explicit FakeShare(Recorder* r) : r_(r) {}
  int Login(const char*, WORD, WORD, int, IRemoteControlHandler*, HWND32) override { return 1; }
  void Logout() override {}
  void SetShareMode(int mode, int option, int rate, int monitor, int sw) override {
    r_->Add("Share.SetShareMode:" + N(mode) + "," + N(option) + "," + N(rate) + "," + N(monitor) + "," +
            N(sw));
  }
  int StartSend(int v) override {
    r_->Add("Share.StartSend:" + N(v));
    return 1;
  }
  void StopControlShare() override { r_->Add("Share.StopSend"); }
  void AnswerControl(int allow) override {
    allowed = allow;
    r_->Add("Share.AnswerControl:" + N(allow));
  }
  int RecvScreen(WORD user, int channel) override {
    r_->Add("Share.StartRecv:" + N(user) + "," + N(channel));
    return recvResult;
  }
  void StopRecvScreen(int v) override { r_->Add("Share.StopRecv:" + N(v)); }
  void SetControlPeer(WORD user, int allow) override {
    if (allow)
      peers.insert(user);
    else
      peers.erase(user);
  }
  void ClearControlPeers() override { peers.clear(); }
  void GetStatTotals(UINT64*, UINT64*, bool) override {}
  // What the component would inject for a peer's event.
  bool Injects(WORD user) const { return allowed && peers.count(user) != 0; }
  int allowed = 0;
  int recvResult = 1;
  std::set<WORD> peers;
  Recorder* r_;
};

struct FakePlay : kz::views::IScreenPlayView {
  explicit FakePlay(Recorder* r) : r_(r) {}
  void SetControlEnabled(int on) override {
    enabled = on;
    r_->Add("Play.SetControlEnabled:" + N(on));
  }
  int GetWindowTag() const override { return 0; }
  HWND32 GetSafeHwnd() const override { return 0; }
  void SetDisplayMode(int) override {}
  void HandleFullDlg(BOOL) override {}
  void ReloadTexts() override {}
  int enabled = 0;
  Recorder* r_;
};

struct ShareWindow : FakeMainWindow {
  explicit ShareWindow(Recorder* r) : FakeMainWindow(r), play(r), rr(r) {}
  kz::views::IScreenPlayView* GetScreenPlayDlg() override { return &play; }
  void ShowControlRequest(const QString&, const QString& text, WORD requester) override {
    rr->Add("ControlRequest:" + N(requester), text);
  }
  FakePlay play;
  Recorder* rr;
};

class ScreenControl : public ConfFixture {
 protected:
  void SetUp() override {
    ConfFixture::SetUp();
    frame->SetMainWindow(&swnd);
    frame->SetScreenShare(&share);
    Enter();
  }
  void TearDown() override {
    frame->SetScreenShare(nullptr);
    ConfFixture::TearDown();
  }
  void Send(WORD from, WORD code, std::vector<BYTE> payload) {
    Transmit(from, code, payload.data(), static_cast<WORD>(payload.size()), kMe);
  }
  static std::vector<BYTE> Bytes(const void* p, size_t n) {
    const auto* b = static_cast<const BYTE*>(p);
    return {b, b + n};
  }
  void Screen(WORD from, BYTE state, WORD user, int channel = 0) {
    ST_SUB_SCREEN s{state, user, channel};
    Send(from, SUBCOMMAND_SCREEN, Bytes(&s, sizeof s));
  }
  void Response(WORD from, BYTE state, WORD user, int channel = 0) {
    ST_SUB_CONTROL s{state, user, channel};
    Send(from, SUBCOMMAND_RESPONSTCONTROL, Bytes(&s, sizeof s));
  }
  void Status(WORD from, BYTE state) {
    ST_SUB_CTRLSTATUS s{state, 0};
    Send(from, SUBCOMMAND_CONTROLSTATUS, Bytes(&s, sizeof s));
  }
  BYTE LastSent(WORD code) {
    auto sent = SentWith(code);
    return sent.empty() ? 0xFF : sent.back().data[0];
  }
  ShareWindow swnd{&rec};
  FakeShare share{&rec};
};

}  // namespace

TEST_F(ScreenControl, ShareNoticeOnlyAboutItsSenderStartsAndStopsViewing) {
  Screen(kPlain, 1, kPresenter);  // about somebody else
  EXPECT_EQ(frame->GetScreenStatus(), 0);
  EXPECT_FALSE(rec.Has("Share.StartRecv"));
  // A sharer's stop names him or, as the sharer's own stop goes out, nobody.
  for (WORD named : {kPresenter, WORD{0}}) {
    SCOPED_TRACE(named);
    rec.Clear();
    Screen(kPresenter, 1, kPresenter, 5);
    EXPECT_EQ(frame->GetScreenStatus(), 2);
    EXPECT_EQ(frame->GetScreenViewID(), kPresenter);
    EXPECT_TRUE(rec.Has("Share.StartRecv:16,5"));
    EXPECT_TRUE(rec.Has("SetScreenViewFull:1"));
    // A stop from another participant does not end my viewing.
    Screen(kPlain, 0, named == 0 ? WORD{0} : kPlain);
    EXPECT_EQ(frame->GetScreenStatus(), 2);
    Screen(kPresenter, 0, named);
    EXPECT_EQ(frame->GetScreenStatus(), 0);
    EXPECT_TRUE(rec.Has("Share.StopRecv:1"));
    EXPECT_TRUE(rec.Has("SetScreenViewFull:0"));
  }
}

TEST_F(ScreenControl, ReceiveFailureShowsTheTipAndKeepsViewingState) {
  share.recvResult = 0;
  Screen(kPresenter, 1, kPresenter);
  EXPECT_EQ(frame->GetScreenStatus(), 2);
  EXPECT_TRUE(rec.Has("Tip:" + GetLangText(2476).toStdString()));
}

TEST_F(ScreenControl, GrantsOnlyFromPresenterOrAdministrator) {
  const struct {
    WORD from;
    bool answered;
  } cases[] = {{kPlain, false}, {kPresenter, true}, {kAdmin, true}};
  for (const auto& c : cases) {
    cs.sent.clear();
    Send(c.from, SUBCOMMAND_GRANTSCREENCONTROL, {1});
    EXPECT_EQ(SentWith(SUBCOMMAND_CONTROLSTATUS).size(), c.answered ? 1u : 0u) << c.from;
    if (c.answered) {
      EXPECT_EQ(LastSent(SUBCOMMAND_CONTROLSTATUS), 0);
    }
  }
}

TEST_F(ScreenControl, AskingTheSharerNeedsTheLocalUsersYesAndOnlyThatPeerGetsInput) {
  frame->SetScreenStatus(1);  // I share my screen
  Send(kPlain, SUBCOMMAND_ASKSCREENCONTROL, {1});
  ASSERT_EQ(swnd.boxes.size(), 1u);
  EXPECT_FALSE(share.Injects(kPlain));
  swnd.boxes.back().onClosed(kOk);
  EXPECT_TRUE(share.Injects(kPlain));
  EXPECT_FALSE(share.Injects(kAdmin));
  EXPECT_EQ(LastSent(SUBCOMMAND_CONTROLSTATUS), 3);
  // He gives control back: input stops.
  Status(kPlain, 2);
  EXPECT_FALSE(share.Injects(kPlain));
  EXPECT_EQ(share.allowed, 0);

  // Asked again and refused.
  Send(kAdmin, SUBCOMMAND_ASKSCREENCONTROL, {1});
  swnd.boxes.back().onClosed(kCancel);
  EXPECT_FALSE(share.Injects(kAdmin));
  EXPECT_EQ(LastSent(SUBCOMMAND_CONTROLSTATUS), 4);

  // Status 1 on its own grants nothing.
  Status(kAdmin, 1);
  EXPECT_FALSE(share.Injects(kAdmin));

  // Accepted, then the peer leaves: his control ends at once.
  Send(kAdmin, SUBCOMMAND_ASKSCREENCONTROL, {1});
  swnd.boxes.back().onClosed(kOk);
  ASSERT_TRUE(share.Injects(kAdmin));
  frame->OnUserLeave(kAdmin, 0, 0);
  EXPECT_FALSE(share.Injects(kAdmin));
}

TEST_F(ScreenControl, StatusThreeAndFourOnlyFromTheSharerIViewSwitchTheViewerInput) {
  Screen(kPresenter, 1, kPresenter);
  Status(kPlain, 3);  // not the sharer
  EXPECT_EQ(swnd.play.enabled, 0);
  EXPECT_EQ(frame->GetScreenCtrlState(), 0);
  Status(kPresenter, 3);
  EXPECT_EQ(swnd.play.enabled, 1);
  EXPECT_EQ(frame->GetScreenCtrlState(), 2);
  Status(kPresenter, 4);
  EXPECT_EQ(swnd.play.enabled, 0);
  // An unknown status only ends my open request.
  frame->RequestControl(kPlain, 1);
  ASSERT_EQ(frame->HasOwnControlRequest(), 1);
  Status(kPresenter, 9);
  EXPECT_EQ(frame->HasOwnControlRequest(), 0);
}

TEST_F(ScreenControl, AssistanceRequestIsAnsweredBusyWhileAnythingRuns) {
  const struct {
    const char* what;
    std::function<void()> make;
  } busy[] = {
      {"I share", [&] { frame->SetScreenStatus(1); }},
      {"I view", [&] { Screen(kPresenter, 1, kPresenter); }},
      {"my own request", [&] { frame->RequestControl(kAdmin, 1); }},
  };
  for (const auto& b : busy) {
    frame->StartWork();
    rec.Clear();
    cs.sent.clear();
    b.make();
    Send(kPlain, SUBCOMMAND_REQUESTCONTROL, {1});
    EXPECT_EQ(LastSent(SUBCOMMAND_RESPONSTCONTROL), 3) << b.what;
    EXPECT_FALSE(rec.Has("ControlRequest")) << b.what;
  }
}

TEST_F(ScreenControl, AcceptedAssistanceAnswersOnlyOnceTheControlShareRuns) {
  Send(kPlain, SUBCOMMAND_REQUESTCONTROL, {1});
  ASSERT_TRUE(rec.Has("ControlRequest:32"));
  frame->AnswerControlRequest(true, kPlain);
  EXPECT_EQ(frame->GetReControlStatus(), 2);
  EXPECT_TRUE(rec.Has("Share.SetShareMode:3,2,8,0,0"));
  EXPECT_TRUE(rec.Has("Share.StartSend:0"));
  EXPECT_TRUE(SentWith(SUBCOMMAND_RESPONSTCONTROL).empty());
  EXPECT_FALSE(share.Injects(kPlain));
  frame->OnNetMsg(NETMSG_SCREEN_SHARE, 0);  // the component: my share started
  EXPECT_EQ(LastSent(SUBCOMMAND_RESPONSTCONTROL), 1);
  EXPECT_TRUE(share.Injects(kPlain));
  EXPECT_FALSE(share.Injects(kAdmin));
  // Only the partner ends it.
  Send(kAdmin, SUBCOMMAND_REQUESTCONTROL, {0});
  EXPECT_FALSE(rec.Has("Share.StopSend"));
  Send(kPlain, SUBCOMMAND_REQUESTCONTROL, {0});
  EXPECT_TRUE(rec.Has("Share.StopSend"));
  frame->OnNetMsg(NETMSG_SCREEN_SHARE, 1);  // the component: stopped
  EXPECT_EQ(LastSent(SUBCOMMAND_RESPONSTCONTROL), 0);
  EXPECT_EQ(frame->GetReControlStatus(), 0);
  EXPECT_FALSE(share.Injects(kPlain));
}

TEST_F(ScreenControl, WithdrawnRequestSendsNothingBack) {
  Send(kPlain, SUBCOMMAND_REQUESTCONTROL, {1});
  Send(kPlain, SUBCOMMAND_REQUESTCONTROL, {2});
  EXPECT_EQ(frame->IsControlRequestWithdrawn(), 1);
  cs.sent.clear();
  frame->AnswerControlRequest(false, kPlain);
  EXPECT_TRUE(SentWith(SUBCOMMAND_RESPONSTCONTROL).empty());
}

TEST_F(ScreenControl, ControlAnswerOnlyFromTheAskedParticipantAboutHimself) {
  const struct {
    const char* what;
    WORD from;
    WORD aboutUser;
    bool ask;
    bool controls;
  } cases[] = {
      {"no request open", kPlain, kPlain, false, false},
      {"from a third participant", kAdmin, kAdmin, true, false},
      {"about somebody else", kPlain, kAdmin, true, false},
      {"from the asked participant", kPlain, kPlain, true, true},
  };
  for (const auto& c : cases) {
    frame->StartWork();
    rec.Clear();
    if (c.ask) frame->RequestControl(kPlain, 1);
    Response(c.from, 1, c.aboutUser);
    EXPECT_EQ(frame->GetReControlStatus(), c.controls ? 1 : 0) << c.what;
    EXPECT_EQ(swnd.play.enabled, c.controls ? 1 : 0) << c.what;
    if (c.controls) {
      EXPECT_TRUE(rec.Has("Share.StartRecv:32")) << c.what;
    }
    frame->SetScreenShare(&share);
    swnd.play.enabled = 0;
  }
  // The partner ends it: viewing and input stop.
  Response(kPlain, 0, kPlain);
  EXPECT_EQ(frame->GetReControlStatus(), 0);
  EXPECT_TRUE(rec.Has("Share.StopRecv:1"));
  EXPECT_EQ(swnd.play.enabled, 0);
}

TEST_F(ScreenControl, LeavingWindsTheAssistanceDown) {
  frame->RequestControl(kPlain, 1);
  Response(kPlain, 1, kPlain);
  ASSERT_EQ(frame->GetReControlStatus(), 1);
  cs.sent.clear();
  frame->StopWork();
  EXPECT_EQ(LastSent(SUBCOMMAND_REQUESTCONTROL), 0);
  EXPECT_EQ(frame->GetReControlStatus(), 0);
  EXPECT_EQ(swnd.play.enabled, 0);
}

// When a share stops, neither side keeps control of it, and the viewer's copy
// of the room's screen record names no channel a later screen-share login
// would start viewing again.
TEST_F(ScreenControl, AStoppedShareLeavesNoControlAndNoRecordToViewAgain) {
  const ST_SUB_SCREEN record{0, kPresenter, 5};
  std::memcpy(cs.roomInfo.roomPrivate, reinterpret_cast<const BYTE*>(&record) + 1, 6);
  frame->GetConfManager()->RefreshRoomInfo();
  struct Case {
    const char* role;
    bool sharer;
  };
  for (const Case& c : {Case{"viewer", false}, Case{"sharer", true}}) {
    SCOPED_TRACE(c.role);
    if (c.sharer) {
      Send(kPresenter, SUBCOMMAND_GRANTSCREENCONTROL, {0});  // the take-back notice
      frame->OnNetMsg(NETMSG_SCREEN_MSGOFSENDER, 1);         // my share runs
      ASSERT_EQ(frame->GetScreenStatus(), 1);
    } else {
      Screen(kPresenter, 1, kPresenter, 5);
      Status(kPresenter, 3);  // the sharer gave me control
    }
    ASSERT_NE(frame->GetScreenCtrlState(), 0);
    rec.Clear();
    Screen(kPresenter, 0, kPresenter);
    EXPECT_EQ(frame->GetScreenStatus(), 0);
    // The full-screen bar's check, asleep while the share held, wakes.
    EXPECT_TRUE(rec.Has("FullDock.WatchFullScreenEnd"));
    EXPECT_EQ(frame->GetScreenCtrlState(), 0);
    EXPECT_EQ(swnd.play.enabled, 0);
    int channel = -1;
    std::memcpy(&channel, frame->GetConfManager()->GetRoomPrivateData() + 2, 4);
    EXPECT_EQ(channel, 0);
    rec.Clear();
    frame->OnNetMsg(NETMSG_SCREEN_LOGIN, 0);
    EXPECT_FALSE(rec.Has("Share.StartRecv"));
    EXPECT_EQ(frame->GetScreenStatus(), 0);
    frame->GetConfManager()->RefreshRoomInfo();
  }
}

// The viewer's side of control of a shared screen: the ask goes only to the
// sharer he views; the answer, a withdrawal, the end of the share or leaving
// each end the open ask; a granted control is given back with status 2.
TEST_F(ScreenControl, AViewerAsksTheSharerForControlAndGivesItBack) {
  auto asks = [&] { return SentWith(SUBCOMMAND_ASKSCREENCONTROL); };
  frame->AskScreenControl(kPresenter, 1);  // nothing viewed yet
  EXPECT_TRUE(asks().empty());
  Screen(kPresenter, 1, kPresenter, 5);
  frame->AskScreenControl(kPlain, 1);  // not the sharer
  EXPECT_TRUE(asks().empty());
  EXPECT_FALSE(frame->IsAskingScreenControl());

  frame->AskScreenControl(kPresenter, 1);
  ASSERT_EQ(asks().size(), 1u);
  EXPECT_EQ(asks().back().to, kPresenter);
  EXPECT_EQ(asks().back().data, std::vector<BYTE>{1});
  EXPECT_TRUE(frame->IsAskingScreenControl());
  EXPECT_EQ(frame->HasOwnControlRequest(), 0);  // no assistance request: nobody else is busy for it
  Status(kPresenter, 3);
  EXPECT_FALSE(frame->IsAskingScreenControl());
  EXPECT_EQ(frame->GetScreenCtrlState(), 2);
  EXPECT_EQ(swnd.play.enabled, 1);

  cs.sent.clear();
  frame->GiveUpSharedScreenControl();
  ASSERT_EQ(SentWith(SUBCOMMAND_CONTROLSTATUS).size(), 1u);
  EXPECT_EQ(SentWith(SUBCOMMAND_CONTROLSTATUS).back().to, kPresenter);
  EXPECT_EQ(LastSent(SUBCOMMAND_CONTROLSTATUS), 2);
  EXPECT_EQ(frame->GetScreenCtrlState(), 0);
  EXPECT_EQ(swnd.play.enabled, 0);
  frame->GiveUpSharedScreenControl();  // nothing left to give up
  EXPECT_EQ(SentWith(SUBCOMMAND_CONTROLSTATUS).size(), 1u);

  const struct {
    const char* what;
    std::function<void()> end;
    int withdrawal;  // the byte sent to the sharer, -1 nothing
  } ends[] = {
      {"withdrawn", [&] { frame->AskScreenControl(kPresenter, 0); }, 0},
      {"refused", [&] { Status(kPresenter, 4); }, -1},
      {"the share stops", [&] { Screen(kPresenter, 0, kPresenter); }, -1},
      {"the viewing ends unannounced", [&] { frame->SetScreenStatus(0); }, -1},
      {"the sharer leaves", [&] { frame->OnUserLeave(kPresenter, 0, 0); }, -1},  // last: he is gone
  };
  for (const auto& c : ends) {
    SCOPED_TRACE(c.what);
    if (frame->GetScreenStatus() != 2) Screen(kPresenter, 1, kPresenter, 5);
    frame->AskScreenControl(kPresenter, 1);
    ASSERT_TRUE(frame->IsAskingScreenControl());
    cs.sent.clear();
    c.end();
    EXPECT_FALSE(frame->IsAskingScreenControl());
    if (c.withdrawal < 0) {
      EXPECT_TRUE(asks().empty());
    } else {
      ASSERT_EQ(asks().size(), 1u);
      EXPECT_EQ(asks().back().to, kPresenter);
      EXPECT_EQ(asks().back().data, std::vector<BYTE>{static_cast<BYTE>(c.withdrawal)});
    }
  }
  // Leaving withdraws an open ask.
  Screen(kAdmin, 1, kAdmin, 6);
  frame->AskScreenControl(kAdmin, 1);
  cs.sent.clear();
  frame->StopWork();
  ASSERT_EQ(asks().size(), 1u);
  EXPECT_EQ(asks().back().to, kAdmin);
  EXPECT_EQ(asks().back().data, std::vector<BYTE>{0});
  EXPECT_FALSE(frame->IsAskingScreenControl());
}

TEST_F(ScreenControl, AnAskToSomebodyWhoSharesNothingIsRefusedWithoutAQuestion) {
  Send(kAdmin, SUBCOMMAND_ASKSCREENCONTROL, {1});
  EXPECT_TRUE(swnd.boxes.empty());
  EXPECT_EQ(LastSent(SUBCOMMAND_CONTROLSTATUS), 4);
  EXPECT_FALSE(share.Injects(kAdmin));
}

// Remote control does not outlive an outage: after the reconnection a
// controller gives the control back, a controlled side ends it, and a request
// still unanswered is withdrawn; each time the partner is told once, and
// nothing is left that makes me busy for the next request.
TEST_F(ScreenControl, AReconnectionEndsTheRemoteControlThatWasUnderWay) {
  struct Case {
    const char* name;
    std::function<void()> start;
    BYTE stateBefore;
    WORD code;  // what goes to the partner after the reconnection, 0 none
    BYTE value;
  };
  const Case cases[] = {
      {"I control his screen",
       [&] {
         frame->RequestControl(kPlain, 1);
         Response(kPlain, 1, kPlain);
       },
       1, SUBCOMMAND_REQUESTCONTROL, 0},
      {"he controls mine",
       [&] {
         Send(kPlain, SUBCOMMAND_REQUESTCONTROL, {1});
         frame->AnswerControlRequest(true, kPlain);
         frame->OnNetMsg(NETMSG_SCREEN_SHARE, 0);
       },
       2, SUBCOMMAND_RESPONSTCONTROL, 0},
      {"my request waits for his answer", [&] { frame->RequestControl(kPlain, 1); }, 0,
       SUBCOMMAND_REQUESTCONTROL, 2},
      {"nothing under way", [] {}, 0, 0, 0},
  };
  bool first = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!std::exchange(first, false)) {  // each case with a controller of its own
      TearDown();
      SetUp();
    }
    c.start();
    ASSERT_EQ(frame->GetReControlStatus(), c.stateBefore);
    frame->OnConnectLost();
    ASSERT_EQ(frame->ReLoginCS(), 0);
    cs.sent.clear();
    rec.Clear();
    frame->OnReconnectOK();
    std::vector<SentCommand> told;
    for (WORD code : {SUBCOMMAND_REQUESTCONTROL, SUBCOMMAND_RESPONSTCONTROL})
      for (const SentCommand& s : SentWith(code)) told.push_back(s);
    if (c.code == 0) {
      EXPECT_TRUE(told.empty());
    } else {
      ASSERT_EQ(told.size(), 1u);
      EXPECT_EQ(told[0].to, kPlain);
      EXPECT_EQ(told[0].code, c.code);
      ASSERT_FALSE(told[0].data.empty());
      EXPECT_EQ(told[0].data[0], c.value);
    }
    EXPECT_EQ(frame->GetReControlStatus(), 0);
    EXPECT_EQ(frame->HasOwnControlRequest(), 0);
    EXPECT_FALSE(share.Injects(kPlain));
    EXPECT_EQ(swnd.play.enabled, 0);
    // A new request from him is a question to the local user again, not "busy".
    cs.sent.clear();
    Send(kPlain, SUBCOMMAND_REQUESTCONTROL, {1});
    EXPECT_TRUE(SentWith(SUBCOMMAND_RESPONSTCONTROL).empty());
    EXPECT_TRUE(rec.Has("ControlRequest:32"));
  }
}

// My desktop share ended with a lost connection: once I am back, each
// participant who was in the room at the loss (and so viewed it) is told
// that it ended, once, under the id he has now (a restarted service numbers
// everybody afresh): those back before me at my return, the others as they
// enter. Nobody else is told, and a new share of mine forgets the rest.
TEST_F(ScreenControl, AShareTheOutageEndedIsToldEndedOnceToEachOfItsViewers) {
  auto user = [](WORD id, const std::u16string& name) {
    ST_USER_ITEM_DEPT u{};
    u.wUserID = id;
    std::memcpy(u.szName, name.data(), name.size() * 2);
    return u;
  };
  auto enter = [&](WORD id, const std::u16string& name) {
    cs.userManager.Add(id, name.c_str());
    CS_MSG m;
    m.type = CSMSG_USER_JOIN;
    m.users = {user(id, name)};
    cs.queue.Push(std::move(m));
    Pump();
  };
  auto stopsTo = [&] {
    std::vector<WORD> to;
    for (const SentCommand& s : SentWith(SUBCOMMAND_SCREEN)) {
      EXPECT_EQ(s.data, std::vector<BYTE>(sizeof(ST_SUB_SCREEN), 0));
      to.push_back(s.to);
    }
    cs.sent.clear();
    return to;
  };
  frame->SetScreenStatus(1);
  frame->OnConnectLost();
  ASSERT_EQ(frame->ReLoginCS(), 0);
  // Only Plain is back before me, under a new id.
  cs.userManager.users.clear();
  cs.userManager.Add(kMe, u"Me");
  cs.userManager.Add(40, u"Plain");
  cs.sent.clear();
  frame->OnReconnectOK();
  EXPECT_EQ(stopsTo(), std::vector<WORD>{40});
  enter(48, u"Presenter");
  EXPECT_EQ(stopsTo(), std::vector<WORD>{48});
  enter(56, u"Newcomer");  // not in the room at the loss
  EXPECT_EQ(stopsTo(), std::vector<WORD>{});
  enter(64, u"Presenter");  // told already
  EXPECT_EQ(stopsTo(), std::vector<WORD>{});
  // A share of mine after the return: the end of the old one is no news.
  frame->SetScreenStatus(1);
  enter(72, u"Admin");
  EXPECT_EQ(stopsTo(), std::vector<WORD>{});
}
