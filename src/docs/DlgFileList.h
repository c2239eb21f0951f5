// The network-disk window: the disk tree, the page preview of the chosen
// document, upload, new folder, batch delete and presenting a document, the
// upload progress line and the queue of the document library's notices
// (drained one per 111 ms tick). CDlgFileLocalUpInfo is the upload box of a
// shared local document.
#pragma once

#include <QBasicTimer>
#include <QPointer>
#include <deque>
#include <memory>
#include <mutex>

#include "docs/FileListTree.h"
#include "ui/DlgCommon.h"
#include "views/FileListUpload.h"
#include "views/MainWindowChildViews.h"

class CKzPngButton;
class CJVGdiBtn;
class CJVGdiBtnImage;
class CKZEditEx;
class CTransparentStatic;
class CDlgTreeEditStand;
class CSkinScrollBar;

class CDlgFileLocalUpInfo : public CDlgCommon, public kz::views::ILocalUpWnd {
 public:
  explicit CDlgFileLocalUpInfo(QWidget* parent = nullptr);
  QWidget* Widget() override { return this; }
  void ShowDlg() override;
  void SetInfoText(const QString& text) override;
  void ReloadTexts() override;
  void ShowCancelButton(bool show);
  bool IsHiddenByUser() const { return m_bHiddenByUser; }
  QString InfoText() const;
  CKzPngButton* CancelButton() const { return m_cancel; }
  // The answer to the cancel question (also the button's path).
  void OnCancelUpload();
  // What cancelling also resets in the document list.
  void SetResetHook(std::function<void()> reset) { m_reset = std::move(reset); }

 protected:
  BOOL OnInitDialog() override;

 private:
  CTransparentStatic* m_title;
  CTransparentStatic* m_msg;
  CKzPngButton* m_close;
  CKzPngButton* m_hide;
  CKzPngButton* m_cancel;
  bool m_bHiddenByUser = false;
  std::function<void()> m_reset;
};

class CDlgFileList : public CDlgCommon,
                     public kz::views::IFileListWnd,
                     public kz::views::IFileListUpload,
                     public kzdocs::IFileListOwner {
 public:
  explicit CDlgFileList(QWidget* parent = nullptr);
  ~CDlgFileList() override;

  // IChildWindow / IFileListView
  QWidget* Widget() override { return this; }
  void ReloadTexts() override;
  void AddReadyDocId(const BYTE* docId32) override;
  void SetFileListApi(void* fileListApi, int confId) override;
  void SetResultHandler(IFileListMsgResult* handler) override;
  void PushDocMsg(std::shared_ptr<kz::views::ST_DOC_MSG> msg, bool toFront) override;
  void SetMyAccountID(int accountId) override;
  void ShowDlg() override;
  void HideDlg() override;
  bool IsVisible() const override { return isVisible(); }
  void UpdateLeaderState(bool presenter, bool force) override;
  void UpdateManageRight() override;
  void SetEditRight(int right) override { m_tree->SetEditRight(right, false); }
  void UploadDocument(const QString& path, bool serverConvert, bool share) override;
  void UploadLocalConvert(const QString& path, bool share) override;
  void SetPendingDocName(const QString& name) override { m_strUploadName = name; }
  void SetUploadMode(int mode) override { m_nUploadMode = mode; }
  void SetLocalPath(const QString& path) override { m_strLocalPath = path; }
  void ClearUploadFlags() override { m_nServerRetry = 0; m_bAskedOnce = false; }
  bool IsFromList() const override { return m_bFromList != 0; }
  void ClearFromList() override { m_bFromList = 0; m_nServerRetry = 0; }
  void SetWaitingServer() override { m_bAskedOnce = true; }

  // IFileListOwner
  bool IsDocReady(const kzdocs::DocId& id) override;
  void ShowPreviewPage(int page, int count, bool force) override;
  void SetDeleteButtonActive(bool active) override;
  void ResetUploadState() override;
  // The progress line and the upload box go; the queued notices stay.
  void HideUploadState();
  bool NeverShown() override { return m_bFirstShow; }
  void HideAfterOpen() override;
  void ReleasePreview() override;
  void PreviewGone() override;

  void SetLocalUp(CDlgFileLocalUpInfo* box) { m_pLocalUp = box; }
  void ShowProgress(const QString& text);
  void ShowPreviewImage(const QString& path);
  void SetBatchDelete(bool on);
  bool BatchDelete() const { return m_bBatch; }
  // One tick of the notification drain (timer 111); false when the queue was empty.
  bool DrainOne();
  // The drain's timer runs only while notices wait (no wake-ups in a quiet meeting).
  bool IsDraining() const { return m_t111.isActive(); }
  bool PopDocMsg(std::shared_ptr<kz::views::ST_DOC_MSG>& out);
  void ClearDocMsgs();
  std::size_t QueuedCount();
  void HandleDocMsg(const kz::views::ST_DOC_MSG& m);
  // One tick of the share question (timer 112) and of the preview poll (timer 100).
  bool ShareQuestionTick();
  void PollPreview();
  void OnCommand(int id);
  void CommitPageEdit();

  CFileListTree* Tree() const { return m_tree; }
  CDlgTreeEditStand* Editor() const { return m_editor; }
  int PreviewPage() const { return m_nPreviewPage; }
  int PreviewCount() const { return m_nPreviewCount; }
  QString PreviewCountText() const;
  QString PreviewPath() const { return m_strPreviewPath; }
  int PollCount() const { return m_nPoll; }
  bool PollRunning() const { return m_t100.isActive(); }
  bool ShareQuestionPending() const { return m_t112.isActive(); }
  bool ProgressShown() const { return m_bProgress; }
  QString ProgressText() const;
  CJVGdiBtn* NewFolderButton() const { return m_newFolder; }
  CKzPngButton* BatchButton() const { return m_batch; }
  CKzPngButton* PresentButton() const { return m_present; }
  CJVGdiBtnImage* PreviewButton() const { return m_preview; }
  CSkinScrollBar* ScrollBar() const { return m_scrollBar; }
  int ServerRetry() const { return m_nServerRetry; }

 protected:
  BOOL OnInitDialog() override;
  void OnEraseBkgnd(QPainter& p) override;
  void timerEvent(QTimerEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;

 private:
  void Layout();
  void SetCountText();
  void SetBatchText();
  void AskCode10();
  void SetProgressLine(const QString& text);

  CFileListTree* m_tree;
  CDlgTreeEditStand* m_editor;
  CTransparentStatic* m_title;  // 1016
  CKzPngButton* m_close;        // 1036
  CJVGdiBtn* m_newFolder;       // 1287
  CKzPngButton* m_upload;       // 1288
  CKzPngButton* m_present;      // 1238
  CJVGdiBtnImage* m_preview;    // 1289
  CJVGdiBtnImage* m_prev;       // 1290
  CJVGdiBtnImage* m_next;       // 1291
  CKZEditEx* m_pageEdit;        // 1312
  CJVGdiBtn* m_count;           // 1037
  CTransparentStatic* m_hint;   // 1017
  CJVGdiBtn* m_progress;        // 1292
  CJVGdiBtn* m_cancelUpload;    // 1390
  CKzPngButton* m_batch;        // 1395
  CSkinScrollBar* m_scrollBar;  // 1336
  QImage m_scrollSkin;
  QPointer<CDlgFileLocalUpInfo> m_pLocalUp;

  int m_nPreviewPage = 1;
  int m_nPreviewCount = 1;
  QString m_strPreviewPath;
  int m_nPoll = 0;
  std::vector<kzdocs::DocId> m_ready;  // guarded by m_lock
  bool m_bFirstShow = true;
  bool m_bBatch = false;

  std::mutex m_lock;  // the queue and the ready list
  std::deque<std::shared_ptr<kz::views::ST_DOC_MSG>> m_queue;
  QString m_strUploadName;
  QString m_strLocalPath;
  bool m_bProgress = false;
  int m_nServerRetry = 0;
  bool m_bAskedOnce = false;
  int m_nUploadMode = -1;
  int m_bFromList = 0;
  QBasicTimer m_t100, m_t111, m_t112, m_t113;
};
