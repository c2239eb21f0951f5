// The meeting window against the real meeting-service, with stand-ins for the
// children of other areas: start and layout, messages, keys, commands, the
// ordered close with its double-close guard, and the reconnection after the
// service went away and came back, or the user's Cancel while it stays down.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <chrono>
#include <thread>

#include "AppFakes.h"
#include "Common/AppInfo.h"
#include "Common/ConfigManger.h"
#include "app/DlgReconnect.h"
#include "app/MeetingWindowSeam.h"
#include "conference/ConfManager.h"
#include "conference/MainFrame.h"
#include "participants/DlgCallH323.h"
#include "participants/DlgConfRollcall.h"
#include "participants/DlgConfSet.h"
#include "service/MeetingService.h"
#include "ui/DlgPopMsg.h"
#include "ui/KzPngButton.h"
#include "ui/TransparentStatic.h"

using namespace appfakes;

namespace {

constexpr UINT kLayoutFour = 32857;  // layout command: four tiles

CServiceConfig ServiceConfig() {
  CServiceConfig config;
  std::string error;
  EXPECT_TRUE(CServiceConfig::Load(KZ_SOURCE_DIR "/tests/conference/conference-service.ini", config, error))
      << error;
  return config;
}

// A controller logged in to room 100 of a running service, and its window.
class MeetingWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_AppInfo.bMeetMonitor = 0;
    ASSERT_TRUE(service->Start(0));
    port = service->Port();
    ST_SERVER_ITEM item{};
    std::strcpy(item.szCsAddress, "127.0.0.1");
    item.wCsPort = port;
    frame.SetServerInfo(&item);
    frame.SetLoginInfo("alice", QString(), CS_LOGIN_NUMBER);
    WORD wait = 0;
    ASSERT_EQ(frame.LoginCS(100, &wait, 0), 0);
  }
  void TearDown() override {
    if (!dlg->IsClosed()) {
      frame.SetExit(1);
      dlg->OnClose();
    }
    dlg.reset();
  }
  // Creates the window as the entry controller does.
  void Open(bool fakeClock = true) {
    if (fakeClock) dlg->SetTimerHost(&timers);
    dlg->SetClosedHandler([this](const QRect&) { ++closed; });
    dlg->Create();
    dlg->show();
    dlg->setGeometry(0, 0, 1280, 800);
    ProcessPosted();
  }
  // Answers the next message box of the program with the given button.
  static void AnswerBoxes(std::function<void(CDlgPopMsg&)> answer) { CDlgPopMsg::SetShownHook(std::move(answer)); }

  std::unique_ptr<CMeetingService> service = std::make_unique<CMeetingService>(ServiceConfig());
  WORD port = 0;
  XMainFrame frame;
  Log log;
  FakeMedia media{&log};
  FakeTimers timers;
  std::unique_ptr<TestDlg> dlg = std::make_unique<TestDlg>(&frame, &media, &log);
  int closed = 0;
};

TEST_F(MeetingWindowTest, StartsItsChildrenTimersAndLayout) {
  media.speakers = 1;
  media.mics = 1;
  Open();
  // Children made at the start, the meeting's work started, my entry listed.
  EXPECT_TRUE(log.Has("layout.CreateWindows"));
  ASSERT_NE(dlg->bar, nullptr);
  EXPECT_EQ(frame.GetMainWindow(), dlg.get());
  EXPECT_EQ(dlg->users->users.count(frame.GetMyUserID()), 1u);
  EXPECT_EQ(dlg->windowTitle(), GetLangText(1));
  // The window's own timers, not the controller's pump.
  EXPECT_EQ(timers.running, (std::map<UINT, UINT>{{4, 50}, {7, 3600000}, {15, 50000}}));
  dlg->OnTimer(4);
  EXPECT_FALSE(timers.Runs(4));
  EXPECT_TRUE(log.Has("media.StartCapture"));
  EXPECT_TRUE(log.Has("status.SetAudioControl"));

  // The zero record of a new meeting, laid out in the normal state.
  dlg->RecalcLayout(true);
  EXPECT_EQ(dlg->layout->modes, (kz::app::WinModes{0, 0, 0, 0}));
  EXPECT_EQ(dlg->bar->geometry(), QRect(0, 0, 1280, 70));
  EXPECT_EQ(dlg->status->geometry(), QRect(0, 756, 960, 44));
  EXPECT_EQ(dlg->users->geometry(), QRect(960, 70, 320, 730));
  EXPECT_EQ(R(dlg->layout->areas[1]), "0,70,960,756");

  // A layout command: video display, four tiles.
  dlg->OnCommand(kLayoutFour);
  EXPECT_EQ(dlg->layout->modes, (kz::app::WinModes{0, 3, 2, 0}));
  // The data display opens the side box above the panel.
  dlg->SetMainDisplayMode(1);
  EXPECT_EQ(R(dlg->layout->areas[0]), "960,70,1280,250");
  EXPECT_EQ(dlg->users->geometry(), QRect(960, 250, 320, 550));

  // Full screen: no bars, the video area is the whole client; leaving it
  // maximises to the work area (state 2).
  dlg->OnFullScreen();
  EXPECT_TRUE(dlg->IsFullScreen());
  EXPECT_EQ(dlg->GetBarSizes(), (kz::app::BarSizes{0, 0, 0}));
  const RECT client = kz::wnd::GetClientRect(dlg.get());
  EXPECT_EQ(R(dlg->layout->areas[1]), R(client));
  EXPECT_EQ(frame.SyncCur().bFullScreen, 1);
  dlg->OnFullScreen();
  EXPECT_FALSE(dlg->IsFullScreen());
  EXPECT_EQ(dlg->GetWinState(), 2);
  EXPECT_EQ(dlg->GetBarSizes(), (kz::app::BarSizes{70, 320, 44}));
}

TEST_F(MeetingWindowTest, HandlesItsMessages) {
  Open();
  struct Case {
    const char* name;
    std::function<void()> setup;
    UINT msg;
    WPARAM w;
    LPARAM l;
    std::vector<std::string> expect;  // log prefixes, in order
    std::vector<std::string> absent;
  };
  const std::vector<Case> cases = {
      {"camera arrives", [&] { media.cameras = 2; }, WM_CAMERA_ARRIVAL, 0, 0,
       {"status.SetNoCamera:0", "media.CaptureInserted:2"}, {}},
      {"camera arrival without cameras", [&] { media.cameras = 0; }, WM_CAMERA_ARRIVAL, 0, 0, {},
       {"status.SetNoCamera", "media.CaptureInserted"}},
      {"last camera removed", [&] { media.cameras = 0; }, WM_CAMERA_REMOVAL, 0, 0,
       {"media.CheckCameraState", "status.SetNoCamera:1"}, {}},
      {"render thread ends, a speaker is left", [&] { media.speakers = 1; }, WM_MEDIA_THREAD_EXIT, 1, 0,
       {"media.ClosePlayer", "media.OpenPlayer:0"}, {"status.EnableAudioButton"}},
      {"render thread ends, no speaker", [&] { media.speakers = 0; }, WM_MEDIA_THREAD_EXIT, 1, 0,
       {"media.ClosePlayer", "status.EnableAudioButton:0,0", "media.OpenPlayer:-2"}, {}},
      {"capture thread ends, last microphone gone", [&] { media.mics = 0; }, WM_MEDIA_THREAD_EXIT, 2, 0,
       {"media.CloseCapture", "status.EnableAudioButton:1,0"}, {"media.OpenCapture"}},
      {"capture thread ends, another microphone", [&] { media.mics = 2; }, WM_MEDIA_THREAD_EXIT, 2, 0,
       {"media.CloseCapture", "media.OpenCapture:0"}, {"status.EnableAudioButton"}},
      {"unknown thread", [] {}, WM_MEDIA_THREAD_EXIT, 9, 0, {}, {"media."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.Clear();
    c.setup();
    dlg->SendMessage(c.msg, c.w, c.l);
    int at = -1;
    for (const std::string& e : c.expect) {
      const int i = log.IndexOf(e);
      EXPECT_GT(i, at) << e << "\n" << log.Dump();
      at = i;
    }
    for (const std::string& a : c.absent) EXPECT_FALSE(log.Has(a)) << a << "\n" << log.Dump();
  }

  // A node change starts the 10 ms check; the first speaker then opens
  // playback device 0, a second one changes nothing.
  media.speakers = 0;
  media.mics = 0;
  dlg->OnTimer(4);
  dlg->SendMessage(WM_DEVICECHANGE, 7, 0);
  EXPECT_EQ(timers.running[kz::app::TIMER_AUDIO_DEVICE_CHECK], 10u);
  media.speakers = 1;
  log.Clear();
  dlg->OnTimer(kz::app::TIMER_AUDIO_DEVICE_CHECK);
  EXPECT_FALSE(timers.Runs(kz::app::TIMER_AUDIO_DEVICE_CHECK));
  EXPECT_TRUE(log.Has("status.EnableAudioButton:0,1")) << log.Dump();
  EXPECT_TRUE(log.Has("media.OpenPlayer:0"));
  media.speakers = 2;
  log.Clear();
  dlg->OnTimer(kz::app::TIMER_AUDIO_DEVICE_CHECK);
  EXPECT_FALSE(log.Has("media.OpenPlayer")) << log.Dump();

  // A document opened in video display switches to the side-by-side display.
  dlg->SendMessage(WM_DOCMODE_RELAYOUT, 0, 0);
  EXPECT_EQ(dlg->layout->modes, (kz::app::WinModes{1, 0, 4, 1}));
  // A tile asks for full video and back.
  dlg->SendMessage(WM_FULL_VIDEO, 17, 1);
  EXPECT_EQ(dlg->IsFullVideo(), 1);
  EXPECT_TRUE(log.Has("layout.SetFullScreenVideo:17,1,-1")) << log.Dump();
  EXPECT_EQ(frame.SyncCur().wFullVideoID, 17);
  dlg->SendMessage(WM_FULL_VIDEO, 17, 0);
  EXPECT_EQ(dlg->IsFullVideo(), 0);
  EXPECT_EQ(frame.SyncCur().wFullVideoID, 0);
  EXPECT_EQ(dlg->GetBarSizes(), (kz::app::BarSizes{70, 320, 44}));
}

// An edit that records the keys it gets.
class RecordingEdit : public QLineEdit {
 public:
  using QLineEdit::QLineEdit;
  std::vector<int> keys;

 protected:
  void keyPressEvent(QKeyEvent* e) override {
    keys.push_back(e->key());
    QLineEdit::keyPressEvent(e);
  }
};

TEST_F(MeetingWindowTest, KeyFilterLetsTheFocusedEditTypeBlanksIncludedButSwallowsEnterAndCtrl) {
  Open();
  auto* edit = new RecordingEdit(dlg.get());
  edit->setGeometry(10, 100, 200, 24);
  edit->show();
  struct Case {
    int key;
    Qt::KeyboardModifiers mods;
    QString text;
    bool reaches;
  };
  const Case cases[] = {
      {Qt::Key_A, Qt::NoModifier, "a", true},       {Qt::Key_Return, Qt::NoModifier, "\r", false},
      {Qt::Key_Space, Qt::NoModifier, " ", true},   {Qt::Key_C, Qt::ControlModifier, "", false},
      {Qt::Key_ScrollLock, Qt::ControlModifier, "", true}, {Qt::Key_Escape, Qt::NoModifier, "", false},
  };
  for (const Case& c : cases) {
    edit->keys.clear();
    QKeyEvent e(QEvent::KeyPress, c.key, c.mods, c.text);
    QApplication::sendEvent(edit, &e);
    EXPECT_EQ(!edit->keys.empty(), c.reaches) << c.key;
  }
  EXPECT_EQ(edit->text(), "a ");
}

TEST_F(MeetingWindowTest, CommandsCheckTheirPreconditions) {
  Open();
  std::vector<QString> shown;
  AnswerBoxes([&](CDlgPopMsg& box) {
    shown.push_back(box.MessageLabel()->GetWindowText());
    box.ClickCancel();
  });
  // Polling settings while polling runs: text 3127, no dialog.
  dlg->OnCommand(ID_VIDEO_CYCLE_START);
  EXPECT_EQ(dlg->layout->cycling, 1);
  dlg->OnCommand(ID_VIDEO_CYCLE_SET);
  dlg->OnCommand(ID_VIDEO_CYCLE_FILTER);
  ProcessPosted();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0], GetLangText(3127));
  dlg->OnCommand(ID_VIDEO_CYCLE_START);
  EXPECT_EQ(dlg->layout->cycling, 0);
  // The page turn toggles on the control bar; its settings are refused while it runs.
  dlg->OnCommand(ID_VIDEO_AUTOPAGE_START);
  EXPECT_TRUE(dlg->bar->autoPage);
  dlg->OnCommand(ID_VIDEO_AUTOPAGE_SET);
  ProcessPosted();
  EXPECT_EQ(shown.back(), GetLangText(3235));
  // Local recording toggles through the status bar without server recording.
  g_bServerRecord = 0;
  dlg->OnCommand(ID_ONLINE_RECORD);
  EXPECT_EQ(dlg->status->recording, 1);
  dlg->OnCommand(ID_ONLINE_RECORD);
  EXPECT_EQ(dlg->status->recording, 0);
  // Dismissing the meeting is refused to the cancelled box: the meeting goes on.
  dlg->OnCommand(ID_DISMISS);
  ProcessPosted();
  EXPECT_EQ(closed, 0);
  AnswerBoxes({});
}

TEST_F(MeetingWindowTest, ClosesInOrderAndOnlyOnce) {
  Open();
  dlg->status->recording = 1;
  // The first question is refused: nothing changes.
  CDlgPopMsg* asked = nullptr;
  AnswerBoxes([&](CDlgPopMsg& box) { asked = &box; });
  dlg->OnClose();
  ProcessPosted();
  ASSERT_NE(asked, nullptr);
  EXPECT_EQ(asked->MessageLabel()->GetWindowText(), GetLangText(367));
  asked->ClickCancel();
  ProcessPosted();
  EXPECT_FALSE(dlg->IsClosing());
  EXPECT_TRUE(frame.GetConfManager()->IsLoggedIn());

  // Asked again; while the box is open the chairman dismisses the meeting
  // (exit flag, posted close): the meeting ends once, without waiting.
  asked = nullptr;
  dlg->OnClose();
  dlg->OnClose();  // a second close while asking starts nothing
  ProcessPosted();
  ASSERT_NE(asked, nullptr);
  QPointer<CDlgPopMsg> box(asked);
  log.Clear();
  frame.SetExit(1);
  dlg->PostClose();
  dlg->PostClose();
  ProcessPosted();
  EXPECT_EQ(closed, 1);
  EXPECT_TRUE(dlg->IsClosed());
  // The order: recording, the conference work, the children, the devices.
  const int record = log.IndexOf("status.StopLocalRecord");
  const int videos = log.IndexOf("layout.CloseAllVideos");
  const int windows = log.IndexOf("layout.DestroyWindows");
  const int devices = log.IndexOf("media.DestroyMedia");
  EXPECT_TRUE(record >= 0 && record < videos && videos < windows && windows < devices) << log.Dump();
  EXPECT_FALSE(frame.GetConfManager()->IsLoggedIn());
  EXPECT_EQ(frame.GetMainWindow(), nullptr);
  EXPECT_EQ(frame.IsExit(), 0);
  // The box that was open is gone; answering it late changes nothing.
  if (box) box->ClickOk();
  ProcessPosted();
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(log.Count("media.DestroyMedia"), 1);
  AnswerBoxes({});
}

TEST_F(MeetingWindowTest, ReconnectsToTheSameRoomWhenTheServiceComesBack) {
  Open(false);
  dlg->OnCommand(kLayoutFour);
  const WORD before = frame.GetMyUserID();
  ASSERT_NE(before, 0);
  service->Stop();
  ASSERT_TRUE(PumpUntil([&] { return dlg->GetReconnectDlg() != nullptr && dlg->GetReconnectDlg()->isVisible(); }));
  EXPECT_TRUE(frame.IsReconnecting());
  EXPECT_TRUE(log.Has("layout.CloseAllVideos"));
  ASSERT_TRUE(PumpUntil([&] { return !dlg->isEnabled(); }));
  // Back after a while on the same port.
  service = std::make_unique<CMeetingService>(ServiceConfig());
  ASSERT_TRUE(service->Start(port));
  ASSERT_TRUE(PumpUntil([&] { return dlg->isEnabled() && !frame.IsReconnecting(); }, 15000));
  ASSERT_TRUE(PumpUntil([&] { return !dlg->GetReconnectDlg()->isVisible(); }));
  EXPECT_GE(dlg->GetReconnectDlg()->Attempts(), 1);
  EXPECT_EQ(frame.GetRoomID(), 100);
  EXPECT_TRUE(frame.GetConfManager()->IsLoggedIn());
  EXPECT_EQ(dlg->users->users.count(frame.GetMyUserID()), 1u);
  // The layout chosen before the loss is still the window's.
  EXPECT_EQ(frame.SyncCur().winmode, 3);
  dlg->RecalcLayout(true);
  EXPECT_EQ(dlg->layout->modes, (kz::app::WinModes{0, 3, 2, 0}));
  EXPECT_EQ(closed, 0);
}

TEST_F(MeetingWindowTest, CancelWhileTheServiceStaysDownLeavesTheMeeting) {
  Open(false);
  service->Stop();
  ASSERT_TRUE(PumpUntil([&] { return dlg->GetReconnectDlg() != nullptr && !dlg->isEnabled(); }));
  // Cancel does not wait for a login; the ordered close runs and the entry
  // controller gets the meeting back once.
  dlg->GetReconnectDlg()->CancelButton()->click();
  ASSERT_TRUE(PumpUntil([&] { return closed == 1; }));
  EXPECT_TRUE(dlg->IsClosed());
  EXPECT_FALSE(frame.IsReconnecting());
  EXPECT_TRUE(log.Has("media.DestroyMedia"));
  ProcessPosted();
  EXPECT_EQ(closed, 1);
}

// Takes connections where the service listened and never answers: a
// reconnection's attempt then waits for the version exchange and the login
// until their time limits.
class SilentListener {
 public:
  explicit SilentListener(WORD port) {
    m_fd = socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    m_ok = bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 && listen(m_fd, 16) == 0;
  }
  ~SilentListener() { close(m_fd); }
  bool Listening() const { return m_ok; }

 private:
  int m_fd = -1;
  bool m_ok = false;
};

// The connection lost and the service silent (it takes the attempt's
// connection and answers nothing): the box is up and its first attempt under way.
void LoseToASilentService(CMeetingService& service, WORD port, std::unique_ptr<SilentListener>& silent,
                          TestDlg& dlg) {
  service.Stop();
  silent = std::make_unique<SilentListener>(port);
  ASSERT_TRUE(silent->Listening());
  ASSERT_TRUE(PumpUntil([&] { return dlg.GetReconnectDlg() != nullptr && !dlg.isEnabled(); }));
  ASSERT_TRUE(PumpUntil([&] { return dlg.GetReconnectDlg()->Attempts() >= 1; }));
}

// Leaving from the box while its attempt waits on the silent service: the
// attempt is ended (a refused connect, -1), not run out to its time limit
// (-2), and the meeting closes once. The abort is lifted with it: the next
// login goes through.
TEST_F(MeetingWindowTest, LeaveDuringAnAttemptEndsItsWait) {
  Open(false);
  std::unique_ptr<SilentListener> silent;
  LoseToASilentService(*service, port, silent, *dlg);
  CDlgReconnect* box = dlg->GetReconnectDlg();
  box->CancelButton()->click();
  EXPECT_FALSE(box->isEnabled());
  // The thread's end, read before its report is handled (the close deletes
  // the box). Longer than both time limits of an attempt: a leave that waited
  // them out shows as such below, not as a lapsed wait.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!box->IsThreadFinished() && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(box->IsThreadFinished());
  EXPECT_EQ(box->LastResult(), CS_ERR_CONNECT) << "the leave waited for the attempt's time limit";
  ASSERT_TRUE(PumpUntil([&] { return closed == 1; }));
  EXPECT_FALSE(frame.GetConfManager()->IsLoggedIn());
  silent.reset();
  service = std::make_unique<CMeetingService>(ServiceConfig());
  ASSERT_TRUE(service->Start(port));
  WORD wait = 0;
  EXPECT_EQ(frame.LoginCS(100, &wait, 0), 0);
}

// The program ending during such an attempt: the owner's stop ends the
// attempt the same way and joins the thread before it returns, and the thread
// reports nothing afterwards (the meeting is closed by the owner, once).
TEST_F(MeetingWindowTest, OwnersStopDuringAnAttemptEndsItAndReportsNothing) {
  Open(false);
  std::unique_ptr<SilentListener> silent;
  LoseToASilentService(*service, port, silent, *dlg);
  CDlgReconnect* box = dlg->GetReconnectDlg();
  box->StopThread();
  EXPECT_TRUE(box->IsThreadFinished());
  EXPECT_EQ(box->LastResult(), CS_ERR_CONNECT) << "the stop waited for the attempt's time limit";
  ProcessPosted();
  EXPECT_EQ(closed, 0);
  EXPECT_TRUE(frame.IsReconnecting());
  frame.SetExit(1);
  dlg->OnClose();
  EXPECT_EQ(closed, 1);
  EXPECT_TRUE(dlg->IsClosed());
  EXPECT_FALSE(frame.GetConfManager()->IsLoggedIn());
}

TEST(MeetingWindowSeam, OpensAndDeletesTheWindow) {
  XMainFrame frame;
  Log log;
  FakeMedia media(&log);
  kz::app::CMeetingWindowSeam seam(&frame, &media);
  int back = 0;
  ASSERT_TRUE(seam.OpenMeetingWindow(nullptr, [&] { ++back; }));
  EXPECT_TRUE(seam.HasMeetingWindow());
  EXPECT_FALSE(seam.OpenMeetingWindow(nullptr, [] {}));
  QPointer<CKZClientDlg> window(seam.Window());
  frame.SetExit(1);
  window->PostClose();
  ASSERT_TRUE(PumpUntil([&] { return window.isNull(); }));
  EXPECT_EQ(back, 1);
  EXPECT_FALSE(seam.HasMeetingWindow());
}

}  // namespace

namespace {

// The management commands of the chairman open their dialogs, one each, shown again on every command.
TEST_F(MeetingWindowTest, ChairmanCommandsOpenTheirDialogs) {
  Open();
  AnswerBoxes([](CDlgPopMsg& box) { box.ClickCancel(); });  // a guest's roll call is refused
  dlg->OnCommand(ID_CONF_SET);
  dlg->OnCommand(ID_ROLLCALL);
  dlg->OnCommand(ID_H323_CALL);
  ProcessPosted();
  auto* set = dlg->findChild<CDlgConfSet*>();
  ASSERT_NE(set, nullptr);
  EXPECT_TRUE(set->isVisible());
  ASSERT_NE(dlg->findChild<CDlgConfRollcall*>(), nullptr);
  EXPECT_TRUE(dlg->findChild<CDlgConfRollcall*>()->isVisible());
  ASSERT_NE(dlg->findChild<CDlgCallH323*>(), nullptr);
  EXPECT_TRUE(dlg->findChild<CDlgCallH323*>()->isVisible());
  set->hide();
  dlg->OnCommand(ID_CONF_SET);
  EXPECT_TRUE(set->isVisible());
  EXPECT_EQ(dlg->findChildren<CDlgConfSet*>().size(), 1);
  AnswerBoxes({});
}

}  // namespace
