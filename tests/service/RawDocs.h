// Participants and their document connections in raw frames: a guest who
// logs in, may take the presenter role and opens a document connection with
// his ticket; and a reader that collects what such a connection is sent.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdio>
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
  bool Next(WORD want, std::vector<BYTE>& body) { return main.Next(want, body); }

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
  std::map<DWORD, WORD> pages;                 // S_DOC_STATE page by view
  DWORD active = 0;                            // the last S_DOC_ACTIVE
  int strokesAdded = 0;                        // S_DOC_ANNOT adds (the echo or a catch-up)
  std::map<WORD, std::map<int, int>> results;  // request -> result -> count
  std::vector<DocId> ready;                    // S_DOC_READY ids
  std::vector<std::pair<int, int>> notices;    // S_DOC_NOTIFY code, status
  std::map<DocId, std::vector<BYTE>> items;    // S_DOC_ITEM op by id, in order
  std::vector<DocId> added;                    // S_DOC_ITEM adds, in order
  std::vector<std::pair<DWORD, int>> uploads;  // S_DOC_UPLOAD id, result
  bool closed = false;

 private:
  void Take(WORD type, const std::vector<BYTE>& body) {
    CFrameReader r(body.data(), body.size());
    std::lock_guard lock(mu);
    switch (type) {
      case S_DOC_VIEW:
        views.push_back(r.U32());
        break;
      case S_DOC_STATE: {
        const DWORD view = r.U32();
        pages[view] = r.U16();
        break;
      }
      case S_DOC_ACTIVE:
        active = r.U32();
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
      case S_DOC_UPLOAD: {
        const DWORD id = r.U32();
        uploads.emplace_back(id, r.I32());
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
        const DocId id = ReadId(r);
        items[id].push_back(op);
        if (op == 1) added.push_back(id);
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

// A PDF of n empty pages, small unless told their size in points.
inline std::vector<BYTE> PdfOfPages(int n, int width = 120, int height = 90) {
  std::string pdf = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  auto object = [&](const std::string& body) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
  };
  object("<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  for (int i = 0; i < n; ++i) kids += std::to_string(3 + i) + " 0 R ";
  object("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(n) + " >>");
  const std::string box = std::to_string(width) + " " + std::to_string(height);
  for (int i = 0; i < n; ++i) object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + box + "] >>");
  const std::size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
  for (std::size_t o : offsets) {
    char line[21];
    std::snprintf(line, sizeof(line), "%010zu 00000 n \n", o);
    pdf += line;
  }
  pdf += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return std::vector<BYTE>(pdf.begin(), pdf.end());
}

// Uploads a ready PDF into that folder (the zero id: the top) and ends the
// upload unless told not to (EndUpload later). The upload's id, 0 when its
// beginning was refused (the result is in doc.uploads).
inline DWORD Upload(RawDocConn& doc, const DocId& parent, const std::vector<BYTE>& pdf,
                    const std::string& name, bool end = true) {
  std::size_t before = 0;
  {
    std::lock_guard lock(doc.mu);
    before = doc.uploads.size();
  }
  CFrameWriter begin(C_DOC_UPLOAD_BEGIN);
  WriteId(begin, parent);
  begin.U8(0).U32(static_cast<DWORD>(pdf.size())).Str(name, MAX_DOC_NAME).U8(0);
  EXPECT_TRUE(doc.Send(begin.Finish()));
  DWORD id = 0;
  EXPECT_TRUE(doc.WaitUntil([&] { return doc.uploads.size() > before; })) << "no answer to an upload";
  {
    std::lock_guard lock(doc.mu);
    if (doc.uploads.size() > before && doc.uploads[before].second == DOC_OK) id = doc.uploads[before].first;
  }
  if (id == 0) return 0;
  for (std::size_t at = 0; at < pdf.size(); at += UPLOAD_CHUNK) {
    const std::size_t n = std::min<std::size_t>(UPLOAD_CHUNK, pdf.size() - at);
    CFrameWriter data(C_DOC_UPLOAD_DATA);
    data.U32(id).U16(static_cast<WORD>(n)).Raw(pdf.data() + at, n);
    EXPECT_TRUE(doc.Send(data.Finish()));
  }
  if (end) {
    CFrameWriter last(C_DOC_UPLOAD_END);
    last.U32(id);
    EXPECT_TRUE(doc.Send(last.Finish()));
  }
  return id;
}
inline void EndUpload(RawDocConn& doc, DWORD id) {
  CFrameWriter last(C_DOC_UPLOAD_END);
  last.U32(id);
  EXPECT_TRUE(doc.Send(last.Finish()));
}

// How many conversion notices of that status the connection got (under doc.mu):
// 1 converting, 4 done, 6 busy, 8 failed.
inline int Notices(RawDocConn& doc, int status) {
  int n = 0;
  for (const auto& [code, stat] : doc.notices)
    if (code == 8 && stat == status) ++n;
  return n;
}

// How many times that request was answered with that result (under doc.mu).
inline int Refused(RawDocConn& doc, WORD request, int result) {
  auto it = doc.results.find(request);
  if (it == doc.results.end()) return 0;
  auto r = it->second.find(result);
  return r == it->second.end() ? 0 : r->second;
}

}  // namespace kztest
