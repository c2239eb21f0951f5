// MD5 message digest (RFC 1321).
#pragma once

#include <string>

#include "platform/core/WinTypes.h"

struct MD5_CTX {
  DWORD state[4];
  DWORD count[2];  // bits hashed, low word first
  BYTE buffer[64];
};

void MD5Init(MD5_CTX* context);
void MD5Update(MD5_CTX* context, const BYTE* input, unsigned int inputLen);
// Writes the 16-byte digest and clears the context.
void MD5Final(BYTE digest[16], MD5_CTX* context);

// The digest of the bytes of text up to its NUL as 32 lowercase hex digits.
// Returned by value so that callers on different threads never share it.
std::string GetMD5String(const char* text);
