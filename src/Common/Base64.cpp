/*
 * Converts bytes to Base64 text and back. Encoding is a stream: Encode gathers bytes in m_Pending,
 * EncodeGroup writes them as four characters at m_pOut, and both members keep their state between
 * calls, so long input may come in pieces, the last with bFinal set. Decode keeps no state and
 * needs the whole text at once.
 */
#include "Common/Base64.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

void CBase64::EncodeGroup(int count) {
  unsigned char b0 = m_Pending[0];
  unsigned char b1 = count > 1 ? m_Pending[1] : 0;
  unsigned char b2 = count > 2 ? m_Pending[2] : 0;
  m_Encoded[0] = kAlphabet[b0 >> 2];
  m_Encoded[1] = kAlphabet[((b0 & 0x03) << 4) | (b1 >> 4)];
  m_Encoded[2] = count > 1 ? kAlphabet[((b1 & 0x0F) << 2) | (b2 >> 6)] : '=';
  m_Encoded[3] = count > 2 ? kAlphabet[b2 & 0x3F] : '=';
  for (char c : m_Encoded) *m_pOut++ = c;
  m_nPending = 0;
}

WORD CBase64::Encode(const char* src, WORD len, char* out, bool bFinal) {
  if (out) m_pOut = out;
  if (!m_pOut) return 0;
  char* start = m_pOut;
  for (WORD i = 0; src && i < len; ++i) {
    // A full group is written only once another byte arrives, so no line break ends the finished
    // text and the last bytes wait for bFinal.
    if (m_nPending == 3) {
      EncodeGroup(3);
      m_nLineLength += 4;
      if (m_nLineLength >= kLineLength) {
        *m_pOut++ = '\n';
        m_nLineLength = 0;
      }
    }
    m_Pending[m_nPending++] = static_cast<unsigned char>(src[i]);
  }
  if (bFinal) {
    if (m_nPending > 0) EncodeGroup(m_nPending);
    m_nLineLength = 0;
  }
  *m_pOut = '\0';
  // Counts this call's characters without the terminator, which the next call overwrites if its
  // out is null.
  return static_cast<WORD>(m_pOut - start);
}

WORD CBase64::Decode(const char* text, WORD len, char* out, WORD outSize) {
  if (!text || !out) return 0;
  unsigned pos = 0;
  unsigned written = 0;
  while (pos < len) {
    // Line breaks are accepted only between groups; inside one, Value returns -1 and the result is
    // 0.
    if (text[pos] == '\n') {
      ++pos;
      continue;
    }
    unsigned avail = len - pos < 4 ? len - pos : 4;
    if (avail < 2) return 0;
    int v[4] = {Value(text[pos]), Value(text[pos + 1]), -1, -1};
    if (v[0] < 0 || v[1] < 0) return 0;
    // The third and fourth characters may be "=" (group ends) or absent at
    // the very end of unpadded text.
    int bytes = 1;
    if (avail > 2 && text[pos + 2] != '=') {
      if ((v[2] = Value(text[pos + 2])) < 0) return 0;
      bytes = 2;
      if (avail > 3 && text[pos + 3] != '=') {
        if ((v[3] = Value(text[pos + 3])) < 0) return 0;
        bytes = 3;
      }
    } else if (avail > 3 && text[pos + 3] != '=') {
      return 0;  // "x=y" is not a valid ending
    }
    if (written + bytes > outSize) return 0;
    // "TQ==" gives 19 and 16, so (19 << 2) | (16 >> 4) = 77, the single byte 'M'.
    out[written++] = static_cast<char>((v[0] << 2) | (v[1] >> 4));
    if (bytes > 1) out[written++] = static_cast<char>(((v[1] & 0x0F) << 4) | (v[2] >> 2));
    if (bytes > 2) out[written++] = static_cast<char>(((v[2] & 0x03) << 6) | v[3]);
    pos += avail;
  }
  return static_cast<WORD>(written);
}
