/*
 * Computes the looks, rectangles, slide positions, sound timing and statistics of the full-screen
 * controls from plain arguments. Most functions keep no state: a caller passes the work area or a
 * button's rectangle with the scale, or the meeting's flags, and gets a finished answer back.
 * CBitRates is the exception, as it remembers the last counters to turn the next ones into rates.
 * The process figures are read from /proc and handed as text to parsers that fall back to 0.
 */
#include "roomctl/FullScreenModels.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <algorithm>
#include <unistd.h>

#include "roomctl/RoomCtlModels.h"

namespace kz::roomctl {

namespace {
// Windows-style right and bottom edges (one past the last pixel).
int Right(const QRect& r) {
  return r.x() + r.width();
}
int Bottom(const QRect& r) {
  return r.y() + r.height();
}
}  // namespace

// --- full-screen bar -----------------------------------------------------------

DockLook FullDockLook(const DockInputs& in) {
  DockLook l{};
  l.shareText = 2953;
  l.shareEnabled = true;
  l.shareVisible = true;
  l.shareChecked = false;
  l.myViewVisible = false;
  // The first matching case wins, so controlling another screen in the full viewer hides the share
  // button even while screenStatus is 1. FullDockExitAction tests the same conditions in the same
  // order; change both together, or the exit caption will name one action and the click do
  // another.
  if (in.controlState == 1 && in.viewerFull) {
    l.shareVisible = false;
    l.myViewVisible = true;
    l.exitText = 2086;
  } else if (in.screenStatus == 1) {
    l.exitText = 2311;
    l.shareChecked = in.hasBoard && in.boardShown;
    l.shareText = l.shareChecked ? 5429 : 5426;
  } else if (in.screenStatus == 2 && in.viewerFull) {
    l.exitText = 2962;
    l.shareEnabled = false;
  } else {
    l.exitText = 1102;
  }
  l.panelButtonsEnabled = !(in.screenStatus == 1 && in.sharingOwnWindow);
  // This runs after the cases above to override them: an enlarged tile shows the share button
  // again even while controlling, but disabled.
  if (in.anyEnlarged) {
    l.shareVisible = true;
    l.shareEnabled = false;
  }
  return l;
}

DockExit FullDockExitAction(const DockInputs& in, bool fullScreen, bool fullVideo) {
  if (in.controlState == 1 && in.viewerFull) return DockExit::GiveUpControl;
  if (in.screenStatus == 1) return DockExit::StopShare;
  if (in.screenStatus == 2 && in.viewerFull) return DockExit::LeaveScreenView;
  if (fullScreen || fullVideo) return DockExit::LeaveFullScreen;
  return DockExit::Nothing;
}

DockMicLook FullDockMicLook(int mode) {
  switch (mode) {
    case 0:
      return {2956, 492, 494, 1};
    case 1:
      return {2959, 446, 448, 1};
    case 4:
      return {874, 466, 468, 3};
    case 5:
      return {871, 462, 464, 3};
    case 6:
      return {2359, 446, 448, 3};
    default:
      return {0, 0, 0, 0};
  }
}

// With a work area 1920 wide starting at 0 and a scaled width of 448, the left edge is (1920 -
// 448) / 2 = 736.
QRect FullDockRect(const QRect& work, double scale) {
  const int w = Scaled(kDockWidth, scale);
  return QRect(work.x() + (work.width() - w) / 2, work.y() + Scaled(10, scale), w, Scaled(kDockHeight, scale));
}

QRect DockSharePopRect(const QRect& shareButton, bool english, double scale) {
  const int w = Scaled(english ? 130 : 109, scale);
  const int centre = shareButton.x() + shareButton.width() / 2;
  return QRect(centre - w / 2, Bottom(shareButton) + Scaled(10, scale), w, Scaled(237, scale));
}

QRect DockMorePopRect(const QRect& moreButton, double scale) {
  const int w = Scaled(109, scale);
  const int centre = moreButton.x() + moreButton.width() / 2;
  return QRect(centre - w / 2, Bottom(moreButton) + Scaled(24, scale), w, Scaled(165, scale));
}

QRect DockPanelRect(const QRect& work, double scale) {
  // At scale 1 the margin is 61 * 0.8 = 48.8, truncated to 48 pixels.
  const int right = work.x() + work.width() - static_cast<int>(61 * scale * 0.8);
  const int left = right - Scaled(320, scale);
  const int top = work.y() + Scaled(70, scale);
  const int height = std::min(work.height() - Scaled(140, scale), Scaled(640, scale));
  // A work area lower than the scaled 140 pixels of margins would give a negative height; it
  // becomes 0 instead.
  return QRect(left, top, right - left, std::max(0, height));
}

BoardCommand ParseBoardCommand(int command) {
  switch (command) {
    case 1:
      return BoardCommand::Expand;
    case 2:
      return BoardCommand::Collapse;
    case 3:
      return BoardCommand::Exit;
    case 4:
      return BoardCommand::Share;
    case 5:
      return BoardCommand::RefreshButton;
    default:
      return BoardCommand::Unknown;
  }
}

// --- pull tab ------------------------------------------------------------------------

QRect PullTabRect(const QRect& work, bool expanded, double scale) {
  const int w = Scaled(kTabWidth, scale);
  const int top = expanded ? work.y() + Scaled(kDockHeight, scale) + 8 : work.y() + Scaled(2, scale);
  return QRect(work.x() + (work.width() - w) / 2, top, w, Scaled(kTabHeight, scale));
}

bool InPullHotZone(const QPoint& cursor, const QRect& work, double scale) {
  const int dy = cursor.y() - work.y();
  if (dy < 0 || dy > 20) return false;
  const int dx = cursor.x() - work.x();
  // The zone is two strips with the tab cut out between them. For a 1920 wide work area at scale 1
  // the bar spans 736 to 1184 and the tab 919 to 1000, so the cursor counts at 736..919 and
  // 1000..1184, ends included.
  const int barLeft = (work.width() - Scaled(kDockWidth, scale)) / 2;
  const int tabLeft = (work.width() - Scaled(kTabWidth, scale)) / 2;
  const int tabRight = tabLeft + Scaled(kTabWidth, scale);
  const int barRight = barLeft + Scaled(kDockWidth, scale);
  return (dx >= barLeft && dx <= tabLeft) || (dx >= tabRight && dx <= barRight);
}

namespace {
// A scale below 1 would truncate to a step of 0 and never end the slide.
int SlideStepPx(double scale) {
  return std::max(1, Scaled(1, scale));
}
}  // namespace

std::vector<SlideStep> SlideDownSteps(const QRect& work, double scale) {
  std::vector<SlideStep> out;
  const int step = SlideStepPx(scale);
  int t = -2;
  // Bar and tab move by the same step, which keeps their distance constant. At scale 1 the bar
  // goes from -60 to 9 and the tab from -2 to 67, one pixel short of the resting tops 10 and 68
  // that FullDockRect and PullTabRect give.
  for (int b = -Scaled(kDockHeight, scale); b < 10; b += step, t += step) out.push_back({work.y() + t, work.y() + b});
  return out;
}

std::vector<SlideStep> SlideUpSteps(const QRect& work, double scale) {
  std::vector<SlideStep> out;
  const int step = SlideStepPx(scale);
  int a = static_cast<int>(kDockHeight * scale + 10);
  const int h = Scaled(kDockHeight, scale);
  // The slide starts at the expanded resting place: at scale 1 the tab top is 68 and the bar top
  // 70 - 60 = 10. It ends with the tab at 6 and the bar at -52, so the folded position still has
  // to come from PullTabRect.
  for (int t = static_cast<int>(kDockHeight * scale + 8); t > 5; t -= step, a -= step)
    out.push_back({work.y() + t, work.y() + a - h});
  return out;
}

// --- meeting pop-up menus ---------------------------------------------------------------

RecordItemLook MoreRecordItem(bool serverRecord, int recordState, bool admin, bool recordAllowed) {
  RecordItemLook l{};
  // A recording in progress decides the caption alone; the kind of recording matters only before
  // it starts.
  if (recordState != 0)
    l.text = 889;
  else
    l.text = serverRecord ? 2932 : 886;
  // An admin may use the entry in either mode. Others need the permission, and even with it they
  // cannot use server recording.
  l.enabled = admin || (!serverRecord && recordAllowed);
  return l;
}

QRect MeetMngRect(const QRect& moreMenu, double scale) {
  return QRect(Right(moreMenu) + Scaled(2, scale), moreMenu.y() + Scaled(8, scale), Scaled(109, scale),
               Scaled(194, scale));
}

QRect DocListRect(const QRect& shareMenu, int rows, int listWidth, double scale) {
  // The rows and the border are scaled as one sum, so truncation happens once and does not add up
  // per row: 3 rows at scale 1 give 3 * 38 + 7 = 121. The width is taken as pixels and not scaled.
  return QRect(Right(shareMenu) + Scaled(2, scale), shareMenu.y() + Scaled(200, scale), listWidth,
               static_cast<int>((rows * 38 + 7) * scale));
}

// --- meeting sounds ----------------------------------------------------------------------

const std::vector<MeetSound>& MeetSounds() {
  // Built once and never changed, so the pointers into it that the two lookups below return stay
  // valid while the program runs.
  static const std::vector<MeetSound> k = {
      {1251, 2830, 1, '0', 31000, 2845},
      {1252, 2833, 2, '1', 40000, 2848},
      {1253, 2836, 3, '2', 8000, 2851},
      {1254, 2839, 4, '3', 19000, 2854},
  };
  return k;
}

const MeetSound* MeetSoundByState(int state) {
  for (const MeetSound& m : MeetSounds())
    if (m.state == state) return &m;
  return nullptr;
}

const MeetSound* MeetSoundByWire(BYTE wire) {
  for (const MeetSound& m : MeetSounds())
    if (static_cast<BYTE>(m.wire) == wire) return &m;
  return nullptr;
}

bool MeetSoundEnded(int state, DWORD startTick, DWORD now) {
  const MeetSound* m = MeetSoundByState(state);
  const DWORD length = m != nullptr ? m->lengthMs : 0;
  // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFF00 to 0x00000100
  // is 512 ms. An unknown state has length 0 and so counts as ended at once.
  return now - startTick >= length;
}

// --- call statistics ----------------------------------------------------------------------

void CBitRates::Sample(const StatCounters& now) {
  // This looks at the totals of the previous call, not at the new counters. Without a media
  // baseline the first difference would be the whole count so far and show as a huge rate.
  const bool media = m_llTotal[0] != 0 || m_llTotal[1] != 0 || m_llTotal[2] != 0 || m_llTotal[3] != 0;
  if (media) {
    for (int i = 0; i < 6; ++i) {
      // A counter that went back (its object was reset) gives no negative rate.
      const long long d = now.v[i] - m_llTotal[i];
      // The division by 3 assumes one call every 3 seconds; another interval needs another
      // divisor. 3000 new bytes give 1000 bytes per second, which Kbps turns into 8.
      m_nRate[i] = d > 0 ? static_cast<int>(d / 3) : 0;
    }
  }
  for (int i = 0; i < 6; ++i) m_llTotal[i] = now.v[i];
}

void CBitRates::Reset() {
  for (int i = 0; i < 6; ++i) {
    m_llTotal[i] = 0;
    m_nRate[i] = 0;
  }
}

int CBitRates::ReceivedKbps() const {
  // Widening the first term makes the whole sum 64-bit, so three large rates cannot overflow an
  // int.
  return Kbps(static_cast<long long>(m_nRate[3]) + m_nRate[5] + m_nRate[1]);
}

int CBitRates::SentKbps() const {
  return Kbps(static_cast<long long>(m_nRate[4]) + m_nRate[0] + m_nRate[2]);
}

double CpuPercent(long long cpuMicros, int processors, double elapsedMicros) {
  if (elapsedMicros <= 0) return 0;
  // 1,500,000 microseconds on 4 processors are 375,000 each; over 3,000,000 elapsed that is 12.5
  // percent. A processor count of 0 is treated as 1.
  const long long perProcessor = cpuMicros / std::max(1, processors);
  return static_cast<double>(perProcessor) / elapsedMicros * 100.0;
}

long long ParseProcStatCpuTicks(const QByteArray& stat) {
  // The command name may hold spaces and parentheses: fields follow the last ')'.
  const int close = stat.lastIndexOf(')');
  if (close < 0) return 0;
  // Field n sits at f[n - 3]. simplified() removes the space after the parenthesis, which would
  // otherwise make an empty first element and shift every index.
  const QList<QByteArray> f = stat.mid(close + 1).simplified().split(' ');
  // f[0] is field 3 (state); utime and stime are fields 14 and 15.
  if (f.size() < 13) return 0;
  bool ok1 = false, ok2 = false;
  const long long u = f[11].toLongLong(&ok1), s = f[12].toLongLong(&ok2);
  return ok1 && ok2 ? u + s : 0;
}

namespace {
// Returns the figure of the first line starting with key, converted from kB to bytes: "VmRSS: 2048
// kB" gives 2097152. A missing line or a figure that is not a number gives 0.
long long KbLine(const QByteArray& text, const QByteArray& key) {
  for (const QByteArray& line : text.split('\n')) {
    if (!line.startsWith(key)) continue;
    const QList<QByteArray> f = line.mid(key.size()).simplified().split(' ');
    bool ok = false;
    const long long v = f.value(0).toLongLong(&ok);
    return ok ? v * 1024 : 0;
  }
  return 0;
}
QByteArray ReadAll(const char* path) {
  QFile f(QString::fromLatin1(path));
  // /proc files report size 0; read until the end.
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
}  // namespace

long long ParseStatusRssBytes(const QByteArray& status) {
  return KbLine(status, "VmRSS:");
}

long long ParseMemTotalBytes(const QByteArray& meminfo) {
  return KbLine(meminfo, "MemTotal:");
}

ProcFigures ReadProcFigures() {
  ProcFigures f;
  f.cpuTicks = ParseProcStatCpuTicks(ReadAll("/proc/self/stat"));
  f.rssBytes = ParseStatusRssBytes(ReadAll("/proc/self/status"));
  f.totalMemBytes = ParseMemTotalBytes(ReadAll("/proc/meminfo"));
  return f;
}

UINT StatsLevelText(int level) {
  // Any level other than 0 and 1, negative ones included, gets the third text; NetTipLevelText
  // does the same.
  return level == 0 ? 1519 : (level == 1 ? 1516 : 1513);
}

UINT NetTipLevelText(int level) {
  return level == 0 ? 3268 : (level == 1 ? 3265 : 3262);
}

}  // namespace kz::roomctl
