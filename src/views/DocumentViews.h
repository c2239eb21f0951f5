// What the conference core uses of the document manager and the document
// windows.
#pragma once

#include <QString>
#include <memory>

#include "platform/core/WinTypes.h"

class IJVDataHandleMsg;
class IFileListMsgResult;

namespace kz::views {

// Document manager (XDocManager) over the document-share component.
class IDocManagerView {
 public:
  virtual ~IDocManagerView() = default;
  virtual int GetConvertState() = 0;
  virtual void* GetDocView() = 0;
  virtual int IsUploading() = 0;
  virtual int IsBusy() = 0;
  virtual int IsConverting() = 0;
  virtual int Login(const QString& address, WORD port, int confId, int accountId, int value,
                    const QString& address2, WORD port2) = 0;
  virtual void Logout() = 0;
  // The user id of the conference login, told before Login: the document
  // login presents the ticket that login was given.
  virtual void SetMyUserID(WORD userId) = 0;
  virtual void ResetView() = 0;
  virtual void SetFollowLead(bool follow, bool presenter) = 0;
  virtual bool GetFollowLead() const = 0;
  virtual void SetLeader(bool presenter) = 0;
  // Whether the document view takes annotation input (the presenter's right).
  virtual void SetOperable(int operable) = 0;
  virtual void SetDataHandler(IJVDataHandleMsg* handler) = 0;
  // The document component's file-list object, handed to the document list.
  virtual void* GetFileListApi() = 0;
  // The whiteboards open now, and a new whiteboard for the room (the presenter
  // opens his again after an outage that took them).
  virtual int CountWhiteboards() = 0;
  virtual void NewWhiteboard() = 0;
};

// Document tab strip (CDlgDocPageTab).
class IDocPageTabView {
 public:
  virtual ~IDocPageTabView() = default;
  virtual void ActivateMediaView() = 0;
  virtual void ResetItems() = 0;
  // WM_DOCPAGE_VIEW (wParam 1, lParam view id): activate a view.
  virtual void ActivateView(int viewId) = 0;
  virtual void SetLeadMode(bool presenter) = 0;
  // The view shown (the one a non-presenter may still pick in a list).
  virtual DWORD GetActiveID() const = 0;
};

struct ST_DOC_MSG {
  int code = 0;
  int msgStat = 0;
  QString msg;
};

// Document list (CDlgFileList).
class IFileListView {
 public:
  virtual ~IFileListView() = default;
  virtual void AddReadyDocId(const BYTE* docId32) = 0;
  virtual void SetFileListApi(void* fileListApi, int confId) = 0;
  virtual void SetResultHandler(IFileListMsgResult* handler) = 0;
  virtual void PushDocMsg(std::shared_ptr<ST_DOC_MSG> msg, bool toFront) = 0;
  virtual void SetMyAccountID(int accountId) = 0;
  virtual void ShowDlg() = 0;
  virtual void HideDlg() = 0;
  virtual bool IsVisible() const = 0;
  virtual void UpdateLeaderState(bool presenter, bool force) = 0;
  virtual void UpdateManageRight() = 0;
  // The presenter flag as the disk tree's edit right.
  virtual void SetEditRight(int right) = 0;
};

// Page-turn frame (CDlgFrame).
class IDocFrameView {
 public:
  virtual ~IDocFrameView() = default;
  virtual void SetPageInfo(int kind, int value) = 0;
  virtual void SetLeadMode(bool presenter) = 0;
};

// Annotation tool column (CDlgToolBox).
class IToolBoxView {
 public:
  virtual ~IToolBoxView() = default;
  virtual void SetZoomLevel(int level, bool notify) = 0;
  virtual void ShowDlg(int showCmd) = 0;
  virtual void SetLeadMode(bool presenter) = 0;
};

}  // namespace kz::views
