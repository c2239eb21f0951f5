// The reconnection window: shown top-most while the conference connection is
// lost; its thread logs in again every 2 seconds, without limit, until the
// server accepts or the user cancels. The thread never touches a window: it
// only posts WM_RECONNECT to the meeting window (2 after a successful login,
// 3 when it ended after Cancel). Cancel and the owner's stop end the attempt
// under way at once (its waiting step aborted, its result dropped) rather
// than waiting out its time limits.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include <QRect>

#include "ui/DlgCommon.h"

class CKzPngButton;
class CTransparentStatic;

class CDlgReconnect : public CDlgCommon {
  Q_OBJECT
 public:
  static constexpr int IDC_TITLE = 1016;
  static constexpr int IDC_TEXT = 1332;
  static constexpr int IDC_CANCEL = 1063;

  // relogin: one login attempt, 0 on success (runs on the thread); abort(true)
  // ends the attempt under way at once and refuses later ones until
  // abort(false) (any thread); target: the handle the results are posted to.
  CDlgReconnect(std::function<int()> relogin, std::function<void(bool)> abort, HWND32 target,
                QWidget* parent = nullptr);
  ~CDlgReconnect() override;

  // Starts the thread (a thread still running from before is reused).
  void StartReconnectThread();
  // Shows it above every window, centred on the owner's rectangle.
  void ShowTopMost(const QRect& owner);
  // The user's Cancel (button 1063): the attempt under way is aborted; the
  // thread reports its end with WM_RECONNECT 3.
  void OnCancelReconnect();
  // The owner's stop (the meeting closes, the program ends): the attempt
  // under way is aborted and the thread joined before this returns; nothing
  // more is posted. After a Cancel, joins the thread that reported its end.
  void StopThread();
  bool IsThreadFinished() const { return m_finished.load(); }
  int Attempts() const { return m_attempts.load(); }
  // The result of the last attempt that ended (0 before any).
  int LastResult() const { return m_lastResult.load(); }
  // The wait between attempts (tests shorten it).
  void SetRetryPeriodMs(int ms) { m_periodMs = ms; }
  CKzPngButton* CancelButton() const { return m_btnCancel; }

 protected:
  BOOL OnInitDialog() override;
  void closeEvent(QCloseEvent* e) override;

 private:
  void Run();

  std::function<int()> m_relogin;
  std::function<void(bool)> m_abort;
  HWND32 m_target;
  std::thread m_thread;
  std::mutex m_mutex;
  std::condition_variable m_cv;
  bool m_stop = false;
  bool m_quiet = false;    // stopped by the owner: no report
  bool m_aborted = false;  // m_abort(true) given, not lifted yet
  std::atomic<bool> m_finished{true};
  std::atomic<int> m_attempts{0};
  std::atomic<int> m_lastResult{0};
  int m_periodMs = 2000;
  CTransparentStatic* m_lblTitle = nullptr;
  CTransparentStatic* m_lblText = nullptr;
  CKzPngButton* m_btnCancel = nullptr;
};
