// The inside of CMeetingService, shared by the files it is written in:
//   MeetingService.cpp      start and stop, the frames' dispatch, the hello;
//   ServiceConnections.cpp  accepting, reading frames, the send queues and their
//                           bounds, broadcast windows, dropping and sweeping;
//   ServiceLogins.cpp       room logins, passwords, the data server's room and
//                           server lists;
//   RoomState.cpp           the roster of login answers, joins announced,
//                           leaving, writes of the room's data;
//   RoomCommands.cpp        the room commands: roles, presenter, floor, video,
//                           transmits, room and user data.
// Everything runs on the service's own thread.
#pragma once

#include <atomic>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "components/cs/CsManager.h"
#include "components/cs/CsProtocol.h"
#include "components/ds/DsManager.h"
#include "service/DocStore.h"
#include "service/GuessThrottle.h"
#include "service/H323Gateway.h"
#include "service/MediaRelay.h"
#include "service/MeetingService.h"
#include "service/ProbeEcho.h"
#include "service/RoomState.h"
#include "service/ServiceConfig.h"
#include "service/ServiceConnection.h"

struct CMeetingService::Impl {
  using Clock = kzservice::Clock;
  using Frame = kzservice::Frame;
  using Piece = kzservice::Piece;
  using Room = kzservice::Room;
  using RosterBlock = kzservice::RosterBlock;
  using Session = kzservice::Session;
  using SessionPtr = kzservice::SessionPtr;
  using CFrameReader = kzproto::CFrameReader;
  using CFrameWriter = kzproto::CFrameWriter;

  explicit Impl(CServiceConfig c);

  CServiceConfig config;
  asio::io_context io;
  asio::ip::tcp::acceptor acceptor;
  asio::steady_timer acceptTimer, sweepTimer, batchTimer, joinTimer, guessTimer;
  Clock::time_point sweepAt = Clock::time_point::max();  // when the sweep timer is armed for
  std::chrono::milliseconds batchWindow{1};
  std::chrono::microseconds lastBatchFlush{0};  // how long writing the last window's events took
  std::chrono::microseconds lastJoinFlush{0};   // the same for the last join window
  std::vector<SessionPtr> batch;                // connections with room-wide events waiting for the window
  std::vector<Room*> roomsJoining;              // rooms whose joins wait for the window
  std::vector<SessionPtr> joinScratch;          // the joins being announced (kept for its capacity)
  std::vector<Piece> answerScratch;             // a login answer's pieces
  bool batchArmed = false, joinArmed = false;
  Clock::time_point lastAcceptLog;
  std::thread thread;
  WORD port = 0;
  std::map<DWORD, Room> rooms;
  std::set<SessionPtr> sessions;
  std::set<WORD> usedIds;
  WORD nextId = 0;
  // Bytes of the frames queued for connections, each frame once however many
  // connections it is queued for (a room-wide event is one block of memory:
  // counted per member, a join window of a room of 5,000 came to hundreds of
  // MB and had readers shed that were keeping up). Kept as frames are queued
  // and let go: a scan of every connection per send made large rooms quadratic.
  std::size_t totalQueued = 0;
  std::atomic<std::size_t> queuedNow{0};  // totalQueued, for GetFigures on any thread
  struct Holding {
    std::size_t holders = 0, bytes = 0;
  };
  std::unordered_map<const std::vector<BYTE>*, Holding> frameHolders;  // frame -> queues holding it
  bool totalCheckPosted = false;
  CGuessThrottle guesses;
  // While a held password try is run again: whether its password is to be
  // checked (its turn came) or refused unchecked.
  std::optional<bool> heldTurn;
  CMediaRelay relay;
  CH323Gateway h323;
  CProbeEcho probeEcho;
  std::atomic<unsigned long long> framesSent{0}, writeCalls{0}, bytesWritten{0}, joinWindows{0};
  std::atomic<unsigned long long> keptVisits{0};  // records of lost connections looked at or changed
  std::atomic<std::size_t> keptNow{0};            // records of lost connections held in all rooms
  std::atomic<unsigned long long> wrongCounted{0};  // wrong passwords the guess throttle counted
  // After io: destroyed first, so conversions end before the io context goes.
  CDocStore docs{DocHost(), kzdoc::ConvertOptions()};
  // The room command being run (ParseRoomCommand fills it).
  struct Command {
    WORD user = 0, word2 = 0, offset = 0;
    BYTE b[6] = {};
    std::string s1, s2, s3, s4;
    std::vector<BYTE> data;
  } cmd;
  static bool IsRoomCommand(WORD type) {
    return type >= kzproto::C_LEAVE && type <= kzproto::C_SERVER_RECORD;
  }

  // MeetingService.cpp
  CDocStore::Host DocHost();
  bool Dispatch(const SessionPtr& s, WORD type, CFrameReader& r);
  bool OnHello(const SessionPtr& s, CFrameReader& r);

  // ServiceConnections.cpp
  void Accept();
  void ReadHead(const SessionPtr& s);
  void ReadBody(const SessionPtr& s);
  void OnFrame(const SessionPtr& s);
  void Send(const SessionPtr& s, const Frame& f, bool later = false);
  void Send(const SessionPtr& s, const Piece* pieces, std::size_t count, bool later = false);
  void Sent(const SessionPtr& s, bool later);
  void ArmBatch();
  void FlushBatch();
  void Flush(const SessionPtr& s);
  std::size_t SendNow(Session& s);
  void Written(const SessionPtr& s, std::size_t n);
  void Hold(const Frame& f);
  void Release(const Frame& f);
  void CheckTotalLater();
  void ShedLargestQueue();
  void Broadcast(Room& room, const Frame& f, const Session* except = nullptr, bool later = true);
  void DropLater(const SessionPtr& s, const char* why);
  void Drop(const SessionPtr& s, const char* why);
  void SweepBy(Clock::time_point when);
  void Sweep();
  void WatchOutside(const Session& s);
  void WatchQueue(const Session& s);

  // ServiceLogins.cpp
  bool OnLogin(const SessionPtr& s, CFrameReader& r);
  void Login(const SessionPtr& s, DWORD roomId, const std::string& name, const std::string& digest,
             BYTE type);
  // CS_LOGIN_OK, an error, or kLoginHeld: the password try waits for its turn.
  static constexpr int kLoginHeld = 0x7FFFFFFF;
  int CheckLogin(const SessionPtr& s, DWORD roomId, const std::string& name, const std::string& digest,
                 BYTE type, WORD& wait);
  // A password check behind the guess throttle. Held: the try waits while the
  // key is locked, and `again` runs the request anew when its turn comes.
  enum class Password { Right, Wrong, Held };
  Password CheckPassword(const SessionPtr& s, const std::string& key, const std::string& given,
                         const std::string& want, std::function<void()> again);
  Password MeetingPassword(const SessionPtr& s, const Room& room, const std::string& digest,
                           std::function<void()> again);
  Password AccountPassword(const SessionPtr& s, const CServiceAccount& a, const std::string& digest,
                           std::function<void()> again);
  void ArmGuesses();
  CServiceAccount* Account(const std::string& name);
  static bool Admitted(const CServiceRoom& room, const CServiceAccount& a);
  WORD AllocUserId();
  bool OnDsRooms(const SessionPtr& s, CFrameReader& r);
  void DsRooms(const SessionPtr& s, DWORD number, const std::string& name, const std::string& digest,
               BYTE type);
  ST_CONF_ROOM ConfRoom(const Room& room, bool withBoundData) const;
  static std::u16string WideName(const std::string& name);
  static std::string SourceOf(const Session& s);
  bool OnDsServers(const SessionPtr& s, CFrameReader& r);

  // RoomState.cpp
  void ArmJoins(std::size_t members);
  static void AppendRecords(CFrameWriter& w, const std::vector<SessionPtr>& sessions, std::size_t first,
                            std::size_t count);
  void AnnounceJoins(Room& room);
  static std::unique_ptr<RosterBlock> NewRosterBlock();
  static void RosterAppend(Room& room, Session& s);
  static void RosterChanged(Session& s);
  static void RosterRemove(Room& room, Session& s);
  // lost: the connection ended without a leave (the room waits for a return).
  void LeaveRoom(const SessionPtr& s, BYTE reason, bool lost = false);
  void KeepRoomForReturn(Room& room);
  void ResetRoom(Room& room);
  void WriteRoomData(Room& room, WORD offset, const std::vector<BYTE>& data);

  // RoomCommands.cpp
  bool ParseRoomCommand(WORD type, CFrameReader& r);
  void RunRoomCommand(const SessionPtr& s, WORD type, const Command& c);
  void OnH323Call(const SessionPtr& s, Room& room, const std::vector<BYTE>& data);
  void ApplyAdmin(const SessionPtr& s, const std::string& digest);
  void ModifyPassword(const SessionPtr& s, const std::string& name, const std::string& old,
                      const std::string& fresh, const std::string& repeated);
  void Refused(const SessionPtr& s, WORD type);
  void Refused(const SessionPtr& s, WORD type, WORD target);
  static bool MayWriteRoomData(const Room& room, const Session& s, WORD offset,
                               const std::vector<BYTE>& data);
  Frame RightEvent(const ST_USER_ITEM_DEPT& u);
  void SetRole(Room& room, Session& s, BYTE role);
  void SetLead(Room& room, Session& s, BYTE state);
  void SetSpeak(Room& room, Session& s, BYTE state);
  static Room::MemberKey KeyOf(const Session& s);
  static Room::MemberKey KeyOf(const CServiceAccount* account, bool byPassword, const std::u16string& name,
                               const std::string& source);
  void KeepLost(const Session& s);
  // The earliest record of a lost connection not yet claimed that this
  // participant (key: who, and from where when known by name) may come back
  // as; with passLock, one that lets him past the lock (nullptr: none, or its
  // time is up).
  Room::Kept* KeptFor(Room& room, const Room::MemberKey& key, bool passLock);
  // The record he came back as (nullptr: none, or its time is up).
  Room::Kept* Claimed(Room& room, const Session& s);
  // A login claims the record: the way past the lock is used up and an
  // administrator is back.
  void Claim(Room& room, Room::Kept& k, Session& s);
  void Forget(Room& room, Session& s);
  void DropKept(Room& room, Room::Kept& k);
  void ExpireKept(Room& room, Clock::time_point now);
  void ArmKeptTimer(Room& room);
  void ClearKeptLead(Room& room, Room::Kept& k);
  void ArmLeadTimer(Room& room);
  BYTE TakeKeptFloor(Room& room, Session& s);
  bool TakeKeptLead(Room& room, Session& s);
  static bool LeadWaits(const Room& room);
  void PromoteApplicant(Room& room);
};
