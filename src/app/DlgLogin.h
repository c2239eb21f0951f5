// The login window: a frameless 680 x 500 window with its background, the
// settings, minimise and close buttons, the hotline and the tab that switches
// the input page between account login and meeting-number login.
#pragma once

#include <QPointer>
#include <functional>

#include "app/DlgNetSet.h"
#include "app/LoginStore.h"
#include "platform/widgets/DialogBase.h"
#include "views/EntryViews.h"

class CDlgLoginInput;
class CKzPngButton;
class CTransparentStatic;

class CDlgLogin : public kz::CDialogBase, public kz::views::ILoginView {
  Q_OBJECT
 public:
  static constexpr int kWidth = 680;
  static constexpr int kHeight = 500;

  explicit CDlgLogin(QWidget* parent = nullptr);
  ~CDlgLogin() override;

  // --- ILoginView
  void SetHandler(kz::views::IEntryController* controller) override;
  void ShowLogin() override;
  void ShowLoginAgain() override;
  void EndLogin() override;
  bool HasWindow() const override;

  // Called by the input page after each of its layouts.
  void SetMode(int mode);
  int GetMode() const { return m_nMode; }

  CDlgLoginInput* Input() const { return m_pInput; }
  CDlgNetSet* NetSet() const { return m_pNetSet.data(); }
  CKzPngButton* Button(int id) const;
  CTransparentStatic* Hotline() const { return m_lblHotline; }
  // Where remembered logins are kept (Client.ini and the key file); tests
  // point it elsewhere before ShowLogin.
  void SetStore(const kz::app::CLoginStore& store) { m_store = store; }
  void SetDataServerPort(int port) { m_nPort = port; }
  // A box the input page shows: tests replace it (kept for every new page).
  void SetBoxHook(std::function<void(int, int, std::function<void(int)>)> box) { m_box = std::move(box); }

 protected:
  BOOL OnInitDialog() override;
  void OnCancel() override;
  void paintEvent(QPaintEvent*) override;
  void keyPressEvent(QKeyEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  int OnNcHitTest(QPoint screenPt) override;
  bool PreTranslateKey(QKeyEvent* event) override;

 private:
  void NewInputPage();
  // Lays the window out, centres it on the entry's screen and shows it.
  void Present();
  void ApplyTexts();
  void LayoutControls();
  void OnSettings();
  // The login settings window, built on first use: most starts never open it.
  CDlgNetSet* NetSetWindow();
  void OnClose();

  kz::views::IEntryController* m_pHandler = nullptr;
  CDlgLoginInput* m_pInput = nullptr;
  QPointer<CDlgNetSet> m_pNetSet;
  kz::app::CLoginStore m_store;
  std::function<void(int, int, std::function<void(int)>)> m_box;
  int m_nMode = 0;
  int m_nPort = 8875;
  bool m_bEnding = false;
  CKzPngButton* m_btnNumberTab = nullptr;
  CKzPngButton* m_btnAccountTab = nullptr;
  CKzPngButton* m_btnSettings = nullptr;
  CKzPngButton* m_btnMinimize = nullptr;
  CKzPngButton* m_btnClose = nullptr;
  CTransparentStatic* m_lblHotline = nullptr;
};
