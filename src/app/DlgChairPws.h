// The password prompt: one password edit under a caller-given title and
// prompt. The join road asks for a meeting password with it, the main window
// for the chairman password. OK and Enter check alike: an empty password or
// one longer than MAX_PASSWORD is refused with a message and the prompt stays.
#pragma once

#include <QString>

#include "ui/DlgCommon.h"

class CEditXP;
class CKzPngButton;
class CTransparentStatic;
class CDlgPopMsg;

class CDlgChairPws : public CDlgCommon {
  Q_OBJECT
 public:
  // The join record keeps 32 units with the terminator.
  static constexpr int MAX_PASSWORD = 31;
  static constexpr int IDC_TITLE = 1058;
  static constexpr int IDC_PASSWORD = 1059;
  static constexpr int IDC_PROMPT = 1060;
  static constexpr int IDC_OK = 1062;
  static constexpr int IDC_CANCEL = 1063;
  static constexpr int IDC_CLOSE = 1029;

  CDlgChairPws(const QString& prompt, const QString& title, QWidget* parent = nullptr);

  // The accepted password (after IDOK).
  QString GetPassword() const { return m_strPassword; }

  // The controls (tests press them as a user would).
  CEditXP* PasswordEdit() const { return m_edit; }
  CKzPngButton* OkButton() const { return m_btnOk; }
  CKzPngButton* CancelButton() const { return m_btnCancel; }
  CKzPngButton* CloseButton() const { return m_btnClose; }
  CTransparentStatic* PromptLabel() const { return m_lblPrompt; }
  // The refusal on screen, if any.
  CDlgPopMsg* Refusal() const { return m_refusal; }

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;

 private:
  void Refuse(UINT textId);

  QString m_strTitle;
  QString m_strPrompt;
  QString m_strPassword;
  CTransparentStatic* m_lblTitle = nullptr;
  CTransparentStatic* m_lblPrompt = nullptr;
  CEditXP* m_edit = nullptr;
  CKzPngButton* m_btnClose = nullptr;
  CKzPngButton* m_btnOk = nullptr;
  CKzPngButton* m_btnCancel = nullptr;
  CDlgPopMsg* m_refusal = nullptr;
};
