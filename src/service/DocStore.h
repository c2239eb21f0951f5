// The document server of meeting-service: each room's network disk (folders
// and converted documents, stored by id in a private folder, never under a
// name a user gave), the open document and whiteboard views of a room with
// their page, zoom and annotations, and conversion of uploads on worker
// threads. Everything but the conversion runs on the service thread.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "components/cs/CsProtocol.h"
#include "components/docshare/DocConvert.h"
#include "components/docshare/DocProtocol.h"
#include "platform/core/WinTypes.h"

class CDocStore {
 public:
  using Frame = std::shared_ptr<const std::vector<BYTE>>;
  using Sender = std::function<void(const Frame&)>;

  // A conference participant, as the service knows him right now.
  struct Member {
    WORD userId = 0;
    bool privileged = false;  // administrator or presenter
    bool admin = false;
  };
  struct Host {
    // The participant of a room with that account id, if he is in it.
    std::function<std::optional<Member>(DWORD room, DWORD account)> findMember;
    // True when ticket was issued on that participant's conference connection
    // for that room (the login of a document connection presents it).
    std::function<bool(DWORD room, WORD userId, const std::array<BYTE, 16>& ticket)> checkTicket;
    // Runs a task on the service thread (conversion results come back this way).
    std::function<void(std::function<void()>)> post;
    // Ends a connection (on a later turn of the service thread).
    std::function<void(const void* conn, const char* why)> drop;
  };

  CDocStore(Host host, kzdoc::ConvertOptions options);
  ~CDocStore();  // ends running conversions and removes the stored files
  CDocStore(const CDocStore&) = delete;
  CDocStore& operator=(const CDocStore&) = delete;

  void SetOptions(const kzdoc::ConvertOptions& options);
  // What one room's disk may keep of converted documents: an upload past it
  // is refused.
  struct Bounds {
    std::size_t roomPages = 4096;
    std::uint64_t roomPageBytes = std::uint64_t(1) << 30;
  };
  void SetBounds(const Bounds& bounds);

  // A frame of a document connection (conn identifies it); false when the
  // frame does not parse (the service closes that connection).
  bool OnFrame(const void* conn, Sender send, WORD type, kzproto::CFrameReader& r);
  // The connection acts for a participant in his room (a document connection,
  // which never enters a room itself).
  bool IsBound(const void* conn) const;
  // The connection ended.
  void OnClosed(const void* conn);
  // The connection's send queue is empty: held pieces of large answers go on.
  void OnDrained(const void* conn);
  // A participant left his room.
  void OnMemberLeft(DWORD room, DWORD account);
  // The room starts afresh: its open views and their strokes go (its disk stays).
  void ResetRoom(DWORD room);

  // Bytes held right now (any thread): the frames of the strokes the rooms
  // keep, and those waiting for document connections in their backlogs
  // (counted for each connection, though a catch-up shares the kept frames).
  struct Held {
    std::size_t strokes = 0, backlogs = 0;
  };
  Held GetHeld() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> m;
};
