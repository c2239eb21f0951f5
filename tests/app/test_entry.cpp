// The meeting-entry controller against the real meeting-service, with fake
// entry windows: every road from the command line or the login page to the
// meeting, the list or the login window.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <memory>

#include "Common/ConfigManger.h"
#include "Common/MD5.h"
#include "EntryFakes.h"
#include "app/JoinConfHander.h"
#include "conference/MainFrame.h"
#include "service/MeetingService.h"

using kz::app::CJoinConfHander;
using State = CJoinConfHander::State;
using namespace fakes;

namespace {

// The real data-server client, counting room-list requests and failing the
// first ones on request.
std::atomic<int> g_roomRequests{0};
// Room-list requests still to be failed; each failure takes one off. With 1 the first request
// fails and the retry gets through, with 2 the retry fails as well and the user is told.
std::atomic<int> g_failRoomRequests{0};
// Nonzero: that request and every later one fail.
std::atomic<int> g_failFromRequest{0};

// Passes each call on to the manager it wraps and steps in only for GetConfRooms. The controller
// gets it through Create and Release, so the cases can count or fail list requests while the other
// answers still come from the running service.
class CountingDs : public IDsManager {
 public:
  // The wrapped manager is owned here and goes back through JV_DestroyDsManager, the partner of
  // the call that made it, not through delete.
  CountingDs() : m(JV_CreateDsManager()) {}
  ~CountingDs() override { JV_DestroyDsManager(m); }
  int SelectServer(const ST_DS_CANDIDATE* c, int n, int* i) override { return m->SelectServer(c, n, i); }
  int GetConfRooms(const char* server, int port, int number, const char* name, const char* pwd, int type, int* count,
                   DWORD* value, const ST_CONF_ROOM** full, const BYTE** shortRooms, int r) override {
    // Counted before either failure is decided, so a failed request counts too: a first try that
    // fails plus its retry reads 2. The local copy keeps this request's own number for the test
    // below.
    const int n = ++g_roomRequests;
    // With g_failFromRequest at 2, request 1 passes and requests 2, 3 and so on fail. A failing
    // call returns before the out parameters are touched.
    if (g_failFromRequest > 0 && n >= g_failFromRequest) return CS_ERR_CONNECT;
    if (g_failRoomRequests > 0) {
      --g_failRoomRequests;
      return CS_ERR_CONNECT;
    }
    return m->GetConfRooms(server, port, number, name, pwd, type, count, value, full, shortRooms, r);
  }
  int GetServerList(const char* s, const ST_SERVER_ITEM** items, int* count, int room, const char* name,
                    const char* pwd, int flag) override {
    return m->GetServerList(s, items, count, room, name, pwd, flag);
  }
  int SetServer(const char* s, int a, int b, int port) override { return m->SetServer(s, a, b, port); }
  void AbortRequests(bool aborted) override { m->AbortRequests(aborted); }
  // Static so that their addresses fit the controller's pair of create and release functions.
  // Release may delete through the base pointer because the destructor is virtual.
  static IDsManager* Create() { return new CountingDs(); }
  static void Release(IDsManager* d) { delete d; }

 private:
  IDsManager* m;
};

// Reads the ini file afresh at each call, so a case can alter its own copy without the next one
// seeing it. A load error is an EXPECT because ASSERT cannot be used in a function that returns a
// value.
CServiceConfig LoadConfig() {
  CServiceConfig config;
  std::string error;
  EXPECT_TRUE(CServiceConfig::Load(KZ_SOURCE_DIR "/tests/app/entry-service.ini", config, error)) << error;
  return config;
}

// Returns a reference into the config, so assigning to a field of the result changes the room
// itself; this has to happen before the config is moved into the service. An unknown id throws,
// which ends the test as failed, since there is no room to refer to.
CServiceRoom& Room(CServiceConfig& c, DWORD id) {
  for (auto& r : c.rooms)
    if (r.id == id) return r;
  throw std::runtime_error("no room");
}

// Builds the record as the login page or the command line would hand it over. The record starts
// zeroed and at most 63 units of the name and 31 of the password are copied, so what follows the
// copied text stays zero. It sets no port; Rig gives that to the controller separately.
ST_LOGIN_INFO Record(BYTE type, const QString& name, const QString& password, int number) {
  ST_LOGIN_INFO r{};
  r.byLoginType = type;
  const QString server = QStringLiteral("127.0.0.1");
  for (int i = 0; i < server.size(); ++i) r.szServer[i] = server[i].unicode();
  for (int i = 0; i < name.size() && i < 63; ++i) r.szUserName[i] = name[i].unicode();
  for (int i = 0; i < password.size() && i < 31; ++i) r.szPassword[i] = password[i].unicode();
  r.nMeetingNumber = number;
  return r;
}

// The line a message box leaves in the event list: Msg(0, 1801) becomes "msg[0]:" followed by text
// 1801. The text is filled in last, so a percent sign inside it is not taken for a place marker.
QString Msg(int type, const QString& text) {
  return QStringLiteral("msg[%1]:%2").arg(type).arg(text);
}
// Looks the text up at once, so the expectations hold the language that is set while the case
// table is built.
QString Msg(int type, UINT id) {
  return Msg(type, GetLangText(id));
}

// One service, one conference controller, one entry controller.
struct Rig {
  // The service has to be started before its port is read below, because the port handed to the
  // controller is the one the running service reports.
  explicit Rig(CServiceConfig config) : service(std::make_unique<CMeetingService>(std::move(config))) {
    EXPECT_TRUE(service->Start(0));
    // The request count starts at 0 with each rig. The two failure settings are not reset here but
    // in the test loop, before the rig is built, because a case's script sets them afterwards.
    g_roomRequests = 0;
    frame = std::make_unique<XMainFrame>();
    // One EntryFakes object plays three of the four windows, and the list view is given the same
    // object. Thus whatever the windows do lands in the single list f.events, in the order it
    // happened.
    ctl = std::make_unique<CJoinConfHander>(frame.get(), CJoinConfHander::Windows{&f, &list, &f, &f},
                                            &CountingDs::Create, &CountingDs::Release);
    ctl->SetCommandLinePort(service->Port());
    ctl->SetQuitHandler([this] { quit = true; });
  }
  // The order matters: the controller goes first because it was given pointers to the frame and
  // the windows, then the frame ends its work and goes, and the service stops last, when its
  // clients are gone. A case may have stopped the service already, so Stop can come a second time
  // here.
  ~Rig() {
    ctl.reset();
    frame->StopWork();
    frame.reset();
    service->Stop();
  }
  // Runs the event loop until nothing moves any more.
  void Settle() {
    // Rest means five polls in a row in which the controller is not busy, is not fetching and no
    // event was added. One quiet poll could fall between two steps, and any movement sets the
    // count back to 0. Since seen begins at -1, the first poll never counts, so at least six are
    // made.
    int quiet = 0;
    qsizetype seen = -1;
    WaitFor([&] {
      const bool still = !ctl->IsBusy() && f.events.size() == seen && ctl->GetState() != State::Fetching;
      seen = f.events.size();
      quiet = still ? quiet + 1 : 0;
      return quiet >= 5;
    });
  }
  void StartCommandLine(const ST_LOGIN_INFO& record, const QString& secret = QString()) {
    // The record is set before Start, so the controller begins with something to do and no login
    // window comes up. LoginByHand takes the two steps the other way round.
    ctl->SetParam(1, record, secret);
    ctl->Start();
    Settle();
  }
  // What the login page does: record, data server, room list.
  void LoginByHand(const ST_LOGIN_INFO& record) {
    // Started without a record, the controller shows the login window, which is why the event
    // lists of these cases begin with "login". The record follows with 0 as first argument, where
    // the command line passes 1.
    ctl->Start();
    ctl->SetParam(0, record, QString());
    // -1 means no answer yet. The host list has two entries and the first cannot be resolved, so
    // the answer must not be index 0; index 1 is the running service.
    int chosen = -1;
    ctl->ConnectDataServerAsync(QStringLiteral("no-such-host.invalid;127.0.0.1"), service->Port(),
                                [&](int c) { chosen = c; });
    EXPECT_TRUE(WaitFor([&] { return chosen != -1; }));
    EXPECT_NE(chosen, 0);
    // The handler's value stays in fetched for the checks: 1 after rooms arrived, 0 after a
    // refused account password.
    ctl->ShowConfListDlg([this](int r) { fetched = r; });
    Settle();
  }
  // A click on a room of the list.
  void Click(int room) {
    // EnterRoom is not told which room, so the FindRoom call before it is what picks the one to
    // enter and must stay. If the room is missing, the assertion leaves Click alone and the case
    // runs on.
    ASSERT_NE(ctl->FindRoom(room), nullptr);
    ctl->EnterRoom([this](int r) { entered = r; });
    Settle();
  }

  std::unique_ptr<CMeetingService> service;
  EntryFakes f;
  // Declared after f because it is built from f's address.
  ListView list{&f};
  std::unique_ptr<XMainFrame> frame;
  std::unique_ptr<CJoinConfHander> ctl;
  bool quit = false;
  // -2 means the handler has not been called; it differs from the 1, 0 and -1 that the checks
  // expect from the handlers.
  int fetched = -2;
  int entered = -2;
};

// One road through the program. The loop applies config before the service exists, script once the
// rig stands, then run; after that it compares the whole event list and the end state, and check
// looks at what these two do not show.
struct Case {
  const char* what;
  std::function<void(CServiceConfig&)> config;  // may be empty
  std::function<void(EntryFakes&)> script;      // may be empty
  std::function<void(Rig&)> run;
  QStringList events;
  State state;
  std::function<void(Rig&)> check;  // may be empty
};

}  // namespace

// The data folder of the run (test main) receives Update/upgrade.ini.
using EntryRoads = ::testing::Test;

TEST_F(EntryRoads, EveryRoad) {
  // The lambdas with [&] hold this string by reference, so it has to outlive the table and the
  // loop that runs it.
  const QString guest = QStringLiteral("guest");
  const Case cases[] = {
      {"account login with one room enters it without the list", {}, {},
       [](Rig& r) { r.LoginByHand(Record(0, "solo", "solo-pw", 0)); },
       {"login", "login.end", "meeting"}, State::InMeeting,
       [](Rig& r) {
         // The room list did arrive, although the list window does not show up in the events: with
         // a single room the controller goes straight on to enter it.
         EXPECT_EQ(r.fetched, 1);
         EXPECT_EQ(r.ctl->GetConfID(), 1001);
         EXPECT_EQ(r.frame->GetMyAccountID(), 2002);
       }},
      {"account login with several rooms shows the list", {}, {},
       [](Rig& r) { r.LoginByHand(Record(0, "alice", "alice-pw", 0)); },
       {"login", "login.end", "list(6)"}, State::Picking, {}},
      {"a wrong account password keeps the login window", {}, {},
       [](Rig& r) { r.LoginByHand(Record(0, "alice", "nope", 0)); },
       {"login", Msg(0, 1801)}, State::Login,
       [](Rig& r) {
         EXPECT_EQ(r.fetched, 0);
         EXPECT_EQ(g_roomRequests, 2);  // one retry
         // The retry's password is the same: one guess, not two.
         EXPECT_EQ(r.service->GetFigures().wrongPasswords, 1u);
       }},
      {"command line with a matching room shows nothing before the meeting", {}, {},
       [&](Rig& r) { r.StartCommandLine(Record(1, guest, "", 1001)); }, {"meeting"}, State::InMeeting, {}},
      {"command line without a matching number shows the list", {}, {},
       [](Rig& r) { r.StartCommandLine(Record(0, "alice", "alice-pw", 0)); }, {"list(6)"}, State::Picking, {}},
      {"password room by number: the prompt, then the meeting", {},
       [](EntryFakes& f) { f.password = QStringLiteral("room-pw"); },
       [&](Rig& r) { r.StartCommandLine(Record(1, guest, "", 1002)); }, {"password", "meeting"}, State::InMeeting,
       {}},
      {"password prompt cancelled: the list", {}, {},
       [&](Rig& r) { r.StartCommandLine(Record(1, guest, "", 1002)); }, {"password", "list(1)"}, State::Picking, {}},
      {"wrong meeting password in the prompt: the refusal, then the list", {},
       [](EntryFakes& f) { f.password = QStringLiteral("bad"); },
       [&](Rig& r) { r.StartCommandLine(Record(1, guest, "", 1002)); },
       {"password", Msg(0, 1801), "list(1)"}, State::Picking, {}},
      {"meeting password on the command line", {}, {},
       [&](Rig& r) { r.StartCommandLine(Record(2, guest, "room-pw", 1002)); }, {"meeting"}, State::InMeeting, {}},
      {"wrong meeting password on the command line: text for a join with password", {}, {},
       [&](Rig& r) { r.StartCommandLine(Record(2, guest, "bad", 1002)); }, {Msg(0, 1948), "list(0)"},
       State::Picking, [](Rig&) { EXPECT_EQ(g_roomRequests, 2); }},
      {"secret password from the command line stands for the typed one", {}, {},
       [&](Rig& r) {
         r.StartCommandLine(Record(2, guest, "", 1002), QStringLiteral("54c8a05c324a767fe555a5ea3e71cfa2"));
       },
       {"meeting"}, State::InMeeting, {}},
      {"bound room from the list logs in with its own account", {}, {},
       [](Rig& r) {
         // The list is fetched under alice's account, then the bound room is clicked. "meeting" is
         // expected before "list.end": the list stays up until the meeting window has come.
         r.LoginByHand(Record(0, "alice", "alice-pw", 0));
         r.Click(1003);
       },
       {"login", "login.end", "list(6)", "meeting", "list.end"}, State::InMeeting,
       [](Rig& r) {
         EXPECT_EQ(r.entered, 1);
         // 2003 is the bound room's own account, not that of alice who picked it. The next case
         // enters the same room by number and must not get this ID.
         EXPECT_EQ(r.frame->GetMyAccountID(), 2003);
       }},
      {"bound room by number keeps the nickname", {}, {},
       [&](Rig& r) { r.StartCommandLine(Record(1, guest, "", 1003)); }, {"meeting"}, State::InMeeting,
       [](Rig& r) { EXPECT_NE(r.frame->GetMyAccountID(), 2003); }},
      {"no server record from the list: text 43, the list stays", {}, {},
       [](Rig& r) {
         // The list fetch succeeds and the failure comes only with the click, so the message
         // appears over a list that is still there and the handler gets -1.
         r.LoginByHand(Record(0, "alice", "alice-pw", 0));
         r.Click(1004);
       },
       {"login", "login.end", "list(6)", Msg(0, 43)}, State::Picking,
       [](Rig& r) { EXPECT_EQ(r.entered, -1); }},
      {"no server record for the only room: back to the login page as it was", {}, {},
       [](Rig& r) { r.LoginByHand(Record(0, "lone", "lone-pw", 0)); },
       {"login", "login.end", Msg(0, 43), "login.again"}, State::Login, {}},
      {"a guest's wrong meeting password from the login page: the refusal, then his page again", {},
       [](EntryFakes& f) { f.password = QStringLiteral("bad"); },
       [&](Rig& r) { r.LoginByHand(Record(1, guest, "", 1002)); },
       {"login", "login.end", "password", Msg(0, 1801), "login.again"}, State::Login, {}},
      {"the service gone when a room is clicked: the failed connection is told, the list stays", {}, {},
       [](Rig& r) {
         r.LoginByHand(Record(0, "alice", "alice-pw", 0));
         // Stopped after the list was fetched: the room is still found in the held list, and it is
         // the login to the meeting that cannot connect. Text 1864 is the one the text table gives
         // for code -1.
         r.service->Stop();
         r.Click(1001);
       },
       {"login", "login.end", "list(6)", Msg(0, 1864)}, State::Picking,
       [](Rig& r) { EXPECT_EQ(r.entered, -1); }},
      {"two server records: the route dialog, next enters; the dialog goes once the meeting window came", {}, {},
       [&](Rig& r) { r.StartCommandLine(Record(1, guest, "", 1005)); }, {"routes(2)", "meeting", "routes.end"},
       State::InMeeting,
       {}},
      {"route dialog back fetches and shows the list", {},
       [](EntryFakes& f) { f.routes.push_back({kz::views::ROUTE_BACK, -1}); },
       [&](Rig& r) { r.StartCommandLine(Record(1, guest, "", 1005)); },
       {"routes(2)", "list(1)", "list.update(1)"}, State::Picking,
       [](Rig&) { EXPECT_EQ(g_roomRequests, 2); }},
      {"route dialog back while the list request fails: the held rooms stand, no message", {},
       [](EntryFakes& f) {
         // The scripted answer of the route dialog: back, with -1 because no route is chosen.
         f.routes.push_back({kz::views::ROUTE_BACK, -1});
         // Request 1 must pass, or no route dialog would come; request 2 is the one that going
         // back makes. Failing from 2 on also catches a retry of it.
         g_failFromRequest = 2;
       },
       [&](Rig& r) { r.StartCommandLine(Record(1, guest, "", 1005)); }, {"routes(2)", "list(1)"}, State::Picking,
       [](Rig& r) {
         // Exactly 2 shows that the request made by going back is not repeated, unlike the first
         // list request, which gets one retry.
         EXPECT_EQ(g_roomRequests, 2);
         EXPECT_TRUE(r.f.listShown);
       }},
      {"route dialog close ends the program", {},
       [](EntryFakes& f) { f.routes.push_back({kz::views::ROUTE_CLOSE, -1}); },
       [&](Rig& r) { r.StartCommandLine(Record(1, guest, "", 1005)); }, {"routes(2)"}, State::Ended,
       [](Rig& r) { EXPECT_TRUE(r.quit); }},
      {"update required, accepted: nothing started, text 1822, the list", [](CServiceConfig& c) {
         // A version unlike the client's makes the service's answer call for an update, which
         // brings up message 1945 before any meeting is entered.
         c.protocolVersion = "9.9.9";
         ST_UPDATE_SERVER s;
         std::strcpy(s.szAddress, "10.0.0.7");
         s.wPort = 8080;
         // Two entries, so that the count written to the ini file can be checked as 2.
         c.updateServers = {s, s};
         c.updateUrl = "http://10.0.0.7/p.zip";
       },
       {}, [&](Rig& r) { r.StartCommandLine(Record(1, guest, "", 1001)); },
       {Msg(22, 1945), Msg(0, 1822), "list(1)"}, State::Picking,
       [](Rig& r) {
         // The flag is 1 once the prompt was accepted, even though text 1822 follows and the list
         // is shown; after a declined prompt it stays 0.
         EXPECT_EQ(r.ctl->IsUpdateStarted(), 1);
         QFile ini(g_ConfigManger.GetDataSaveDir() + "Update/upgrade.ini");
         ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
         const QByteArray text = ini.readAll();
         // The line end belongs to the match, so a longer value such as 9.9.90 would not pass.
         EXPECT_TRUE(text.contains("version=9.9.9\n")) << text.constData();
         EXPECT_TRUE(text.contains("serverCount=2\n")) << text.constData();
       }},
      {"update required, declined: the list", [](CServiceConfig& c) { c.protocolVersion = "9.9.9"; },
       [](EntryFakes& f) { f.msgAnswers.push_back(IDCANCEL); },
       [&](Rig& r) { r.StartCommandLine(Record(1, guest, "", 1001)); }, {Msg(22, 1945), "list(1)"}, State::Picking,
       [](Rig& r) { EXPECT_EQ(r.ctl->IsUpdateStarted(), 0); }},
      {"after the meeting the last rooms at once, then the list asked for again (who is present changed)", {}, {},
       [](Rig& r) {
         r.LoginByHand(Record(0, "alice", "alice-pw", 0));
         r.Click(1001);
         // The settling after this call lets the new request finish. The events then show both
         // steps: "list(6)" from the held rooms at once, "list.update(6)" when the answer is in.
         r.f.CloseMeeting();
         r.Settle();
       },
       {"login", "login.end", "list(6)", "meeting", "list.end", "meeting.closed", "list(6)",
        "list.update(6)"},
       State::Picking,
       [](Rig& r) {
         EXPECT_EQ(g_roomRequests, 2);
         EXPECT_EQ(r.ctl->IsInMeeting(), 0);
       }},
      {"after the meeting a failed request for the list: no message, the last rooms stay", {}, {},
       [](Rig& r) {
         r.LoginByHand(Record(0, "alice", "alice-pw", 0));
         r.Click(1001);
         // Set after the login's own request, so it strikes the one made after the meeting. It is
         // 2 although one request is expected: a retry would then fail as well and raise the total
         // to 3. The failure left over is cleared by the loop before the next case.
         g_failRoomRequests = 2;
         r.f.CloseMeeting();
         r.Settle();
       },
       {"login", "login.end", "list(6)", "meeting", "list.end", "meeting.closed", "list(6)"},
       State::Picking,
       [](Rig& r) {
         EXPECT_EQ(g_roomRequests, 2) << "asked once, not again";
         EXPECT_EQ(r.ctl->Rooms().size(), 6u);
       }},
      {"a room clicked while the list is asked for again is entered at once; the request's answer is dropped", {}, {},
       [](Rig& r) {
         r.LoginByHand(Record(0, "alice", "alice-pw", 0));
         r.Click(1001);
         // No settling between closing and clicking: the click has to come while the new list
         // request is still running. Its dropped answer shows in the events as a missing
         // "list.update(6)".
         r.f.CloseMeeting();
         r.Click(1003);
       },
       {"login", "login.end", "list(6)", "meeting", "list.end", "meeting.closed", "list(6)", "meeting",
        "list.end"},
       State::InMeeting,
       [](Rig& r) {
         EXPECT_EQ(r.entered, 1);
         // The first click already set entered to 1 and led to room 1001, so the account is what
         // proves that the second click reached room 1003.
         EXPECT_EQ(r.frame->GetMyAccountID(), 2003) << "not the room of the same row in the new answer";
       }},
      {"a logout while the list is asked for again shows the login window", {}, {},
       [](Rig& r) {
         r.LoginByHand(Record(0, "alice", "alice-pw", 0));
         r.Click(1001);
         // The logout follows directly, before the event loop can bring the new list, so it meets
         // a request still under way. The late answer must not add an update or bring the list
         // back.
         r.f.CloseMeeting();
         r.ctl->LogoutToLogin();
         r.Settle();
       },
       {"login", "login.end", "list(6)", "meeting", "list.end", "meeting.closed", "list(6)", "login", "list.end"},
       State::Login, {}},
      {"a logout while a room is entered is declined: the list stays, the entry ends in the meeting", {}, {},
       [](Rig& r) {
         r.LoginByHand(Record(0, "alice", "alice-pw", 0));
         ASSERT_NE(r.ctl->FindRoom(1001), nullptr);
         // EnterRoom is called directly because Click would settle first, and the logout has to
         // arrive while the entry is still running.
         r.ctl->EnterRoom([&r](int e) { r.entered = e; });
         r.ctl->LogoutToLogin();
         // Checked before the loop runs again, to show that the declined logout left the list up
         // at that very moment, not merely later.
         EXPECT_TRUE(r.f.listShown);
         r.Settle();
       },
       {"login", "login.end", "list(6)", "meeting", "list.end"}, State::InMeeting,
       [](Rig& r) { EXPECT_EQ(r.entered, 1); }},
      {"a logout while a refused room is entered: the refusal over the list, which stays; a logout then "
       "shows the login window",
       [](CServiceConfig& c) { Room(c, 1006).loginError = CS_ERR_LOCKED; }, {},
       [](Rig& r) {
         r.LoginByHand(Record(0, "alice", "alice-pw", 0));
         ASSERT_NE(r.ctl->FindRoom(1006), nullptr);
         r.ctl->EnterRoom([&r](int e) { r.entered = e; });
         r.ctl->LogoutToLogin();
         r.Settle();
         // These checks stand in the run and not in the check function because the second logout
         // below changes what is shown.
         EXPECT_EQ(r.entered, -1);
         EXPECT_TRUE(r.f.listShown);
         EXPECT_FALSE(r.f.loginShown);
         // With the entry over, the same call now works. Nothing settles after it, so the login
         // window and the end of the list must come within the call.
         r.ctl->LogoutToLogin();
       },
       {"login", "login.end", "list(6)", Msg(0, 1795), "login", "list.end"}, State::Login,
       [](Rig& r) {
         EXPECT_FALSE(r.f.listShown);
         EXPECT_TRUE(r.f.loginShown);
       }},
      {"a failed list request from the command line: the message, the empty list, logout shows the login",
       {}, [](EntryFakes&) { g_failRoomRequests = 2; },
       [&](Rig& r) {
         r.StartCommandLine(Record(1, guest, "", 1001));
         // Both the request and its retry failed, so the list is empty, yet it is up and logging
         // out leads on from it.
         r.ctl->LogoutToLogin();
         r.Settle();
       },
       {Msg(0, 1864), "list(0)", "login", "list.end"}, State::Login, {}},
      {"a list request that fails once shows no message", {}, [](EntryFakes&) { g_failRoomRequests = 1; },
       [&](Rig& r) { r.StartCommandLine(Record(1, guest, "", 1001)); }, {"meeting"}, State::InMeeting,
       [](Rig&) { EXPECT_EQ(g_roomRequests, 2); }},
      {"closed while the list request runs: its answer is dropped", {}, {},
       [&](Rig& r) {
         // The steps of StartCommandLine without its settling, so that CloseStartup comes while
         // the list request is still out. The expected event list is empty: no window may appear
         // for the late answer.
         r.ctl->SetParam(1, Record(1, guest, "", 1001), QString());
         r.ctl->Start();
         r.ctl->CloseStartup();
         r.Settle();
       },
       {}, State::Ended, [](Rig& r) { EXPECT_TRUE(r.quit); }},
      {"no meeting window: the meeting is left and the list shown", {},
       [](EntryFakes& f) { f.openMeeting = false; },
       [&](Rig& r) { r.StartCommandLine(Record(1, guest, "", 1001)); }, {"meeting.failed", "list(1)"},
       State::Picking, {}},
      // Another participant holds the room's one place: no free places, not
      // "the meeting has not started".
      {"a full room: no free places, then the list", [](CServiceConfig& c) { Room(c, 1001).capacity = 1; }, {},
       [&](Rig& r) {
         // The other participant's connection lives to the end of this function and so holds the
         // one place while the controller tries to enter. Letting it go earlier would free the
         // place and the entry would succeed.
         std::unique_ptr<ICsManager, decltype(&JV_DestroyCsManager)> first(JV_CreateCsManager(),
                                                                            &JV_DestroyCsManager);
         ASSERT_EQ(CS_LOGIN_OK, first->Login("127.0.0.1", r.service->Port(), 1001, "first", "", CS_LOGIN_NUMBER));
         r.StartCommandLine(Record(1, guest, "", 1001));
       },
       {Msg(0, 1807), "list(1)"}, State::Picking, {}},
      {"a full bound room: no free places, then the list", [](CServiceConfig& c) { Room(c, 1003).capacity = 1; },
       {},
       [&](Rig& r) {
         // The same for the bound room, which the controller enters with its own login data and
         // not as a plain guest by number; the refusal must read the same on that way.
         std::unique_ptr<ICsManager, decltype(&JV_DestroyCsManager)> first(JV_CreateCsManager(),
                                                                            &JV_DestroyCsManager);
         ASSERT_EQ(CS_LOGIN_OK, first->Login("127.0.0.1", r.service->Port(), 1003, "first", "", CS_LOGIN_NUMBER));
         r.StartCommandLine(Record(1, guest, "", 1003));
       },
       {Msg(0, 1807), "list(1)"}, State::Picking, {}},
  };
  // Each turn has its own config, service and controller, and the rig's destructor ends them
  // before the next turn. The comparisons are EXPECTs, so one failing road does not hide the
  // others.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both settings are global and a case can leave some failures unused, so they are cleared
    // before the rig and before the script that may set them.
    g_failRoomRequests = 0;
    g_failFromRequest = 0;
    CServiceConfig config = LoadConfig();
    if (c.config) c.config(config);
    Rig rig(std::move(config));
    if (c.script) c.script(rig.f);
    c.run(rig);
    EXPECT_EQ(rig.f.events, c.events);
    EXPECT_EQ(rig.ctl->GetState(), c.state);
    if (c.check) c.check(rig);
  }
}

// Each refusal the service gives a conference login (docs/protocol.md), made
// to happen against the real service, and the text the user is shown for it
// through the client's own table. The one result left out, a second login on
// one connection, is never caused by the client's library (a connection per
// login); its text is checked above through login_error.
TEST(LoginTexts, EachRefusalOfTheServiceReadsAsTheUserIsShownIt) {
  using CsPtr = std::unique_ptr<ICsManager, decltype(&JV_DestroyCsManager)>;
  // Each call gives a new connection, so the other participant and the user under test are
  // separate clients of the service.
  auto cs = [] { return CsPtr(JV_CreateCsManager(), &JV_DestroyCsManager); };
  const std::string adminPw = "adm-pw";
  // name and digest are functions of the service because the bound room's token has to be asked
  // from the service that is running; the other rows wrap plain values with fixed. type is what
  // goes to the service, kind only picks the text, and the two can differ, as for the bound room.
  struct Row {
    const char* what;
    std::function<void(CServiceConfig&)> config;        // may be empty
    std::function<void(CMeetingService&, CsPtr&)> before;  // may be empty: another participant's doing
    DWORD room;
    std::function<std::string(CMeetingService&)> name, digest;
    BYTE type;
    int kind;  // the client's kind of login (its table tells a wrong meeting password apart)
    int result;
    QString text;
  };
  // The value is captured by copy, as the argument is gone by the time the row is run.
  auto fixed = [](std::string v) { return [v](CMeetingService&) { return v; }; };
  // A guest takes the room's one place.
  auto occupy = [](CMeetingService& service, CsPtr& other) {
    // Also used by the row with a limit of one user ID: the guest in room 1001 holds the only ID,
    // so a login to room 1005 is refused although nobody is in that room.
    ASSERT_EQ(CS_LOGIN_OK, other->Login("127.0.0.1", service.Port(), 1001, "first", "", CS_LOGIN_NUMBER));
  };
  const Row rows[] = {
      {"no such room", {}, {}, 9999, fixed("guest"), fixed(""), CS_LOGIN_NUMBER, LOGIN_TYPE_NUMBER,
       CS_ERR_NO_ROOM, GetLangText(1789)},
      {"an empty name", {}, {}, 1001, fixed(""), fixed(""), CS_LOGIN_NUMBER, LOGIN_TYPE_NUMBER, CS_ERR_BAD_NAME,
       GetLangText(1798)},
      {"a room of capacity 0", [](CServiceConfig& c) { Room(c, 1001).capacity = 0; }, {}, 1001, fixed("guest"),
       fixed(""), CS_LOGIN_NUMBER, LOGIN_TYPE_NUMBER, CS_ERR_ROOM_CLOSED, GetLangText(1807)},
      {"by number without the meeting password", {}, {}, 1002, fixed("guest"), fixed(""), CS_LOGIN_NUMBER,
       LOGIN_TYPE_NUMBER, CS_ERR_BAD_PASSWORD, GetLangText(1801)},
      {"a wrong meeting password", {}, {}, 1002, fixed("guest"), fixed(GetMD5String("bad")),
       CS_LOGIN_NUMBER_PASSWORD, LOGIN_TYPE_NUMBER_PASSWORD, CS_ERR_BAD_PASSWORD, GetLangText(1948)},
      {"a wrong account password", {}, {}, 1001, fixed("alice"), fixed(GetMD5String("bad")), CS_LOGIN_ACCOUNT,
       LOGIN_TYPE_ACCOUNT, CS_ERR_BAD_PASSWORD, GetLangText(1801)},
      {"an account the room does not admit", {}, {}, 1002, fixed("solo"), fixed(GetMD5String("solo-pw")),
       CS_LOGIN_ACCOUNT, LOGIN_TYPE_ACCOUNT, CS_ERR_NOT_ALLOWED, GetLangText(1804)},
      {"a locked room", [&](CServiceConfig& c) { Room(c, 1001).adminPasswordMd5 = GetMD5String(adminPw.c_str()); },
       [&](CMeetingService& service, CsPtr& chair) {
         // The chair must get administrator rights before locking, and is given the plain password
         // while the config holds its MD5. The guest comes on another connection, so the answered
         // member query at the end is what makes sure the lock is in force before he tries.
         ASSERT_EQ(CS_LOGIN_OK, chair->Login("127.0.0.1", service.Port(), 1001, "chair", "", CS_LOGIN_NUMBER));
         ASSERT_EQ(0, chair->ApplyAdmin(adminPw.c_str()));
         ASSERT_EQ(0, chair->LockConf(1));
         // Answered only to an administrator, after the two above.
         std::vector<ST_ROLLCALL_MEMBER> members;
         ASSERT_EQ(0, chair->QueryConfMembers(u"", u"", 0, members));
       },
       1001, fixed("guest"), fixed(""), CS_LOGIN_NUMBER, LOGIN_TYPE_NUMBER, CS_ERR_LOCKED, GetLangText(1795)},
      {"a full room", [](CServiceConfig& c) { Room(c, 1001).capacity = 1; }, occupy, 1001, fixed("guest"),
       fixed(""), CS_LOGIN_NUMBER, LOGIN_TYPE_NUMBER, CS_ERR_ROOM_CLOSED, GetLangText(1807)},
      {"a full bound room, by its own login data", [](CServiceConfig& c) { Room(c, 1003).capacity = 1; },
       [](CMeetingService& service, CsPtr& other) {
         // The place is taken by a guest by number; the login under test then brings the bound
         // room's name and the MD5 of its token, so the refusal is due to the full room and not to
         // the login data.
         ASSERT_EQ(CS_LOGIN_OK, other->Login("127.0.0.1", service.Port(), 1003, "first", "", CS_LOGIN_NUMBER));
       },
       1003, fixed("roomowner"),
       [](CMeetingService& service) { return GetMD5String(service.BoundToken(1003).c_str()); },
       CS_LOGIN_NUMBER_PASSWORD, LOGIN_TYPE_NUMBER, CS_ERR_ROOM_CLOSED, GetLangText(1807)},
      {"no free user id in the service", [](CServiceConfig& c) { c.limits.userIds = 1; }, occupy, 1005,
       fixed("guest"), fixed(""), CS_LOGIN_NUMBER, LOGIN_TYPE_NUMBER, CS_ERR_ROOM_CLOSED, GetLangText(1807)},
      {"a room that answers the waiting result", [](CServiceConfig& c) { Room(c, 1006).loginError = CS_LOGIN_WAIT; },
       {}, 1006, fixed("guest"), fixed(""), CS_LOGIN_NUMBER, LOGIN_TYPE_NUMBER, CS_LOGIN_WAIT,
       FormatLangText(3130, {"2", "5"})},  // full_wait_s 125
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    CServiceConfig config = LoadConfig();
    if (row.config) row.config(config);
    CMeetingService service(std::move(config));
    ASSERT_TRUE(service.Start(0));
    // Declared outside the call to before, so the other participant stays connected during the
    // user's login.
    CsPtr other = cs();
    if (row.before) row.before(service, other);
    CsPtr user = cs();
    const int result = user->Login("127.0.0.1", service.Port(), static_cast<int>(row.room),
                                   row.name(service).c_str(), row.digest(service).c_str(), row.type);
    EXPECT_EQ(result, row.result) << std::hex << result;
    // The wait time is read from the connection, so this has to come before user is reset.
    EXPECT_EQ(kz::app::LoginErrorText(result, user->GetWaitTime(), row.kind), row.text);
    // Both connections are closed before the service stops, and the service goes with the turn, so
    // the next row meets neither a locked room nor a taken place.
    user.reset();
    other.reset();
    service.Stop();
  }
}

// Here the service is told which code to answer for room 1006, so codes that no ordinary login
// brings about can be tried through the controller too. 0x7777 is in no row of the text table and
// must fall back to text 1819.
TEST_F(EntryRoads, EachConferenceLoginRefusalShowsItsText) {
  const struct {
    int code;
    QString text;
  } cases[] = {
      {CS_LOGIN_WAIT, FormatLangText(3130, {"2", "5"})},  // full_wait_s 125
      {CS_ERR_BAD_PASSWORD, GetLangText(1801)},            // kind -1, never the with-password text
      {CS_ERR_LOCKED, GetLangText(1795)},
      {CS_ERR_PROTOCOL, GetLangText(1951)},
      {0x1036, GetLangText(970)},
      {0x7777, GetLangText(1819)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    CServiceConfig config = LoadConfig();
    Room(config, 1006).loginError = c.code;
    Rig rig(std::move(config));
    rig.StartCommandLine(Record(1, "guest", "", 1006));
    // Whatever the code, the road is the same: one message, then the list with the one room that
    // was asked for by number.
    EXPECT_EQ(rig.f.events, QStringList({Msg(0, c.text), "list(1)"}));
    EXPECT_EQ(rig.ctl->IsInMeeting(), 0);
  }
}

TEST(EntryErrors, TextTable) {
  using kz::app::LoginErrorTextId;
  // The kind matters for 32775: 2 gives text 1948, while 1 and -1 give 1801. The codes 0 and 12345
  // stand for values the table does not know and end at 1819, whatever the kind.
  const struct {
    int code, kind, text;
  } cases[] = {
      {-1, -1, 1864},   {-2, -1, 1831},   {-4, 0, 1819},    {4096, -1, 3130},  {4098, -1, 1765},
      {4100, -1, 1768}, {4102, -1, 1771}, {4104, -1, 1774}, {4106, -1, 1948},  {4114, -1, 1777},
      {4116, -1, 1780}, {4118, -1, 1783}, {4120, -1, 1786}, {4150, -1, 970},   {32769, -1, 1789},
      {32770, -1, 1792}, {32771, 0, 1795}, {32773, -1, 1798}, {32775, 2, 1948}, {32775, 1, 1801},
      {32775, -1, 1801}, {32777, -1, 1804}, {32779, -1, 1807}, {32781, -1, 1810}, {32783, -1, 1813},
      {32785, -1, 1816}, {32787, -1, 1951}, {32789, -1, 1804}, {32791, -1, 2608}, {0, -1, 1819},
      {12345, 2, 1819},
  };
  for (const auto& c : cases) EXPECT_EQ(LoginErrorTextId(c.code, c.kind), c.text) << c.code << "/" << c.kind;
  // The seconds are split into minutes and seconds: 125 / 60 is 2 with 5 left over, which fill the
  // two places of text 3130.
  EXPECT_EQ(kz::app::LoginErrorText(4096, 125, -1), FormatLangText(3130, {"2", "5"}));
  // A text is never a format: its "%" signs stay.
  EXPECT_FALSE(kz::app::LoginErrorText(32769, 0, -1).isEmpty());
}
