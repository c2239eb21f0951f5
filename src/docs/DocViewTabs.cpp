/*
 * Keeps the meeting window in step with the document views that open and close. A callback on
 * CDocViewFeed is posted to the GUI thread, where the free functions change the tab strip through
 * the host's hooks, then the shared open-document count, then the frame, tool column and page bar.
 * Each hook is tested before use, and so is the window it returns.
 */
#include "docs/DocViewTabs.h"

#include "Common/AppInfo.h"
#include "docs/DlgDoc.h"
#include "docs/DlgFrame.h"
#include "docs/DlgToolBox.h"
#include "docs/DocHost.h"
#include "docs/XDocManager.h"
#include "platform/core/Log.h"
#include "platform/widgets/WndBase.h"

namespace kzdocs {

void AddDocView(const QString& name, int viewId) {
  LOG_DEBUG("[%s:%d] <添加文档view>", "DocViewTabs", __LINE__);
  CDocHost& h = DocHost();
  // The count below must match the tabs, so a view the strip did not accept changes nothing.
  if (!h.addDocItem || !h.addDocItem(name, viewId)) return;
  ++g_nOpenDocCount;
  if (CDlgFrame* frame = h.docFrame ? h.docFrame() : nullptr) {
    const bool full = h.fullScreen && h.fullScreen();
    // Shown without activation, so the frame does not take the focus.
    kz::wnd::ShowWindow(frame, full ? SW_SHOWNOACTIVATE : SW_HIDE);
  }
  const bool presenter = IsLeaderOrAlone();
  if (CDlgToolBox* box = h.toolBox ? h.toolBox() : nullptr) box->EnableTools(presenter);
  if (CDlgDoc* doc = h.docDlg ? h.docDlg() : nullptr) doc->SetOperable(presenter ? 1 : 0);
  // The view itself takes annotation input only from the presenter.
  if (XDocManager* m = DocManager()) m->SetOperable(presenter ? 1 : 0);
}

void RemoveDocView(int viewId, bool keepActive) {
  LOG_DEBUG("[%s:%d] <移除文档view>", "DocViewTabs", __LINE__);
  CDocHost& h = DocHost();
  if (!h.removeDocItem || !h.removeDocItem(viewId, keepActive)) return;
  // CloseAllDocViews zeroes the count without removing tabs, so a later removal must not take it
  // below zero.
  if (g_nOpenDocCount > 0) --g_nOpenDocCount;
  // The windows are reset only when the last document goes.
  if (g_nOpenDocCount != 0) return;
  if (CDlgFrame* frame = h.docFrame ? h.docFrame() : nullptr) {
    frame->hide();
    // The page numbers of the last document go with it.
    frame->ResetPages();
  }
  if (CDlgToolBox* box = h.toolBox ? h.toolBox() : nullptr) box->EnableTools(false);
  if (CDlgDoc* doc = h.docDlg ? h.docDlg() : nullptr) doc->SetOperable(0);
}

void CloseAllDocViews() {
  CDocHost& h = DocHost();
  g_nOpenDocCount = 0;
  if (CDlgFrame* frame = h.docFrame ? h.docFrame() : nullptr) {
    frame->hide();
    frame->ResetPages();
  }
  if (CDlgToolBox* box = h.toolBox ? h.toolBox() : nullptr) box->EnableTools(false);
  if (CDlgDoc* doc = h.docDlg ? h.docDlg() : nullptr) doc->SetOperable(0);
  LOG_DEBUG("every document view closed");
}

// A QObject belongs to the thread that creates it, so the feed has to be constructed on the GUI
// thread for the queued calls to run there.
CDocViewFeed::CDocViewFeed() : m_gui(new QObject) {}
CDocViewFeed::~CDocViewFeed() {
  delete m_gui;
}

// Queued to one GUI-thread object: calls from one thread keep their order, and
// the component's thread never waits for the GUI thread.
void CDocViewFeed::OnAddDocView(const QString& name, int viewId) {
  // name is captured by value because the call runs after this function has returned.
  QMetaObject::invokeMethod(m_gui, [name, viewId] { AddDocView(name, viewId); }, Qt::QueuedConnection);
}
void CDocViewFeed::OnRemoveDocView(int viewId, BYTE keepActive) {
  QMetaObject::invokeMethod(m_gui, [viewId, keepActive] { RemoveDocView(viewId, keepActive != 0); },
                            Qt::QueuedConnection);
}

}  // namespace kzdocs
