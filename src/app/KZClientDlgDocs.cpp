// The meeting window's documents: the document window placed by the layout
// manager, the document manager handed to the conference controller, the tab
// strip in the control bar, the page-turn frame and the tool column, and what
// the document windows ask of the meeting window (kzdocs::DocHost).
#include <QPointer>

#include "Common/AppInfo.h"
#include "Common/ConfigManger.h"
#include "app/KZClientDlg.h"
#include "conference/MainFrame.h"
#include "docs/DlgDoc.h"
#include "docs/DlgDocPageTab.h"
#include "docs/DlgFileList.h"
#include "docs/DlgFrame.h"
#include "docs/DlgToolBox.h"
#include "docs/DocHost.h"
#include "docs/DocViewTabs.h"
#include "docs/XDocManager.h"
#include "platform/core/Log.h"
#include "platform/core/Profile.h"
#include "roomctl/ShareDocList.h"
#include "ui/UiHost.h"
#include "video/LayoutManager.h"

using namespace kz::views;

// Builds the document side of the meeting window and wires it up through tables of callbacks.
// CreateDocWindows makes the document window first, then the manager on top of it, the tab strip
// and the file-list feed, and ends by filling the kzdocs host table. AttachDocManager passes the
// manager to the conference frame, and ReleaseDocWindows takes the links back before it destroys
// the objects. Callbacks reach this window through QPointer, so a late call gets a neutral result;
// those that capture the frame hold a raw pointer and are valid only while that frame lives.
IFileListWnd* CKZClientDlg::CreateFileList() {
  auto* list = new CDlgFileList(this);
  list->Create(this);
  return list;
}

// Links the box with the file list in both directions, so m_pDlgFileList has to exist already;
// otherwise the box is returned unlinked.
ILocalUpWnd* CKZClientDlg::CreateLocalUp() {
  auto* box = new CDlgFileLocalUpInfo(this);
  box->Create(this);
  if (auto* list = dynamic_cast<CDlgFileList*>(m_pDlgFileList)) {
    list->SetLocalUp(box);
    // The hook is stored in the box and may outlive the list, hence the weak pointer.
    QPointer<CDlgFileList> l(list);
    box->SetResetHook([l] {
      if (l) l->ResetUploadState();
    });
  }
  return box;
}

IDocFrameWnd* CKZClientDlg::CreateDocFrameDlg() {
  auto* frame = new CDlgFrame(this);
  frame->Create();
  return frame;
}

IToolBoxWnd* CKZClientDlg::CreateToolBoxDlg() {
  auto* box = new CDlgToolBox(this);
  box->Create();
  return box;
}

void CKZClientDlg::CreateDocWindows() {
  // The document window is one of the layout's display windows.
  // A visible child without area until the layout gives it one, as the
  // layout shows and hides its display windows by their rectangles.
  m_pDocDlg = new CDlgDoc(this);
  m_pDocDlg->setGeometry(0, 0, 0, 0);
  if (auto* layout = dynamic_cast<XLayoutManager*>(m_pLayout.get())) {
    // One call sets three windows at once, so the media and screen windows are passed back as they
    // are.
    layout->SetDisplayWindows(m_pDocDlg, layout->GetMediaPlayDlg(), layout->GetScreenPlayDlg());
    QPointer<CDlgDoc> doc(m_pDocDlg);
    layout->SetDocPageKeyHandler([doc](int vk) {
      if (doc) doc->OnPageKey(vk);
    });
  }
  // The manager needs the window and the window needs the manager's view, so the window is made
  // first and gets the view afterwards.
  m_pDocManager = std::make_unique<XDocManager>(m_pDocDlg);
  m_pDocDlg->SetDocView(m_pDocManager->DocView());
  // The tab strip lives in the control bar, which places and shows it.
  if (QWidget* bar = m_pDlgControlBar != nullptr ? m_pDlgControlBar->Widget() : nullptr) {
    const int maxDocs = kz::profile::ReadInt(XDocManager::ClientIni(), QStringLiteral("appinfo"),
                                             QStringLiteral("wMaxOpenDocs"), 8);
    // The configured count is held to 1..64 before 2 is added: the default 8 gives 10, 0 gives 3
    // and 100 gives 66.
    m_pDocTab = new CDlgDocPageTab(std::clamp(maxDocs, 1, 64) + 2, bar);
    m_pDocTab->hide();
    m_roomHost.docStrip = m_pDocTab;
    m_roomHost.docPageTab = m_pDocTab;
    QPointer<CDlgDocPageTab> tab(m_pDocTab);
    m_roomHost.docAddItem = [tab](const QString& caption, int viewId) {
      return tab ? static_cast<int>(tab->AddItem(caption, static_cast<DWORD>(viewId))) : 0;
    };
    m_roomHost.docRemoveItem = [tab](int viewId, bool keepActive) {
      return tab ? static_cast<int>(tab->RemoveItem(static_cast<DWORD>(viewId), keepActive)) : 0;
    };
    m_roomHost.docUpdateLeaderState = [tab] {
      if (tab) tab->UpdateLeaderState();
    };
    kz::ui::UiHost().docPageTab = [tab]() -> kz::CMessageTarget* { return tab.data(); };
  }
  m_pDocFeed = std::make_unique<kzdocs::CDocViewFeed>();
  // The file list is given a plain pointer while m_pDocFeed keeps ownership, so the handler must
  // be taken off before the feed is destroyed.
  if (IJVDocFileList* files = m_pDocManager->FileList()) files->SetHandler(m_pDocFeed.get());
  FillDocHost();
}

// Starts from an empty table, so without a frame the entries that depend on it keep their
// defaults. The other entries look up members when called, which lets them follow windows created
// or deleted later.
void CKZClientDlg::FillDocHost() {
  kzdocs::CDocHost& h = kzdocs::DocHost();
  h = kzdocs::CDocHost{};
  QPointer<CKZClientDlg> self(this);
  XMainFrame* frame = m_pFrame;
  if (frame != nullptr) {
    h.isLeader = [frame] { return frame->IsLeader(); };
    h.screenStatus = [frame] { return static_cast<int>(frame->GetScreenStatus()); };
    h.controlState = [frame] { return static_cast<int>(frame->GetReControlStatus()); };
    h.mediaShareState = [frame] { return static_cast<int>(frame->GetMediaShareState()); };
  }
  h.docManager = [self]() -> XDocManager* { return self ? self->m_pDocManager.get() : nullptr; };
  h.winMode = [self] { return self ? static_cast<int>(self->GetMainMode()) : 0; };
  h.switchWinMode = [self](int mode) {
    if (self) self->SwitchWinMode(static_cast<BYTE>(mode), 1);
  };
  h.fullScreen = [self] { return self && self->m_bFullScreen != 0; };
  h.minimized = [self] { return self && self->isMinimized(); };
  h.workAreaTop = [self] { return self ? self->MonitorRect(true).top() : 0; };
  // The answer comes through the message box's callback and is true only for IDOK. If this window
  // is already gone, the answer is not called at all.
  h.askCloseView = [self](DWORD, std::function<void(bool)> answer) {
    if (!self) return;
    self->MessageBox(GetLangText(1498), GetLangText(1486), 1,
                     [answer = std::move(answer)](int result) { answer(result == IDOK); });
  };
  // Posted, not called, so the command runs through OnCommand from the message handler and not
  // inside the document window's own call.
  h.stopMediaShare = [self] {
    if (self) self->PostMessage(WM_COMMAND_POSTED, ID_MEDIA_SHARE_STOP, 0);
  };
  h.docFrame = [self]() -> CDlgFrame* {
    return self ? dynamic_cast<CDlgFrame*>(self->GetDocFrameDlg()) : nullptr;
  };
  h.toolBox = [self]() -> CDlgToolBox* {
    return self ? dynamic_cast<CDlgToolBox*>(self->GetToolBoxDlg()) : nullptr;
  };
  h.docDlg = [self]() -> CDlgDoc* { return self ? self->m_pDocDlg.data() : nullptr; };
  h.addDocItem = [self](const QString& caption, int viewId) {
    return self && self->m_pDlgControlBar != nullptr ? self->m_pDlgControlBar->AddDocItem(caption, viewId) : 0;
  };
  if (frame != nullptr) {
    h.isAdmin = [frame] { return frame->IsAdmin(); };
    h.myAccount = [frame] { return frame->GetMyAccountID(); };
    h.shareLocalDoc = [frame](const QString& path, int share, int upload, int server) {
      return frame->ShareLocalDoc(path, share, upload, server) != 0;
    };
  }
  h.uploadDocument = [self] {
    if (self) self->UploadDocument();
  };
  // The strip's button for the view id is the test: no strip or no button means no tab.
  h.hasDocTab = [self](int viewId) {
    return self && self->m_pDocTab && self->m_pDocTab->Button(static_cast<DWORD>(viewId)) != nullptr;
  };
  h.shareDocList = [self]() -> CDlgPopSwitch* {
    if (!self || self->m_pDlgFullDock == nullptr) return nullptr;
    return FullDockShareDocList(self->m_pDlgFullDock->Widget());
  };
  h.activateDocTab = [self](int viewId) {
    if (self && self->m_pDocTab) self->m_pDocTab->OnPageBtn(1, static_cast<DWORD>(viewId), false);
  };
  // Set by SwitchWinMode when mode 4 or 8 is requested.
  h.wasInDocMode = [self] { return self && self->m_bDocModeEntered; };
  // Ends up in OnDocModeRelayout, which applies mode 4 and recalculates the layout.
  h.docModeRelayout = [self] {
    if (self) self->PostMessage(WM_DOCMODE_RELAYOUT, 0, 0);
  };
  h.removeDocItem = [self](int viewId, bool keepActive) {
    if (!self || self->m_pDocTab.isNull()) return false;
    return self->m_pDocTab->RemoveItem(static_cast<DWORD>(viewId), keepActive);
  };
}

// Does nothing until both the frame and the manager exist, so it belongs after CreateDocWindows.
void CKZClientDlg::AttachDocManager() {
  if (m_pFrame != nullptr && m_pDocManager) m_pFrame->CreateDocManager(m_pDocManager.get());
}

// Undoes CreateDocWindows. Everything that could still call into the document objects is detached
// first, and the objects are destroyed last.
void CKZClientDlg::ReleaseDocWindows() {
  // The frame is cleared only if it still refers to this manager; a different one stays in place.
  if (m_pFrame != nullptr && m_pDocManager && m_pFrame->GetDocManager() == m_pDocManager.get())
    m_pFrame->CreateDocManager(nullptr);
  // Must come before the feed is reset, or the file list would keep a pointer to a destroyed
  // handler.
  if (m_pDocManager && m_pDocManager->FileList() != nullptr) m_pDocManager->FileList()->SetHandler(nullptr);
  m_pDocFeed.reset();
  // This also drops the lambdas that hold the raw frame pointer.
  kzdocs::DocHost() = kzdocs::CDocHost{};
  kz::ui::UiHost().docPageTab = nullptr;
  m_roomHost.docStrip = nullptr;
  m_roomHost.docPageTab = nullptr;
  m_roomHost.docAddItem = nullptr;
  m_roomHost.docRemoveItem = nullptr;
  m_roomHost.docUpdateLeaderState = nullptr;
  // The layout manager was given the document window's address, so it gets null before that window
  // is deleted.
  if (auto* layout = dynamic_cast<XLayoutManager*>(m_pLayout.get()))
    layout->SetDisplayWindows(nullptr, layout->GetMediaPlayDlg(), layout->GetScreenPlayDlg());
  m_pDocManager.reset();  // the component and its view go
  // Both pointers turn null by themselves if a parent has already deleted the widget, and deleting
  // null does nothing.
  delete m_pDocDlg.data();
  delete m_pDocTab.data();
}

// Goes to mode 4 first, so the document area is laid out before the new whiteboard is added.
void CKZClientDlg::OnNewWhiteboard() {
  if (m_pFrame == nullptr) return;
  SwitchWinMode(4, 1);
  if (m_pDocManager && m_pDocManager->FileList() != nullptr) m_pDocManager->FileList()->NewWhiteboard();
}
