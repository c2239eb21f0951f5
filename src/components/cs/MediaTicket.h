// The media ticket of a conference login: the conference connection asks
// the service for it right after a successful login, and the media engine and
// the document connection of the same process present it, so that they speak
// only for a participant who is in the room.
#pragma once

#include <array>
#include <chrono>
#include <functional>

#include "platform/core/WinTypes.h"

namespace kzcs {

using MediaTicket = std::array<BYTE, 16>;
// One conference connection. A ticket lives as long as the connection that
// fetched it: a later session of the same user in the same room (entering
// again, a restarted service) never sees the ticket of an earlier one.
using TicketSession = unsigned;

TicketSession NewTicketSession();
// refetch asks the session's connection for the ticket again (any thread).
void StoreMediaTicket(DWORD room, WORD userId, const MediaTicket& ticket, TicketSession session,
                      std::function<void()> refetch);
// The session's connection ended: its tickets go.
void WithdrawMediaTickets(TicketSession session);
// false when the session of that user in that room has no ticket (yet).
bool FindMediaTicket(DWORD room, WORD userId, MediaTicket& ticket);
// The ticket once it is there; false after limit or as soon as stopped() says so.
bool WaitMediaTicket(DWORD room, WORD userId, MediaTicket& ticket, std::chrono::milliseconds limit,
                     const std::function<bool()>& stopped);
// The service refused the ticket: it is dropped (unless a newer one replaced
// it meanwhile) and its session fetches it afresh.
void RefuseMediaTicket(DWORD room, WORD userId, const MediaTicket& refused);
// The room of the user's latest login while its ticket is held (components
// that are not told the room); false once that login's connection ended.
bool FindMediaTicketRoom(WORD userId, DWORD& room);

}  // namespace kzcs
