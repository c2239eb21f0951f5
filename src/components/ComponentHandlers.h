// Callback interfaces of the document-share and screen-share components, and
// the screen-share object the controller logs in with. Slot order is fixed.
#pragma once

#include <QString>

#include "platform/core/WinTypes.h"

// Document-share component callbacks (called on its own thread).
class IJVDataHandleMsg {
 public:
  virtual void OnWbMsgResult(int value, int unused) = 0;                     // slot 0
  virtual int GetMainShowCmd() = 0;                                          // slot 1
  virtual void OnShowToolBox(BYTE show) = 0;                                 // slot 2
  virtual void OnToolBoxState(WORD state) = 0;                               // slot 3
  virtual void OnDocNotify(int type, int kind, int value) = 0;               // slot 4
  virtual void OnDocReady(const void* docId32) = 0;                          // slot 5
  virtual void OnDocMessage(int code, const QString& msg, int msgStat) = 0;  // slot 6

 protected:
  ~IJVDataHandleMsg() = default;
};

// Document list results (called on the document component's thread).
class IFileListMsgResult {
 public:
  virtual void OnFileListResult(int value, int unused) = 0;  // slot 0

 protected:
  ~IFileListMsgResult() = default;
};

// Screen-share component callbacks (called on its own thread).
class IRemoteControlHandler {
 public:
  virtual void OnScreenLogin(int value) = 0;                    // slot 0
  virtual void OnScreenShareState(int nStatus) = 0;             // slot 1
  virtual void OnScreenSendRequest(int nStatus) = 0;            // slot 2
  virtual int OnScreenReceiverMsg(int wParam, int unused) = 0;  // slot 3
  virtual int OnScreenSenderMsg(int wParam, int unused) = 0;    // slot 4

 protected:
  ~IRemoteControlHandler() = default;
};

// The screen-share object: the entries the conference core calls.
class IScreenShareObject {
 public:
  virtual ~IScreenShareObject() = default;
  // entry 0
  virtual int Login(const char* server, WORD port, WORD myUserId, int channel, IRemoteControlHandler* handler,
                    HWND32 viewer) = 0;
  // entry 1
  virtual void Logout() = 0;
  // entry 2: what to share (3 desktop, 1 program windows), option, frames a
  // second, monitor (screen index + 1), switch a running share.
  virtual void SetShareMode(int mode, int option, int frameRate, int monitor, int switchNow) = 0;
  // entry 5: start sending; the start is reported through OnScreenShareState(0).
  virtual int StartSend(int value) = 0;
  // entry 6: stop sharing my screen for control.
  virtual void StopControlShare() = 0;
  // entry 7: allow (1) or refuse (0) remote input on my shared screen.
  virtual void AnswerControl(int allow) = 0;
  // entry 8: receive a user's shared screen on a channel; nonzero when started.
  virtual int RecvScreen(WORD userId, int channel) = 0;
  // entry 10: stop receiving (1) a shared screen.
  virtual void StopRecvScreen(int value) = 0;
  // Who may control my shared screen once input is allowed: only the peers
  // the local user accepted; input from anyone else is dropped.
  virtual void SetControlPeer(WORD userId, int allowed) = 0;
  virtual void ClearControlPeers() = 0;
  // Adds the bytes of shared screens sent (sent) and received (received)
  // since the last reset; reset starts both counts again.
  virtual void GetStatTotals(UINT64* sent, UINT64* received, bool reset) = 0;
};
