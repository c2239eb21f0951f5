// A room of the meeting service: its data, its members and the roster of
// their records that login answers are made of. Internal to the service
// (MeetingServiceImpl.h).
#pragma once

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "components/cs/CsRecords.h"
#include "service/ServiceConfig.h"
#include "service/ServiceConnection.h"

namespace kzservice {

// The room's default rights: recording allowed, chat rights, interjection.
constexpr WORD kDefaultRightsFirst = ROOMDATA_OFS_RECORD_ALLOWED;
constexpr std::size_t kDefaultRightsSize = ROOMDATA_OFS_INTERJECT + 1u - ROOMDATA_OFS_RECORD_ALLOWED;

// Up to kRosterBlockRecords member records, in join order, as they go into a
// login answer. The bytes an answer refers to never change while it holds
// them: a join appends behind them (the capacity is reserved, so they do not
// move), and a change or removal of a record while the block is held makes a
// new block (copy on write; 31 KB, not the whole room).
constexpr std::size_t kRosterBlockRecords = 256;
struct RosterBlock {
  std::shared_ptr<std::vector<BYTE>> bytes;

  std::size_t Count() const { return bytes->size() / sizeof(ST_USER_ITEM_DEPT); }
  ST_USER_ITEM_DEPT* At(std::size_t i) { return reinterpret_cast<ST_USER_ITEM_DEPT*>(bytes->data()) + i; }
  // The record of that user, nullptr when not here.
  ST_USER_ITEM_DEPT* Find(WORD userId) {
    for (std::size_t i = 0, n = Count(); i < n; ++i)
      if (At(i)->wUserID == userId) return At(i);
    return nullptr;
  }
  // Before changing bytes a queued answer may hold: a copy of its own.
  void Own() {
    if (bytes.use_count() == 1) return;
    auto copy = std::make_shared<std::vector<BYTE>>();
    copy->reserve(kRosterBlockRecords * sizeof(ST_USER_ITEM_DEPT));
    copy->assign(bytes->begin(), bytes->end());
    bytes = std::move(copy);
  }
};

struct Room {
  // Who a member is to the memory of lost connections: an account's id, and
  // where the account is not proved by its password (guests: id 0) the name
  // and the address he was lost from, so that a login by name finds only the
  // records of its own address, however many others share the name.
  struct MemberKey {
    DWORD account = 0;
    std::u16string name;  // empty: an account proved by its password
    std::string source;   // with a name only
    auto operator<=>(const MemberKey&) const = default;
  };

  const CServiceRoom* cfg = nullptr;
  std::string token, tokenDigest;  // bound rooms
  ST_ROOM_PRIVATEDATA data;
  BYTE locked = 0;
  BYTE confMode = 0;
  // Which bytes of the default rights were written since the room opened.
  std::array<bool, kDefaultRightsSize> rightsWritten{};
  std::vector<SessionPtr> members;  // join order
  // The members' records in join order, for login answers: gathered from
  // their sessions, scattered over the heap, they cost a cache miss per record
  // and login, and copied into each answer 620 KB per login in a room of
  // 5,000. A login answer refers to these blocks instead; each change of a
  // record is written here as it is made (RosterChanged).
  std::vector<std::unique_ptr<RosterBlock>> roster;
  std::vector<SessionPtr> joining;  // joined since the last announcement, in order
  // What members whose connection was lost held, one record per lost
  // connection, until the connection that comes back as him claims it (at
  // his login) or the time is up: the floor (1 hand raised, 2 held), the
  // presenter role, his being an administrator (applications for the role
  // wait for either as long) and, lost from a locked room, the way back in
  // past the lock. Who he was: an account proved by its password, by the
  // account alone, from any address; anybody else by his name and only from
  // the address he was lost from: a guest's name is anybody's to type, and so
  // is a bound room's account, whose login data anyone listing the room gets.
  // Outlives the room's reset: everybody may have lost the connection at once.
  //
  // What a record holds keeps the time of the loss that first kept it: one
  // who comes back and is lost again without taking up his floor or role
  // (asking for it) carries them into the new record with their old end, so
  // coming and going does not hold them for ever.
  //
  // A loss, a claim and an expiry touch only the records they are about: the
  // records are indexed by who (for logins: unclaimed ones only), by their
  // end (expiry takes the oldest) and, for the presenter role, by the ends of
  // those that hold it (whether the role waits is the latest of them), never
  // scanned whole. A record goes at its end (keptTimer), whether or not
  // anybody is lost again.
  struct Kept {
    unsigned long long id = 0;
    BYTE floor = 0;
    bool lead = false;
    bool chair = false;
    bool passLock = false;
    bool claimed = false;  // by a connection that came back as him
    Clock::time_point floorUntil, leadUntil;
    Clock::time_point until;  // the latest of what it holds; then it is dropped
    unsigned long long leadRound = 0;  // the lead is void once anybody presented after it
    std::multimap<MemberKey, Kept*>::iterator byKey;  // keptByKey.end() once claimed
    std::multiset<Clock::time_point>::iterator leadEnd, chairEnd;  // while lead, chair
  };
  std::map<unsigned long long, Kept> kept;          // by id: in the order of the losses
  std::multimap<MemberKey, Kept*> keptByKey;        // unclaimed, under one key in the order of the losses
  std::set<std::pair<Clock::time_point, unsigned long long>> keptEnds;  // (until, id)
  std::multiset<Clock::time_point> leadEnds, chairEnds;  // of the records holding the role or an administrator
  unsigned long long keptSerial = 0;
  unsigned long long leadRound = 0;  // counts who began presenting: older kept leads are void
  bool KeptLead(const Kept& k) const { return k.lead && k.leadRound == leadRound; }
  bool KeptEmpty(const Kept& k) const { return k.floor == 0 && !KeptLead(k) && !k.chair && !k.passLock; }
  // Runs while the role waits for a lost presenter or administrator; then
  // the earliest applicant may have it.
  std::unique_ptr<asio::steady_timer> leadTimer;
  Clock::time_point leadTimerAt;  // what it runs to
  unsigned long long applications = 0;  // presenter applications made, for their order
  // Armed while the room keeps records, for the earliest end among them.
  std::unique_ptr<asio::steady_timer> keptTimer;
  Clock::time_point keptTimerAt;  // what it is armed for; zero when not armed
  // Runs while the room, its last member lost, waits for a return with its
  // data and documents as they were; nobody back by then, it is reset.
  std::unique_ptr<asio::steady_timer> returnTimer;

  void Reset() {
    data = ST_ROOM_PRIVATEDATA();
    locked = 0;
    confMode = 0;
    rightsWritten.fill(false);
  }
  SessionPtr Find(WORD userId) const {
    for (const auto& s : members)
      if (s->rec.wUserID == userId) return s;
    return nullptr;
  }
  int Speakers() const {
    int n = 0;
    for (const auto& s : members)
      if (s->rec.bySpeakState == 2) ++n;
    return n;
  }
  bool HasChair() const {
    for (const auto& s : members)
      if (IsAdminRole(s->rec.byRole) || s->rec.byLeadState == 2) return true;
    return false;
  }
};

inline bool IsPrivileged(const Session& s) {
  return IsAdminRole(s.rec.byRole) || s.rec.byLeadState == 2;
}

}  // namespace kzservice
