// Two (and three) screen-share objects through a real meeting-service on a
// private Xvfb: the sharer's screen, drawn with known coloured rectangles, is
// decoded at the viewer and compared; the viewer's control events move the
// pointer and click on a small recording window only while the sharer's user
// allowed that viewer.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "ScreenViewTestSupport.h"
#include "XvfbDisplay.h"
#include "components/ComponentHandlers.h"
#include "components/cs/CsManager.h"
#include "components/screenshare/ScreenShare.h"
#include "platform/core/MessageTarget.h"
#include "service/MeetingService.h"

// X11 last: its macros clash with Qt's headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern XvfbDisplay* g_xvfb;

using namespace kz::screenshare;

namespace {

constexpr DWORD kRoom = 300;

struct Handler : IRemoteControlHandler {
  std::atomic<int> login{-1};
  std::atomic<int> started{0}, stopped{0}, failed{0};
  void OnScreenLogin(int v) override { login = v; }
  void OnScreenShareState(int s) override {
    if (s == 0) ++started;
    if (s == 1) ++stopped;
    if (s >= 2) ++failed;
  }
  void OnScreenSendRequest(int) override {}
  // Reports of a join after a dropped connection.
  std::atomic<int> receiverAgain{0}, senderAgain{0};
  int OnScreenReceiverMsg(int w, int) override {
    if (w == 1) ++receiverAgain;
    return 0;
  }
  int OnScreenSenderMsg(int w, int) override {
    if (w == 1) ++senderAgain;
    return 0;
  }
};

struct Member {
  ICsManager* cs = JV_CreateCsManager();
  Handler handler;
  Viewer viewer;
  std::unique_ptr<CScreenShare> share = std::make_unique<CScreenShare>();
  WORD id = 0;
  Member(const CMeetingService& service, const char* name) {
    EXPECT_EQ(CS_LOGIN_OK, cs->Login("127.0.0.1", service.Port(), static_cast<int>(kRoom), name, "", CS_LOGIN_NUMBER));
    ST_ROOM_INFO info;
    cs->GetRoomInfo(&info);
    id = info.wMyUserID;
    share->Login("127.0.0.1", service.Port(), id, 0, &handler, viewer.GetSafeHwnd());
  }
  ~Member() {
    share.reset();
    JV_DestroyCsManager(cs);
  }
  void Send(WORD msg, int p1, int p2, BYTE kind = kCtrlKindMouse) {
    ST_REMOTE_CTRL_EVENT e{kCtrlEventType, kind, msg, p1, p2};
    share->SendControlEvent(reinterpret_cast<const BYTE*>(&e), sizeof e);
  }
};

// The test's own connection to the display: the coloured picture and a small
// window that records what reaches it.
struct Desk {
  Display* d = XOpenDisplay(nullptr);
  Window back = 0, recorder = 0;
  static constexpr int kRecX = 480, kRecY = 360, kRecW = 120, kRecH = 100;
  std::vector<XEvent> events;

  unsigned long Pixel(unsigned r, unsigned g, unsigned b) {
    XColor c{};
    c.red = static_cast<unsigned short>(r * 257);
    c.green = static_cast<unsigned short>(g * 257);
    c.blue = static_cast<unsigned short>(b * 257);
    XAllocColor(d, DefaultColormap(d, DefaultScreen(d)), &c);
    return c.pixel;
  }
  Window Make(int x, int y, int w, int h, long mask) {
    XSetWindowAttributes a{};
    a.override_redirect = True;
    a.event_mask = mask;
    a.background_pixel = Pixel(255, 255, 255);
    Window win = XCreateWindow(d, DefaultRootWindow(d), x, y, static_cast<unsigned>(w), static_cast<unsigned>(h), 0,
                               CopyFromParent, InputOutput, CopyFromParent,
                               CWOverrideRedirect | CWEventMask | CWBackPixel, &a);
    XMapRaised(d, win);
    return win;
  }
  void Setup() {
    back = Make(0, 0, 640, 480, ExposureMask);
    recorder = Make(kRecX, kRecY, kRecW, kRecH,
                    ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask | KeyReleaseMask);
    XSync(d, False);
    Paint();
  }
  void Paint() {
    GC gc = XCreateGC(d, back, 0, nullptr);
    const struct {
      int x, y;
      unsigned r, g, b;
    } rects[] = {{0, 0, 230, 30, 30}, {320, 0, 30, 200, 40}, {0, 240, 40, 60, 220}, {320, 240, 240, 220, 40}};
    for (const auto& q : rects) {
      XSetForeground(d, gc, Pixel(q.r, q.g, q.b));
      XFillRectangle(d, back, gc, q.x, q.y, 320, 240);
    }
    XFreeGC(d, gc);
    XSync(d, False);
  }
  // Events that reached the recorder so far.
  void Pump() {
    while (XPending(d)) {
      XEvent e;
      XNextEvent(d, &e);
      if (e.type == Expose) Paint();
      if (e.xany.window == recorder) events.push_back(e);
    }
  }
  int Count(int type) {
    Pump();
    return static_cast<int>(std::count_if(events.begin(), events.end(), [&](const XEvent& e) { return e.type == type; }));
  }
  ~Desk() {
    if (d) XCloseDisplay(d);
  }
};

CServiceConfig OneRoom() {
  CServiceConfig c;
  CServiceRoom r;
  r.id = kRoom;
  r.name = "share";
  c.rooms.push_back(r);
  return c;
}

class ScreenShareRelay : public ::testing::Test {
 protected:
  void SetUp() override {
    if (g_xvfb == nullptr) GTEST_SKIP() << "no Xvfb";
    ASSERT_TRUE(service.Start(0));
    ASSERT_NE(desk.d, nullptr);
    desk.Setup();
  }
  void TearDown() override { service.Stop(); }
  // The sharer shares the whole screen and the viewer shows it.
  void ShareAndView(Member& sharer, Member& viewer) {
    ASSERT_TRUE(WaitFor([&] { return sharer.share->IsJoined() && viewer.share->IsJoined(); }));
    EXPECT_EQ(sharer.handler.login, 0);
    sharer.share->SetShareMode(kShareModeDesktop, 2, 10, 0, 0);
    ASSERT_EQ(sharer.share->StartSend(0), 1);
    ASSERT_EQ(viewer.share->StartRecv(sharer.id, 0), 1);
    ASSERT_TRUE(WaitFor([&] { return sharer.handler.started == 1; }));
    ASSERT_TRUE(WaitFor([&] { return !viewer.viewer.picture.isNull() && viewer.viewer.announced.isValid(); }));
    // Nothing dropped: no side reports a re-join (a sharer's would announce
    // his screen to the room once more).
    EXPECT_EQ(sharer.handler.senderAgain, 0);
    EXPECT_EQ(viewer.handler.receiverAgain, 0);
  }
  CMeetingService service{OneRoom()};
  Desk desk;
};

}  // namespace

TEST_F(ScreenShareRelay, TheSharedScreenArrivesAtTheViewerAsDrawn) {
  Member alice(service, "alice");
  Member bob(service, "bob");
  ShareAndView(alice, bob);
  EXPECT_EQ(bob.viewer.announced, QSize(640, 480));
  const QImage& p = bob.viewer.picture;
  ASSERT_EQ(p.size(), QSize(640, 480));
  struct Probe {
    QPoint at;
    int r, g, b;
  } probes[] = {{{160, 120}, 230, 30, 30}, {{480, 120}, 30, 200, 40}, {{160, 360}, 40, 60, 220}, {{200, 300}, 240, 220, 40}};
  // The fourth quadrant lies under the recorder's white window only at its corner.
  probes[3].at = {360, 280};
  for (const Probe& q : probes) {
    const QColor c = p.pixelColor(q.at);
    EXPECT_NEAR(c.red(), q.r, 30) << q.at.x() << "," << q.at.y();
    EXPECT_NEAR(c.green(), q.g, 30) << q.at.x() << "," << q.at.y();
    EXPECT_NEAR(c.blue(), q.b, 30) << q.at.x() << "," << q.at.y();
  }
  // Fit mode into the 320x240 view: the whole picture, scaled to the whole view.
  EXPECT_EQ(bob.viewer.source, QRect(0, 0, 640, 480));
  EXPECT_EQ(bob.viewer.target, QRect(0, 0, 320, 240));
  // Stopping tells the handler once; the viewer is cleared.
  alice.share->StopSend();
  EXPECT_TRUE(WaitFor([&] { return alice.handler.stopped == 1; }));
  bob.share->StopRecv(1);
  EXPECT_TRUE(bob.viewer.picture.isNull());
  // The call statistics' byte counts: the sharer's are sent, the viewer's
  // received, each added to what the counters held; a reset starts again.
  UINT64 aliceSent = 0, aliceReceived = 0, bobSent = 0, bobReceived = 0;
  alice.share->GetStatTotals(&aliceSent, &aliceReceived, false);
  bob.share->GetStatTotals(&bobSent, &bobReceived, false);
  EXPECT_GT(aliceSent, 0u);
  EXPECT_EQ(aliceReceived, 0u);
  EXPECT_EQ(bobSent, 0u);
  EXPECT_GT(bobReceived, 0u);
  const UINT64 sentBefore = aliceSent;
  alice.share->GetStatTotals(&aliceSent, &aliceReceived, true);
  EXPECT_EQ(aliceSent, 2 * sentBefore);
  aliceSent = 0;
  alice.share->GetStatTotals(&aliceSent, &aliceReceived, false);
  EXPECT_EQ(aliceSent, 0u);
}

TEST_F(ScreenShareRelay, ControlEventsAreInjectedOnlyForTheAllowedPeerWhileAllowed) {
  Member alice(service, "alice");
  Member bob(service, "bob");
  Member carol(service, "carol");
  ShareAndView(alice, bob);
  ASSERT_EQ(carol.share->StartRecv(alice.id, 0), 1);
  ASSERT_TRUE(WaitFor([&] { return !carol.viewer.picture.isNull(); }));
  const int inX = Desk::kRecX + 20, inY = Desk::kRecY + 30;

  // Not allowed yet: nothing reaches the window, keys neither.
  bob.Send(kMsgMouseMove, inX, inY);
  bob.Send(kMsgLButtonDown, inX, inY);
  bob.Send(kMsgKeyDown, 'A', 0, kCtrlKindKey);
  ASSERT_TRUE(WaitFor([&] { return alice.share->RefusedEvents() >= 3; }));
  EXPECT_EQ(alice.share->InjectedEvents(), 0u);

  // The user allowed input but for bob only: carol is refused.
  alice.share->SetControlPeer(bob.id, 1);
  alice.share->AnswerControl(1);
  carol.Send(kMsgLButtonDown, inX, inY);
  ASSERT_TRUE(WaitFor([&] { return alice.share->RefusedEvents() >= 4; }));
  EXPECT_EQ(alice.share->InjectedEvents(), 0u);
  EXPECT_EQ(desk.Count(ButtonPress), 0);

  // Bob moves, clicks and types on the recorder.
  bob.Send(kMsgMouseMove, inX, inY);
  bob.Send(kMsgLButtonDown, inX, inY);
  bob.Send(kMsgLButtonUp, inX, inY);
  bob.Send(kMsgKeyDown, 'B', inY, kCtrlKindKey);
  bob.Send(kMsgKeyUp, 'B', inY, kCtrlKindKey);
  ASSERT_TRUE(WaitFor([&] { return desk.Count(ButtonRelease) >= 1 && desk.Count(KeyRelease) >= 1; }));
  const auto press = std::find_if(desk.events.begin(), desk.events.end(), [](const XEvent& e) { return e.type == ButtonPress; });
  ASSERT_NE(press, desk.events.end());
  EXPECT_EQ(press->xbutton.x, 20);
  EXPECT_EQ(press->xbutton.y, 30);
  EXPECT_EQ(press->xbutton.button, 1u);
  const auto key = std::find_if(desk.events.begin(), desk.events.end(), [](const XEvent& e) { return e.type == KeyPress; });
  ASSERT_NE(key, desk.events.end());
  EXPECT_EQ(XLookupKeysym(const_cast<XKeyEvent*>(&key->xkey), 0), static_cast<KeySym>('b'));

  // A point outside the captured screen is dropped.
  const auto refusedBefore = alice.share->RefusedEvents();
  bob.Send(kMsgLButtonDown, 700, 100);
  ASSERT_TRUE(WaitFor([&] { return alice.share->RefusedEvents() > refusedBefore; }));

  // Revoked: nothing more gets through.
  alice.share->AnswerControl(0);
  const int pressesBefore = desk.Count(ButtonPress);
  const auto injectedBefore = alice.share->InjectedEvents();
  bob.Send(kMsgLButtonDown, inX, inY);
  ASSERT_TRUE(WaitFor([&] { return alice.share->RefusedEvents() > refusedBefore + 1; }));
  EXPECT_EQ(alice.share->InjectedEvents(), injectedBefore);

  // Allowed again, then the share ends: the grant ends with it.
  alice.share->AnswerControl(1);
  alice.share->StopSend();
  alice.share->StartSend(0);
  ASSERT_TRUE(WaitFor([&] { return alice.handler.started == 2; }));
  bob.Send(kMsgLButtonDown, inX, inY);
  ASSERT_TRUE(WaitFor([&] { return alice.share->RefusedEvents() > refusedBefore + 2; }));
  EXPECT_EQ(alice.share->InjectedEvents(), injectedBefore);
  EXPECT_EQ(desk.Count(ButtonPress), pressesBefore);
}
