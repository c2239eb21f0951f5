// The screen board component: a top-most board over my shared monitor (or
// the shared program's window) on which I draw with a pen while I share. It
// is an ordinary top-level window, so the desktop capture sends the drawing
// to the others with the rest of the screen. The controls of the full-screen
// bar that the bar registers stay clickable through it. Its commands reach the
// full-screen bar through the callback, always on the GUI thread.
#pragma once

#include <QFont>
#include <QRect>

#include "views/RoomControlViews.h"

class CScreenBoardWnd;

using ScreenBoardCallback = void (*)(signed char command);

// Entry points of the component: create (null when it cannot) and destroy
// (null is ignored).
kz::views::IJVScreenBoard* JVScreenBoardCreate(ScreenBoardCallback callback, float scale, int language,
                                               const QFont* font);
void JVScreenBoardDestroy(kz::views::IJVScreenBoard* board);

class CScreenBoard : public kz::views::IJVScreenBoard {
 public:
  // Commands of the callback.
  static constexpr signed char CMD_EXPAND = 1, CMD_COLLAPSE = 2, CMD_EXIT = 3, CMD_SHARE = 4, CMD_REFRESH = 5;

  CScreenBoard(ScreenBoardCallback callback, float scale, int language);
  ~CScreenBoard() override;
  void Show(bool show) override;
  bool IsShown() const override { return m_bShown; }
  void SetTarget(HWND32 window, int monitor) override;
  void SetButtonRect(const RECT* rc, int index) override;

  // Sends a command to the bar: the callback runs later on the GUI thread,
  // whichever thread this is called on.
  void Command(signed char command);
  QRect ButtonRect(int index) const;
  HWND32 TargetWindow() const { return m_targetWindow; }
  int TargetMonitor() const { return m_targetMonitor; }
  // The screen rectangle the board covers for the current target; window
  // tells whether it is the shared program's window (else a monitor).
  QRect TargetRect(bool* window = nullptr) const;
  // The board's window while it exists (made at the first showing).
  CScreenBoardWnd* Window() const { return m_wnd; }

 private:
  ScreenBoardCallback m_callback;
  float m_scale;
  int m_language;
  bool m_bShown = false;
  HWND32 m_targetWindow = 0;
  int m_targetMonitor = 0;
  QRect m_rects[5];
  CScreenBoardWnd* m_wnd = nullptr;  // owned
};
