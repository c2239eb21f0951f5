/*
 * Shows call figures in a painted window that two timers keep fresh. ShowStatistics takes a first
 * CPU sample, starts the probe and shows the window; the refresh timer then samples CPU, memory
 * and byte counters, while the probe timer drives m_probe and copies its figures to m_shown.
 * OnEraseBkgnd draws from these stored members and measures nothing itself. Closing or a hide by
 * the program stops the probe and clears the CPU baseline, so that a later opening starts afresh.
 */
#include "roomctl/DlgCallStatistics.h"

#include <unistd.h>

#include <QHideEvent>
#include <QPainter>
#include <QScreen>

#include "Common/ConfigManger.h"
#include "Common/Fonts.h"
#include "Common/SkinStyle.h"
#include "platform/core/Log.h"
#include "platform/core/Tick.h"
#include "roomctl/RoomCtlModels.h"
#include "roomctl/RoomCtlWidgets.h"
#include "ui/KzPngButton.h"

using namespace kz::roomctl;

namespace {
// Multiplies before dividing to keep fractions of a second: at 100 ticks a second, 250 ticks give
// 2,500,000 µs. An unknown tick rate gives 0 instead of a division by zero.
long long TicksToMicros(long long ticks) {
  const long hz = ::sysconf(_SC_CLK_TCK);
  return hz > 0 ? ticks * 1'000'000 / hz : 0;
}
}  // namespace

// m_src is declared before m_probe in the class, so it is already filled from the moved argument
// when m_probe is given its clock. Swapping the two members would break this.
CDlgCallStatistics::CDlgCallStatistics(QWidget* parent, CStatsSources sources)
    : CDlgCommon(parent), m_src(std::move(sources)), m_probe(m_src.clock) {
  m_bSwallowKeys = 1;
  m_btnClose = new CKzPngButton(this, 1389);
  m_btnClose->LoadImages(162, 162, 160);
  m_btnClose->SetBkColor(RGB(51, 133, 237));
  connect(m_btnClose, &QAbstractButton::clicked, this, [this] { OnClose(); });
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
}

CDlgCallStatistics::~CDlgCallStatistics() {
  KillTimer(TIMER_STATS_PROBE);
  KillTimer(TIMER_STATS_REFRESH);
  m_probe.Stop();
}

// The counter hooks count from the next UpdateBitRates; the address and port are read at the next
// StartProbe, so a running probe keeps its server.
void CDlgCallStatistics::SetSources(CStatsSources sources) {
  m_src = std::move(sources);
}

BOOL CDlgCallStatistics::OnInitDialog() {
  CDlgCommon::OnInitDialog();
  const long processors = ::sysconf(_SC_NPROCESSORS_ONLN);
  // A failed query (-1) counts as one processor, which keeps the divisor for the CPU load above
  // zero.
  m_nProcessors = processors > 0 ? static_cast<int>(processors & 0xFFFF) : 1;
  // A shift by 20 turns bytes into whole MB: 8,589,934,592 bytes give 8192.
  m_nPhysTotalMB = static_cast<int>(ReadProcFigures().totalMemBytes >> 20);
  resize(ScalePx(617), ScalePx(388));
  m_btnClose->MoveWindow(ScalePx(583), ScalePx(10), ScalePx(18), ScalePx(18));
  return TRUE;
}

// If the window is already visible it is only raised, and the probe, the timers and the CPU
// baseline go on undisturbed.
void CDlgCallStatistics::ShowStatistics() {
  if (!isVisible()) {
    SetTimer(TIMER_STATS_REFRESH, kStatsRefreshMs);
    // This sample sets the baseline, so the first timed refresh already has an interval to measure
    // the load over.
    UpdateCpuMemory();
    StartProbe();
    show();
    // Centred on the monitor of the main window.
    QWidget* main = parentWidget() != nullptr ? parentWidget()->window() : nullptr;
    QScreen* screen = main != nullptr && main->screen() != nullptr ? main->screen() : this->screen();
    if (screen != nullptr) move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
  }
  SetTopMost(true);
  raise();
}

// The probe is stopped before hide(), because hideEvent does its own clean-up while the probe
// still runs. Zeroing the two CPU fields makes the next sample a new baseline, so the time spent
// hidden is not averaged into the load.
void CDlgCallStatistics::OnClose() {
  UpdateBitRates(true);
  StopProbe();
  m_llLastCpuTime = 0;
  m_llLastCounter = 0;
  KillTimer(TIMER_STATS_REFRESH);
  hide();
}

void CDlgCallStatistics::hideEvent(QHideEvent* e) {
  // The window manager takes the window away with its minimised owner and
  // brings it back at the restore (a spontaneous hide): nothing stops, and the
  // refresh finds it shown again. Hidden by the program, the probe's thread
  // and socket go with it.
  if (!e->spontaneous() && m_probe.IsRunning()) {
    StopProbe();
    KillTimer(TIMER_STATS_REFRESH);
    m_llLastCpuTime = 0;
    m_llLastCounter = 0;
  }
  CDlgCommon::hideEvent(e);
}

// A missing address hook gives an empty address. The probe timer is set only after a successful
// start, so a failed one leaves no ticks behind.
void CDlgCallStatistics::StartProbe() {
  const std::string address = m_src.serverAddress ? m_src.serverAddress() : std::string();
  if (!m_probe.Start(address.c_str(), m_src.probePort)) return;
  SetTimer(TIMER_STATS_PROBE, kProbePeriodMs);
}

void CDlgCallStatistics::StopProbe() {
  KillTimer(TIMER_STATS_PROBE);
  m_probe.Stop();
  // Read after the stop, so the window keeps the probe's final figures.
  m_shown = m_probe.Figures().Get();
  LOG_DEBUG("call statistics: stopped");
}

void CDlgCallStatistics::OnTimer(UINT id) {
  if (id == TIMER_STATS_PROBE) {
    m_probe.Tick();
    m_shown = m_probe.Figures().Get();
  } else if (id == TIMER_STATS_REFRESH && isVisible()) {
    Refresh();
  }
}

void CDlgCallStatistics::Refresh() {
  UpdateCpuMemory();
  UpdateBitRates(false);
  LOG_DEBUG("call statistics: sample sent %d received %d Kbps", m_rates.SentKbps(), m_rates.ReceivedKbps());
  // The title band is not repainted.
  update(QRect(0, ScalePx(50), width(), height() - ScalePx(50)));
}

void CDlgCallStatistics::UpdateCpuMemory() {
  const ProcFigures f = ReadProcFigures();
  m_nWorkingSetMB = static_cast<int>(f.rssBytes >> 20);
  // Milliseconds become microseconds to match the processor time. Between two refreshes 3 s apart
  // the elapsed value is about 3,000,000.
  const UINT64 now = ::GetTickCount64() * 1000;
  const long long cpu = TicksToMicros(f.cpuTicks);
  // With no earlier sample there is no interval, so the old percentage stays and only the baseline
  // is stored.
  if (m_llLastCounter != 0)
    m_fCpuPercent = kz::roomctl::CpuPercent(cpu - m_llLastCpuTime, m_nProcessors,
                                            static_cast<double>(now - m_llLastCounter));
  m_llLastCounter = now;
  m_llLastCpuTime = cpu;
}

// Samples the byte totals into m_rates. With reset set, the hooks are told to clear their own
// totals and the rates are reset too, without a sample: the old totals would otherwise be compared
// with counters that start again from zero.
void CDlgCallStatistics::UpdateBitRates(bool reset) {
  // The arrays start at zero because the hooks add to them, and a missing hook then counts as no
  // traffic.
  UINT64 media[4] = {};
  UINT64 screen[2] = {};
  if (m_src.mediaTotals) m_src.mediaTotals(media, reset);
  if (m_src.screenTotals) m_src.screenTotals(screen, reset);
  if (reset) {
    m_rates.Reset();
    return;
  }
  StatCounters c;
  // Puts audio before video: indexes 0 and 1 are audio sent and received, 2 and 3 video sent and
  // received, 4 and 5 the screen share. The cell table at the end of OnEraseBkgnd relies on this
  // order.
  const UINT64 order[6] = {media[2], media[3], media[0], media[1], screen[0], screen[1]};
  for (int i = 0; i < 6; ++i) c.v[i] = static_cast<long long>(order[i]);
  m_rates.Sample(c);
}

void CDlgCallStatistics::OnEraseBkgnd(QPainter& p) {
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.fillRect(rect(), Qt::white);
  p.fillRect(QRect(0, 0, width(), ScalePx(44)), QColor(51, 133, 237));
  QFont regular = g_fontLarge;
  QFont bold = g_fontLarge;
  bold.setPixelSize(regular.pixelSize() > 0 ? regular.pixelSize() + ScalePx(2) : ScalePx(16));
  bold.setBold(true);
  const int e = EnglishUi() ? ScalePx(50) : 0;
  // Takes an unscaled x and scales it itself, whereas the next helper takes x in real pixels, so
  // that the shift for English captions can be added after scaling.
  auto text = [&](int x, int y, const QString& t, const QFont& f, QColor c = Qt::black) {
    p.setFont(f);
    p.setPen(c);
    p.drawText(QRect(ScalePx(x), ScalePx(y), width() - ScalePx(x), ScalePx(24)),
               Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, t);
  };
  auto at = [&](int xPx, int y, const QString& t, const QFont& f) {
    p.setFont(f);
    p.setPen(Qt::black);
    p.drawText(QRect(xPx, ScalePx(y), width() - xPx, ScalePx(24)),
               Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, t);
  };
  text(18, 14, GetLangText(5447), bold, Qt::white);
  text(24, 62, GetLangText(5483), bold);
  text(24, 97, GetLangText(5450), regular);
  text(24, 132, GetLangText(5453), regular);
  text(24, 167, QStringLiteral("CPU"), regular);
  text(24, 202, GetLangText(5480), regular);
  text(24, 244, GetLangText(5486), bold);
  if (const QImage* down = g_ConfigManger.LoadPNG(1240)) {
    p.save();
    const QRectF r(ScalePx(90) + e, ScalePx(132), ScalePx(16), ScalePx(20));
    // Turns the picture half round about its own centre: the origin moves to the centre and the
    // picture is drawn from minus half its size. The save and restore keep the rotation away from
    // what is drawn later.
    p.translate(r.center());
    p.rotate(180);
    p.drawImage(QRectF(-r.width() / 2, -r.height() / 2, r.width(), r.height()), *down);
    p.restore();
  }
  if (const QImage* up = g_ConfigManger.LoadPNG(1238))
    p.drawImage(QRectF(ScalePx(180) + e, ScalePx(132), ScalePx(16), ScalePx(20)), *up);
  at(ScalePx(281) + e, 97, GetLangText(5468), regular);
  at(ScalePx(281) + e, 132, GetLangText(5471), regular);
  at(ScalePx(281) + e, 167, GetLangText(5474), regular);
  at(ScalePx(281) + e, 202, GetLangText(5498), regular);

  QPen pen(Qt::black);
  pen.setWidthF(0.5);
  p.setPen(pen);
  // Four horizontal and five vertical lines make a grid of three rows, 31 units high, and four
  // columns.
  for (int y : {275, 306, 337, 368})
    p.drawLine(QPointF(ScalePx(27), ScalePx(y)), QPointF(ScalePx(596), ScalePx(y)));
  for (int x : {27, 171, 315, 459, 596})
    p.drawLine(QPointF(ScalePx(x), ScalePx(275)), QPointF(ScalePx(x), ScalePx(368)));
  // Each cell's text centred in its column: the longer English headers
  // ("Screen share") would run over the column's right line from a fixed start.
  static constexpr int kColumns[] = {27, 171, 315, 459, 596};
  auto cell = [&](int column, int y, const QString& t) {
    p.setFont(regular);
    p.setPen(Qt::black);
    // The width is the distance to the next line, 171 - 27 = 144 for column 0, so column may be at
    // most 3 with the five positions in the table.
    const QRect r(ScalePx(kColumns[column]), ScalePx(y), ScalePx(kColumns[column + 1] - kColumns[column]),
                  ScalePx(24));
    p.drawText(r, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, t);
  };
  cell(0, 280, GetLangText(5489));
  cell(0, 311, GetLangText(5477));
  cell(0, 342, GetLangText(946));
  cell(1, 280, GetLangText(556));  // the video counters
  cell(2, 280, GetLangText(523));  // the audio counters
  cell(3, 280, GetLangText(5456));

  auto kbps = [](long long v) { return QStringLiteral("%1 Kbps").arg(v); };
  at(ScalePx(106) + e, 97, GetLangText(StatsLevelText(m_nQualityLevel)), regular);
  at(ScalePx(108) + e, 132, kbps(m_rates.ReceivedKbps()), regular);
  at(ScalePx(198) + e, 132, kbps(m_rates.SentKbps()), regular);
  at(ScalePx(106) + e, 167, QStringLiteral("%1%").arg(m_fCpuPercent, 0, 'f', 2), regular);
  at(ScalePx(106) + e, 202, QStringLiteral("%1MB--%2MB").arg(m_nWorkingSetMB).arg(m_nPhysTotalMB), regular);
  const int e2 = e + (EnglishUi() ? ScalePx(80) : 0);
  at(ScalePx(367) + e2, 97, QStringLiteral("%1 ms").arg(m_shown.jitter), regular);
  at(ScalePx(367) + e2, 132, QStringLiteral("%1 ms").arg(m_shown.rtt), regular);
  at(ScalePx(367) + e2, 167, QString::number(m_shown.lost), regular);
  at(ScalePx(367) + e2, 202, QStringLiteral("%1%").arg(m_shown.lossPct), regular);
  // Cells: received row (media 2, media 4, screen 2), sent row (1, 3, screen 1).
  const int cells[6][3] = {{1, 311, 3}, {2, 311, 1}, {3, 311, 5}, {3, 342, 4}, {2, 342, 0}, {1, 342, 2}};
  // A triple holds column, y and rate index: {1, 311, 3} writes the received video rate into the
  // video column of the first row below the headers.
  for (const auto& c : cells) cell(c[0], c[1], kbps(CBitRates::Kbps(m_rates.Rate(c[2]))));
}
