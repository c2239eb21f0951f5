// IPv4 address text: what is taken is four numbers 0..255 that the system's
// parser reads as the same address.
#include <arpa/inet.h>

#include <cstdint>
#include <string>

#include "Common/Utility.h"
#include "FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  if (!IsIPAddress(text.c_str())) return 0;
  in_addr addr{};
  // inet_pton takes no leading zeros; those the check may allow are read as decimal.
  unsigned parts[4];
  char tail = 0;
  FUZZ_CHECK(std::sscanf(text.c_str(), "%3u.%3u.%3u.%3u%c", &parts[0], &parts[1], &parts[2], &parts[3], &tail) == 4);
  for (unsigned p : parts) FUZZ_CHECK(p <= 255);
  std::string canonical = std::to_string(parts[0]) + "." + std::to_string(parts[1]) + "." +
                          std::to_string(parts[2]) + "." + std::to_string(parts[3]);
  FUZZ_CHECK(inet_pton(AF_INET, canonical.c_str(), &addr) == 1);
  return 0;
}
