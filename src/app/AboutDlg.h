// The about box of the main window's system menu: program name and version.
#pragma once

#include "ui/DlgCommon.h"

class CKzPngButton;
class CTransparentStatic;

class CAboutDlg : public CDlgCommon {
  Q_OBJECT
 public:
  explicit CAboutDlg(QWidget* parent = nullptr);

 protected:
  BOOL OnInitDialog() override;

 private:
  CTransparentStatic* m_lblTitle = nullptr;
  CTransparentStatic* m_lblVersion = nullptr;
  CKzPngButton* m_btnOk = nullptr;
  CKzPngButton* m_btnClose = nullptr;
};
