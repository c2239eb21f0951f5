// Slows password guessing down per account and per room rather than per
// connection (the data server answers each request on a fresh connection, so a
// connection limit alone is bypassed by reconnecting). After a wrong password
// the key is locked for a delay that doubles with each further failure, up to a
// ceiling below the clients' answer limit; one try is checked when the lock
// ends. A try that comes while the key is locked is held, one per source
// address (a newer one from the same address takes its place; the older is
// refused unchecked). At the lock's end the held try of an address that gave
// this key's right password before goes first; among the others, that of the
// address with the fewest wrong passwords for the key. So guessers on any
// number of addresses, old or fresh, do not keep out the real user of an
// address he has passed from. A held try that has waited the ceiling is
// refused unchecked. When the held tries are at their bound, a newcomer is
// still held and the try of the address with the most failures makes room
// (never one of an address that passed).
//
// A client sends a refused password once more for one join (its request's
// one retry): the same wrong password for a key from the same address within
// a few seconds is one failure, not two. Only a salted digest of the last
// wrong password of each address is kept, never the password.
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
  enum class Verdict { Check, Held };

  // Tries held at once for one key, source addresses whose failures a key
  // remembers, and addresses it remembers a right password from (fewer than
  // the held tries, so a full list always has a try of another address to let go).
  static constexpr std::size_t kMaxHeld = 64, kMaxSources = 256, kMaxPassers = 16;

  CGuessThrottle(Clock::duration first, Clock::duration ceiling);

  // A try on key from source: Check now, or Held (run is called later, by
  // RunDue, by a newer try from that source or by a newcomer to a full list).
  Verdict Try(const std::string& key, const std::string& source, Clock::time_point now, Run run);
  // A wrong password for key from source: returns the lock-out that follows;
  // refused is set to the tries refused unchecked since the previous failure.
  // given (the password as sent), when not empty, is remembered as a salted
  // digest for Repeated.
  Clock::duration Failed(const std::string& key, const std::string& source, Clock::time_point now,
                         long& refused, const std::string& given = std::string());
  // Whether given is the last wrong password counted for key from source, at
  // most kRepeatWindow ago: it was refused already and counts no more.
  bool Repeated(const std::string& key, const std::string& source, const std::string& given,
                Clock::time_point now) const;
  static constexpr auto kRepeatWindow = std::chrono::seconds(5);
  // A correct password for key from source: its lock and failures are
  // forgotten (its addresses' failures are kept), and source's held tries go
  // first from now on.
  void Passed(const std::string& key, const std::string& source, Clock::time_point now);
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
    std::map<std::string, Clock::time_point> passers;  // address -> when it last passed
    struct Wrong {
      std::string digest;  // salted
      Clock::time_point at;
    };
    std::map<std::string, Wrong> lastWrong;  // address -> its last wrong password
    std::vector<Held> held;
    int FailuresOf(const std::string& source) const;
    bool Passer(const std::string& source) const { return passers.count(source) != 0; }
  };
  void Forget(Clock::time_point now);
  // The password as kept: a digest salted per process.
  std::string Salted(const std::string& given) const;

  Clock::duration m_first, m_ceiling;
  std::map<std::string, Entry> m_entries;
  Clock::time_point m_lastSweep;
  std::string m_salt;
};
