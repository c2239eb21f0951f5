#include "app/MeetingWindowSeam.h"

#include <QGuiApplication>
#include <QScreen>

#include "app/KZClientDlg.h"
#include "conference/MainFrame.h"
#include "platform/core/Log.h"

namespace kz::app {

CMeetingWindowSeam::~CMeetingWindowSeam() {
  DestroyMeetingWindow();
}

bool CMeetingWindowSeam::OpenMeetingWindow(QScreen* screen, std::function<void()> onClosed) {
  if (m_window) return false;
  auto* window = new CKZClientDlg(m_pFrame, m_pMedia);
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  if (screen != nullptr) window->SetStartMonitor(screen->availableGeometry());
  QPointer<CKZClientDlg> guard(window);
  window->SetClosedHandler([guard, onClosed = std::move(onClosed)](const QRect&) {
    // The window is hidden and unwired; it goes once its handler returned.
    if (guard) guard->deleteLater();
    if (onClosed) onClosed();
  });
  m_window = window;
  window->Create();
  window->show();
  // The window's X id lets the end-to-end roads tell it from the boxes, which
  // carry the same title.
  LOG_INFO("meeting window shown (window %llu)", static_cast<unsigned long long>(window->winId()));
  return true;
}

void CMeetingWindowSeam::DestroyMeetingWindow() {
  if (!m_window) return;
  CKZClientDlg* window = m_window.data();
  m_window.clear();
  // Shut-down: no question and no way back to the list.
  window->SetClosedHandler({});
  if (!window->IsClosed()) {
    if (m_pFrame != nullptr) m_pFrame->SetExit(1);
    window->OnClose();
  }
  delete window;
}

}  // namespace kz::app
