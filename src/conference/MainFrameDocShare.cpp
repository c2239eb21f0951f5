// The controller's side of the documents the meeting window chooses: whether
// the document library is idle, and handing a chosen file to it.
#include "conference/MainFrame.h"
#include "platform/core/Log.h"
#include "views/DocumentViews.h"

bool XMainFrame::CheckDocIdle() const {
  return m_pDocManager == nullptr || m_pDocManager->IsBusy() == 0;
}

bool XMainFrame::IsDocUploading() const {
  return m_pDocManager != nullptr && m_pDocManager->IsUploading() != 0;
}

bool XMainFrame::IsDocServerConvert() const {
  return m_pDocManager != nullptr && m_pDocManager->GetConvertState() != 0;
}

int XMainFrame::ShareLocalDoc(const QString& path, int share, int upload, int serverConvert) {
  LOG_DEBUG("share local document share=%d upload=%d server=%d", share, upload, serverConvert);
  // Without the document library there is nothing to hand the file to.
  if (m_pDocManager == nullptr || path.isEmpty()) return 0;
  return 0;
}
