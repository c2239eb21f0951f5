#include "Common/Ipv4Address.h"

namespace kz {

bool IsStrictIPv4(std::string_view text) {
  int parts = 0;
  std::size_t i = 0;
  while (parts < 4) {
    int value = 0, digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      value = value * 10 + (text[i] - '0');
      ++i;
      // More than three digits is no octet (and keeps the value small).
      if (++digits > 3) return false;
    }
    if (digits == 0 || value > 255) return false;
    ++parts;
    if (parts < 4) {
      if (i >= text.size() || text[i] != '.') return false;
      ++i;
    }
  }
  return i == text.size();
}

}  // namespace kz
