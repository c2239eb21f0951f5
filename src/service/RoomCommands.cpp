// The room commands of a participant: roles, presenter, floor, video,
// transmits, the room's and the participants' data, and who may do which.
#include <algorithm>

#include "platform/core/Log.h"
#include "service/MeetingServiceImpl.h"

using namespace kzproto;
using namespace kzservice;

namespace {

// Recipients of a transmit that are not user ids.
constexpr WORD kToEverybody = 0;
constexpr WORD kToAdministrators = 1;

constexpr int kKickGraceSeconds = 30;  // a kicked client closes itself; else the service does

}  // namespace

bool CMeetingService::Impl::ParseRoomCommand(WORD type, CFrameReader& r) {
  Command c;
  WORD n = 0;
  const BYTE* p = nullptr;
  switch (type) {
    case C_LEAVE:
    case C_APPLY_LEAD:
    case C_WITHDRAW_LEAD:
    case C_GIVEUP_ADMIN:
    case C_QUERY_MEMBERS:
      break;
    case C_MEDIA_STATE:
      for (BYTE& v : c.b) v = r.U8();
      break;
    case C_AWARD_LEAD:
    case C_AWARD_SPEAK:
    case C_TEMP_ADMIN:
    case C_BROADCAST_VIDEO:
      c.user = r.U16();
      c.b[0] = r.U8();
      break;
    case C_APPLY_SPEAK:
    case C_LOCK:
    case C_CONF_MODE:
    case C_SERVER_RECORD:
      c.b[0] = r.U8();
      break;
    case C_REQUEST_VIDEO:
      c.user = r.U16();
      break;
    case C_APPLY_ADMIN:
      c.s1 = r.Str(MAX_DIGEST);
      break;
    case C_MODIFY_PASSWORD:
      c.s1 = r.Str(MAX_NAME);
      c.s2 = r.Str(MAX_DIGEST);
      c.s3 = r.Str(MAX_DIGEST);
      c.s4 = r.Str(MAX_DIGEST);
      break;
    case C_KICK:
      c.user = r.U16();
      c.word2 = r.U16();
      c.s1 = r.Str(MAX_TEXT);
      break;
    case C_TRANSMIT:
      c.user = r.U16();
      c.word2 = r.U16();
      p = r.Blob(n);
      break;
    case C_ROOM_DATA:
      c.offset = r.U16();
      p = r.Blob(n);
      c.b[0] = r.U8();
      if (r.ok() && (n == 0 || c.offset + n > ROOM_PRIVATEDATA_SIZE)) return false;
      break;
    case C_USER_DATA:
      c.user = r.U16();
      c.offset = r.U16();
      p = r.Blob(n);
      c.b[0] = r.U8();
      if (r.ok() && (n == 0 || c.offset + n > sizeof(ST_USER_PRIVATEDATA))) return false;
      break;
    default:
      return false;
  }
  if (!r.Done()) return false;
  if (p) c.data.assign(p, p + n);
  cmd = std::move(c);
  return true;
}

void CMeetingService::Impl::ApplyAdmin(const SessionPtr& s, const std::string& digest) {
  Room& room = *s->room;
  ST_USER_ITEM_DEPT& me = s->rec;
  const std::string& want = room.cfg->adminPasswordMd5;
  Password p = Password::Wrong;
  if (!want.empty()) {
    std::weak_ptr<Session> weak = s;
    p = CheckPassword(s, "administrator password of room " + std::to_string(room.cfg->id), digest, want,
                      [this, weak, digest, in = &room] {
                        SessionPtr again = weak.lock();
                        if (again && !again->closing && !again->closed &&
                            again->state == SessionState::InRoom && again->room == in)
                          ApplyAdmin(again, digest);
                      });
  }
  if (p == Password::Held) return;
  if (p == Password::Right) {
    if (!IsAdminRole(me.byRole)) SetRole(room, *s, 0);
  } else {
    // A wrong password: the applicant alone hears his unchanged role.
    LOG_INFO("administrator password of user %u refused", me.wUserID);
    Send(s, RightEvent(me));
  }
}

// Only the account's own password proves it: a connection that became the
// account through a bound room's login data (which anyone listing the room
// receives) is told there is no such account. The old password is one more
// guess at the account's password, throttled with the logins' tries.
void CMeetingService::Impl::ModifyPassword(const SessionPtr& s, const std::string& name,
                                           const std::string& old, const std::string& fresh,
                                           const std::string& repeated) {
  CServiceAccount* account = s->account;
  int result = CS_PWD_OK;
  if (!account || !s->accountByPassword || account->name != name) {
    result = CS_PWD_NO_ACCOUNT;
  } else {
    std::weak_ptr<Session> weak = s;
    const Password p = AccountPassword(s, *account, old, [this, weak, name, old, fresh, repeated] {
      SessionPtr again = weak.lock();
      if (again && !again->closing && !again->closed && again->state == SessionState::InRoom)
        ModifyPassword(again, name, old, fresh, repeated);
    });
    if (p == Password::Held) return;
    if (p != Password::Right)
      result = CS_PWD_OLD_WRONG;
    else if (fresh != repeated || !IsDigest(fresh))
      result = CS_PWD_MISMATCH;
    else
      account->passwordMd5 = fresh;  // for this run of the service
  }
  Send(s, ValueEvent(CSMSG_PASSWORD_RESULT, static_cast<DWORD>(result)));
}

void CMeetingService::Impl::RunRoomCommand(const SessionPtr& s, WORD type, const Command& c) {
  Room& room = *s->room;
  ST_USER_ITEM_DEPT& me = s->rec;
  switch (type) {
    case C_LEAVE:
      Forget(room, *s);
      LeaveRoom(s, 0);
      break;
    case C_MEDIA_STATE: {
      me.byAudioState = c.b[0];
      me.byChannelMask = c.b[1];
      me.byCaptureCount = c.b[2];
      me.byDeviceCount = c.b[4];
      int count = 0;
      for (int i = 0; i < 8; ++i)
        if (me.byChannelMask & (1u << i)) count = i + 1;
      me.byChannelCount = static_cast<BYTE>(count);
      RosterChanged(*s);
      // The broadcast bits stay: a camera switched off is not shown (the
      // others show a channel only with both bits), and switched on again it
      // is shown where it was, without anybody broadcasting it anew.
      Broadcast(room, MakeFrame(CFrameWriter(S_EVENT).U16(CSMSG_USER_MEDIA).U16(1).Record(me)));
      break;
    }
    case C_APPLY_LEAD: {
      if (me.byLeadState == 2) break;
      // The role of a presenter whose connection was lost waits for him
      // while others wait for it; nobody waiting, it is free as before.
      const bool his = TakeKeptLead(room, *s);
      bool free = std::none_of(room.members.begin(), room.members.end(),
                               [](const SessionPtr& m) { return m->rec.byLeadState == 2; });
      bool queue = std::any_of(room.members.begin(), room.members.end(),
                               [](const SessionPtr& m) { return m->rec.byLeadState == 1; });
      SetLead(room, *s, free && (his || !queue || !LeadWaits(room)) ? 2 : 1);
      break;
    }
    case C_WITHDRAW_LEAD:
      SetLead(room, *s, 0);
      PromoteApplicant(room);
      break;
    case C_AWARD_LEAD: {
      SessionPtr target = room.Find(c.user);
      if (!target) return Refused(s, type, c.user);
      if (!IsPrivileged(*s) || (c.b[0] != 0 && c.b[0] != 2)) return Refused(s, type);
      if (c.b[0] == 2) {
        for (const auto& m : room.members)
          if (m != target && m->rec.byLeadState == 2) SetLead(room, *m, 0);
      }
      SetLead(room, *target, c.b[0]);
      PromoteApplicant(room);
      break;
    }
    case C_APPLY_SPEAK: {
      if (c.b[0] == 0) {
        SetSpeak(room, *s, 0);
      } else if (me.bySpeakState == 0) {
        const bool roomForMore = room.Speakers() < room.cfg->config.wMaxSpeakers;
        // Back after a lost connection: what he had, not what a newcomer
        // would get (who is back first must not decide it).
        const BYTE kept = TakeKeptFloor(room, *s);
        bool grant =
            kept != 0 ? kept == 2 && roomForMore : (IsPrivileged(*s) || !room.HasChair()) && roomForMore;
        SetSpeak(room, *s, grant ? 2 : 1);
      }
      break;
    }
    case C_AWARD_SPEAK: {
      SessionPtr target = room.Find(c.user);
      if (!target) return Refused(s, type, c.user);
      if (!IsPrivileged(*s) || (c.b[0] != 0 && c.b[0] != 2)) return Refused(s, type);
      if (c.b[0] == 2 && target->rec.bySpeakState != 2 && room.Speakers() >= room.cfg->config.wMaxSpeakers) {
        LOG_INFO("floor for user %u refused: %d speakers is the maximum", c.user, room.Speakers());
        break;
      }
      SetSpeak(room, *target, c.b[0]);
      break;
    }
    case C_APPLY_ADMIN:
      ApplyAdmin(s, c.s1);
      break;
    case C_GIVEUP_ADMIN:
      if (IsAdminRole(me.byRole)) SetRole(room, *s, 1);
      PromoteApplicant(room);
      break;
    case C_TEMP_ADMIN: {
      SessionPtr target = room.Find(c.user);
      if (!target) return Refused(s, type, c.user);
      if (!IsAdminRole(me.byRole)) return Refused(s, type);
      if (c.b[0] && !IsAdminRole(target->rec.byRole))
        SetRole(room, *target, 5);
      else if (!c.b[0] && target->rec.byRole == 5)
        SetRole(room, *target, 1);
      break;
    }
    case C_MODIFY_PASSWORD:
      ModifyPassword(s, c.s1, c.s2, c.s3, c.s4);
      break;
    case C_LOCK: {
      if (!IsAdminRole(me.byRole)) return Refused(s, type);
      BYTE lock = c.b[0] ? 1 : 0;
      if (lock == room.locked) break;
      room.locked = lock;
      Broadcast(room, ValueEvent(CSMSG_ROOM_STATE, lock));
      break;
    }
    case C_KICK: {
      SessionPtr target = room.Find(c.user);
      if (!target) return Refused(s, type, c.user);
      if (target == s || !IsAdminRole(me.byRole)) return Refused(s, type);
      Send(target, ValueEvent(CSMSG_KICKED, c.word2));
      Forget(room, *target);
      LeaveRoom(target, 1);
      std::weak_ptr<Session> weak = target;
      target->kickTimer.expires_after(std::chrono::seconds(kKickGraceSeconds));
      target->kickTimer.async_wait([this, weak](const asio::error_code& ec) {
        if (auto t = weak.lock(); t && !ec) Drop(t, "kicked");
      });
      break;
    }
    case C_REQUEST_VIDEO: {
      CS_VIDEO_CHANNEL v;
      v.wMediaID = c.user;
      SessionPtr owner = room.Find(static_cast<WORD>(c.user & ~7u));
      if (!owner)
        v.wError = CS_VIDEO_NO_USER;
      else if (!(owner->rec.byChannelMask & (1u << (c.user & 7))))
        v.wError = CS_VIDEO_NO_CHANNEL;
      else
        v.nStream = c.user;
      Send(s, RecordEvent(CSMSG_VIDEO_CHANNEL, v));
      break;
    }
    case C_BROADCAST_VIDEO: {
      WORD mediaId = c.user;
      int channel = mediaId & 7;
      SessionPtr owner = room.Find(static_cast<WORD>(mediaId & ~7u));
      CS_BROADCAST_VIDEO b;
      b.wMediaID = mediaId;
      b.byOn = c.b[0] ? 1 : 0;
      if (!owner)
        b.wError = CS_VIDEO_NO_USER;
      else if (owner != s && !IsPrivileged(*s))
        b.wError = CS_VIDEO_NO_RIGHT;
      else if (b.byOn && channel != 7 && !(owner->rec.byChannelMask & (1u << channel)))
        b.wError = CS_VIDEO_NO_CHANNEL;
      if (b.wError) {
        Send(s, RecordEvent(CSMSG_BROADCAST_VIDEO, b));
        break;
      }
      bool on = owner->rec.byBroadcastMask & (1u << channel);
      if (on == static_cast<bool>(b.byOn)) break;
      owner->rec.byBroadcastMask ^= static_cast<BYTE>(1u << channel);
      RosterChanged(*owner);
      b.nStream = mediaId;
      Broadcast(room, RecordEvent(CSMSG_BROADCAST_VIDEO, b));
      break;
    }
    case C_CONF_MODE: {
      if (!IsPrivileged(*s) || c.b[0] > 1) return Refused(s, type);
      if (room.confMode == c.b[0]) break;
      room.confMode = c.b[0];
      Broadcast(room, ValueEvent(CSMSG_CONF_MODE, room.confMode));
      break;
    }
    case C_TRANSMIT: {
      if (c.word2 == CH323Gateway::kCallCode) return OnH323Call(s, room, c.data);
      CS_TRANSMIT_HEAD head;
      head.wToUserID = c.user;
      head.wFromUserID = me.wUserID;  // from the connection, never from the sender's word
      head.wCode = c.word2;
      head.wLength = static_cast<WORD>(c.data.size());
      if (c.user == kToEverybody) {
        Broadcast(room, RecordEvent(CSMSG_TRANSMIT, head, c.data.data(), c.data.size()), s.get(), false);
      } else if (c.user == kToAdministrators) {
        // Every administrator but the sender; user ids are multiples of 8, so
        // no member is ever user 1.
        Frame f;
        for (const auto& m : room.members) {
          if (m == s || !IsAdminRole(m->rec.byRole)) continue;
          if (!f) f = RecordEvent(CSMSG_TRANSMIT, head, c.data.data(), c.data.size());
          Send(m, f);
        }
      } else if (SessionPtr target = room.Find(c.user)) {
        if (target != s) Send(target, RecordEvent(CSMSG_TRANSMIT, head, c.data.data(), c.data.size()));
      } else {
        return Refused(s, type, c.user);
      }
      break;
    }
    case C_ROOM_DATA: {
      if (!MayWriteRoomData(room, *s, c.offset, c.data)) return Refused(s, type);
      WriteRoomData(room, c.offset, c.data);
      break;
    }
    case C_USER_DATA: {
      SessionPtr target = room.Find(c.user);
      if (!target) return Refused(s, type, c.user);
      if (target != s && !IsPrivileged(*s)) return Refused(s, type);
      ST_USER_PRIVATEDATA next = target->rec.privateData;
      std::memcpy(reinterpret_cast<BYTE*>(&next) + c.offset, c.data.data(), c.data.size());
      const DWORD group = target->rec.privateData.dwGroupID;
      // Voice groups are made by administrators alone (the presenter's role
      // is free for anyone to take); anyone else may only leave his own group.
      if (next.dwGroupID != group && !IsAdminRole(s->rec.byRole) && !(target == s && next.dwGroupID == 0))
        return Refused(s, type);
      target->rec.privateData = next;
      if (next.dwGroupID != group) relay.SetGroup(target->rec.wUserID, next.dwGroupID);
      RosterChanged(*target);
      Broadcast(room, MakeFrame(CFrameWriter(S_EVENT)
                                    .U16(CSMSG_USER_PRIVATEDATA)
                                    .U16(target->rec.wUserID)
                                    .Record(target->rec.privateData)));
      break;
    }
    case C_QUERY_MEMBERS: {
      CFrameWriter w(S_MEMBERS);
      if (!IsAdminRole(me.byRole)) {
        w.I32(CS_ERR_NOT_ALLOWED).U16(0);
      } else {
        std::vector<ST_ROLLCALL_MEMBER> list;
        for (const auto& a : config.accounts) {
          if (!Admitted(*room.cfg, a)) continue;
          ST_ROLLCALL_MEMBER m;
          m.dwMemberID = a.id;
          CopyField(m.szName, sizeof(m.szName), a.name);
          CopyField(m.szDisplayName, sizeof(m.szDisplayName), a.name);
          m.byType = a.role;
          m.byPresent = std::any_of(room.members.begin(), room.members.end(),
                                    [&](const SessionPtr& p) { return p->rec.dwAccountID == a.id; })
                            ? 1
                            : 0;
          list.push_back(m);
        }
        w.I32(0).U16(static_cast<WORD>(list.size()));
        for (const auto& m : list) w.Record(m);
      }
      Send(s, MakeFrame(w));
      break;
    }
    case C_SERVER_RECORD: {
      int result = CS_RECORD_OK;
      if (!(room.cfg->config.byRecordFlags & 0x04))
        result = CS_RECORD_NOT_SERVER;
      else if (!IsPrivileged(*s))
        result = CS_RECORD_NO_RIGHT;
      Send(s, ValueEvent(CSMSG_RECORD_RESULT, static_cast<DWORD>(result)));
      if (result == CS_RECORD_OK)
        WriteRoomData(room, ROOMDATA_OFS_SERVER_RECORD, {static_cast<BYTE>(c.b[0] ? 1 : 0)});
      break;
    }
    default:
      break;
  }
}

// A call request is for the service alone (H323Gateway.cpp): it is not relayed.
void CMeetingService::Impl::OnH323Call(const SessionPtr& s, Room& room, const std::vector<BYTE>& data) {
  CH323Gateway::Call call;
  auto refusal = CH323Gateway::Check(data.data(), data.size(), IsAdminRole(s->rec.byRole),
                                     room.cfg->config.byRecordFlags, room.cfg->id, &call);
  if (refusal != CH323Gateway::kAccepted) {
    LOG_INFO("h323 call of user %u refused (%d)", s->rec.wUserID, static_cast<int>(refusal));
    return;
  }
  h323.Submit(port, call, room.cfg->passwordMd5);
}

void CMeetingService::Impl::Refused(const SessionPtr& s, WORD type) {
  LOG_INFO("command 0x%x of user %u refused", type, s->rec.wUserID);
}

// A command naming somebody who is not in the sender's room.
void CMeetingService::Impl::Refused(const SessionPtr& s, WORD type, WORD target) {
  LOG_INFO("command 0x%x of user %u refused: user %u is not in the room", type, s->rec.wUserID, target);
}

// Administrators and the presenter write anywhere. Anyone else may write only
// the share records about himself (taking one only while nobody shares), and the room's default rights
// while he is alone in the room (the client does so on entering an empty room). The one who opened the room
// may also write those of them nobody has written yet, or write again the value one holds: his client saw
// an empty room in its login answer and writes the defaults at its login and again when its handlers are set
// up, and whoever entered meanwhile gets the rights from these writes.
bool CMeetingService::Impl::MayWriteRoomData(const Room& room, const Session& s, WORD offset,
                                             const std::vector<BYTE>& data) {
  if (IsPrivileged(s)) return true;
  WORD me = s.rec.wUserID;
  auto shareRecord = [&](WORD recOffset, WORD recSize, WORD current) {
    if (offset != recOffset || data.size() != recSize) return false;
    WORD written = static_cast<WORD>(data[0] | (data[1] << 8));
    bool clearing = std::all_of(data.begin(), data.end(), [](BYTE b) { return b == 0; });
    // Taking the record while someone else shares would end his share for
    // everybody; a record naming nobody present is free.
    bool free = current == 0 || current == me || !room.Find(current);
    return (written == me && free) || (clearing && current == me);
  };
  if (shareRecord(ROOMDATA_OFS_SCREEN, 6, room.data.wScreenUserID)) return true;
  if (shareRecord(ROOMDATA_OFS_MEDIA, 7, room.data.wMediaUserID)) return true;
  const std::size_t first = offset - kDefaultRightsFirst;
  if (offset < kDefaultRightsFirst || first + data.size() > kDefaultRightsSize) return false;
  if (room.members.size() == 1) return true;
  if (!s.openedRoom) return false;
  const BYTE* held = reinterpret_cast<const BYTE*>(&room.data) + offset;
  for (std::size_t i = 0; i < data.size(); ++i)
    if (room.rightsWritten[first + i] && held[i] != data[i]) return false;
  return true;
}

Frame CMeetingService::Impl::RightEvent(const ST_USER_ITEM_DEPT& u) {
  CS_USER_RIGHT r;
  r.wUserID = u.wUserID;
  r.nDeptID = u.nDeptID;
  r.byRole = u.byRole;
  return RecordEvent(CSMSG_USER_RIGHT, r);
}

void CMeetingService::Impl::SetRole(Room& room, Session& s, BYTE role) {
  s.rec.byRole = role;
  RosterChanged(s);
  Broadcast(room, RightEvent(s.rec));
}

void CMeetingService::Impl::SetLead(Room& room, Session& s, BYTE state) {
  BYTE old = s.rec.byLeadState;
  if (old == state) return;
  s.rec.byLeadState = state;
  if (state == 1) s.appliedAt = ++room.applications;
  // Somebody presents: the role no longer waits for a lost presenter (the
  // kept leads of before are void: Room::KeptLead).
  if (state == 2 && !room.leadEnds.empty()) {
    keptVisits += room.leadEnds.size();
    room.leadEnds.clear();
    ++room.leadRound;
    ArmLeadTimer(room);
  }
  RosterChanged(s);
  CS_LEADING_STATUS ls;
  ls.wUserID = s.rec.wUserID;
  ls.byNewState = state;
  ls.byOldState = old;
  Broadcast(room, RecordEvent(CSMSG_LEADING_STATUS, ls));
}

void CMeetingService::Impl::SetSpeak(Room& room, Session& s, BYTE state) {
  BYTE old = s.rec.bySpeakState;
  if (old == state) return;
  s.rec.bySpeakState = state;
  RosterChanged(s);
  CS_USER_AUDIO a;
  a.wUserID = s.rec.wUserID;
  a.byNewState = state;
  a.byOldState = old;
  a.nStream = s.rec.wUserID;
  Broadcast(room, RecordEvent(CSMSG_USER_AUDIO, a));
}

Room::MemberKey CMeetingService::Impl::KeyOf(const CServiceAccount* account, bool byPassword,
                                             const std::u16string& name, const std::string& source) {
  if (account && byPassword) return {account->id, {}, {}};
  return {account ? account->id : 0, name, source};
}

Room::MemberKey CMeetingService::Impl::KeyOf(const Session& s) {
  const char16_t* name = s.rec.szName;
  return KeyOf(s.account, s.accountByPassword,
               std::u16string(name, std::find(name, name + std::size(s.rec.szName), u'\0')), s.source);
}

// A member whose connection is lost keeps, for a while, his floor or raised
// hand and his presenter role for the requests his client makes when it is
// back, his place in a locked room for the login that brings him back, and
// the applications wait for him as for an administrator present.
void CMeetingService::Impl::KeepLost(const Session& s) {
  if (s.state != SessionState::InRoom || !s.room) return;
  Room& room = *s.room;
  const auto now = Clock::now();
  ExpireKept(room, now);
  const auto fresh = now + std::chrono::seconds(config.limits.floorKeptSeconds);
  Room::Kept k;
  // Back once already, he keeps what his client had not asked for yet, until
  // the time of the loss that first kept it.
  if (Room::Kept* before = Claimed(room, s)) {
    if (before->floor != 0 && before->floorUntil > now) {
      k.floor = before->floor;
      k.floorUntil = before->floorUntil;
    }
    if (room.KeptLead(*before) && before->leadUntil > now) {
      k.lead = true;
      k.leadUntil = before->leadUntil;
    }
    DropKept(room, *before);
  }
  if (s.rec.bySpeakState != 0) {
    k.floor = s.rec.bySpeakState;
    k.floorUntil = fresh;
  }
  if (s.rec.byLeadState == 2) {
    k.lead = true;
    k.leadUntil = fresh;
  }
  k.chair = IsAdminRole(s.rec.byRole);
  k.passLock = room.locked != 0;
  if (k.floor == 0 && !k.lead && !k.chair && !k.passLock) return;
  k.until = k.chair || k.passLock ? fresh : Clock::time_point();
  if (k.floor != 0) k.until = std::max(k.until, k.floorUntil);
  if (k.lead) k.until = std::max(k.until, k.leadUntil);
  k.id = ++room.keptSerial;
  k.leadRound = room.leadRound;
  Room::Kept& added = room.kept.emplace(k.id, std::move(k)).first->second;
  ++keptVisits;
  ++keptNow;
  added.byKey = room.keptByKey.emplace(KeyOf(s), &added);
  room.keptEnds.emplace(added.until, added.id);
  ArmKeptTimer(room);
  if (added.lead) added.leadEnd = room.leadEnds.insert(added.leadUntil);
  if (added.chair) added.chairEnd = room.chairEnds.insert(added.until);
  LOG_INFO("user %u lost: floor %u, presenter %d, administrator %d, past the lock %d kept for his return",
           s.rec.wUserID, added.floor, added.lead ? 1 : 0, added.chair ? 1 : 0, added.passLock ? 1 : 0);
  // His time up and nobody back who could grant the role, the earliest
  // applicant has it.
  if (added.lead || added.chair) ArmLeadTimer(room);
}

// The timer runs to the end of the latest record that holds the role or an
// administrator: until then the role waits (LeadWaits).
void CMeetingService::Impl::ArmLeadTimer(Room& room) {
  Clock::time_point last;
  if (!room.leadEnds.empty()) last = *room.leadEnds.rbegin();
  if (!room.chairEnds.empty()) last = std::max(last, *room.chairEnds.rbegin());
  if (last == Clock::time_point() || last == room.leadTimerAt) return;
  room.leadTimerAt = last;
  if (!room.leadTimer) room.leadTimer = std::make_unique<asio::steady_timer>(io);
  room.leadTimer->expires_at(last + std::chrono::milliseconds(10));
  room.leadTimer->async_wait([this, &room](const asio::error_code& ec) {
    if (!ec) PromoteApplicant(room);
  });
}

void CMeetingService::Impl::DropKept(Room& room, Room::Kept& k) {
  ++keptVisits;
  const bool waited = room.KeptLead(k) || k.chair;
  if (room.KeptLead(k)) room.leadEnds.erase(k.leadEnd);
  if (k.chair) room.chairEnds.erase(k.chairEnd);
  room.keptEnds.erase({k.until, k.id});
  if (k.byKey != room.keptByKey.end()) room.keptByKey.erase(k.byKey);
  room.kept.erase(k.id);
  --keptNow;
  if (room.keptEnds.empty() && room.keptTimer && room.keptTimerAt != Clock::time_point()) {
    // Nothing kept: nothing to wake for.
    room.keptTimer->cancel();
    room.keptTimerAt = Clock::time_point();
  }
  if (waited) ArmLeadTimer(room);
}

// The records whose time is up, oldest first: only those are touched.
void CMeetingService::Impl::ExpireKept(Room& room, Clock::time_point now) {
  while (!room.keptEnds.empty() && room.keptEnds.begin()->first <= now)
    DropKept(room, room.kept.at(room.keptEnds.begin()->second));
}

// Records go at their end, not at the room's next loss: armed only while the
// room keeps any, for the earliest end (a little after it, so records that
// end close together go in one wake-up).
void CMeetingService::Impl::ArmKeptTimer(Room& room) {
  constexpr auto kGather = std::chrono::milliseconds(250);
  if (room.keptEnds.empty()) return;
  const Clock::time_point due = room.keptEnds.begin()->first + kGather;
  if (room.keptTimerAt != Clock::time_point() && room.keptTimerAt <= due) return;
  room.keptTimerAt = due;
  if (!room.keptTimer) room.keptTimer = std::make_unique<asio::steady_timer>(io);
  room.keptTimer->expires_at(due);
  room.keptTimer->async_wait([this, &room](const asio::error_code& ec) {
    if (ec) return;
    room.keptTimerAt = Clock::time_point();
    ExpireKept(room, Clock::now());
    ArmKeptTimer(room);
  });
}

void CMeetingService::Impl::ClearKeptLead(Room& room, Room::Kept& k) {
  if (!room.KeptLead(k)) return;
  room.leadEnds.erase(k.leadEnd);
  k.lead = false;
  ArmLeadTimer(room);
}

Room::Kept* CMeetingService::Impl::KeptFor(Room& room, const Room::MemberKey& key, bool passLock) {
  // Known by name from an unknown address: nobody's.
  if (!key.name.empty() && key.source.empty()) return nullptr;
  const auto now = Clock::now();
  for (auto [it, end] = room.keptByKey.equal_range(key); it != end; ++it) {
    ++keptVisits;
    Room::Kept& k = *it->second;
    if (k.until <= now || (passLock && !k.passLock)) continue;
    return &k;
  }
  return nullptr;
}

Room::Kept* CMeetingService::Impl::Claimed(Room& room, const Session& s) {
  if (s.keptId == 0) return nullptr;
  auto it = room.kept.find(s.keptId);
  if (it == room.kept.end()) return nullptr;
  ++keptVisits;
  return it->second.until > Clock::now() ? &it->second : nullptr;
}

void CMeetingService::Impl::Claim(Room& room, Room::Kept& k, Session& s) {
  ++keptVisits;
  k.claimed = true;
  k.passLock = false;
  // Claimed, it serves no other login: out of the index the logins look in.
  room.keptByKey.erase(k.byKey);
  k.byKey = room.keptByKey.end();
  if (k.chair) {
    room.chairEnds.erase(k.chairEnd);
    k.chair = false;
    ArmLeadTimer(room);
  }
  s.keptId = k.id;
  if (room.KeptEmpty(k)) Forget(room, s);
}

// Leaving on purpose or being removed keeps nothing.
void CMeetingService::Impl::Forget(Room& room, Session& s) {
  if (s.keptId == 0) return;
  if (auto it = room.kept.find(s.keptId); it != room.kept.end()) DropKept(room, it->second);
  s.keptId = 0;
}

// The floor kept for him (0: none, or its time is up); taken once.
BYTE CMeetingService::Impl::TakeKeptFloor(Room& room, Session& s) {
  Room::Kept* k = Claimed(room, s);
  if (!k) return 0;
  const BYTE state = k->floorUntil > Clock::now() ? k->floor : 0;
  k->floor = 0;
  if (room.KeptEmpty(*k)) Forget(room, s);
  return state;
}

// Whether the role waits for him; taken once.
bool CMeetingService::Impl::TakeKeptLead(Room& room, Session& s) {
  Room::Kept* k = Claimed(room, s);
  if (!k) return false;
  const bool lead = room.KeptLead(*k) && k->leadUntil > Clock::now();
  ClearKeptLead(room, *k);
  if (room.KeptEmpty(*k)) Forget(room, s);
  return lead;
}

// The role waits for a lost presenter and, as for an administrator present,
// the applications wait for a lost administrator, while their time runs: the
// latest of those ends tells.
bool CMeetingService::Impl::LeadWaits(const Room& room) {
  const auto now = Clock::now();
  return (!room.leadEnds.empty() && *room.leadEnds.rbegin() > now) ||
         (!room.chairEnds.empty() && *room.chairEnds.rbegin() > now);
}

// Nobody presents, nobody is left who could grant the role and it waits for
// nobody: the earliest applicant has it, or the applications would wait for
// ever. The others go on applying.
void CMeetingService::Impl::PromoteApplicant(Room& room) {
  Session* first = nullptr;
  for (const auto& m : room.members) {
    if (m->rec.byLeadState == 2 || IsAdminRole(m->rec.byRole)) return;
    if (m->rec.byLeadState == 1 && (!first || m->appliedAt < first->appliedAt)) first = m.get();
  }
  if (!first || LeadWaits(room)) return;
  LOG_INFO("room %d: nobody can grant the presenter role; user %u, the earliest applicant, has it",
           room.cfg->id, first->rec.wUserID);
  SetLead(room, *first, 2);
}
