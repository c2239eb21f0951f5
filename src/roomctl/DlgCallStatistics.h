// The call statistics window opened from the network tip: level, bit rates
// from the media objects' byte counters, this process's CPU load and memory,
// and the delay probe's figures against the media server. It probes and
// refreshes only while it is shown.
#pragma once

#include <functional>
#include <string>

#include "roomctl/FullScreenModels.h"
#include "roomctl/UdpProbe.h"
#include "ui/DlgCommon.h"

class CKzPngButton;

constexpr UINT TIMER_STATS_REFRESH = 100;
constexpr UINT kStatsRefreshMs = 3000;

// Where the window's figures come from; an empty hook counts as zeros.
struct CStatsSources {
  // The media server's IPv4 address as text.
  std::function<std::string()> serverAddress;
  // Adds every media object's totals (sent video, received video, sent
  // audio, received audio); reset clears the objects' own totals.
  std::function<void(UINT64* four, bool reset)> mediaTotals;
  // The screen-share object's two totals (sent, received).
  std::function<void(UINT64* two, bool reset)> screenTotals;
  WORD probePort = kUdpProbeDefaultPort;
  // Millisecond clock of the probe (tests); empty: the tick count.
  std::function<DWORD()> clock;
};

class CDlgCallStatistics : public CDlgCommon {
  Q_OBJECT
 public:
  explicit CDlgCallStatistics(QWidget* parent = nullptr, CStatsSources sources = {});
  ~CDlgCallStatistics() override;

  void SetSources(CStatsSources sources);
  void SetQualityLevel(int level) { m_nQualityLevel = level; }
  // Opens the window (probe, refresh and first CPU sample) or brings it up.
  void ShowStatistics();
  // The close button: rates reset, probe stopped, window hidden.
  void OnClose();

  // One refresh as the 3 s timer does it.
  void Refresh();
  void UpdateBitRates(bool reset);
  void UpdateCpuMemory();

  const kz::roomctl::CBitRates& Rates() const { return m_rates; }
  const CStatsSources& Sources() const { return m_src; }
  const CUdpProbe& Probe() const { return m_probe; }
  double CpuPercent() const { return m_fCpuPercent; }
  int WorkingSetMB() const { return m_nWorkingSetMB; }
  int PhysTotalMB() const { return m_nPhysTotalMB; }
  int QualityLevel() const { return m_nQualityLevel; }

 protected:
  BOOL OnInitDialog() override;
  void OnEraseBkgnd(QPainter& p) override;
  void OnTimer(UINT id) override;
  void hideEvent(QHideEvent* e) override;

 private:
  void StartProbe();
  void StopProbe();
  CStatsSources m_src;
  CKzPngButton* m_btnClose = nullptr;
  CUdpProbe m_probe;
  kz::roomctl::CBitRates m_rates;
  int m_nWorkingSetMB = 0;
  int m_nPhysTotalMB = 0;
  double m_fCpuPercent = 0;
  int m_nProcessors = 1;
  UINT64 m_llLastCounter = 0;  // µs at the last CPU sample; 0 = none yet
  long long m_llLastCpuTime = 0;  // µs of processor time then
  CProbeFigures::Shown m_shown;
  int m_nQualityLevel = 2;
};
