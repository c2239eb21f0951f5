// Decides which sequence numbers a received NACK gets sent again. A receiver
// (or anyone who can reach the relay) may ask for thousands of packets at a
// time, the same ones again and again: each number is answered at most once
// per round trip, and resends are capped per NACK and per second.
// Not thread-safe: the transport's thread drives it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <unordered_map>
#include <vector>

namespace kz::media {

class ResendLimiter {
 public:
  using Clock = std::chrono::steady_clock;
  struct Options {
    std::size_t perNack = 256;
    std::size_t perSecond = 1000;
    std::chrono::milliseconds rtt{100};  // until a report tells the real one
    std::chrono::milliseconds minRtt{10}, maxRtt{1000};
  };

  ResendLimiter() : ResendLimiter(Options{}) {}
  explicit ResendLimiter(Options o) : m_opt(o), m_rtt(o.rtt) {}

  // The numbers of one NACK to send again now, in the order asked.
  std::vector<std::uint16_t> Take(const std::vector<std::uint16_t>& asked, Clock::time_point now);
  // A round trip measured from a receiver report; kept within minRtt..maxRtt.
  void SetRtt(std::chrono::microseconds rtt);
  std::chrono::microseconds Rtt() const { return m_rtt; }
  std::uint64_t Refused() const { return m_refused; }

 private:
  Options m_opt;
  std::chrono::microseconds m_rtt;
  std::unordered_map<std::uint16_t, Clock::time_point> m_answered;  // within the last round trip
  std::deque<std::pair<Clock::time_point, std::uint16_t>> m_order;  // the same, oldest first
  std::deque<Clock::time_point> m_lastSecond;                       // resends in the last second
  std::uint64_t m_refused = 0;
};

}  // namespace kz::media
