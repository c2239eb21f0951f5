// Controllers in a room of the real meeting-service: the service the
// controller tests log in to (tests/conference/conference-service.ini: room 100
// open, the account chair with chair-pw) on a free port, and the steps that
// bring a controller into one of its rooms as the program does.
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "conference/ConfManager.h"
#include "conference/MainFrame.h"
#include "conference/PeerCommands.h"
#include "service/MeetingService.h"

namespace roomtest {

inline std::unique_ptr<CMeetingService> StartService() {
  CServiceConfig config;
  std::string error;
  EXPECT_TRUE(CServiceConfig::Load(KZ_SOURCE_DIR "/tests/conference/conference-service.ini", config, error))
      << error;
  auto service = std::make_unique<CMeetingService>(std::move(config));
  EXPECT_TRUE(service->Start(0));
  return service;
}

// Conference and media addresses of the controller: the service on port.
inline void UseService(XMainFrame& frame, WORD port) {
  ST_SERVER_ITEM item{};
  std::strcpy(item.szCsAddress, "127.0.0.1");
  item.wCsPort = port;
  std::strcpy(item.szAvAddress, "127.0.0.1");
  frame.SetServerInfo(&item);
}

// Logs in to room; returns the login result, and the queue position in *wait.
inline int Login(XMainFrame& frame, int room, const QString& name, const QString& password = QString(),
                 int type = CS_LOGIN_NUMBER, WORD* wait = nullptr) {
  frame.SetLoginInfo(name, password, type);
  WORD w = 0;
  const int result = frame.LoginCS(room, &w, 0);
  if (wait != nullptr) *wait = w;
  return result;
}

// Starts work after the login; streamReady: the stream server has answered.
inline void Enter(XMainFrame& frame, bool streamReady = true) {
  frame.StartWork();
  if (streamReady) frame.OnNetMsg(NETMSG_CONNECTED_STREAMSERVER, 1);
}

// Logs in and, when that succeeds, enters the room; returns the login result.
inline int Join(XMainFrame& frame, int room, const QString& name, const QString& password = QString(),
                int type = CS_LOGIN_NUMBER) {
  const int result = Login(frame, room, name, password, type);
  if (result == 0) Enter(frame);
  return result;
}

// A chat to everybody. The service handles one connection's frames in order,
// so once it arrives, everything this controller sent before has been dealt with.
inline void SendChat(XMainFrame& frame, std::u16string_view text) {
  std::vector<BYTE> chat(4 + text.size() * 2, 0);
  std::memcpy(chat.data() + 4, text.data(), text.size() * 2);
  frame.GetConfManager()->Transmit(0, SUBCOMMAND_CHAT, chat.data(), static_cast<WORD>(chat.size()));
}

}  // namespace roomtest
