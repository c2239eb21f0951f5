// A room's state as the service keeps it: the roster login answers are made
// of, the joins announced to the members, a member leaving, the room's data.
#include <algorithm>
#include <map>

#include "platform/core/Log.h"
#include "service/MeetingServiceImpl.h"

using namespace kzproto;
using namespace kzservice;

namespace {

// Joins wait longer than other room-wide events: a join shown a fraction of a
// second late goes unnoticed, while every window costs a write to each member.
// The window grows with the room (1 ms per twenty members: 250 ms for 5,000),
// so that joins arriving at a steady pace cost each member a write per
// twenty-odd ms of arrivals whatever the room's size: the writes per join stay
// flat instead of growing with the room. At least four times as long as writing
// the last join window took; at most 2 s (a room of 40,000).
std::chrono::milliseconds JoinWindow(std::size_t members, std::chrono::microseconds lastFlush) {
  auto byRoom = std::chrono::milliseconds(std::max<std::size_t>(members / 20, 1));
  auto byCost = std::chrono::ceil<std::chrono::milliseconds>(4 * lastFlush);
  return std::min(std::max(byRoom, byCost), std::chrono::milliseconds(2000));
}

}  // namespace

void CMeetingService::Impl::ArmJoins(std::size_t members) {
  if (joinArmed) return;
  joinArmed = true;
  joinTimer.expires_after(JoinWindow(members, lastJoinFlush));
  joinTimer.async_wait([this](const asio::error_code& ec) {
    joinArmed = false;
    if (ec) return;
    const auto start = Clock::now();
    std::vector<Room*> joinedRooms;
    joinedRooms.swap(roomsJoining);
    for (Room* room : joinedRooms) AnnounceJoins(*room);
    // With the events already waiting: one write per member.
    FlushBatch();
    lastJoinFlush = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
  });
}

// The member records of sessions [first, first + count). Each record lives
// in its session, scattered over the heap: in a room of thousands a login
// answer would wait on a cache miss per record, so the records a few places
// ahead are fetched while one is copied.
void CMeetingService::Impl::AppendRecords(CFrameWriter& w, const std::vector<SessionPtr>& sessions,
                                          std::size_t first, std::size_t count) {
  constexpr std::size_t kAhead = 8;
  const std::size_t end = first + count;
  for (std::size_t i = first; i < end; ++i) {
    if (i + kAhead < end) {
      const char* next = reinterpret_cast<const char*>(&sessions[i + kAhead]->rec);
      __builtin_prefetch(next);
      __builtin_prefetch(next + 64);
      __builtin_prefetch(next + sizeof(ST_USER_ITEM_DEPT) - 1);
    }
    w.Record(sessions[i]->rec);
  }
}

// The joins of the window in one frame of several records: the members from
// before get them all; each newcomer, whose login answer listed everybody
// present then, gets those who came after him. In a join burst this is one
// frame per member and window instead of one per member and join.
// A newcomer's records come in aligned blocks of 1, 2, 4... records, each
// block made once and shared: a window of w joins copies w log w records,
// not the w²/2 of one frame per newcomer (large rooms have long windows).
void CMeetingService::Impl::AnnounceJoins(Room& room) {
  if (room.joining.empty()) return;
  joinScratch.swap(room.joining);
  joinWindows.fetch_add(1, std::memory_order_relaxed);
  const std::vector<SessionPtr>& joined = joinScratch;
  const std::size_t n = joined.size();
  auto records = [&](std::size_t first, std::size_t count) {
    CFrameWriter w(S_EVENT);
    w.Reserve(4 + count * sizeof(ST_USER_ITEM_DEPT));
    w.U16(CSMSG_USER_JOIN).U16(static_cast<WORD>(count));
    AppendRecords(w, joined, first, count);
    return MakeFrame(w);
  };
  const Frame all = records(0, n);
  for (const auto& m : room.members)
    if (!m->joinPending) Send(m, all, true);
  std::map<std::pair<std::size_t, std::size_t>, Frame> blocks;
  for (std::size_t i = 0; i + 1 < n; ++i) {
    if (joined[i]->room != &room) continue;
    for (std::size_t at = i + 1; at < n;) {
      std::size_t len = at & (~at + 1);  // the largest block aligned at `at`
      while (at + len > n) len >>= 1;
      Frame& f = blocks[{at, len}];
      if (!f) f = records(at, len);
      Send(joined[i], f, true);
      at += len;
    }
  }
  for (const auto& j : joined) j->joinPending = false;
  joinScratch.clear();
}

std::unique_ptr<RosterBlock> CMeetingService::Impl::NewRosterBlock() {
  auto b = std::make_unique<RosterBlock>();
  b->bytes = std::make_shared<std::vector<BYTE>>();
  b->bytes->reserve(kRosterBlockRecords * sizeof(ST_USER_ITEM_DEPT));
  return b;
}

// Behind the bytes any answer holds: they stay as they are.
void CMeetingService::Impl::RosterAppend(Room& room, Session& s) {
  if (room.roster.empty() || room.roster.back()->Count() == kRosterBlockRecords)
    room.roster.push_back(NewRosterBlock());
  RosterBlock& b = *room.roster.back();
  const BYTE* rec = reinterpret_cast<const BYTE*>(&s.rec);
  b.bytes->insert(b.bytes->end(), rec, rec + sizeof(s.rec));
  s.rosterBlock = &b;
}

// A member's record changed: its copy in the roster too.
void CMeetingService::Impl::RosterChanged(Session& s) {
  if (!s.rosterBlock) return;
  s.rosterBlock->Own();
  if (ST_USER_ITEM_DEPT* r = s.rosterBlock->Find(s.rec.wUserID)) *r = s.rec;
}

void CMeetingService::Impl::RosterRemove(Room& room, Session& s) {
  RosterBlock* b = s.rosterBlock;
  s.rosterBlock = nullptr;
  if (!b) return;
  b->Own();
  if (ST_USER_ITEM_DEPT* r = b->Find(s.rec.wUserID)) {
    auto at = b->bytes->begin() + (reinterpret_cast<BYTE*>(r) - b->bytes->data());
    b->bytes->erase(at, at + sizeof(ST_USER_ITEM_DEPT));
  }
  if (b->Count() == 0)
    room.roster.erase(std::find_if(room.roster.begin(), room.roster.end(),
                                   [b](const std::unique_ptr<RosterBlock>& p) { return p.get() == b; }));
  // Leaves thin the blocks out; a login answer is a piece per block, so they
  // are packed again once there are twice as many as needed (rarely: it
  // takes a block's worth of leaves).
  if (room.roster.size() > 2 * (room.members.size() / kRosterBlockRecords + 1)) {
    room.roster.clear();
    for (const auto& m : room.members) RosterAppend(room, *m);
  }
}

void CMeetingService::Impl::LeaveRoom(const SessionPtr& s, BYTE reason, bool lost) {
  if (s->state != SessionState::InRoom || !s->room) return;
  Room& room = *s->room;
  s->state = SessionState::Gone;
  s->room = nullptr;
  s->outsideSince = Clock::now();
  WatchOutside(*s);
  room.members.erase(std::remove(room.members.begin(), room.members.end(), s), room.members.end());
  RosterRemove(room, *s);
  WORD u = s->rec.wUserID;
  usedIds.erase(u);
  relay.MemberLeft(u);
  // The others must not keep a presenter or a share that is gone.
  if (s->rec.byLeadState == 2) {
    CS_LEADING_STATUS ls;
    ls.wUserID = u;
    ls.byNewState = 0;
    ls.byOldState = 2;
    Broadcast(room, RecordEvent(CSMSG_LEADING_STATUS, ls));
  }
  if (room.data.wScreenUserID == u) WriteRoomData(room, ROOMDATA_OFS_SCREEN, std::vector<BYTE>(6, 0));
  if (room.data.wMediaUserID == u) WriteRoomData(room, ROOMDATA_OFS_MEDIA, std::vector<BYTE>(7, 0));
  CS_USER_LEAVE leave;
  leave.wUserID = u;
  leave.nDeptID = s->rec.nDeptID;
  leave.byReason = reason;
  Broadcast(room, MakeFrame(CFrameWriter(S_EVENT).U16(CSMSG_USER_LEAVE).U16(1).Record(leave)));
  docs.OnMemberLeft(room.cfg->id, s->rec.dwAccountID);
  LOG_INFO("user %u left room %d (%zu present)", u, room.cfg->id, room.members.size());
  // A lost presenter's role waits for him (KeepLost).
  if (!lost) PromoteApplicant(room);
  if (!room.members.empty()) return;
  // Everybody's connection may drop at once while the service runs on: the
  // room then waits for their return as it does for one member's.
  if (lost)
    KeepRoomForReturn(room);
  else
    ResetRoom(room);
}

void CMeetingService::Impl::KeepRoomForReturn(Room& room) {
  if (!room.returnTimer) room.returnTimer = std::make_unique<asio::steady_timer>(io);
  room.returnTimer->expires_after(std::chrono::seconds(config.limits.roomKeptSeconds));
  room.returnTimer->async_wait([this, &room](const asio::error_code& ec) {
    if (ec || !room.members.empty()) return;
    LOG_INFO("room %d: nobody back in %d s", room.cfg->id, config.limits.roomKeptSeconds);
    ResetRoom(room);
  });
  LOG_INFO("room %d: its last member was lost; kept %d s for a return", room.cfg->id,
           config.limits.roomKeptSeconds);
}

void CMeetingService::Impl::ResetRoom(Room& room) {
  if (room.returnTimer) room.returnTimer->cancel();
  room.Reset();
  docs.ResetRoom(room.cfg->id);
}

void CMeetingService::Impl::WriteRoomData(Room& room, WORD offset, const std::vector<BYTE>& data) {
  std::memcpy(reinterpret_cast<BYTE*>(&room.data) + offset, data.data(), data.size());
  if (offset < ROOMDATA_OFS_MEDIA + sizeof(room.data.wMediaUserID) && offset + data.size() > ROOMDATA_OFS_MEDIA)
    relay.SetMediaSharer(room.cfg->id, room.data.wMediaUserID);
  for (std::size_t i = 0; i < kDefaultRightsSize; ++i) {
    const std::size_t at = kDefaultRightsFirst + i;
    if (at >= offset && at < offset + data.size()) room.rightsWritten[i] = true;
  }
  CS_ROOM_PRIVATEDATA_HEAD head;
  head.wOffset = offset;
  head.wLength = static_cast<WORD>(data.size());
  Broadcast(room, RecordEvent(CSMSG_ROOM_PRIVATEDATA, head, data.data(), data.size()));
}
