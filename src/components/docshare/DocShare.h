// The document-share component's implementation: one connection to the
// document server, a worker thread for blocking work (connecting, converting,
// uploading), and the view that draws the shown page with its annotations.
// Frames arrive on the library's network thread; the model is guarded by one
// mutex; the view is repainted through queued calls on the GUI thread.
#pragma once

#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QWidget>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "components/cs/MediaTicket.h"
#include "components/docshare/DocConvert.h"
#include "components/docshare/DocProtocol.h"
#include "components/docshare/DocShareApi.h"

namespace kznet {
class CNetConnection;
}

namespace kzdoc {

// One open document or whiteboard as this client knows it.
struct ViewState {
  DWORD id = 0;
  DocId doc{};
  std::string name;
  WORD pages = 1;
  WORD page = 1;
  BYTE zoom = 0;  // the presenter's zoom level
  bool preview = false;
  std::map<WORD, std::vector<Annotation>> annots;  // by page
};

struct Snapshot {
  bool loggedIn = false;
  DWORD active = 0;        // the view this client shows
  DWORD sharedActive = 0;  // the view the presenter shows
  BYTE zoom = 0;           // the zoom level this client shows
  std::map<DWORD, ViewState> views;
  Annotation laser;    // the last laser point seen (tool 0)
  qint64 laserMs = 0;  // when it was seen
};

class CDocShare;

// Draws the shown page, its annotations and the laser point; turns pointer
// input into annotations while operable.
class CDocView : public QWidget, public IJVDocView {
 public:
  CDocView(CDocShare* share, QWidget* parent);
  void MoveView(const RECT* rc) override;
  void SetOperable(int operable) override;
  void Reset() override;
  void SetLeader(int leader) override;
  void ToolCmd(WORD cmd, WORD a, WORD b) override;
  int GetZoomPercent() override;

  int Tool() const { return m_tool; }
  // Page rectangle inside the widget for the current zoom and pan.
  QRectF PageRect(const QSize& image) const;
  // Draws what the view shows into an image of the given size (contact sheets, tests).
  QImage Render(const QSize& size);
  // The shown view or page may have changed (GUI thread): a text note begun
  // on another page goes unsent, then the view repaints.
  void ShownChanged();

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  void Draw(QPainter& p, const QSize& size);
  bool ToPage(const QPointF& pos, DocPoint& out) const;
  void CommitText();
  // The note box goes and nothing is sent (Escape, another tool, page or document).
  void DropText();

  CDocShare* m_share;
  bool m_operable = false;
  int m_tool = 8;
  BYTE m_size = 1, m_colour = 1;
  std::vector<DocPoint> m_drawing;  // the stroke being drawn
  bool m_pressing = false;
  QPointF m_panStart;
  QPointF m_pan;
  QPointF m_panAtPress;
  qint64 m_lastLaserMs = 0;
  DocPoint m_textAt;
  DWORD m_textView = 0;  // the view and page the note was begun on
  WORD m_textPage = 0;
  QPointer<QLineEdit> m_textEdit;
  QSize m_lastImageSize{1280, 960};
};

class CDocShare final : public IJVDocShare, public IJVDocFileList {
 public:
  CDocShare(QWidget* docWindow, int lang);
  ~CDocShare();

  // IJVDocShare
  int Login(const ST_DOC_LOGIN* login) override;
  void Logout() override;
  void SetLanguage(int lang) override;
  void SetDataHandler(IJVDataHandleMsg* handler) override;
  IJVDocView* GetDocView() override { return m_view; }
  IJVDocFileList* GetFileList() override { return this; }
  int IsConverting() override;
  int IsUploading() override;
  int IsBusy() override;
  void CancelUpload() override;
  int GetConvertState() override;
  void SetFollowLead(int follow, bool leader) override;

  // IJVDocFileList
  void SetHandler(IFileListHandle* handler) override;
  int UploadLocalConvert(const QString& path, const BYTE* folderId, int share) override;
  int Upload(const BYTE* folderId, const QString& path, int kind, int share, int unused) override;
  int Rename(const BYTE* id, const QString& name) override;
  int Delete(const BYTE* id) override;
  int Move(const BYTE* id, const BYTE* newParent) override;
  int NewFolder(const BYTE* parent, const QString& name) override;
  int Open(const ST_DOC_OPEN_INFO* info, int previewOnly) override;
  int FetchPage(const BYTE* id, int page) override;
  void ReloadList() override;
  int GetWhiteboardCount() override;
  int NewWhiteboard() override;
  void CloseView(DWORD viewId) override;
  void SetActiveView(DWORD viewId) override;
  DWORD GetActiveView() override;
  DWORD GetViewOfDoc(const BYTE* id) override;
  bool HasOffice() override;
  void GetConvertCaps(BYTE* word, BYTE* excel, BYTE* presentation) override;

  // Beyond the interfaces: what tests, benchmarks and the view use.
  Snapshot State() const;
  QImage PageImage(const DocId& doc, WORD page) const;
  // Where fetched page images are also written, as "<id as GUID>_<page>.png"
  // (the document list's preview reads them); empty: nowhere. By default the
  // DocTemp folder under the per-user data folder.
  void SetPageFolder(const QString& folder);
  static QString PageFileName(const DocId& doc, int page);
  void SetConvertOptions(const ConvertOptions& options);
  bool IsLeader() const { return m_leader; }
  bool Follows() const { return m_follow; }
  // Sends an annotation of the shown page (the view calls it).
  void SendAnnot(Annotation a);
  // The presenter's page (-1 keeps it) and zoom level (-1 keeps it) of the shown view.
  void SendState(int page, int zoom);
  // The zoom level this client shows.
  void SetLocalZoom(BYTE level);
  BYTE LocalZoom() const;
  // Copies of the shown view's state for painting.
  bool Shown(ViewState& out, QImage& page, Annotation& laser, qint64* laserMs = nullptr) const;
  // Largest image side of a whiteboard page.
  static QSize WhiteboardSize() { return {1280, 960}; }

 private:
  void OnFrame(WORD type, const BYTE* body, std::size_t size);
  void OnClosed(std::uint64_t gen);
  void ScheduleReconnect();
  void DropViewsNotIn(const std::set<DWORD>& open);
  DWORD NextShown() const;  // under m_mu
  void ShowInstead(DWORD view);
  void Post(std::function<void()> task);  // to the worker thread
  void WorkerLoop();
  void Send(std::vector<BYTE> frame);
  void RunUpload(QString path, DocId folder, int kind, bool localConvert, bool share);
  void ShowView(DWORD view);                      // under m_mu
  void RequestPage(const DocId& doc, WORD page);  // under m_mu
  void Repaint();
  void Message(int code, const QString& text, int stat);
  bool WaitTicket();
  void SendLogin();
  bool RetryRefusedLogin();
  void Finish(int code, const QString& text, int stat);

  QPointer<CDocView> m_view;
  std::shared_ptr<kznet::CNetConnection> m_conn;
  // Reconnecting: the last login, whether the link is wanted (between Login
  // and Logout), whether its loss was told, the next pause, and the number
  // of the current connection (a replaced one's end is not a loss).
  struct SavedLogin {
    ST_DOC_LOGIN login;
    std::u16string host;
  };
  std::mutex m_linkMu;
  SavedLogin m_saved;
  std::atomic<bool> m_wantLink{false};
  std::atomic<bool> m_linkLost{false};
  std::atomic<bool> m_loggedInBefore{false};
  std::atomic<bool> m_rereadList{false};  // the next list answers a re-login's re-read
  std::atomic<int> m_retryMs{0};
  std::atomic<std::uint64_t> m_connGen{0};
  // The login of this session (worker thread only).
  struct LoginTicket {
    DWORD room = 0;
    DWORD account = 0;
    WORD userId = 0;
    kzcs::MediaTicket ticket{};
    bool refetched = false;
  } m_login;
  mutable std::mutex m_mu;  // the model below
  Snapshot m_state;
  // State changes of mine sent and not yet echoed by the service (under m_mu).
  // My view moves at once; an echo that arrives while a later change is still
  // on its way shows an older state and is not applied.
  int m_statesInFlight = 0;
  std::map<std::pair<DocId, WORD>, QImage> m_pages;
  std::set<std::pair<DocId, WORD>> m_pageRequests;
  // Pieces of page images received so far (network thread only).
  std::map<std::pair<DocId, WORD>, QByteArray> m_pageParts;
  bool m_strokesRefusedTold = false;  // network thread only
  IJVDataHandleMsg* m_data = nullptr;
  IFileListHandle* m_files = nullptr;
  std::atomic<bool> m_follow{false};
  std::atomic<bool> m_leader{false};
  std::atomic<int> m_lang{0};
  ConvertOptions m_options;
  COfficeProfileFolder m_profile;  // the office profile of local conversions (one worker)
  // The office kept running for local conversions; goes before its profile folder.
  COfficeServer m_office;

  // Uploads: one at a time.
  std::atomic<bool> m_uploading{false};
  std::atomic<bool> m_converting{false};
  std::atomic<bool> m_cancel{false};
  std::atomic<DWORD> m_uploadId{0};
  std::atomic<int> m_uploadAnswer{-1};  // -1 waiting, else the result
  std::mutex m_uploadMu;
  std::condition_variable m_uploadCv;

  // Worker thread.
  std::mutex m_workMu;
  std::condition_variable m_workCv;
  std::deque<std::function<void()>> m_work;
  bool m_stop = false;
  int m_pending = 0;
  std::thread m_worker;
  QString m_pageFolder;  // guarded by m_mu
};

}  // namespace kzdoc
