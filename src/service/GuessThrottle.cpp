#include "service/GuessThrottle.h"

#include <algorithm>
#include <random>
#include <tuple>

#include "Common/MD5.h"

namespace {
// Failures this long ago no longer make the next delay longer.
constexpr auto kMemory = std::chrono::minutes(10);
}  // namespace

CGuessThrottle::CGuessThrottle(Clock::duration first, Clock::duration ceiling)
    : m_first(first), m_ceiling(ceiling) {
  std::random_device random;
  for (int i = 0; i < 4; ++i) {
    const unsigned int r = random();
    m_salt.append(reinterpret_cast<const char*>(&r), sizeof(r));
  }
}

std::string CGuessThrottle::Salted(const std::string& given) const {
  MD5_CTX ctx;
  MD5Init(&ctx);
  MD5Update(&ctx, reinterpret_cast<const BYTE*>(m_salt.data()), static_cast<unsigned int>(m_salt.size()));
  MD5Update(&ctx, reinterpret_cast<const BYTE*>(given.data()), static_cast<unsigned int>(given.size()));
  BYTE digest[16];
  MD5Final(digest, &ctx);
  return std::string(reinterpret_cast<const char*>(digest), sizeof(digest));
}

bool CGuessThrottle::Repeated(const std::string& key, const std::string& source, const std::string& given,
                              Clock::time_point now) const {
  auto it = m_entries.find(key);
  if (it == m_entries.end()) return false;
  auto last = it->second.lastWrong.find(source);
  return last != it->second.lastWrong.end() && now - last->second.at <= kRepeatWindow &&
         last->second.digest == Salted(given);
}

int CGuessThrottle::Entry::FailuresOf(const std::string& source) const {
  auto f = sourceFailures.find(source);
  return f == sourceFailures.end() ? 0 : f->second;
}

CGuessThrottle::Verdict CGuessThrottle::Try(const std::string& key, const std::string& source,
                                            Clock::time_point now, Run run) {
  auto it = m_entries.find(key);
  // Tries held from before have their turn first, even once the lock is over.
  if (it == m_entries.end() || (now >= it->second.lockedUntil && it->second.held.empty()))
    return Verdict::Check;
  Entry& e = it->second;
  auto same = std::find_if(e.held.begin(), e.held.end(), [&](const Held& h) { return h.source == source; });
  Run older;
  if (same != e.held.end()) {
    older = std::move(same->run);
    same->run = std::move(run);
    same->since = now;
  } else {
    if (e.held.size() >= kMaxHeld) {
      // The newcomer is held all the same: a guesser who fills the list must
      // not decide whose try is looked at. The try of the address with the
      // most failures goes (the earliest among equals), never a passer's:
      // there are fewer passers than places.
      auto drop = e.held.end();
      for (auto h = e.held.begin(); h != e.held.end(); ++h) {
        if (e.Passer(h->source)) continue;
        if (drop == e.held.end() || e.FailuresOf(h->source) > e.FailuresOf(drop->source)) drop = h;
      }
      if (drop != e.held.end()) {
        older = std::move(drop->run);
        e.held.erase(drop);
      }
    }
    e.held.push_back(Held{source, now, std::move(run)});
  }
  if (older) {
    ++e.refused;
    older(false);
  }
  return Verdict::Held;
}

CGuessThrottle::Clock::duration CGuessThrottle::Failed(const std::string& key, const std::string& source,
                                                       Clock::time_point now, long& refused,
                                                       const std::string& given) {
  Forget(now);
  Entry& e = m_entries[key];
  // Only the addresses that failed within the window are worth keeping.
  std::erase_if(e.lastWrong, [&](const auto& kv) { return now - kv.second.at > kRepeatWindow; });
  if (!given.empty() && (e.lastWrong.count(source) != 0 || e.lastWrong.size() < kMaxSources))
    e.lastWrong[source] = Entry::Wrong{Salted(given), now};
  if (now - e.lastFailure > kMemory) {
    e.failures = 0;
    e.sourceFailures.clear();
  }
  ++e.failures;
  auto known = e.sourceFailures.find(source);
  if (known == e.sourceFailures.end() && e.sourceFailures.size() >= kMaxSources) {
    // The address with the fewest failures is forgotten: a guesser's stays.
    auto fewest = std::min_element(e.sourceFailures.begin(), e.sourceFailures.end(),
                                   [](const auto& a, const auto& b) { return a.second < b.second; });
    e.sourceFailures.erase(fewest);
  }
  ++e.sourceFailures[source];
  refused = e.refused;
  e.refused = 0;
  e.lastFailure = now;
  Clock::duration delay = m_first;
  for (int i = 1; i < e.failures && delay < m_ceiling; ++i) delay *= 2;
  delay = std::min(delay, m_ceiling);
  e.lockedUntil = now + delay;
  return delay;
}

void CGuessThrottle::Passed(const std::string& key, const std::string& source, Clock::time_point now) {
  Forget(now);
  Entry& e = m_entries[key];
  e.failures = 0;
  e.lockedUntil = Clock::time_point();
  if (!e.Passer(source) && e.passers.size() >= kMaxPassers) {
    // Only the right password adds one: the address that passed longest ago goes.
    auto oldest = std::min_element(e.passers.begin(), e.passers.end(),
                                   [](const auto& a, const auto& b) { return a.second < b.second; });
    e.passers.erase(oldest);
  }
  e.passers[source] = now;
}

CGuessThrottle::Clock::time_point CGuessThrottle::NextDue() const {
  Clock::time_point due = Clock::time_point::max();
  for (const auto& [key, e] : m_entries) {
    if (e.held.empty()) continue;
    due = std::min(due, e.lockedUntil);
    for (const auto& h : e.held) due = std::min(due, h.since + m_ceiling);
  }
  return due;
}

void CGuessThrottle::RunDue(Clock::time_point now) {
  // Run once the table is settled: a run checks a password, which changes it.
  std::vector<std::pair<Run, bool>> runs;
  for (auto& kv : m_entries) {
    // A named reference, not a structured binding: the lambdas below capture it.
    Entry& e = kv.second;
    for (auto it = e.held.begin(); it != e.held.end();) {
      if (now - it->since < m_ceiling) {
        ++it;
        continue;
      }
      ++e.refused;
      runs.emplace_back(std::move(it->run), false);
      it = e.held.erase(it);
    }
    if (e.held.empty() || now < e.lockedUntil) continue;
    // Passers first, then the fewest failures, then the earliest.
    auto rank = [&](const Held& h) {
      return std::make_tuple(!e.Passer(h.source), e.FailuresOf(h.source), h.since);
    };
    auto next = std::min_element(e.held.begin(), e.held.end(),
                                 [&](const Held& a, const Held& b) { return rank(a) < rank(b); });
    runs.emplace_back(std::move(next->run), true);
    e.held.erase(next);
  }
  for (auto& [run, check] : runs) run(check);
}

// Keys are accounts and rooms of the configuration, so the table is small; old
// entries are still dropped now and then (a key's passers are kept while the
// service runs).
void CGuessThrottle::Forget(Clock::time_point now) {
  if (now - m_lastSweep < kMemory) return;
  m_lastSweep = now;
  std::erase_if(m_entries, [&](const auto& kv) {
    return kv.second.held.empty() && kv.second.passers.empty() && now - kv.second.lastFailure > kMemory;
  });
}
