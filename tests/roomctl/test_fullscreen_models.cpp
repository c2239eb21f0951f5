// The full-screen bar's states, the pull tab's hot zone and slides, the pop-up
// geometry, the meeting-sound table and the call statistics' arithmetic.
#include <gtest/gtest.h>

#include "roomctl/FullScreenModels.h"

using namespace kz::roomctl;

// Each row feeds one set of inputs to two functions: FullDockLook gives the texts and button
// states, and FullDockExitAction what the exit button does. The fullScreen and fullVideo columns
// go only to the second, so the look must follow from the inputs alone.
TEST(FullDock, StatesGiveButtonsAndExitAction) {
  struct Case {
    const char* name;
    DockInputs in;
    bool fullScreen, fullVideo;
    UINT exitText, shareText;
    bool shareVisible, shareEnabled, shareChecked, myView, panel;
    DockExit exit;
  };
  DockInputs plain;
  DockInputs sharing;
  sharing.screenStatus = 1;
  DockInputs sharingBoard = sharing;
  sharingBoard.hasBoard = true;
  sharingBoard.boardShown = true;
  DockInputs sharingOwn = sharing;
  sharingOwn.sharingOwnWindow = true;
  // Meets the conditions of viewing in full as well, with the same screenStatus and viewerFull.
  // The expected GiveUpControl shows that controlling is judged before viewing.
  DockInputs controlling;
  controlling.controlState = 1;
  controlling.viewerFull = true;
  controlling.screenStatus = 2;
  DockInputs viewing;
  viewing.screenStatus = 2;
  viewing.viewerFull = true;
  DockInputs viewingSmall;
  viewingSmall.screenStatus = 2;
  DockInputs enlarged;
  enlarged.anyEnlarged = true;
  // The rows also fix which state wins. Sharing with the board shown is tried with fullScreen true
  // and still gives StopShare, while viewing in a window leaves full screen, because viewerFull is
  // false there.
  const Case cases[] = {
      {"full screen", plain, true, false, 1102, 2953, true, true, false, false, true, DockExit::LeaveFullScreen},
      {"full video", plain, false, true, 1102, 2953, true, true, false, false, true, DockExit::LeaveFullScreen},
      {"no full-screen state", plain, false, false, 1102, 2953, true, true, false, false, true, DockExit::Nothing},
      {"sharing, board hidden", sharing, false, false, 2311, 5426, true, true, false, false, true, DockExit::StopShare},
      {"sharing, board shown", sharingBoard, true, false, 2311, 5429, true, true, true, false, true,
       DockExit::StopShare},
      {"sharing own window", sharingOwn, false, false, 2311, 5426, true, true, false, false, false,
       DockExit::StopShare},
      {"controlling in full", controlling, false, false, 2086, 2953, false, true, false, true, true,
       DockExit::GiveUpControl},
      {"viewing in full", viewing, false, false, 2962, 2953, true, false, false, false, true,
       DockExit::LeaveScreenView},
      {"viewing in a window", viewingSmall, true, false, 1102, 2953, true, true, false, false, true,
       DockExit::LeaveFullScreen},
      {"tile enlarged", enlarged, false, true, 1102, 2953, true, false, false, false, true, DockExit::LeaveFullScreen},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DockLook l = FullDockLook(c.in);
    EXPECT_EQ(l.exitText, c.exitText);
    EXPECT_EQ(l.shareText, c.shareText);
    EXPECT_EQ(l.shareVisible, c.shareVisible);
    EXPECT_EQ(l.shareEnabled, c.shareEnabled);
    EXPECT_EQ(l.shareChecked, c.shareChecked);
    EXPECT_EQ(l.myViewVisible, c.myView);
    EXPECT_EQ(l.panelButtonsEnabled, c.panel);
    EXPECT_EQ(FullDockExitAction(c.in, c.fullScreen, c.fullVideo), c.exit);
  }
}

TEST(FullDock, MicrophoneModesAndBoardCommands) {
  struct Case {
    int mode;
    UINT caption, normal, checked;
    int command;
  };
  // Modes 2, 3, 7 and -1 have no look: everything is 0, the command included. Modes 1 and 6 share
  // the pictures 446 and 448 but differ in caption and command, so the mode cannot be told from
  // the picture.
  const Case cases[] = {{0, 2956, 492, 494, 1}, {1, 2959, 446, 448, 1}, {2, 0, 0, 0, 0}, {3, 0, 0, 0, 0},
                        {4, 874, 466, 468, 3},  {5, 871, 462, 464, 3},  {6, 2359, 446, 448, 3}, {7, 0, 0, 0, 0},
                        {-1, 0, 0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    const DockMicLook l = FullDockMicLook(c.mode);
    EXPECT_EQ(l.caption, c.caption);
    EXPECT_EQ(l.normal, c.normal);
    EXPECT_EQ(l.checked, c.checked);
    EXPECT_EQ(l.statusCommand, c.command);
  }
  // Only 1 to 5 are commands. The values just outside, 0 and 6, and the far ones must come out as
  // Unknown.
  const std::pair<int, BoardCommand> commands[] = {
      {1, BoardCommand::Expand},  {2, BoardCommand::Collapse},      {3, BoardCommand::Exit},
      {4, BoardCommand::Share},   {5, BoardCommand::RefreshButton}, {0, BoardCommand::Unknown},
      {6, BoardCommand::Unknown}, {-1, BoardCommand::Unknown},      {127, BoardCommand::Unknown}};
  for (const auto& [n, cmd] : commands) EXPECT_EQ(ParseBoardCommand(n), cmd) << n;
}

TEST(FullDock, GeometryOfTheBarItsPopUpsAndThePanel) {
  // The work area starts at x = 100, so a rectangle computed without its left edge shows up as
  // wrong.
  const QRect work(100, 0, 1920, 1040);
  // The bar is centred: (1920 - 448) / 2 = 736. At scale 1.5 it is 672 wide, which gives 624, and
  // its top margin grows from 10 to 15.
  EXPECT_EQ(FullDockRect(work, 1.0), QRect(100 + 736, 10, 448, 60));
  EXPECT_EQ(FullDockRect(work, 1.5), QRect(100 + 624, 15, 672, 90));
  const QRect share(1000, 13, 56, 54);  // centre 1028, bottom 67
  // Centred under the button with a gap of 10: 67 + 10 = 77. Half the width is cut to a whole
  // pixel, 109 / 2 = 54; the flag selects the wider pop-up of 130, whose half is 65.
  EXPECT_EQ(DockSharePopRect(share, false, 1.0), QRect(1028 - 54, 77, 109, 237));
  EXPECT_EQ(DockSharePopRect(share, true, 1.0), QRect(1028 - 65, 77, 130, 237));
  const QRect more(1231, 20, 23, 20);  // centre 1242, bottom 40
  // Same centring, but the gap below this button is 24: 40 + 24 = 64.
  EXPECT_EQ(DockMorePopRect(more, 1.0), QRect(1242 - 54, 64, 109, 165));
  // right = left + W - 61 x 0.8 (48), 320 wide, 70 down, the smaller height.
  EXPECT_EQ(DockPanelRect(work, 1.0), QRect(100 + 1920 - 48 - 320, 70, 320, 640));
  // In an area 700 high the panel shrinks from 640 to 560, so it ends at 630 and leaves 70 below
  // it, as much as above.
  EXPECT_EQ(DockPanelRect(QRect(0, 0, 1280, 700), 1.0), QRect(1280 - 48 - 320, 70, 320, 560));
  const QRect moreMenu(500, 100, 109, 165);
  // Opens 2 to the right of the menu, 500 + 109 + 2 = 611, and 8 below its top.
  EXPECT_EQ(MeetMngRect(moreMenu, 1.0), QRect(611, 108, 109, 194));
  const QRect shareMenu(500, 100, 109, 237);
  // Three rows give 45 + 38 * 2 = 121 in height; the width of 150 is passed in by the caller.
  EXPECT_EQ(DocListRect(shareMenu, 3, 150, 1.0), QRect(611, 300, 150, 121));
}

TEST(PullTab, HotZoneBesideTheTabWithinTheBar) {
  // W 1920 at scale 1: bar 736..1184, tab 919..1000 from the left edge.
  const QRect work(100, 30, 1920, 1000);
  struct Case {
    int dx, dy;
    bool hot;
  };
  // The outer edges 736 and 1184 count as hot, and so do the tab's own edges 919 and 1000.
  // Strictly between those two the zone is cold, hence 920 and 999. Downwards it covers 0 to 20,
  // with -1 and 21 just outside.
  const Case cases[] = {
      {736, 0, true},    {919, 20, true},   {800, 10, true},  {1000, 5, true},  {1184, 0, true},
      {735, 0, false},   {1185, 0, false},  {920, 10, false}, {999, 10, false}, {960, 0, false},
      {800, 21, false},  {800, -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy);
    // The table holds offsets from the corner of the work area, so its origin of (100, 30) is
    // added here.
    EXPECT_EQ(InPullHotZone(QPoint(work.x() + c.dx, work.y() + c.dy), work, 1.0), c.hot);
  }
  // The tab is 81 wide and centred, (1920 - 81) / 2 cut to 919. With the flag false it sits 2
  // below the top of the area; with true it is 68 below, which is the bar's height of 60 plus 8.
  EXPECT_EQ(PullTabRect(work, false, 1.0), QRect(100 + 919, 32, 81, 41));
  EXPECT_EQ(PullTabRect(work, true, 1.0), QRect(100 + 919, 98, 81, 41));
}

TEST(PullTab, SlidesMoveOnePixelStepsAndEndAtTheirPlaces) {
  const QRect work(0, 40, 1280, 700);
  struct Case {
    double scale;
    size_t down, up;
  };
  // Down: the bar from -60 s up to 9, steps of trunc(s); up: the tab from
  // 60 s + 8 down to 6. A scale below 1 still moves a pixel per step.
  const Case cases[] = {{1.0, 70, 63}, {1.5, 100, 93}, {2.0, 65, 62}, {0.8, 58, 51}};
  // The counts follow from the ranges. At scale 1 the bar takes every value from -60 to 9, 70
  // steps; at 2 it goes from -120 to 8 by twos, 65 steps. At 0.8 the truncated step would be 0 and
  // is raised to 1, giving -48 to 9, 58 steps.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale);
    const auto down = SlideDownSteps(work, c.scale);
    // Asserted rather than expected, since front and back below must not be called on an empty
    // list.
    ASSERT_EQ(down.size(), c.down);
    EXPECT_EQ(down.front().barTop, 40 - static_cast<int>(60 * c.scale));
    EXPECT_EQ(down.front().tabTop, 38);
    EXPECT_LT(down.back().barTop, 50);
    const auto up = SlideUpSteps(work, c.scale);
    ASSERT_EQ(up.size(), c.up);
    EXPECT_GT(up.back().tabTop, 45);
    // Strict comparison: a repeated position would be a step in which the bar stands still.
    for (size_t i = 1; i < down.size(); ++i) EXPECT_GT(down[i].barTop, down[i - 1].barTop);
    for (size_t i = 1; i < up.size(); ++i) EXPECT_LT(up[i].barTop, up[i - 1].barTop);
  }
}

TEST(PopMenus, RecordingItemByServerRecordingAndRole) {
  struct Case {
    bool server;
    int state;
    bool admin, allowed;
    UINT text;
    bool enabled;
  };
  // With server recording only an administrator can use the item, and the allowed flag changes
  // nothing. With local recording either the flag or the administrator role is enough. Text 889
  // appears for both non-zero states tried, 1 and 2.
  const Case cases[] = {
      {true, 0, false, true, 2932, false}, {true, 0, true, false, 2932, true},  {true, 1, false, true, 889, false},
      {false, 0, false, true, 886, true},  {false, 0, false, false, 886, false}, {false, 2, false, true, 889, true},
      {false, 0, true, false, 886, true},
  };
  for (const Case& c : cases) {
    const RecordItemLook l = MoreRecordItem(c.server, c.state, c.admin, c.allowed);
    EXPECT_EQ(l.text, c.text);
    EXPECT_EQ(l.enabled, c.enabled);
  }
}

TEST(MeetSoundTable, WireBytesStatesAndLengths) {
  // The wire carries the digit as a character, one below the state: '2' is state 3. Both lookups
  // must return the very same table entry, not just equal ones.
  for (BYTE b : {BYTE('0'), BYTE('1'), BYTE('2'), BYTE('3')}) {
    const MeetSound* m = MeetSoundByWire(b);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->state, b - '0' + 1);
    EXPECT_EQ(MeetSoundByState(m->state), m);
  }
  for (BYTE b : {BYTE('4'), BYTE('7'), BYTE(0), BYTE(0xFF), BYTE('/')}) EXPECT_EQ(MeetSoundByWire(b), nullptr) << b;
  EXPECT_EQ(MeetSoundByState(0), nullptr);
  EXPECT_EQ(MeetSoundByState(5), nullptr);
  struct Case {
    int state;
    DWORD start, now;
    bool ended;
  };
  // Each pair straddles the length of one sound: 31000, 40000, 8000 and 19000 ticks, and the sound
  // has ended once exactly that much has passed. States without a sound, 0 and 9, count as ended
  // at once. In the wrap row the unsigned difference is 256 + 100 = 356, well below 8000.
  const Case cases[] = {
      {1, 1000, 31999, false}, {1, 1000, 32000, true},   {2, 0, 39999, false},       {2, 0, 40000, true},
      {3, 500, 8499, false},   {3, 500, 8500, true},     {4, 0, 18999, false},       {4, 0, 19000, true},
      {0, 100, 100, true},     {9, 100, 100, true},      {3, 0xFFFFFF00u, 100, false},  // across the tick wrap
  };
  for (const Case& c : cases) EXPECT_EQ(MeetSoundEnded(c.state, c.start, c.now), c.ended) << c.state << " " << c.now;
}

TEST(CallStatistics, BitRatesFromCountersAndCpuLoad) {
  CBitRates r;
  StatCounters a;
  for (int i = 0; i < 6; ++i) a.v[i] = 3000 * (i + 1);
  r.Sample(a);  // the first sample only stores
  for (int i = 0; i < 6; ++i) EXPECT_EQ(r.Rate(i), 0);
  StatCounters b = a;
  // Each counter grows by 30000 * (i + 1) and the expected rate is a third of that, so a sample
  // stands for three seconds.
  for (int i = 0; i < 6; ++i) b.v[i] += 3000 * (i + 1) * 10;
  r.Sample(b);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(r.Rate(i), 10000 * (i + 1)) << i;
  // Received: media 2, media 4, screen 2 = indices 3, 1, 5.
  EXPECT_EQ(r.ReceivedKbps(), CBitRates::Kbps(40000 + 20000 + 60000));
  // The sent total takes the other three counters, indices 4, 0 and 2.
  EXPECT_EQ(r.SentKbps(), CBitRates::Kbps(50000 + 10000 + 30000));
  // The fraction is cut off, not rounded: 1999 bytes are 15992 bits, shown as 15.
  EXPECT_EQ(CBitRates::Kbps(1999), 15);
  // A counter that went back gives 0, not a negative rate.
  StatCounters c = b;
  c.v[0] = 0;
  r.Sample(c);
  EXPECT_EQ(r.Rate(0), 0);
  // While the four media counters stay 0 no rate is computed, whatever the
  // screen-share counters do.
  CBitRates z;
  StatCounters s;
  s.v[4] = 9000;
  z.Sample(s);
  s.v[4] = 90000;
  z.Sample(s);
  EXPECT_EQ(z.Rate(4), 0);
  r.Reset();
  r.Sample(b);
  EXPECT_EQ(r.Rate(1), 0);

  struct Cpu {
    long long micros;
    int processors;
    double elapsed, percent;
  };
  // The load is a share of all processors: 3 seconds of work in 3 seconds is 100 on one and 100 /
  // 8 = 12.5 on eight. A processor count of 0 is treated as one, and an elapsed time of 0 gives 0
  // instead of a division by zero.
  const Cpu cpus[] = {{3'000'000, 8, 3'000'000, 12.5}, {3'000'000, 1, 3'000'000, 100},
                      {0, 4, 3'000'000, 0},          {1'000, 0, 1'000, 100},
                      {1'000, 2, 0, 0}};
  for (const Cpu& c : cpus) EXPECT_DOUBLE_EQ(CpuPercent(c.micros, c.processors, c.elapsed), c.percent);
}

TEST(CallStatistics, ProcTextsAreParsed) {
  // A command name with spaces and parentheses; utime 120, stime 30.
  const QByteArray stat = "4242 (kz (client) x) S 1 2 3 4 5 6 7 8 9 10 120 30 0 0 20 0";
  // The two times are the 12th and 13th fields after the parenthesis that closes the name.
  // Counting blanks from the start of the line, or stopping at the first closing parenthesis,
  // would land on other fields.
  EXPECT_EQ(ParseProcStatCpuTicks(stat), 150);
  // Text without a name in parentheses, or one that ends before the two times, gives 0 rather than
  // a partial sum.
  EXPECT_EQ(ParseProcStatCpuTicks("garbage"), 0);
  EXPECT_EQ(ParseProcStatCpuTicks("1 (x) S 1 2"), 0);
  // The figure is in units of 1024 bytes, and the tab and blanks before it are skipped; a text
  // without the line gives 0.
  EXPECT_EQ(ParseStatusRssBytes("Name:\tkz\nVmRSS:\t   2048 kB\nThreads: 4\n"), 2048 * 1024);
  EXPECT_EQ(ParseStatusRssBytes("Name:\tkz\n"), 0);
  EXPECT_EQ(ParseMemTotalBytes("MemTotal:       16384 kB\nMemFree: 1 kB\n"), 16384LL * 1024);
  // These figures belong to the running test itself, so no exact values can be expected, only that
  // both are present and that the machine has more memory than this process holds.
  const ProcFigures f = ReadProcFigures();
  EXPECT_GT(f.rssBytes, 0);
  EXPECT_GT(f.totalMemBytes, f.rssBytes);
}
