// Service configuration: any file loads or is refused with a message, never a
// fault; a loaded configuration holds what the service relies on.
#include <cstdint>

#include "FuzzCheck.h"
#include "TempFile.h"
#include "service/ServiceConfig.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString path = WriteFuzzFile("service.ini", data, size);
  CServiceConfig config;
  std::string error;
  if (!CServiceConfig::Load(path, config, error)) {
    FUZZ_CHECK(!error.empty());
    return 0;
  }
  FUZZ_CHECK(!config.rooms.empty());
  for (const auto& r : config.rooms) {
    FUZZ_CHECK(r.id != 0);
    FUZZ_CHECK(r.passwordMd5.empty() || IsDigest(r.passwordMd5));
    FUZZ_CHECK(r.capacity >= 0 && r.capacity <= 4000);
    if (!r.boundAccount.empty()) FUZZ_CHECK(config.FindAccount(r.boundAccount) != nullptr);
  }
  for (const auto& a : config.accounts) FUZZ_CHECK(IsDigest(a.passwordMd5));
  return 0;
}
