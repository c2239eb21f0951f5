#include "service/DocStore.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <atomic>
#include <cstring>
#include <deque>
#include <list>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include "Common/StringConvert.h"
#include "components/docshare/DocContent.h"
#include "components/docshare/DocWire.h"
#include "platform/core/Log.h"

using namespace kzdoc;
using kzproto::CFrameReader;
using kzproto::CFrameWriter;

namespace {

constexpr int kMaxConversions = 2;       // at once; more uploads are told to wait
constexpr std::size_t kMaxViews = 16;    // open views of one room
constexpr std::size_t kMaxItems = 4096;  // items of one room's disk
constexpr std::size_t kMaxAnnotsPerPage = 2000;
// The strokes a room keeps, in the bytes of their frames (about four bytes a
// point): 32 MiB holds 100 pages of 40 strokes of 1,000 points twice over,
// and a guest who floods whiteboards is refused there instead of taking the
// service's memory.
constexpr std::size_t kMaxRoomAnnotBytes = 32u << 20;
// Pieces of a page image, and how much of a connection's large answers may
// wait in its send queue at once (well below the service's per-connection limit).
constexpr qsizetype kPagePieceBytes = 256 * 1024;
constexpr std::size_t kPacedBytes = 1024 * 1024;
// What may wait for one document connection in all: a late joiner's whole
// catch-up (at most the room's strokes and views) and the page images he asks
// for behind it. A connection that reads nothing while more piles up is
// dropped here.
constexpr std::size_t kMaxBacklogBytes = kMaxRoomAnnotBytes + (16u << 20);

CDocStore::Frame MakeFrame(CFrameWriter& w) {
  return std::make_shared<const std::vector<BYTE>>(w.Finish());
}

QString Hex(const DocId& id) {
  return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(id.data()), 16).toHex());
}

DocId RandomId() {
  static std::mutex mu;
  static std::mt19937_64 rng{std::random_device{}()};
  std::lock_guard lock(mu);
  DocId id{};
  for (auto& b : id) b = static_cast<BYTE>(rng());
  id[0] |= 1;  // never all zero (the top level)
  return id;
}

struct Item {
  ListRecord rec;
  bool ready = false;       // a file whose pages exist
  std::uint64_t bytes = 0;  // of its page images
};

struct View {
  DWORD id = 0;
  DocId doc{};
  WORD pages = 1;
  std::string name;
  WORD page = 1;
  BYTE zoom = 0;
  // The kept strokes by page, as the frames that told them: a late joiner's
  // catch-up shares them instead of copying.
  struct Kept {
    DWORD id = 0;
    CDocStore::Frame frame;
  };
  std::map<WORD, std::vector<Kept>> annots;
};

struct RoomDocs {
  std::map<DocId, Item> items;
  std::map<DWORD, View> views;
  DWORD active = 0;
  DWORD nextView = 2;  // 1 is the shared media-file view
  DWORD nextAnnot = 1;
  std::size_t annotBytes = 0;  // of the strokes kept in all views
  // What the ready documents of its disk keep (the conversions running for
  // it count once they are done).
  std::size_t pages = 0;
  std::uint64_t pageBytes = 0;
};

struct Upload {
  DWORD id = 0;
  DocId parent{};
  BYTE kind = 0;
  DWORD size = 0;
  DWORD received = 0;
  bool share = false;  // the uploader opens it for everyone once converted
  std::string name;
  QString path;
  std::unique_ptr<QFile> file;
};

struct Conn {
  const void* key = nullptr;
  std::uint64_t serial = 0;
  CDocStore::Sender send;
  DWORD room = 0;
  DWORD account = 0;
  bool bound = false;
  std::optional<Upload> upload;
  // Large answers (page images, a late joiner's catch-up) leave in pieces:
  // at most kPacedBytes of them wait in the connection's send queue, the
  // rest here until the queue has drained.
  std::deque<std::shared_ptr<const std::vector<BYTE>>> paced;
  std::size_t pacedBytes = 0;    // of the frames in paced
  std::size_t pacedInQueue = 0;  // sent from paced since the queue last drained
  bool dropping = false;         // its backlog outgrew the bound: nothing more is sent
};

}  // namespace

struct CDocStore::Impl {
  Host host;
  kzdoc::ConvertOptions options;
  QTemporaryDir root{QDir::temp().filePath(QStringLiteral("kz-docstore-XXXXXX"))};
  std::map<const void*, Conn> conns;
  std::map<DWORD, RoomDocs> rooms;
  std::uint64_t nextSerial = 1;
  DWORD nextUpload = 1;
  int converting = 0;
  // The rooms with an upload being converted: one slot at a time each, so
  // that no room holds every slot (a guest is a new participant at each
  // login, so a bound per participant would not do).
  std::set<DWORD> convertingRooms;
  CDocStore::Bounds bounds;
  bool slotBusy[kMaxConversions] = {};  // each slot keeps its own office profile
  // Mirrors of what the strokes and the backlogs hold, for Held() on any thread.
  std::atomic<std::size_t> heldStrokes{0}, heldBacklogs{0};
  std::size_t backlogs = 0;

  std::atomic<bool> stopping{false};
  std::mutex workersMu;
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done = std::make_shared<std::atomic<bool>>(false);
  };
  std::list<Worker> workers;

  ~Impl() {
    stopping = true;
    std::list<Worker> all;
    {
      std::lock_guard lock(workersMu);
      all.swap(workers);
    }
    for (auto& w : all)
      if (w.thread.joinable()) w.thread.join();
  }

  QString ItemDir(const DocId& id) const { return QDir(root.path()).filePath(Hex(id)); }

  // While pieces of a large answer wait, every later frame waits behind
  // them: the connection sees its frames in the order they were sent.
  void Send(Conn& c, const Frame& f) {
    if (!c.paced.empty()) return SendPaced(c, f);
    if (c.send) c.send(f);
  }
  void SendPaced(Conn& c, const Frame& f) {
    if (c.dropping) return;
    if (c.pacedBytes + c.pacedInQueue + f->size() > kMaxBacklogBytes) {
      // Dropped as a main connection whose queue outgrows its bound.
      c.dropping = true;
      Backlog(c, 0);
      c.paced.clear();
      if (host.drop) host.drop(c.key, "document reader too slow");
      return;
    }
    c.paced.push_back(f);
    Backlog(c, c.pacedBytes + f->size());
    Pump(c);
  }
  void Pump(Conn& c) {
    while (!c.paced.empty() &&
           (c.pacedInQueue == 0 || c.pacedInQueue + c.paced.front()->size() <= kPacedBytes)) {
      Frame f = std::move(c.paced.front());
      c.paced.pop_front();
      Backlog(c, c.pacedBytes - f->size());
      c.pacedInQueue += f->size();
      if (c.send) c.send(f);
    }
  }
  void Backlog(Conn& c, std::size_t bytes) {
    backlogs = backlogs - c.pacedBytes + bytes;
    c.pacedBytes = bytes;
    heldBacklogs.store(backlogs, std::memory_order_relaxed);
  }
  void SetKept(RoomDocs& rd, std::size_t bytes) {
    std::size_t total = heldStrokes.load(std::memory_order_relaxed) - rd.annotBytes + bytes;
    rd.annotBytes = bytes;
    heldStrokes.store(total, std::memory_order_relaxed);
  }
  static std::size_t BytesOf(const std::vector<View::Kept>& list) {
    std::size_t n = 0;
    for (const auto& k : list) n += k.frame->size();
    return n;
  }
  // A view that goes gives its strokes' bytes back to the room's share.
  void ForgetStrokes(RoomDocs& rd, const View& v) {
    std::size_t freed = 0;
    for (const auto& [page, list] : v.annots) freed += BytesOf(list);
    SetKept(rd, rd.annotBytes - freed);
  }
  void OnDrained(const void* key) {
    auto it = conns.find(key);
    if (it == conns.end()) return;
    it->second.pacedInQueue = 0;
    Pump(it->second);
  }
  void Result(Conn& c, WORD request, int result) {
    CFrameWriter w(S_DOC_RESULT);
    w.U16(request).I32(result);
    Send(c, MakeFrame(w));
  }
  void Notify(Conn& c, int code, int stat, const std::string& text) {
    CFrameWriter w(S_DOC_NOTIFY);
    w.I32(code).I32(stat).Str(text, MAX_TEXT_LEN);
    Send(c, MakeFrame(w));
  }
  static constexpr std::size_t MAX_TEXT_LEN = 255;

  // Everyone of a room who has a bound document connection.
  void Broadcast(DWORD room, const Frame& f) {
    for (auto& [key, c] : conns)
      if (c.bound && c.room == room) Send(c, f);
  }

  std::optional<Member> MemberOf(const Conn& c) {
    if (!c.bound || !host.findMember) return std::nullopt;
    return host.findMember(c.room, c.account);
  }

  // ---------- frames ----------
  bool OnFrame(const void* key, CDocStore::Sender send, WORD type, CFrameReader& r) {
    Conn& c = conns[key];
    if (!c.serial) {
      c.key = key;
      c.serial = nextSerial++;
      c.send = std::move(send);
    }
    if (type == C_DOC_LOGIN) return OnLogin(c, r);
    // Parse everything first: a bad frame closes the connection even when unbound.
    switch (type) {
      case C_DOC_UPLOAD_BEGIN: {
        DocId parent = ReadId(r);
        BYTE kind = r.U8();
        DWORD size = r.U32();
        std::string name = r.Str(MAX_DOC_NAME);
        BYTE share = r.U8();
        if (!r.Done()) return false;
        return Guard(c, type, [&](RoomDocs& rd, const Member& m) {
          UploadBegin(c, rd, m, parent, kind, size, name, share != 0);
        });
      }
      case C_DOC_UPLOAD_DATA: {
        DWORD id = r.U32();
        WORD n = 0;
        const BYTE* p = r.Blob(n);
        if (!r.Done()) return false;
        UploadData(c, id, p, n);
        return true;
      }
      case C_DOC_UPLOAD_END: {
        DWORD id = r.U32();
        if (!r.Done()) return false;
        return Guard(c, type, [&](RoomDocs&, const Member& m) { UploadEnd(c, m, id); });
      }
      case C_DOC_UPLOAD_CANCEL: {
        DWORD id = r.U32();
        if (!r.Done()) return false;
        if (c.upload && c.upload->id == id) DropUpload(c);
        return true;
      }
      case C_DOC_LIST:
        if (!r.Done()) return false;
        return Guard(c, type, [&](RoomDocs& rd, const Member&) { SendList(c, rd); });
      case C_DOC_RENAME: {
        DocId id = ReadId(r);
        std::string name = r.Str(MAX_DOC_NAME);
        if (!r.Done()) return false;
        return Guard(c, type, [&](RoomDocs& rd, const Member& m) { Rename(c, rd, m, id, name); });
      }
      case C_DOC_DELETE: {
        DocId id = ReadId(r);
        if (!r.Done()) return false;
        return Guard(c, type, [&](RoomDocs& rd, const Member& m) { Delete(c, rd, m, id); });
      }
      case C_DOC_MOVE: {
        DocId id = ReadId(r);
        DocId parent = ReadId(r);
        if (!r.Done()) return false;
        return Guard(c, type, [&](RoomDocs& rd, const Member& m) { Move(c, rd, m, id, parent); });
      }
      case C_DOC_NEWFOLDER: {
        DocId parent = ReadId(r);
        std::string name = r.Str(MAX_DOC_NAME);
        if (!r.Done()) return false;
        return Guard(c, type, [&](RoomDocs& rd, const Member& m) { NewFolder(c, rd, m, parent, name); });
      }
      case C_DOC_OPEN: {
        DocId id = ReadId(r);
        BYTE preview = r.U8();
        if (!r.Done()) return false;
        return Guard(c, type, [&](RoomDocs& rd, const Member& m) { Open(c, rd, m, id, preview != 0); });
      }
      case C_DOC_PAGE: {
        DocId id = ReadId(r);
        WORD page = r.U16();
        if (!r.Done()) return false;
        return Guard(c, type, [&](RoomDocs& rd, const Member&) { Page(c, rd, id, page); });
      }
      case C_DOC_WHITEBOARD: {
        std::string name = r.Str(MAX_DOC_NAME);
        if (!r.Done()) return false;
        return Guard(c, type, [&](RoomDocs& rd, const Member& m) { Whiteboard(c, rd, m, name); });
      }
      case C_DOC_CLOSE:
      case C_DOC_ACTIVE: {
        DWORD view = r.U32();
        if (!r.Done()) return false;
        return Guard(c, type, [&](RoomDocs& rd, const Member& m) {
          if (type == C_DOC_CLOSE)
            CloseView(c, rd, m, view);
          else
            Activate(c, rd, m, view);
        });
      }
      case C_DOC_STATE: {
        DWORD view = r.U32();
        WORD page = r.U16();
        BYTE zoom = r.U8();
        if (!r.Done()) return false;
        return Guard(c, type, [&](RoomDocs& rd, const Member& m) { SetState(c, rd, m, view, page, zoom); });
      }
      case C_DOC_ANNOT: {
        Annotation a;
        bool valid = ReadAnnot(r, a);
        if (!r.Done()) return false;
        return Guard(c, type, [&](RoomDocs& rd, const Member& m) {
          if (!valid) return Result(c, type, DOC_ERR_BAD_ARG);
          Annotate(c, rd, m, std::move(a));
        });
      }
      default:
        return false;
    }
  }

  // Runs an operation for a connection bound to a participant still in his room.
  template <class F>
  bool Guard(Conn& c, WORD type, F&& f) {
    std::optional<Member> m = MemberOf(c);
    if (!m) {
      Result(c, type, DOC_ERR_NOT_IN_ROOM);
      return true;
    }
    f(rooms[c.room], *m);
    return true;
  }

  bool OnLogin(Conn& c, CFrameReader& r) {
    DWORD room = r.U32();
    DWORD account = r.U32();
    std::array<BYTE, 16> ticket{};
    const BYTE* t = r.Take(ticket.size());
    if (!t || !r.Done()) return false;
    std::memcpy(ticket.data(), t, ticket.size());
    // The connection acts for a participant who is in that room right now and
    // who proves it with the ticket of his conference connection; his rights
    // are looked up again at every request.
    int result = DOC_OK;
    std::optional<Member> m = host.findMember ? host.findMember(room, account) : std::nullopt;
    if (c.bound)
      result = DOC_ERR_BAD_ARG;
    else if (!m)
      result = DOC_ERR_NOT_IN_ROOM;
    else if (!host.checkTicket || !host.checkTicket(room, m->userId, ticket))
      result = DOC_ERR_DENIED;
    CFrameWriter w(S_DOC_LOGIN);
    w.I32(result).U8(1);
    if (result != DOC_OK) {
      Send(c, MakeFrame(w));
      return true;
    }
    // The ids of the open views: a client logging in again drops the views
    // closed while it was away.
    RoomDocs& rd = rooms[room];
    w.U16(static_cast<WORD>(std::min<std::size_t>(rd.views.size(), 0xFFFF)));
    std::size_t listed = 0;
    for (auto& [id, v] : rd.views)
      if (listed++ < 0xFFFF) w.U32(id);
    Send(c, MakeFrame(w));
    c.bound = true;
    c.room = room;
    c.account = account;
    // A late joiner gets the open views, their pages and annotations, and the active one.
    for (auto& [id, v] : rd.views) {
      SendPaced(c, ViewFrame(v, false));
      SendPaced(c, StateFrame(v));
      for (auto& [page, list] : v.annots)
        for (auto& k : list) SendPaced(c, k.frame);
    }
    if (rd.active) SendPaced(c, ActiveFrame(rd.active));
    return true;
  }

  // ---------- uploads ----------
  void UploadBegin(Conn& c, RoomDocs& rd, const Member& m, const DocId& parent, BYTE kind, DWORD size,
                   const std::string& name, bool share) {
    (void)m;
    DWORD id = nextUpload++;
    auto answer = [&](int result) {
      CFrameWriter w(S_DOC_UPLOAD);
      w.U32(result == DOC_OK ? id : 0).I32(result);
      Send(c, MakeFrame(w));
    };
    const QString qname = QString::fromUtf8(name.data(), static_cast<int>(name.size()));
    const QString ext = SafeExtension(qname);
    const SourceKind sk = KindOf(qname);
    if (c.upload) return answer(DOC_ERR_BUSY);
    if (size == 0 || name.empty() || ext.isEmpty()) return answer(DOC_ERR_BAD_ARG);
    // Without server conversion only what needs no office program is taken.
    if (kind != 4 && sk != SourceKind::Pdf && sk != SourceKind::Image) return answer(DOC_ERR_BAD_ARG);
    if (size > MAX_UPLOAD_BYTES) return answer(DOC_ERR_TOO_LARGE);
    if (!IsZero(parent) && !IsFolder(rd, parent)) return answer(DOC_ERR_NOT_FOUND);
    if (rd.items.size() >= kMaxItems || rd.pages >= bounds.roomPages || rd.pageBytes >= bounds.roomPageBytes)
      return answer(DOC_ERR_TOO_LARGE);
    if (converting >= kMaxConversions || convertingRooms.count(c.room)) {
      Notify(c, 8, 6, "busy");
      return answer(DOC_ERR_BUSY);
    }
    Upload up;
    up.id = id;
    up.parent = parent;
    up.kind = kind;
    up.size = size;
    up.share = share;
    up.name = name;
    up.path = QDir(root.path()).filePath(QStringLiteral("upload-%1.%2").arg(id).arg(ext));
    up.file = std::make_unique<QFile>(up.path);
    if (!up.file->open(QIODevice::WriteOnly)) return answer(DOC_ERR_CONVERT);
    c.upload = std::move(up);
    answer(DOC_OK);
  }

  void UploadData(Conn& c, DWORD id, const BYTE* p, WORD n) {
    if (!c.upload || c.upload->id != id) return;
    Upload& up = *c.upload;
    if (up.received + n > up.size || up.file->write(reinterpret_cast<const char*>(p), n) != n) {
      Notify(c, 8, 8, "upload larger than announced");
      DropUpload(c);
      return;
    }
    up.received += n;
  }

  void DropUpload(Conn& c) {
    if (!c.upload) return;
    c.upload->file.reset();
    QFile::remove(c.upload->path);
    c.upload.reset();
  }

  void UploadEnd(Conn& c, const Member& m, DWORD id) {
    if (!c.upload || c.upload->id != id) return Result(c, C_DOC_UPLOAD_END, DOC_ERR_NOT_FOUND);
    if (converting >= kMaxConversions || convertingRooms.count(c.room)) {
      DropUpload(c);
      Notify(c, 8, 6, "busy");
      return;
    }
    Upload up = std::move(*c.upload);
    c.upload.reset();
    up.file->close();
    up.file.reset();
    if (up.received != up.size) {
      QFile::remove(up.path);
      Notify(c, 8, 8, "upload incomplete");
      return;
    }
    // The folder may have been deleted while the bytes came: nothing would
    // list the document, nobody could delete it, and its pages would stay.
    if (!IsZero(up.parent) && !IsFolder(rooms[c.room], up.parent)) {
      QFile::remove(up.path);
      Notify(c, 8, 8, "folder gone");
      return;
    }
    Item item;
    item.rec.id = RandomId();
    item.rec.kind = DOC_KIND_FILE;
    item.rec.parent = up.parent;
    item.rec.owner = c.account;
    item.rec.name = up.name;
    const DocId docId = item.rec.id;
    const DWORD room = c.room;
    rooms[room].items[docId] = item;
    Notify(c, 8, 1, "converting");
    ++converting;
    convertingRooms.insert(room);
    // One page more than the room may still keep is enough to refuse it.
    const RoomDocs& rd = rooms[room];
    const std::size_t roomLeft = rd.pages < bounds.roomPages ? bounds.roomPages - rd.pages : 0;
    const int maxPages = static_cast<int>(std::min<std::size_t>(MAX_PAGES, roomLeft + 1));
    const QString dir = ItemDir(docId);
    QDir().mkpath(dir);
    const QString source = up.path;
    const bool share = up.share;
    const SourceKind kind = KindOf(QString::fromUtf8(up.name.c_str()));
    kzdoc::ConvertOptions opts = options;
    int slot = 0;
    while (slot < kMaxConversions - 1 && slotBusy[slot]) ++slot;
    slotBusy[slot] = true;
    if (opts.profileDir.isEmpty())
      opts.profileDir = QDir(root.path()).filePath(QStringLiteral("office-profile-%1").arg(slot));
    const void* key = nullptr;
    for (auto& [k, cc] : conns)
      if (&cc == &c) key = k;
    const std::uint64_t serial = c.serial;
    (void)m;
    std::lock_guard lock(workersMu);
    // Finished workers are joined here, so the list stays short.
    for (auto it = workers.begin(); it != workers.end();) {
      if (it->done->load()) {
        it->thread.join();
        it = workers.erase(it);
      } else {
        ++it;
      }
    }
    Worker& wk = workers.emplace_back();
    const QString nameForKind = QString::fromUtf8(up.name.c_str());
    wk.thread = std::thread([this, source, kind, dir, opts, key, serial, room, docId, slot, share,
                             nameForKind, maxPages, done = wk.done] {
      struct MarkDone {
        std::shared_ptr<std::atomic<bool>> flag;
        ~MarkDone() { flag->store(true); }
      } mark{done};
      int pages = 0;
      auto progress = [&](int done, int count) {
        host.post([this, key, serial, done, count] {
          if (Conn* cc = Find(key, serial))
            Notify(*cc, 8, 2, std::to_string(done) + "/" + std::to_string(count));
        });
      };
      // A file that is not what its name says is refused before any office
      // program runs on it.
      ConvertResult res = ContentMatchesName(source, nameForKind)
                              ? ConvertToPages(source, kind, dir, opts, maxPages, progress, &stopping, pages)
                              : CONVERT_FAILED;
      QFile::remove(source);
      std::uint64_t bytes = 0;
      for (const QFileInfo& f : QDir(dir).entryInfoList(QDir::Files))
        bytes += static_cast<std::uint64_t>(f.size());
      if (stopping) return;
      host.post([this, key, serial, room, docId, res, pages, bytes, slot, share] {
        slotBusy[slot] = false;
        convertingRooms.erase(room);
        Converted(key, serial, room, docId, res, pages, bytes, share);
      });
    });
  }

  Conn* Find(const void* key, std::uint64_t serial) {
    auto it = conns.find(key);
    return it != conns.end() && it->second.serial == serial ? &it->second : nullptr;
  }

  void Converted(const void* key, std::uint64_t serial, DWORD room, const DocId& id, ConvertResult res,
                 int pages, std::uint64_t bytes, bool share) {
    --converting;
    Conn* c = Find(key, serial);
    RoomDocs& rd = rooms[room];
    auto it = rd.items.find(id);
    // Past what the room's disk may keep: refused as a failed conversion.
    if (res == CONVERT_OK && (rd.pages + static_cast<std::size_t>(pages) > bounds.roomPages ||
                              rd.pageBytes + bytes > bounds.roomPageBytes)) {
      LOG_INFO("document of %d pages, %llu bytes refused: room %u keeps %zu pages, %llu bytes", pages,
               static_cast<unsigned long long>(bytes), room, rd.pages,
               static_cast<unsigned long long>(rd.pageBytes));
      res = CONVERT_FAILED;
    }
    if (res != CONVERT_OK || it == rd.items.end()) {
      QDir(ItemDir(id)).removeRecursively();
      if (it != rd.items.end()) rd.items.erase(it);
      if (c) Notify(*c, 8, res == CONVERT_NO_PAGES ? 9 : 8, "conversion failed " + std::to_string(res));
      return;
    }
    it->second.ready = true;
    it->second.rec.pages = static_cast<WORD>(pages);
    it->second.bytes = bytes;
    rd.pages += static_cast<std::size_t>(pages);
    rd.pageBytes += bytes;
    LOG_INFO("document converted: %d pages", pages);
    // The uploader of a shared document learns of it with the share flag.
    ListRecord flagged = it->second.rec;
    flagged.flag = 1;
    const Frame plain = ItemFrame(1, it->second.rec, DocId{});
    const Frame forUploader = ItemFrame(1, flagged, DocId{});
    for (auto& [k, cc] : conns)
      if (cc.bound && cc.room == room) Send(cc, &cc == c && share ? forUploader : plain);
    if (c) {
      Notify(*c, 8, 4, "done");
      CFrameWriter w(S_DOC_READY);
      WriteId(w, id);
      Send(*c, MakeFrame(w));
    }
  }

  // ---------- the disk ----------
  static bool IsFolder(const RoomDocs& rd, const DocId& id) {
    auto it = rd.items.find(id);
    return it != rd.items.end() && it->second.rec.kind == DOC_KIND_FOLDER;
  }
  static bool MayEdit(const Item& item, const Conn& c, const Member& m) {
    return m.admin || item.rec.owner == c.account;
  }

  void SendList(Conn& c, RoomDocs& rd) {
    std::vector<BYTE> blob;
    for (auto& [id, item] : rd.items)
      if (item.ready || item.rec.kind == DOC_KIND_FOLDER) {
        // The list blob carries its names in GBK (what the disk tree reads);
        // a name is cut on a character boundary.
        ListRecord gbk = item.rec;
        CStringConvert conv;
        gbk.name = conv.CStringToGBK(
            QString::fromUtf8(item.rec.name.data(), static_cast<int>(item.rec.name.size())));
        gbk.name.resize(static_cast<std::size_t>(CutGBK(gbk.name.c_str(), static_cast<int>(MAX_DOC_NAME))));
        AppendListRecord(blob, gbk);
      }
    CFrameWriter w(S_DOC_LIST);
    w.U32(static_cast<DWORD>(blob.size())).Raw(blob.data(), blob.size());
    Send(c, MakeFrame(w));
  }

  Frame ItemFrame(BYTE op, const ListRecord& rec, const DocId& oldParent) {
    CFrameWriter w(S_DOC_ITEM);
    w.U8(op);
    WriteId(w, oldParent);
    std::vector<BYTE> blob;
    AppendListRecord(blob, rec);
    w.Raw(blob.data(), blob.size());
    return MakeFrame(w);
  }

  void Rename(Conn& c, RoomDocs& rd, const Member& m, const DocId& id, const std::string& name) {
    auto it = rd.items.find(id);
    if (it == rd.items.end()) return Result(c, C_DOC_RENAME, DOC_ERR_NOT_FOUND);
    if (!MayEdit(it->second, c, m)) return Result(c, C_DOC_RENAME, DOC_ERR_DENIED);
    if (name.empty()) return Result(c, C_DOC_RENAME, DOC_ERR_BAD_ARG);
    it->second.rec.name = name;
    Result(c, C_DOC_RENAME, DOC_OK);
    Broadcast(c.room, ItemFrame(3, it->second.rec, DocId{}));
  }

  void Delete(Conn& c, RoomDocs& rd, const Member& m, const DocId& id) {
    auto it = rd.items.find(id);
    if (it == rd.items.end()) return Result(c, C_DOC_DELETE, DOC_ERR_NOT_FOUND);
    if (!MayEdit(it->second, c, m)) return Result(c, C_DOC_DELETE, DOC_ERR_DENIED);
    // A folder goes with everything below it.
    std::vector<DocId> gone{id};
    for (std::size_t i = 0; i < gone.size(); ++i)
      for (auto& [cid, item] : rd.items)
        if (item.rec.parent == gone[i]) gone.push_back(cid);
    Result(c, C_DOC_DELETE, DOC_OK);
    for (const DocId& g : gone) {
      ListRecord rec = rd.items[g].rec;
      if (rd.items[g].ready) {
        rd.pages -= rec.pages;
        rd.pageBytes -= rd.items[g].bytes;
      }
      rd.items.erase(g);
      QDir(ItemDir(g)).removeRecursively();
      CloseViewsOf(c, rd, g);
      Broadcast(c.room, ItemFrame(2, rec, DocId{}));
    }
  }

  // A deleted document's views close here, for the whole room: each client
  // closing them itself was refused at all but the first (and at every
  // participant who may not close a view).
  void CloseViewsOf(Conn& c, RoomDocs& rd, const DocId& doc) {
    bool activeGone = false;
    for (auto it = rd.views.begin(); it != rd.views.end();) {
      if (it->second.doc != doc) {
        ++it;
        continue;
      }
      activeGone = activeGone || rd.active == it->first;
      Broadcast(c.room, ClosedFrame(it->first));
      ForgetStrokes(rd, it->second);
      it = rd.views.erase(it);
    }
    if (activeGone) {
      rd.active = rd.views.empty() ? 0 : rd.views.rbegin()->first;
      Broadcast(c.room, ActiveFrame(rd.active));
    }
  }

  void Move(Conn& c, RoomDocs& rd, const Member& m, const DocId& id, const DocId& parent) {
    auto it = rd.items.find(id);
    if (it == rd.items.end()) return Result(c, C_DOC_MOVE, DOC_ERR_NOT_FOUND);
    if (!MayEdit(it->second, c, m)) return Result(c, C_DOC_MOVE, DOC_ERR_DENIED);
    if (!IsZero(parent) && !IsFolder(rd, parent)) return Result(c, C_DOC_MOVE, DOC_ERR_NOT_FOUND);
    // Never into itself or below itself.
    for (DocId p = parent; !IsZero(p); p = rd.items[p].rec.parent)
      if (p == id) return Result(c, C_DOC_MOVE, DOC_ERR_BAD_ARG);
    DocId old = it->second.rec.parent;
    it->second.rec.parent = parent;
    Result(c, C_DOC_MOVE, DOC_OK);
    Broadcast(c.room, ItemFrame(4, it->second.rec, old));
  }

  void NewFolder(Conn& c, RoomDocs& rd, const Member& m, const DocId& parent, const std::string& name) {
    if (name.empty()) return Result(c, C_DOC_NEWFOLDER, DOC_ERR_BAD_ARG);
    if (!IsZero(parent)) {
      if (!IsFolder(rd, parent)) return Result(c, C_DOC_NEWFOLDER, DOC_ERR_NOT_FOUND);
      if (!MayEdit(rd.items[parent], c, m)) return Result(c, C_DOC_NEWFOLDER, DOC_ERR_DENIED);
    }
    if (rd.items.size() >= kMaxItems) return Result(c, C_DOC_NEWFOLDER, DOC_ERR_TOO_LARGE);
    Item item;
    item.rec.id = RandomId();
    item.rec.kind = DOC_KIND_FOLDER;
    item.rec.parent = parent;
    item.rec.owner = c.account;
    item.rec.name = name;
    rd.items[item.rec.id] = item;
    Result(c, C_DOC_NEWFOLDER, DOC_OK);
    Broadcast(c.room, ItemFrame(1, item.rec, DocId{}));
  }

  // ---------- views ----------
  Frame ViewFrame(const View& v, bool preview) {
    CFrameWriter w(S_DOC_VIEW);
    w.U32(v.id);
    WriteId(w, v.doc);
    w.U16(v.pages).U8(preview ? 1 : 0).Str(v.name, MAX_DOC_NAME);
    return MakeFrame(w);
  }
  Frame StateFrame(const View& v) {
    CFrameWriter w(S_DOC_STATE);
    w.U32(v.id).U16(v.page).U8(v.zoom);
    return MakeFrame(w);
  }
  Frame ActiveFrame(DWORD view) {
    CFrameWriter w(S_DOC_ACTIVE);
    w.U32(view);
    return MakeFrame(w);
  }
  Frame ClosedFrame(DWORD view) {
    CFrameWriter w(S_DOC_VIEW_CLOSED);
    w.U32(view);
    return MakeFrame(w);
  }
  Frame AnnotFrame(const Annotation& a) {
    CFrameWriter w(S_DOC_ANNOT);
    // Exactly its size: a kept stroke holds this frame.
    w.Reserve(32 + 4 * a.points.size() + a.text.size());
    w.U16(a.author);
    WriteAnnot(w, a);
    return MakeFrame(w);
  }

  View* AddView(Conn& c, RoomDocs& rd, const DocId& doc, WORD pages, const std::string& name) {
    if (rd.views.size() >= kMaxViews) return nullptr;
    View v;
    v.id = rd.nextView++;
    v.doc = doc;
    v.pages = pages;
    v.name = name;
    View& added = rd.views[v.id] = v;
    Broadcast(c.room, ViewFrame(added, false));
    Broadcast(c.room, StateFrame(added));
    rd.active = added.id;
    Broadcast(c.room, ActiveFrame(added.id));
    return &added;
  }

  void Open(Conn& c, RoomDocs& rd, const Member& m, const DocId& id, bool preview) {
    auto it = rd.items.find(id);
    if (it == rd.items.end() || !it->second.ready) return Result(c, C_DOC_OPEN, DOC_ERR_NOT_FOUND);
    if (preview) {
      // Only for the asker: a view of his own that nobody else follows.
      View v;
      v.id = 0;
      v.doc = id;
      v.pages = it->second.rec.pages;
      v.name = it->second.rec.name;
      Send(c, ViewFrame(v, true));
      return;
    }
    if (!m.privileged) return Result(c, C_DOC_OPEN, DOC_ERR_DENIED);
    for (auto& [vid, v] : rd.views) {
      if (v.doc == id) {  // already open: show it
        rd.active = vid;
        Broadcast(c.room, ActiveFrame(vid));
        return;
      }
    }
    if (!AddView(c, rd, id, it->second.rec.pages, it->second.rec.name))
      Result(c, C_DOC_OPEN, DOC_ERR_TOO_LARGE);
  }

  void Whiteboard(Conn& c, RoomDocs& rd, const Member& m, const std::string& name) {
    if (!m.privileged) return Result(c, C_DOC_WHITEBOARD, DOC_ERR_DENIED);
    if (!AddView(c, rd, DocId{}, 1, name.empty() ? std::string("Whiteboard") : name))
      Result(c, C_DOC_WHITEBOARD, DOC_ERR_TOO_LARGE);
  }

  void CloseView(Conn& c, RoomDocs& rd, const Member& m, DWORD view) {
    if (!m.privileged) return Result(c, C_DOC_CLOSE, DOC_ERR_DENIED);
    auto closed = rd.views.find(view);
    if (closed == rd.views.end()) return Result(c, C_DOC_CLOSE, DOC_ERR_NOT_FOUND);
    ForgetStrokes(rd, closed->second);
    rd.views.erase(closed);
    Broadcast(c.room, ClosedFrame(view));
    if (rd.active == view) {
      rd.active = rd.views.empty() ? 0 : rd.views.rbegin()->first;
      Broadcast(c.room, ActiveFrame(rd.active));
    }
  }

  void Activate(Conn& c, RoomDocs& rd, const Member& m, DWORD view) {
    if (!m.privileged) return Result(c, C_DOC_ACTIVE, DOC_ERR_DENIED);
    if (!rd.views.count(view)) return Result(c, C_DOC_ACTIVE, DOC_ERR_NOT_FOUND);
    rd.active = view;
    Broadcast(c.room, ActiveFrame(view));
  }

  void SetState(Conn& c, RoomDocs& rd, const Member& m, DWORD view, WORD page, BYTE zoom) {
    if (!m.privileged) return Result(c, C_DOC_STATE, DOC_ERR_DENIED);
    auto it = rd.views.find(view);
    if (it == rd.views.end()) return Result(c, C_DOC_STATE, DOC_ERR_NOT_FOUND);
    if (page < 1 || page > it->second.pages || zoom > 6) return Result(c, C_DOC_STATE, DOC_ERR_BAD_ARG);
    it->second.page = page;
    it->second.zoom = zoom;
    Broadcast(c.room, StateFrame(it->second));
  }

  void Annotate(Conn& c, RoomDocs& rd, const Member& m, Annotation a) {
    if (!m.privileged) return Result(c, C_DOC_ANNOT, DOC_ERR_DENIED);
    auto it = rd.views.find(a.view);
    if (it == rd.views.end()) return Result(c, C_DOC_ANNOT, DOC_ERR_NOT_FOUND);
    if (a.page > it->second.pages) return Result(c, C_DOC_ANNOT, DOC_ERR_BAD_ARG);
    a.author = m.userId;
    auto& list = it->second.annots[a.page];
    switch (a.op) {
      case ANNOT_ADD:
        if (a.tool == 5) return Result(c, C_DOC_ANNOT, DOC_ERR_BAD_ARG);
        a.id = rd.nextAnnot++;
        // The laser pointer only shows where the presenter points: not kept.
        if (a.tool != 0) {
          Frame f = AnnotFrame(a);
          if (list.size() >= kMaxAnnotsPerPage || rd.annotBytes + f->size() > kMaxRoomAnnotBytes)
            return Result(c, C_DOC_ANNOT, DOC_ERR_TOO_LARGE);
          list.push_back({a.id, f});
          SetKept(rd, rd.annotBytes + f->size());
          return Broadcast(c.room, f);
        }
        break;
      case ANNOT_ERASE: {
        auto gone = std::find_if(list.begin(), list.end(), [&](const View::Kept& k) { return k.id == a.id; });
        if (gone == list.end()) return Result(c, C_DOC_ANNOT, DOC_ERR_NOT_FOUND);
        SetKept(rd, rd.annotBytes - gone->frame->size());
        list.erase(gone);
        break;
      }
      case ANNOT_CLEAR:
        SetKept(rd, rd.annotBytes - BytesOf(list));
        list.clear();
        break;
    }
    Broadcast(c.room, AnnotFrame(a));
  }

  void Page(Conn& c, RoomDocs& rd, const DocId& id, WORD page) {
    auto it = rd.items.find(id);
    QByteArray png;
    int result = DOC_OK;
    if (it == rd.items.end() || !it->second.ready)
      result = DOC_ERR_NOT_FOUND;
    else if (page < 1 || page > it->second.rec.pages)
      result = DOC_ERR_BAD_ARG;
    else {
      QFile f(PagePath(ItemDir(id), page));
      if (f.open(QIODevice::ReadOnly)) png = f.readAll();
      if (png.isEmpty()) result = DOC_ERR_NOT_FOUND;
    }
    // A page leaves in pieces; an answer without an image is one empty piece.
    const qsizetype total = png.size();
    qsizetype at = 0;
    do {
      const qsizetype n = std::min<qsizetype>(kPagePieceBytes, total - at);
      CFrameWriter w(S_DOC_PAGE);
      WriteId(w, id);
      w.U16(page).I32(result).U32(static_cast<DWORD>(total)).U32(static_cast<DWORD>(at));
      w.U32(static_cast<DWORD>(n)).Raw(png.constData() + at, n);
      SendPaced(c, MakeFrame(w));
      at += n;
    } while (at < total);
  }

  // ---------- leaving ----------
  void OnClosed(const void* key) {
    auto it = conns.find(key);
    if (it == conns.end()) return;
    DropUpload(it->second);
    Backlog(it->second, 0);
    conns.erase(it);
  }

  void OnMemberLeft(DWORD room, DWORD account) {
    for (auto& [key, c] : conns) {
      if (c.bound && c.room == room && c.account == account && !host.findMember(room, account)) {
        c.bound = false;  // his document connection no longer acts for anyone
        DropUpload(c);
      }
    }
  }

  void ResetRoom(DWORD room) {
    auto it = rooms.find(room);
    if (it == rooms.end()) return;
    it->second.views.clear();
    it->second.active = 0;
    SetKept(it->second, 0);
  }
};

CDocStore::CDocStore(Host host, kzdoc::ConvertOptions options) : m(std::make_unique<Impl>()) {
  m->host = std::move(host);
  m->options = options;
  if (!m->root.isValid()) LOG_WARN("document store: no private folder");
  QFile::setPermissions(m->root.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}
CDocStore::~CDocStore() = default;

void CDocStore::SetOptions(const kzdoc::ConvertOptions& options) {
  m->options = options;
}
void CDocStore::SetBounds(const Bounds& bounds) {
  m->bounds = bounds;
}
bool CDocStore::OnFrame(const void* conn, Sender send, WORD type, kzproto::CFrameReader& r) {
  return m->OnFrame(conn, std::move(send), type, r);
}
bool CDocStore::IsBound(const void* conn) const {
  auto it = m->conns.find(conn);
  return it != m->conns.end() && it->second.bound;
}
void CDocStore::OnClosed(const void* conn) {
  m->OnClosed(conn);
}
void CDocStore::OnDrained(const void* conn) {
  m->OnDrained(conn);
}
void CDocStore::OnMemberLeft(DWORD room, DWORD account) {
  m->OnMemberLeft(room, account);
}
void CDocStore::ResetRoom(DWORD room) {
  m->ResetRoom(room);
}
CDocStore::Held CDocStore::GetHeld() const {
  return Held{m->heldStrokes.load(std::memory_order_relaxed),
              m->heldBacklogs.load(std::memory_order_relaxed)};
}
