/*
 * Forwards calls to the document-share component through three raw pointers that the constructor
 * fetches once: the component, its view and its file list. A pointer may be null, and the wrappers
 * then do nothing or return a neutral value. Two pieces of state are kept here as well: the follow
 * setting, read from the INI file at each login, and the presenter role, which is handed on with
 * that setting and masks it in IsFollowLead.
 */
#include "docs/XDocManager.h"

#include <QDir>

#include "Common/AppInfo.h"
#include "Common/ConfigManger.h"
#include "platform/core/Log.h"
#include "platform/core/Profile.h"


XDocManager::XDocManager(QWidget* docWindow, Factory factory) {
  // Taken before the default factory is filled in, since afterwards the two cases look alike. The
  // destructor releases only a component created by the default; one from a passed-in factory is
  // left to its provider.
  m_bOwnComponent = !factory;
  if (!factory) factory = [](QWidget* w, int lang) { return JVDocShare_Create(w, lang); };
  m_pDocShare = factory(docWindow, g_ConfigManger.GetLanguage());
  m_nFollowLead = 1;
  if (m_pDocShare) {
    m_pDocView = m_pDocShare->GetDocView();
    m_pFileList = m_pDocShare->GetFileList();
  }
  // A missing office suite is only logged; the manager stays usable.
  if (m_pFileList && !m_pFileList->HasOffice()) {
    LOG_WARN("[%s:%d] <检查是否安装WPS或者office启动失败>", "XDocManager.cpp", 17);
  }
}

XDocManager::~XDocManager() {
  if (m_pDocShare) {
    if (m_bOwnComponent) JVDocShare_Release(m_pDocShare);
    m_pDocShare = nullptr;
    m_pDocView = nullptr;
    m_pFileList = nullptr;
  }
}

QString XDocManager::ClientIni() {
  return QDir(g_ConfigManger.GetDataSaveDir()).filePath(QStringLiteral("Client.ini"));
}

int XDocManager::Login(const QString& address, WORD port, int confId, int accountId, int value,
                       const QString& address2, WORD port2) {
  // This replaces any follow value set before the login; a missing key counts as 0.
  SetFollowLead(kz::profile::ReadInt(ClientIni(), QStringLiteral("WBFileControl"), QStringLiteral("DocFollowLead"), 0));
  if (!m_pDocShare) return 0;
  // Each address is widened into 16 units, as the server record holds them.
  char16_t a[16] = {}, b[16] = {};
  // Copying stops at 15 units, so the last of the 16 stays zero and ends the string. A dotted IPv4
  // address needs at most 15 (twelve digits and three dots); longer text is cut.
  for (int i = 0; i < 15 && i < address.size(); ++i) a[i] = address[i].unicode();
  for (int i = 0; i < 15 && i < address2.size(); ++i) b[i] = address2[i].unicode();
  ST_DOC_LOGIN login;
  login.nAccountID = accountId;
  login.nConfID = confId;
  login.wPortA = port;
  // Points into this method's stack, so the pointer is good only until Login returns.
  login.pszAddrA = a;
  login.nServerValue = value;
  login.pszAddrB = b;
  login.wPortB = port2;
  login.wUserID = m_wUserID;
  return m_pDocShare->Login(&login);
}

void XDocManager::Logout() {
  if (m_pDocShare) m_pDocShare->Logout();
}
void XDocManager::SetLanguage() {
  if (m_pDocShare) m_pDocShare->SetLanguage(g_ConfigManger.GetLanguage());
}
void XDocManager::SetDataHandler(IJVDataHandleMsg* handler) {
  if (m_pDocShare) m_pDocShare->SetDataHandler(handler);
}
int XDocManager::IsConverting() {
  return m_pDocShare ? m_pDocShare->IsConverting() : 0;
}
int XDocManager::IsUploading() {
  return m_pDocShare ? m_pDocShare->IsUploading() : 0;
}
int XDocManager::IsBusy() {
  return m_pDocShare ? m_pDocShare->IsBusy() : 0;
}
void XDocManager::CancelUpload() {
  if (m_pDocShare) m_pDocShare->CancelUpload();
}
int XDocManager::GetConvertState() {
  return m_pDocShare ? m_pDocShare->GetConvertState() : -1;
}

void XDocManager::SetFollowLead(bool follow, bool presenter) {
  // Stored first, because the one-argument overload passes m_bLeader on to the component.
  m_bLeader = presenter;
  SetFollowLead(follow ? 1 : 0);
}

// Without a component the stored setting stays as it was, so GetFollowLead does not report a value
// that was never applied.
void XDocManager::SetFollowLead(int follow) {
  if (!m_pDocShare) return;
  m_pDocShare->SetFollowLead(follow, m_bLeader);
  m_nFollowLead = follow;
}

// A presenter follows nobody: with the setting at 1 and m_bLeader true this gives 0, while
// GetFollowLead still gives true.
int XDocManager::IsFollowLead() const {
  return m_bLeader ? 0 : m_nFollowLead;
}

void XDocManager::ResetView() {
  if (m_pDocView) m_pDocView->Reset();
}
void XDocManager::SetOperable(int operable) {
  if (m_pDocView) m_pDocView->SetOperable(operable);
}
void XDocManager::SetLeader(bool presenter) {
  // Remembered even when there is no view, for IsFollowLead and the next SetFollowLead.
  m_bLeader = presenter;
  if (m_pDocView) m_pDocView->SetLeader(presenter ? 1 : 0);
}
void XDocManager::SendToolCmd(WORD cmd, WORD a, WORD b) {
  if (m_pDocView) m_pDocView->ToolCmd(cmd, a, b);
}
int XDocManager::GetZoomPercent() {
  return m_pDocView ? m_pDocView->GetZoomPercent() : 0;
}
void XDocManager::RefreshFileList() {
  if (m_pFileList) m_pFileList->ReloadList();
}

// The results go into globals, which keep their earlier values when there is no file list. Word
// and Excel are reduced to yes or no, while the PowerPoint value is kept as a number.
void XDocManager::GetConvertCaps() {
  if (!m_pFileList) return;
  BYTE word = 0, excel = 0, ppt = 0;
  m_pFileList->GetConvertCaps(&word, &excel, &ppt);
  g_bConvertWord = word != 0;
  g_bConvertExcel = excel != 0;
  g_nConvertPpt = ppt;
}
