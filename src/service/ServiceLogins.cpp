// Logins: entering a room (the checks, the user id, the login answer), the
// password checks behind the guess throttle, and the data server's answers
// (the rooms a login may enter, the servers of a room).
#include <algorithm>

#include "Common/StringConvert.h"
#include "platform/core/Log.h"
#include "service/MeetingServiceImpl.h"

using namespace kzproto;
using namespace kzservice;

namespace {
// The screen channel of the server records. Every participant of a room gets
// the same one: the records are asked for by room number, before any login,
// and the screen streams are told apart by their media ids.
constexpr int kScreenChannel = 1;
}  // namespace

bool CMeetingService::Impl::OnLogin(const SessionPtr& s, CFrameReader& r) {
  DWORD roomId = r.U32();
  std::string name = r.Str(MAX_NAME);
  std::string digest = r.Str(MAX_DIGEST);
  BYTE type = r.U8();
  if (!r.Done()) return false;
  if (s->triedLogin) {
    Send(s, MakeFrame(CFrameWriter(S_LOGIN).I32(CS_ERR_PROTOCOL).U16(0)));
    return true;
  }
  s->triedLogin = true;
  Login(s, roomId, name, digest, type);
  return true;
}

// A login, at once or when its held password try has its turn.
void CMeetingService::Impl::Login(const SessionPtr& s, DWORD roomId, const std::string& name,
                                  const std::string& digest, BYTE type) {
  WORD wait = 0;
  int result = CheckLogin(s, roomId, name, digest, type, wait);
  if (result == kLoginHeld) return;
  if (result != CS_LOGIN_OK) {
    Send(s, MakeFrame(CFrameWriter(S_LOGIN).I32(result).U16(wait)));
    return;
  }
  Room& room = rooms[roomId];
  ST_USER_ITEM_DEPT& u = s->rec;
  u = ST_USER_ITEM_DEPT();
  u.wUserID = AllocUserId();
  const std::u16string wide = WideName(name);
  std::copy(wide.begin(), wide.end(), u.szName);
  if (s->account) {
    u.dwAccountID = s->account->id;
    u.byRole = s->account->role;
    u.nDeptID = s->account->dept;
  } else {
    u.dwAccountID = GUEST_ACCOUNT_BASE + u.wUserID;
    u.byRole = 1;
  }
  s->source = SourceOf(*s);
  // Back after a lost connection: he claims its record (nobody else may),
  // and the way past the lock is used up; an administrator is back.
  s->keptId = 0;
  const Room::MemberKey key = KeyOf(*s);
  Room::Kept* k = room.locked ? KeptFor(room, key, true) : nullptr;
  if (!k) k = KeptFor(room, key, false);
  if (k) Claim(room, *k, *s);
  s->state = SessionState::InRoom;
  s->room = &room;
  room.members.push_back(s);
  s->openedRoom = room.members.size() == 1;
  RosterAppend(room, *s);

  ST_ROOM_INFO info;
  info.nRoomID = static_cast<int>(roomId);
  CopyField(info.szRoomName, sizeof(info.szRoomName), room.cfg->name);
  info.byConfMode = room.confMode;
  info.byLocked = room.locked;
  info.dwMyAccountID = u.dwAccountID;
  info.wMyUserID = u.wUserID;
  info.byMyRole = u.byRole;
  std::memcpy(info.roomPrivate, &room.data, sizeof(room.data));
  // The member list (620 KB in a room of 5,000) is not copied: the answer
  // is its head and the roster's blocks as they are now, in one write.
  CFrameWriter w(S_LOGIN);
  w.I32(CS_LOGIN_OK).U16(0).Record(info).Record(room.cfg->config);
  w.U16(static_cast<WORD>(config.depts.size()));
  for (const auto& d : config.depts) w.Record(d);
  w.U16(static_cast<WORD>(room.members.size()));
  std::vector<BYTE> head = w.Finish();
  const DWORD len =
      static_cast<DWORD>(head.size() - FRAME_HEAD + room.members.size() * sizeof(ST_USER_ITEM_DEPT));
  std::memcpy(head.data(), &len, 4);
  const std::size_t headSize = head.size();
  answerScratch.clear();
  answerScratch.push_back(Piece{std::make_shared<const std::vector<BYTE>>(std::move(head)), headSize});
  for (const auto& b : room.roster) answerScratch.push_back(Piece{b->bytes, b->bytes->size()});
  Send(s, answerScratch.data(), answerScratch.size());
  answerScratch.clear();
  // Announced together with everybody else who joins in this window.
  if (room.joining.empty()) roomsJoining.push_back(&room);
  room.joining.push_back(s);
  s->joinPending = true;
  ArmJoins(room.members.size());
  LOG_INFO("user %u joined room %u (%zu present)", u.wUserID, roomId, room.members.size());
}

int CMeetingService::Impl::CheckLogin(const SessionPtr& s, DWORD roomId, const std::string& name,
                                      const std::string& digest, BYTE type, WORD& wait) {
  auto it = rooms.find(roomId);
  if (it == rooms.end()) return CS_ERR_NO_ROOM;
  Room& room = it->second;
  if (room.cfg->loginError != 0) {
    if (room.cfg->loginError == CS_LOGIN_WAIT) wait = static_cast<WORD>(config.fullWaitSeconds);
    return room.cfg->loginError;
  }
  if (name.empty()) return CS_ERR_BAD_NAME;
  if (room.cfg->capacity == 0) return CS_ERR_ROOM_CLOSED;
  CServiceAccount* account = nullptr;
  std::weak_ptr<Session> weak = s;
  auto again = [this, weak, roomId, name, digest, type] {
    SessionPtr held = weak.lock();
    if (held && !held->closing && !held->closed && held->state != SessionState::InRoom)
      Login(held, roomId, name, digest, type);
  };
  if (type == CS_LOGIN_NUMBER || type == CS_LOGIN_NUMBER_5) {
    if (!room.cfg->passwordMd5.empty()) return CS_ERR_BAD_PASSWORD;
  } else if (type == CS_LOGIN_NUMBER_PASSWORD) {
    bool bound = !room.tokenDigest.empty() && DigestsEqual(digest, room.tokenDigest);
    if (!bound) {
      Password p = MeetingPassword(s, room, digest, again);
      if (p == Password::Held) return kLoginHeld;
      if (p == Password::Wrong) return CS_ERR_BAD_PASSWORD;
    }
    // The room's own login data makes the participant its bound account.
    if (bound && name == room.cfg->boundAccount) account = Account(name);
  } else {
    account = Account(name);
    if (!account) return CS_ERR_BAD_PASSWORD;
    Password p = AccountPassword(s, *account, digest, again);
    if (p == Password::Held) return kLoginHeld;
    if (p == Password::Wrong) return CS_ERR_BAD_PASSWORD;
    if (!Admitted(*room.cfg, *account)) return CS_ERR_NOT_ALLOWED;
  }
  const bool byPassword = account && type != CS_LOGIN_NUMBER_PASSWORD;
  if (room.locked && !(account && IsAdminRole(account->role))) {
    // A member whose connection was lost comes back in; who is known by his
    // name only from the address he was lost from (Room::kept).
    if (!KeptFor(room, KeyOf(account, byPassword, WideName(name), SourceOf(*s)), true)) return CS_ERR_LOCKED;
    LOG_INFO("a member lost from locked room %u comes back", roomId);
  }
  // No place for him: the room's, or a user id. The waiting answer would
  // tell him the meeting has not started, and a full room stays full.
  if (static_cast<int>(room.members.size()) >= room.cfg->capacity) return CS_ERR_ROOM_CLOSED;
  if (usedIds.size() >= config.limits.userIds) return CS_ERR_ROOM_CLOSED;
  s->account = account;
  s->accountByPassword = byPassword;
  return CS_LOGIN_OK;
}

// Password checks go through the guess throttle, keyed by account and by
// room, with the peer's address as the try's source; each failure is logged
// (never the password).
CMeetingService::Impl::Password CMeetingService::Impl::CheckPassword(const SessionPtr& s,
                                                                     const std::string& key,
                                                                     const std::string& given,
                                                                     const std::string& want,
                                                                     std::function<void()> again) {
  const auto now = Clock::now();
  asio::error_code ec;
  const auto peer = s->socket.remote_endpoint(ec);
  const std::string source = ec ? std::string() : peer.address().to_string();
  bool check = true;
  // The client's retry of a request refused for this very password: refused
  // again at once, not counted again (a new password still is).
  if (!heldTurn && guesses.Repeated(key, source, given, now) && !DigestsEqual(given, want)) {
    LOG_INFO("the same wrong password for %s again from its address: not counted again", key.c_str());
    return Password::Wrong;
  }
  if (heldTurn) {
    // A held try run again: its turn, or refused unchecked.
    check = *heldTurn;
    heldTurn.reset();
  } else {
    auto turn = [this, again = std::move(again)](bool checkIt) {
      heldTurn = checkIt;
      again();
      heldTurn.reset();
    };
    switch (guesses.Try(key, source, now, std::move(turn))) {
      case CGuessThrottle::Verdict::Check:
        break;
      case CGuessThrottle::Verdict::Held:
        ArmGuesses();
        return Password::Held;
    }
  }
  if (!check) return Password::Wrong;
  if (DigestsEqual(given, want)) {
    guesses.Passed(key, source, now);
    ArmGuesses();
    return Password::Right;
  }
  long refused = 0;
  auto delay = guesses.Failed(key, source, now, refused, given);
  ++wrongCounted;
  ArmGuesses();
  LOG_INFO("wrong password for %s (%ld tries refused unchecked before); next check in %lld ms", key.c_str(),
           refused,
           static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(delay).count()));
  return Password::Wrong;
}

// The held password tries have their turn when the throttle says.
void CMeetingService::Impl::ArmGuesses() {
  const Clock::time_point due = guesses.NextDue();
  if (due == Clock::time_point::max()) {
    guessTimer.cancel();
    return;
  }
  guessTimer.expires_at(due);
  guessTimer.async_wait([this](const asio::error_code& ec) {
    if (ec) return;
    guesses.RunDue(Clock::now());
    ArmGuesses();
  });
}

CMeetingService::Impl::Password CMeetingService::Impl::MeetingPassword(const SessionPtr& s, const Room& room,
                                                                       const std::string& digest,
                                                                       std::function<void()> again) {
  if (room.cfg->passwordMd5.empty()) return Password::Right;
  return CheckPassword(s, "meeting password of room " + std::to_string(room.cfg->id), digest,
                       room.cfg->passwordMd5, std::move(again));
}

CMeetingService::Impl::Password CMeetingService::Impl::AccountPassword(const SessionPtr& s,
                                                                       const CServiceAccount& a,
                                                                       const std::string& digest,
                                                                       std::function<void()> again) {
  return CheckPassword(s, "account " + a.name, digest, a.passwordMd5, std::move(again));
}

CServiceAccount* CMeetingService::Impl::Account(const std::string& name) {
  for (auto& a : config.accounts)
    if (a.name == name) return &a;
  return nullptr;
}

bool CMeetingService::Impl::Admitted(const CServiceRoom& room, const CServiceAccount& a) {
  return room.accounts.empty() ||
         std::find(room.accounts.begin(), room.accounts.end(), a.name) != room.accounts.end();
}

// User ids step by 8 (a user's media ids are id + 0..7) and are unique in the service.
WORD CMeetingService::Impl::AllocUserId() {
  for (;;) {
    nextId = static_cast<WORD>(nextId + 8);
    if (nextId == 0) continue;
    if (usedIds.insert(nextId).second) return nextId;
  }
}

// The name as the member records hold it: at most 31 characters.
std::u16string CMeetingService::Impl::WideName(const std::string& name) {
  CStringConvert conv;
  const char16_t* wide = conv.GBKToWide(name.c_str());
  std::u16string out;
  for (int i = 0; i < 31 && wide[i]; ++i) out.push_back(wide[i]);
  return out;
}

std::string CMeetingService::Impl::SourceOf(const Session& s) {
  asio::error_code ec;
  const auto peer = s.socket.remote_endpoint(ec);
  return ec ? std::string() : peer.address().to_string();
}

bool CMeetingService::Impl::OnDsRooms(const SessionPtr& s, CFrameReader& r) {
  DWORD number = r.U32();
  std::string name = r.Str(MAX_NAME);
  std::string digest = r.Str(MAX_DIGEST);
  BYTE type = r.U8();
  if (!r.Done()) return false;
  DsRooms(s, number, name, digest, type);
  return true;
}

// The rooms a data-server login may enter, at once or when its held password
// try has its turn.
void CMeetingService::Impl::DsRooms(const SessionPtr& s, DWORD number, const std::string& name,
                                    const std::string& digest, BYTE type) {
  std::weak_ptr<Session> weak = s;
  auto again = [this, weak, number, name, digest, type] {
    SessionPtr held = weak.lock();
    if (held && !held->closing && !held->closed) DsRooms(held, number, name, digest, type);
  };
  int result = 0;
  std::vector<ST_CONF_ROOM> list;
  // The free trial asks for no number: it is shown the trial room.
  if (type == CS_LOGIN_NUMBER_5 && number == 0) number = config.trialRoom;
  if (type == CS_LOGIN_NUMBER || type == CS_LOGIN_NUMBER_5 || type == CS_LOGIN_NUMBER_PASSWORD) {
    auto it = rooms.find(number);
    if (it == rooms.end()) {
      result = CS_ERR_NO_ROOM;
    } else if (Password p = type == CS_LOGIN_NUMBER_PASSWORD ? MeetingPassword(s, it->second, digest, again)
                                                             : Password::Right;
               p != Password::Right) {
      if (p == Password::Held) return;
      result = CS_ERR_BAD_PASSWORD;
    } else {
      // The bound login data admits without the meeting password: only for
      // those who gave it (or when the room has none).
      bool proved = it->second.cfg->passwordMd5.empty() || type == CS_LOGIN_NUMBER_PASSWORD;
      list.push_back(ConfRoom(it->second, proved));
    }
  } else {
    const CServiceAccount* a = config.FindAccount(name);
    const Password p = a ? AccountPassword(s, *a, digest, again) : Password::Wrong;
    if (p == Password::Held) return;
    if (p != Password::Right) {
      result = CS_ERR_BAD_PASSWORD;
    } else {
      for (auto& [id, room] : rooms)
        if (Admitted(*room.cfg, *a)) list.push_back(ConfRoom(room, true));
    }
  }
  CFrameWriter w(S_DS_ROOMS);
  w.I32(result).U16(static_cast<WORD>(list.size()));
  for (const auto& room : list) w.Record(room);
  Send(s, MakeFrame(w));
}

ST_CONF_ROOM CMeetingService::Impl::ConfRoom(const Room& room, bool withBoundData) const {
  ST_CONF_ROOM c;
  c.dwRoomID = room.cfg->id;
  CopyField(c.szRoomName, sizeof(c.szRoomName), room.cfg->name);
  c.wCapacity = static_cast<WORD>(room.cfg->capacity);
  c.wOnline = static_cast<WORD>(room.members.size());
  c.byPasswordFree = room.cfg->passwordMd5.empty() ? 1 : 0;
  if (!room.cfg->boundAccount.empty() && withBoundData) {
    c.byBound = 1;
    c.dwBoundConfID = room.cfg->id;
    CopyField(c.szBoundPassword, sizeof(c.szBoundPassword), room.token);
    CopyField(c.szBoundName, sizeof(c.szBoundName), room.cfg->boundAccount);
  }
  return c;
}

bool CMeetingService::Impl::OnDsServers(const SessionPtr& s, CFrameReader& r) {
  DWORD number = r.U32();
  if (!r.Done()) return false;
  CFrameWriter w(S_DS_SERVERS);
  if (rooms.find(number) == rooms.end()) {
    w.I32(CS_ERR_NO_ROOM).U16(0);
  } else {
    ST_SERVER_ITEM item;
    for (char* addr : {item.szCsAddress, item.szAvAddress, item.szDocAddress, item.szDoc2Address})
      CopyField(addr, 16, "127.0.0.1");
    CopyField(item.szScreenAddress, sizeof(item.szScreenAddress), "127.0.0.1");
    item.wCsPort = item.wAvPort = item.wDocPort = item.wDoc2Port = item.wScreenPort = port;
    // A client skips a room's share record whose channel is 0 (a cleared
    // record): with 0 here nobody who entered after a share began would see it.
    item.nScreenChannel = kScreenChannel;
    const int records = rooms[number].cfg->serverRecords;
    w.I32(0).U16(static_cast<WORD>(records));
    for (int i = 0; i < records; ++i) w.Record(item);
  }
  Send(s, MakeFrame(w));
  return true;
}
