// The service's frame reader and dispatch: any byte stream on a connection is
// handled (or the connection closed) without a fault, and the service answers
// the next connection. The bytes go through a real loopback connection to a
// service in this process; the connection's end is the end of the input.
#include <sys/socket.h>

#include <cstdint>
#include <memory>

#include "FuzzCheck.h"
#include "FuzzSocket.h"
#include "components/cs/CsProtocol.h"
#include "service/MeetingService.h"

namespace {

CMeetingService* Service() {
  static CMeetingService* service = [] {
    CServiceConfig config;
    std::string error;
    FUZZ_CHECK(CServiceConfig::Load(KZ_SOURCE_DIR "/tests/service/service-test.ini", config, error));
    config.limits.guessDelayMs = 0;  // each input starts from the same state
    auto* s = new CMeetingService(std::move(config));
    FUZZ_CHECK(s->Start(0));
    return s;
  }();
  return service;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint16_t port = Service()->Port();
  int fd = kzfuzz::Connect(port);
  FUZZ_CHECK(fd >= 0);
  kzfuzz::WriteAll(fd, data, size);
  shutdown(fd, SHUT_WR);
  // The service closes a connection whose peer has finished sending.
  FUZZ_CHECK(kzfuzz::DrainUntilClosed(fd, 10000));
  close(fd);

  // Still serving.
  int ping = kzfuzz::Connect(port);
  FUZZ_CHECK(ping >= 0);
  const uint8_t frame[6] = {2, 0, 0, 0, static_cast<uint8_t>(kzproto::C_DS_PING & 0xFF),
                            static_cast<uint8_t>(kzproto::C_DS_PING >> 8)};
  kzfuzz::WriteAll(ping, frame, sizeof frame);
  uint8_t answer[6] = {};
  pollfd p{ping, POLLIN, 0};
  FUZZ_CHECK(poll(&p, 1, 10000) == 1 && recv(ping, answer, sizeof answer, MSG_WAITALL) == 6);
  close(ping);
  return 0;
}
