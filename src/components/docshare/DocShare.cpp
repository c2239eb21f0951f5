#include "components/docshare/DocShare.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstring>
#include <optional>
#include <set>

#include "Common/ConfigManger.h"
#include "Common/Utility.h"
#include "components/ComponentHandlers.h"
#include "components/cs/MediaTicket.h"
#include "components/cs/NetConnection.h"
#include "components/docshare/DocContent.h"
#include "components/docshare/DocWire.h"
#include "platform/core/Log.h"

using kzproto::CFrameReader;
using kzproto::CFrameWriter;

namespace kzdoc {

namespace {

constexpr int kConnectMs = 5000;
// How long a document login waits for the conference login's ticket.
constexpr std::chrono::milliseconds kTicketWait{3000};
constexpr int kUploadAnswerMs = 10000;
// Pauses before connecting again after the document connection was lost.
constexpr int kReconnectFirstMs = 1000;
constexpr int kReconnectMaxMs = 30000;
// A preview is this client's alone and takes this reserved view id.
constexpr DWORD kPreviewView = 0xFFFFFFFF;

DocId IdFrom32(const BYTE* p) {
  return FromWide32(p);
}

std::string Utf8(const QString& s) {
  QByteArray b = s.toUtf8();
  return std::string(b.constData(), static_cast<std::size_t>(b.size()));
}
QString FromUtf8(const std::string& s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

}  // namespace

CDocShare::CDocShare(QWidget* docWindow, int lang) : m_lang(lang) {
  if (!g_ConfigManger.GetDataSaveDir().isEmpty())
    m_pageFolder = QDir(g_ConfigManger.GetDataSaveDir()).filePath(QStringLiteral("DocTemp"));
  m_view = new CDocView(this, docWindow);
  m_worker = std::thread([this] { WorkerLoop(); });
}

CDocShare::~CDocShare() {
  m_wantLink = false;  // the connection's end below is no loss
  m_cancel = true;
  m_uploadCv.notify_all();
  {
    std::lock_guard lock(m_workMu);
    m_stop = true;
  }
  m_workCv.notify_all();
  if (m_worker.joinable()) m_worker.join();
  if (m_conn) m_conn->Close();
  m_conn.reset();
  delete m_view.data();
}

// ---------- worker ----------
void CDocShare::Post(std::function<void()> task) {
  {
    std::lock_guard lock(m_workMu);
    m_work.push_back(std::move(task));
    ++m_pending;
  }
  m_workCv.notify_one();
}

void CDocShare::WorkerLoop() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(m_workMu);
      m_workCv.wait(lock, [this] { return m_stop || !m_work.empty(); });
      if (m_stop) return;
      task = std::move(m_work.front());
      m_work.pop_front();
    }
    task();
    std::lock_guard lock(m_workMu);
    --m_pending;
  }
}

void CDocShare::Send(std::vector<BYTE> frame) {
  if (m_conn) m_conn->Send(std::move(frame));
}

// ---------- IJVDocShare ----------
int CDocShare::Login(const ST_DOC_LOGIN* login) {
  if (!login) return -1;
  {
    // Kept for reconnecting after the connection is lost.
    std::lock_guard lock(m_linkMu);
    m_saved.host = login->pszAddrA ? std::u16string(login->pszAddrA) : std::u16string();
    m_saved.login = *login;
    m_saved.login.pszAddrA = nullptr;
    m_saved.login.pszAddrB = nullptr;
  }
  m_wantLink = true;
  const QString host = login->pszAddrA ? QString::fromUtf16(login->pszAddrA) : QStringLiteral("127.0.0.1");
  const WORD port = login->wPortA;
  const DWORD room = static_cast<DWORD>(login->nConfID);
  const DWORD account = static_cast<DWORD>(login->nAccountID);
  const WORD userId = login->wUserID;
  LOG_DEBUG("document login %p: port %u room %u user %u", static_cast<void*>(this), port, room, userId);
  // Connecting blocks, so it happens on the worker; the answer comes as
  // data-handler slot 0 (0 = logged in).
  Post([this, host, port, room, account, userId] {
    // The conference login stores its ticket as soon as the service answers;
    // this login may come a moment before that.
    m_login = LoginTicket{room, account, userId, {}, false};
    m_login.refetched = !WaitTicket();  // without a ticket there is nothing to fetch again
    if (m_login.refetched)
      LOG_WARN("document login: no conference ticket for user %u in room %u", userId, room);
    const std::uint64_t gen = ++m_connGen;
    auto conn = kznet::CNetConnection::Create(
        [this](WORD type, const BYTE* body, std::size_t size) { OnFrame(type, body, size); },
        [this, gen] { OnClosed(gen); });
    int r = conn->Connect(host.toStdString(), port, kConnectMs);
    if (r != 0) {
      LOG_WARN("document server %s:%u not reached (%d)", host.toUtf8().constData(), port, r);
      if (m_data && !m_linkLost) m_data->OnWbMsgResult(r, 0);
      ScheduleReconnect();
      return;
    }
    if (m_conn) m_conn->Close();
    m_conn = conn;
    SendLogin();
  });
  return 0;
}

// On the worker.
bool CDocShare::WaitTicket() {
  return kzcs::WaitMediaTicket(m_login.room, m_login.userId, m_login.ticket, kTicketWait, [this] {
    std::lock_guard lock(m_workMu);
    return m_stop;
  });
}

// On the worker.
void CDocShare::SendLogin() {
  CFrameWriter w(C_DOC_LOGIN);
  w.U32(m_login.room).U32(m_login.account).Raw(m_login.ticket.data(), m_login.ticket.size());
  Send(w.Finish());
}

// On the worker: a refused ticket may be one the service has replaced (a
// session that ended without our connection noticing yet); it is fetched
// once more before the refusal counts.
bool CDocShare::RetryRefusedLogin() {
  if (m_login.refetched) return false;
  m_login.refetched = true;
  kzcs::RefuseMediaTicket(m_login.room, m_login.userId, m_login.ticket);
  if (!WaitTicket()) return false;
  LOG_INFO("document login: ticket refused, trying the fresh one");
  SendLogin();
  return true;
}

void CDocShare::Logout() {
  m_wantLink = false;
  {
    std::lock_guard lock(m_workMu);  // wakes a reconnect waiting out its pause
  }
  m_workCv.notify_all();
  Post([this] {
    if (m_conn) m_conn->Close();
    m_conn.reset();
  });
  std::lock_guard lock(m_mu);
  m_state = Snapshot();
  m_statesInFlight = 0;
  m_pageRequests.clear();
  Repaint();
}

void CDocShare::SetLanguage(int lang) {
  m_lang = lang;
}
void CDocShare::SetDataHandler(IJVDataHandleMsg* handler) {
  m_data = handler;
}
int CDocShare::IsConverting() {
  return m_converting ? 1 : 0;
}
int CDocShare::IsUploading() {
  return m_uploading ? 1 : 0;
}
int CDocShare::IsBusy() {
  std::lock_guard lock(m_workMu);
  return m_pending > 0 && m_uploading ? 1 : 0;
}
void CDocShare::CancelUpload() {
  m_cancel = true;
  m_uploadCv.notify_all();
}
int CDocShare::GetConvertState() {
  std::lock_guard lock(m_mu);
  if (!m_state.loggedIn) return -1;
  return m_converting ? 2 : 0;
}

void CDocShare::SetFollowLead(int follow, bool leader) {
  m_follow = follow != 0;
  m_leader = leader;
  DWORD shown = 0;
  {
    std::lock_guard lock(m_mu);
    // Taking up following shows what the presenter shows.
    if ((m_follow || m_leader) && m_state.sharedActive && m_state.sharedActive != m_state.active) {
      ShowView(m_state.sharedActive);
      if (m_state.views.count(m_state.sharedActive)) shown = m_state.sharedActive;
    }
    if (m_follow && m_state.views.count(m_state.active)) m_state.zoom = m_state.views[m_state.active].zoom;
    Repaint();
  }
  // The tab strip marks the document now shown.
  if (shown != 0 && m_data) m_data->OnDocNotify(4, static_cast<int>(shown), 0);
}

// ---------- IJVDocFileList ----------
void CDocShare::SetHandler(IFileListHandle* handler) {
  m_files = handler;
}

int CDocShare::UploadLocalConvert(const QString& path, const BYTE* folderId, int share) {
  if (m_uploading.exchange(true)) return 0;
  m_cancel = false;
  DocId folder = IdFrom32(folderId);
  Post([this, path, folder, share] { RunUpload(path, folder, 0, true, share != 0); });
  return 1;
}

int CDocShare::Upload(const BYTE* folderId, const QString& path, int kind, int share, int) {
  if (m_uploading.exchange(true)) return 0;
  m_cancel = false;
  DocId folder = IdFrom32(folderId);
  Post([this, path, folder, kind, share] { RunUpload(path, folder, kind == 4 ? 4 : 0, false, share != 0); });
  return 1;
}

void CDocShare::Message(int code, const QString& text, int stat) {
  if (m_data) m_data->OnDocMessage(code, text, stat);
}

// The last notice of an upload: whoever hears it may start the next one.
void CDocShare::Finish(int code, const QString& text, int stat) {
  m_converting = false;
  m_uploading = false;
  Message(code, text, stat);
}

// On the worker: converts when asked, then sends the file in chunks.
void CDocShare::RunUpload(QString path, DocId folder, int kind, bool localConvert, bool share) {
  // Every way out ends with Finish, which frees the component for the next upload.
  QTemporaryDir work;
  QString sendPath = path;
  const SourceKind sk = KindOf(path);
  if (!QFileInfo(path).isFile() || sk == SourceKind::Unknown) {
    Finish(7, GetLangText(8813), 0);
    return;
  }
  if (QFileInfo(path).size() > MAX_UPLOAD_BYTES) {
    Finish(7, GetLangText(8810), 0);
    return;
  }
  // A file that is not what its name says fails as a conversion, before
  // anything is converted or sent.
  if (!ContentMatchesName(path, path)) {
    LOG_WARN("document content does not match its kind");
    Finish(8, QString(), 8);
    return;
  }
  if (localConvert && sk != SourceKind::Pdf && sk != SourceKind::Image) {
    // Office files become a PDF here; the server only renders its pages.
    m_converting = true;
    Message(8, GetLangText(8819), 1);
    QString pdf;
    ConvertOptions opts = m_options;
    if (opts.profileDir.isEmpty() && !m_profile.Path().isEmpty())
      opts.profileDir = QDir(m_profile.Path()).filePath(QStringLiteral("office"));
    ConvertResult r = OfficeToPdf(path, work.path(), opts, &m_cancel, pdf, &m_office);
    m_converting = false;
    if (r == CONVERT_CANCELLED) {
      Finish(3, QString(), 1);
      return;
    }
    if (r != CONVERT_OK) {
      // The document list retries with server conversion.
      LOG_WARN("local conversion failed (%d)", static_cast<int>(r));
      Finish(4, QString(), static_cast<int>(r));
      return;
    }
    sendPath = pdf;
  }
  QFile f(sendPath);
  if (!f.open(QIODevice::ReadOnly) || f.size() <= 0) {
    Finish(7, GetLangText(8813), 0);
    return;
  }
  if (f.size() > MAX_UPLOAD_BYTES) {
    Finish(7, GetLangText(8810), 0);
    return;
  }
  QString name = QFileInfo(path).fileName();
  if (sendPath != path) name = QFileInfo(path).completeBaseName() + QStringLiteral(".pdf");
  const DWORD size = static_cast<DWORD>(f.size());
  m_uploadAnswer = -1;
  {
    CFrameWriter w(C_DOC_UPLOAD_BEGIN);
    WriteId(w, folder);
    w.U8(static_cast<BYTE>(kind)).U32(size).Str(Utf8(name), MAX_DOC_NAME).U8(share ? 1 : 0);
    Send(w.Finish());
  }
  {
    std::unique_lock lock(m_uploadMu);
    m_uploadCv.wait_for(lock, std::chrono::milliseconds(kUploadAnswerMs),
                        [this] { return m_uploadAnswer != -1 || m_cancel; });
  }
  if (m_uploadAnswer != DOC_OK) {
    if (m_cancel) {
      Finish(3, QString(), 1);
    } else {
      LOG_WARN("upload refused (0x%x)", static_cast<unsigned>(m_uploadAnswer.load()));
      const int text = m_uploadAnswer == DOC_ERR_TOO_LARGE ? LANG_ID(8810) : LANG_ID(8816);
      Finish(7, GetLangText(text), 0);
    }
    return;
  }
  const DWORD id = m_uploadId;
  Message(0, QStringLiteral("0%"), 0);
  QByteArray chunk;
  DWORD sent = 0;
  int lastPercent = 0;
  while (sent < size) {
    if (m_cancel) {
      CFrameWriter w(C_DOC_UPLOAD_CANCEL);
      w.U32(id);
      Send(w.Finish());
      Finish(3, QString(), 1);
      return;
    }
    chunk = f.read(UPLOAD_CHUNK);
    if (chunk.isEmpty()) break;
    CFrameWriter w(C_DOC_UPLOAD_DATA);
    w.U32(id).Blob(chunk.constData(), static_cast<WORD>(chunk.size()));
    Send(w.Finish());
    sent += static_cast<DWORD>(chunk.size());
    int percent = static_cast<int>(100.0 * sent / size);
    if (percent / 10 != lastPercent / 10) Message(1, QStringLiteral("%1%").arg(percent), 0);
    lastPercent = percent;
  }
  CFrameWriter w(C_DOC_UPLOAD_END);
  w.U32(id);
  Send(w.Finish());
  Finish(2, QString(), 0);
}

int CDocShare::Rename(const BYTE* id, const QString& name) {
  if (!id || name.isEmpty()) return 0;
  CFrameWriter w(C_DOC_RENAME);
  WriteId(w, IdFrom32(id));
  w.Str(Utf8(name.left(255)), MAX_DOC_NAME);
  Send(w.Finish());
  return 1;
}
int CDocShare::Delete(const BYTE* id) {
  if (!id) return 0;
  CFrameWriter w(C_DOC_DELETE);
  WriteId(w, IdFrom32(id));
  Send(w.Finish());
  return 1;
}
int CDocShare::Move(const BYTE* id, const BYTE* newParent) {
  if (!id) return 0;
  CFrameWriter w(C_DOC_MOVE);
  WriteId(w, IdFrom32(id));
  WriteId(w, IdFrom32(newParent));
  Send(w.Finish());
  return 1;
}
int CDocShare::NewFolder(const BYTE* parent, const QString& name) {
  if (name.isEmpty()) return 0;
  CFrameWriter w(C_DOC_NEWFOLDER);
  WriteId(w, IdFrom32(parent));
  w.Str(Utf8(name.left(255)), MAX_DOC_NAME);
  Send(w.Finish());
  return 1;
}
int CDocShare::Open(const ST_DOC_OPEN_INFO* info, int previewOnly) {
  if (!info) return 0;
  CFrameWriter w(C_DOC_OPEN);
  WriteId(w, FromWide32(info->wId));
  w.U8(previewOnly ? 1 : 0);
  Send(w.Finish());
  return 1;
}
int CDocShare::FetchPage(const BYTE* id, int page) {
  if (!id || page < 1 || page > MAX_PAGES) return 0;
  std::lock_guard lock(m_mu);
  RequestPage(IdFrom32(id), static_cast<WORD>(page));
  return 1;
}
void CDocShare::ReloadList() {
  Send(CFrameWriter(C_DOC_LIST).Finish());
}
int CDocShare::GetWhiteboardCount() {
  std::lock_guard lock(m_mu);
  int boards = 0;
  for (const auto& [id, view] : m_state.views)
    if (!view.preview && IsZero(view.doc)) ++boards;
  return boards;
}
int CDocShare::NewWhiteboard() {
  CFrameWriter w(C_DOC_WHITEBOARD);
  w.Str(Utf8(GetLangText(8837)), MAX_DOC_NAME);
  Send(w.Finish());
  return 1;
}
void CDocShare::CloseView(DWORD viewId) {
  CFrameWriter w(C_DOC_CLOSE);
  w.U32(viewId);
  Send(w.Finish());
}
void CDocShare::SetActiveView(DWORD viewId) {
  {
    std::lock_guard lock(m_mu);
    if (!m_state.views.count(viewId)) return;
    ShowView(viewId);
    Repaint();
  }
  if (m_leader) {
    CFrameWriter w(C_DOC_ACTIVE);
    w.U32(viewId);
    Send(w.Finish());
  }
}
DWORD CDocShare::GetActiveView() {
  std::lock_guard lock(m_mu);
  return m_state.active;
}
DWORD CDocShare::GetViewOfDoc(const BYTE* id) {
  if (!id) return 0;
  DocId doc = IdFrom32(id);
  std::lock_guard lock(m_mu);
  for (auto& [vid, v] : m_state.views)
    if (v.doc == doc && !v.preview) return vid;
  return 0;
}
bool CDocShare::HasOffice() {
  return !FindOffice(m_options).isEmpty();
}
void CDocShare::GetConvertCaps(BYTE* word, BYTE* excel, BYTE* presentation) {
  BYTE w = 0, e = 0, p = 0;
  ConvertCaps(m_options, w, e, p);
  if (word) *word = w;
  if (excel) *excel = e;
  if (presentation) *presentation = p;
}

// ---------- model ----------
Snapshot CDocShare::State() const {
  std::lock_guard lock(m_mu);
  return m_state;
}
void CDocShare::SetPageFolder(const QString& folder) {
  std::lock_guard lock(m_mu);
  m_pageFolder = folder;
}

QString CDocShare::PageFileName(const DocId& doc, int page) {
  GUID g;
  std::memcpy(&g, doc.data(), sizeof g);
  char16_t text[GUID_STRING_LENGTH + 1] = {};
  GuidToString(g, text);
  return QString::fromUtf16(text) + QStringLiteral("_%1.png").arg(page);
}

QImage CDocShare::PageImage(const DocId& doc, WORD page) const {
  std::lock_guard lock(m_mu);
  auto it = m_pages.find({doc, page});
  return it == m_pages.end() ? QImage() : it->second;
}
void CDocShare::SetConvertOptions(const ConvertOptions& options) {
  m_options = options;
}
void CDocShare::SetLocalZoom(BYTE level) {
  std::lock_guard lock(m_mu);
  m_state.zoom = std::min<BYTE>(level, 6);
  Repaint();
}
BYTE CDocShare::LocalZoom() const {
  std::lock_guard lock(m_mu);
  return m_state.zoom;
}

bool CDocShare::Shown(ViewState& out, QImage& page, Annotation& laser, qint64* laserMs) const {
  std::lock_guard lock(m_mu);
  auto it = m_state.views.find(m_state.active);
  if (it == m_state.views.end()) return false;
  out = it->second;
  laser = m_state.laser;
  if (laserMs) *laserMs = m_state.laserMs;
  if (IsZero(out.doc)) {
    page = QImage();
  } else {
    auto pi = m_pages.find({out.doc, out.page});
    page = pi == m_pages.end() ? QImage() : pi->second;
  }
  return true;
}

void CDocShare::SendAnnot(Annotation a) {
  {
    std::lock_guard lock(m_mu);
    auto it = m_state.views.find(m_state.active);
    if (it == m_state.views.end() || it->second.preview) return;
    a.view = it->first;
    a.page = it->second.page;
  }
  CFrameWriter w(C_DOC_ANNOT);
  WriteAnnot(w, a);
  Send(w.Finish());
}

void CDocShare::SendState(int page, int zoom) {
  DWORD view = 0;
  WORD p = 1;
  BYTE z = 0;
  {
    std::lock_guard lock(m_mu);
    auto it = m_state.views.find(m_state.active);
    if (it == m_state.views.end() || it->second.preview) return;
    view = it->first;
    p = page < 0 ? it->second.page : static_cast<WORD>(page);
    z = zoom < 0 ? it->second.zoom : static_cast<BYTE>(zoom);
    if (p < 1 || p > it->second.pages) return;
    // The presenter's own view moves at once; the service's echo confirms it.
    const bool pageChanged = it->second.page != p;
    it->second.page = p;
    it->second.zoom = z;
    if (!IsZero(it->second.doc)) RequestPage(it->second.doc, p);
    if (pageChanged && m_data) m_data->OnDocNotify(1, 0, p);
    Repaint();
    ++m_statesInFlight;
  }
  CFrameWriter w(C_DOC_STATE);
  w.U32(view).U16(p).U8(z);
  Send(w.Finish());
}

void CDocShare::ShowView(DWORD view) {
  m_state.active = view;
  auto it = m_state.views.find(view);
  if (it == m_state.views.end()) return;
  if (!IsZero(it->second.doc)) RequestPage(it->second.doc, it->second.page);
  if (m_follow || m_leader) m_state.zoom = it->second.zoom;
  if (m_data) {
    m_data->OnDocNotify(2, it->second.pages, it->second.page);
    m_data->OnToolBoxState(m_state.zoom);
  }
}

void CDocShare::RequestPage(const DocId& doc, WORD page) {
  if (IsZero(doc) || m_pages.count({doc, page}) || !m_pageRequests.insert({doc, page}).second) return;
  CFrameWriter w(C_DOC_PAGE);
  WriteId(w, doc);
  w.U16(page);
  Send(w.Finish());
}

void CDocShare::Repaint() {
  if (CDocView* v = m_view.data())
    QMetaObject::invokeMethod(
        v, [v] { v->ShownChanged(); }, Qt::QueuedConnection);
}

void CDocShare::OnClosed(std::uint64_t gen) {
  if (gen != m_connGen) return;  // a connection already replaced
  LOG_WARN("document server connection ended");
  {
    std::lock_guard lock(m_mu);
    m_state.loggedIn = false;
    m_statesInFlight = 0;
    m_pageRequests.clear();  // their answers are lost with the connection
  }
  m_rereadList = false;
  if (!m_wantLink) return;
  if (!m_linkLost.exchange(true) && m_data) m_data->OnWbMsgResult(DOC_LINK_LOST, 0);
  ScheduleReconnect();
}

// Waits on the worker, each time twice as long up to a limit, then logs in
// again with what the last login gave.
void CDocShare::ScheduleReconnect() {
  if (!m_wantLink) return;
  const int waitMs = m_retryMs = std::clamp(m_retryMs * 2, kReconnectFirstMs, kReconnectMaxMs);
  Post([this, waitMs] {
    {
      std::unique_lock lock(m_workMu);
      if (m_workCv.wait_for(lock, std::chrono::milliseconds(waitMs),
                            [this] { return m_stop || !m_wantLink; }))
        return;
    }
    ST_DOC_LOGIN login;
    std::u16string host;
    {
      std::lock_guard lock(m_linkMu);
      login = m_saved.login;
      host = m_saved.host;
    }
    login.pszAddrA = host.empty() ? nullptr : host.c_str();
    LOG_INFO("document server: connecting again after %d ms", waitMs);
    Login(&login);
  });
}

// Views closed while the connection was down: no closing notice reached us.
void CDocShare::DropViewsNotIn(const std::set<DWORD>& open) {
  std::vector<DWORD> gone;
  bool shownGone = false;
  DWORD next = 0;
  {
    std::lock_guard lock(m_mu);
    for (auto it = m_state.views.begin(); it != m_state.views.end();) {
      // The preview is this client's own and not the room's.
      if (it->first == kPreviewView || open.count(it->first)) {
        ++it;
        continue;
      }
      gone.push_back(it->first);
      if (m_state.active == it->first) shownGone = true;
      if (m_state.sharedActive == it->first) m_state.sharedActive = 0;
      it = m_state.views.erase(it);
    }
    if (shownGone) next = m_state.active = NextShown();
    if (!gone.empty()) Repaint();
  }
  for (DWORD id : gone) {
    LOG_INFO("document view %u was closed while the connection was down", static_cast<unsigned>(id));
    if (m_files) m_files->OnRemoveDocView(static_cast<int>(id), 0);
  }
  ShowInstead(next);
}

// The presenter's view while it is open, else the newest view left (the one
// the service makes the room's active view when the active one closes).
DWORD CDocShare::NextShown() const {
  if (m_state.sharedActive && m_state.views.count(m_state.sharedActive)) return m_state.sharedActive;
  for (auto it = m_state.views.rbegin(); it != m_state.views.rend(); ++it)
    if (!it->second.preview) return it->first;
  return 0;
}

// After the closed view's tab went: the view shown in its place tells its
// pages (the page bar counts them), and the tab strip of a participant, who
// takes the component's choice, marks it. The presenter's strip makes its
// own choice and tells it.
void CDocShare::ShowInstead(DWORD view) {
  if (view == 0) return;
  {
    std::lock_guard lock(m_mu);
    if (m_state.active != view || !m_state.views.count(view)) return;
    ShowView(view);
    Repaint();
  }
  if (!m_leader && m_data) m_data->OnDocNotify(4, static_cast<int>(view), 0);
}

// On the network thread.
void CDocShare::OnFrame(WORD type, const BYTE* body, std::size_t size) {
  CFrameReader r(body, size);
  switch (type) {
    case S_DOC_LOGIN: {
      int result = r.I32();
      r.U8();
      // After a successful login: the ids of the views open in the room.
      std::optional<std::set<DWORD>> open;
      if (result == DOC_OK && !r.Done()) {
        open.emplace();
        for (WORD n = r.U16(); n > 0; --n) open->insert(r.U32());
      }
      if (!r.Done()) break;
      if (result == DOC_ERR_DENIED) {
        Post([this, result] {
          if (RetryRefusedLogin()) return;
          LOG_WARN("document login refused: 0x%x", static_cast<unsigned>(result));
          ScheduleReconnect();
          if (m_data) m_data->OnWbMsgResult(result, 0);
        });
        return;
      }
      {
        std::lock_guard lock(m_mu);
        m_state.loggedIn = result == DOC_OK;
      }
      if (result != DOC_OK) {
        // Refused for now (the conference login's ticket or the room entry
        // may not have reached the service yet): asked again after a pause.
        LOG_WARN("document login refused: 0x%x", static_cast<unsigned>(result));
        ScheduleReconnect();
      }
      if (m_data) m_data->OnWbMsgResult(result, 0);
      if (open) DropViewsNotIn(*open);
      // Type 6 (ours): logged in; kind = the number of views open in the room
      // (none after a server that lost them).
      if (open && m_data) m_data->OnDocNotify(6, static_cast<int>(open->size()), 0);
      if (result == DOC_OK) {
        m_retryMs = 0;
        if (m_linkLost.exchange(false) && m_data) m_data->OnWbMsgResult(DOC_LINK_BACK, 0);
        // Logged in again (the server may have come back without the files it
        // had): the network disk is read anew, not left showing the old list.
        if (m_loggedInBefore.exchange(true) && m_files) {
          LOG_INFO("document server: the network disk list is read again");
          m_rereadList = true;
          ReloadList();
        }
      }
      return;
    }
    case S_DOC_UPLOAD: {
      DWORD id = r.U32();
      int result = r.I32();
      if (!r.Done()) break;
      m_uploadId = id;
      {
        std::lock_guard lock(m_uploadMu);
        m_uploadAnswer = result;
      }
      m_uploadCv.notify_all();
      return;
    }
    case S_DOC_NOTIFY: {
      int code = r.I32();
      int stat = r.I32();
      std::string text = r.Str(255);
      if (!r.Done()) break;
      if (code == 8 && stat == 1) m_converting = true;
      if (code == 8 && stat >= 4) m_converting = false;
      // The service's own words are for its log; the progress line shows ours.
      const bool progress = code == 8 && stat >= 1 && stat < 4;
      Message(code, progress ? GetLangText(8819) : FromUtf8(text), stat);
      return;
    }
    case S_DOC_READY: {
      DocId id = ReadId(r);
      if (!r.Done()) break;
      char16_t wide[16];
      ToWide32(id, wide);
      if (m_data) m_data->OnDocReady(wide);
      return;
    }
    case S_DOC_LIST: {
      DWORD n = r.U32();
      const BYTE* p = r.Take(n);
      if (!r.Done()) break;
      // The answers come in the order of the requests: the first list after a
      // re-login's request is that re-read.
      if (m_rereadList.exchange(false)) {
        if (m_files) m_files->OnFileListReread(n ? p : nullptr, static_cast<int>(n));
      } else if (m_files) {
        m_files->OnFileList(n ? p : nullptr, static_cast<int>(n));
      }
      return;
    }
    case S_DOC_ITEM: {
      BYTE op = r.U8();
      DocId oldParent = ReadId(r);
      std::vector<ListRecord> recs;
      const std::size_t left = r.Left();
      const BYTE* p = r.Take(left);
      if (!r.ok() || !ParseListBlob(p, left, recs) || recs.size() != 1) break;
      const ListRecord& rec = recs[0];
      char16_t id[16], parent[16], old[16];
      ToWide32(rec.id, id);
      ToWide32(rec.parent, parent);
      ToWide32(oldParent, old);
      if (op == 2) {
        std::lock_guard lock(m_mu);
        for (auto it = m_pages.begin(); it != m_pages.end();)
          it = it->first.first == rec.id ? m_pages.erase(it) : std::next(it);
      }
      if (!m_files) return;
      auto* idb = reinterpret_cast<const BYTE*>(id);
      switch (op) {
        case 1:
          m_files->OnFileAdded(idb, 0, rec.kind, reinterpret_cast<const BYTE*>(parent), rec.flag, rec.pages,
                               0, 0, FromUtf8(rec.name), QString(), static_cast<int>(rec.owner));
          // A document uploaded to be shared waits for the list that names it.
          if (rec.flag != 0) ReloadList();
          break;
        case 2:
          m_files->OnFileDeleted(idb);
          break;
        case 3:
          m_files->OnFileRenamed(idb, FromUtf8(rec.name));
          break;
        case 4:
          m_files->OnFileMoved(idb, reinterpret_cast<const BYTE*>(old),
                               reinterpret_cast<const BYTE*>(parent));
          break;
        case 6:
          m_files->OnFileStatus(idb, rec.pages);
          break;
        default:
          break;
      }
      return;
    }
    case S_DOC_RESULT: {
      WORD request = r.U16();
      int result = r.I32();
      if (!r.Done()) break;
      if (result != DOC_OK) LOG_INFO("document request 0x%x refused: 0x%x", request, result);
      // A refused disk or view command is told to the user (stat 2: no upload ends with it).
      if (result != DOC_OK && m_data) {
        const bool disk = request >= C_DOC_RENAME && request <= C_DOC_NEWFOLDER;
        const bool view = request == C_DOC_OPEN || request == C_DOC_WHITEBOARD || request == C_DOC_CLOSE;
        // Strokes refused because the room keeps no more: told once, not for
        // each stroke drawn after it, until a stroke is erased or a page cleared.
        const bool strokes = request == C_DOC_ANNOT && result == DOC_ERR_TOO_LARGE && !m_strokesRefusedTold;
        if (strokes) m_strokesRefusedTold = true;
        if (disk || view || strokes) {
          int text = result != DOC_ERR_DENIED ? LANG_ID(8831) : disk ? LANG_ID(8828) : LANG_ID(8834);
          // A document the server no longer has: said so, and the disk list
          // that still names it is read again.
          if (request == C_DOC_OPEN && result == DOC_ERR_NOT_FOUND) {
            text = LANG_ID(8852);
            if (m_files) ReloadList();
          }
          m_data->OnDocMessage(7, GetLangText(text), 2);
        }
      }
      if (request == C_DOC_STATE && result != DOC_OK) {
        std::lock_guard lock(m_mu);
        if (m_statesInFlight > 0) --m_statesInFlight;  // no echo will come
      }
      return;
    }
    case S_DOC_VIEW: {
      ViewState v;
      v.id = r.U32();
      v.doc = ReadId(r);
      v.pages = r.U16();
      v.preview = r.U8() != 0;
      v.name = r.Str(MAX_DOC_NAME);
      if (!r.Done() || v.pages == 0 || v.pages > MAX_PAGES) break;
      bool added = false;
      bool show = false;
      int boards = 0;  // whiteboards open with this one
      {
        std::lock_guard lock(m_mu);
        if (v.preview) {
          // A preview is this client's alone and takes the reserved id. The
          // network disk shows its pages in its own pane: the document view
          // keeps what it shows (the presenter's open document or whiteboard).
          v.id = kPreviewView;
          m_state.views[v.id] = v;
        } else {
          added = !m_state.views.count(v.id);
          m_state.views[v.id] = v;
          show = !m_state.active;
          if (show) m_state.active = v.id;
          for (const auto& [id, view] : m_state.views)
            if (!view.preview && IsZero(view.doc)) ++boards;
        }
        Repaint();
      }
      // A whiteboard has no document behind it: each client names it in its
      // own language, whoever made it, and numbers the second one on.
      QString caption = FromUtf8(v.name);
      if (IsZero(v.doc)) {
        caption = GetLangText(8837);
        if (boards > 1) caption += QString::number(boards);
      }
      if (added && m_files) m_files->OnAddDocView(caption, static_cast<int>(v.id));
      // The view's page count is told after its tab: the windows take a count
      // only for a view that is open there.
      if (show) {
        std::lock_guard lock(m_mu);
        if (m_state.active == v.id) ShowView(v.id);
        Repaint();
      }
      return;
    }
    case S_DOC_VIEW_CLOSED: {
      DWORD id = r.U32();
      if (!r.Done()) break;
      bool removed = false;
      DWORD next = 0;
      {
        std::lock_guard lock(m_mu);
        removed = m_state.views.erase(id) > 0;
        if (m_state.sharedActive == id) m_state.sharedActive = 0;
        if (m_state.active == id) next = m_state.active = NextShown();
        Repaint();
      }
      if (removed && m_files) m_files->OnRemoveDocView(static_cast<int>(id), 0);
      ShowInstead(next);
      return;
    }
    case S_DOC_ACTIVE: {
      DWORD id = r.U32();
      if (!r.Done()) break;
      bool show = false;
      {
        std::lock_guard lock(m_mu);
        m_state.sharedActive = id;
        // Followers and the presenter show what the presenter shows; the
        // others keep their own choice unless they show nothing.
        show = id && m_state.views.count(id) &&
               (m_follow || m_leader || !m_state.active || !m_state.views.count(m_state.active));
        if (show) ShowView(id);
        Repaint();
      }
      if (show && m_data) m_data->OnDocNotify(4, static_cast<int>(id), 0);
      return;
    }
    case S_DOC_STATE: {
      DWORD id = r.U32();
      WORD page = r.U16();
      BYTE zoom = r.U8();
      if (!r.Done()) break;
      std::lock_guard lock(m_mu);
      if (m_statesInFlight > 0 && --m_statesInFlight > 0) return;
      auto it = m_state.views.find(id);
      if (it == m_state.views.end() || page < 1 || page > it->second.pages || zoom > 6) return;
      const bool pageChanged = it->second.page != page;
      it->second.page = page;
      it->second.zoom = zoom;
      if (id == m_state.active) {
        if (!IsZero(it->second.doc)) RequestPage(it->second.doc, page);
        if (m_follow || m_leader) {
          if (m_state.zoom != zoom && m_data) m_data->OnToolBoxState(zoom);
          m_state.zoom = zoom;
        }
        if (pageChanged && m_data) m_data->OnDocNotify(1, 0, page);
      }
      Repaint();
      return;
    }
    case S_DOC_ANNOT: {
      Annotation a;
      a.author = r.U16();
      WORD author = a.author;
      if (!ReadAnnot(r, a) || !r.Done()) break;
      a.author = author;
      if (a.op != ANNOT_ADD) m_strokesRefusedTold = false;
      std::lock_guard lock(m_mu);
      auto it = m_state.views.find(a.view);
      if (it == m_state.views.end()) return;
      auto& list = it->second.annots[a.page];
      if (a.op == ANNOT_ADD && a.tool == 0) {
        m_state.laser = a;
        m_state.laserMs = QDateTime::currentMSecsSinceEpoch();
        // The pointer fades without further frames.
        if (CDocView* v = m_view.data())
          QMetaObject::invokeMethod(
              v, [v] { QTimer::singleShot(3100, v, [v] { v->update(); }); }, Qt::QueuedConnection);
      } else if (a.op == ANNOT_ADD) {
        LOG_DEBUG("annotation %u (tool %u) by user %u on view %u page %u, %u bytes of text", a.id, a.tool,
                  a.author, a.view, a.page, static_cast<unsigned>(a.text.size()));
        list.push_back(a);
      } else if (a.op == ANNOT_ERASE)
        list.erase(
            std::remove_if(list.begin(), list.end(), [&](const Annotation& x) { return x.id == a.id; }),
            list.end());
      else
        list.clear();
      Repaint();
      return;
    }
    case S_DOC_PAGE: {
      DocId id = ReadId(r);
      WORD page = r.U16();
      int result = r.I32();
      DWORD total = r.U32();
      DWORD offset = r.U32();
      DWORD n = r.U32();
      const BYTE* piece = r.Take(n);
      if (!r.Done()) break;
      // A page arrives in pieces, in order; a piece that does not continue
      // the one before starts over (or is dropped).
      QByteArray& buf = m_pageParts[{id, page}];
      if (offset == 0) buf.clear();
      if (total > MAX_PAGE_BYTES || offset != static_cast<DWORD>(buf.size()) || n > total - offset) {
        m_pageParts.erase({id, page});
        break;
      }
      buf.append(reinterpret_cast<const char*>(piece), static_cast<qsizetype>(n));
      if (static_cast<DWORD>(buf.size()) < total) return;
      const QByteArray whole = std::move(buf);
      m_pageParts.erase({id, page});
      const BYTE* p = reinterpret_cast<const BYTE*>(whole.constData());
      n = total;
      QImage img;
      if (result == DOC_OK) img.loadFromData(p, static_cast<int>(n), "PNG");
      std::lock_guard lock(m_mu);
      m_pageRequests.erase({id, page});
      if (!img.isNull()) {
        m_pages[{id, page}] = img.convertToFormat(QImage::Format_RGB32);
        if (!m_pageFolder.isEmpty()) {
          // Written on the worker, under a temporary name first, so that a
          // reader never sees half a file.
          QByteArray bytes(reinterpret_cast<const char*>(p), static_cast<qsizetype>(n));
          const QString path = QDir(m_pageFolder).filePath(PageFileName(id, page));
          Post([bytes, path] {
            QDir().mkpath(QFileInfo(path).absolutePath());
            QFile f(path + QStringLiteral(".part"));
            if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) return;
            f.close();
            QFile::remove(path);
            QFile::rename(path + QStringLiteral(".part"), path);
          });
        }
      }
      Repaint();
      return;
    }
    default:
      LOG_DEBUG("document frame 0x%x ignored", type);
      return;
  }
  LOG_WARN("malformed document frame 0x%x dropped", type);
}

}  // namespace kzdoc

IJVDocShare* JVDocShare_Create(QWidget* docWindow, int lang) {
  return new kzdoc::CDocShare(docWindow, lang);
}

void JVDocShare_Release(IJVDocShare* share) {
  delete static_cast<kzdoc::CDocShare*>(share);
}
