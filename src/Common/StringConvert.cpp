#include "Common/StringConvert.h"

#include <iconv.h>

#include <bit>
#include <cerrno>
#include <cstring>
#include <string>

namespace {

constexpr const char* kUtf16 = std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";

// iconv descriptors are not thread-safe; each thread keeps its own pair so a
// conversion does not pay for iconv_open every time.
struct Converters {
  iconv_t toGBK = iconv_open("GBK", kUtf16);
  iconv_t fromGBK = iconv_open(kUtf16, "GBK");
  ~Converters() {
    if (toGBK != reinterpret_cast<iconv_t>(-1)) iconv_close(toGBK);
    if (fromGBK != reinterpret_cast<iconv_t>(-1)) iconv_close(fromGBK);
  }
};

Converters& ThreadConverters() {
  thread_local Converters c;
  return c;
}

bool IsHighSurrogate(char16_t u) {
  return u >= 0xD800 && u <= 0xDBFF;
}
bool IsLowSurrogate(char16_t u) {
  return u >= 0xDC00 && u <= 0xDFFF;
}

// UTF-16 -> GBK into out (capacity at least 2 * units + 1). Every character GBK
// cannot hold becomes one '?'. Returns the bytes written (no terminator).
std::size_t ToGBK(const char16_t* text, std::size_t units, char* out, std::size_t outCap) {
  // ASCII is the same in GBK: a leading run of it is copied, and all-ASCII
  // text (everything converted at start-up) never opens the converters.
  std::size_t pos = 0;
  while (pos < units && text[pos] < 0x80) {
    out[pos] = static_cast<char>(text[pos]);
    ++pos;
  }
  if (pos == units) return units;
  iconv_t cd = ThreadConverters().toGBK;
  char* dst = out + pos;
  std::size_t dstLeft = outCap - pos;
  while (pos < units) {
    if (cd == reinterpret_cast<iconv_t>(-1)) {
      // No converter: keep ASCII, mark the rest, so the result is still usable.
      *dst++ = text[pos] < 0x80 ? static_cast<char>(text[pos]) : '?';
      --dstLeft;
      ++pos;
      continue;
    }
    char* src = reinterpret_cast<char*>(const_cast<char16_t*>(text + pos));
    std::size_t srcLeft = (units - pos) * sizeof(char16_t);
    std::size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    pos = units - srcLeft / sizeof(char16_t);
    if (rc != static_cast<std::size_t>(-1)) break;
    if (errno == E2BIG) break;  // cannot happen with the capacity given
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // Unmappable or malformed: one '?' for the character (a surrogate pair is
    // one character).
    bool pair = pos + 1 < units && IsHighSurrogate(text[pos]) && IsLowSurrogate(text[pos + 1]);
    pos += pair ? 2 : 1;
    *dst++ = '?';
    --dstLeft;
  }
  return static_cast<std::size_t>(dst - out);
}

// GBK -> UTF-16 into out (capacity at least bytes + 1 units). Invalid bytes
// become '?'. Returns the units written (no terminator).
std::size_t FromGBK(const char* text, std::size_t bytes, char16_t* out, std::size_t outCap) {
  // A leading ASCII run needs no converter (see ToGBK).
  std::size_t pos = 0;
  while (pos < bytes && static_cast<unsigned char>(text[pos]) < 0x80) {
    out[pos] = static_cast<char16_t>(text[pos]);
    ++pos;
  }
  if (pos == bytes) return bytes;
  iconv_t cd = ThreadConverters().fromGBK;
  char* dst = reinterpret_cast<char*>(out + pos);
  std::size_t dstLeft = (outCap - pos) * sizeof(char16_t);
  while (pos < bytes) {
    if (cd == reinterpret_cast<iconv_t>(-1)) {
      unsigned char c = static_cast<unsigned char>(text[pos++]);
      char16_t u = c < 0x80 ? c : u'?';
      std::memcpy(dst, &u, sizeof u);
      dst += sizeof u;
      dstLeft -= sizeof u;
      continue;
    }
    char* src = const_cast<char*>(text + pos);
    std::size_t srcLeft = bytes - pos;
    std::size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    pos = bytes - srcLeft;
    if (rc != static_cast<std::size_t>(-1)) break;
    if (errno == E2BIG) break;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    ++pos;
    char16_t u = u'?';
    std::memcpy(dst, &u, sizeof u);
    dst += sizeof u;
    dstLeft -= sizeof u;
  }
  return (reinterpret_cast<char16_t*>(dst) - out);
}

std::size_t WideLength(const char16_t* text) {
  return text ? std::char_traits<char16_t>::length(text) : 0;
}

// Replaces buf with the GBK form of units UTF-16 units of text, terminated.
// A UTF-16 unit never needs more than two GBK bytes; one allocation covers the
// worst case plus the terminator.
char* FillNarrow(char*& buf, const char16_t* text, std::size_t units) {
  delete[] buf;
  std::size_t cap = units * 2 + 1;
  buf = new char[cap + 1];
  std::size_t n = units ? ToGBK(text, units, buf, cap) : 0;
  buf[n] = '\0';
  buf[cap] = '\0';
  return buf;
}

// Replaces buf with the UTF-16 form of bytes GBK bytes of text, terminated;
// returns the units written. GBK never yields more UTF-16 units than it has
// bytes.
std::size_t FillWide(char16_t*& buf, const char* text, std::size_t bytes) {
  delete[] buf;
  std::size_t cap = bytes + 1;
  buf = new char16_t[cap + 1];
  std::size_t n = bytes ? FromGBK(text, bytes, buf, cap) : 0;
  buf[n] = u'\0';
  buf[cap] = u'\0';
  return n;
}

}  // namespace

CStringConvert::~CStringConvert() {
  delete[] m_pWide;
  delete[] m_pNarrow;
}

char* CStringConvert::WideToGBK(const char16_t* text) {
  return FillNarrow(m_pNarrow, text, WideLength(text));
}

char* CStringConvert::CStringToGBK(const QString& text) {
  return FillNarrow(m_pNarrow, reinterpret_cast<const char16_t*>(text.utf16()),
                    static_cast<std::size_t>(text.size()));
}

char16_t* CStringConvert::GBKToWide(const char* text) {
  FillWide(m_pWide, text, text ? std::strlen(text) : 0);
  return m_pWide;
}

QString CStringConvert::GBKToCString(const char* text) {
  return QString::fromUtf16(GBKToWide(text));
}

QString CStringConvert::GBKToCString(const char* text, std::size_t maxBytes) {
  std::size_t n = FillWide(m_pWide, text, text ? strnlen(text, maxBytes) : 0);
  return QString::fromUtf16(m_pWide, static_cast<qsizetype>(n));
}

QString CStringConvert::ACPToCString(const char* text) {
  if (!text) return QString();
  return QString::fromUtf8(text);
}

QString CStringConvert::EmptyCString(const char* text) {
  return GBKToCString(text);
}

void CStringConvert::Bytes16ToWide(const char* src, char16_t* dst) {
  if (!src || !dst) return;
  for (int i = 0; i < 16; ++i) dst[i] = static_cast<unsigned char>(src[i]);
}

void CStringConvert::WideToBytes16(const char16_t* src, char* dst) {
  if (!src || !dst) return;
  for (int i = 0; i < 16; ++i) dst[i] = static_cast<char>(src[i] & 0xFF);
}

int CutGBK(const char* text, int maxBytes) {
  if (!text || maxBytes <= 0) return 0;
  int i = 0;
  while (i < maxBytes && text[i] != '\0') {
    unsigned char lead = static_cast<unsigned char>(text[i]);
    // 0x81..0xFE open a two-byte character; 0x80 (the euro sign) and ASCII
    // stand alone.
    int len = (lead >= 0x81 && lead <= 0xFE && text[i + 1] != '\0') ? 2 : 1;
    if (i + len > maxBytes) break;
    i += len;
  }
  return i;
}

void CopyGBK(char* dst, std::size_t dstSize, const char* src) {
  if (!dst || dstSize == 0) return;
  std::size_t limit = dstSize - 1;
  int n = CutGBK(src, limit > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(limit));
  if (n > 0) std::memcpy(dst, src, static_cast<std::size_t>(n));
  // The rest of the field is cleared so no stale bytes go out with a record.
  std::memset(dst + n, 0, dstSize - static_cast<std::size_t>(n));
}

bool FitsGBK(const QString& text) {
  CStringConvert conv;
  return conv.GBKToCString(conv.CStringToGBK(text)) == text;
}
