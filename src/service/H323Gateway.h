// A simulated H.323 gateway. An administrator of a room whose configuration
// allows H.323 calls asks for a terminal by its IPv4 address with peer command
// 0x136; on a call the gateway lets a participant named by that address join
// the room (a real client connection of its own), on a hang-up that
// participant leaves. The service checks the request on its thread; the
// gateway's connections log in and out on the gateway's own thread.
#pragma once

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "platform/core/WinTypes.h"

class ICsManager;

class CH323Gateway {
 public:
  static constexpr WORD kCallCode = 0x136;   // peer command of a call request
  static constexpr std::size_t kCallSize = 69;  // address[64], int32 room, option byte

  // A parsed call request.
  struct Call {
    std::string address;  // up to the first zero of the 64-byte field
    int roomId = 0;
    BYTE value = 0;       // 1 call, 0 hang up
  };
  // Why a request is refused (0: accepted).
  enum Refusal { kAccepted = 0, kBadSize, kNotAdmin, kNotEnabled, kOtherRoom, kBadAddress, kBadValue };

  // Checks a request: the payload's size, the sender's role, the room's
  // configuration byte 23 bit 4, the room named in the payload, the address
  // (a strict IPv4 address) and the value.
  static Refusal Check(const BYTE* payload, std::size_t size, bool senderAdmin, BYTE roomRecordFlags,
                       DWORD senderRoom, Call* out);

  CH323Gateway() = default;
  ~CH323Gateway();
  CH323Gateway(const CH323Gateway&) = delete;
  CH323Gateway& operator=(const CH323Gateway&) = delete;

  // Queues a checked call. port: the service's own port; digest: the room's
  // meeting password digest (empty when it has none).
  void Submit(WORD port, const Call& call, const std::string& digest);
  // Hangs every terminal up and ends the gateway's thread (before the service stops).
  void Stop();

 private:
  struct Job {
    WORD port = 0;
    Call call;
    std::string digest;
  };
  void Run();
  void Handle(const Job& job);
  void DrainQueues();

  std::mutex m_lock;
  std::condition_variable m_wake;
  std::deque<Job> m_jobs;
  bool m_stop = false;
  std::thread m_thread;
  // Terminals in a room, by room and address; touched by the gateway's thread only.
  std::map<std::pair<int, std::string>, ICsManager*> m_terminals;
};
