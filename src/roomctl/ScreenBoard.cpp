/*
 * Keeps what the board should cover, the rectangles of the bar's controls and whether the board is
 * shown. Show(true) turns the target into a screen rectangle, makes the window the first time and
 * opens it with the stored controls; Show(false) only closes the window, which is kept for the
 * next showing. Commands from the window's tools travel the other way, through Command() to the
 * callback, queued on the application's thread.
 */
#include "roomctl/ScreenBoard.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMetaObject>
#include <QScreen>

#include "components/screenshare/X11Windows.h"
#include "platform/core/Log.h"
#include "platform/widgets/WndBase.h"
#include "roomctl/ScreenBoardWnd.h"

CScreenBoard::CScreenBoard(ScreenBoardCallback callback, float scale, int language)
    : m_callback(callback), m_scale(scale), m_language(language) {}

CScreenBoard::~CScreenBoard() {
  // The window's command handler captures this object, so the window must not outlive it.
  delete m_wnd;
}

// The windows are listed anew at each call, so a moved window gives its present rectangle. A
// window target comes before a monitor target.
QRect CScreenBoard::TargetRect(bool* window) const {
  if (window != nullptr) *window = false;
  if (m_targetWindow != 0) {
    for (const kz::screenshare::X11WindowInfo& w : kz::screenshare::EnumerateX11Windows())
      if (w.window == m_targetWindow && !w.rect.isEmpty()) {
        if (window != nullptr) *window = true;
        return w.rect;
      }
    // A window that is gone: its monitor then.
  }
  const QList<QScreen*> screens = QGuiApplication::screens();
  // Monitors count from 1: 2 picks screens[1], while 0 or a number past the list falls back to the
  // primary screen.
  QScreen* screen = m_targetMonitor >= 1 && m_targetMonitor <= screens.size()
                        ? screens[m_targetMonitor - 1]
                        : QGuiApplication::primaryScreen();
  return screen != nullptr ? screen->geometry() : QRect();
}

void CScreenBoard::Show(bool show) {
  if (!show) {
    m_bShown = false;
    if (m_wnd) m_wnd->Close();
    return;
  }
  bool window = false;
  const QRect area = TargetRect(&window);
  // Returns before m_bShown changes, so a failed showing does not report the board as shown.
  if (area.isEmpty() || QCoreApplication::instance() == nullptr) {
    LOG_WARN("screen board: nothing to cover (window 0x%x, monitor %d)", m_targetWindow, m_targetMonitor);
    return;
  }
  if (!m_wnd) {
    // The window lives no longer than this object (deleted with it).
    m_wnd = new CScreenBoardWnd(m_language, m_scale, [this](signed char c) { Command(c); });
  }
  m_bShown = true;
  m_wnd->Open(area, m_rects, window);
}

void CScreenBoard::SetTarget(HWND32 window, int monitor) {
  m_targetWindow = window;
  m_targetMonitor = monitor;
  LOG_DEBUG("screen board target window 0x%x monitor %d", window, monitor);
  // Nothing left to draw over: the board goes, and the bar's button follows.
  if (window == 0 && monitor == 0 && m_bShown) {
    // Hidden before the refresh is queued, so m_bShown is already false when the command is sent.
    Show(false);
    Command(CMD_REFRESH);
  }
}

void CScreenBoard::SetButtonRect(const RECT* rc, int index) {
  // Slot 0 is not used. Rectangles are stored while the board is hidden too, and Show() passes
  // them on.
  if (rc == nullptr || index < 1 || index > 4) return;
  m_rects[index] = kz::wnd::ToQRect(*rc);
  if (m_bShown && m_wnd) m_wnd->SetControls(m_rects);
}

QRect CScreenBoard::ButtonRect(int index) const {
  return index >= 1 && index <= 4 ? m_rects[index] : QRect();
}

void CScreenBoard::Command(signed char command) {
  if (m_callback == nullptr || QCoreApplication::instance() == nullptr) return;
  // The queued call takes a copy of the callback and not this object, so it can still run after
  // the board is destroyed.
  const ScreenBoardCallback cb = m_callback;
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [cb, command] { cb(command); }, Qt::QueuedConnection);
}

kz::views::IJVScreenBoard* JVScreenBoardCreate(ScreenBoardCallback callback, float scale, int language,
                                               const QFont*) {
  if (callback == nullptr) return nullptr;
  return new CScreenBoard(callback, scale, language);
}

void JVScreenBoardDestroy(kz::views::IJVScreenBoard* board) {
  delete board;
}
