// Slows password guessing down per account and per room rather than per
// connection (the data server answers each request on a fresh connection, so a
// connection limit alone is bypassed by reconnecting). After a wrong password
// the key is locked for a delay that doubles with each further failure, up to a
// ceiling below the clients' answer limit; one try is checked when the lock
// ends. A try that comes while the key is locked is held, one per source
// address (a newer one from the same address takes its place; the older is
// refused unchecked): at the lock's end the held try of the address with the
// fewest wrong passwords for that key is checked, so that a guesser from one
// address does not keep the real user of another out for longer than the delay.
// A held try that has waited the ceiling is refused unchecked.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

class CGuessThrottle {
 public:
  using Clock = std::chrono::steady_clock;
  // A held try's turn: true to check it now, false to refuse it unchecked.
  using Run = std::function<void(bool check)>;
  enum class Verdict { Check, Held, Refused };

  // Tries held at once for one key, and source addresses whose failures a key remembers.
  static constexpr std::size_t kMaxHeld = 64, kMaxSources = 256;

  CGuessThrottle(Clock::duration first, Clock::duration ceiling) : m_first(first), m_ceiling(ceiling) {}

  // A try on key from source: Check now, Held (run is called later, by
  // RunDue or by a newer try from that source) or Refused unchecked (too many held).
  Verdict Try(const std::string& key, const std::string& source, Clock::time_point now, Run run);
  // A wrong password for key from source: returns the lock-out that follows;
  // refused is set to the tries refused unchecked since the previous failure.
  Clock::duration Failed(const std::string& key, const std::string& source, Clock::time_point now,
                         long& refused);
  // A correct password for key: its lock and failures are forgotten (its
  // addresses' failures are kept).
  void Passed(const std::string& key);
  // When RunDue has work next; time_point::max() when nothing is held.
  Clock::time_point NextDue() const;
  // Refuses the held tries that waited the ceiling, and for each key whose
  // lock is over runs one held try to be checked.
  void RunDue(Clock::time_point now);

 private:
  struct Held {
    std::string source;
    Clock::time_point since;
    Run run;
  };
  struct Entry {
    int failures = 0;
    long refused = 0;
    Clock::time_point lockedUntil, lastFailure;
    std::map<std::string, int> sourceFailures;
    std::vector<Held> held;
  };
  void Forget(Clock::time_point now);

  Clock::duration m_first, m_ceiling;
  std::map<std::string, Entry> m_entries;
  Clock::time_point m_lastSweep;
};
