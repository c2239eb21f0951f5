/*
 * Holds the process's tickets in one table keyed by room and user id, guarded by one mutex. The
 * storing side takes a session number, stores tickets under it and later withdraws them by that
 * number. Readers look once, or wait on the condition variable that a store signals. A refused
 * ticket is erased and its stored callback is run to get another.
 */
#include "components/cs/MediaTicket.h"

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>

namespace kzcs {

namespace {
struct Entry {
  MediaTicket ticket{};
  TicketSession session = 0;
  std::function<void()> refetch;
};
std::mutex g_lock;
std::condition_variable g_stored;
std::map<std::pair<DWORD, WORD>, Entry> g_tickets;
std::map<WORD, DWORD> g_lastRoom;
std::atomic<TicketSession> g_sessions{0};
// A waiter looks at stopped() this often.
constexpr std::chrono::milliseconds kStopCheck{100};
}  // namespace

TicketSession NewTicketSession() {
  return ++g_sessions;
}

void StoreMediaTicket(DWORD room, WORD userId, const MediaTicket& ticket, TicketSession session,
                      std::function<void()> refetch) {
  {
    std::lock_guard lock(g_lock);
    // Replaces an entry an earlier session left for the same key; withdrawing that session
    // afterwards spares this one, because the numbers differ.
    g_tickets[{room, userId}] = Entry{ticket, session, std::move(refetch)};
    g_lastRoom[userId] = room;
  }
  g_stored.notify_all();
}

void WithdrawMediaTickets(TicketSession session) {
  std::lock_guard lock(g_lock);
  for (auto it = g_tickets.begin(); it != g_tickets.end();) {
    if (it->second.session == session) {
      it = g_tickets.erase(it);
    } else {
      ++it;
    }
  }
}

bool FindMediaTicket(DWORD room, WORD userId, MediaTicket& ticket) {
  std::lock_guard lock(g_lock);
  auto it = g_tickets.find({room, userId});
  if (it == g_tickets.end()) return false;
  ticket = it->second.ticket;
  return true;
}

bool WaitMediaTicket(DWORD room, WORD userId, MediaTicket& ticket, std::chrono::milliseconds limit,
                     const std::function<bool()>& stopped) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::unique_lock lock(g_lock);
  for (;;) {
    auto it = g_tickets.find({room, userId});
    if (it != g_tickets.end()) {
      ticket = it->second.ticket;
      return true;
    }
    const auto now = std::chrono::steady_clock::now();
    // stopped() runs with g_lock held, so it must not call back into these functions.
    if (now >= deadline || (stopped && stopped())) return false;
    // A wake-up proves nothing by itself, so the loop searches again. With a limit of 250 ms and
    // no store, it looks at about 0, 100, 200 and 250 ms.
    g_stored.wait_until(lock, std::min(deadline, now + kStopCheck));
  }
}

void RefuseMediaTicket(DWORD room, WORD userId, const MediaTicket& refused) {
  std::function<void()> refetch;
  {
    std::lock_guard lock(g_lock);
    auto it = g_tickets.find({room, userId});
    // A second refusal of the same ticket ends here, so one stored callback runs once at most.
    if (it == g_tickets.end() || it->second.ticket != refused) return;
    refetch = std::move(it->second.refetch);
    g_tickets.erase(it);
  }
  // Called after the lock is released: g_lock is not recursive, and a callback that stores a
  // ticket at once would block on it.
  if (refetch) refetch();
}

bool FindMediaTicketRoom(WORD userId, DWORD& room) {
  std::lock_guard lock(g_lock);
  auto it = g_lastRoom.find(userId);
  // A login whose connection ended left its room behind, not its user id:
  // the id may be another participant's by now.
  if (it == g_lastRoom.end() || !g_tickets.count({it->second, userId})) return false;
  room = it->second;
  return true;
}

}  // namespace kzcs
