/*
 * Shows a tree of shared documents and folders and turns mouse and key input into requests to the
 * document service. Notices from the service arrive in the On... callbacks, which copy their
 * arguments and queue a call to the GUI thread, where the model is changed. Commands go the other
 * way: a click sets the selection, the command checks rights and calls m_api, and the rows mostly
 * change when the matching notice comes back. Selection, hover, cut, preview and edit state are
 * raw node pointers into the model, so nodes must leave it through the remove hook that clears
 * them. Basic timers put off scroll clamping, the name editor and the tip until the current event
 * is done.
 */
#include "docs/FileListTree.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <cstring>

#include "Common/AppInfo.h"
#include "Common/ConfigManger.h"
#include "Common/Fonts.h"
#include "Common/LangText.h"
#include "Common/SkinStyle.h"
#include "Common/Utility.h"
#include "components/ComponentHandlers.h"
#include "docs/DlgTreeEditStand.h"
#include "docs/DocAsk.h"
#include "docs/DocHost.h"
#include "docs/DocViewTabs.h"
#include "docs/XDocManager.h"
#include "platform/core/Log.h"
#include "platform/widgets/WndBase.h"
#include "ui/DlgPopSwitch.h"
#include "ui/SkinScrollBar.h"

using namespace kzdocs;
using kzdoc::FromWide32;

namespace {
int S(double v) {
  return ScalePx(v);
}
// Cuts names to 255 UTF-16 units, the same limit FillOpenInfo and the rename calls use.
QString Wide(const QString& s) {
  return s.left(255);
}
const QColor kText(51, 51, 51), kAction(254, 92, 112), kRename(0, 0, 0), kMuted(137, 137, 137);
// A document id as the file-list interface takes it: 16 UTF-16 units.
struct WideId {
  explicit WideId(const DocId& id) { kzdoc::ToWide32(id, units); }
  // The pointer leads into this object, so it is good only while the WideId lives. A temporary in
  // an argument list lasts until the called function returns.
  const BYTE* Bytes() const { return reinterpret_cast<const BYTE*>(units); }
  char16_t units[16];
};
}  // namespace

// m_gui has no other task than to be the target of queued calls: they run in the thread that made
// it and die with it.
CFileListTree::CFileListTree(QWidget* parent) : QWidget(parent), m_gui(new QObject) {
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  m_model.Root()->rec.szName = GetLangText(922);
  // Each node the model drops passes through Forget, so that no member keeps pointing at it.
  m_model.SetRemoveHook([this](FileNode* n) { Forget(n); });
  // Without a data folder m_pageFolder stays empty, and GetPreviewImagePath then answers with an
  // empty path.
  if (!g_ConfigManger.GetDataSaveDir().isEmpty())
    m_pageFolder = QDir(g_ConfigManger.GetDataSaveDir()).filePath(QStringLiteral("DocTemp"));
  m_t111.start(100, this);
}

CFileListTree::~CFileListTree() {
  // Goes first: deleting the target discards the calls still queued on it, whose lambdas hold
  // this.
  delete m_gui;
  // The model outlives this body, so its own clean-up must not call back into a half-destroyed
  // tree.
  m_model.SetRemoveHook({});
  // The tip was made with the parent widget as its parent, so it would not go with this widget by
  // itself.
  if (m_tip) delete m_tip.data();
}

template <class F>
void CFileListTree::PostToGui(F&& f) {
  // Queued even when the caller is already on the GUI thread, so notices are applied in the order
  // they were posted and not in the middle of another handler.
  QMetaObject::invokeMethod(m_gui, std::forward<F>(f), Qt::QueuedConnection);
}

// ---------------------------------------------------------------------------
// Component callbacks: copy what is given, apply it on the GUI thread.
// ---------------------------------------------------------------------------

void CFileListTree::OnFileDeleted(const BYTE* id) {
  // Without an id there is no document to act on, and the listener gets a result code straight on
  // the calling thread. The codes are 1 for added, 2 deleted, 3 renamed, 4 moved and 5 for a list
  // without data.
  if (id == nullptr) {
    if (m_result) m_result->OnFileListResult(2, 0);
    return;
  }
  // Taken out of the caller's buffer now, because the lambda runs after this callback has
  // returned.
  const DocId d = FromWide32(id);
  PostToGui([this, d] { RemoveItemById(d); });
}

void CFileListTree::OnFileRenamed(const BYTE* id, const QString& name) {
  // Both must be missing for a result report. A null name differs from an empty one here, and a
  // name without an id is dropped below.
  if (id == nullptr && name.isNull()) {
    if (m_result) m_result->OnFileListResult(3, 0);
    return;
  }
  if (id == nullptr) return;
  const DocId d = FromWide32(id);
  const QString n = Wide(name);
  PostToGui([this, d, n] { RenameItemById(d, n); });
}

void CFileListTree::OnFileMoved(const BYTE* id, const BYTE* oldParent, const BYTE* newParent) {
  if (id == nullptr && oldParent == nullptr && newParent == nullptr) {
    if (m_result) m_result->OnFileListResult(4, 0);
    return;
  }
  // The old parent counts only in the test above; the model finds the node by its id.
  if (id == nullptr) return;
  const DocId d = FromWide32(id);
  // A null new parent becomes the default id, the same value CreateFolder passes for the top
  // level.
  const DocId to = newParent ? FromWide32(newParent) : DocId{};
  PostToGui([this, d, to] { MoveItemById(d, to); });
}

void CFileListTree::OnFileList(const BYTE* data, int length) {
  std::vector<BYTE> blob;
  const bool has = data != nullptr && length > 0;
  if (has) blob.assign(data, data + length);
  PostToGui([this, blob = std::move(blob), has] { LoadList(blob, has); });
}

void CFileListTree::OnFileListReread(const BYTE* data, int length) {
  std::vector<BYTE> blob;
  const bool has = data != nullptr && length > 0;
  if (has) blob.assign(data, data + length);
  // Takes the same path as OnFileList, but the true argument keeps an empty answer from being
  // reported as result 5.
  PostToGui([this, blob = std::move(blob), has] { LoadList(blob, has, true); });
}

void CFileListTree::OnFileAdded(const BYTE* id, int nDocAttr, BYTE kind, const BYTE* parent, BYTE byDocFlag,
                                WORD pageCount, int attr1, int attr2, const QString& name, const QString& extra,
                                int owner) {
  // The report needs all these arguments blank. A null id with, say, a page count of 3 is neither
  // a report nor an item and is dropped by the next test.
  if (id == nullptr && pageCount == 0 && nDocAttr == 0 && parent == nullptr && extra.isEmpty()) {
    if (m_result) m_result->OnFileListResult(1, 0);
    return;
  }
  if (id == nullptr) return;
  ST_DOC_FILE_ITEM item;
  item.wId = FromWide32(id);
  item.nDocAttr = nDocAttr;
  item.byKind = kind;
  // With no parent given, wParentId keeps the value a new item starts with.
  if (parent) item.wParentId = FromWide32(parent);
  item.byDocFlag = byDocFlag;
  item.wPageCount = pageCount;
  item.wDocAttr1 = static_cast<WORD>(attr1);
  item.wDocAttr2 = static_cast<WORD>(attr2);
  item.szName = Wide(name);
  item.szExtra = Wide(extra);
  item.nOwnerID = owner;
  PostToGui([this, item] { ApplyAdded(item); });
}

void CFileListTree::OnFileStatus(const BYTE* id, WORD pageCount) {
  if (id == nullptr) return;
  const DocId d = FromWide32(id);
  PostToGui([this, d, pageCount] { SetStatus(d, pageCount); });
}

// The tab effects keep their order with the other notices (one queue).
void CFileListTree::OnAddDocView(const QString& name, int viewId) {
  PostToGui([name, viewId] { AddDocView(name, viewId); });
}
void CFileListTree::OnRemoveDocView(int viewId, BYTE keepActive) {
  PostToGui([viewId, keepActive] { RemoveDocView(viewId, keepActive != 0); });
}

// ---------------------------------------------------------------------------
// Applying notices
// ---------------------------------------------------------------------------

void CFileListTree::ApplyAdded(const ST_DOC_FILE_ITEM& item) {
  if (item.byDocFlag != 0) {
    // A document uploaded to be shared: it waits for the list that names it.
    PendingShare() = item;
    PendingShare().wDocAttr3 = 0;
    // Stays set until LoadList meets a record with the same id, copies its page count and clears
    // it. Another shared document arriving before that replaces this one.
    PendingShareFlag() = true;
  } else {
    m_model.Insert(item);
    LOG_DEBUG("network disk item added (%d rows)", static_cast<int>(m_model.VisibleRows().size()));
  }
  // The root is opened so that an item added at the top level is visible at once.
  m_model.Root()->expanded = true;
  // Restarting a running timer replaces it, so a burst of notices ends in one pass that clamps the
  // scroll position and updates the bar.
  m_t111.start(100, this);
  update();
}

void CFileListTree::RemoveItemById(const DocId& id) {
  // The default id names no single document, so it is not looked up.
  FileNode* node = kzdoc::IsZero(id) ? nullptr : m_model.Find(id);
  if (node == nullptr) return;
  // The service closes the deleted document's views for the room; a close
  // from here would come back refused.
  const FileNode* previewed = m_preview;
  // Removal runs the hook, and Forget clears m_preview if its node was among those removed.
  // Comparing the pointer before and after thus also catches a preview deep inside a removed
  // folder.
  m_model.Remove(node);
  // The preview of a deleted document (or of one in a deleted folder) goes with it.
  if (previewed != nullptr && m_preview == nullptr && m_owner != nullptr) m_owner->PreviewGone();
  m_t111.start(100, this);
  update();
}

void CFileListTree::RenameItemById(const DocId& id, const QString& name) {
  m_model.Rename(id, name);
  update();
}

void CFileListTree::MoveItemById(const DocId& id, const DocId& newParent) {
  m_model.Move(id, newParent);
  // Moving into or out of a collapsed folder changes the number of visible rows, so the scroll
  // range is worked out again.
  m_t111.start(100, this);
  update();
}

void CFileListTree::LoadList(const std::vector<BYTE>& blob, bool hasData, bool reread) {
  if (!hasData) {
    LOG_INFO("network disk list read%s: empty", reread ? " again after a login" : "");
    // Asked before the rows are cleared, while m_preview still tells whether a preview was open.
    if (m_preview != nullptr && m_owner != nullptr) m_owner->PreviewGone();
    m_model.Clear();
    // Nobody asked for the list read again after a re-login: its being empty
    // (a restarted server) tells the user nothing he did.
    if (m_result && !reread) m_result->OnFileListResult(5, 0);
    update();
    return;
  }
  // Until the list window is first shown its first show asks again.
  if (m_owner != nullptr && m_owner->NeverShown()) return;
  LOG_DEBUG("[%s:%d] <开始处理网盘文件列表数据>", "FileListTree", __LINE__);
  // Remembered now, because rebuilding the rows can clear m_preview through the hook.
  const bool previewing = m_preview != nullptr;
  m_model.LoadBlob(blob.data(), blob.size(), [](const ST_DOC_FILE_ITEM& rec) {
    // Gives the parked shared document the page count from the list. Clearing the flag makes this
    // happen for the first match only.
    if (PendingShareFlag() && rec.wId == PendingShare().wId) {
      PendingShare().wPageCount = rec.wPageCount;
      PendingShareFlag() = false;
    }
  });
  LOG_DEBUG("[%s:%d] <结束处理网盘文件列表数据>", "FileListTree", __LINE__);
  LOG_INFO("network disk list read: %d rows", static_cast<int>(m_model.VisibleRows().size()));
  // The rows are made anew: the preview of the old row goes with it.
  if (previewing && m_owner != nullptr) m_owner->PreviewGone();
  m_t111.start(100, this);
  update();
}

void CFileListTree::SetStatus(const DocId& id, WORD pages) {
  // An unknown id is ignored. No repaint is asked for, since the page count is not drawn in the
  // rows.
  if (FileNode* n = m_model.Find(id)) n->rec.wPageCount = pages;
}

// Runs from the model's remove hook for a node about to go. Any new member that holds a FileNode
// pointer has to be cleared here too, or it will dangle after a delete or a reload.
void CFileListTree::Forget(FileNode* node) {
  if (m_cut == node) m_cut = nullptr;
  if (m_selected == node) m_selected = nullptr;
  if (m_preview == node) m_preview = nullptr;
  if (m_hovered == node) m_hovered = nullptr;
  if (m_editing == node) m_editing = nullptr;
}

bool CFileListTree::HasTabFor(DWORD viewId) const {
  return DocHost().hasDocTab && DocHost().hasDocTab(static_cast<int>(viewId));
}

// ---------------------------------------------------------------------------
// Rights
// ---------------------------------------------------------------------------

bool CFileListTree::MayEdit(const FileNode* node) const {
  // A null node gives no right, and with no isAdmin handler set the user counts as an ordinary
  // one.
  return node != nullptr && CFileListModel::MayEdit(node->rec, m_nMyAccount, DocHost().isAdmin && DocHost().isAdmin());
}

void CFileListTree::SetEditRight(int right, bool refresh) {
  m_nEditRight = right;
  // The right is stored in any case; the list is fetched again only when it is nonzero and the
  // caller asked for a refresh.
  if (right != 0 && m_api != nullptr && refresh) m_api->ReloadList();
}

void CFileListTree::Refresh() {
  // The rows go at once, and the tree stays empty until a list notice fills it.
  m_model.Clear();
  update();
  if (m_api != nullptr) m_api->ReloadList();
}

// ---------------------------------------------------------------------------
// Commands
// ---------------------------------------------------------------------------

void CFileListTree::UploadDocument(const QString& path, bool serverConvert, bool share) {
  if (m_api == nullptr || path.isEmpty()) return;
  g_bServerConverting = serverConvert ? 1 : 0;
  LOG_DEBUG("[%s:%d] <准备上传文件>", "FileListTree", __LINE__);
  // Kept in a named variable so that the bytes stay valid through the upload call. The folder is
  // worked out from the selection at this moment.
  const WideId folder(m_model.TargetFolder(m_selected)->rec.wId);
  m_api->Upload(folder.Bytes(), path, serverConvert ? 4 : 0, share ? 1 : 0, 0);
}

void CFileListTree::UploadLocalConvert(const QString& path, bool share) {
  if (m_api == nullptr) return;
  g_bServerConverting = 0;
  m_api->UploadLocalConvert(path, WideId(m_model.TargetFolder(m_selected)->rec.wId).Bytes(), share ? 1 : 0);
}

void CFileListTree::ConfirmCancelUpload() {
  AskText(1498, 3121, 1, window(), [](int answer) {
    if (answer != IDOK) return;
    // Looked up when the answer comes, as the manager may be gone by then.
    if (XDocManager* m = DocManager()) m->CancelUpload();
  });
}

void CFileListTree::CreateFolder() {
  // The list's button makes folders at the top level only.
  FileNode* s = m_selected;
  // Passes with nothing selected, with the root selected, or with a document directly under the
  // root. A selected folder, or a document inside one, makes the button do nothing.
  const bool top = s == nullptr || s == m_model.Root() || (!s->rec.IsFolder() && s->parent == m_model.Root());
  if (!top || m_api == nullptr) return;
  m_api->NewFolder(WideId(DocId{}).Bytes(), m_model.UniqueFolderName(GetLangText(1357)));
}

void CFileListTree::OnNewFolder() {
  if (m_api == nullptr) return;
  // Unlike CreateFolder, this makes the folder in the target folder of the selection, at any
  // depth.
  const WideId folder(m_model.TargetFolder(m_selected)->rec.wId);
  m_api->NewFolder(folder.Bytes(), m_model.UniqueFolderName(GetLangText(1357)));
}

void CFileListTree::OnCut() {
  if (m_bCheckMode) return;
  FileNode* target = m_selected;  // the item itself, not its folder
  if (target == nullptr || target == m_model.Root()) return;
  if (!MayEdit(target)) {
    AskText(1, 2545, 0, nullptr);
    return;
  }
  // Cutting only remembers the node. If it is deleted before the paste, Forget clears the pointer
  // and OnPaste finds nothing to do.
  m_cut = target;
}

void CFileListTree::OnPaste() {
  if (m_bCheckMode) return;
  FileNode* cut = m_cut;
  // Cleared before the checks, so a cut serves one paste attempt even if that is refused.
  m_cut = nullptr;
  if (cut == nullptr) return;
  // The rights are checked again at the commit (and by the service).
  if (!MayEdit(cut)) {
    AskText(1, 2548, 0, nullptr);
    return;
  }
  if (m_api == nullptr) return;
  // Only asks the service; the row changes place when OnFileMoved is applied.
  m_api->Move(WideId(cut->rec.wId).Bytes(), WideId(m_model.TargetFolder(m_selected)->rec.wId).Bytes());
}

void CFileListTree::OnRename() {
  if (m_bCheckMode) return;
  FileNode* target = m_selected;
  if (target == nullptr || target == m_model.Root()) return;
  if (!MayEdit(target)) {
    AskText(1, 2551, 0, nullptr);
    return;
  }
  StartEditor(target);
}

void CFileListTree::CommitCaptionEdit(FileNode* node, const QString& text) {
  if (m_bCheckMode || node == nullptr || node == m_model.Root()) return;
  // In conference mode 1 ownership is not enough: the user must also pass one of these two tests.
  // In other modes MayEdit alone decides.
  const bool privileged = IsAdminOrAlone() || IsLeaderOrAlone();
  if (g_nConfMode == 1 && !privileged) {
    AskText(1, 2551, 0, nullptr);
    return;
  }
  if (text.isNull()) return;
  if (!MayEdit(node)) {
    AskText(1, 2551, 0, nullptr);
    return;
  }
  // Tested after the rights, so a user without them gets the message even for an empty text, while
  // a null text ended quietly above.
  if (text.isEmpty() || m_api == nullptr) return;
  m_api->Rename(WideId(node->rec.wId).Bytes(), text.left(255));
}

void CFileListTree::StartEditor(FileNode* node) {
  // A row already in editing is left alone, so text being typed is not overwritten by the stored
  // name.
  if (node == nullptr || node->rec.bEditing) return;
  node->rec.bEditing = 1;
  m_editing = node;
  if (m_editor) {
    const QRect r = EditRect(node);
    // The editor stands 7 scaled pixels above and below the name's rectangle.
    m_editor->setGeometry(r.adjusted(0, -S(7), 0, S(7)));
    m_editor->SetEditFont(g_fontDefault);
    m_editor->SetText(node->rec.szName);
  }
  update(RowRect(node));
  // The editor has its place and text now but is shown and focused by timerEvent, 100 ms later.
  m_t101.start(100, this);
}

void CFileListTree::CommitEditor(FileNode* node) {
  if (node == nullptr) return;
  node->rec.bEditing = 0;
  m_editing = nullptr;
  const QString text = m_editor ? m_editor->GetText() : QString();
  if (m_editor) m_editor->hide();
  // The rights are checked again at the commit.
  if (!text.isEmpty() && text.compare(node->rec.szName, Qt::CaseInsensitive) != 0 && m_api != nullptr &&
      MayEdit(node)) {
    m_api->Rename(WideId(node->rec.wId).Bytes(), text.left(255));
  }
  update(RowRect(node));
  m_t101.stop();
}

void CFileListTree::OnEditEnd(int how) {
  if (how == 1) {
    CommitEditor(m_editing);
    return;
  }
  // An ending other than 1 is held back 100 ms. If a click on the row's own captions caused it,
  // ClickAt stops this timer and still finds bEditing set, so it can commit or cancel itself.
  m_t102.start(100, this);
}

void CFileListTree::OnDelete() {
  if (m_bCheckMode) return;
  FileNode* target = m_selected;
  if (target == nullptr || target == m_model.Root()) {
    AskText(934, 931, 0, nullptr);
    update();
    return;
  }
  if (!MayEdit(target)) {
    AskText(1, 2533, 0, nullptr);
    return;
  }
  // A folder with content is refused without a message; paintEvent shows its delete caption muted
  // for the same reason.
  if (target->rec.IsFolder() && target->HasChildren()) return;
  AskRequest r;
  r.title = GetLangText(934);
  r.text = FormatLangText(target->rec.IsFolder() ? 928 : 925, {target->rec.szName});
  r.type = 5;
  // The answer may come after a reload has rebuilt the rows, so the id is kept and not the node,
  // and the tree is held through a guarded pointer.
  const DocId id = target->rec.wId;
  QPointer<CFileListTree> self(this);
  Ask(r, nullptr, [self, id](int answer) {
    if (!self || answer != IDOK) return;
    const qint64 now = self->m_clock();
    // Lets one confirmed delete through per 1000 clock units. After one at 5000, an answer at 5600
    // is refused (600), and one at 6000 passes (1000). Zero means nothing was deleted yet, and a
    // refused attempt does not restart the wait.
    if (self->m_lastDelete != 0 && now - self->m_lastDelete < 1000) {
      AskText(1, 3271, 0, nullptr);
      return;
    }
    self->m_lastDelete = now;
    FileNode* node = self->m_model.Find(id);
    // Rights looked up again: the item may have changed owner meanwhile.
    if (node == nullptr || !self->MayEdit(node) || self->m_api == nullptr) return;
    self->m_api->Delete(WideId(id).Bytes());
  });
  update();
}

int CFileListTree::DeleteMarked(std::function<void()> deleted) {
  // The return value tells whether the question was put, not whether anything was deleted.
  if (m_marked.empty()) return 0;
  AskRequest r;
  r.title = GetLangText(1);
  r.text =
      m_marked.size() == 1 ? GetLangText(8855) : FormatLangText(3394, {QString::number(m_marked.size())});
  r.type = 2;
  QPointer<CFileListTree> self(this);
  Ask(r, this, [self, deleted = std::move(deleted)](int answer) {
    if (!self || answer != IDOK) return;
    // A copy, because RemoveItemById can call the owner while the loop is running.
    const std::vector<DocId> marked = self->m_marked;
    for (const DocId& id : marked) {
      FileNode* node = self->m_model.Find(id);
      // Each commit checks the rights again; the service refuses the rest.
      if (node == nullptr || !self->MayEdit(node)) continue;
      if (self->m_api != nullptr) self->m_api->Delete(WideId(id).Bytes());
      // The row goes at once here, without waiting for the service. The delete notice that follows
      // finds no node and changes nothing.
      self->RemoveItemById(id);
    }
    // Marks of skipped documents are cleared as well, and the callback runs even if every one was
    // skipped.
    self->m_marked.clear();
    if (deleted) deleted();
  });
  return 1;
}

void CFileListTree::FillOpenInfo(const ST_DOC_FILE_ITEM& item, ST_DOC_OPEN_INFO& info) const {
  kzdoc::ToWide32(item.wId, info.wId);
  info.byKind = item.byKind;
  info.wPageCount = item.wPageCount;
  info.byDocFlag = item.byDocFlag;
  const QString name = item.szName.left(255);
  // Copies up to 255 units and writes no terminator, so the caller's info has to come with szName
  // zeroed.
  std::memcpy(info.szName, name.utf16(), static_cast<std::size_t>(name.size()) * sizeof(char16_t));
}

bool CFileListTree::OpenDoc(const ST_DOC_FILE_ITEM* item) {
  if (m_bCheckMode || item == nullptr || item->IsFolder()) return false;
  if (m_api != nullptr) {
    const DWORD view = m_api->GetViewOfDoc(WideId(item->wId).Bytes());
    // A document already open in a tab is brought to the front and not opened a second time. A
    // view without a tab does not count, and the open request below is sent.
    if (view != 0 && HasTabFor(view)) {
      if (m_owner) m_owner->ReleasePreview();
      if (DocHost().activateDocTab) DocHost().activateDocTab(static_cast<int>(view));
      if (m_owner) m_owner->HideAfterOpen();
      return true;
    }
  }
  if (m_api == nullptr) return false;
  ST_DOC_OPEN_INFO info;
  FillOpenInfo(*item, info);
  // From here on, true means that the request was sent; the result of opening is not awaited.
  m_api->Open(&info, 0);
  if (DocHost().docModeRelayout) DocHost().docModeRelayout();
  if (m_owner) m_owner->HideAfterOpen();
  return true;
}

int CFileListTree::OpenSelectedDoc() {
  if (m_selected == nullptr || m_selected == m_model.Root() || m_selected->rec.IsFolder()) return 0;
  return OpenDoc(&m_selected->rec) ? 1 : 0;
}

void CFileListTree::PreviewDoc() {
  if (m_bCheckMode || m_preview == nullptr || m_preview->rec.IsFolder() || m_api == nullptr) return;
  ST_DOC_OPEN_INFO info;
  FillOpenInfo(m_preview->rec, info);
  // The same request as in OpenDoc, with 1 in place of 0 to mark a preview.
  m_api->Open(&info, 1);
}

void CFileListTree::FetchPreviewPage(int page) {
  if (m_bCheckMode || m_preview == nullptr || m_preview->rec.IsFolder() || m_api == nullptr) return;
  m_api->FetchPage(WideId(m_preview->rec.wId).Bytes(), page);
}

// Page images are named by the document's id only (never looked up by a
// document name, which another user chooses).
QString CFileListTree::GetPreviewImagePath(int pageIndex) const {
  if (m_preview == nullptr || m_preview->rec.IsFolder() || m_pageFolder.isEmpty() || pageIndex < 0) return {};
  GUID g;
  // Reads the id's raw bytes as a GUID, so the id must hold at least as many bytes as a GUID has.
  std::memcpy(&g, m_preview->rec.wId.data(), sizeof g);
  char16_t text[GUID_STRING_LENGTH + 1] = {};
  GuidToString(g, text);
  // Pages count from 0 in the code and from 1 in the file names: index 0 gives a name ending in
  // _1.png.
  return QDir(m_pageFolder).filePath(QString::fromUtf16(text) + QStringLiteral("_%1.png").arg(pageIndex + 1));
}

void CFileListTree::ClearMarks() {
  m_marked.clear();
  update();
}

void CFileListTree::SetCheckMode(bool on) {
  m_bCheckMode = on;
  // HoverAt and Leave do nothing in this mode, so a row left hovered would keep its hover look
  // until the mode ends.
  if (on && m_hovered != nullptr) {
    m_hovered->rec.byHoverZone = 0;
    m_hovered = nullptr;
  }
  update();
}

void CFileListTree::EndUploadItem() {
  m_t111.start(100, this);
}

// ---------------------------------------------------------------------------
// Geometry and painting
// ---------------------------------------------------------------------------

// Left edge of the rename caption (and its click zone): 237, or further left
// for a caption wider than the 28 pixels up to 265.
int CFileListTree::RenameLeft() const {
  const QFontMetrics fm(g_fontDefault);
  // Both captions are measured, the normal one and the one of an open editor, so the click zone
  // does not shift when editing starts.
  const int wide = std::max(fm.horizontalAdvance(GetLangText(2098)), fm.horizontalAdvance(GetLangText(2875)));
  // At scale 1 a caption 20 wide gives min(237, 245) = 237, and one 40 wide gives min(237, 225) =
  // 225.
  return std::min(S(237), S(265) - wide);
}

int CFileListTree::RowHeight() const {
  // Held at 1 or more because callers divide by it.
  return std::max(1, S(36));
}

QRect CFileListTree::RowRect(const FileNode* node) const {
  auto rows = const_cast<CFileListModel&>(m_model).VisibleRows();
  for (int i = 0; i < static_cast<int>(rows.size()); ++i)
    if (rows[static_cast<std::size_t>(i)] == node) return QRect(0, (i - m_scroll) * RowHeight(), width(), RowHeight());
  // A node inside a collapsed folder has no row and gets an empty rectangle; update() with that
  // repaints nothing.
  return {};
}

FileNode* CFileListTree::NodeAt(QPoint pos) {
  auto rows = m_model.VisibleRows();
  // Needed because integer division rounds towards zero: -5 / 36 is 0 and would hit the first
  // visible row.
  if (pos.y() < 0) return nullptr;
  // With rows 36 high and m_scroll at 3, y = 80 gives 80 / 36 = 2, so row 5.
  const int i = pos.y() / RowHeight() + m_scroll;
  return i < static_cast<int>(rows.size()) ? rows[static_cast<std::size_t>(i)] : nullptr;
}

QRect CFileListTree::EditRect(const FileNode* node) const {
  const int indent = CFileListModel::Level(node) * S(10);
  const QRect row = RowRect(node);
  // The rectangle is in screen coordinates, unlike RowRect, whose values are relative to this
  // widget.
  const QPoint origin = mapToGlobal(QPoint(0, 0));
  const int left = origin.x() + S(64) + indent;
  const int top = origin.y() + row.top() + S(8);
  // The indent cancels out on the right, so deeper names get a narrower editor with the same right
  // edge. At scale 1 and level 2 the left is 64 + 20 = 84 and the right 84 + 172 - 20 = 236.
  return QRect(QPoint(left, top), QPoint(left + S(172) - indent, top + S(20)));
}

void CFileListTree::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::white);
  p.setFont(g_fontDefault);
  const auto rows = m_model.VisibleRows();
  const int h = RowHeight();
  // The two extra rows cover the part of a row left at the bottom: a height of 520 with rows of 36
  // gives 14 + 2 = 16.
  const int visible = height() / h + 2;
  for (int i = m_scroll; i < static_cast<int>(rows.size()) && i < m_scroll + visible; ++i) {
    const FileNode* n = rows[static_cast<std::size_t>(i)];
    const int y = (i - m_scroll) * h;
    const int indent = CFileListModel::Level(n) * S(10);
    const bool marked = m_bCheckMode && std::find(m_marked.begin(), m_marked.end(), n->rec.wId) != m_marked.end();
    // In batch delete the fill shows the marks alone: the row clicked last
    // (the selected one) may just have been unmarked.
    const bool selected = m_bCheckMode ? marked : n == m_selected;
    const bool hovered = n->rec.byHoverZone != 0;
    p.fillRect(QRect(0, y, S(322), h), selected ? QColor(0xE5, 0xE5, 0xE5) : Qt::white);
    auto image = [&](UINT id, int x, int w, int ih) {
      if (const QImage* img = g_ConfigManger.LoadPNG(id)) p.drawImage(QRect(x, y + (h - ih) / 2, w, ih), *img);
    };
    if (n->rec.IsFolder()) {
      image(n->expanded ? 874 : 870, S(20) + indent, S(14), S(16));
      image(418, S(37) + indent, S(20), S(18));
    } else {
      image(420, S(37) + indent, S(20), S(18));
    }
    // A hovered or selected row shortens its name to make room for the captions. At scale 1 with
    // RenameLeft at 237 the width falls from 258 to 172, less the indent, so the name ends at 236.
    const int textW = ((hovered || selected) ? RenameLeft() - S(65) : S(258)) - indent;
    const QRect textRect(S(64) + indent, y, std::max(0, textW), h);
    p.setPen(kText);
    const bool root = n == m_model.Root();
    const QString caption = root ? GetLangText(922) : ShortName(n->rec.szName);
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               p.fontMetrics().elidedText(caption, Qt::ElideRight, textRect.width()));
    // The root row has a single caption at its right, the one that reloads the list, and none of
    // the edit captions below.
    if (root) {
      p.setPen(n->rec.byHoverZone == 2 ? kText : kMuted);
      p.drawText(QRect(S(255), y, S(65), h), Qt::AlignLeft | Qt::AlignVCenter, GetLangText(3229));
      continue;
    }
    if (MayEdit(n) && (hovered || selected) && !m_bCheckMode) {
      const int by = y + S(5);
      p.setPen(kRename);
      {
        // The rename caption ends a few pixels before the separator at 267; a
        // wider one (English) starts further left, where the name gives way.
        // Set against the separator, the shorter caption of an open editor
        // ("OK") stays clear of the editor, which reaches to 236.
        const QString text = GetLangText(n->rec.bEditing ? 2875 : 2098);
        const int left = RenameLeft();
        p.drawText(QRect(left, by, S(265) - left, S(25)), Qt::AlignRight | Qt::AlignVCenter, text);
      }
      p.setPen(kMuted);
      p.drawText(QRect(S(267), by, S(4), S(25)), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("|"));
      if (n->rec.bEditing) p.setPen(kAction);
      else p.setPen(n->rec.IsFolder() && n->HasChildren() ? kMuted : kAction);
      p.drawText(QRect(S(273), by, S(60), S(25)), Qt::AlignLeft | Qt::AlignVCenter,
                 GetLangText(n->rec.bEditing ? 961 : 2101));
    }
  }
}

// ---------------------------------------------------------------------------
// Pointer and keys
// ---------------------------------------------------------------------------

void CFileListTree::HoverAt(QPoint pos) {
  if (m_bCheckMode) return;
  FileNode* n = NodeAt(pos);
  if (n == nullptr) {
    if (m_hovered != nullptr) {
      m_hovered->rec.byHoverZone = 0;
      m_hovered = nullptr;
      update();
    }
    return;
  }
  const bool root = n == m_model.Root();
  const int x = pos.x();
  const int actionLeft = root ? S(255) : S(275), actionRight = root ? S(320) : S(303);
  // Right of the action caption nothing changes: the row hovered before keeps its state.
  if (x > actionRight) return;
  const bool mine = MayEdit(n);
  BYTE zone = 1;
  // At scale 1, on an editable document, x = 290 gives zone 2, x = 250 zone 3, and x = 270,
  // between the two captions, zone 1. Without the right to edit it is zone 1 throughout.
  if (x >= actionLeft && (root || mine)) zone = 2;
  else if (!root && x >= RenameLeft() && x <= S(265) && mine) zone = 3;
  if (m_hovered != n || n->rec.byHoverZone != zone) {
    if (m_hovered != nullptr && m_hovered != n) m_hovered->rec.byHoverZone = 0;
    n->rec.byHoverZone = zone;
    m_hovered = n;
    update();
  }
}

void CFileListTree::Leave() {
  if (m_bCheckMode) return;
  if (m_hovered != nullptr) {
    m_hovered->rec.byHoverZone = 0;
    m_hovered = nullptr;
    update();
  }
}

void CFileListTree::ClickAt(QPoint pos) {
  // Stops the cancel that OnEditEnd may have just scheduled, so that the caption clicked still
  // sees the row as being edited.
  m_t102.stop();
  m_t101.stop();
  setFocus();
  FileNode* n = NodeAt(pos);
  if (n == nullptr) {
    if (m_selected != nullptr) m_selected->rec.bEditing = 0;
    update();
    return;
  }
  // Only a change of selection opens a preview; clicking the selected document again does not load
  // it anew.
  if (!n->rec.IsFolder() && n != m_selected && !m_bCheckMode) {
    if (MayEdit(n)) {
      // Set before the owner is told, because PreviewDoc, FetchPreviewPage and GetPreviewImagePath
      // all work from this pointer.
      m_preview = n;
      if (m_owner) m_owner->ShowPreviewPage(1, n->rec.wPageCount, true);
    } else {
      ShowTip(3193);
    }
  }
  // The clicked row keeps its flag, since zones 2 and 3 below depend on it to tell an open editor
  // from a plain row.
  if (m_selected != nullptr && m_selected != n) m_selected->rec.bEditing = 0;
  m_selected = n;
  if (m_bCheckMode) {
    // Only documents can be marked, so DeleteMarked has no folders to deal with.
    if (!n->rec.IsFolder()) {
      auto it = std::find(m_marked.begin(), m_marked.end(), n->rec.wId);
      if (it == m_marked.end()) m_marked.push_back(n->rec.wId);
      else m_marked.erase(it);
      if (m_owner && m_marked.size() == 1) m_owner->SetDeleteButtonActive(true);
      if (m_owner && m_marked.empty()) m_owner->SetDeleteButtonActive(false);
    }
    update();
    return;
  }
  // The zone is the one HoverAt stored on the last mouse move, not worked out from pos, so it
  // depends on mouse tracking being on.
  switch (n->rec.byHoverZone) {
    case 3:
      if (n->rec.bEditing) CommitEditor(n);
      else StartEditor(n);
      return;
    case 2:
      if (n == m_model.Root()) {
        if (m_api) m_api->ReloadList();
      } else if (n->rec.bEditing) {
        // Ends the editing without sending the text typed.
        n->rec.bEditing = 0;
        m_editing = nullptr;
        if (m_editor) m_editor->hide();
      } else {
        OnDelete();  // the row clicked is the selected one
      }
      update();
      return;
    default: {
      const int indent = CFileListModel::Level(n) * S(10);
      int edge = S(20) + indent;
      // Below 1.5 the zone that opens and closes a folder starts 24 pixels further left. At scale
      // 1, level 0 gives 20 - 24, held at 0, so x from 0 to 34; level 2 gives 40 - 24 = 16, so 16
      // to 50.
      if (g_fExchangePW < 1.5) edge = std::max(0, edge - 24);
      if (n->HasChildren() && pos.x() >= edge && pos.x() <= edge + S(34)) {
        n->expanded = !n->expanded;
        m_t111.start(100, this);  // the rows that fit change
      }
      if (m_selected) m_selected->rec.bEditing = 0;
      update();
    }
  }
}

void CFileListTree::DoubleClickAt(QPoint pos) {
  if (m_bCheckMode) return;
  FileNode* n = NodeAt(pos);
  if (n == nullptr) return;
  if (n == m_model.Root()) {
    if (n->rec.byHoverZone != 2) m_t111.start(160, this);
    return;
  }
  if (n->HasChildren()) {
    // The first press has already opened or closed the row in its default zone; here only the
    // scroll pass is put off to 160 ms.
    m_t111.start(160, this);
    return;
  }
  if (n->rec.IsFolder()) return;
  if (m_nEditRight != 0 && IsLeaderOrAlone()) OpenDoc(&n->rec);
  else ShowTip(3196);
}

void CFileListTree::ShowTip(int text) {
  // Only the text is stored here, and the timer shows it. Two calls within 100 ms therefore give
  // one tip, with the later text.
  m_tipText = GetLangText(text);
  if (m_tip && m_tip->isVisible()) m_tip->hide();
  m_t107.start(100, this);
}

void CFileListTree::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) ClickAt(e->position().toPoint());
}
void CFileListTree::mouseDoubleClickEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) DoubleClickAt(e->position().toPoint());
}
void CFileListTree::mouseMoveEvent(QMouseEvent* e) {
  HoverAt(e->position().toPoint());
}
void CFileListTree::leaveEvent(QEvent*) {
  Leave();
}

void CFileListTree::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    if (m_selected != nullptr && !m_selected->rec.IsFolder() && !m_bCheckMode && IsLeaderOrAlone()) OpenDoc(&m_selected->rec);
    // Enter is consumed even if nothing was opened, so it does not go on to the parent window.
    e->accept();
    return;
  }
  QWidget::keyPressEvent(e);
}

void CFileListTree::wheelEvent(QWheelEvent* e) {
  if (e->angleDelta().y() == 0) return;
  // One row per wheel event, whatever the size of the turn.
  ScrollTo(m_scroll + (e->angleDelta().y() > 0 ? -1 : 1));
}

// The first visible row, kept within the rows that can be shown; the bar follows.
void CFileListTree::ScrollTo(int row) {
  const int rows = static_cast<int>(m_model.VisibleRows().size());
  const int page = std::max(1, height() / RowHeight());
  // The last page stays full: 20 rows with 14 to a page allow 0 to 6, so a request for 9 ends at
  // 6. With fewer rows than a page the result is 0.
  const int to = std::clamp(row, 0, std::max(0, rows - page));
  // Done before the early return, so a bar dragged past the limit is set back even when the tree
  // does not move.
  if (m_bar && m_bar->GetScrollPos() != to) m_bar->SetScrollPos(to);
  if (to == m_scroll) return;
  m_scroll = to;
  update();
}

CDlgPopSwitch* CFileListTree::Tip() const {
  return m_tip.data();
}

void CFileListTree::SetScrollBar(CSkinScrollBar* bar) {
  m_bar = bar;
  m_t111.start(100, this);
}

void CFileListTree::OnVScroll(int code, int pos) {
  const int page = std::max(1, height() / RowHeight());
  switch (code) {
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
      ScrollTo(pos);
      break;
    case SB_LINEUP:
      ScrollTo(m_scroll - 1);
      break;
    case SB_LINEDOWN:
      ScrollTo(m_scroll + 1);
      break;
    case SB_PAGEUP:
      ScrollTo(m_scroll - page);
      break;
    case SB_PAGEDOWN:
      ScrollTo(m_scroll + page);
      break;
    default:
      setFocus();
      break;
  }
  m_t111.start(100, this);
}

// With more rows than fit the bar stands at the tree's right edge and the tree
// gives it its width; otherwise the tree has the whole column.
void CFileListTree::SyncScrollBar() {
  if (!m_bar) return;
  const int rows = static_cast<int>(m_model.VisibleRows().size());
  // Counted from the fixed column height, which both layouts below use. At scale 1 that is 520 /
  // 36 = 14 rows, so the bar appears from the 15th row on.
  const int page = std::max(1, S(520) / RowHeight());
  const bool range = rows > page;
  if (range) {
    SCROLLINFO si{};
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    si.nMin = 0;
    // By the Win32 rule the highest position is nMax - nPage + 1, which equals the limit in
    // ScrollTo: 20 rows with a page of 14 give 19 - 14 + 1 = 6.
    si.nMax = rows - 1;
    si.nPage = static_cast<UINT>(page);
    si.nPos = m_scroll;
    m_bar->SetScrollInfo(&si, TRUE);
    // The geometry is set only when the bar appears or goes. At scale 1 the tree is then 314 wide
    // from 2, and the bar takes 316 to 330.
    if (m_bar->isHidden()) {
      setGeometry(S(2), S(30), S(330) - S(2) - S(14), S(520));
      m_bar->setGeometry(S(330) - S(14), S(30), S(14), S(520));
      m_bar->show();
    }
  } else if (!m_bar->isHidden()) {
    m_bar->hide();
    setGeometry(S(2), S(30), S(330) - S(2), S(520));
  }
}

void CFileListTree::hideEvent(QHideEvent* e) {
  // The tip belongs to the window it was shown over.
  if (m_tip) m_tip->ShowPop(SW_HIDE);
  QWidget::hideEvent(e);
}

void CFileListTree::timerEvent(QTimerEvent* e) {
  const int id = e->timerId();
  if (id == m_t101.timerId()) {
    // Each branch stops its timer first, which makes these repeating timers fire once per start.
    m_t101.stop();
    // The edited node may have been removed during the delay; Forget then cleared m_editing and
    // the editor stays hidden.
    if (m_editor && m_editing) {
      m_editor->show();
      m_editor->raise();
      m_editor->FocusEdit();
    }
  } else if (id == m_t102.timerId()) {
    m_t102.stop();
    if (m_selected != nullptr && m_selected->rec.bEditing) {
      m_selected->rec.bEditing = 0;
      m_editing = nullptr;
      update(RowRect(m_selected));
    }
  } else if (id == m_t107.timerId()) {
    m_t107.stop();
    // Made on first use and kept for later tips, which only replace its single item.
    if (!m_tip) {
      m_tip = new CDlgPopSwitch(parentWidget());
      // Unseen by users: the end-to-end roads tell it from other tips by it.
      kz::wnd::SetWindowRole(m_tip, "disk-tip");
      m_tip->SetListMode(1)->SetNotifyWnd(this)->SetAutoHide();
      m_tip->SetBkImage(500, false);
      m_tip->m_nAlpha = 99;
      m_tip->Create(parentWidget());
    }
    m_tip->RemoveAllItems();
    m_tip->AddItem(1, m_tipText);
    m_tip->SetRowCount(1);
    m_tip->UpdateItems();
    // Left of the pointer, moved up when it would leave the work area; as
    // wide as its text needs (the English tips are longer).
    const QPoint c = QCursor::pos();
    const int h = S(45);
    const int w = std::max(S(160), QFontMetrics(g_fontDefault).horizontalAdvance(m_tipText) + S(30));
    RECT work{};
    CConfigManger::GetMonitorRect(window()->geometry(), &work, true);
    int y = c.y();
    // With a work area ending at 1040 and the pointer at 1010, a tip 45 high would reach 1055, so
    // it moves up to 965. An empty work area is ignored.
    if (work.bottom > work.top && y + h >= work.bottom) y -= h;
    m_tip->setGeometry(c.x() - w, y, w, h);
    // Shown the way that starts its own timed hide.
    m_tip->ShowPop(SW_SHOW);
    m_tip->raise();
    m_tip->Redraw(true);
  } else if (id == m_t111.timerId()) {
    m_t111.stop();
    const int rows = static_cast<int>(m_model.VisibleRows().size());
    const int page = std::max(1, height() / RowHeight());
    // Brings the position back after rows were removed or folded: from 6, a list cut to 10 rows
    // with a page of 14 returns to 0. It runs before SyncScrollBar, which hands m_scroll to the
    // bar.
    m_scroll = std::clamp(m_scroll, 0, std::max(0, rows - page));
    SyncScrollBar();
    update();
  }
}
