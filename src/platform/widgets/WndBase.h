// The window side of the platform layer: Win32-style window operations on any
// QWidget, and a window base that is also a message target (posted messages,
// timers by id).
#pragma once

#include <QPoint>
#include <QWidget>

#include "platform/core/MessageTarget.h"
#include "platform/core/WinTypes.h"

class QKeyEvent;

// ShowWindow commands.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_MAXIMIZE = 3;
constexpr int SW_SHOWNOACTIVATE = 4;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_SHOWNA = 8;
constexpr int SW_RESTORE = 9;
// Dialog results.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
// Hit-test answers.
constexpr int HTCLIENT = 1;
constexpr int HTCAPTION = 2;

namespace kz::wnd {

// Shows or hides as the command says; SW_SHOWNOACTIVATE and SW_SHOWNA show
// without taking the focus. Returns whether the window was visible before.
bool ShowWindow(QWidget* w, int nCmdShow);
// x, y in the parent's client coordinates for a child, screen coordinates for
// a top-level window.
void MoveWindow(QWidget* w, int x, int y, int width, int height);
void MoveWindow(QWidget* w, const RECT& rc);
// Window rectangle in screen coordinates.
RECT GetWindowRect(const QWidget* w);
// Client rectangle: (0, 0, width, height).
RECT GetClientRect(const QWidget* w);
POINT ClientToScreen(const QWidget* w, POINT pt);
POINT ScreenToClient(const QWidget* w, POINT pt);
RECT ClientToScreen(const QWidget* w, const RECT& rc);
RECT ScreenToClient(const QWidget* w, const RECT& rc);
// Keeps a top-level window above the others (HWND_TOPMOST) or not.
void SetTopMost(QWidget* w, bool topMost);
bool IsTopMost(const QWidget* w);
// A top-level window without frame or title; translucent windows paint their
// own per-pixel alpha (the layered-window form). toolWindow keeps it out of
// the task bar. Call before the window is first shown.
void MakeFrameless(QWidget* w, bool translucent, bool toolWindow = true);
// Gives the window an X window role (WM_WINDOW_ROLE), which users do not see,
// and gives it again each time its native window is made anew (a change of
// flags or parent makes a new one, which Qt leaves without the role). The
// end-to-end roads tell windows of one size apart by it.
void SetWindowRole(QWidget* w, const char* role);

QRect ToQRect(const RECT& rc);
RECT ToRECT(const QRect& r);

}  // namespace kz::wnd

namespace kz {

// What both bases share: a key hook seen before any child gets the key, and
// dragging the window by its bare surface.
class CWndHooks {
 public:
  virtual ~CWndHooks() = default;
  // Key presses and releases addressed to the window or any of its children,
  // before delivery; true drops the key.
  virtual bool PreTranslateKey(QKeyEvent* /*event*/) { return false; }
  // Hit test of a press on the window's own surface (screen coordinates);
  // HTCAPTION lets the user drag the window from there.
  virtual int OnNcHitTest(QPoint /*screenPt*/) { return HTCLIENT; }

 protected:
  // Called by the bases from their mouse handlers.
  bool HandleDragPress(QWidget* self, QMouseEvent* e);
  bool HandleDragMove(QWidget* self, QMouseEvent* e);
  bool HandleDragRelease(QMouseEvent* e);
  // Installs the application-wide key hook once.
  static void InstallKeyHook();

 private:
  bool m_dragging = false;
  QPoint m_dragOffset;
};

class CWndBase : public QWidget, public CMessageTarget, public CWndHooks {
  Q_OBJECT
 public:
  explicit CWndBase(QWidget* parent = nullptr, Qt::WindowFlags flags = {});
  ~CWndBase() override;

  BOOL ShowWindow(int nCmdShow) { return wnd::ShowWindow(this, nCmdShow); }
  void MoveWindow(int x, int y, int width, int height) { wnd::MoveWindow(this, x, y, width, height); }
  void MoveWindow(const RECT& rc) { wnd::MoveWindow(this, rc); }
  void GetWindowRect(RECT* rc) const { *rc = wnd::GetWindowRect(this); }
  void GetClientRect(RECT* rc) const { *rc = wnd::GetClientRect(this); }
  BOOL IsWindowVisible() const { return isVisible(); }
  void SetTopMost(bool topMost) { wnd::SetTopMost(this, topMost); }
  void Invalidate() { update(); }

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
};

}  // namespace kz
