// Frames between the document-share component and meeting-service (see
// docs/protocol.md, "Documents"). They share the framing of the conference
// frames and travel on their own connection to the same port.
#pragma once

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "platform/core/WinTypes.h"

namespace kzdoc {

// A document or folder id: 16 raw bytes. The component hands it to its callers
// as 16 UTF-16 units, one byte each (32 bytes).
using DocId = std::array<BYTE, 16>;

inline bool IsZero(const DocId& id) {
  for (BYTE b : id)
    if (b) return false;
  return true;
}
inline void ToWide32(const DocId& id, char16_t out[16]) {
  for (int i = 0; i < 16; ++i) out[i] = id[i];
}
inline DocId FromWide32(const void* p) {
  DocId id{};
  if (!p) return id;
  const auto* w = static_cast<const char16_t*>(p);
  for (int i = 0; i < 16; ++i) id[i] = static_cast<BYTE>(w[i] & 0xFF);
  return id;
}

constexpr std::size_t MAX_DOC_NAME = 255;        // bytes of UTF-8
constexpr std::size_t MAX_ANNOT_TEXT = 255;      // bytes of UTF-8
constexpr std::size_t MAX_ANNOT_POINTS = 4096;   // points of one stroke
constexpr DWORD MAX_UPLOAD_BYTES = 64u << 20;    // one uploaded file
constexpr WORD MAX_PAGES = 1024;                 // the page edit's range
constexpr DWORD MAX_PAGE_BYTES = 64u << 20;      // one page image
constexpr WORD UPLOAD_CHUNK = 60000;             // bytes per data frame
constexpr WORD COORD_MAX = 10000;                // annotation points, page-relative

enum DocFrame : WORD {
  // client -> service
  C_DOC_LOGIN = 0x0060,          // u32 room, u32 account id
  C_DOC_UPLOAD_BEGIN = 0x0061,   // id parent, u8 kind (0 ready PDF/image, 4 convert), u32 size, str name
  C_DOC_UPLOAD_DATA = 0x0062,    // u32 upload, blob bytes
  C_DOC_UPLOAD_END = 0x0063,     // u32 upload
  C_DOC_UPLOAD_CANCEL = 0x0064,  // u32 upload
  C_DOC_LIST = 0x0065,           // -
  C_DOC_RENAME = 0x0066,         // id, str name
  C_DOC_DELETE = 0x0067,         // id
  C_DOC_MOVE = 0x0068,           // id, id new parent
  C_DOC_NEWFOLDER = 0x0069,      // id parent, str name
  C_DOC_OPEN = 0x006A,           // id, u8 preview only
  C_DOC_PAGE = 0x006B,           // id, u16 page (1-based)
  C_DOC_WHITEBOARD = 0x006C,     // str name
  C_DOC_CLOSE = 0x006D,          // u32 view
  C_DOC_ACTIVE = 0x006E,         // u32 view
  C_DOC_STATE = 0x006F,          // u32 view, u16 page, u8 zoom level
  C_DOC_ANNOT = 0x0070,          // annotation (below)
  // service -> client
  S_DOC_LOGIN = 0x8060,   // i32 result, u8 server converts
  S_DOC_UPLOAD = 0x8061,  // u32 upload, i32 result
  S_DOC_NOTIFY = 0x8062,  // i32 code, i32 status, str text
  S_DOC_LIST = 0x8063,    // u32 n, n bytes of list records
  S_DOC_ITEM =
      0x8064,  // u8 op (1 added, 2 deleted, 3 renamed, 4 moved, 6 status), id old parent, list record
  S_DOC_RESULT = 0x8065,       // u16 request type, i32 result
  S_DOC_VIEW = 0x8066,         // u32 view, id doc, u16 pages, u8 preview, str name
  S_DOC_VIEW_CLOSED = 0x8067,  // u32 view
  S_DOC_ACTIVE = 0x8068,       // u32 view
  S_DOC_STATE = 0x8069,        // u32 view, u16 page, u8 zoom level
  S_DOC_ANNOT = 0x806A,        // u16 author, annotation
  S_DOC_PAGE = 0x806B,         // id, u16 page, i32 result, u32 total, offset, n, PNG piece
  S_DOC_READY = 0x806C,        // id: a converted document is ready
};

inline bool IsDocFrame(WORD type) {
  return type >= C_DOC_LOGIN && type <= C_DOC_ANNOT;
}

// Results.
enum : int {
  DOC_OK = 0,
  DOC_ERR_DENIED = 0x9001,    // not owner, administrator or presenter
  DOC_ERR_NOT_FOUND = 0x9002,
  DOC_ERR_BAD_ARG = 0x9003,
  DOC_ERR_TOO_LARGE = 0x9004,
  DOC_ERR_NOT_IN_ROOM = 0x9005,
  DOC_ERR_BUSY = 0x9006,
  DOC_ERR_CONVERT = 0x9007,
};

// Item kinds of the list records.
enum : BYTE { DOC_KIND_FOLDER = 1, DOC_KIND_FILE = 2 };

// Annotation operations.
enum : BYTE { ANNOT_ADD = 0, ANNOT_ERASE = 1, ANNOT_CLEAR = 2 };

struct DocPoint {
  WORD x = 0, y = 0;
  bool operator==(const DocPoint&) const = default;
};

// One stroke, text or mark on a page. Ids are given by the service.
struct Annotation {
  DWORD view = 0;
  WORD page = 1;
  BYTE op = ANNOT_ADD;
  DWORD id = 0;   // erase: the stroke erased
  BYTE tool = 1;  // tool codes of the view: 0 laser .. 4 text
  BYTE size = 1;
  BYTE colour = 1;
  std::vector<DocPoint> points;
  std::string text;
  WORD author = 0;  // set by the service
};

// One entry of a list blob: the record layout the file tree parses.
struct ListRecord {
  DocId id{};
  BYTE kind = DOC_KIND_FILE;
  WORD pages = 0;
  DocId parent{};
  DWORD owner = 0;
  std::string name;  // UTF-8 on the wire of the list, at most 255 bytes
  // Set only in the uploader's notice of a document uploaded to be shared.
  BYTE flag = 0;
};

// Appends one record: id16, kind, u16 pages, u16 0, parent16, u8 flag, u16, u16,
// i32, u8 len1, u8 len2, u32 owner, name bytes.
inline void AppendListRecord(std::vector<BYTE>& out, const ListRecord& r) {
  auto put = [&](const void* p, std::size_t n) {
    out.insert(out.end(), static_cast<const BYTE*>(p), static_cast<const BYTE*>(p) + n);
  };
  std::string name = r.name.substr(0, MAX_DOC_NAME);
  WORD zero16 = 0;
  int zero32 = 0;
  BYTE len1 = static_cast<BYTE>(name.size()), len2 = 0;
  put(r.id.data(), 16);
  put(&r.kind, 1);
  put(&r.pages, 2);
  put(&zero16, 2);
  put(r.parent.data(), 16);
  put(&r.flag, 1);
  put(&zero16, 2);
  put(&zero16, 2);
  put(&zero32, 4);
  put(&len1, 1);
  put(&len2, 1);
  put(&r.owner, 4);
  put(name.data(), name.size());
}

// Parses a list blob; false when a record runs past the end.
inline bool ParseListBlob(const BYTE* p, std::size_t n, std::vector<ListRecord>& out) {
  std::size_t pos = 0;
  while (pos < n) {
    if (n - pos < 52) return false;
    ListRecord r;
    std::memcpy(r.id.data(), p + pos, 16);
    r.kind = p[pos + 16];
    std::memcpy(&r.pages, p + pos + 17, 2);
    std::memcpy(r.parent.data(), p + pos + 21, 16);
    r.flag = p[pos + 37];
    BYTE len1 = p[pos + 46], len2 = p[pos + 47];
    std::memcpy(&r.owner, p + pos + 48, 4);
    if (n - pos - 52 < std::size_t(len1) + len2) return false;
    r.name.assign(reinterpret_cast<const char*>(p + pos + 52), len1);
    pos += 52 + len1 + len2;
    out.push_back(std::move(r));
  }
  return true;
}

}  // namespace kzdoc
