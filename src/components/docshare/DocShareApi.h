// The document-share component: shows documents and whiteboards, keeps the
// room's network disk and talks to the document server (meeting-service).
// Interfaces keep the slot order of the component they stand in for; slots no
// caller uses are kept as placeholders so that the order stays.
#pragma once

#include <QString>

#include "platform/core/WinTypes.h"

class QWidget;
class IJVDataHandleMsg;
class IFileListMsgResult;

// Passed by address to Login; read only during the call.
// Values of data-handler slot 0 beyond the login result: the document
// connection was lost (the component connects again by itself), and it is back.
constexpr int DOC_LINK_LOST = 7;
constexpr int DOC_LINK_BACK = 8;

struct ST_DOC_LOGIN {
  int nReserved0 = 0;
  int nReserved1 = 0;
  int nAccountID = 0;
  int nConfID = 0;
  WORD wPortA = 0;
  const char16_t* pszAddrA = nullptr;
  int nServerValue = 0;
  const char16_t* pszAddrB = nullptr;
  WORD wPortB = 0;
  // The user id of the conference login: the component presents that login's
  // ticket (issued on the conference connection) to the document server.
  WORD wUserID = 0;
};

// What the file tree hands over to open a document.
struct ST_DOC_OPEN_INFO {
  char16_t wId[16] = {};  // 16 raw bytes, one per unit
  BYTE byKind = 2;
  WORD wPageCount = 0;
  BYTE byDocFlag = 0;
  char16_t szName[256] = {};
};

// File-list callbacks (the network-disk tree implements them); called on the
// component's threads. Ids are 32 bytes (16 units of one byte each).
class IFileListHandle {
 public:
  virtual void OnFileDeleted(const BYTE* id) = 0;                                          // 0
  virtual void OnFileRenamed(const BYTE* id, const QString& name) = 0;                     // 1
  virtual void OnFileMoved(const BYTE* id, const BYTE* oldParent, const BYTE* newParent) = 0;  // 2
  virtual void OnFileList(const BYTE* data, int length) = 0;                               // 3
  virtual void OnFileAdded(const BYTE* id, int nDocAttr, BYTE kind, const BYTE* parent, BYTE byDocFlag,
                           WORD pageCount, int wDocAttr1, int wDocAttr2, const QString& name,
                           const QString& extra, int owner) = 0;                           // 4
  virtual void OnFileStatus(const BYTE* id, WORD pageCount) = 0;                           // 5
  virtual void OnAddDocView(const QString& name, int viewId) = 0;                          // 6
  virtual void OnRemoveDocView(int viewId, BYTE keepActive) = 0;                           // 7
  // 8, ours: the list read again after a login to the document server but the
  // first (the server may have come back without its files).
  virtual void OnFileListReread(const BYTE* data, int length) = 0;

 protected:
  ~IFileListHandle() = default;
};

class IJVDocView {
 public:
  virtual void Reserved0() {}
  virtual void Reserved1() {}
  virtual void MoveView(const RECT* rc) = 0;  // 2: relative to the document window
  virtual void Reserved3() {}
  virtual void SetOperable(int operable) = 0;  // 4
  virtual void Reserved5() {}
  virtual void Reserved6() {}
  virtual void Reset() = 0;              // 7
  virtual void SetLeader(int leader) = 0;  // 8
  virtual void Reserved9() {}
  virtual void Reserved10() {}
  // 11: 0 laser, 1 pencil, 2 arrow, 3 rectangle, 4 text, 5 eraser, 6 zoom level a,
  // 7 go to page a, 8 drag; for 1..4 and 8 a = size index, b = colour index.
  virtual void ToolCmd(WORD cmd, WORD a, WORD b) = 0;
  virtual int GetZoomPercent() = 0;  // 12

 protected:
  ~IJVDocView() = default;
};

class IJVDocFileList {
 public:
  virtual void SetHandler(IFileListHandle* handler) = 0;  // 0
  virtual void Reserved1() {}
  // 2: converts here, then uploads the pages' document.
  virtual int UploadLocalConvert(const QString& path, const BYTE* folderId, int share) = 0;
  // 3: kind 4 = the server converts; else a PDF or image goes up as it is.
  virtual int Upload(const BYTE* folderId, const QString& path, int kind, int share, int unused) = 0;
  virtual void Reserved4() {}
  virtual void Reserved5() {}
  virtual int Rename(const BYTE* id, const QString& name) = 0;        // 6
  virtual int Delete(const BYTE* id) = 0;                             // 7
  virtual int Move(const BYTE* id, const BYTE* newParent) = 0;        // 8
  virtual int NewFolder(const BYTE* parent, const QString& name) = 0;  // 9
  virtual int Open(const ST_DOC_OPEN_INFO* info, int previewOnly) = 0;  // 10
  virtual int FetchPage(const BYTE* id, int page) = 0;               // 11 (1-based)
  virtual void ReloadList() = 0;                                      // 12
  virtual void Reserved13() {}
  virtual int NewWhiteboard() = 0;                 // 14
  virtual void CloseView(DWORD viewId) = 0;        // 15
  virtual void SetActiveView(DWORD viewId) = 0;    // 16
  virtual DWORD GetActiveView() = 0;               // 17
  virtual DWORD GetViewOfDoc(const BYTE* id) = 0;  // 18: 0 if not open
  virtual bool HasOffice() = 0;                    // 19
  virtual void GetConvertCaps(BYTE* word, BYTE* excel, BYTE* presentation) = 0;  // 20
  virtual int GetWhiteboardCount() = 0;  // 21, ours: the whiteboards open now

 protected:
  ~IJVDocFileList() = default;
};

class IJVDocShare {
 public:
  virtual int Login(const ST_DOC_LOGIN* login) = 0;  // 0
  virtual void Logout() = 0;                         // 1
  virtual void Reserved2() {}
  virtual void SetLanguage(int lang) = 0;  // 3
  virtual void Reserved4() {}
  virtual void Reserved5() {}
  virtual void SetDataHandler(IJVDataHandleMsg* handler) = 0;  // 6
  virtual IJVDocView* GetDocView() = 0;                         // 7
  virtual IJVDocFileList* GetFileList() = 0;                    // 8
  virtual void Reserved9() {}
  virtual int IsConverting() = 0;  // 10
  virtual int IsUploading() = 0;   // 11
  virtual int IsBusy() = 0;        // 12
  virtual void Reserved13() {}
  virtual void Reserved14() {}
  virtual void Reserved15() {}
  virtual void CancelUpload() = 0;  // 16
  virtual void Reserved17() {}
  // 18: -1 no server conversion, 0/1 free, above 1 busy.
  virtual int GetConvertState() = 0;
  virtual void SetFollowLead(int follow, bool leader) = 0;  // 19

 protected:
  ~IJVDocShare() = default;
};

// Ordinal 1: the component for a document window (GUI thread); ordinal 2 releases it.
IJVDocShare* JVDocShare_Create(QWidget* docWindow, int lang);
void JVDocShare_Release(IJVDocShare* share);
