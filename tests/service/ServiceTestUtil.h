// A real meeting-service on a free port and library clients that talk to it.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Common/MD5.h"
#include "components/cs/CsManager.h"
#include "service/MeetingService.h"

namespace kztest {

constexpr int kWaitMs = 10000;  // generous: only a hang fails, speed never does

inline const char* ConfigPath() {
  return KZ_SOURCE_DIR "/tests/service/service-test.ini";
}

// tweak adjusts the configuration (limits) before the service starts; port 0
// is any free one.
inline std::unique_ptr<CMeetingService> StartService(const std::function<void(CServiceConfig&)>& tweak = {},
                                                     WORD port = 0) {
  CServiceConfig config;
  std::string error;
  EXPECT_TRUE(CServiceConfig::Load(ConfigPath(), config, error)) << error;
  // Tests of other behaviour try a wrong and a right password back to back.
  config.limits.guessDelayMs = 0;
  if (tweak) tweak(config);
  auto service = std::make_unique<CMeetingService>(std::move(config));
  EXPECT_TRUE(service->Start(port));
  return service;
}

inline std::string Md5(const char* text) {
  return GetMD5String(text);
}

using MsgPred = std::function<bool(const CS_MSG&)>;

// One participant: a conference-library client and everything it popped.
class TestClient {
 public:
  TestClient() : cs(JV_CreateCsManager()) {}
  ~TestClient() { JV_DestroyCsManager(cs); }
  TestClient(const TestClient&) = delete;
  TestClient& operator=(const TestClient&) = delete;

  int Login(WORD port, int room, const char* name, const std::string& digest = "",
            BYTE type = CS_LOGIN_NUMBER) {
    return cs->Login("127.0.0.1", port, room, name, digest.c_str(), type);
  }
  WORD Id() {
    ST_ROOM_INFO info;
    cs->GetRoomInfo(&info);
    return info.wMyUserID;
  }
  std::unique_ptr<ST_ROOM_INFO> Info() {
    auto info = std::make_unique<ST_ROOM_INFO>();
    cs->GetRoomInfo(info.get());
    return info;
  }
  IUserManager* Users() { return cs->GetUserManager(); }

  // The first message matching pred that no earlier WaitFor returned, popping
  // as needed; nullopt after kWaitMs. Every popped message is kept in history
  // (messages of different senders may arrive in either order).
  std::optional<CS_MSG> WaitFor(const MsgPred& pred, int ms = kWaitMs) {
    for (std::size_t i = 0; i < history.size(); ++i) {
      if (!taken[i] && pred(history[i])) {
        taken[i] = true;
        return history[i];
      }
    }
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      CS_MSG m;
      while (cs->GetMsgQueue()->Pop(m)) {
        history.push_back(m);
        taken.push_back(false);
        if (onPop) onPop(history.back());
        if (pred(history.back())) {
          taken.back() = true;
          return history.back();
        }
      }
      if (std::chrono::steady_clock::now() > end) return std::nullopt;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  // Waits until the joins of every id have arrived: joins close together come
  // in one frame of several records, so the frames are not counted.
  bool WaitForJoins(std::set<WORD> ids, int ms = kWaitMs) {
    return ids.empty() || WaitFor(
                              [&](const CS_MSG& m) {
                                if (m.type != CSMSG_USER_JOIN) return false;
                                for (const auto& u : m.users) ids.erase(u.wUserID);
                                return ids.empty();
                              },
                              ms);
  }
  // Drains what is queued now.
  void Drain() {
    CS_MSG m;
    while (cs->GetMsgQueue()->Pop(m)) {
      history.push_back(m);
      taken.push_back(false);
    }
  }
  int Count(const MsgPred& pred) const {
    int n = 0;
    for (const auto& m : history)
      if (pred(m)) ++n;
    return n;
  }

  ICsManager* cs;
  std::vector<CS_MSG> history;
  std::vector<bool> taken;
  std::function<void(const CS_MSG&)> onPop;  // runs at pop time, like the client's pump
};

inline MsgPred OfType(int type) {
  return [type](const CS_MSG& m) { return m.type == type; };
}

inline MsgPred TransmitWith(WORD code, WORD from = 0) {
  return [code, from](const CS_MSG& m) {
    CS_TRANSMIT_HEAD h;
    return m.type == CSMSG_TRANSMIT && m.ReadRecord(h) && h.wCode == code &&
           (from == 0 || h.wFromUserID == from);
  };
}

constexpr WORD kBarrierCode = 0x7F01;

// After this, every event the service sent to `to` because of earlier frames
// of `from` has been popped by `to` (one connection's frames are handled in order).
inline void Barrier(TestClient& from, TestClient& to) {
  static int serial = 0;
  int token = ++serial;
  ASSERT_EQ(0, from.cs->Transmit(to.Id(), kBarrierCode, &token, sizeof(token)));
  auto got = to.WaitFor([&](const CS_MSG& m) {
    CS_TRANSMIT_HEAD h;
    int t = 0;
    if (!(m.type == CSMSG_TRANSMIT && m.ReadRecord(h) && h.wCode == kBarrierCode)) return false;
    std::memcpy(&t, m.Tail(sizeof(h)), sizeof(t));
    return t == token;
  });
  ASSERT_TRUE(got.has_value());
}

}  // namespace kztest
