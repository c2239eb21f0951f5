// The screen-share component: one object per client that shares this
// machine's desktop or program windows as an H.264 stream through the media
// relay, receives another participant's shared screen into the remote-screen
// viewer, carries the viewer's control events back to the sharer and injects
// them there (only while the sharer's user allows it, only from the peer he
// allowed). Needs an X11 session: capture is XShm, input injection XTest.
//
// Threads: every entry is called on the GUI thread. The component reports to
// its IRemoteControlHandler from its own threads (the handler only posts) and
// draws into the viewer through the surface the viewer registered, on the GUI
// thread.
#pragma once

#include <QImage>
#include <QRect>
#include <QSize>

#include "platform/core/WinTypes.h"

class IRemoteControlHandler;

namespace kz::screenshare {

// Sent to the viewer window with the shared picture's size (wParam width, lParam height).
constexpr UINT WM_SCREEN_PICTURE_SIZE = 0x0400 + 110;

// Share modes of SetShareMode.
constexpr int kShareModeProgram = 1;
constexpr int kShareModeDesktop = 3;

// A participant's shared screen travels under his user id plus this channel.
constexpr int kScreenMediaChannel = 6;

// Display modes of the viewer: 0 fit, 1 one-to-one (scrolling), others stretch.
constexpr BYTE kDisplayFit = 0;
constexpr BYTE kDisplayOneToOne = 1;
constexpr BYTE kDisplayStretch = 2;

// The control event of the viewer (12 bytes, packed, little-endian).
#pragma pack(push, 1)
struct ST_REMOTE_CTRL_EVENT {
  BYTE byType;     // always 2
  BYTE byKind;     // 1 keyboard, 2 mouse
  WORD wMessage;   // the window message
  int nParam1;     // key: virtual key; mouse: x; wheel: 1 forward, 0 backward
  int nParam2;     // mouse: y
};
#pragma pack(pop)
static_assert(sizeof(ST_REMOTE_CTRL_EVENT) == 12);

constexpr BYTE kCtrlEventType = 2;
constexpr BYTE kCtrlKindKey = 1;
constexpr BYTE kCtrlKindMouse = 2;
constexpr WORD kMsgKeyDown = 0x100;
constexpr WORD kMsgKeyUp = 0x101;
constexpr WORD kMsgMouseMove = 0x200;
constexpr WORD kMsgLButtonDown = 0x201;
constexpr WORD kMsgLButtonUp = 0x202;
constexpr WORD kMsgLButtonDblClk = 0x203;
constexpr WORD kMsgRButtonDown = 0x204;
constexpr WORD kMsgRButtonUp = 0x205;
constexpr WORD kMsgRButtonDblClk = 0x206;
constexpr WORD kMsgMouseWheel = 0x20A;

// Whether a control event is one of the kinds a sharer accepts.
bool IsAcceptedControlEvent(const ST_REMOTE_CTRL_EVENT& e);

// Where the viewer shows the picture: the part of the picture (source) and
// where it goes in the viewer's client area (target), for a display mode and
// the scroll offsets of the one-to-one mode. Empty for an empty picture or client.
struct ScreenPlacement {
  QRect source;
  QRect target;
};
ScreenPlacement PlaceScreenPicture(QSize picture, QSize client, BYTE displayMode, int offsetX, int offsetY);

// The viewer's drawing surface, registered under the viewer's handle on the
// GUI thread; the component calls it on the GUI thread only.
class IScreenViewSurface {
 public:
  virtual QSize ScreenViewSize() const = 0;
  // An empty picture clears the view.
  virtual void PresentScreen(const QImage& picture, const QRect& source, const QRect& target) = 0;

 protected:
  ~IScreenViewSurface() = default;
};
void RegisterScreenViewSurface(HWND32 hwnd, IScreenViewSurface* surface);
void UnregisterScreenViewSurface(HWND32 hwnd);
IScreenViewSurface* FindScreenViewSurface(HWND32 hwnd);

// The screen-share object. Entries in this order.
class IJVScreenShare {
 public:
  virtual ~IJVScreenShare() = default;
  // 0: joins the screen server (the media relay of the service); the result
  // is reported with IRemoteControlHandler::OnScreenLogin (0 logged in).
  virtual int Login(const char* server, WORD port, WORD myUserId, int channel, IRemoteControlHandler* handler,
                    HWND32 viewer) = 0;
  virtual void Logout() = 0;  // 1
  // 2: desktop (3) or program (1) windows, option, frames a second (5 or 10),
  // monitor (index of the screen + 1; 0 the first), switch a running share at once.
  virtual void SetShareMode(int mode, int option, int frameRate, int monitor, int switchNow) = 0;
  virtual void AddShareWindow(DWORD processId, HWND32 window) = 0;  // 3
  virtual void Reserved4() {}
  // 5: starts sending; OnScreenShareState(0) once the first picture went out.
  virtual int StartSend(int value) = 0;
  // 6: stops sending; OnScreenShareState(1) when a share was running.
  virtual void StopSend() = 0;
  // 7: the local user allows (1) or refuses (0) remote input on the shared screen.
  virtual void AnswerControl(int allow) = 0;
  // 8: receives the user's shared screen into the viewer; nonzero when started.
  virtual int StartRecv(WORD userId, int channel) = 0;
  virtual void Reserved9() {}
  virtual void StopRecv(int value) = 0;                        // 10
  virtual void SetViewState(int offsetX, int offsetY, int full) = 0;  // 11
  virtual void SetDisplayMode(BYTE mode) = 0;                  // 12
  virtual void SendControlEvent(const BYTE* record, int length) = 0;  // 13
  // Added behind: who may control my shared screen once input is allowed
  // (the peer the local user accepted); input from anyone else is dropped.
  virtual void SetControlPeer(WORD userId, int allowed) = 0;
  virtual void ClearControlPeers() = 0;
  // Adds the bytes sent and received since the last reset to the counters.
  virtual void GetStatTotals(UINT64* sent, UINT64* received, bool reset) = 0;
};

IJVScreenShare* JVScreenShare_Create();
void JVScreenShare_Destroy(IJVScreenShare* share);

}  // namespace kz::screenshare
