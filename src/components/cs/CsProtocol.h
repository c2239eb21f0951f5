// Wire protocol between the component libraries and meeting-service (see
// docs/protocol.md). A frame is: u32 body length (little-endian), then the body:
// u16 frame type and the type's fields. Records travel as their packed bytes.
#pragma once

#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "platform/core/WinTypes.h"

static_assert(std::endian::native == std::endian::little, "records travel in host byte order");

namespace kzproto {

// Largest body a server accepts from a client, and a client from the server.
constexpr std::size_t MAX_CLIENT_BODY = 256 * 1024;
constexpr std::size_t MAX_SERVER_BODY = 8 * 1024 * 1024;
constexpr std::size_t FRAME_HEAD = 4;

// Longest texts accepted on the wire (bytes, without terminator).
constexpr std::size_t MAX_NAME = 63;
constexpr std::size_t MAX_DIGEST = 32;
constexpr std::size_t MAX_TEXT = 255;

enum FrameType : WORD {
  // client -> server
  C_HELLO = 0x0001,            // guid[16], str version
  C_LOGIN = 0x0002,            // u32 room, str name, str digest, u8 type
  C_LEAVE = 0x0003,            // -
  C_MEDIA_STATE = 0x0010,      // u8 x6
  C_APPLY_LEAD = 0x0011,       // -
  C_WITHDRAW_LEAD = 0x0012,    // -
  C_AWARD_LEAD = 0x0013,       // u16 user, u8 state
  C_APPLY_SPEAK = 0x0014,      // u8 raise
  C_AWARD_SPEAK = 0x0015,      // u16 user, u8 state
  C_APPLY_ADMIN = 0x0016,      // str digest
  C_GIVEUP_ADMIN = 0x0017,     // -
  C_MODIFY_PASSWORD = 0x0018,  // str name, str old, str new, str repeat
  C_LOCK = 0x0019,             // u8 lock
  C_KICK = 0x001A,             // u16 user, u16 reason, str text
  C_REQUEST_VIDEO = 0x001B,    // u16 media id
  C_BROADCAST_VIDEO = 0x001C,  // u16 media id, u8 on
  C_CONF_MODE = 0x001D,        // u8 mode
  C_TRANSMIT = 0x001E,         // u16 to, u16 code, blob data
  C_ROOM_DATA = 0x001F,        // u16 offset, blob data, u8 flag
  C_USER_DATA = 0x0020,        // u16 user, u16 offset, blob data, u8 flag
  C_QUERY_MEMBERS = 0x0021,    // -
  C_TEMP_ADMIN = 0x0022,       // u16 user, u8 on
  C_SERVER_RECORD = 0x0023,    // u8 on
  C_DS_PING = 0x0040,          // -
  C_DS_ROOMS = 0x0041,         // u32 number, str name, str digest, u8 type
  C_DS_SERVERS = 0x0042,       // u32 room
  C_MEDIA_JOIN = 0x0050,       // u16 media id, u32 room, ticket[16] (media connection)
  C_MEDIA_RECV = 0x0051,       // u16 media id, u8 kinds (1 audio, 2 video; 0 = stop)
  C_MEDIA_TICKET = 0x0052,     // - (in a room)
  // server -> client
  S_HELLO = 0x8001,       // str version, str zip md5, str url, u16 n, n x ST_UPDATE_SERVER
  S_LOGIN = 0x8002,       // i32 result, u16 wait; on 0: ST_ROOM_INFO, ST_ROOM_CONFIG,
                          //   u16 n, n x ST_DEPT_ITEM, u16 m, m x ST_USER_ITEM_DEPT
  S_EVENT = 0x8003,       // u16 CSMSG type, payload by type (docs/protocol.md)
  S_MEMBERS = 0x8004,     // i32 result, u16 n, n x ST_ROLLCALL_MEMBER
  S_MEDIA_TICKET = 0x8005,  // u32 room, u16 user, ticket[16]
  S_DS_PONG = 0x8040,     // -
  S_DS_ROOMS = 0x8041,    // i32 result, u16 n, n x ST_CONF_ROOM
  S_DS_SERVERS = 0x8042,  // i32 result, u16 n, n x ST_SERVER_ITEM
  S_MEDIA_JOIN = 0x8050,  // i32 result, u16 relay UDP port, key[16]
};

// Builds one frame; Finish() fills in the length.
class CFrameWriter {
 public:
  explicit CFrameWriter(WORD type) {
    m_buf.resize(FRAME_HEAD);
    U16(type);
  }
  // Room for `more` bytes ahead: a large frame is then written without regrowing.
  CFrameWriter& Reserve(std::size_t more) {
    m_buf.reserve(m_buf.size() + more);
    return *this;
  }
  CFrameWriter& U8(BYTE v) { return Raw(&v, 1); }
  CFrameWriter& U16(WORD v) { return Raw(&v, 2); }
  CFrameWriter& U32(DWORD v) { return Raw(&v, 4); }
  CFrameWriter& I32(int v) { return Raw(&v, 4); }
  CFrameWriter& Raw(const void* p, std::size_t n) {
    if (n) m_buf.insert(m_buf.end(), static_cast<const BYTE*>(p), static_cast<const BYTE*>(p) + n);
    return *this;
  }
  template <class T>
  CFrameWriter& Record(const T& rec) {
    return Raw(&rec, sizeof(T));
  }
  // u16 length + bytes; text is cut at maxLen bytes.
  CFrameWriter& Str(const char* text, std::size_t maxLen) {
    std::size_t n = text ? strnlen(text, maxLen) : 0;
    U16(static_cast<WORD>(n));
    return Raw(text, n);
  }
  CFrameWriter& Str(const std::string& text, std::size_t maxLen) { return Str(text.c_str(), maxLen); }
  CFrameWriter& Blob(const void* p, WORD n) {
    U16(n);
    return Raw(p, p ? n : 0);
  }
  std::vector<BYTE> Finish() {
    DWORD len = static_cast<DWORD>(m_buf.size() - FRAME_HEAD);
    std::memcpy(m_buf.data(), &len, 4);
    return std::move(m_buf);
  }

 private:
  std::vector<BYTE> m_buf;
};

// Checked reader over one frame body (after the type). Any read past the end,
// or a text longer than allowed, turns ok() false and yields zeros.
class CFrameReader {
 public:
  CFrameReader(const BYTE* data, std::size_t size) : m_p(data), m_size(size) {}
  BYTE U8() { return Scalar<BYTE>(); }
  WORD U16() { return Scalar<WORD>(); }
  DWORD U32() { return Scalar<DWORD>(); }
  int I32() { return Scalar<int>(); }
  template <class T>
  bool Record(T& out) {
    return Copy(&out, sizeof(T));
  }
  // u16 count, then that many records. The bytes are checked before anything
  // is allocated: a short frame must not make the reader reserve count records.
  template <class T>
  std::vector<T> Records() {
    const std::size_t count = U16();
    if (!m_ok || count > Left() / sizeof(T)) return Fail(), std::vector<T>();
    std::vector<T> out(count);
    for (auto& rec : out) Record(rec);
    return out;
  }
  std::string Str(std::size_t maxLen) {
    WORD n = U16();
    if (n > maxLen) return Fail(), std::string();
    const BYTE* p = Take(n);
    if (!m_ok) return std::string();
    std::string s(reinterpret_cast<const char*>(p), n);
    // A text field never holds a NUL: it would cut the text differently on each side.
    if (s.find('\0') != std::string::npos) return Fail(), std::string();
    return s;
  }
  // u16 length + bytes; returns a pointer into the frame.
  const BYTE* Blob(WORD& n) {
    n = U16();
    const BYTE* p = Take(n);
    if (!m_ok) n = 0;
    return p;
  }
  const BYTE* Take(std::size_t n) {
    if (!m_ok || n > Left()) return Fail(), nullptr;
    const BYTE* p = m_p + m_pos;
    m_pos += n;
    return p;
  }
  std::size_t Left() const { return m_size - m_pos; }
  bool ok() const { return m_ok; }
  // The whole body was read and nothing was missing.
  bool Done() const { return m_ok && m_pos == m_size; }

 private:
  template <class T>
  T Scalar() {
    T v = 0;
    Copy(&v, sizeof(T));
    return v;
  }
  bool Copy(void* dst, std::size_t n) {
    if (!m_ok || n > Left()) {
      Fail();
      std::memset(dst, 0, n);
      return false;
    }
    std::memcpy(dst, m_p + m_pos, n);
    m_pos += n;
    return true;
  }
  void Fail() { m_ok = false; }

  const BYTE* m_p;
  std::size_t m_size;
  std::size_t m_pos = 0;
  bool m_ok = true;
};

// Copies text into a fixed char field, always terminated.
inline void CopyField(char* dst, std::size_t size, const std::string& src) {
  if (!size) return;
  std::size_t n = std::min(size - 1, src.size());
  std::memcpy(dst, src.data(), n);
  std::memset(dst + n, 0, size - n);
}

}  // namespace kzproto
