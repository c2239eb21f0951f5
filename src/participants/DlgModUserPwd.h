// Change of the signed-in participant's own account password: old, new and
// repeated password, checked here and handed to the conference core, whose
// answer arrives later as a message of its own.
#pragma once

#include "ui/DlgCommon.h"

class CEditXP;
class CKzPngButton;
class CTransparentStatic;
class CDlgPopMsg;
class XConfManager;

class CDlgModUserPwd : public CDlgCommon {
  Q_OBJECT
 public:
  static constexpr int IDC_TITLE = 1016;
  static constexpr int IDC_CLOSE = 1029;
  static constexpr int IDC_OLD = 1088;
  static constexpr int IDC_NEW = 1090;
  static constexpr int IDC_REPEAT = 1091;

  explicit CDlgModUserPwd(XConfManager* conf, QWidget* parent = nullptr);
  ~CDlgModUserPwd() override;

  CEditXP* OldEdit() const { return m_editOld; }
  CEditXP* NewEdit() const { return m_editNew; }
  CEditXP* RepeatEdit() const { return m_editRepeat; }
  CKzPngButton* OkButton() const { return m_btnOk; }
  CKzPngButton* CancelButton() const { return m_btnCancel; }
  // The refusal on screen, if any.
  CDlgPopMsg* Refusal() const { return m_refusal; }
  void ClickOk() { OnOK(); }

  bool PreTranslateKey(QKeyEvent* event) override;

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;

 private:
  CTransparentStatic* m_lblTitle = nullptr;
  CKzPngButton* m_btnClose = nullptr;
  CTransparentStatic* m_lblOld = nullptr;
  CTransparentStatic* m_lblNew = nullptr;
  CTransparentStatic* m_lblRepeat = nullptr;
  CEditXP* m_editOld = nullptr;
  CEditXP* m_editNew = nullptr;
  CEditXP* m_editRepeat = nullptr;
  CKzPngButton* m_btnOk = nullptr;
  CKzPngButton* m_btnCancel = nullptr;
  CDlgPopMsg* m_refusal = nullptr;
  XConfManager* m_pConf = nullptr;
};
