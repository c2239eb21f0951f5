// Reading and writing the document frames' compound fields.
#pragma once

#include "components/cs/CsProtocol.h"
#include "components/docshare/DocProtocol.h"

namespace kzdoc {

inline void WriteId(kzproto::CFrameWriter& w, const DocId& id) {
  w.Raw(id.data(), id.size());
}
inline DocId ReadId(kzproto::CFrameReader& r) {
  DocId id{};
  if (const BYTE* p = r.Take(16)) std::memcpy(id.data(), p, 16);
  return id;
}

// u32 view, u16 page, u8 op, u32 id, u8 tool, u8 size, u8 colour, u16 n, n x (u16 x, u16 y), str text
inline void WriteAnnot(kzproto::CFrameWriter& w, const Annotation& a) {
  w.U32(a.view).U16(a.page).U8(a.op).U32(a.id).U8(a.tool).U8(a.size).U8(a.colour);
  const std::size_t n = std::min(a.points.size(), MAX_ANNOT_POINTS);
  w.U16(static_cast<WORD>(n));
  for (std::size_t i = 0; i < n; ++i) w.U16(a.points[i].x).U16(a.points[i].y);
  w.Str(a.text, MAX_ANNOT_TEXT);
}

// false when a field is missing or out of range.
inline bool ReadAnnot(kzproto::CFrameReader& r, Annotation& a) {
  a.view = r.U32();
  a.page = r.U16();
  a.op = r.U8();
  a.id = r.U32();
  a.tool = r.U8();
  a.size = r.U8();
  a.colour = r.U8();
  const WORD n = r.U16();
  if (!r.ok() || n > MAX_ANNOT_POINTS) return false;
  a.points.resize(n);
  for (auto& p : a.points) {
    p.x = r.U16();
    p.y = r.U16();
    if (p.x > COORD_MAX || p.y > COORD_MAX) return false;
  }
  a.text = r.Str(MAX_ANNOT_TEXT);
  if (!r.ok()) return false;
  return a.op <= ANNOT_CLEAR && a.tool <= 5 && a.size <= 2 && a.colour <= 5 && a.page >= 1;
}

}  // namespace kzdoc
