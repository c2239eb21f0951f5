// The process's media tickets: the room a component without one is told of
// belongs to a login that still holds its ticket.
#include <gtest/gtest.h>

#include "components/cs/MediaTicket.h"

namespace {

// A screen-share object of an earlier login asks for the room of its user id:
// once that login's connection ended the id may be somebody else's (a
// restarted service numbers everybody afresh), so there is no room for it.
TEST(MediaTicket, TheRoomOfAUserIdGoesWithTheLoginThatHeldIt) {
  constexpr WORD kUser = 0x7f8;  // no other test of this program uses it
  const kzcs::MediaTicket ticket{1, 2, 3};
  DWORD room = 0;
  const kzcs::TicketSession first = kzcs::NewTicketSession();
  kzcs::StoreMediaTicket(100, kUser, ticket, first, nullptr);
  ASSERT_TRUE(kzcs::FindMediaTicketRoom(kUser, room));
  EXPECT_EQ(100u, room);

  kzcs::WithdrawMediaTickets(first);
  EXPECT_FALSE(kzcs::FindMediaTicketRoom(kUser, room));

  // The same id in a later login of this process, in another room.
  const kzcs::TicketSession second = kzcs::NewTicketSession();
  kzcs::StoreMediaTicket(200, kUser, ticket, second, nullptr);
  ASSERT_TRUE(kzcs::FindMediaTicketRoom(kUser, room));
  EXPECT_EQ(200u, room);
  kzcs::WithdrawMediaTickets(second);
  EXPECT_FALSE(kzcs::FindMediaTicketRoom(kUser, room));
}

}  // namespace
