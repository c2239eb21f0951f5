// What the document windows need from the meeting window and the conference
// controller. The program fills the hooks once the main window exists; an
// empty hook means "no conference controller" (or no such window) and the
// caller takes the path the document windows take without one.
#pragma once

#include <QString>
#include <functional>

#include "platform/core/WinTypes.h"

class XDocManager;
class CDlgFrame;
class CDlgToolBox;
class CDlgDoc;
class CDlgPopSwitch;

namespace kzdocs {

struct CDocHost {
  std::function<bool()> isLeader;            // XMainFrame::IsLeader
  std::function<XDocManager*()> docManager;  // XMainFrame::GetDocManager
  std::function<int()> winMode;              // the main window's win mode
  std::function<void(int)> switchWinMode;    // CKZClientDlg::SwitchWinMode
  std::function<bool()> fullScreen;          // g_bFullScreen
  std::function<bool()> minimized;           // the main window is minimised
  std::function<int()> workAreaTop;          // top of the main window's monitor work area
  // Asks whether to close a document view (message box, text 1498 / 1486); the
  // answer comes later through the callback.
  std::function<void(DWORD viewId, std::function<void(bool)> answer)> askCloseView;
  std::function<void()> stopMediaShare;   // ID_MEDIA_SHARE_STOP to the main window
  std::function<CDlgFrame*()> docFrame;   // CKZClientDlg::GetDocFrameDlg
  std::function<CDlgToolBox*()> toolBox;  // CKZClientDlg::GetToolBoxDlg
  std::function<CDlgDoc*()> docDlg;       // XLayoutManager::GetDocDlg
  // For the tab strip's choice of win mode after a tab goes.
  std::function<int()> screenStatus;      // XMainFrame::GetScreenStatus (2: viewing a shared screen)
  std::function<int()> controlState;      // XMainFrame::GetControlState (1: controlling a participant)
  std::function<int()> mediaShareState;   // 1: I share a media file, 2: another participant does
  std::function<bool()> wasInDocMode;     // the main window has been in a document mode before
  // The control bar's document tab strip (CDlgControlBar::AddDocItem / RemoveDocItem).
  std::function<int(const QString& caption, int viewId)> addDocItem;
  std::function<bool(int viewId, bool keepActive)> removeDocItem;
  // The tab strip holds a tab for that view / activates it (WM_DOCPAGE_BTN 1).
  std::function<bool(int viewId)> hasDocTab;
  // The open-documents list of the full-screen bar's share menu, null while
  // there is no bar; the tab strip keeps one entry in it per tab.
  std::function<CDlgPopSwitch*()> shareDocList;
  std::function<void(int viewId)> activateDocTab;
  // WM_DOCMODE_RELAYOUT to the main window (document mode, laid out again).
  std::function<void()> docModeRelayout;
  std::function<bool()> isAdmin;   // XMainFrame::IsAdmin
  std::function<int()> myAccount;  // XMainFrame::GetMyAccountID
  // The main window's upload command (CKZClientDlg::UploadDocument).
  std::function<void()> uploadDocument;
  // XMainFrame::ShareLocalDoc (path, switch to document mode, upload, server conversion).
  std::function<bool(const QString&, int, int, int)> shareLocalDoc;
};

// The document uploaded to be shared, waiting until the list names it.
struct ST_DOC_FILE_ITEM;
ST_DOC_FILE_ITEM& PendingShare();
bool& PendingShareFlag();

CDocHost& DocHost();

// True without a conference controller (as the windows behave when there is none).
inline bool IsLeaderOrAlone() {
  return !DocHost().isLeader || DocHost().isLeader();
}
// The document manager, null without one.
inline XDocManager* DocManager() {
  return DocHost().docManager ? DocHost().docManager() : nullptr;
}

// The same for the administrator right.
inline bool IsAdminOrAlone() {
  return !DocHost().isAdmin || DocHost().isAdmin();
}
inline bool HasController() {
  return static_cast<bool>(DocHost().isLeader);
}

}  // namespace kzdocs
