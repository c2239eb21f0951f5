// Base64: any text decodes without reading or writing out of bounds; any bytes
// encoded in pieces decode back to themselves.
#include <cstdint>
#include <cstring>
#include <vector>

#include "Common/Base64.h"
#include "FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0xFFFF) return 0;
  const WORD len = static_cast<WORD>(size);
  {
    // Exact-size buffers so that a stray access is seen by the sanitizers.
    std::vector<char> text(data, data + size);
    const WORD outSize = static_cast<WORD>(size * 3 / 4);
    std::vector<char> out(outSize);
    CBase64 b;
    WORD n = b.Decode(text.data(), len, out.data(), outSize);
    FUZZ_CHECK(n <= outSize);
  }
  {
    std::vector<char> encoded(CBase64::MaxEncodedSize(size));
    CBase64 b;
    // The first byte chooses the piece size of the streaming encoder.
    const size_t piece = size ? (data[0] % 7) + 1 : 1;
    size_t at = 0;
    WORD total = 0;
    char* out = encoded.data();
    do {
      WORD n = static_cast<WORD>(std::min(piece, size - at));
      bool last = at + n >= size;
      total = static_cast<WORD>(total + b.Encode(reinterpret_cast<const char*>(data) + at, n, out, last));
      out = nullptr;
      at += n;
    } while (at < size);
    FUZZ_CHECK(total < encoded.size());
    std::vector<char> back(size);
    CBase64 d;
    WORD got = d.Decode(encoded.data(), total, back.data(), len);
    FUZZ_CHECK(got == size);
    FUZZ_CHECK(size == 0 || std::memcmp(back.data(), data, size) == 0);
  }
  return 0;
}
