// Simulated participants for demos and load tests: each bot is a real client
// of the conference library that joins one room and now and then raises or
// lowers its hand, announces a camera and sends a chat line to everybody.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/WinTypes.h"

class ICsManager;

class CMeetingBots {
 public:
  CMeetingBots(std::string host, WORD port, DWORD roomId, int count);
  ~CMeetingBots();
  CMeetingBots(const CMeetingBots&) = delete;
  CMeetingBots& operator=(const CMeetingBots&) = delete;

  // Logs every bot in (by meeting number, no password) and starts their
  // activity. Returns how many got in.
  int Start();
  void Stop();

 private:
  void Run();

  std::string m_host;
  WORD m_port;
  DWORD m_roomId;
  int m_count;
  std::vector<ICsManager*> m_bots;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};
