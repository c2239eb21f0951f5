#include "components/cs/MediaTicket.h"

#include <map>
#include <mutex>

namespace kzcs {

namespace {
std::mutex g_lock;
std::map<std::pair<DWORD, WORD>, MediaTicket> g_tickets;
}  // namespace

void StoreMediaTicket(DWORD room, WORD userId, const MediaTicket& ticket) {
  std::lock_guard lock(g_lock);
  g_tickets[{room, userId}] = ticket;
}

bool FindMediaTicket(DWORD room, WORD userId, MediaTicket& ticket) {
  std::lock_guard lock(g_lock);
  auto it = g_tickets.find({room, userId});
  if (it == g_tickets.end()) return false;
  ticket = it->second;
  return true;
}

}  // namespace kzcs
