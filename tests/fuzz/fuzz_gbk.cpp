// GBK text: any bytes convert both ways without faults; cutting and copying
// into fixed fields stays inside the field and never splits a character.
#include <cstdint>
#include <string>
#include <vector>

#include "Common/StringConvert.h"
#include "FuzzCheck.h"

namespace {
// Whether a prefix of n bytes ends inside a two-byte character.
bool SplitsCharacter(const std::string& s, int n) {
  int i = 0;
  while (i < n) {
    const unsigned char lead = static_cast<unsigned char>(s[i]);
    i += (lead >= 0x81 && lead <= 0xFE && i + 1 < static_cast<int>(s.size()) && s[i + 1]) ? 2 : 1;
  }
  return i != n;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);  // NUL-terminated copy
  CStringConvert conv;
  char16_t* wide = conv.GBKToWide(text.c_str());
  FUZZ_CHECK(wide != nullptr);
  char* narrow = conv.WideToGBK(wide);
  FUZZ_CHECK(narrow != nullptr);
  QString fixed = conv.GBKToCString(text.data(), size);
  (void)fixed;

  const std::string upToNul(text.c_str());
  for (int max : {0, 1, 2, 31, 63}) {
    int cut = CutGBK(text.c_str(), max);
    FUZZ_CHECK(cut >= 0 && cut <= max && cut <= static_cast<int>(upToNul.size()));
    FUZZ_CHECK(!SplitsCharacter(upToNul, cut));
    std::vector<char> field(static_cast<size_t>(max) + 1, 'x');
    CopyGBK(field.data(), field.size(), text.c_str());
    FUZZ_CHECK(std::string(field.data(), field.size()).find('\0') != std::string::npos);
  }
  return 0;
}
