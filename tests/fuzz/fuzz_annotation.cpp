// Annotation records: any body is refused or gives a record inside its
// ranges, and a record read writes back to the bytes it was read from.
#include <cstdint>
#include <vector>

#include "FuzzCheck.h"
#include "components/docshare/DocWire.h"

using namespace kzdoc;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<BYTE> body(data, data + size);
  kzproto::CFrameReader r(body.data(), body.size());
  Annotation a;
  if (!ReadAnnot(r, a)) return 0;
  FUZZ_CHECK(a.points.size() <= MAX_ANNOT_POINTS);
  for (const auto& p : a.points) FUZZ_CHECK(p.x <= COORD_MAX && p.y <= COORD_MAX);
  FUZZ_CHECK(a.text.size() <= MAX_ANNOT_TEXT);
  const std::size_t used = body.size() - r.Left();
  kzproto::CFrameWriter w(0);
  WriteAnnot(w, a);
  std::vector<BYTE> out = w.Finish();
  out.erase(out.begin(), out.begin() + kzproto::FRAME_HEAD + 2);  // length and type
  FUZZ_CHECK(out.size() == used);
  FUZZ_CHECK(std::equal(out.begin(), out.end(), body.begin()));
  return 0;
}
