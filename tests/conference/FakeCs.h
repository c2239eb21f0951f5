// An in-process conference library object for the unit tests: keeps a
// participant list and the room records in memory, queues events the test
// pushes, and records every request the controller makes.
#pragma once

#include <cstring>
#include <map>
#include <memory>

#include "Fakes.h"
#include "components/cs/CsManager.h"

namespace fakes {

// Holds the participants in a map by user id, so walks go in ascending id order whatever the order
// of Add. The records are shared pointers: one handed out by GetUserItem is the stored record
// itself, and it stays valid after RemoveUser. FakeCsManager owns one instance and returns it from
// GetUserManager, so a change a test makes here is what the controller reads next.
class FakeUserManager : public IUserManager {
 public:
  void SetUserHandler(IUserHandler* h) override { handler = h; }
  BOOL IsUserPresent(WORD id) override { return users.count(id) ? TRUE : FALSE; }
  int GetUserCount() override { return static_cast<int>(users.size()); }
  // Copies at most cap records and returns how many it wrote; a cap of zero or less writes
  // nothing.
  int GetUserList(ST_USER_RECORD* out, int cap) override {
    int n = 0;
    for (auto& [id, u] : users) {
      if (n >= cap) break;
      out[n++] = *u;
    }
    return n;
  }
  // Stops at the first user for which fn returns false and gives 0; a full walk, or an empty list,
  // gives 1. fn must not remove the user it is visiting, since the loop still stands on that map
  // entry.
  BYTE ForEachUser(const std::function<bool(ST_USER_ITEM_DEPT*)>& fn) override {
    for (auto& [id, u] : users)
      if (!fn(u.get())) return 0;
    return 1;
  }
  // fn edits the stored record in place; for an unknown id it is not run.
  BOOL ModifyUserPrivateData(WORD id, const std::function<void(ST_USER_PRIVATEDATA*)>& fn) override {
    auto it = users.find(id);
    if (it == users.end()) return FALSE;
    fn(&it->second->privateData);
    return TRUE;
  }
  int GetUserName(WORD id, char16_t* buf, int capBytes) override {
    auto it = users.find(id);
    if (it == users.end()) return 0;
    // capBytes counts bytes, and one UTF-16 unit is kept for the terminator: 20 bytes give 20 / 2
    // - 1 = 9 characters, 64 or more give 31. The buffer must hold at least the terminator, that
    // is 2 bytes.
    const int chars = std::min<int>(capBytes / 2 - 1, 31);
    int n = 0;
    while (n < chars && it->second->szName[n] != 0) {
      buf[n] = it->second->szName[n];
      ++n;
    }
    buf[n] = 0;
    return n;
  }
  int GetSpeakerCount() override {
    int n = 0;
    for (auto& [id, u] : users) n += u->bySpeakState == 2;
    return n;
  }
  void RemoveUser(WORD id) override { users.erase(id); }
  std::shared_ptr<ST_USER_ITEM_DEPT> GetUserItem(WORD id, BYTE) override {
    auto it = users.find(id);
    return it == users.end() ? nullptr : it->second;
  }
  // Overwrites the record behind the shared pointer, so earlier holders see the new values. An
  // unknown id is ignored, not added.
  void SetUserItem(WORD id, const ST_USER_ITEM_DEPT& rec, BYTE) override {
    auto it = users.find(id);
    if (it != users.end()) *it->second = rec;
  }
  std::shared_ptr<ST_USER_PRIVATEDATA> GetUserPrivateData(WORD id) override {
    auto it = users.find(id);
    if (it == users.end()) return nullptr;
    // The aliasing constructor points at privateData but shares ownership of the whole record,
    // which lives as long as this pointer does.
    return std::shared_ptr<ST_USER_PRIVATEDATA>(it->second, &it->second->privateData);
  }

  // Names are cut at 31 UTF-16 units. Adding an id again replaces its record, and pointers handed
  // out before keep the old one. The returned reference lets a test set further fields.
  ST_USER_ITEM_DEPT& Add(WORD id, const std::u16string& name, BYTE role = 1, BYTE lead = 0) {
    auto u = std::make_shared<ST_USER_ITEM_DEPT>();
    u->wUserID = id;
    std::memcpy(u->szName, name.data(), std::min<size_t>(name.size(), 31) * 2);
    u->byRole = role;
    u->byLeadState = lead;
    users[id] = u;
    return *u;
  }

  IUserHandler* handler = nullptr;
  std::map<WORD, std::shared_ptr<ST_USER_ITEM_DEPT>> users;
};

// One Transmit call with its own copy of the bytes, so a test can check the payload after the
// caller's buffer is gone.
struct SentCommand {
  WORD to;
  WORD code;
  std::vector<BYTE> data;
};

// Answers requests from public members the test presets, and keeps what was asked: a line in the
// recorder for the calls that matter to tests, the bytes of commands in sent. Nothing comes back
// by itself; a test queues an event and then has the controller read it.
class FakeCsManager : public ICsManager {
 public:
  explicit FakeCsManager(Recorder* r) : r_(r) {}
  void SetCsHandler(ICsHandler* h) override { handler = h; }
  IUserManager* GetUserManager() override { return &userManager; }
  // Gives a copy, so a later change of roomInfo shows only at the next call; GetRoomConfig instead
  // points at the live config.
  void GetRoomInfo(ST_ROOM_INFO* info) override { *info = roomInfo; }
  const ST_ROOM_CONFIG* GetRoomConfig() override { return &config; }
  // Keeps the strings for the test to compare; both must be non-null. The outcome is loginResult,
  // whatever was passed.
  int Login(const char*, WORD, int, const char* name, const char* digest, BYTE type) override {
    lastName = name;
    lastDigest = digest;
    lastLoginType = type;
    return loginResult;
  }
  void LeaveRoom() override { r_->Add("Cs.LeaveRoom"); }
  void AbortRequests(bool) override {}
  int Connect(GUID, const char*, WORD, const char*, char* newVersion, char*, char*,
              const ST_UPDATE_SERVER** servers) override {
    // Copies at most 11 characters, and a version that long gets no terminator from strncpy, so
    // the caller's buffer has to be zeroed beforehand.
    std::strncpy(newVersion, serverVersion.c_str(), 11);
    *servers = nullptr;
    return connectResult;
  }
  const ST_DEPT_ITEM* GetDeptList(int* count) override {
    *count = 0;
    return nullptr;
  }
  int SendMediaState(BYTE a, BYTE v, BYTE c, BYTE v4, BYTE d, BYTE v6) override {
    r_->Add("SendMediaState:" + N(a) + "," + N(v) + "," + N(c) + "," + N(v4) + "," + N(d) + "," + N(v6));
    return 0;
  }
  int ApplyLead() override { return 0; }
  int WithdrawLead() override { return 0; }
  int AwardLead(WORD, BYTE) override { return 0; }
  int ApplySpeak(BYTE raise) override {
    r_->Add("Cs.ApplySpeak:" + N(raise));
    return 0;
  }
  int AwardSpeak(WORD u, BYTE s) override {
    r_->Add("Cs.AwardSpeak:" + N(u) + "," + N(s));
    return 0;
  }
  int ApplyAdmin(const char*) override { return 0; }
  int GiveUpAdmin() override { return 0; }
  int ModifyPassword(const char*, const char*, const char*, const char*) override { return 0; }
  int LockConf(int) override { return 0; }
  int KickUser(WORD, WORD, const char*) override { return 0; }
  WORD GetWaitTime() override { return 75; }
  int RequestVideo(WORD id) override {
    r_->Add("Cs.RequestVideo:" + N(id));
    return 0;
  }
  int BroadcastVideo(WORD id, BYTE on) override {
    r_->Add("Cs.BroadcastVideo:" + N(id) + "," + N(on));
    return 0;
  }
  int SetConfMode(BYTE) override { return 0; }
  int Transmit(WORD to, WORD code, const void* data, WORD len) override {
    const BYTE* p = static_cast<const BYTE*>(data);
    // A null data gives an empty payload whatever len says, while the recorded line still shows
    // len.
    sent.push_back({to, code, std::vector<BYTE>(p, p + (p != nullptr ? len : 0))});
    r_->Add("Cs.Transmit:" + N(to) + "," + N(code) + "," + N(len));
    return 0;
  }
  int SetRoomPrivateData(WORD off, WORD len, const void* data, BYTE flag) override {
    r_->Add("Cs.SetRoomPrivateData:" + N(off) + "," + N(len) + "," + N(flag));
    // The sum is computed as int and cannot wrap at 65535. A write ending exactly at the limit is
    // stored and appears in the next GetRoomInfo; one reaching past it is recorded but leaves
    // roomInfo unchanged.
    if (off + len <= ROOM_PRIVATEDATA_SIZE) std::memcpy(roomInfo.roomPrivate + off, data, len);
    return 0;
  }
  // Recorded only: the user's privateData in userManager stays as it was.
  int SetUserPrivateData(WORD u, WORD off, WORD len, const void*, BYTE) override {
    r_->Add("Cs.SetUserPrivateData:" + N(u) + "," + N(off) + "," + N(len));
    return 0;
  }
  // Answers with a failure and leaves the result vector alone.
  int QueryConfMembers(const char16_t*, const char16_t*, int, std::vector<ST_ROLLCALL_MEMBER>&) override {
    return -1;
  }
  int AwardTempAdmin(WORD, BYTE) override { return 0; }
  int SetOnlineRecord(int) override { return 0; }
  CCsMsgQueue* GetMsgQueue() override { return &queue; }

  // Queues a peer command as the server relays it.
  void PushTransmit(WORD to, WORD from, WORD code, const void* data, WORD len) {
    CS_TRANSMIT_HEAD head;
    head.wToUserID = to;
    head.wFromUserID = from;
    head.wCode = code;
    head.wLength = len;
    queue.Push(CS_MSG::FromRecord(CSMSG_TRANSMIT, head, data, len));
  }

  Recorder* r_;
  ICsHandler* handler = nullptr;
  FakeUserManager userManager;
  ST_ROOM_INFO roomInfo{};
  ST_ROOM_CONFIG config{};
  CCsMsgQueue queue;
  std::vector<SentCommand> sent;
  // Set these before the call they answer; zero is what the fixture's Enter expects from a login.
  int loginResult = 0;
  int connectResult = 0;
  std::string serverVersion;
  std::string lastName, lastDigest;
  BYTE lastLoginType = 0;
};

}  // namespace fakes
