// Strict dotted IPv4 addresses: four decimal numbers 0..255 joined by three
// dots and nothing else (no blanks, signs or trailing text), as an H.323
// terminal is dialled.
#pragma once

#include <string_view>

namespace kz {

bool IsStrictIPv4(std::string_view text);

}  // namespace kz
