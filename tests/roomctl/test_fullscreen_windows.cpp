// The full-screen bar, its pull tab and the screen board, the pop-up
// menus, the meeting-sounds pop-up, the media quality pop-up, the network tip
// and the statistics window, driven through their commands with a recording
// host.
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <functional>

#include "Common/AppInfo.h"
#include "RoomCtlTestSupport.h"
#include "platform/widgets/Compositing.h"
#include "roomctl/DlgCallStatistics.h"
#include "roomctl/DlgExpand.h"
#include "roomctl/DlgFullDockX.h"
#include "roomctl/DlgNetTip.h"
#include "roomctl/DlgPopClap.h"
#include "roomctl/DlgPopMediaSel.h"
#include "roomctl/DlgPopMenus.h"
#include "roomctl/RoomCtlModels.h"
#include "roomctl/ScreenBoard.h"
#include "roomctl/ScreenBoardWnd.h"
#include "service/MeetingService.h"
#include "ui/ButtonCheck.h"
#include "ui/DlgPopSwitch.h"
#include "ui/KzPngButton.h"

using namespace roomtest;

namespace {

// A host with the full-screen states as plain fields.
struct DockHost : HostRecorder {
  bool fullScreen = true, fullVideo = false, viewerFull = false, ownWindow = false, minimized = false;
  int screen = 0, control = 0;
  std::vector<std::pair<const BYTE*, int>> sent;
  std::vector<QByteArray> payloads;
  QStringList notices;
  DockHost() {
    host.isFullScreen = [this] { return fullScreen; };
    host.isFullVideo = [this] { return fullVideo; };
    host.hasEnlargedTile = [this] { return fullVideo; };
    host.isScreenViewerFull = [this] { return viewerFull; };
    host.isSharingOwnWindow = [this] { return ownWindow; };
    host.isMainMinimized = [this] { return minimized; };
    host.screenStatus = [this] { return screen; };
    host.remoteControlState = [this] { return control; };
    host.workArea = [] { return QRect(0, 0, 1280, 760); };
    host.giveUpControl = [this] { calls << "giveUpControl"; };
    host.stopScreenShare = [this] { calls << "stopShare"; };
    host.setScreenViewFull = [this](BOOL on) { calls << QStringLiteral("viewFull:%1").arg(on); };
    host.leaveFullScreen = [this] { calls << "leaveFullScreen"; };
    host.statusBarCommand = [this](int c) { calls << QStringLiteral("status:%1").arg(c); };
    host.showSysSet = [this] { calls << "sysSet"; };
    host.giveUpAdmin = [this] { calls << "giveUpAdmin"; };
    host.sendMeetingSound = [this](const BYTE* d, WORD n) {
      payloads.push_back(QByteArray(reinterpret_cast<const char*>(d), n));
    };
    host.chatNotice = [this](const QString& t) { notices << t; };
  }
};

struct Dock {
  explicit Dock(DockHost& h) : bar(nullptr, &h.host), tab(nullptr, &h.host, &bar) {
    bar.Create(nullptr);
    tab.Create(nullptr);
  }
  CDlgFullDockX bar;
  CDlgExpand tab;
};

class FullScreenWindows : public ui1test::ToolkitTest {};

}  // namespace

TEST_F(FullScreenWindows, BarFollowsTheStateAndExitDoesWhatTheStateAsks) {
  DockHost h;
  h.admin = true;
  Dock d(h);
  CDlgFullDockX& bar = d.bar;
  struct Case {
    const char* name;
    int screen, control;
    bool viewerFull, fullScreen;
    UINT exitText;
    bool shareVisible, myView;
    QString call;
  };
  const Case cases[] = {
      {"full screen", 0, 0, false, true, 1102, true, false, "leaveFullScreen"},
      {"sharing", 1, 0, false, false, 2311, true, false, "stopShare"},
      {"controlling in full", 2, 1, true, false, 2086, false, true, "giveUpControl"},
      {"viewing in full", 2, 0, true, false, 2962, true, false, "viewFull:0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    h.screen = c.screen;
    h.control = c.control;
    h.viewerFull = c.viewerFull;
    h.fullScreen = c.fullScreen;
    h.calls.clear();
    bar.RefreshState();
    EXPECT_EQ(bar.Button(CDlgFullDockX::IDC_EXIT)->text(), GetLangText(c.exitText));
    EXPECT_EQ(bar.Button(CDlgFullDockX::IDC_SHARE)->isVisibleTo(&bar), c.shareVisible);
    EXPECT_EQ(bar.Button(CDlgFullDockX::IDC_MYVIEW)->isVisibleTo(&bar), c.myView);
    bar.OnCommand(CDlgFullDockX::IDC_EXIT);
    EXPECT_EQ(h.calls.value(h.calls.size() - 1), c.call);
  }
  // Microphone modes: caption and the status bar's button.
  h.calls.clear();
  bar.SetMicState(4);
  EXPECT_EQ(bar.Button(CDlgFullDockX::IDC_MIC)->text(), GetLangText(874));
  bar.OnCommand(CDlgFullDockX::IDC_MIC);
  bar.SetMicState(0);
  bar.OnCommand(CDlgFullDockX::IDC_MIC);
  bar.SetMicState(2);
  EXPECT_TRUE(bar.Button(CDlgFullDockX::IDC_MIC)->text().isEmpty());
  bar.OnCommand(CDlgFullDockX::IDC_MIC);
  EXPECT_EQ(h.calls, QStringList({"status:3", "status:1"}));

  // Outside every full-screen state the bar's timer hides the bar and the tab.
  h.screen = 0;
  h.fullScreen = true;
  bar.ShowDockBar();
  ASSERT_TRUE(bar.isVisible());
  EXPECT_EQ(bar.geometry(), QRect((1280 - 448) / 2, 10, 448, 60));
  h.fullScreen = false;
  EXPECT_TRUE(WaitFor([&] { return !bar.isVisible(); }));
  bar.ShowDockBar();
  EXPECT_FALSE(bar.isVisible());
  // The watch runs only while the bar or its tab is shown (no wake-ups in a
  // window that is not full screen); a tab shown alone is hidden by it too.
  EXPECT_FALSE(bar.IsTimerActive(TIMER_FULLDOCK_CHECK));
  h.fullScreen = true;
  d.tab.ShowIfFullScreen(SW_SHOW);
  ASSERT_TRUE(d.tab.isVisible());
  EXPECT_TRUE(bar.IsTimerActive(TIMER_FULLDOCK_CHECK));
  h.fullScreen = false;
  EXPECT_TRUE(WaitFor([&] { return !d.tab.isVisible(); }));
  EXPECT_TRUE(WaitFor([&] { return !bar.IsTimerActive(TIMER_FULLDOCK_CHECK); }));

  // While a share holds the state (mine, or one I view) the watch sleeps with
  // the bar shown; the change of the screen status wakes it, and the bar goes
  // once no state holds.
  for (const int sharing : {1, 2}) {
    SCOPED_TRACE(sharing);
    h.screen = sharing;
    bar.ShowDockBarAlways();
    ASSERT_TRUE(bar.isVisible());
    EXPECT_TRUE(WaitFor([&] { return !bar.IsTimerActive(TIMER_FULLDOCK_CHECK); }));
    EXPECT_TRUE(bar.isVisible());
    h.screen = 0;
    bar.WatchFullScreenEnd();
    EXPECT_TRUE(WaitFor([&] { return !bar.isVisible(); }));
  }
}

TEST_F(FullScreenWindows, ControllersFullViewHasTheBarAndLeavingItGivesTheControlBack) {
  DockHost h;
  h.admin = true;
  Dock d(h);
  CDlgFullDockX& bar = d.bar;
  // The controller's full view opens before the partner's share is announced
  // (screen status still 0).
  struct Case {
    const char* name;
    int screen, control;
    bool viewerFull, shown;
    QString myViewCall;
  };
  const Case cases[] = {
      {"controlling, share not yet announced", 0, 1, true, true, "giveUpControl"},
      {"controlling, share announced", 2, 1, true, true, "giveUpControl"},
      {"viewing a share in full", 2, 0, true, true, "viewFull:0"},
      {"controlled, not viewing", 0, 2, false, false, "viewFull:0"},
      {"controlling, view not full", 0, 1, false, false, "viewFull:0"},
  };
  h.fullScreen = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    h.screen = c.screen;
    h.control = c.control;
    h.viewerFull = c.viewerFull;
    bar.hide();
    d.tab.hide();
    d.tab.ShowPullTab();
    EXPECT_EQ(bar.isVisible(), c.shown);
    EXPECT_EQ(d.tab.isVisible(), c.shown);
    h.calls.clear();
    bar.OnCommand(CDlgFullDockX::IDC_MYVIEW);
    EXPECT_EQ(h.calls, QStringList{c.myViewCall});
  }
  // The bar's timer keeps it while the control lasts and hides it after.
  h.screen = 0;
  h.control = 1;
  h.viewerFull = true;
  d.tab.ShowPullTab();
  ASSERT_TRUE(bar.isVisible());
  EXPECT_TRUE(bar.InFullScreenState());
  h.control = 0;
  h.viewerFull = false;
  EXPECT_TRUE(WaitFor([&] { return !bar.isVisible() && !d.tab.isVisible(); }));
}

TEST_F(FullScreenWindows, ShareOpensTheMenuOrTogglesTheBoardWhichCallsBackOnTheGuiThread) {
  DockHost h;
  h.leader = true;
  Dock d(h);
  CDlgFullDockX& bar = d.bar;
  bar.ShowDockBar();
  bar.RefreshState();
  // Not sharing: the share menu under the button.
  bar.OnCommand(CDlgFullDockX::IDC_SHARE);
  ASSERT_TRUE(bar.PopShare()->isVisible());
  const QRect share(bar.Button(CDlgFullDockX::IDC_SHARE)->mapToGlobal(QPoint()),
                    bar.Button(CDlgFullDockX::IDC_SHARE)->size());
  EXPECT_EQ(bar.PopShare()->geometry().top(), share.y() + share.height() + 10);
  bar.PopShare()->ShowDlg(SW_HIDE);

  // Sharing: the board toggles and gets the four rectangles before showing.
  h.screen = 1;
  bar.RefreshState();
  auto* board = dynamic_cast<CScreenBoard*>(bar.GetScreenBoard());
  ASSERT_NE(board, nullptr);
  bar.OnCommand(CDlgFullDockX::IDC_SHARE);
  EXPECT_TRUE(board->IsShown());
  EXPECT_EQ(bar.Button(CDlgFullDockX::IDC_SHARE)->text(), GetLangText(5429));
  for (int i = 1; i <= 4; ++i) EXPECT_FALSE(board->ButtonRect(i).isEmpty()) << i;
  EXPECT_EQ(board->ButtonRect(4).top(), 4);
  EXPECT_EQ(board->ButtonRect(4).size(), board->ButtonRect(3).size());
  bar.OnCommand(CDlgFullDockX::IDC_SHARE);
  EXPECT_FALSE(board->IsShown());
  EXPECT_EQ(bar.Button(CDlgFullDockX::IDC_SHARE)->text(), GetLangText(5426));

  // Board commands from another thread arrive on the GUI thread.
  QThread* gui = QThread::currentThread();
  h.calls.clear();
  std::thread worker([board] {
    board->Command(1);  // expand the tab
    board->Command(3);  // exit
  });
  worker.join();
  EXPECT_TRUE(WaitFor([&] { return d.tab.State() == 2 && h.calls.contains("stopShare"); }));
  EXPECT_EQ(QThread::currentThread(), gui);
  board->Command(2);
  EXPECT_TRUE(WaitFor([&] { return d.tab.State() == 1; }));
  // Commands it does not know change nothing.
  const QStringList before = h.calls;
  for (int c : {0, 6, -1}) board->Command(static_cast<signed char>(c));
  Pump();
  EXPECT_EQ(h.calls, before);
  EXPECT_EQ(d.tab.State(), 1);
}

TEST_F(FullScreenWindows, BoardCoversTheSharedMonitorTakesThePenAndLetsTheBarsControlsThrough) {
  DockHost h;
  h.leader = true;
  Dock d(h);
  CDlgFullDockX& bar = d.bar;
  h.screen = 1;
  bar.ShowDockBar();
  bar.RefreshState();
  auto* board = dynamic_cast<CScreenBoard*>(bar.GetScreenBoard());
  ASSERT_NE(board, nullptr);
  const QRect monitor = QGuiApplication::screens().value(0)->geometry();
  // The share set-up points it at the first monitor; the bar's share button opens it.
  board->SetTarget(0, 1);
  bar.OnCommand(CDlgFullDockX::IDC_SHARE);
  ASSERT_TRUE(board->IsShown());
  CScreenBoardWnd* wnd = board->Window();
  ASSERT_NE(wnd, nullptr);
  ASSERT_TRUE(wnd->isVisible());
  EXPECT_EQ(wnd->geometry(), monitor);
  EXPECT_TRUE(wnd->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  // The bar's exit and share buttons and the tab's icon are cut out of it.
  const QRegion shape = wnd->mask().isEmpty() ? QRegion(wnd->rect()) : wnd->mask();
  for (int i = 1; i <= 4; ++i) {
    const QRect r = board->ButtonRect(i).translated(-wnd->pos()) & wnd->rect();
    ASSERT_FALSE(r.isEmpty()) << i;
    EXPECT_FALSE(shape.contains(r.center())) << i;
  }
  EXPECT_TRUE(shape.contains(QPoint(monitor.width() / 3, monitor.height() / 2)));

  // A stroke of the left button leaves ink along its way, the right button none.
  auto mouse = [&](QEvent::Type type, QPoint at, Qt::MouseButton button) {
    QMouseEvent e(type, at, wnd->mapToGlobal(at), button,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : button, Qt::NoModifier);
    QApplication::sendEvent(wnd, &e);
  };
  const int y = monitor.height() / 2;
  auto inked = [&](int x) { return qAlpha(wnd->Ink().pixel(x, y)) > 0; };
  mouse(QEvent::MouseButtonPress, {100, y}, Qt::RightButton);
  mouse(QEvent::MouseMove, {300, y}, Qt::RightButton);
  mouse(QEvent::MouseButtonRelease, {300, y}, Qt::RightButton);
  EXPECT_FALSE(inked(200));
  mouse(QEvent::MouseButtonPress, {100, y}, Qt::LeftButton);
  mouse(QEvent::MouseMove, {200, y}, Qt::LeftButton);
  mouse(QEvent::MouseMove, {300, y}, Qt::LeftButton);
  mouse(QEvent::MouseButtonRelease, {300, y}, Qt::LeftButton);
  for (int x : {100, 150, 250, 300}) EXPECT_TRUE(inked(x)) << x;
  EXPECT_FALSE(inked(350));
  EXPECT_EQ(QColor(wnd->Ink().pixel(200, y)).rgb(), CScreenBoardWnd::PenColour().rgb());
  wnd->Tool(CScreenBoardWnd::TOOL_CLEAR)->click();
  EXPECT_FALSE(inked(200));

  // Its tools talk to the bar: fold and unfold it, close the board through the
  // bar's share button (whose caption follows), stop the share.
  struct Case {
    int tool;
    std::function<bool()> done;
  };
  const Case cases[] = {
      {CScreenBoardWnd::TOOL_BAR, [&] { return d.tab.State() == 1 && !bar.isVisible(); }},
      {CScreenBoardWnd::TOOL_BAR, [&] { return d.tab.State() == 2 && bar.isVisible(); }},
      {CScreenBoardWnd::TOOL_CLOSE,
       [&] {
         return !board->IsShown() && bar.Button(CDlgFullDockX::IDC_SHARE)->text() == GetLangText(5426);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tool);
    if (!board->IsShown()) bar.OnCommand(CDlgFullDockX::IDC_SHARE);
    board->Window()->Tool(c.tool)->click();
    EXPECT_TRUE(WaitFor(c.done));
  }
  EXPECT_FALSE(wnd->isVisible());
  bar.OnCommand(CDlgFullDockX::IDC_SHARE);
  ASSERT_TRUE(board->IsShown());
  h.calls.clear();
  wnd->Tool(CScreenBoardWnd::TOOL_STOP)->click();
  EXPECT_TRUE(WaitFor([&] { return h.calls.contains("stopShare"); }));

  // The end of the share clears the target: a board still up goes, and the
  // bar's button is told.
  bar.OnCommand(CDlgFullDockX::IDC_SHARE);
  bar.OnCommand(CDlgFullDockX::IDC_SHARE);
  ASSERT_TRUE(board->IsShown());
  board->SetTarget(0, 0);
  EXPECT_FALSE(board->IsShown());
  EXPECT_FALSE(wnd->isVisible());
  EXPECT_TRUE(WaitFor([&] { return bar.Button(CDlgFullDockX::IDC_SHARE)->text() == GetLangText(5426); }));
}

// However small or wherever the shared window, the board holds its whole tool
// strip on the screen; the "toolbar" tool brings a bar that folded itself
// away back with one press.
TEST_F(FullScreenWindows, BoardToolsAreReachableOverAnyWindowAndTheBarToolActsAtOnce) {
  const QRect screen(0, 0, 1280, 800);
  const QSize tools(300, 40);
  const int margin = 16;
  struct Case {
    const char* what;
    QRect target;
    QRect board;
  };
  const Case cases[] = {
      {"large window: the window itself", {100, 100, 800, 600}, {100, 100, 800, 600}},
      {"small window: grown to the left and up", {500, 400, 120, 60}, {288, 388, 332, 72}},
      {"small window at the top left: kept on the screen", {0, 0, 100, 50}, {0, 0, 332, 72}},
      {"window reaching past the screen: its visible part", {1200, 700, 300, 300}, {948, 700, 332, 100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QRect board = BoardArea(c.target, tools, margin, screen);
    EXPECT_EQ(board, c.board);
    const QRect strip(board.right() + 1 - margin - tools.width(),
                      board.bottom() + 1 - margin - tools.height(), tools.width(), tools.height());
    EXPECT_TRUE(board.contains(strip));
    EXPECT_TRUE(screen.contains(strip));
    // A desktop share keeps that strip in that corner.
    const BoardPlace desktop = PlaceBoard(c.target, false, tools, margin, screen);
    EXPECT_EQ(desktop.board, c.board);
    EXPECT_EQ(desktop.tools, strip);
    EXPECT_EQ(desktop.reach, QRegion(c.board));
  }

  // A shared program window keeps its picture free of the strip wherever the
  // screen has room beside it; the board reaches over the window and the strip.
  struct WindowCase {
    const char* what;
    QRect target;
    QRect tools;  // where the strip goes
  };
  const WindowCase windows[] = {
      {"100x43 at the top left: below it, on the screen", {0, 0, 100, 43}, {0, 48, 300, 40}},
      {"100x43 at the bottom right: above it", {1180, 757, 100, 43}, {980, 712, 300, 40}},
      {"100x43 in the middle: below it, right-aligned", {600, 300, 100, 43}, {400, 348, 300, 40}},
      {"as high as the screen at the left: beside it", {0, 0, 500, 800}, {505, 760, 300, 40}},
      {"as high as the screen at the right: left of it", {800, 0, 480, 800}, {495, 760, 300, 40}},
      {"partly off the screen at the bottom left: its visible part", {-50, 780, 100, 43}, {0, 735, 300, 40}},
  };
  for (const WindowCase& c : windows) {
    SCOPED_TRACE(c.what);
    const BoardPlace place = PlaceBoard(c.target, true, tools, margin, screen);
    EXPECT_EQ(place.tools, c.tools);
    EXPECT_FALSE(place.tools.intersects(c.target));
    EXPECT_TRUE(screen.contains(place.tools));
    EXPECT_TRUE(place.board.contains(place.tools));
    EXPECT_TRUE(place.board.contains(c.target & screen));
    // The pen only over the window and the strip: beside them the pointer
    // reaches what lies below the board.
    EXPECT_EQ(place.reach, QRegion(c.target & screen) | place.tools);
  }
  // No room beside a window that fills the screen: the strip goes inside, in
  // the corner, as for the desktop.
  const BoardPlace full = PlaceBoard(screen, true, tools, margin, screen);
  EXPECT_EQ(full.board, screen);
  EXPECT_EQ(full.tools, QRect(1280 - 16 - 300, 800 - 16 - 40, 300, 40));
  EXPECT_EQ(full.reach, QRegion(screen));

  DockHost h;
  h.leader = true;
  Dock d(h);
  CDlgFullDockX& bar = d.bar;
  h.screen = 1;
  bar.ShowDockBar();
  d.tab.ShowPullTab();
  bar.RefreshState();
  auto* board = dynamic_cast<CScreenBoard*>(bar.GetScreenBoard());
  ASSERT_NE(board, nullptr);
  board->SetTarget(0, 1);
  bar.OnCommand(CDlgFullDockX::IDC_SHARE);
  ASSERT_TRUE(board->IsShown());
  CScreenBoardWnd* wnd = board->Window();
  // A tiny sheet: every tool lies inside the board.
  const QRect controls[5];
  wnd->Open(QRect(600, 500, 90, 40), controls);
  for (int i = 0; i < CScreenBoardWnd::TOOL_COUNT; ++i) {
    QPushButton* tool = wnd->Tool(i);
    const QRect r(tool->mapTo(wnd, QPoint()), tool->size());
    EXPECT_TRUE(wnd->rect().contains(r)) << i;
  }
  wnd->Tool(CScreenBoardWnd::TOOL_CLEAR)->click();

  // The bar is down, then folds itself away: one press brings it back.
  ASSERT_TRUE(d.tab.IsDown());
  d.tab.OnCollapse();
  ASSERT_FALSE(d.tab.IsDown());
  wnd->Tool(CScreenBoardWnd::TOOL_BAR)->click();
  EXPECT_TRUE(WaitFor([&] { return d.tab.State() == 2 && bar.isVisible(); }));
  // Down: one press folds it.
  wnd->Tool(CScreenBoardWnd::TOOL_BAR)->click();
  EXPECT_TRUE(WaitFor([&] { return d.tab.State() == 1 && !bar.isVisible(); }));
}

namespace {
std::vector<int> g_boardCommands;
void RecordBoardCommand(signed char command) {
  g_boardCommands.push_back(command);
}
}  // namespace

TEST_F(FullScreenWindows, BoardWithoutCompositorShowsOnlyItsStrokesAndTools) {
  // Where nothing composites the board is cut to its strokes and tools, so
  // the live screen shows around them; the bar's controls are holes in what
  // shows and in what takes the pointer, so clicks there never reach the
  // board (they reach the bar below it).
  kz::wnd::SetCompositorForTest(0);
  CScreenBoard board(&RecordBoardCommand, 1.0f, 1);
  const RECT rects[5] = {{}, {440, 25, 528, 55}, {553, 13, 609, 67}, {599, 75, 643, 103}, {599, 4, 643, 32}};
  for (int i = 1; i <= 4; ++i) board.SetButtonRect(&rects[i], i);
  board.SetTarget(0, 1);
  board.Show(true);
  kz::wnd::SetCompositorForTest(-1);
  CScreenBoardWnd* wnd = board.Window();
  ASSERT_NE(wnd, nullptr);
  EXPECT_FALSE(wnd->Translucent());
  EXPECT_TRUE(wnd->mask().isEmpty());
  EXPECT_EQ(wnd->Tool(CScreenBoardWnd::TOOL_CLOSE)->text(), QStringLiteral("Close board"));
  const QWidget* tools = wnd->Tool(CScreenBoardWnd::TOOL_CLEAR)->parentWidget();
  EXPECT_EQ(wnd->Shape().Visible(), QRegion(tools->geometry()));
  auto stroke = [&](QPoint from, QPoint to) {
    const QEvent::Type types[] = {QEvent::MouseButtonPress, QEvent::MouseMove, QEvent::MouseButtonRelease};
    for (QEvent::Type type : types) {
      const QPoint at = type == QEvent::MouseButtonPress ? from : to;
      QMouseEvent e(type, at, wnd->mapToGlobal(at), Qt::LeftButton,
                    type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(wnd, &e);
    }
  };
  const QPoint origin = wnd->pos();
  for (int i = 1; i <= 4; ++i) {
    const QPoint c = board.ButtonRect(i).center() - origin;
    EXPECT_FALSE(wnd->Shape().Input().contains(c)) << i;
  }
  EXPECT_TRUE(wnd->Shape().Input().contains(QPoint(300, 300)));
  // A stroke through the exit button shows along its way but not over it.
  stroke({300, 40}, {700, 40});
  Pump();
  EXPECT_TRUE(g_boardCommands.empty());
  for (int x : {300, 400, 650, 700})
    EXPECT_TRUE(wnd->Shape().Visible().contains(QPoint(x, 40) - origin)) << x;
  EXPECT_FALSE(wnd->Shape().Visible().contains(QPoint(480, 40) - origin));
  EXPECT_FALSE(wnd->Shape().Visible().contains(QPoint(300, 300) - origin));
  // Clearing leaves the tools alone again.
  wnd->Tool(CScreenBoardWnd::TOOL_CLEAR)->click();
  EXPECT_EQ(wnd->Shape().Visible(), QRegion(tools->geometry()));
  EXPECT_EQ(qAlpha(wnd->Ink().pixel(QPoint(400, 40) - origin)), 0);
  board.Show(false);
  EXPECT_FALSE(wnd->isVisible());
}

TEST(BoardShape, GrowsWithThePenAroundTheHoles) {
  // A 400x300 board, tools in its corner, one hole at the top.
  const QRect tools(300, 260, 90, 30);
  const QRect hole(100, 0, 40, 40);
  struct Case {
    const char* what;
    QPoint from, to;
    int width;
    std::vector<QPoint> shown, hidden;
  };
  const Case cases[] = {
      {"a level line, its round ends",
       {20, 100},
       {80, 100},
       6,
       {{20, 100}, {50, 97}, {50, 102}, {17, 100}, {82, 100}},
       {{50, 90}, {50, 110}, {12, 100}, {90, 100}}},
      {"a slant line", {20, 150}, {120, 250}, 4, {{70, 200}, {20, 150}, {120, 250}}, {{70, 150}, {120, 150}}},
      {"a dot", {200, 200}, {200, 200}, 8, {{200, 200}, {197, 200}, {200, 203}}, {{190, 200}, {200, 210}}},
      {"through the hole",
       {60, 20},
       {180, 20},
       4,
       {{60, 20}, {90, 20}, {150, 20}, {180, 20}},
       {{100, 20}, {120, 20}}},
      {"off the board", {350, 100}, {500, 100}, 4, {{399, 100}}, {{400, 100}, {450, 100}}},
      {"no width", {20, 50}, {60, 50}, 0, {{40, 50}}, {{40, 53}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CBoardShape shape;
    shape.Reset({400, 300}, tools);
    shape.SetHoles(QRegion(hole) + QRegion(500, 0, 50, 50));
    EXPECT_EQ(shape.Visible(), QRegion(tools));
    EXPECT_EQ(shape.Input(), QRegion(0, 0, 400, 300) - hole);
    const QRegion added = shape.AddSegment(c.from, c.to, c.width);
    EXPECT_EQ(added + QRegion(tools), shape.Visible());
    for (QPoint p : c.shown) EXPECT_TRUE(shape.Visible().contains(p)) << p.x() << "," << p.y();
    for (QPoint p : c.hidden) EXPECT_FALSE(shape.Visible().contains(p)) << p.x() << "," << p.y();
    // The same segment again adds nothing; clearing leaves the tools.
    EXPECT_TRUE(shape.AddSegment(c.from, c.to, c.width).isEmpty());
    shape.Clear();
    EXPECT_EQ(shape.Visible(), QRegion(tools));
  }
  // Holes set later cut what is there already, the tools included.
  CBoardShape shape;
  shape.Reset({400, 300}, tools);
  shape.AddSegment({20, 280}, {380, 280}, 6);
  shape.SetHoles(QRegion(200, 270, 150, 30));
  EXPECT_FALSE(shape.Visible().contains(QPoint(250, 280)));
  EXPECT_FALSE(shape.Visible().contains(QPoint(320, 280)));
  EXPECT_TRUE(shape.Visible().contains(QPoint(360, 280)));
  EXPECT_TRUE(shape.Visible().contains(QPoint(100, 280)));

  // Over a shared window the pen is taken only there and on the tools; a
  // stroke leaving the window shows only inside it.
  CBoardShape beside;
  const QRect window(0, 0, 100, 50);
  beside.Reset({400, 300}, tools, window);
  beside.SetHoles(QRegion(hole));
  EXPECT_EQ(beside.Input(), (QRegion(window) | tools) - hole);
  beside.AddSegment({50, 25}, {250, 25}, 4);
  EXPECT_TRUE(beside.Visible().contains(QPoint(90, 25)));
  EXPECT_FALSE(beside.Visible().contains(QPoint(101, 25)));
  EXPECT_FALSE(beside.Visible().contains(QPoint(200, 25)));
}

TEST_F(FullScreenWindows, PanelButtonsFloatTheParticipantPanelAndMarkTheirTab) {
  struct Panel : kz::views::IUserListWnd {
    QWidget w;
    bool floating = false;
    QWidget* Widget() override { return &w; }
    void ShowPanel(int cmd) override { w.setVisible(cmd != SW_HIDE); }
    bool IsFloating() override { return floating; }
    void SetFloating(bool f) override { floating = f; }
    void AddDefaultDepartment() override {}
    void AddScreenControlUser(WORD) override {}
    int RemoveScreenControlUser(WORD) override { return 0; }
    void ClearScreenControlUsers() override {}
    int AddUser(ST_USER_ITEM_DEPT*) override { return 0; }
    void ClearAllUsers() override {}
    void ClearMyUserID() override {}
    kz::views::IChatView* GetChatDlg() override { return nullptr; }
    int IsVideoBroadcast(WORD) override { return 0; }
    int GetBroadcastVideoCount() override { return 0; }
    void MarkMemberEvent() override {}
    void RedrawUser(WORD, int) override {}
    void RemoveUser(WORD, int) override {}
    void SetMyMediaState(int, int, BYTE, BYTE, BYTE, BYTE) override {}
    void SetMyUserID(WORD, void*) override {}
    void SetUserCount(int) override {}
    void SetUserLeading(WORD, BYTE) override {}
    void SetUserRole(WORD, int, BYTE) override {}
    void SetUserSpeakState(WORD, BYTE) override {}
    void SetUserVideoBroadcast(WORD, bool) override {}
    void UpdateUser(ST_USER_ITEM_DEPT*) override {}
    void ReloadTexts() override {}
    void HideHoverPopups() override {}
    bool IsCursorInChatInput() override { return false; }
    void AddDepartment(int, const QString&) override {}
    bool AddSubDepartment(int, int, const QString&) override { return false; }
    void SetRedraw(bool) override {}
    kz::views::IUserTreeView* GetUserTree() override { return nullptr; }
  } panel;
  DockHost h;
  bool chatTab = false;
  h.host.userPanel = [&]() -> kz::views::IUserListWnd* { return &panel; };
  h.host.panelOnChatTab = [&] { return chatTab; };
  h.host.panelShowTab = [&](bool chat) { chatTab = chat; };
  Dock d(h);
  CButtonCheck* chat = d.bar.Button(CDlgFullDockX::IDC_CHAT);
  CButtonCheck* members = d.bar.Button(CDlgFullDockX::IDC_MEMBERS);
  // Docked: chat floats it on the chat tab at the right of the work area.
  d.bar.OnCommand(CDlgFullDockX::IDC_CHAT);
  EXPECT_TRUE(panel.floating);
  EXPECT_TRUE(chatTab);
  EXPECT_TRUE(panel.w.isVisible());
  EXPECT_EQ(panel.w.frameGeometry().left(), 1280 - 48 - 320);
  EXPECT_EQ(chat->GetItemValue(), 1);
  // Chat again while it floats on the chat tab: hidden, mark cleared.
  d.bar.OnCommand(CDlgFullDockX::IDC_CHAT);
  EXPECT_FALSE(panel.w.isVisible());
  EXPECT_EQ(chat->GetItemValue(), 0);
  // Members: tab switched, shown, marks follow.
  d.bar.OnCommand(CDlgFullDockX::IDC_MEMBERS);
  EXPECT_FALSE(chatTab);
  EXPECT_TRUE(panel.w.isVisible());
  EXPECT_EQ(members->GetItemValue(), 1);
  EXPECT_EQ(chat->GetItemValue(), 0);
  // Leaving full screen docks it again.
  h.fullScreen = true;
  d.bar.ExitFullScreen();
  EXPECT_FALSE(panel.floating);
  EXPECT_EQ(members->GetItemValue(), 0);
}

TEST_F(FullScreenWindows, PullTabFoldsUnfoldsAndSlidesOnTheGuiThread) {
  DockHost h;
  Dock d(h);
  d.tab.ShowPullTab();
  EXPECT_EQ(d.tab.State(), 2);
  EXPECT_TRUE(d.bar.isVisible());
  EXPECT_EQ(d.tab.geometry(), QRect((1280 - 81) / 2, 68, 81, 41));
  d.tab.OnCollapse();
  EXPECT_EQ(d.tab.State(), 1);
  EXPECT_FALSE(d.bar.isVisible());
  EXPECT_TRUE(d.tab.isVisible());
  EXPECT_EQ(d.tab.geometry().top(), 2);
  EXPECT_FALSE(d.tab.IsDown());

  // The hot zone starts a slide down; it ends expanded with the bar in place.
  d.tab.StartSlideDown();
  EXPECT_TRUE(d.tab.IsSliding());
  EXPECT_TRUE(WaitFor([&] { return d.tab.State() == 2; }));
  EXPECT_EQ(d.bar.geometry().top(), 10);
  EXPECT_TRUE(d.bar.isVisible());
  // A second slide down while the bar shows does not start.
  d.tab.StartSlideDown();
  EXPECT_FALSE(d.tab.IsSliding());
  // Slide up, then folded; a slide up with the bar hidden does nothing.
  d.tab.StartSlideUp();
  EXPECT_TRUE(WaitFor([&] { return d.tab.State() == 1; }));
  EXPECT_FALSE(d.bar.isVisible());
  d.tab.StartSlideUp();
  EXPECT_FALSE(d.tab.IsSliding());
  // Quitting in the middle of a slide posts nothing.
  d.tab.StartSlideDown();
  d.tab.QuitThread();
  Pump();
  EXPECT_FALSE(d.tab.IsSliding());
  EXPECT_EQ(d.tab.State(), 1);

  // Minimised while sharing: the tab stays; while not sharing: hidden.
  h.minimized = true;
  h.screen = 1;
  d.tab.ShowIfFullScreen(SW_SHOW);
  d.tab.ShowPullTab();
  EXPECT_TRUE(d.tab.isVisible());
  h.screen = 0;
  d.tab.ShowPullTab();
  EXPECT_FALSE(d.tab.isVisible());
}

TEST_F(FullScreenWindows, MenusCarryOutCommandsOnlyWithTheRightRole) {
  DockHost h;
  Dock d(h);
  CDlgPopMore* more = d.bar.PopMore();
  CDlgPopShare* share = d.bar.PopShare();
  ASSERT_NE(more, nullptr);
  ASSERT_NE(share, nullptr);
  CDlgPopMeetMng* mng = more->MeetMng();
  // A participant: apply for the chair; the other entries refused even when reached.
  mng->Redraw(true);
  EXPECT_EQ(mng->Item(1252)->text(), GetLangText(1048));
  EXPECT_FALSE(mng->Item(1256)->isEnabled());
  for (int id : {1252, 1253, 1254, 1255, 1256}) mng->OnCommand(id);
  EXPECT_EQ(h.commands, std::vector<UINT>({kz::roomctl::ID_APPLY_CHAIRMAN}));
  // An administrator: give up, and the four commands.
  h.admin = true;
  h.commands.clear();
  mng->Redraw(true);
  EXPECT_EQ(mng->Item(1252)->text(), GetLangText(1051));
  for (int id : {1252, 1253, 1254, 1255, 1256}) mng->OnCommand(id);
  EXPECT_TRUE(h.calls.contains("giveUpAdmin"));
  EXPECT_EQ(h.commands, std::vector<UINT>({kz::roomctl::ID_BULLETIN, kz::roomctl::ID_CONF_SETTING,
                                           kz::roomctl::ID_CONF_ROLLCALL, kz::roomctl::ID_DISMISS_CONF}));

  // More menu: recording entry by server recording, settings, leave.
  h.commands.clear();
  g_bServerRecord = 1;
  h.admin = false;
  more->UpdateRecordItem();
  EXPECT_EQ(more->Item(1252)->text(), GetLangText(2932));
  EXPECT_FALSE(more->Item(1252)->isEnabled());
  g_bServerRecord = 0;
  more->OnCommand(1252);
  more->OnCommand(1253);
  more->OnCommand(1254);
  EXPECT_EQ(h.commands, std::vector<UINT>({kz::roomctl::ID_ONLINE_RECORD}));
  EXPECT_TRUE(h.calls.contains("sysSet"));
  EXPECT_TRUE(h.calls.contains("close"));

  // Share menu: presenter entries follow the role, and are checked again.
  h.commands.clear();
  share->UpdateEnables();
  EXPECT_FALSE(share->Item(1254)->isEnabled());
  share->OnCommand(1254);
  EXPECT_TRUE(h.commands.empty());
  h.leader = true;
  share->UpdateEnables();
  EXPECT_TRUE(share->Item(1254)->isEnabled());
  for (int id : {1252, 1253, 1254, 1255}) share->OnCommand(id);
  EXPECT_EQ(h.commands,
            std::vector<UINT>({ID_SHARE_LOCAL_DOC, ID_SHARE_MEDIA, ID_SHARE_SCREEN, ID_NEW_WHITEBOARD}));
  // The open-documents list stays hidden without documents.
  share->OnCommand(1256);
  EXPECT_FALSE(share->DocList()->isVisible());
}

TEST_F(FullScreenWindows, MeetingSoundsFromTheMenuOnlyForAnAdministrator) {
  DockHost h;
  CDlgPopClap clap(nullptr, &h.host);
  g_AppInfo.wMeetSoundState = 0;
  // A participant's choice does nothing at all.
  clap.OnCommand(1253);
  EXPECT_EQ(clap.SoundState(), 0);
  EXPECT_TRUE(h.payloads.empty());
  h.admin = true;
  // Interval music, then applause replaces it: no stop sent.
  clap.OnCommand(1252);
  clap.OnCommand(1253);
  EXPECT_EQ(clap.SoundState(), 3);
  EXPECT_EQ(clap.Item(1253)->GetCheck(), 1);
  EXPECT_EQ(clap.Item(1252)->GetCheck(), 0);
  EXPECT_EQ(h.payloads, std::vector<QByteArray>({"1", "2"}));
  EXPECT_EQ(h.notices, QStringList({GetLangText(2848), GetLangText(2851)}));
  // The broadcast chosen twice: the second time stops it for everybody.
  h.payloads.clear();
  clap.OnCommand(1251);
  clap.OnCommand(1251);
  EXPECT_EQ(h.payloads, std::vector<QByteArray>({"0", ""}));
  EXPECT_EQ(clap.SoundState(), 0);
  EXPECT_EQ(clap.Item(1251)->GetCheck(), 0);
  // A sound whose length has passed ends at the next tick without telling anybody.
  h.payloads.clear();
  clap.PlayBroadcast(false);
  g_AppInfo.dwMeetSoundStart -= 31000;
  clap.OnSoundTick();
  EXPECT_EQ(clap.SoundState(), 0);
  EXPECT_TRUE(h.payloads.empty());
  clap.PlayApplause(false);
  clap.OnSoundTick();
  EXPECT_EQ(clap.SoundState(), 3);
  clap.StopSound(false);
  // Enabled for the chat panel only with the room's permission and the role.
  EXPECT_FALSE(clap.CanStartSounds());
  h.host.meetingSoundsAllowed = [] { return true; };
  EXPECT_TRUE(clap.CanStartSounds());
  // Above its button.
  clap.ShowAbove(QRect(500, 600, 30, 30));
  EXPECT_EQ(clap.geometry(), QRect(515 - 71, 600 - 171, 142, 171));
}

TEST_F(FullScreenWindows, MediaQualityKeepsOneMarkAndForwardsChoices) {
  CDlgPopMediaSel sel;
  sel.Create(nullptr);
  EXPECT_EQ(sel.CheckedLevel(), -1);
  sel.OnCommand(1252);  // without a control bar only the mark moves
  EXPECT_EQ(sel.CheckedLevel(), 1);
  std::vector<int> chosen;
  sel.SetMediaControl([&](int level) { chosen.push_back(level); });
  sel.OnCommand(1253);
  sel.OnCommand(1253);
  sel.OnCommand(1251);
  EXPECT_EQ(chosen, std::vector<int>({2, 2, 0}));
  EXPECT_EQ(sel.CheckedLevel(), 0);
  for (int bad : {3, -1}) {
    sel.SetQuality(bad);
    EXPECT_EQ(sel.CheckedLevel(), 0);
  }
}

TEST_F(FullScreenWindows, NetTipSwitchesAndStatisticsWindowProbesWhileShownOrMinimised) {
  CServiceConfig config;
  CMeetingService service(config);
  ASSERT_TRUE(service.Start(0));
  UINT64 base = 0;
  bool reset = false;
  CStatsSources src;
  src.serverAddress = [] { return std::string("127.0.0.1"); };
  src.probePort = service.ProbePort();
  src.mediaTotals = [&](UINT64* four, bool r) {
    reset = reset || r;
    for (int i = 0; i < 4; ++i) four[i] += base * (i + 1);
  };
  CDlgCallStatistics stats(nullptr, src);
  stats.Create(nullptr);
  CDlgNetTip tip;
  tip.Create(nullptr);
  tip.SetStatisticsDlg(&stats);
  std::vector<bool> paused;
  tip.SetSuspendVideo([&](bool p) { paused.push_back(p); });
  EXPECT_EQ(tip.LevelLine(), GetLangText(580) + ":" + GetLangText(3262));
  tip.SetLevel(0);
  EXPECT_EQ(tip.LevelLine(), GetLangText(580) + ":" + GetLangText(3268));
  g_AppInfo.bSmartAdjust = 0;
  g_AppInfo.bNetAutoPrompt = 1;
  tip.OnSmartAdjust();
  tip.OnSmartAdjust();
  tip.OnAutoPrompt();
  EXPECT_EQ(paused, std::vector<bool>({true, false}));
  EXPECT_EQ(g_AppInfo.bNetAutoPrompt, 0);
  g_AppInfo.bNetAutoPrompt = 1;

  tip.OnDetails();
  EXPECT_TRUE(stats.isVisible());
  EXPECT_EQ(stats.QualityLevel(), 0);
  EXPECT_TRUE(stats.Probe().IsRunning());
  EXPECT_TRUE(WaitFor([&] { return stats.Probe().Figures().Get().replies >= 3; }));
  // Rates from the second refresh on: 3000 bytes per counter step over 3 s.
  base = 3000;
  stats.Refresh();
  base = 6000;
  stats.Refresh();
  EXPECT_EQ(stats.Rates().Rate(2), 1000);  // media counter 1
  EXPECT_EQ(stats.Rates().Rate(1), 4000);  // media counter 4
  EXPECT_GT(stats.WorkingSetMB(), 0);
  EXPECT_GT(stats.PhysTotalMB(), stats.WorkingSetMB());
  // Minimised with its owner and restored (the window manager's hide and
  // show): the probe and the refresh go on, and the rates follow.
  stats.setWindowState(Qt::WindowMinimized);
  EXPECT_TRUE(stats.Probe().IsRunning());
  EXPECT_TRUE(stats.IsTimerActive(TIMER_STATS_REFRESH));
  stats.setWindowState(Qt::WindowNoState);
  EXPECT_TRUE(stats.isVisible());
  EXPECT_TRUE(stats.Probe().IsRunning());
  EXPECT_TRUE(stats.IsTimerActive(TIMER_STATS_REFRESH));
  base = 9000;
  stats.Refresh();
  EXPECT_EQ(stats.Rates().Rate(2), 1000);
  stats.OnClose();
  EXPECT_TRUE(reset);
  EXPECT_FALSE(stats.isVisible());
  EXPECT_FALSE(stats.Probe().IsRunning());
  EXPECT_EQ(stats.Rates().Rate(2), 0);
  EXPECT_FALSE(stats.IsTimerActive(TIMER_STATS_REFRESH));
  // Opened again and hidden by the program: it stops as at its close.
  stats.ShowStatistics();
  EXPECT_TRUE(stats.Probe().IsRunning());
  stats.hide();
  EXPECT_FALSE(stats.Probe().IsRunning());
  EXPECT_FALSE(stats.IsTimerActive(TIMER_STATS_REFRESH));
  // Opened again and destroyed while shown: the probe's thread ends with it.
  auto* again = new CDlgCallStatistics(nullptr, src);
  again->Create(nullptr);
  again->ShowStatistics();
  EXPECT_TRUE(again->Probe().IsRunning());
  delete again;
  service.Stop();
}
