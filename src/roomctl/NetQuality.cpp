/*
 * Tracks a quality value per id, where lower is worse, and picks out the weak entries. Update
 * takes in a packed buffer, shifts each id's last three values, drops ids no longer present and
 * rebuilds a list sorted worst first. GetWeakItems then rates that state, so it belongs after
 * Update; it also sets the overall level and the weak counts.
 */
#include "roomctl/NetQuality.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "Common/AppInfo.h"

namespace {
constexpr int kSampleBytes = 6;
constexpr int kSortLimit = 500;
}  // namespace

bool CNetQualityStat::WorseThan(const ST_NET_QUALITY_ITEM& a, const ST_NET_QUALITY_ITEM& b) {
  const bool aLow = a.nCur < kSortLimit, bLow = b.nCur < kSortLimit;
  // Entries under the limit come first, ordered by their current value alone; the rest are ordered
  // by their three-value mean, which smooths a single swing.
  if (aLow && bLow) return a.nCur < b.nCur;
  if (aLow != bLow) return aLow;
  return a.MeanOfThree() < b.MeanOfThree();
}

short CNetQualityStat::LevelOf(int mean, int n) {
  // The more entries, the higher the mean needed to leave level 0: a mean of 350 gives level 1
  // with 6 entries but level 0 with 7.
  const int threshold = n <= 1 ? 250 : (n <= 6 ? 300 : 400);
  if (mean < threshold) return 0;
  return mean < 800 ? 1 : 2;
}

void CNetQualityStat::Update(const BYTE* buffer, int length) {
  if (length <= 0 || buffer == nullptr) {
    Clear();
    return;
  }
  const int n = length / kSampleBytes;
  std::set<WORD> seen;
  for (int i = 0; i < n; ++i) {
    WORD id = 0;
    std::int32_t value = 0;
    std::memcpy(&id, buffer + i * kSampleBytes, 2);
    // In a 6-byte record the value is not aligned to 4 bytes, hence the copy.
    std::memcpy(&value, buffer + i * kSampleBytes + 2, 4);
    seen.insert(id);
    auto it = m_mapItems.find(id);
    if (it == m_mapItems.end()) {
      ST_NET_QUALITY_ITEM item;
      item.nCur = value;
      m_mapItems.emplace(id, item);
    } else {
      it->second.nPrev2 = it->second.nPrev;
      it->second.nPrev = it->second.nCur;
      it->second.nCur = value;
    }
  }
  for (auto it = m_mapItems.begin(); it != m_mapItems.end();)
    it = seen.count(it->first) ? std::next(it) : m_mapItems.erase(it);
  m_vecSorted.assign(m_mapItems.begin(), m_mapItems.end());
  std::sort(m_vecSorted.begin(), m_vecSorted.end(),
            [](const Entry& a, const Entry& b) { return WorseThan(a.second, b.second); });
}

void CNetQualityStat::GetWeakItems(std::vector<Entry>& out, bool smartAdjust) {
  out.clear();
  const int n = static_cast<int>(m_mapItems.size());
  const int low = n == 1 ? 300 : 500;
  const int high = n == 1 ? 500 : 700;
  long long sum = 0;
  int weak = 0;
  for (auto& [id, item] : m_mapItems) {
    if (item.nCur < low) {
      ++weak;
      ++item.nWeakCount;
    } else if (item.nCur < high) {
      // In the middle band, 500 to 699 with several entries, a value counts as weak only if its
      // mean is low too; otherwise its weak count stays as it was.
      if (item.MeanOfThree() < high) {
        ++weak;
        ++item.nWeakCount;
      }
    } else {
      item.nWeakCount = 0;
    }
    if (!smartAdjust) item.nWeakCount = 0;
    sum += item.nCur;
  }
  const int mean = n == 0 ? 1000 : static_cast<int>(sum / n);
  m_nLevel = LevelOf(mean, n);
  // The copies in the sorted vector carry the weak counts of this pass.
  for (Entry& e : m_vecSorted) {
    auto it = m_mapItems.find(e.first);
    if (it != m_mapItems.end()) e.second = it->second;
  }
  if (weak > 0)
    out.assign(m_vecSorted.begin(), m_vecSorted.begin() + std::min<size_t>(weak, m_vecSorted.size()));
}

void CNetQualityStat::GetWeakItems(std::vector<Entry>& out) {
  GetWeakItems(out, g_AppInfo.bSmartAdjust != 0);
}

void CNetQualityStat::Clear() {
  m_mapItems.clear();
  m_vecSorted.clear();
}
