#include "docs/DocViewTabs.h"

#include "Common/AppInfo.h"
#include "docs/DlgDoc.h"
#include "docs/DlgFrame.h"
#include "docs/DlgToolBox.h"
#include "docs/DocHost.h"
#include "platform/core/Log.h"
#include "platform/widgets/WndBase.h"

namespace kzdocs {

void AddDocView(const QString& name, int viewId) {
  LOG_DEBUG("[%s:%d] <添加文档view>", "DocViewTabs", __LINE__);
  CDocHost& h = DocHost();
  if (!h.addDocItem || !h.addDocItem(name, viewId)) return;
  ++g_nOpenDocCount;
  if (CDlgFrame* frame = h.docFrame ? h.docFrame() : nullptr) {
    const bool full = h.fullScreen && h.fullScreen();
    kz::wnd::ShowWindow(frame, full ? SW_SHOWNOACTIVATE : SW_HIDE);
  }
  const bool presenter = IsLeaderOrAlone();
  if (CDlgToolBox* box = h.toolBox ? h.toolBox() : nullptr) box->EnableTools(presenter);
  if (CDlgDoc* doc = h.docDlg ? h.docDlg() : nullptr) doc->SetOperable(presenter ? 1 : 0);
}

void RemoveDocView(int viewId, bool keepActive) {
  LOG_DEBUG("[%s:%d] <移除文档view>", "DocViewTabs", __LINE__);
  CDocHost& h = DocHost();
  if (!h.removeDocItem || !h.removeDocItem(viewId, keepActive)) return;
  if (g_nOpenDocCount > 0) --g_nOpenDocCount;
  if (g_nOpenDocCount != 0) return;
  if (CDlgFrame* frame = h.docFrame ? h.docFrame() : nullptr) frame->hide();
  if (CDlgToolBox* box = h.toolBox ? h.toolBox() : nullptr) box->EnableTools(false);
  if (CDlgDoc* doc = h.docDlg ? h.docDlg() : nullptr) doc->SetOperable(0);
}

CDocViewFeed::CDocViewFeed() : m_gui(new QObject) {}
CDocViewFeed::~CDocViewFeed() {
  delete m_gui;
}

void CDocViewFeed::OnFileDeleted(const BYTE* id) {
  if (IFileListHandle* n = m_next) n->OnFileDeleted(id);
}
void CDocViewFeed::OnFileRenamed(const BYTE* id, const QString& name) {
  if (IFileListHandle* n = m_next) n->OnFileRenamed(id, name);
}
void CDocViewFeed::OnFileMoved(const BYTE* id, const BYTE* oldParent, const BYTE* newParent) {
  if (IFileListHandle* n = m_next) n->OnFileMoved(id, oldParent, newParent);
}
void CDocViewFeed::OnFileList(const BYTE* data, int length) {
  if (IFileListHandle* n = m_next) n->OnFileList(data, length);
}
void CDocViewFeed::OnFileAdded(const BYTE* id, int nDocAttr, BYTE kind, const BYTE* parent, BYTE byDocFlag,
                               WORD pageCount, int attr1, int attr2, const QString& name, const QString& extra,
                               int owner) {
  if (IFileListHandle* n = m_next)
    n->OnFileAdded(id, nDocAttr, kind, parent, byDocFlag, pageCount, attr1, attr2, name, extra, owner);
}
void CDocViewFeed::OnFileStatus(const BYTE* id, WORD pageCount) {
  if (IFileListHandle* n = m_next) n->OnFileStatus(id, pageCount);
}
// Queued to one GUI-thread object: calls from one thread keep their order, and
// the component's thread never waits for the GUI thread.
void CDocViewFeed::OnAddDocView(const QString& name, int viewId) {
  QMetaObject::invokeMethod(m_gui, [name, viewId] { AddDocView(name, viewId); }, Qt::QueuedConnection);
}
void CDocViewFeed::OnRemoveDocView(int viewId, BYTE keepActive) {
  QMetaObject::invokeMethod(m_gui, [viewId, keepActive] { RemoveDocView(viewId, keepActive != 0); },
                            Qt::QueuedConnection);
}

}  // namespace kzdocs
