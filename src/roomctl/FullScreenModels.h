// The logic of the full-screen bar, its pull tab, the meeting pop-up menus,
// the meeting sounds and the call statistics, apart from their windows. Pure
// code, tested as tables.
#pragma once

#include <QByteArray>
#include <QPoint>
#include <QRect>
#include <vector>

#include "platform/core/WinTypes.h"

namespace kz::roomctl {

// --- full-screen bar ---------------------------------------------------------

constexpr int kDockWidth = 448;
constexpr int kDockHeight = 60;
constexpr int kTabWidth = 81;
constexpr int kTabHeight = 41;

// What the bar reads to set its buttons.
struct DockInputs {
  int screenStatus = 0;        // 1 I share my screen, 2 I view a shared screen
  int controlState = 0;        // 1 I control another participant's screen
  bool viewerFull = false;     // the remote-screen viewer shows in full
  bool anyEnlarged = false;    // a video tile is enlarged
  bool hasBoard = false;       // the screen board exists
  bool boardShown = false;
  bool sharingOwnWindow = false;
};

struct DockLook {
  UINT exitText;
  UINT shareText;
  bool shareVisible;
  bool shareEnabled;
  bool shareChecked;
  bool myViewVisible;
  bool panelButtonsEnabled;  // chat and members
};
DockLook FullDockLook(const DockInputs& in);

// What the exit button does, the first that applies.
enum class DockExit { GiveUpControl, StopShare, LeaveScreenView, LeaveFullScreen, Nothing };
DockExit FullDockExitAction(const DockInputs& in, bool fullScreen, bool fullVideo);

// Microphone button: caption (0 = empty) and images (normal, checked; 0 =
// none) by mode; which status-bar command a click gives (0 = none).
struct DockMicLook {
  UINT caption;
  UINT normal, checked;
  int statusCommand;
};
DockMicLook FullDockMicLook(int mode);

// The bar centred at the top of the work area.
QRect FullDockRect(const QRect& work, double scale);
// Pop-ups under the bar's buttons (screen rectangles).
QRect DockSharePopRect(const QRect& shareButton, bool english, double scale);
QRect DockMorePopRect(const QRect& moreButton, double scale);
// The participant panel floating at the right of the work area.
QRect DockPanelRect(const QRect& work, double scale);

// Screen-board commands the bar understands (others are logged and ignored).
enum class BoardCommand { Expand, Collapse, Exit, Share, RefreshButton, Unknown };
BoardCommand ParseBoardCommand(int command);

// --- pull tab ------------------------------------------------------------------

// Folded (expand icon at the top) and expanded (under the bar) positions.
QRect PullTabRect(const QRect& work, bool expanded, double scale);
// The cursor rests 0..20 px below the work area's top, beside the tab but
// within the bar's width.
bool InPullHotZone(const QPoint& cursor, const QRect& work, double scale);
// One step of a slide: the tops of the tab and the bar (screen coordinates).
struct SlideStep {
  int tabTop;
  int barTop;
};
std::vector<SlideStep> SlideDownSteps(const QRect& work, double scale);
std::vector<SlideStep> SlideUpSteps(const QRect& work, double scale);

// --- meeting pop-up menus --------------------------------------------------------

// Recording entry of the more menu.
struct RecordItemLook {
  UINT text;
  bool enabled;
};
RecordItemLook MoreRecordItem(bool serverRecord, int recordState, bool admin, bool recordAllowed);
// Management sub-menu beside the more menu, and the open-documents list beside
// the share menu (screen rectangles).
QRect MeetMngRect(const QRect& moreMenu, double scale);
QRect DocListRect(const QRect& shareMenu, int rows, int listWidth, double scale);

// --- meeting sounds ---------------------------------------------------------------

constexpr WORD SUBCOMMAND_MEETINGSOUND_CODE = 0x128;
constexpr UINT TIMER_MEETSOUND = 102;

struct MeetSound {
  int ctrlId;
  UINT caption;
  WORD state;  // 1..4
  char wire;   // '0'..'3'
  DWORD lengthMs;
  UINT notice;
};
const std::vector<MeetSound>& MeetSounds();
// The sound of a state (1..4) or a wire byte; null for anything else.
const MeetSound* MeetSoundByState(int state);
const MeetSound* MeetSoundByWire(BYTE wire);
// A sound that started at startTick has ended at now.
bool MeetSoundEnded(int state, DWORD startTick, DWORD now);

// --- media quality pop-up -----------------------------------------------------------

constexpr int kMediaQualityItems[3] = {1251, 1252, 1253};

// --- call statistics -------------------------------------------------------------

// The six byte counters in the window's order: media counters 3, 4, 1, 2,
// screen-share counters 1, 2.
struct StatCounters {
  long long v[6] = {};
};

// Bit rates over the 3 s refresh: the first sample only stores; no rate while
// the four media counters stay 0.
class CBitRates {
 public:
  void Sample(const StatCounters& now);
  void Reset();
  int Rate(int i) const { return m_nRate[i]; }
  // Kbps of a byte rate.
  static int Kbps(long long bytesPerSecond) { return static_cast<int>(bytesPerSecond * 8 / 1000); }
  // The two sums beside the icons: received (media 2, 4, screen 2) and sent
  // (media 1, 3, screen 1).
  int ReceivedKbps() const;
  int SentKbps() const;

 private:
  long long m_llTotal[6] = {};
  int m_nRate[6] = {};
};

// CPU load of this process between two samples: processor time in
// microseconds over all processors, as a percentage of the elapsed time.
double CpuPercent(long long cpuMicros, int processors, double elapsedMicros);

// This process's and the machine's figures from /proc (0 when unreadable).
struct ProcFigures {
  long long cpuTicks = 0;     // user + system time in clock ticks
  long long rssBytes = 0;
  long long totalMemBytes = 0;
};
ProcFigures ReadProcFigures();
// Parsers of the /proc texts (the tests feed them).
long long ParseProcStatCpuTicks(const QByteArray& stat);
long long ParseStatusRssBytes(const QByteArray& status);
long long ParseMemTotalBytes(const QByteArray& meminfo);

// Level line of the statistics window.
UINT StatsLevelText(int level);
// Level word of the network tip.
UINT NetTipLevelText(int level);

}  // namespace kz::roomctl
