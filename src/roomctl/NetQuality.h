// Network quality from the media engine's per-stream figures: a short history
// per stream, the weak streams worst first and the level 0 poor / 1 fair /
// 2 good that the status bar's signal icon shows. Fed every 15 s by the
// meeting window; plain code.
#pragma once

#include <map>
#include <utility>
#include <vector>

#include "platform/core/WinTypes.h"
#include "views/RoomControlViews.h"

struct ST_NET_QUALITY_ITEM {
  int nCur = 0;
  int nPrev = 1000;   // 1000 until seen twice
  int nPrev2 = 1000;  // 1000 until seen three times
  int nWeakCount = 0;
  int MeanOfThree() const { return (nCur + nPrev + nPrev2) / 3; }
};

class CNetQualityStat : public kz::views::INetQualityStatView {
 public:
  using Entry = std::pair<WORD, ST_NET_QUALITY_ITEM>;

  CNetQualityStat() = default;
  ~CNetQualityStat() override { Clear(); }

  // Merges one statistics buffer of length bytes (6-byte samples; a remainder
  // is ignored). An empty buffer clears the history, not the level.
  void Update(const BYTE* buffer, int length);
  // Evaluates every stream, sets the level and gives the weak streams, worst
  // first. The weak counts only grow while smart adjustment is on.
  void GetWeakItems(std::vector<Entry>& out, bool smartAdjust);
  // The same with the process-wide smart-adjustment switch.
  void GetWeakItems(std::vector<Entry>& out);
  short GetLevel() const { return m_nLevel; }
  void Clear() override;

  const std::map<WORD, ST_NET_QUALITY_ITEM>& Items() const { return m_mapItems; }
  const std::vector<Entry>& Sorted() const { return m_vecSorted; }

  // a before b in the worst-first order.
  static bool WorseThan(const ST_NET_QUALITY_ITEM& a, const ST_NET_QUALITY_ITEM& b);
  // Level of a mean value over n streams.
  static short LevelOf(int mean, int n);

 private:
  std::map<WORD, ST_NET_QUALITY_ITEM> m_mapItems;
  std::vector<Entry> m_vecSorted;
  short m_nLevel = 2;
};
