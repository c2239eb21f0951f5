// Text that came from outside (command line, peers, the network) on its way
// into a log line or a displayed name: control characters could start a new,
// real-looking log line or hide part of a name.
#pragma once

#include <QString>
#include <cstddef>
#include <string>
#include <string_view>

namespace kz {

// Bytes below 0x20 and 0x7F written as \n, \r, \t or \xNN; everything else
// (UTF-8 included) as it stands.
std::string EscapeControlBytes(std::string_view text);

// The text without control characters (C0, DEL, C1).
QString StripControlChars(const QString& text);

// The same in a NUL-terminated fixed field; the freed end is zero-filled.
template <std::size_t N>
void StripControlChars(char16_t (&field)[N]) {
  std::size_t out = 0;
  for (std::size_t in = 0; in < N && field[in] != 0; ++in)
    if (QChar::category(char32_t(field[in])) != QChar::Other_Control) field[out++] = field[in];
  for (std::size_t i = out; i < N; ++i) field[i] = 0;
}

}  // namespace kz
