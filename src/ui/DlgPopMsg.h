// The program's own message box: title band with the title, a close button,
// the message and up to two buttons. The type chooses the buttons' texts and
// places, the window height and what OK does; a countdown can end the box by
// itself. Run modally from a request, or kept by the conference controller as
// one modeless instance refilled for each screen-control request.
#pragma once

#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

#include "ui/DlgCommon.h"
#include "ui/PopMsgModel.h"

class CKzPngButton;
class CTransparentStatic;

constexpr UINT TIMER_POPMSG_COUNTDOWN = 100;
constexpr UINT TIMER_POPMSG_SHOW = 101;
constexpr UINT TIMER_POPMSG_WATCH = 103;

class CDlgPopMsg : public CDlgCommon {
  Q_OBJECT
 public:
  // Control ids of the box.
  static constexpr int IDC_TITLE = 1027;
  static constexpr int IDC_MESSAGE = 1028;
  static constexpr int IDC_CLOSE = 1029;

  // A modal box; run it with DoModal, which returns IDOK or IDCANCEL.
  CDlgPopMsg(const QString& title, const QString& message, int countdown, int type, QWidget* parent,
             bool topmost = true);
  // The modeless instance of the conference controller.
  explicit CDlgPopMsg(QWidget* parent);
  ~CDlgPopMsg() override;

  // Refills the modeless instance (the parent argument is not used).
  void ResetMsg(const QString& title, const QString& message, int countdown, int type, QWidget* parent,
                bool topmost = true);
  // Custom button texts for type 1; empty means the default.
  void SetBtnText(const QString& ok, const QString& cancel);
  void SetRequesterID(int id) { m_nRequester = id; }
  int GetRequesterID() const { return m_nRequester; }

  // Modeless: (re)creates the box for the current request and shows it.
  void ShowModeless(QWidget* parent);
  // Modeless: stops its timers and takes the box off the screen.
  void DestroyWindow();

  // Answers as the buttons do (tests and automation answer a box this way).
  void ClickOk() { OnOK(); }
  void ClickCancel() { OnCancel(); }
  void ClickClose() { OnCancel(); }
  void OnTimer(UINT id) override;

  bool IsModal() const { return m_bModal; }
  bool IsShown() const { return m_bShown; }
  int Type() const { return m_nType; }
  int CountdownLeft() const { return m_countdown.Left(); }
  const kz::ui::PopMsgLayout& Layout() const { return m_layout; }
  CKzPngButton* OkButton() const { return m_btnOk; }
  CKzPngButton* CancelButton() const { return m_btnCancel; }
  CKzPngButton* CloseButton() const { return m_btnClose; }
  CTransparentStatic* TitleLabel() const { return m_lblTitle; }
  CTransparentStatic* MessageLabel() const { return m_lblMsg; }

  // Called once each time a box has come on screen; a test answers it here.
  static void SetShownHook(std::function<void(CDlgPopMsg&)> hook);
  // Opens an address or folder; the desktop's URL handler unless replaced.
  static void SetUrlOpener(std::function<bool(const QUrl&)> opener);

  // The office-suite maker's home page, when Client.ini names none.
  static constexpr const char* DEFAULT_OFFICE_URL = "https://www.wps.com/";

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  void showEvent(QShowEvent* e) override;

 private:
  void CreateControls();
  void InitBox();
  void PlaceButton(CKzPngButton* btn, const kz::ui::PopMsgButton& look, bool cancelDefault);
  void RunOkAction();
  void StopTimers();
  void Finish(int result);

  QString m_strOkText;
  QString m_strCancelText;
  CTransparentStatic* m_lblTitle = nullptr;
  CTransparentStatic* m_lblMsg = nullptr;
  CKzPngButton* m_btnOk = nullptr;
  CKzPngButton* m_btnCancel = nullptr;
  CKzPngButton* m_btnClose = nullptr;
  bool m_bModal = true;
  int m_nCountdownStart = 0;
  kz::ui::CPopMsgCountdown m_countdown{0, 0};
  int m_nType = 0;
  QString m_strTitle;
  QString m_strMsg;
  bool m_bShown = false;
  bool m_bHookCalled = false;
  int m_nRequester = 0;
  bool m_bTopmost = true;
  kz::ui::PopMsgLayout m_layout;
  const QImage* m_pImgCloseNormal = nullptr;
  const QImage* m_pImgCloseHover = nullptr;
  const QImage* m_pImgOkNormal = nullptr;
  const QImage* m_pImgOkHover = nullptr;
  const QImage* m_pImgCancelNormal = nullptr;
  const QImage* m_pImgCancelHover = nullptr;
};
