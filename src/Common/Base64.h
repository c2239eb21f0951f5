// Streaming Base64 (standard alphabet, "=" padding) that breaks its output
// into lines of 72 characters, each ended by a single line feed.
#pragma once

#include "platform/core/WinTypes.h"

class CBase64 {
 public:
  static constexpr int kLineLength = 72;

  CBase64() = default;

  // Appends the Base64 form of len bytes at out, or, when out is null, where
  // the previous call stopped. Returns the characters written by this call
  // (line feeds included) and puts a NUL after them, which the next call
  // overwrites. bFinal flushes and pads the last group. Output is one group
  // behind the input until the final call.
  WORD Encode(const char* src, WORD len, char* out, bool bFinal);

  // Decodes len characters of text into out (outSize bytes) and returns the
  // bytes written. A line feed at the start of a group is skipped. Returns 0
  // when the text holds a character outside the alphabet, misplaced padding,
  // or more data than outSize can take; nothing is read past len or written
  // past outSize.
  WORD Decode(const char* text, WORD len, char* out, WORD outSize);

  // Buffer size that always holds the whole encoding of len bytes (line feeds
  // and the terminating NUL included).
  static constexpr unsigned MaxEncodedSize(unsigned len) {
    unsigned chars = (len + 2) / 3 * 4;
    return chars + chars / kLineLength + 1;
  }

 private:
  void EncodeGroup(int count);

  char* m_pOut = nullptr;
  char m_Encoded[4] = {};
  unsigned char m_Pending[3] = {};
  WORD m_nPending = 0;
  WORD m_nLineLength = 0;
};
