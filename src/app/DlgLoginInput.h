// The input page of the login window: account login, join by meeting number,
// or join as a guest. Checks the fields, hands the join record to the
// meeting-entry controller and lets the controller's worker connect to a data
// server; the result comes back as a queued call while the page still exists.
#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <functional>
#include <map>

#include "app/LoginLogic.h"
#include "app/LoginStore.h"

class CEditXP;
class CKzPngButton;
class CStaticImage;
class CTransparentStatic;
class CDlgNetSet;
class QImage;

namespace kz::views {
class IEntryController;
}

class CDlgLoginInput : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kWidth = 302;
  static constexpr int kHeight = 290;
  // The data-server port of a login from this page.
  static constexpr int kDataServerPort = 8875;
  static constexpr UINT TIMER_LOGIN_ENTER = 100;

  CDlgLoginInput(QWidget* parent, kz::app::CLoginStore store);
  ~CDlgLoginInput() override;

  void SetHandler(kz::views::IEntryController* controller) { m_pHandler = controller; }
  // The login settings window, built by the login window when first asked
  // for (logging in reads its server list, a refused login may open it).
  void SetNetSetSource(std::function<CDlgNetSet*()> source) { m_netSet = std::move(source); }
  // The data-server port (kDataServerPort unless a test runs its own service).
  void SetDataServerPort(int port) { m_nPort = port; }
  // Called after every layout with the page's mode.
  void SetModeListener(std::function<void(int)> listener) { m_modeListener = std::move(listener); }
  // A box of the page (message, type, answer): tests replace it.
  using BoxFn = std::function<void(int textId, int type, std::function<void(int)> onClosed)>;
  void SetBoxHook(BoxFn box) { m_box = std::move(box); }

  void OnNumberTab();
  void OnBack();
  void OnFreeTrial();
  // Enter pressed in the page or the login window: the action after 100 ms.
  void StartEnterTimer();
  void OnLogin();
  void OnJoin();

  int GetMode() const { return m_nMode; }
  // The fields and action buttons of the page's mode (enabled or not).
  void EnableFields(bool enable);
  bool IsBusy() const { return m_bBusy.load() != 0; }
  CEditXP* Edit(int id) const;
  CKzPngButton* Button(int id) const;
  QWidget* Control(int id) const;

  // Removes update files left over in the data folder.
  static void DeleteUpdateFiles(const QString& dataDir);

 protected:
  void paintEvent(QPaintEvent*) override;
  bool eventFilter(QObject* obj, QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void CreateControls();
  void LoadSettings();
  void OnRememberedPasswords(const kz::app::CLoginStore::Values& v);
  void LayoutControls();
  void ShowBox(int textId, int type, std::function<void(int)> onClosed = nullptr);
  void Connect(const QString& servers);
  void OnConnectResult(int result);
  void EnableLoginControls(bool enable);
  void EnableJoinControls(bool enable);
  // What the page remembers after a successful login, read from its fields now.
  std::function<void()> SaveSettings() const;
  kz::app::LoginFields Fields() const;
  QString ServerList() const;
  QScreen* NearestScreen() const;

  kz::app::CLoginStore m_store;
  kz::views::IEntryController* m_pHandler = nullptr;
  std::function<CDlgNetSet*()> m_netSet;
  std::function<void(int)> m_modeListener;
  BoxFn m_box;
  int m_nMode = kz::app::LOGIN_MODE_ACCOUNT;
  int m_nPort = kDataServerPort;
  std::atomic<int> m_bBusy{0};
  QTimer m_enterTimer;
  std::map<int, QWidget*> m_controls;
};
