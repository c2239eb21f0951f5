/*
 * Both functions copy the text once into a new string: bytes are spelled out as visible escapes,
 * while QString characters are simply dropped.
 */
#include "platform/core/OutsideText.h"

namespace kz {

std::string EscapeControlBytes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  static const char kHex[] = "0123456789ABCDEF";
  for (char ch : text) {
    // Where char is signed, UTF-8 bytes would otherwise be negative and fail the 0x20 test.
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0x20 && c != 0x7F) {
      out += ch;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else {
      out += "\\x";
      // High half first: 0x1B gives '1', then 'B'.
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

QString StripControlChars(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (QChar c : text)
    if (c.category() != QChar::Other_Control) out += c;
  return out;
}

}  // namespace kz
