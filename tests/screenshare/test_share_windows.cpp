// The sharing set-up dialog and the remote-screen viewer: the viewer's
// arithmetic as tables, what each window does with clicks, keys and the
// screen-share object, and a contact sheet of both (contact_sheet_share.png).
#include <QKeyEvent>
#include <QListWidget>
#include <QScrollBar>
#include <QWheelEvent>
#include <cstring>

#include "chat_share/DlgRemoteScreen.h"
#include "chat_share/DlgShareSet.h"
#include "ui/KzPngButton.h"
#include "ui/TransparentStatic.h"
#include "ui/Ui1TestSupport.h"

using namespace kz::chatshare;
using namespace kz::screenshare;

namespace {

// The screen-share object as the windows see it: records the calls.
struct FakeApi : IJVScreenShare {
  // Each recorded call becomes one string of its name and arguments, so SetShareMode(3, 2, 5, 1,
  // 0) is kept as "SetShareMode:3,2,5,1,0". Comparing the whole vector then checks arguments,
  // order and number of calls at once. Methods with empty bodies or a bare return leave no trace
  // here.
  std::vector<std::string> calls;
  std::vector<ST_REMOTE_CTRL_EVENT> events;
  int Login(const char*, WORD, WORD, int, IRemoteControlHandler*, HWND32) override { return 1; }
  void Logout() override {}
  void SetShareMode(int mode, int option, int rate, int monitor, int sw) override {
    calls.push_back("SetShareMode:" + std::to_string(mode) + "," + std::to_string(option) + "," +
                    std::to_string(rate) + "," + std::to_string(monitor) + "," + std::to_string(sw));
  }
  void AddShareWindow(DWORD pid, HWND32 w) override {
    calls.push_back("AddShareWindow:" + std::to_string(pid) + "," + std::to_string(w));
  }
  // Returns 1, the value the relay tests also expect from a start that worked.
  int StartSend(int v) override {
    calls.push_back("StartSend:" + std::to_string(v));
    return 1;
  }
  void StopSend() override {}
  void AnswerControl(int) override {}
  int StartRecv(WORD, int) override { return 1; }
  void StopRecv(int) override {}
  void SetViewState(int, int, int) override {}
  void SetDisplayMode(BYTE m) override { calls.push_back("SetDisplayMode:" + std::to_string(m)); }
  // The record is two bytes, a WORD and two ints: 1 + 1 + 2 + 4 + 4 = 12. It is copied out because
  // the pointer need not be aligned for the struct. A wrong length fails the test and leaves this
  // function before the push, so the event is missing from the list, but the calling test runs on.
  void SendControlEvent(const BYTE* record, int length) override {
    ASSERT_EQ(length, 12);
    ST_REMOTE_CTRL_EVENT e;
    std::memcpy(&e, record, sizeof e);
    events.push_back(e);
  }
  void SetControlPeer(WORD, int) override {}
  void ClearControlPeers() override {}
  void GetStatTotals(UINT64*, UINT64*, bool) override {}
  bool Has(const std::string& c) const { return std::find(calls.begin(), calls.end(), c) != calls.end(); }
};

// The process id is derived from the window id, so a test can tell from the call which window was
// added: window 11 gives process 4011 and is expected as "AddShareWindow:4011,11".
X11WindowInfo Window(HWND32 id, const char* title) {
  X11WindowInfo w;
  w.window = id;
  w.processId = 4000 + id;
  w.title = QString::fromUtf8(title);
  w.processName = QStringLiteral("app");
  return w;
}

// The same id is returned as the main window and listed by enumerate(), which is how the dialog
// can recognise its own window among the rows.
constexpr HWND32 kMainWnd = 77;

// The full-screen bar's screen board as the set-up sees it: where it is pointed.
struct FakeBoard : kz::views::IJVScreenBoard {
  // Must be set before the dialog can reach the board, since SetTarget() writes through it
  // unchecked. The rig points it at its host list, so board targets and host calls end up in one
  // sequence.
  std::vector<std::string>* log = nullptr;
  void Show(bool) override {}
  bool IsShown() const override { return false; }
  void SetTarget(HWND32 window, int monitor) override {
    log->push_back("boardTarget:" + std::to_string(window) + "," + std::to_string(monitor));
  }
  void SetButtonRect(const RECT*, int) override {}
};

// Builds the set-up dialog on fakes and opens it. The callbacks capture this, so a rig must stay
// where it was built. The dialog is the last member and is destroyed first, while the fakes and
// lists its callbacks use still exist.
struct ShareSetRig {
  FakeApi api;
  FakeBoard board;
  // Read through a callback each time the dialog asks, so a test may change it after the dialog is
  // open.
  int status = 0;
  bool panelVisible = true;
  std::vector<std::string> host;
  // Message boxes are not shown: the text and the answer function are stored here, and the test
  // plays the user by calling the function with IDOK or IDCANCEL.
  std::vector<std::pair<QString, std::function<void(int)>>> boxes;
  std::unique_ptr<CDlgScreenShareSet> dlg;
  ShareSetRig() {
    CShareSetHost h;
    h.screenStatus = [this] { return status; };
    h.shareApi = [this] { return &api; };
    h.mainWindow = [] { return kMainWnd; };
    // This 1 comes back as the fourth number of SetShareMode and the second of boardTarget in the
    // expected strings.
    h.nearestMonitor = [] { return 1; };
    // The tests pick windows by row, so the order matters: row 0 is window 11, row 1 the main
    // window 77, row 2 window 12.
    h.enumerate = [] {
      return std::vector<X11WindowInfo>{Window(11, "Budget.ods"), Window(kMainWnd, "KZ Meeting"),
                                        Window(12, "Terminal")};
    };
    h.popMsg = [this](const QString& text, int, std::function<void(int)> done) {
      boxes.emplace_back(text, done);
    };
    h.hideBarsForScreenShare = [this] { host.push_back("hideBars"); };
    h.showMainWindow = [this] { host.push_back("showMain"); };
    h.hideMainWindowAndOverlays = [this] { host.push_back("hideMain"); };
    h.refreshFullDock = [this] { host.push_back("refreshDock"); };
    h.isUserListVisible = [this] { return panelVisible; };
    h.hideUserList = [this] { host.push_back("hidePanel"); };
    board.log = &host;
    h.screenBoard = [this]() -> kz::views::IJVScreenBoard* { return &board; };
    dlg = std::make_unique<CDlgScreenShareSet>(nullptr, std::move(h));
    dlg->Create();
    dlg->ShowDlg();
    // The list arrives some time after ShowDlg(), and the tests address rows at once, so the
    // constructor waits for it. EXPECT is used because a gtest ASSERT returns from the function
    // and does not compile in a constructor.
    EXPECT_TRUE(ui1test::WaitFor([this] { return !dlg->IsListing(); })) << "the window list never came";
  }
  bool Did(const std::string& s) const { return std::find(host.begin(), host.end(), s) != host.end(); }
};

class ShareWindows : public ui1test::ToolkitTest {};

}  // namespace

TEST(RemoteScreenMapping, ClientPointsToPicturePixelsInTheThreeModes) {
  struct Case {
    const char* what;
    // In order: view width and height, picture width and height, horizontal and vertical scroll
    // offset, display mode.
    ScreenGeometry g;
    int x, y;
    bool mapped;
    int px, py;
  };
  // First row: 1600x900 fits into 800x300 at one third, about 533x300, leaving 133 pixels on each
  // side; x 400 gives (400 - 133) * 3, about 800, and y 150 gives 450. The centred 200x100 picture
  // starts at (100, 100), so a click at (150, 150) is its pixel (50, 50). The last stretch row
  // uses mode 5, which behaves like mode 2, and lands at 500 * 4 = 2000, beyond the picture's
  // 1600.
  const Case cases[] = {
      {"fit, letterbox left and right", {800, 300, 1600, 900, 0, 0, 0}, 400, 150, true, 800, 450},
      {"fit, click in the left bar maps to 0", {800, 300, 1600, 900, 0, 0, 0}, 10, 150, true, 0, 450},
      {"fit, bars above and below", {400, 600, 800, 600, 0, 0, 0}, 200, 150, true, 400, 0},
      {"one-to-one, smaller picture is centred", {400, 300, 200, 100, 0, 0, 1}, 150, 150, true, 50, 50},
      {"one-to-one, scrolled", {400, 300, 1000, 800, 100, 40, 1}, 10, 20, true, 110, 60},
      {"one-to-one, left of a centred picture", {400, 300, 200, 100, 0, 0, 1}, 20, 150, true, 0, 50},
      {"stretch", {400, 300, 1600, 900, 0, 0, 2}, 200, 150, true, 800, 450},
      {"stretch, no upper bound", {400, 300, 1600, 900, 0, 0, 5}, 500, 300, true, 2000, 900},
      {"before the first picture size", {400, 300, 0, 0, 0, 0, 0}, 10, 10, false, 0, 0},
      {"stretch before the first picture size", {400, 300, 0, 0, 0, 0, 2}, 10, 10, false, 0, 0},
  };
  for (const Case& c : cases) {
    int px = -1, py = -1;
    EXPECT_EQ(ClientToPicture(c.g, c.x, c.y, &px, &py), c.mapped) << c.what;
    // When nothing is mapped only the return value counts; what happens to the two outputs is left
    // open.
    if (c.mapped) {
      EXPECT_EQ(px, c.px) << c.what;
      EXPECT_EQ(py, c.py) << c.what;
    }
  }
}

TEST(RemoteScreenScrolling, StepsClampAndBars) {
  const struct {
    int code, thumb, offset, step;
  } steps[] = {{SB_LINEUP, 0, 5, -2},   {SB_LINEDOWN, 0, 5, 2},      {SB_PAGEUP, 0, 5, -20},
               {SB_PAGEDOWN, 0, 5, 20}, {SB_THUMBTRACK, 70, 30, 40}, {SB_THUMBPOSITION, 10, 30, -20},
               {SB_ENDSCROLL, 0, 5, 0}};
  // A line is 2 pixels and a page 20, whatever the offset. The thumb codes carry a target
  // position, so the step is the distance to it: thumb 70 at offset 30 gives 40, thumb 10 at
  // offset 30 gives -20.
  for (const auto& s : steps) EXPECT_EQ(ScrollStep(s.code, s.thumb, s.offset), s.step) << s.code;

  ScreenGeometry g{400, 300, 1000, 800, 10, 0, 1};
  const ScrollBars bars = ScrollBarsFor(g);
  EXPECT_TRUE(bars.horizontal);
  EXPECT_TRUE(bars.vertical);
  EXPECT_EQ(bars.pageW, 400);
  EXPECT_EQ(bars.pageH, 300 - 16);  // both bars: the vertical page is 16 less
  EXPECT_FALSE(ScrollBarsFor({400, 300, 200, 100, 0, 0, 1}).horizontal);
  EXPECT_FALSE(ScrollBarsFor({400, 300, 1000, 800, 0, 0, 0}).vertical);  // only one-to-one scrolls
  // The offset starts at (10, 0). Left can go back only 10, so -20 becomes -10; right ends at 1000
  // - 400 = 600, which leaves 590. Down ends at 800 - 284 = 516, using the page shortened by the
  // other bar. The result is false when no movement is left in either direction, as for a step up
  // from the top.
  const struct {
    int dx, dy;
    bool moves;
    int cdx, cdy;
  } clamps[] = {{-20, 0, true, -10, 0},
                {-20, -5, true, -10, 0},
                {0, -20, false, 0, 0},
                {1000, 0, true, 590, 0},
                {0, 1000, true, 0, 516}};
  for (const auto& c : clamps) {
    int dx = c.dx, dy = c.dy;
    EXPECT_EQ(ClampScroll(g, bars.pageW, bars.pageH, &dx, &dy), c.moves) << c.dx << "," << c.dy;
    EXPECT_EQ(dx, c.cdx);
    EXPECT_EQ(dy, c.cdy);
  }
}

TEST(RemoteScreenRepeat, SamePixelAndMessageIsNotSentAgain) {
  MouseRepeatFilter f;
  EXPECT_TRUE(f.Pass(10, 10, 0x200));
  EXPECT_FALSE(f.Pass(10, 10, 0x200));
  EXPECT_TRUE(f.Pass(10, 10, 0x201));  // a press at the same spot: another message
  EXPECT_TRUE(f.Pass(11, 10, 0x200));
  // A negative coordinate is refused even though it differs from the last point that passed.
  EXPECT_FALSE(f.Pass(-1, 10, 0x200));
}

// Sends Qt events straight to the viewer and reads the records that reach the fake: none without a
// picture size or without the grant, then one table of exact records once both are there.
TEST_F(ShareWindows, ViewerForwardsOnlyWhileControlIsGrantedAndTakesEveryKey) {
  FakeApi api;
  QWidget main;
  main.resize(600, 400);
  CDlgScreenPlay play(&main);
  play.SetScreenShareApi(&api);
  play.resize(400, 300);
  // Stretching 800x600 into the 400x300 view makes every view pixel two picture pixels with no
  // bars, so (100, 50) becomes (200, 100).
  play.SetDisplayMode(kDisplayStretch);
  // Before a picture size nothing can be mapped.
  play.SetControlEnabled(1);
  ui1test::Mouse(&play, QEvent::MouseButtonPress);
  EXPECT_TRUE(api.events.empty());
  ASSERT_EQ(play.SendMessage(WM_SCREEN_PICTURE_SIZE, 800, 600), 1);
  // A refused size leaves the earlier one in force, which the next line checks.
  EXPECT_EQ(play.SendMessage(WM_SCREEN_PICTURE_SIZE, static_cast<WPARAM>(-5), 600), 0);
  EXPECT_EQ(play.PictureSize(), QSize(800, 600));

  play.SetControlEnabled(0);
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(100, 50), QPointF(100, 50), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&play, &press);
  // Qt passes a key that is not accepted on to the parent widget, so without this the viewer's
  // keys would act on the window around it.
  QKeyEvent key(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(&play, &key);
  EXPECT_TRUE(key.isAccepted());  // consumed even without control
  EXPECT_TRUE(api.events.empty());

  play.SetControlEnabled(1);
  QApplication::sendEvent(&play, &press);
  QApplication::sendEvent(&play, &press);  // the same pixel and message: once
  QMouseEvent move(QEvent::MouseMove, QPointF(102, 50), QPointF(102, 50), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  QApplication::sendEvent(&play, &move);
  // The wheel turns at (5, 5), away from the last mouse point, so the expected y of 100 can come
  // only from the move before it and not from the wheel's own position.
  QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(&play, &wheel);
  QApplication::sendEvent(&play, &wheel);  // wheel steps are always sent
  QKeyEvent keyA(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier);
  QApplication::sendEvent(&play, &keyA);
  // Six events were sent since control was granted; the repeated press is dropped and five records
  // remain.
  ASSERT_EQ(api.events.size(), 5u);
  const struct {
    BYTE kind;
    WORD msg;
    int p1, p2;
  } expected[] = {{2, 0x201, 200, 100},
                  {2, 0x200, 204, 100},
                  {2, 0x20A, 0, 100},
                  {2, 0x20A, 0, 100},
                  {1, 0x101, 'A', 100}};
  for (size_t i = 0; i < api.events.size(); ++i) {
    EXPECT_EQ(api.events[i].byType, 2) << i;
    EXPECT_EQ(api.events[i].byKind, expected[i].kind) << i;
    EXPECT_EQ(api.events[i].wMessage, expected[i].msg) << i;
    EXPECT_EQ(api.events[i].nParam1, expected[i].p1) << i;
    EXPECT_EQ(api.events[i].nParam2, expected[i].p2) << i;  // keys and wheel keep the last y
  }
}

namespace {
// A window whose key hook drops every key, as the meeting window drops
// Return, Space and Ctrl combinations addressed to any of its children.
struct SwallowingWindow : QWidget, kz::CWndHooks {
  // The hook has to be in place before any key is sent to a child of this window.
  SwallowingWindow() { InstallKeyHook(); }
  // True means the key is taken here and goes no further.
  bool PreTranslateKey(QKeyEvent*) override { return true; }
};
}  // namespace

// Proves that the focused viewer gets its keys ahead of the hook of the window it sits in, and
// that each Qt key is translated to the expected Windows virtual-key code.
TEST_F(ShareWindows, ViewerWithTheFocusGetsTheKeysTheWindowsHooksWouldTake) {
  FakeApi api;
  SwallowingWindow main;
  main.resize(600, 400);
  CDlgScreenPlay play(&main);
  play.SetScreenShareApi(&api);
  play.resize(400, 300);
  ASSERT_EQ(play.SendMessage(WM_SCREEN_PICTURE_SIZE, 800, 600), 1);
  play.SetControlEnabled(1);
  main.show();
  // A widget has the focus only inside the active window, so the window is shown and made active
  // before setFocus().
  QApplication::setActiveWindow(&main);
  play.setFocus();
  ASSERT_TRUE(play.hasFocus());
  const struct {
    int key;
    Qt::KeyboardModifiers mods;
    int vk;
  } keys[] = {
      {Qt::Key_Space, Qt::NoModifier, 0x20},
      {Qt::Key_Return, Qt::NoModifier, 0x0D},
      {Qt::Key_Enter, Qt::KeypadModifier, 0x0D},
      {Qt::Key_Tab, Qt::NoModifier, 0x09},
      {Qt::Key_Control, Qt::ControlModifier, 0x11},
      {Qt::Key_C, Qt::ControlModifier, 'C'},
      // A shifted symbol is the key that carries it; Shift goes as a key of its own.
      {Qt::Key_Shift, Qt::ShiftModifier, 0x10},
      {Qt::Key_Greater, Qt::ShiftModifier, 0xBE},
      {Qt::Key_Exclam, Qt::ShiftModifier, '1'},
      {Qt::Key_ParenRight, Qt::ShiftModifier, '0'},
      {Qt::Key_QuoteDbl, Qt::ShiftModifier, 0xDE},
      {Qt::Key_Bar, Qt::ShiftModifier, 0xDC},
      // The keypad's keys are its own, not the main row's.
      {Qt::Key_7, Qt::KeypadModifier, 0x67},
      {Qt::Key_Asterisk, Qt::KeypadModifier, 0x6A},
      {Qt::Key_Asterisk, Qt::ShiftModifier, '8'},
      {Qt::Key_Minus, Qt::KeypadModifier, 0x6D},
      {Qt::Key_Minus, Qt::NoModifier, 0xBD},
  };
  for (const auto& k : keys) {
    // Emptied for each key, so the count of two below means one press and one release of this key.
    api.events.clear();
    QKeyEvent down(QEvent::KeyPress, k.key, k.mods);
    QKeyEvent up(QEvent::KeyRelease, k.key, k.mods);
    QApplication::sendEvent(&play, &down);
    QApplication::sendEvent(&play, &up);
    ASSERT_EQ(api.events.size(), 2u) << k.key;
    EXPECT_EQ(api.events[0].wMessage, 0x100) << k.key;
    EXPECT_EQ(api.events[1].wMessage, 0x101) << k.key;
    EXPECT_EQ(api.events[0].nParam1, k.vk) << k.key;
    // The release must carry the same code as the press, otherwise the key would stay down on the
    // sharer's side.
    EXPECT_EQ(api.events[1].nParam1, k.vk) << k.key;
    EXPECT_TRUE(play.hasFocus()) << k.key;  // Tab does not move the focus away
  }
  // Without the focus the window's hooks have the keys again.
  play.clearFocus();
  // Drops the records of the last key in the table, so the check below speaks only of the Space
  // that follows.
  api.events.clear();
  QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
  // The event is addressed to the viewer itself, yet the window's hook takes it first.
  QApplication::sendEvent(&play, &space);
  EXPECT_TRUE(api.events.empty());
}

TEST_F(ShareWindows, ViewerScrollsOneToOneAndShowsTheNoticeInTheReducedView) {
  FakeApi api;
  CDlgScreenPlay play;
  play.SetScreenShareApi(&api);
  play.resize(400, 300);
  play.show();
  play.SetDisplayMode(kDisplayOneToOne);
  play.SendMessage(WM_SCREEN_PICTURE_SIZE, 1000, 800);
  EXPECT_TRUE(play.HorizontalBar()->isVisible());
  EXPECT_TRUE(play.VerticalBar()->isVisible());
  // True scrolls horizontally, false vertically; one page is 20 pixels each way.
  play.OnScrollCode(true, SB_PAGEDOWN, 0);
  play.OnScrollCode(false, SB_PAGEDOWN, 0);
  EXPECT_EQ(play.OffsetX(), 20);
  EXPECT_EQ(play.OffsetY(), 20);
  // From offset 20 the thumb asks for a step of 4980, which is cut to 580 and ends at 600, the
  // last position that still fills the view.
  play.OnScrollCode(true, SB_THUMBTRACK, 5000);
  EXPECT_EQ(play.OffsetX(), 1000 - 400);
  EXPECT_FALSE(play.ScrollBy(100, 0));  // already at the end
  // A new picture size starts at the top left.
  play.SendMessage(WM_SCREEN_PICTURE_SIZE, 1000, 800);
  EXPECT_EQ(play.OffsetX(), 0);

  // Both variables are captured by reference, so they must outlive the viewer's last use of the
  // two callbacks.
  int viewing = 2;
  BOOL fullAsked = FALSE;
  play.SetScreenStatusSource([&] { return viewing; });
  play.SetFullViewHandler([&](BOOL f) { fullAsked = f; });
  play.HandleFullDlg(FALSE);
  EXPECT_TRUE(play.Notice()->isVisible());
  EXPECT_TRUE(play.BackButton()->isVisible());
  // The bars go although the picture is still larger than the view in one-to-one mode: the reduced
  // view shows the notice in its place.
  EXPECT_FALSE(play.HorizontalBar()->isVisible());
  // The button only asks for the full view through the handler; the view itself changes when
  // HandleFullDlg(TRUE) is called below.
  play.BackButton()->click();
  EXPECT_EQ(fullAsked, TRUE);
  play.HandleFullDlg(TRUE);
  EXPECT_FALSE(play.Notice()->isVisible());
}

// Each row makes the choices a user would, presses OK and compares the full list of calls, so a
// missing, extra or reordered call fails.
TEST_F(ShareWindows, SetUpStartsTheChosenShare) {
  struct Case {
    const char* what;
    bool program;
    int pick;  // list row to check, -1 none
    bool dynamic;
    std::vector<std::string> calls;
    bool closes;
    std::string board;  // where the screen board is pointed, "" nowhere
  };
  // In SetShareMode the first number is 3 for the desktop and 1 for a program window, the third is
  // the frame rate, 5 or 10 with dynamic demo, and the fourth is the monitor. The windows have to
  // be added between SetShareMode and StartSend. The chosen window comes before the main window,
  // and the board is pointed at the chosen one.
  const Case cases[] = {
      {"desktop at 5 frames",
       false,
       -1,
       false,
       {"SetShareMode:3,2,5,1,0", "StartSend:0"},
       true,
       "boardTarget:0,1"},
      {"desktop, dynamic demo at 10",
       false,
       -1,
       true,
       {"SetShareMode:3,2,10,1,0", "StartSend:0"},
       true,
       "boardTarget:0,1"},
      {"a program window, with the main window added",
       true,
       0,
       false,
       {"SetShareMode:1,2,5,1,0", "AddShareWindow:4011,11",
        "AddShareWindow:" + std::to_string(QCoreApplication::applicationPid()) + ",77", "StartSend:0"},
       true,
       "boardTarget:11,1"},
      {"the own main window, added once",
       true,
       1,
       false,
       {"SetShareMode:1,2,5,1,0", "AddShareWindow:4077,77", "StartSend:0"},
       true,
       "boardTarget:77,1"},
      {"program without a window: notice, nothing started", true, -1, false, {}, false, ""},
  };
  for (const Case& c : cases) {
    // A new rig for each row, so calls, boxes and the chosen window cannot carry over.
    ShareSetRig rig;
    ASSERT_EQ(rig.dlg->WindowCount(), 3) << c.what;
    if (c.program) rig.dlg->OnShareProgram();
    if (c.pick >= 0) rig.dlg->OnWindowListSelChange(c.pick);
    if (c.dynamic) rig.dlg->OnDynamicDemo();
    rig.dlg->OnBtnOK();
    EXPECT_EQ(rig.api.calls, c.calls) << c.what;
    EXPECT_EQ(rig.dlg->isVisible(), !c.closes) << c.what;
    EXPECT_EQ(rig.dlg->IsOwnWindowShared(), c.pick == 1) << c.what;
    // The host list also holds the bar, window and panel calls; only the board entries are
    // compared here. An empty board string means SetTarget() must not be called at all.
    std::vector<std::string> targets;
    for (const std::string& h : rig.host)
      if (h.rfind("boardTarget:", 0) == 0) targets.push_back(h);
    EXPECT_EQ(targets, c.board.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.board})
        << c.what;
    // Desktop sharing hides the participant panel; program sharing leaves it.
    EXPECT_EQ(rig.Did("hidePanel"), c.closes && !c.program) << c.what;
    if (!c.closes) {
      ASSERT_EQ(rig.boxes.size(), 1u) << c.what;
      EXPECT_EQ(rig.boxes[0].first, GetLangText(2332)) << c.what;
    }
  }
}

TEST_F(ShareWindows, SetUpWhileSharingAsksThenSwitches) {
  ShareSetRig rig;
  // Status 1 stands for a share under way, so OK has to ask before it changes anything.
  rig.status = 1;
  rig.dlg->OnWindowListSelChange(0);
  rig.dlg->OnBtnOK();
  ASSERT_EQ(rig.boxes.size(), 1u);
  EXPECT_EQ(rig.boxes[0].first, GetLangText(5432));
  EXPECT_TRUE(rig.api.calls.empty());
  rig.boxes[0].second(IDCANCEL);
  EXPECT_TRUE(rig.api.calls.empty());  // declined: nothing changes
  // The declined question left the dialog open with its choice intact, so a second OK asks again
  // and the new question is boxes[1].
  rig.dlg->OnBtnOK();
  rig.boxes[1].second(IDOK);
  // The last number is 1 here and 0 in the rows that start a new share.
  EXPECT_TRUE(rig.api.Has("SetShareMode:1,2,5,1,1"));
  EXPECT_FALSE(rig.api.Has("StartSend:0"));  // a switch, not a new start
  EXPECT_TRUE(rig.Did("hideMain"));
  EXPECT_TRUE(rig.Did("refreshDock"));
  // Choosing the own window while a share runs does nothing at all.
  ShareSetRig own;
  own.status = 1;
  own.dlg->OnWindowListSelChange(1);
  own.dlg->OnBtnOK();
  // The question is asked for the own window too; even agreeing to it calls nothing, and the
  // dialog stays open.
  own.boxes[0].second(IDOK);
  EXPECT_TRUE(own.api.calls.empty());
  EXPECT_TRUE(own.dlg->IsOwnWindowShared());
  EXPECT_TRUE(own.dlg->isVisible());
}

TEST_F(ShareWindows, SetUpChoosingRulesAndRights) {
  ShareSetRig rig;
  // Checking a window selects the program radio; one window at most.
  rig.dlg->OnWindowListSelChange(0);
  // Row 0 was checked just before, so this choice has to uncheck it as well as check row 2.
  rig.dlg->OnWindowListSelChange(2);
  EXPECT_TRUE(rig.dlg->ProgramRadio()->GetChecked());
  EXPECT_EQ(rig.dlg->WindowList()->item(0)->checkState(), Qt::Unchecked);
  EXPECT_EQ(rig.dlg->WindowList()->item(2)->checkState(), Qt::Checked);
  // The desktop radio clears the choice.
  rig.dlg->OnShareDesktop();
  EXPECT_EQ(rig.dlg->SelectedWindow(), nullptr);
  EXPECT_EQ(rig.dlg->WindowList()->item(2)->checkState(), Qt::Unchecked);
  // Keys do not close it.
  for (int k : {Qt::Key_Return, Qt::Key_Escape, Qt::Key_Space}) {
    QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier);
    QApplication::sendEvent(rig.dlg.get(), &e);
    EXPECT_TRUE(rig.dlg->isVisible()) << k;
  }
  // Only program sharing allowed: the checked but disabled desktop radio starts nothing.
  rig.dlg->EnableShareModes(false, true);
  rig.dlg->OnBtnOK();
  EXPECT_TRUE(rig.api.calls.empty());
  // Re-opened in program mode: the radio stays, no window is checked.
  rig.dlg->OnWindowListSelChange(0);
  rig.dlg->hide();
  // Opening starts a new listing in the background, so the radio and the empty choice are checked
  // below before its result is in.
  rig.dlg->ShowDlg();
  rig.dlg->RefillWindowList();  // two listings under way: the list is filled once
  EXPECT_TRUE(rig.dlg->ProgramRadio()->GetChecked());
  EXPECT_EQ(rig.dlg->SelectedWindow(), nullptr);
  ASSERT_TRUE(ui1test::WaitFor([&] { return !rig.dlg->IsListing(); }));
  EXPECT_EQ(rig.dlg->WindowCount(), 3);
  // The dialog's own list and the visible widget must agree; if both listings had been appended,
  // there would be six rows.
  EXPECT_EQ(rig.dlg->WindowList()->count(), 3);
}

// Renders both windows in each language and pastes the pictures side by side into one image for a
// person to look at. Apart from empty renders and a failed save, it does not judge how they look.
TEST_F(ShareWindows, ContactSheetOfTheSetUpAndTheViewer) {
  std::vector<std::pair<QImage, QString>> shots;
  for (int lang : {0, 1}) {
    // The language is global, so it is set before the windows are built and put back to 0 after
    // the loop; otherwise later tests would run in English.
    g_ConfigManger.SetLanguage(lang);
    const QString tag = lang == 0 ? QStringLiteral("zh-CN: ") : QStringLiteral("en: ");
    ShareSetRig rig;
    rig.dlg->ReloadTexts();
    rig.dlg->OnWindowListSelChange(0);
    rig.dlg->OnDynamicDemo();
    shots.emplace_back(ui1test::Render(rig.dlg.get()), tag + "sharing set-up, a window chosen");

    FakeApi api;
    CDlgScreenPlay play;
    play.SetScreenShareApi(&api);
    play.ReloadTexts();
    // Exactly half of the 960x540 picture, so fit mode fills the view without bars.
    play.resize(480, 270);
    play.show();
    QImage picture(960, 540, QImage::Format_RGB32);
    picture.fill(QColor(0x2D, 0x6C, 0xDF));
    {
      // The inner block ends this painter before the picture is handed to the viewer.
      QPainter p(&picture);
      p.fillRect(40, 40, 400, 220, QColor(0xF2, 0xC1, 0x4E));
      p.fillRect(520, 280, 400, 220, QColor(0x3C, 0xB3, 0x71));
    }
    play.SendMessage(WM_SCREEN_PICTURE_SIZE, 960, 540);
    // Source and target come from the placement function itself: the whole 960x540 picture onto
    // the whole 480x270 view.
    const ScreenPlacement at = PlaceScreenPicture(picture.size(), play.size(), kDisplayFit, 0, 0);
    play.PresentScreen(picture, at.source, at.target);
    shots.emplace_back(ui1test::Render(&play), tag + "viewer, fit");
    play.SetScreenStatusSource([] { return 2; });
    play.HandleFullDlg(FALSE);
    shots.emplace_back(ui1test::Render(&play), tag + "viewer, reduced view");
  }
  g_ConfigManger.SetLanguage(0);
  constexpr int kPad = 14, kLabel = 18;
  // One gap at the left and one after each picture: a single 480-pixel shot gives 14 + 480 + 14 =
  // 508. The sheet's height adds the label row and two gaps, so a tallest shot of 270 gives 270 +
  // 18 + 28 = 316.
  int width = kPad, height = 0;
  for (const auto& s : shots) {
    width += s.first.width() + kPad;
    height = std::max(height, s.first.height());
  }
  QImage sheet(width, height + kLabel + 2 * kPad, QImage::Format_ARGB32_Premultiplied);
  sheet.fill(Qt::white);
  QPainter p(&sheet);
  p.setFont(g_fontDefault);
  int x = kPad;
  for (const auto& s : shots) {
    // Drawing an empty image does nothing, so without this check a failed render would only leave
    // a gap in the sheet.
    ASSERT_FALSE(s.first.isNull());
    p.setPen(QColor(0x33, 0x33, 0x33));
    // The y value is the text's baseline: 14 + 12 = 26, just above the picture, which starts at 14
    // + 18 = 32.
    p.drawText(x, kPad + 12, s.second);
    p.drawImage(x, kPad + kLabel, s.first);
    x += s.first.width() + kPad;
  }
  // The painter has to finish before the image it draws on is saved.
  p.end();
  // KZ_BINARY_DIR is a string literal joined to the file name at compile time. save() returns
  // false when the file cannot be written, which fails the test.
  ASSERT_TRUE(sheet.save(QStringLiteral(KZ_BINARY_DIR "/contact_sheet_share.png")));
}
