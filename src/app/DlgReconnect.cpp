#include "app/DlgReconnect.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

#include "Common/ConfigManger.h"
#include "Common/Fonts.h"
#include "Common/LangText.h"
#include "Common/SkinStyle.h"
#include "app/KZClientDlg.h"
#include "conference/ConfDefs.h"
#include "platform/core/Log.h"
#include "platform/widgets/WndBase.h"
#include "ui/KzPngButton.h"
#include "ui/TransparentStatic.h"

CDlgReconnect::CDlgReconnect(std::function<int()> relogin, std::function<void(bool)> abort, HWND32 target,
                             QWidget* parent)
    : CDlgCommon(parent), m_relogin(std::move(relogin)), m_abort(std::move(abort)), m_target(target) {
  m_bSwallowKeys = 1;
  kz::wnd::MakeFrameless(this, false, true);
  // As large as a message box: the end-to-end roads tell the two apart by
  // this X window role, which users do not see.
  kz::wnd::SetWindowRole(this, "reconnection-box");
}

CDlgReconnect::~CDlgReconnect() {
  StopThread();
}

BOOL CDlgReconnect::OnInitDialog() {
  resize(ScalePx(300), ScalePx(150));
  m_lblTitle = new CTransparentStatic(this, IDC_TITLE);
  m_lblTitle->SetAlignLeft()->SetTextColor(RGB(255, 255, 255));
  m_lblTitle->SetWindowText(GetLangText(3097));
  m_lblTitle->setGeometry(ScalePx(16), ScalePx(7), ScalePx(210), ScalePx(21));
  m_lblText = new CTransparentStatic(this, IDC_TEXT);
  m_lblText->SetAlignCenter()->SetLineAlignment(1);
  m_lblText->SetWindowText(GetLangText(337));
  m_lblText->setGeometry(ScalePx(25), ScalePx(32), ScalePx(250), ScalePx(73));
  m_btnCancel = new CKzPngButton(this, IDC_CANCEL);
  m_btnCancel->LoadImages(178, 0, 176);
  m_btnCancel->SetDrawText(1);
  m_btnCancel->SetText(GetLangText(3094));
  m_btnCancel->SetTextColors(RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255));
  // The caption sets the width where it is longer than the Chinese one
  // ("Leave meeting"); the right edge stays in line with the text above.
  const int captionWidth = QFontMetrics(g_fontDefault).horizontalAdvance(m_btnCancel->text()) + ScalePx(16);
  const int width = std::max(ScalePx(74), captionWidth);
  m_btnCancel->setGeometry(ScalePx(275) - width, ScalePx(106), width, ScalePx(24));
  connect(m_btnCancel, &QAbstractButton::clicked, this, [this] { OnCancelReconnect(); });
  return TRUE;
}

void CDlgReconnect::closeEvent(QCloseEvent* e) {
  // The user cannot close it by hand; only Cancel ends the waiting.
  LOG_DEBUG("避免用户手动关闭 CDlgReconnect::OnClose");
  e->ignore();
}

void CDlgReconnect::ShowTopMost(const QRect& owner) {
  Create();
  setEnabled(true);
  QRect area = owner;
  if (area.isEmpty() && QGuiApplication::primaryScreen() != nullptr)
    area = QGuiApplication::primaryScreen()->geometry();
  move(area.center() - rect().center());
  SetTopMost(true);
  show();
  raise();
}

void CDlgReconnect::StopThread() {
  bool abort = false;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stop = true;
    m_quiet = true;
    abort = !m_finished.load() && !m_aborted;
    m_aborted = m_aborted || abort;
  }
  m_cv.notify_all();
  if (abort) LOG_INFO("reconnection stopped by its owner: the attempt under way is ended");
  if (abort && m_abort) m_abort(true);
  if (m_thread.joinable()) m_thread.join();
  // Lifted only once no attempt can run any more: the next meeting logs in.
  if (m_aborted && m_abort) m_abort(false);
  m_aborted = false;
}

void CDlgReconnect::StartReconnectThread() {
  if (!m_finished.load()) return;
  StopThread();
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stop = false;
    m_quiet = false;
  }
  m_finished = false;
  try {
    m_thread = std::thread([this] { Run(); });
  } catch (const std::system_error&) {
    m_finished = true;
    LOG_WARN("重连线程创建失败");
  }
}

void CDlgReconnect::Run() {
  LOG_DEBUG("Enter ConnectServerProgress");
  bool success = false;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      if (m_cv.wait_for(lock, std::chrono::milliseconds(m_periodMs), [this] { return m_stop; })) {
        LOG_DEBUG("退出重连线程");
        break;
      }
    }
    ++m_attempts;
    const int result = m_relogin ? m_relogin() : -1;
    m_lastResult = result;
    if (result == 0) {
      success = true;
      break;
    }
    LOG_DEBUG("ReLoginCS ret=0x%x", static_cast<unsigned>(result));
  }
  bool stopped = false;
  bool quiet = false;
  {
    // Decided together with Cancel: exactly one of the two reports a Cancel.
    std::lock_guard<std::mutex> lock(m_mutex);
    stopped = m_stop;
    quiet = m_quiet;
    m_finished = true;
  }
  // A Cancel during a successful attempt still closes the meeting; a stop by
  // the owner drops whatever the attempt brought.
  if (quiet) {
    LOG_DEBUG("reconnection stopped by its owner; its result dropped");
  } else if (stopped) {
    kz::PostMessage(m_target, WM_RECONNECT, RECONNECT_CANCELLED, 0);
  } else if (success) {
    LOG_DEBUG("重连线程重连成功");
    kz::PostMessage(m_target, WM_RECONNECT, RECONNECT_OK, 0);
  }
  LOG_DEBUG("Leave ConnectServerProgress");
}

void CDlgReconnect::OnCancelReconnect() {
  setEnabled(false);
  bool running = false;
  bool abort = false;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_stop) return;
    m_stop = true;
    running = !m_finished.load();
    abort = running && !m_aborted;
    m_aborted = m_aborted || abort;
  }
  m_cv.notify_all();
  LOG_INFO("reconnection: leave asked%s", running ? "; the attempt under way is ended" : "");
  // The attempt under way (a connect or an answer from a service that does
  // not answer) ends at once instead of at its time limit.
  if (abort && m_abort) m_abort(true);
  // The thread reports its end itself; without one the meeting closes now.
  if (!running) kz::PostMessage(m_target, WM_RECONNECT, RECONNECT_CANCELLED, 0);
}
