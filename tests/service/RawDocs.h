// Participants and their document connections in raw frames: a guest who
// logs in, may take the presenter role and opens a document connection with
// his ticket; and a reader that collects what such a connection is sent.
#pragma once

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "RawSocket.h"
#include "components/cs/CsManager.h"
#include "components/cs/CsMessages.h"
#include "components/docshare/DocProtocol.h"
#include "components/docshare/DocWire.h"

namespace kztest {

using namespace kzdoc;

inline std::vector<BYTE> Finished(CFrameWriter& w) {
  return w.Finish();
}

// A guest in a room on a raw main connection. Its main connection is not read
// after the login and the ticket: what the room tells it is small.
struct RawGuest {
  RawGuest(WORD port, DWORD room, const std::string& name) : main(port) {
    CFrameWriter login(C_LOGIN);
    login.U32(room).Str(name, MAX_NAME).Str("", MAX_DIGEST).U8(CS_LOGIN_NUMBER);
    if (!main.Write(login.Finish())) return;
    std::vector<BYTE> body;
    if (!Next(S_LOGIN, body)) return;
    CFrameReader r(body.data(), body.size());
    if (r.I32() != CS_LOGIN_OK) return;
    r.U16();
    ST_ROOM_INFO info;
    r.Record(info);
    userId = info.wMyUserID;
    account = info.dwMyAccountID;
    CFrameWriter ask(C_MEDIA_TICKET);
    if (!main.Write(ask.Finish()) || !Next(S_MEDIA_TICKET, body) || body.size() != 22) return;
    std::memcpy(ticket.data(), body.data() + 6, 16);
    this->room = room;
  }
  bool In() const { return room != 0; }
  // Nobody presents in the room: the guest gets the role at once.
  bool TakeLead() {
    CFrameWriter w(C_APPLY_LEAD);
    if (!main.Write(w.Finish())) return false;
    std::vector<BYTE> body;
    while (Next(S_EVENT, body)) {
      CFrameReader r(body.data(), body.size());
      CS_LEADING_STATUS ls;
      if (r.U16() == CSMSG_LEADING_STATUS && r.Record(ls) && ls.wUserID == userId && ls.byNewState == 2)
        return true;
    }
    return false;
  }
  // The next frame of that type on the main connection, skipping the others.
  bool Next(WORD want, std::vector<BYTE>& body) {
    WORD type = 0;
    while (main.ReadFrame(type, body))
      if (type == want) return true;
    return false;
  }

  RawSocket main;
  DWORD room = 0;
  WORD userId = 0;
  DWORD account = 0;
  std::array<BYTE, 16> ticket{};
};

// A document connection of a guest. Login reads the login answer and nothing
// more; Read() starts a thread that reads and keeps account of everything.
class RawDocConn {
 public:
  RawDocConn(WORD port, const RawGuest& g, int receiveBuffer = 0) : sock(port, receiveBuffer) {
    CFrameWriter w(C_DOC_LOGIN);
    w.U32(g.room).U32(g.account).Raw(g.ticket.data(), g.ticket.size());
    WORD type = 0;
    std::vector<BYTE> body;
    if (!sock.Write(w.Finish()) || !sock.ReadFrame(type, body) || type != S_DOC_LOGIN) return;
    CFrameReader r(body.data(), body.size());
    loggedIn = r.I32() == DOC_OK;
  }
  ~RawDocConn() {
    stop = true;
    if (reader.joinable()) reader.join();
  }

  void Read() {
    reader = std::thread([this] {
      WORD type = 0;
      std::vector<BYTE> body;
      while (!stop) {
        pollfd p{sock.fd(), POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        if (!sock.ReadFrame(type, body)) break;
        Take(type, body);
      }
      std::lock_guard lock(mu);
      closed = true;
      cv.notify_all();
    });
  }
  // Waits until pred holds of what was read (the lock is held while it runs).
  bool WaitUntil(const std::function<bool()>& pred, int ms = kWaitMs) {
    std::unique_lock lock(mu);
    return cv.wait_for(lock, std::chrono::milliseconds(ms), pred);
  }
  bool Send(const std::vector<BYTE>& frame) { return sock.Write(frame); }

  RawSocket sock;
  bool loggedIn = false;
  std::mutex mu;
  std::condition_variable cv;
  // What was read, under mu.
  std::vector<DWORD> views;                    // S_DOC_VIEW ids, in order
  int strokesAdded = 0;                        // S_DOC_ANNOT adds (the echo or a catch-up)
  std::map<WORD, std::map<int, int>> results;  // request -> result -> count
  std::vector<DocId> ready;                    // S_DOC_READY ids
  std::vector<std::pair<int, int>> notices;    // S_DOC_NOTIFY code, status
  std::map<DocId, std::vector<BYTE>> items;    // S_DOC_ITEM op by id, in order
  bool closed = false;

 private:
  void Take(WORD type, const std::vector<BYTE>& body) {
    CFrameReader r(body.data(), body.size());
    std::lock_guard lock(mu);
    switch (type) {
      case S_DOC_VIEW:
        views.push_back(r.U32());
        break;
      case S_DOC_ANNOT: {
        r.U16();
        Annotation a;
        if (ReadAnnot(r, a) && a.op == ANNOT_ADD) ++strokesAdded;
        break;
      }
      case S_DOC_RESULT: {
        const WORD request = r.U16();
        ++results[request][r.I32()];
        break;
      }
      case S_DOC_READY:
        ready.push_back(ReadId(r));
        break;
      case S_DOC_NOTIFY: {
        const int code = r.I32();
        notices.emplace_back(code, r.I32());
        break;
      }
      case S_DOC_ITEM: {
        const BYTE op = r.U8();
        ReadId(r);
        items[ReadId(r)].push_back(op);
        break;
      }
      default:
        break;
    }
    cv.notify_all();
  }

  std::atomic<bool> stop{false};
  std::thread reader;
};

inline std::vector<BYTE> StrokeFrame(DWORD view, WORD page, std::size_t points, BYTE op = ANNOT_ADD) {
  Annotation a;
  a.view = view;
  a.page = page;
  a.op = op;
  a.tool = 1;
  for (std::size_t i = 0; i < points; ++i)
    a.points.push_back(DocPoint{static_cast<WORD>(i % COORD_MAX), static_cast<WORD>(i / COORD_MAX)});
  CFrameWriter w(C_DOC_ANNOT);
  WriteAnnot(w, a);
  return w.Finish();
}

}  // namespace kztest
