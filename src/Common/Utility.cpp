/*
 * Provides independent helpers that keep no state between calls: text parsing and formatting, IPv4
 * checks and look-up, flag bits and window centring. The parsers check each character before
 * moving on, so malformed text ends in a failure result or a partial number, not in a read past
 * the terminator. CenterWindowInMonitor gathers Qt geometry and leaves the arithmetic to
 * CenterInWorkArea.
 */
#include "Common/Utility.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <QScreen>
#include <QWindow>
#include <climits>
#include <cstdio>
#include <cstring>

namespace {

int HexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

}  // namespace

int GuidToString(const GUID& guid, char16_t* out) {
  if (!out) return 0;
  char text[GUID_STRING_LENGTH + 1];
  std::snprintf(text, sizeof text, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", guid.Data1, guid.Data2,
                guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4],
                guid.Data4[5], guid.Data4[6], guid.Data4[7]);
  // The bound is inclusive so that the terminator is widened and copied along with the 36
  // characters.
  for (int i = 0; i <= GUID_STRING_LENGTH; ++i) out[i] = static_cast<unsigned char>(text[i]);
  return 1;
}

int StringToGuid(const char16_t* text, GUID* out) {
  if (!out) return 0;
  *out = GUID{};
  if (!text) return 0;
  // Reading stops at the first character that does not fit the pattern, so a
  // short text is never read past its terminator.
  unsigned char bytes[16];
  // Counts hex digits only, not dashes, so that it addresses the output: even counts fill the high
  // half of a byte, odd counts the low half.
  int nibbles = 0;
  int i = 0;
  for (; i < GUID_STRING_LENGTH; ++i) {
    char16_t c = text[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != u'-') return 0;
      continue;
    }
    int v = HexValue(c);
    if (v < 0) return 0;
    if (nibbles % 2 == 0)
      bytes[nibbles / 2] = static_cast<unsigned char>(v << 4);
    else
      bytes[nibbles / 2] |= static_cast<unsigned char>(v);
    ++nibbles;
  }
  // Rejects text that continues after a well-formed GUID.
  if (text[i] != u'\0') return 0;
  GUID g;
  // The text holds the first three fields most significant digit first; shifting keeps the result
  // independent of the host's byte order.
  g.Data1 = (DWORD(bytes[0]) << 24) | (DWORD(bytes[1]) << 16) | (DWORD(bytes[2]) << 8) | bytes[3];
  g.Data2 = static_cast<WORD>((bytes[4] << 8) | bytes[5]);
  g.Data3 = static_cast<WORD>((bytes[6] << 8) | bytes[7]);
  std::memcpy(g.Data4, bytes + 8, 8);
  *out = g;
  return 1;
}

bool IsIPAddress(const char* text) {
  if (!text) return false;
  int parts = 0;
  const char* p = text;
  while (true) {
    int digits = 0;
    int value = 0;
    while (*p >= '0' && *p <= '9') {
      value = value * 10 + (*p - '0');
      ++digits;
      ++p;
      // Stopping at the fourth digit also keeps value far from overflow on long digit runs.
      if (digits > 3) return false;
    }
    // No empty parts, no values above 255, no leading zeros (which some
    // resolvers read as octal).
    if (digits == 0 || value > 255 || (digits > 1 && p[-digits] == '0')) return false;
    ++parts;
    if (*p == '\0') break;
    // A dot after the fourth part fails here, so "1.2.3.4.5" is rejected.
    if (*p != '.' || parts == 4) return false;
    ++p;
  }
  return parts == 4;
}

int GetHostIP(const char* host, char* out) {
  if (!host || !out || *host == '\0') return 0;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* result = nullptr;
  if (getaddrinfo(host, nullptr, &hints, &result) != 0 || !result) return 0;
  char text[INET_ADDRSTRLEN] = {};
  // The cast relies on the AF_INET hint, which limits the results to IPv4 addresses.
  const auto* addr = reinterpret_cast<const sockaddr_in*>(result->ai_addr);
  bool ok = inet_ntop(AF_INET, &addr->sin_addr, text, sizeof text) != nullptr;
  // The list is released before ok is tested, so both outcomes free it; text already holds its own
  // copy.
  freeaddrinfo(result);
  if (!ok) return 0;
  std::snprintf(out, 128, "%s", text);
  return 1;
}

void SplitString(const QString& text, QStringList& out, const QString& separator) {
  out.clear();
  if (separator.isEmpty()) {
    if (!text.isEmpty()) out.append(text);
    return;
  }
  qsizetype pos = 0;
  qsizetype match;
  // Adjacent separators give match == pos and add nothing: "a,,b" split at "," yields "a" and "b".
  while ((match = text.indexOf(separator, pos)) >= 0) {
    if (match > pos) out.append(text.mid(pos, match - pos));
    pos = match + separator.size();
  }
  if (pos < text.size()) out.append(text.mid(pos));
}

QString TruncateString(const QString& text, int n) {
  if (n > 0 && n < text.size()) return text.left(n) + QStringLiteral("...");
  return text;
}

int LeadingNumber(const QString& text) {
  qsizetype i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i].unicode() - '0');
    // Capping at INT_MAX + 1 keeps long digit runs from overflowing, yet still lets a negated
    // value reach INT_MIN exactly.
    if (value > INT_MAX) value = static_cast<long long>(INT_MAX) + 1;  // saturates below
  }
  if (negative) value = -value;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

bool IsBitSet(BYTE flags, int bit) {
  // The bit number wraps at 32 but the flags have only 8 bits: 33 tests bit 1, while 9 reads as
  // clear.
  int b = bit & 31;
  return b < 8 && ((flags >> b) & 1) != 0;
}

// Returns the pointer it was given in every case; a null pointer or a bit number from 8 to 31
// after masking changes nothing.
BYTE* SetBit(BYTE* flags, int bit, bool on) {
  int b = bit & 31;
  if (!flags || b >= 8) return flags;
  if (on)
    *flags = static_cast<BYTE>(*flags | (1u << b));
  else
    *flags = static_cast<BYTE>(*flags & ~(1u << b));
  return flags;
}

// Adding the area's origin keeps the result right on screens that do not start at 0: left 1920,
// width 1000 and a window of 800 give x = 2020. A window larger than the area starts before its
// edge.
POINT CenterInWorkArea(const RECT& work, const SIZE& window) {
  return POINT{work.left + ((work.right - work.left) - window.cx) / 2,
               work.top + ((work.bottom - work.top) - window.cy) / 2};
}

void CenterWindowInMonitor(QWindow* wnd, QScreen* monitor) {
  if (!wnd || !monitor) return;
  QRect area = monitor->availableGeometry();
  QRect frame = wnd->frameGeometry();
  // Right and bottom are computed from the size because QRect::right() and bottom() lie one pixel
  // short of the exclusive edge.
  RECT work{area.left(), area.top(), area.left() + area.width(), area.top() + area.height()};
  POINT p = CenterInWorkArea(work, SIZE{frame.width(), frame.height()});
  wnd->setFramePosition(QPoint(p.x, p.y));
}

int EnablePrivilege(const char16_t* /*name*/, bool /*enable*/) {
  return 0;
}
