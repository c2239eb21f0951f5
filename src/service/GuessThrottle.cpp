#include "service/GuessThrottle.h"

#include <algorithm>

namespace {
// Failures this long ago no longer make the next delay longer.
constexpr auto kMemory = std::chrono::minutes(10);
}  // namespace

bool CGuessThrottle::Locked(const std::string& key, Clock::time_point now) {
  auto it = m_entries.find(key);
  if (it == m_entries.end() || now >= it->second.lockedUntil) return false;
  ++it->second.refused;
  return true;
}

CGuessThrottle::Clock::duration CGuessThrottle::Failed(const std::string& key, Clock::time_point now, long& refused) {
  Forget(now);
  Entry& e = m_entries[key];
  if (now - e.lastFailure > kMemory) e.failures = 0;
  ++e.failures;
  refused = e.refused;
  e.refused = 0;
  e.lastFailure = now;
  Clock::duration delay = m_first;
  for (int i = 1; i < e.failures && delay < m_ceiling; ++i) delay *= 2;
  delay = std::min(delay, m_ceiling);
  e.lockedUntil = now + delay;
  return delay;
}

void CGuessThrottle::Passed(const std::string& key) {
  m_entries.erase(key);
}

// Keys are accounts and rooms of the configuration, so the table is small; old
// entries are still dropped now and then.
void CGuessThrottle::Forget(Clock::time_point now) {
  if (now - m_lastSweep < kMemory) return;
  m_lastSweep = now;
  std::erase_if(m_entries, [&](const auto& kv) { return now - kv.second.lastFailure > kMemory; });
}
