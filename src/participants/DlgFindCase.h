// The role filter pop-up of the participant search: three entries
// (presenters, administrators, speakers) on a layered pop-up below the panel's
// condition button. A choice is sent to the panel, which writes the role's
// name into its search field; the pop-up hides itself when it loses focus.
#pragma once

#include <QColor>

#include "ui/ButtonCheck.h"
#include "ui/KZDialogEx.h"

class CDlgFindCase : public CKZDialogEx {
  Q_OBJECT
 public:
  explicit CDlgFindCase(QWidget* parent = nullptr);

  static constexpr int IDC_FINDCASE_PRESENTERS = 1251;
  static constexpr int IDC_FINDCASE_ADMINS = 1252;
  static constexpr int IDC_FINDCASE_SPEAKERS = 1296;
  static constexpr int IDP_FINDCASE_BK = 852;

  void SetNotifyWnd(kz::CMessageTarget* wnd) { m_pNotify = wnd; }
  void ReloadTexts();
  CButtonCheck* Button(int index) { return m_btns[index]; }
  // What a click on the entry does (sends the role to the notify window).
  void OnChoose(int role);

  static const QColor kNormalText;
  static const QColor kHoverText;
  static const QColor kDisabledText;

 protected:
  BOOL OnInitDialog() override;
  void DrawItems(bool bAll) override;
  void LayoutItems() override;

 private:
  CButtonCheck* m_btns[3] = {};
  kz::CMessageTarget* m_pNotify = nullptr;
};
