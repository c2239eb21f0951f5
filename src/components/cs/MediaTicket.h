// The media ticket of a conference login: the conference connection asks
// the service for it right after a successful login, and the media engine of the same process
// presents it when it joins the media relay, so that a media connection
// speaks only for a participant who is in the room.
#pragma once

#include <array>

#include "platform/core/WinTypes.h"

namespace kzcs {

using MediaTicket = std::array<BYTE, 16>;

// Kept per (room, user id) for the life of the process; a new login replaces it.
void StoreMediaTicket(DWORD room, WORD userId, const MediaTicket& ticket);
// false when no login of that user into that room has been seen.
bool FindMediaTicket(DWORD room, WORD userId, MediaTicket& ticket);
// The room of the user's latest login (components that are not told the room).
bool FindMediaTicketRoom(WORD userId, DWORD& room);

}  // namespace kzcs
