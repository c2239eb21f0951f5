// GUID text: any UTF-16 text parses or is refused without faults; what parses
// prints back to the same text in lower case and parses to the same GUID.
#include <cstdint>
#include <cstring>
#include <vector>

#include "Common/Utility.h"
#include "FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<char16_t> text(size / 2 + 1, 0);
  std::memcpy(text.data(), data, size / 2 * 2);
  // Filled with a pattern first: a refusal must clear what was there.
  GUID g{0x5A5A5A5A, 0x5A5A, 0x5A5A, {0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A}};
  int ok = StringToGuid(text.data(), &g);
  GUID zero{};
  if (!ok) {
    FUZZ_CHECK(std::memcmp(&g, &zero, sizeof g) == 0);
    return 0;
  }
  char16_t printed[GUID_STRING_LENGTH + 1];
  FUZZ_CHECK(GuidToString(g, printed) == 1);
  for (int i = 0; i < GUID_STRING_LENGTH; ++i) {
    char16_t c = text[i];
    if (c >= u'A' && c <= u'F') c = static_cast<char16_t>(c - u'A' + u'a');
    FUZZ_CHECK(printed[i] == c);
  }
  GUID again;
  FUZZ_CHECK(StringToGuid(printed, &again) == 1 && std::memcmp(&g, &again, sizeof g) == 0);
  return 0;
}
