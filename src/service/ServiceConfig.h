// Rooms, accounts and departments of meeting-service, read from an INI file
// (resources/meeting-service.ini is the default; docs/protocol.md lists the keys).
// Passwords are stored only as the MD5 digests the clients send.
#pragma once

#include <QString>
#include <cstdint>
#include <string>
#include <vector>

#include "components/cs/CsRecords.h"

struct CServiceAccount {
  DWORD id = 0;
  std::string name;  // GBK, as the client sends it
  std::string passwordMd5;
  BYTE role = 1;
  int dept = 0;
};

// The largest `capacity` of a room: the 16-bit capacity of the room listing.
constexpr int kMaxRoomCapacity = 0xFFFF;

struct CServiceRoom {
  DWORD id = 0;
  std::string name;         // GBK
  std::string passwordMd5;  // meeting password; empty: password-free
  std::string adminPasswordMd5;
  std::string boundAccount;           // GBK account name; empty: not bound
  std::vector<std::string> accounts;  // accounts admitted by account login; empty: all
  int capacity = 100;                 // participant limit; 0 = closed
  ST_ROOM_CONFIG config;
  int serverRecords = 1;  // server records the data server answers for the room (0..8)
  int loginError = 0;     // nonzero: every conference login to the room answers this code
};

// Limits that keep hostile or broken clients from holding the service's
// memory and time. Not in the file: the defaults suit every real client.
struct CServiceLimits {
  int loginSeconds = 30;   // a connection that is in no room is closed after this
  int drainSeconds = 60;   // one whose send queue has not emptied for this long too
  std::size_t queueBytes = 4 * 1024 * 1024;  // per connection; a full-room login answer is ~1 MB
  std::size_t totalQueueBytes = 256 * 1024 * 1024;  // across connections
  int guessDelayMs = 500;        // lock-out after a wrong password; doubles per failure
  int guessDelayMaxMs = 8000;    // stays below the clients' 10 s answer limit
  int floorKeptSeconds = 60;     // the floor of a lost connection waits this long for its return
  int roomKeptSeconds = 60;      // a room whose last member was lost waits this long for a return
  std::size_t userIds = 8000;    // user ids in use at once (they step by 8 in 16 bits)
  std::size_t roomPages = 4096;  // pages of converted documents one room's disk keeps
  std::uint64_t roomPageBytes = std::uint64_t(1) << 30;  // and the bytes of their images
};

struct CServiceConfig {
  std::string protocolVersion;  // empty: every client version is current
  int fullWaitSeconds = 60;     // waiting time given with the waiting answer (a room's loginError 4096)
  int probePort = 0;            // UDP echo of the clients' delay probe; 0 = a free port
  DWORD trialRoom = 0;          // password-free room of the free trial (login type 5, number 0); 0 = none
  std::vector<CServiceAccount> accounts;
  std::vector<CServiceRoom> rooms;
  std::vector<ST_DEPT_ITEM> depts;
  // Announced with the version answer (for a client that must update).
  std::string updateMd5;
  std::string updateUrl;
  std::vector<ST_UPDATE_SERVER> updateServers;
  CServiceLimits limits;

  // false with a message when the file is missing or a value is invalid.
  static bool Load(const QString& path, CServiceConfig& out, std::string& error);

  const CServiceAccount* FindAccount(const std::string& name) const;
  const CServiceRoom* FindRoom(DWORD id) const;
};

// The keys of the meeting-entry tests (server records, forced login results,
// update announcement); called by Load once rooms are read.
bool LoadEntryKeys(const QString& path, CServiceConfig& out, std::string& error);

// A 32-digit lower-case hex digest (what the client sends for a password).
bool IsDigest(const std::string& text);
// Two digests compared in a time that does not depend on where they differ.
bool DigestsEqual(const std::string& a, const std::string& b);
