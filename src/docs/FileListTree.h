// The network-disk tree of the document list window: receives the
// component's file-list callbacks (copied on the component's thread, applied
// on the GUI thread), draws its rows itself, and runs the disk commands
// (upload, new folder, cut and paste, rename, delete, batch delete, open,
// preview) through IJVDocFileList.
#pragma once

#include <QBasicTimer>
#include <QDateTime>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <set>

#include "components/docshare/DocShareApi.h"
#include "docs/DlgTreeEditStand.h"
#include "docs/FileListModel.h"

class IFileListMsgResult;
class CDlgPopSwitch;
class CSkinScrollBar;

namespace kzdocs {

// What the tree asks of the document list window that owns it.
class IFileListOwner {
 public:
  virtual ~IFileListOwner() = default;
  virtual bool IsDocReady(const DocId& id) = 0;
  virtual void ShowPreviewPage(int page, int count, bool force) = 0;
  virtual void SetDeleteButtonActive(bool active) = 0;
  virtual void ResetUploadState() = 0;
  virtual bool NeverShown() = 0;
  // The tree opened a document: the list hides and drops its preview.
  virtual void HideAfterOpen() = 0;
  virtual void ReleasePreview() = 0;
  // The previewed document went (deleted, or the rows made anew): the pane
  // empties and counts one page again.
  virtual void PreviewGone() = 0;
};

}  // namespace kzdocs

class CFileListTree : public QWidget, public IFileListHandle {
 public:
  explicit CFileListTree(QWidget* parent = nullptr);
  ~CFileListTree() override;

  void SetOwner(kzdocs::IFileListOwner* owner) { m_owner = owner; }
  void SetFileListApi(IJVDocFileList* api) { m_api = api; }
  IJVDocFileList* FileListApi() const { return m_api; }
  void SetResultHandler(IFileListMsgResult* handler) { m_result = handler; }
  void SetMyAccountID(int account) { m_nMyAccount = account; }
  int MyAccountID() const { return m_nMyAccount; }
  void SetEditRight(int right, bool refresh);
  void SetEditor(CDlgTreeEditStand* editor) { m_editor = editor; }
  // The list window's scroll bar beside the tree: shown while the rows do not
  // fit, kept in step with the first visible row (timer 111).
  void SetScrollBar(CSkinScrollBar* bar);
  // A report of that bar (WM_VSCROLL).
  void OnVScroll(int code, int pos);
  int FirstVisibleRow() const { return m_scroll; }
  // The tip pop-up (tests look at it).
  CDlgPopSwitch* Tip() const;

  // IFileListHandle (component threads: copy and post)
  void OnFileDeleted(const BYTE* id) override;
  void OnFileRenamed(const BYTE* id, const QString& name) override;
  void OnFileMoved(const BYTE* id, const BYTE* oldParent, const BYTE* newParent) override;
  void OnFileList(const BYTE* data, int length) override;
  void OnFileListReread(const BYTE* data, int length) override;
  void OnFileAdded(const BYTE* id, int nDocAttr, BYTE kind, const BYTE* parent, BYTE byDocFlag, WORD pageCount,
                   int attr1, int attr2, const QString& name, const QString& extra, int owner) override;
  void OnFileStatus(const BYTE* id, WORD pageCount) override;
  void OnAddDocView(const QString& name, int viewId) override;
  void OnRemoveDocView(int viewId, BYTE keepActive) override;

  // GUI-thread handling of the notices (tests call them directly).
  void ApplyAdded(const kzdocs::ST_DOC_FILE_ITEM& item);
  void RemoveItemById(const kzdocs::DocId& id);
  void RenameItemById(const kzdocs::DocId& id, const QString& name);
  void MoveItemById(const kzdocs::DocId& id, const kzdocs::DocId& newParent);
  // reread: the list read again after a re-login, whose emptiness is no news.
  void LoadList(const std::vector<BYTE>& blob, bool hasData, bool reread = false);
  void SetStatus(const kzdocs::DocId& id, WORD pages);

  // Commands.
  void Refresh();
  void UploadDocument(const QString& path, bool serverConvert, bool share);
  void UploadLocalConvert(const QString& path, bool share);
  void ConfirmCancelUpload();
  void CreateFolder();
  void OnNewFolder();
  void OnCut();
  void OnPaste();
  void OnRename();
  void OnDelete();
  // Asks, then deletes the marked documents; deleted runs once they are gone.
  // 0 when nothing is marked.
  int DeleteMarked(std::function<void()> deleted = {});
  bool OpenDoc(const kzdocs::ST_DOC_FILE_ITEM* item);
  int OpenSelectedDoc();
  void PreviewDoc();
  void FetchPreviewPage(int page);
  QString GetPreviewImagePath(int pageIndex) const;
  void OnEditEnd(int how);  // 1 Enter, 0 the editor lost the focus
  // Caption editing (the tree's own path): the new text goes to the server.
  void CommitCaptionEdit(kzdocs::FileNode* node, const QString& text);
  void ClearMarks();
  void SetCheckMode(bool on);
  bool CheckMode() const { return m_bCheckMode; }
  void EndUploadItem();

  // Pointer handling (also driven by tests through the row geometry).
  void ClickAt(QPoint pos);
  void DoubleClickAt(QPoint pos);
  void HoverAt(QPoint pos);
  void Leave();

  // State.
  kzdocs::CFileListModel& Model() { return m_model; }
  kzdocs::FileNode* Selected() const { return m_selected; }
  void Select(kzdocs::FileNode* node) { m_selected = node; update(); }
  kzdocs::FileNode* PreviewItem() const { return m_preview; }
  kzdocs::FileNode* CutItem() const { return m_cut; }
  kzdocs::FileNode* Hovered() const { return m_hovered; }
  const std::vector<kzdocs::DocId>& Marked() const { return m_marked; }
  QRect RowRect(const kzdocs::FileNode* node) const;
  kzdocs::FileNode* NodeAt(QPoint pos);
  int RowHeight() const;
  int RenameLeft() const;
  QRect EditRect(const kzdocs::FileNode* node) const;  // global coordinates
  QString PageFolder() const { return m_pageFolder; }
  void SetPageFolder(const QString& folder) { m_pageFolder = folder; }
  QString TipText() const { return m_tipText; }
  void ResetDeleteGuard() { m_lastDelete = 0; }
  // The clock of the delete guard (milliseconds); tests step it by hand.
  void SetClock(std::function<qint64()> clock) { m_clock = std::move(clock); }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void leaveEvent(QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void timerEvent(QTimerEvent* e) override;
  void hideEvent(QHideEvent* e) override;

 private:
  void SyncScrollBar();
  void ScrollTo(int row);
  template <class F>
  void PostToGui(F&& f);
  bool MayEdit(const kzdocs::FileNode* node) const;
  void ShowTip(int text);
  void StartEditor(kzdocs::FileNode* node);
  void CommitEditor(kzdocs::FileNode* node);
  void Forget(kzdocs::FileNode* node);
  bool HasTabFor(DWORD viewId) const;
  void FillOpenInfo(const kzdocs::ST_DOC_FILE_ITEM& item, ST_DOC_OPEN_INFO& info) const;

  kzdocs::CFileListModel m_model;
  kzdocs::IFileListOwner* m_owner = nullptr;
  IJVDocFileList* m_api = nullptr;
  IFileListMsgResult* m_result = nullptr;
  QPointer<CDlgTreeEditStand> m_editor;
  QObject* m_gui;  // posts die with the tree
  int m_nMyAccount = 0;
  int m_nEditRight = 1;
  bool m_bCheckMode = false;
  std::vector<kzdocs::DocId> m_marked;  // in marking order
  kzdocs::FileNode* m_selected = nullptr;
  kzdocs::FileNode* m_preview = nullptr;
  kzdocs::FileNode* m_cut = nullptr;
  kzdocs::FileNode* m_hovered = nullptr;
  kzdocs::FileNode* m_editing = nullptr;
  qint64 m_lastDelete = 0;
  std::function<qint64()> m_clock = [] { return QDateTime::currentMSecsSinceEpoch(); };
  int m_scroll = 0;  // first visible row
  QString m_pageFolder;
  QString m_tipText;
  QPointer<CDlgPopSwitch> m_tip;
  QPointer<CSkinScrollBar> m_bar;
  QBasicTimer m_t101, m_t102, m_t107, m_t111;
};
