#include "components/cs/MediaTicket.h"

#include <map>
#include <mutex>

namespace kzcs {

namespace {
std::mutex g_lock;
std::map<std::pair<DWORD, WORD>, MediaTicket> g_tickets;
std::map<WORD, DWORD> g_lastRoom;
}  // namespace

void StoreMediaTicket(DWORD room, WORD userId, const MediaTicket& ticket) {
  std::lock_guard lock(g_lock);
  g_tickets[{room, userId}] = ticket;
  g_lastRoom[userId] = room;
}

bool FindMediaTicket(DWORD room, WORD userId, MediaTicket& ticket) {
  std::lock_guard lock(g_lock);
  auto it = g_tickets.find({room, userId});
  if (it == g_tickets.end()) return false;
  ticket = it->second;
  return true;
}

bool FindMediaTicketRoom(WORD userId, DWORD& room) {
  std::lock_guard lock(g_lock);
  auto it = g_lastRoom.find(userId);
  if (it == g_lastRoom.end()) return false;
  room = it->second;
  return true;
}

}  // namespace kzcs
