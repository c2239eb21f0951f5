/*
 * Runs the client's side of the conference server connection: login, requests, and a participant
 * list and room records kept current from the server's events. Frames arrive on the network
 * thread: an event changes the records and then goes into the message queue, while an answer wakes
 * the one caller waiting for it. The callbacks hold the shared state weakly and carry the
 * generation number of their connection, so a late one changes nothing in it. Login opens a
 * connection or takes over the one Connect made, and the plain senders refuse until a login has
 * succeeded.
 */
#include "components/cs/CsManager.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <unordered_map>

#include "Common/MD5.h"
#include "components/cs/CsProtocol.h"
#include "components/cs/MediaTicket.h"
#include "components/cs/NetConnection.h"
#include "platform/core/Log.h"
#include "platform/core/OutsideText.h"

using namespace kzproto;

namespace {

// The two limits add up: a login that has to connect first can hold its caller for about 15
// seconds, 5000 ms for the connect and 10000 ms for the answer.
constexpr int kConnectTimeoutMs = 5000;
constexpr int kAnswerTimeoutMs = 10000;

// The participant list. Lock order: this lock is never held while another
// library lock is taken, and no other library lock is held while taking it.
class CUserManagerImpl final : public IUserManager {
 public:
  // --- library side (network thread) ---
  void Reset(const std::vector<ST_USER_ITEM_DEPT>& users) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_order.clear();
    m_users.clear();
    for (const auto& u : users) AddLocked(u);
  }
  void Join(const ST_USER_ITEM_DEPT& user) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    AddLocked(user);
  }
  // A newer record from the server; the client's media object handle is kept.
  void Replace(const ST_USER_ITEM_DEPT& user) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    auto it = m_users.find(user.wUserID);
    // An unknown id is ignored, not added: participants enter the list through Reset and Join. A
    // left mark also stays as it was.
    if (it == m_users.end()) return;
    auto rec = Clean(user);
    rec->dwMediaObject = it->second.rec->dwMediaObject;
    it->second.rec = std::move(rec);
  }
  // The record stays readable after the leave, so a client that handles the queued event later can
  // still look up the name; RemoveUser then forgets it.
  void MarkLeft(WORD userId) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    auto it = m_users.find(userId);
    if (it != m_users.end()) it->second.left = true;
  }
  // Copy-on-write change of one record; false when the participant is unknown.
  template <class F>
  bool Update(WORD userId, F change) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    auto it = m_users.find(userId);
    if (it == m_users.end()) return false;
    // The new record takes the old one's place, so code still reading a pointer from GetUserItem
    // is not disturbed by this write.
    auto rec = std::make_shared<ST_USER_ITEM_DEPT>(*it->second.rec);
    change(*rec);
    it->second.rec = std::move(rec);
    return true;
  }

  // --- IUserManager ---
  void SetUserHandler(IUserHandler* handler) override { m_handler = handler; }
  BOOL IsUserPresent(WORD userId) override {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    auto it = m_users.find(userId);
    return it != m_users.end() && !it->second.left;
  }
  int GetUserCount() override {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // Participants who left count until RemoveUser forgets them, so this is the number of rows
    // GetUserList can fill, not the number present.
    return static_cast<int>(m_order.size());
  }
  int GetUserList(ST_USER_RECORD* records, int capacity) override {
    if (!records || capacity <= 0) return 0;
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    int n = 0;
    for (WORD id : m_order) {
      if (n >= capacity) break;
      // Relies on m_order and m_users holding the same ids: a missing one would be inserted here
      // with a null record and then dereferenced.
      records[n++] = *m_users[id].rec;
    }
    return n;
  }
  BYTE ForEachUser(const std::function<bool(ST_USER_ITEM_DEPT*)>& fn) override {
    if (!fn) return 0;
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // A copy of the order: the callback may forget a participant.
    std::vector<WORD> order = m_order;
    for (WORD id : order) {
      auto it = m_users.find(id);
      if (it == m_users.end()) continue;
      // A second owner of the record: the callback may remove this participant, and the record
      // must outlive the call.
      auto rec = it->second.rec;
      // False from the callback ends the walk with 0; 1 means the walk reached its end, which an
      // empty list does too.
      if (!fn(rec.get())) return 0;
    }
    return 1;
  }
  BOOL ModifyUserPrivateData(WORD userId, const std::function<void(ST_USER_PRIVATEDATA*)>& fn) override {
    if (!fn) return FALSE;
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    auto it = m_users.find(userId);
    if (it == m_users.end()) return FALSE;
    // Works on the current record itself, not on a copy, so a pointer taken earlier from
    // GetUserItem shows the change as well.
    fn(&it->second.rec->privateData);
    return TRUE;
  }
  int GetUserName(WORD userId, char16_t* buffer, int capacityBytes) override {
    // On these early returns the buffer is left as it was; two bytes are the least that can hold
    // the terminator.
    if (!buffer || capacityBytes < 2) return 0;
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    auto it = m_users.find(userId);
    if (it == m_users.end()) return 0;
    const char16_t* name = it->second.rec->szName;
    // The capacity is in bytes: 20 bytes give 20 / 2 - 1 = 9 characters and the terminator. Larger
    // buffers stop at 31 characters.
    int maxChars = std::min<int>(capacityBytes / 2 - 1, 31);
    int n = 0;
    while (n < maxChars && name[n]) {
      buffer[n] = name[n];
      ++n;
    }
    buffer[n] = 0;
    return n;
  }
  int GetSpeakerCount() override {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    int n = 0;
    // Those who left are skipped: their records keep the last speak state until removed and would
    // still count as speaking.
    for (auto& [id, e] : m_users)
      if (!e.left && e.rec->bySpeakState == 2) ++n;
    return n;
  }
  void RemoveUser(WORD userId) override {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    auto it = m_users.find(userId);
    // Only a participant who left is forgotten; the server reports a present one.
    if (it == m_users.end() || !it->second.left) return;
    m_users.erase(it);
    m_order.erase(std::remove(m_order.begin(), m_order.end(), userId), m_order.end());
  }
  // Hands out the record itself without a copy. It stays valid after the participant is removed,
  // but a later event puts a new record into the list and this one no longer follows.
  std::shared_ptr<ST_USER_ITEM_DEPT> GetUserItem(WORD userId, BYTE) override {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    auto it = m_users.find(userId);
    return it == m_users.end() ? nullptr : it->second.rec;
  }
  void SetUserItem(WORD userId, const ST_USER_ITEM_DEPT& record, BYTE) override {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    auto it = m_users.find(userId);
    if (it == m_users.end()) return;
    auto rec = std::make_shared<ST_USER_ITEM_DEPT>(record);
    // The id is forced to the key, so a record filled for someone else cannot make the map and its
    // contents disagree.
    rec->wUserID = userId;
    it->second.rec = std::move(rec);
  }
  std::shared_ptr<ST_USER_PRIVATEDATA> GetUserPrivateData(WORD userId) override {
    auto rec = GetUserItem(userId, 1);
    if (!rec) return nullptr;
    // Points at the private data but shares ownership of the whole record, so the pointer stays
    // valid after the list has dropped the participant.
    return std::shared_ptr<ST_USER_PRIVATEDATA>(rec, &rec->privateData);
  }

 private:
  // A stored entry has a record from the start and is only ever given another one, which is why
  // the lookups use rec without a null check.
  struct Entry {
    std::shared_ptr<ST_USER_ITEM_DEPT> rec;
    bool left = false;
  };
  // The caller holds m_lock.
  void AddLocked(const ST_USER_ITEM_DEPT& user) {
    auto rec = Clean(user);
    auto it = m_users.find(user.wUserID);
    if (it != m_users.end()) {
      // A known id keeps its place in m_order and loses its left mark, so a participant who
      // returns, or stands twice in the server's list, gets no second row.
      it->second = Entry{std::move(rec), false};
      return;
    }
    m_users[user.wUserID] = Entry{std::move(rec), false};
    m_order.push_back(user.wUserID);
  }
  // A peer's name as the server sent it may hold control characters: they
  // would break a log line or hide part of the name in the lists.
  static std::shared_ptr<ST_USER_ITEM_DEPT> Clean(const ST_USER_ITEM_DEPT& user) {
    auto rec = std::make_shared<ST_USER_ITEM_DEPT>(user);
    kz::StripControlChars(rec->szName);
    return rec;
  }

  // Recursive because ForEachUser and ModifyUserPrivateData call the client's function under the
  // lock, and that function may use this list again.
  std::recursive_mutex m_lock;
  // Ids in the order they were first added, without duplicates: the same set as the keys of
  // m_users.
  std::vector<WORD> m_order;
  std::unordered_map<WORD, Entry> m_users;
  IUserHandler* m_handler = nullptr;  // kept for the client; never called here
};

// State shared between the client's thread and the network thread.
struct CCsState {
  // Room records (m_roomLock).
  std::mutex roomLock;
  ST_ROOM_INFO roomInfo;
  ST_ROOM_CONFIG config;
  std::vector<ST_DEPT_ITEM> depts;

  CUserManagerImpl users;
  CCsMsgQueue queue;

  // The one answer a caller waits for (waitLock).
  std::mutex waitLock;
  std::condition_variable waitCv;
  // Zero between requests, so an answer that comes after its time limit matches nothing and is
  // dropped.
  WORD waitingFor = 0;
  bool answered = false;
  // Set when the connection ends, whichever side closed it, and cleared only when the next one is
  // opened. It ends a wait before its time limit.
  bool lost = false;
  std::vector<BYTE> answer;
  int loginResult = CS_ERR_PROTOCOL;  // of the last S_LOGIN, as applied
  // AbortRequests (waitLock): while it stands, connects and requests fail at
  // once. connecting: the connection whose connect is under way, closed by
  // the abort (a request's wait ends through the flag alone).
  bool aborted = false;
  std::shared_ptr<kznet::CNetConnection> connecting;

  // Lets events in and requests out. It is raised on the network thread while the login answer is
  // applied, so events right behind the answer are not lost before the caller of Login wakes.
  std::atomic<bool> loggedIn{false};
  std::atomic<WORD> waitTime{0};
  // Counts connections: a late notice of an earlier connection is ignored.
  std::atomic<unsigned> generation{0};

  WORD MyUserID() {
    std::lock_guard<std::mutex> lock(roomLock);
    return roomInfo.wMyUserID;
  }
};

// Mask 0x01 with bit 2 switched on becomes 0x05; with bit 0 switched off it becomes 0x00. The bit
// must be 0 to 7 to fit the mask.
void SetBit(BYTE& mask, int bit, bool on) {
  if (on)
    mask = static_cast<BYTE>(mask | (1u << bit));
  else
    mask = static_cast<BYTE>(mask & ~(1u << bit));
}

// Events whose payload is a single 32-bit value. HandleEvent reads them all in one place, so a
// type added here must have that payload and needs no case in the switch.
bool IsValueEvent(WORD t) {
  switch (t) {
    case CSMSG_SERVER_NOTICE:
    case CSMSG_KICKED:
    case CSMSG_PASSWORD_RESULT:
    case CSMSG_RECORD_RESULT:
    case CSMSG_ROOM_STATE:
    case CSMSG_ROOM_UPDATE:
    case CSMSG_CONF_MODE:
      return true;
    default:
      return false;
  }
}

// Callers apply the records only after true, so a list that fails to parse changes no participant.
template <class T>
bool ReadRecords(CFrameReader& r, std::vector<T>& out) {
  out = r.Records<T>();
  return r.Done();
}

// Applies one event to the library's records, then queues it. A malformed
// event is dropped with a log line.
void HandleEvent(CCsState& st, CFrameReader& r) {
  WORD t = r.U16();
  // Fetched before the cases below take roomLock: MyUserID takes the same mutex, which is not
  // recursive.
  WORD me = st.MyUserID();
  if (IsValueEvent(t)) {
    DWORD v = r.U32();
    if (!r.Done()) return LOG_WARN("event 0x%x: bad payload", t);
    if (t == CSMSG_ROOM_STATE || t == CSMSG_CONF_MODE) {
      std::lock_guard<std::mutex> lock(st.roomLock);
      if (t == CSMSG_ROOM_STATE)
        st.roomInfo.byLocked = v ? 1 : 0;
      else
        st.roomInfo.byConfMode = static_cast<BYTE>(v);
    }
    // From here on further events of this connection are ignored, and its close posts no
    // CSMSG_CLOSED after the kick.
    if (t == CSMSG_KICKED) st.loggedIn = false;
    st.queue.Push(CS_MSG::FromValue(t, v));
    return;
  }
  switch (t) {
    case CSMSG_USER_PRIVATEDATA: {
      WORD user = r.U16();
      ST_USER_PRIVATEDATA pd;
      r.Record(pd);
      if (!r.Done()) break;
      st.users.Update(user, [&](ST_USER_ITEM_DEPT& u) { u.privateData = pd; });
      // Only the id is queued; the handler reads the data from the list. An unknown participant
      // changes no record, but the event is queued all the same.
      st.queue.Push(CS_MSG::FromValue(t, user));
      return;
    }
    case CSMSG_USER_JOIN:
    case CSMSG_USER_MEDIA: {
      CS_MSG m;
      m.type = t;
      if (!ReadRecords(r, m.users)) break;
      // The list changes before the event is queued, so whoever pops the event finds the records
      // already up to date.
      for (const auto& u : m.users) {
        if (t == CSMSG_USER_JOIN)
          st.users.Join(u);
        else
          st.users.Replace(u);
      }
      st.queue.Push(std::move(m));
      return;
    }
    case CSMSG_USER_LEAVE: {
      CS_MSG m;
      m.type = t;
      if (!ReadRecords(r, m.leaves)) break;
      for (const auto& l : m.leaves) st.users.MarkLeft(l.wUserID);
      st.queue.Push(std::move(m));
      return;
    }
    case CSMSG_LEADING_STATUS: {
      CS_LEADING_STATUS rec;
      r.Record(rec);
      if (!r.Done()) break;
      st.users.Update(rec.wUserID, [&](ST_USER_ITEM_DEPT& u) { u.byLeadState = rec.byNewState; });
      // My own state is held twice, in the list and in the room info; both are set so that the two
      // agree.
      if (rec.wUserID == me) {
        std::lock_guard<std::mutex> lock(st.roomLock);
        st.roomInfo.byMyLeadState = rec.byNewState;
      }
      st.queue.Push(CS_MSG::FromRecord(t, rec));
      return;
    }
    case CSMSG_USER_RIGHT: {
      CS_USER_RIGHT rec;
      r.Record(rec);
      if (!r.Done()) break;
      // Whether the role is the one he had, in this thread's order of events:
      // a handler popping the event later cannot tell from the records any more.
      bool same = false;
      // For an unknown participant the change does not run and same stays false, so the event is
      // not marked as unchanged.
      st.users.Update(rec.wUserID, [&](ST_USER_ITEM_DEPT& u) {
        same = u.byRole == rec.byRole;
        u.byRole = rec.byRole;
      });
      if (rec.wUserID == me) {
        std::lock_guard<std::mutex> lock(st.roomLock);
        st.roomInfo.byMyRole = rec.byRole;
      }
      CS_MSG m = CS_MSG::FromRecord(t, rec);
      m.value = same ? CS_RIGHT_UNCHANGED : 0;
      st.queue.Push(std::move(m));
      return;
    }
    case CSMSG_USER_AUDIO: {
      CS_USER_AUDIO rec;
      r.Record(rec);
      if (!r.Done()) break;
      st.users.Update(rec.wUserID, [&](ST_USER_ITEM_DEPT& u) { u.bySpeakState = rec.byNewState; });
      st.queue.Push(CS_MSG::FromRecord(t, rec));
      return;
    }
    case CSMSG_BROADCAST_VIDEO: {
      CS_BROADCAST_VIDEO rec;
      r.Record(rec);
      if (!r.Done()) break;
      // An event with an error leaves the mask alone but is still queued, so the client learns of
      // it.
      if (rec.wError == 0) {
        // The low three bits of the media id choose the bit in the mask, the rest is the owner's
        // user id: media id 19 is bit 3 of user 16.
        WORD owner = static_cast<WORD>(rec.wMediaID & ~7u);
        st.users.Update(owner,
                        [&](ST_USER_ITEM_DEPT& u) { SetBit(u.byBroadcastMask, rec.wMediaID & 7, rec.byOn); });
      }
      st.queue.Push(CS_MSG::FromRecord(t, rec));
      return;
    }
    case CSMSG_VIDEO_CHANNEL: {
      CS_VIDEO_CHANNEL rec;
      r.Record(rec);
      if (!r.Done()) break;
      st.queue.Push(CS_MSG::FromRecord(t, rec));
      return;
    }
    case CSMSG_TRANSMIT: {
      CS_TRANSMIT_HEAD head;
      r.Record(head);
      const BYTE* data = r.Take(head.wLength);
      // The data may be used only after this check, which shows that the frame really held wLength
      // bytes.
      if (!r.Done()) break;
      st.queue.Push(CS_MSG::FromRecord(t, head, data, head.wLength));
      return;
    }
    case CSMSG_ROOM_PRIVATEDATA: {
      CS_ROOM_PRIVATEDATA_HEAD head;
      r.Record(head);
      const BYTE* data = r.Take(head.wLength);
      // Offset and length come from the frame and must be checked before the copy into
      // roomPrivate. A piece that ends exactly at ROOM_PRIVATEDATA_SIZE still fits.
      if (!r.Done() || head.wLength == 0 || head.wOffset + head.wLength > ROOM_PRIVATEDATA_SIZE) break;
      {
        std::lock_guard<std::mutex> lock(st.roomLock);
        std::memcpy(st.roomInfo.roomPrivate + head.wOffset, data, head.wLength);
      }
      st.queue.Push(CS_MSG::FromRecord(t, head, data, head.wLength));
      return;
    }
    default:
      break;
  }
  // Each break above comes before the first change, so a dropped event leaves the records and the
  // queue as they were.
  LOG_WARN("event 0x%x dropped: unknown or malformed", t);
}

// Login answer: applied on the network thread, before any later event.
int ApplyLogin(CCsState& st, CFrameReader& r) {
  // Runs with waitLock held by the frame callback and takes roomLock inside it, so code that holds
  // roomLock must not take waitLock.
  int result = r.I32();
  WORD wait = r.U16();
  // Here ok() and not Done(), because after a successful result the room records still follow in
  // the same frame.
  if (!r.ok()) return CS_ERR_PROTOCOL;
  if (result != CS_LOGIN_OK) {
    st.waitTime = result == CS_LOGIN_WAIT ? wait : 0;
    return result;
  }
  // On the heap, so the record with its private data block takes no space on the network thread's
  // stack.
  auto info = std::make_unique<ST_ROOM_INFO>();
  ST_ROOM_CONFIG config;
  r.Record(*info);
  r.Record(config);
  auto depts = r.Records<ST_DEPT_ITEM>();
  auto users = r.Records<ST_USER_ITEM_DEPT>();
  // Everything is parsed into locals first: a frame that fails here leaves the records of the
  // earlier login untouched.
  if (!r.Done()) return CS_ERR_PROTOCOL;
  {
    std::lock_guard<std::mutex> lock(st.roomLock);
    st.roomInfo = *info;
    st.config = config;
    st.depts = std::move(depts);
  }
  st.users.Reset(users);
  st.waitTime = 0;
  // Raised last, so a thread that sees it true finds the room records and the list already in
  // place.
  st.loggedIn = true;
  return CS_LOGIN_OK;
}

class CCsManagerImpl final : public ICsManager {
 public:
  CCsManagerImpl() : m_state(std::make_shared<CCsState>()) {}
  ~CCsManagerImpl() override { CloseConnection(); }

  void SetCsHandler(ICsHandler* handler) override { m_handler = handler; }
  // The pointer leads into m_state and must not be used after the manager is destroyed.
  IUserManager* GetUserManager() override { return &m_state->users; }
  void GetRoomInfo(ST_ROOM_INFO* info) override {
    if (!info) return;
    std::lock_guard<std::mutex> lock(m_state->roomLock);
    *info = m_state->roomInfo;
  }
  // The network thread replaces the room records at every login (a
  // reconnection included): callers get a copy taken under the lock, which
  // stays as it is until their next call.
  const ST_ROOM_CONFIG* GetRoomConfig() override {
    std::lock_guard<std::mutex> lock(m_state->roomLock);
    m_config = m_state->config;
    return &m_config;
  }

  int Login(const char* address, WORD port, int roomId, const char* name, const char* passwordDigest,
            BYTE loginType) override {
    if (!address) return CS_ERR_CONNECT;
    // Lowered first: events of an earlier login no longer change the records, and a connection
    // that drops before the new answer posts no CSMSG_CLOSED.
    m_state->loggedIn = false;
    m_state->waitTime = 0;
    const auto open = Conn();
    // A connection opened by Connect to the same host and port serves one login. A second login,
    // or another address, gets a new connection.
    if (!(open && open->IsOpen() && open->Host() == address && open->Port() == port && !m_usedForLogin)) {
      int rc = OpenConnection(address, port);
      if (rc != 0) return rc;
    }
    m_usedForLogin = true;
    // Cleared before the request goes out: events may follow the answer at once, and clearing
    // later could throw them away with the old ones.
    m_state->queue.Clear();
    std::vector<BYTE> answer;
    int rc = Request(CFrameWriter(C_LOGIN)
                         .U32(static_cast<DWORD>(roomId))
                         .Str(name, MAX_NAME)
                         .Str(passwordDigest, MAX_DIGEST)
                         .U8(loginType)
                         .Finish(),
                     S_LOGIN, answer);
    if (rc != 0) {
      // Closed after a timeout as well, so that a late answer to this login cannot be taken for
      // the answer to the next one.
      CloseConnection();
      return rc;
    }
    // The answer was applied on the network thread (ApplyLogin): a success
    // whose records did not parse is no login.
    int result = CS_ERR_PROTOCOL;
    {
      std::lock_guard<std::mutex> lock(m_state->waitLock);
      result = m_state->loginResult;
    }
    if (result != CS_LOGIN_OK) {
      CloseConnection();
    } else if (const auto conn = Conn()) {
      conn->Send(CFrameWriter(C_MEDIA_TICKET).Finish());  // for the media engine (MediaTicket.h)
    }
    return result;
  }

  void LeaveRoom() override {
    const auto conn = Conn();
    if (conn && m_state->loggedIn) conn->Send(CFrameWriter(C_LEAVE).Finish());
    // Lowered before the close, so a server closing at the same moment does not make a wanted
    // leave look like a lost connection.
    m_state->loggedIn = false;
    CloseConnection();
  }

  int Connect(GUID clientGuid, const char* address, WORD port, const char* protocolVersion, char* newVersion,
              char* zipMd5, char* downloadUrl, const ST_UPDATE_SERVER** updateServers) override {
    if (!address) return CS_ERR_CONNECT;
    m_state->loggedIn = false;
    int rc = OpenConnection(address, port);
    if (rc != 0) return rc;
    m_usedForLogin = false;
    std::vector<BYTE> answer;
    rc = Request(CFrameWriter(C_HELLO).Record(clientGuid).Str(protocolVersion, 11).Finish(), S_HELLO, answer);
    if (rc != 0) {
      CloseConnection();
      return rc;
    }
    CFrameReader r(answer.data(), answer.size());
    std::string version = r.Str(11), md5 = r.Str(32), url = r.Str(259);
    auto servers = r.Records<ST_UPDATE_SERVER>();
    if (!r.Done()) {
      CloseConnection();
      return CS_ERR_CONNECT;
    }
    // The sizes are the read limits above plus the terminator: 11 + 1, 32 + 1 and 259 + 1. The
    // caller's buffers must be that large, and they are written only once the whole answer has
    // parsed.
    if (newVersion) CopyField(newVersion, 12, version);
    if (zipMd5) CopyField(zipMd5, 33, md5);
    if (downloadUrl) CopyField(downloadUrl, 260, url);
    m_updateServers = std::move(servers);
    // The list stays owned by the manager: the pointer is good until the next successful Connect
    // replaces it.
    if (updateServers) *updateServers = m_updateServers.empty() ? nullptr : m_updateServers.data();
    // Success returns the number of update servers, so 0 means connected with an empty list.
    return static_cast<int>(m_updateServers.size());
  }

  const ST_DEPT_ITEM* GetDeptList(int* count) override {
    std::lock_guard<std::mutex> lock(m_state->roomLock);
    // The pointer returned leads into this copy and holds until the next call; an empty list gives
    // null and a count of 0.
    m_depts = m_state->depts;
    if (count) *count = static_cast<int>(m_depts.size());
    return m_depts.empty() ? nullptr : m_depts.data();
  }

  int SendMediaState(BYTE audioState, BYTE videoMask, BYTE captureCount, BYTE value4, BYTE deviceCount,
                     BYTE value6) override {
    return Send(CFrameWriter(C_MEDIA_STATE)
                    .U8(audioState)
                    .U8(videoMask)
                    .U8(captureCount)
                    .U8(value4)
                    .U8(deviceCount)
                    .U8(value6));
  }
  // As with the other senders, 0 says only that the frame was handed to the connection, not that
  // the server agreed. No record changes here; that happens when an event arrives.
  int ApplyLead() override { return Send(CFrameWriter(C_APPLY_LEAD)); }
  int WithdrawLead() override { return Send(CFrameWriter(C_WITHDRAW_LEAD)); }
  int AwardLead(WORD userId, BYTE state) override {
    return Send(CFrameWriter(C_AWARD_LEAD).U16(userId).U8(state));
  }
  int ApplySpeak(BYTE raise) override { return Send(CFrameWriter(C_APPLY_SPEAK).U8(raise)); }
  int AwardSpeak(WORD userId, BYTE state) override {
    return Send(CFrameWriter(C_AWARD_SPEAK).U16(userId).U8(state));
  }
  int ApplyAdmin(const char* password) override {
    // Only the digest travels.
    return Send(CFrameWriter(C_APPLY_ADMIN).Str(GetMD5String(password ? password : ""), MAX_DIGEST));
  }
  int GiveUpAdmin() override { return Send(CFrameWriter(C_GIVEUP_ADMIN)); }
  int ModifyPassword(const char* name, const char* oldDigest, const char* newDigest,
                     const char* repeatDigest) override {
    return Send(CFrameWriter(C_MODIFY_PASSWORD)
                    .Str(name, MAX_NAME)
                    .Str(oldDigest, MAX_DIGEST)
                    .Str(newDigest, MAX_DIGEST)
                    .Str(repeatDigest, MAX_DIGEST));
  }
  int LockConf(int lock) override { return Send(CFrameWriter(C_LOCK).U8(lock ? 1 : 0)); }
  int KickUser(WORD userId, WORD reason, const char* text) override {
    return Send(CFrameWriter(C_KICK).U16(userId).U16(reason).Str(text, MAX_TEXT));
  }
  WORD GetWaitTime() override { return m_state->waitTime; }
  int RequestVideo(WORD mediaId) override { return Send(CFrameWriter(C_REQUEST_VIDEO).U16(mediaId)); }
  int BroadcastVideo(WORD mediaId, BYTE on) override {
    return Send(CFrameWriter(C_BROADCAST_VIDEO).U16(mediaId).U8(on ? 1 : 0));
  }
  int SetConfMode(BYTE mode) override { return Send(CFrameWriter(C_CONF_MODE).U8(mode)); }
  int Transmit(WORD toUser, WORD code, const void* data, WORD length) override {
    // A code may travel without data, so length 0 passes with a null pointer.
    if (length && !data) return -1;
    return Send(CFrameWriter(C_TRANSMIT).U16(toUser).U16(code).Blob(data, length));
  }
  int SetRoomPrivateData(WORD offset, WORD length, const void* data, BYTE flag) override {
    // Both WORDs are widened to int before the addition, so the sum cannot wrap: 65535 + 2 is
    // 65537, not 1, and the range check holds.
    if (!data || length == 0 || offset + length > ROOM_PRIVATEDATA_SIZE) return -1;
    return Send(CFrameWriter(C_ROOM_DATA).U16(offset).Blob(data, length).U8(flag));
  }
  int SetUserPrivateData(WORD userId, WORD offset, WORD length, const void* data, BYTE flag) override {
    if (!data || length == 0 || offset + length > sizeof(ST_USER_PRIVATEDATA)) return -1;
    return Send(CFrameWriter(C_USER_DATA).U16(userId).U16(offset).Blob(data, length).U8(flag));
  }
  int QueryConfMembers(const char16_t*, const char16_t*, int, std::vector<ST_ROLLCALL_MEMBER>& out) override {
    // Emptied first, so out holds members only when the return value is 0.
    out.clear();
    if (!m_state->loggedIn || !Conn()) return -1;
    std::vector<BYTE> answer;
    int rc = Request(CFrameWriter(C_QUERY_MEMBERS).Finish(), S_MEMBERS, answer);
    if (rc != 0) return rc;
    CFrameReader r(answer.data(), answer.size());
    int result = r.I32();
    auto members = r.Records<ST_ROLLCALL_MEMBER>();
    if (!r.Done()) return CS_ERR_PROTOCOL;
    if (result == 0) out = std::move(members);
    return result;
  }
  int AwardTempAdmin(WORD userId, BYTE on) override {
    return Send(CFrameWriter(C_TEMP_ADMIN).U16(userId).U8(on ? 1 : 0));
  }
  int SetOnlineRecord(int on) override { return Send(CFrameWriter(C_SERVER_RECORD).U8(on ? 1 : 0)); }
  CCsMsgQueue* GetMsgQueue() override { return &m_state->queue; }

  void AbortRequests(bool aborted) override {
    std::shared_ptr<kznet::CNetConnection> connecting;
    {
      std::lock_guard<std::mutex> lock(m_state->waitLock);
      // Stays in force until a call with false; no connect or request resets it.
      m_state->aborted = aborted;
      if (aborted) connecting = m_state->connecting;
    }
    m_state->waitCv.notify_all();
    // Closed after waitLock is released, because the connection's callbacks take that lock on the
    // network thread.
    if (connecting) connecting->Close();
  }

 private:
  int Send(CFrameWriter&& w) { return Send(w); }
  int Send(CFrameWriter& w) {
    const auto conn = Conn();
    if (!m_state->loggedIn || !conn || !conn->IsOpen()) return -1;
    conn->Send(w.Finish());
    return 0;
  }

  // The connection is replaced by a login on one thread while another sends
  // or closes it (a leave or the program's end during a reconnection): it is
  // read and replaced only under m_connLock, and used through the copy taken.
  std::shared_ptr<kznet::CNetConnection> Conn() const {
    std::lock_guard<std::mutex> lock(m_connLock);
    return m_conn;
  }

  int OpenConnection(const char* address, WORD port) {
    CloseConnection();
    std::weak_ptr<CCsState> weak = m_state;
    // Makes callbacks of earlier connections stale: one that carries 3 finds 4 here and returns
    // without touching the state.
    const unsigned gen = ++m_state->generation;
    const kzcs::TicketSession session = kzcs::NewTicketSession();
    // The ticket is fetched again over the connection that fetched it.
    auto link = std::make_shared<std::weak_ptr<kznet::CNetConnection>>();
    // The callback gets link because the connection does not exist yet. The weak pointer inside
    // also keeps the connection from owning itself through its own callback.
    auto onFrame = [weak, gen, session, link](WORD type, const BYTE* body, std::size_t size) {
      auto st = weak.lock();
      if (!st || st->generation != gen) return;
      CFrameReader r(body, size);
      if (type == S_EVENT) {
        if (st->loggedIn) HandleEvent(*st, r);
        return;
      }
      // Tickets go past the waiting slot: Login asks for one and returns without waiting for it.
      if (type == S_MEDIA_TICKET) {
        DWORD room = r.U32();
        WORD user = r.U16();
        kzcs::MediaTicket ticket{};
        const BYTE* t = r.Take(ticket.size());
        if (r.Done()) {
          std::memcpy(ticket.data(), t, ticket.size());
          kzcs::StoreMediaTicket(room, user, ticket, session, [link] {
            if (auto conn = link->lock()) conn->Send(CFrameWriter(C_MEDIA_TICKET).Finish());
          });
        }
        return;
      }
      std::lock_guard<std::mutex> lock(st->waitLock);
      // Only the first frame of the awaited type is accepted, so a late or repeated S_LOGIN cannot
      // overwrite the records.
      if (type != st->waitingFor || st->answered) {
        LOG_WARN("unexpected frame 0x%x from the server", type);
        return;
      }
      // Applied before answered is set, so the caller of Login cannot wake to records that are
      // only half replaced.
      if (type == S_LOGIN) st->loginResult = ApplyLogin(*st, r);
      st->answer.assign(body, body + size);
      st->answered = true;
      st->waitCv.notify_all();
    };
    auto onClose = [weak, gen, session] {
      // Comes before the generation check: the session covers this connection's tickets alone, and
      // they end with it even when a newer connection is in use.
      kzcs::WithdrawMediaTickets(session);
      auto st = weak.lock();
      if (!st || st->generation != gen) return;
      // The exchange lets one close notice through per login; after a kick or a leave the flag is
      // already down and nothing is queued.
      if (st->loggedIn.exchange(false)) st->queue.Push(CS_MSG::FromValue(CSMSG_CLOSED, 0));
      std::lock_guard<std::mutex> lock(st->waitLock);
      st->lost = true;
      st->waitCv.notify_all();
    };
    const auto conn = kznet::CNetConnection::Create(onFrame, onClose);
    *link = conn;
    {
      std::lock_guard<std::mutex> lock(m_state->waitLock);
      // The flag is read and connecting is set under one lock: AbortRequests either is noticed
      // here or finds the connection and closes it.
      if (m_state->aborted) return CS_ERR_CONNECT;
      // Closing the previous connection has set this; left standing, it would end the first
      // request on the new one at once.
      m_state->lost = false;
      m_state->connecting = conn;
    }
    {
      std::lock_guard<std::mutex> lock(m_connLock);
      // Stored before the connect, so that CloseConnection on another thread can also end a
      // connect under way.
      m_conn = conn;
      m_ticketSession = session;
    }
    int rc = conn->Connect(address, port, kConnectTimeoutMs);
    {
      std::lock_guard<std::mutex> lock(m_state->waitLock);
      m_state->connecting.reset();
      // Aborted after the connect was made: the connection is not used.
      if (rc == 0 && m_state->aborted) rc = CS_ERR_CONNECT;
    }
    if (rc != 0) {
      conn->Close();
      std::lock_guard<std::mutex> lock(m_connLock);
      // Only when it is still ours: another thread may have taken it out or put a newer one there
      // during the connect.
      if (m_conn == conn) m_conn.reset();
    }
    return rc;
  }

  void CloseConnection() {
    std::shared_ptr<kznet::CNetConnection> conn;
    kzcs::TicketSession session = 0;
    {
      std::lock_guard<std::mutex> lock(m_connLock);
      // Taken out under the lock, so of two threads closing at once only one gets the connection
      // and the other finds null.
      conn = std::move(m_conn);
      m_conn.reset();
      session = m_ticketSession;
    }
    if (conn) {
      conn->Close();
      // A closed connection sends no notice: a request waiting on it on
      // another thread ends now, not at its time limit.
      std::lock_guard<std::mutex> lock(m_state->waitLock);
      m_state->lost = true;
      m_state->waitCv.notify_all();
    }
    kzcs::WithdrawMediaTickets(session);
  }

  // Sends a request and waits for its answer frame (body after the type).
  int Request(std::vector<BYTE> frame, WORD answerType, std::vector<BYTE>& answer) {
    const auto conn = Conn();
    if (!conn) return CS_ERR_CONNECT;
    std::unique_lock<std::mutex> lock(m_state->waitLock);
    if (m_state->aborted) return CS_ERR_CONNECT;
    // There is a single slot for an answer, so requests must not overlap: a second caller would
    // overwrite the type the first waits for. The network thread must not call this either, since
    // it is the one that delivers the answer.
    m_state->waitingFor = answerType;
    m_state->answered = false;
    m_state->answer.clear();
    m_state->loginResult = CS_ERR_PROTOCOL;
    // The slot is ready before the frame goes out, and the lock is free while it does, so the
    // network thread can deliver even a very quick answer.
    lock.unlock();
    conn->Send(std::move(frame));
    lock.lock();
    // The condition is tested before sleeping, so an answer that came before the lock was taken
    // again is not missed. A connection lost earlier ends the wait at once.
    bool done = m_state->waitCv.wait_for(lock, std::chrono::milliseconds(kAnswerTimeoutMs), [&] {
      return m_state->answered || m_state->lost || m_state->aborted;
    });
    m_state->waitingFor = 0;
    // An answer that arrived counts even if the connection was lost or the wait aborted right
    // after it.
    if (m_state->answered) {
      answer = std::move(m_state->answer);
      return 0;
    }
    // Woken without an answer means lost or aborted; only a wait that ran its full time is a
    // timeout.
    return done ? CS_ERR_CONNECT : CS_ERR_TIMEOUT;
  }

  // A callback that is running holds its own reference, so the state outlives a manager destroyed
  // in the meantime.
  std::shared_ptr<CCsState> m_state;
  mutable std::mutex m_connLock;
  std::shared_ptr<kznet::CNetConnection> m_conn;  // m_connLock
  kzcs::TicketSession m_ticketSession = 0;        // m_connLock
  ST_ROOM_CONFIG m_config{};
  std::vector<ST_DEPT_ITEM> m_depts;
  bool m_usedForLogin = false;      // the open connection already carried a login
  ICsHandler* m_handler = nullptr;  // kept for the client; never called here
  std::vector<ST_UPDATE_SERVER> m_updateServers;
};

}  // namespace

ICsManager* JV_CreateCsManager() {
  // The caller owns the manager and gives it back through JV_DestroyCsManager.
  return new CCsManagerImpl();
}
void JV_DestroyCsManager(ICsManager* manager) {
  // The destructor closes the connection. Pointers from GetUserManager, GetMsgQueue, GetRoomConfig
  // and GetDeptList end with the manager; a null manager is accepted.
  delete manager;
}
