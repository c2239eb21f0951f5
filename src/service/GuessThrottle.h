// Slows password guessing down per account and per room rather than per
// connection (the data server answers each request on a fresh connection, so a
// connection limit alone is bypassed by reconnecting). After a wrong password
// the key is locked for a delay that doubles with each further failure, up to a
// ceiling below the clients' answer limit; a try while locked is refused without
// looking at the password, and a correct one passes once the delay is over, so a
// guesser cannot keep the real user out for long.
#pragma once

#include <chrono>
#include <map>
#include <string>

class CGuessThrottle {
 public:
  using Clock = std::chrono::steady_clock;

  CGuessThrottle(Clock::duration first, Clock::duration ceiling) : m_first(first), m_ceiling(ceiling) {}

  // true while a try on key must be refused unchecked (such tries are counted).
  bool Locked(const std::string& key, Clock::time_point now);
  // A wrong password for key: returns the lock-out that follows; refused is set
  // to the tries refused unchecked since the previous failure.
  Clock::duration Failed(const std::string& key, Clock::time_point now, long& refused);
  // A correct password for key: its failures are forgotten.
  void Passed(const std::string& key);

 private:
  struct Entry {
    int failures = 0;
    long refused = 0;
    Clock::time_point lockedUntil, lastFailure;
  };
  void Forget(Clock::time_point now);

  Clock::duration m_first, m_ceiling;
  std::map<std::string, Entry> m_entries;
  Clock::time_point m_lastSweep;
};
