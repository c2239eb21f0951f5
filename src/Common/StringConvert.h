// Conversion between the program's UTF-16 text and the narrow GBK (code page
// 936) text that the component libraries and the servers use, plus the UTF-8
// text ("ANSI") that device names arrive in.
//
// A CStringConvert lives on the stack of the thread that uses it. Each
// conversion replaces the buffer of its direction, so a returned pointer stays
// valid until the next conversion of the same direction on the same object.
// Characters GBK cannot hold become '?'; a null input gives an empty result.
#pragma once

#include <QString>
#include <cstddef>

#include "Common/Utility.h"
#include "platform/core/WinTypes.h"

class CStringConvert {
 public:
  CStringConvert() = default;
  ~CStringConvert();
  CStringConvert(const CStringConvert&) = delete;
  CStringConvert& operator=(const CStringConvert&) = delete;

  // Narrow GBK text, NUL-terminated, owned by this object.
  char* WideToGBK(const char16_t* text);
  char* CStringToGBK(const QString& text);

  // UTF-16 text, NUL-terminated, owned by this object.
  char16_t* GBKToWide(const char* text);
  QString GBKToCString(const char* text);
  // Reads at most maxBytes (or up to a NUL before that): for fixed-size record
  // fields that may be full without a terminator.
  QString GBKToCString(const char* text, std::size_t maxBytes);

  // Text in the system's narrow code page, which is UTF-8 here.
  QString ACPToCString(const char* text);

  // The meeting-room title as it comes from the conference library (GBK).
  QString EmptyCString(const char* text);

  // The 16-character item ids of the network-disk tree: 16 bytes <-> 16 UTF-16
  // units (high byte 0 / low byte kept). Nothing happens when either pointer
  // is null.
  static void Bytes16ToWide(const char* src, char16_t* dst);
  static void WideToBytes16(const char16_t* src, char* dst);

 private:
  char16_t* m_pWide = nullptr;
  char* m_pNarrow = nullptr;
};

// True when GBK holds every character of the text, so that it reaches the
// servers as written (otherwise some would arrive as '?').
bool FitsGBK(const QString& text);

// Length in bytes of the longest prefix of the GBK text that fits in maxBytes
// without splitting a two-byte character (stops at the NUL).
int CutGBK(const char* text, int maxBytes);

// Copies GBK text into a fixed field of dstSize bytes, always NUL-terminated,
// cut so that no two-byte character is split. Nothing when dst is null or
// dstSize is 0.
void CopyGBK(char* dst, std::size_t dstSize, const char* src);
