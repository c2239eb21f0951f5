/*
 * Filters the numbers of a NACK through a memory of recent answers and two caps. Take first
 * forgets answers a round trip old and resends a second old, then admits or refuses each number in
 * turn.
 */
#include "components/media/ResendLimiter.h"

#include <algorithm>

namespace kz::media {

void ResendLimiter::SetRtt(std::chrono::microseconds rtt) {
  m_rtt = std::clamp<std::chrono::microseconds>(rtt, m_opt.minRtt, m_opt.maxRtt);
}

std::vector<std::uint16_t> ResendLimiter::Take(const std::vector<std::uint16_t>& asked,
                                               Clock::time_point now) {
  while (!m_order.empty() && now - m_order.front().first >= m_rtt) {
    auto it = m_answered.find(m_order.front().second);
    if (it != m_answered.end() && it->second == m_order.front().first) m_answered.erase(it);
    m_order.pop_front();
  }
  while (!m_lastSecond.empty() && now - m_lastSecond.front() >= std::chrono::seconds(1))
    m_lastSecond.pop_front();

  std::vector<std::uint16_t> out;
  for (std::uint16_t seq : asked) {
    // Checked before the number is recorded, so one refused here can still be granted in a later
    // NACK. With perNack 256, the 257th number is refused.
    if (out.size() >= m_opt.perNack || m_lastSecond.size() >= m_opt.perSecond) {
      ++m_refused;
      continue;
    }
    auto [it, fresh] = m_answered.try_emplace(seq, now);
    if (!fresh) {
      ++m_refused;  // asked again within a round trip (or twice in this NACK)
      continue;
    }
    m_order.emplace_back(now, seq);
    m_lastSecond.push_back(now);
    out.push_back(seq);
  }
  return out;
}

}  // namespace kz::media
