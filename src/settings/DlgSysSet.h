// The system settings window of the meeting window: a title band, six
// navigation buttons on the left and the tall settings page beside them. A
// navigation button scrolls the page to its section; scrolling the page
// highlights the section in view. Hidden by its close button, kept until the
// meeting window goes.
#pragma once

#include <QImage>
#include <array>

#include "settings/SettingsHost.h"
#include "ui/DlgCommon.h"

class CDlgSysSetChild;
class CKzPngButton;
class CSkinScrollBar;
class CTransparentStatic;

class CDlgSysSet : public CDlgCommon {
  Q_OBJECT
 public:
  static constexpr int IDC_TITLE = 1016;
  static constexpr int IDC_CLOSE = 1029;
  static constexpr int IDC_SCROLL = 1334;

  CDlgSysSet(QWidget* parent, kz::settings::CSettingsHost* host);

  void ShowDlg();
  void ReloadTexts();
  void SelectNav(int index);
  // A navigation button's click.
  void OnNavClick(int index);
  int GetNavIndex() const { return m_nNavIndex; }

  CDlgSysSetChild* Page() const { return m_page; }
  CKzPngButton* NavButton(int index) const;
  CSkinScrollBar* SkinBar() const { return m_skinBar; }
  CTransparentStatic* Title() const { return m_title; }

 protected:
  BOOL OnInitDialog() override;
  void OnEraseBkgnd(QPainter& p) override;
  void OnOK() override {}
  // Only the close button hides the window.
  void OnCancel() override {}

 private:
  kz::settings::CSettingsHost* m_host;
  CDlgSysSetChild* m_page = nullptr;
  CSkinScrollBar* m_skinBar = nullptr;
  CTransparentStatic* m_title = nullptr;
  CKzPngButton* m_close = nullptr;
  std::array<CKzPngButton*, 6> m_nav{};
  int m_nNavIndex = 0;
  QImage m_barBitmap;
};
