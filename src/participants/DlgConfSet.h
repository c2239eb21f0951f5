// The chairman's meeting settings: recording, lock, private and public chat,
// interjection and the meeting mode. Shown with the meeting's current values;
// Apply sends only what the chairman changed.
#pragma once

#include "participants/ChairRules.h"
#include "ui/DlgCommon.h"
#include "views/MainWindowChildViews.h"

class CComboBoxXP;
class CKzPngButton;
class CTransparentStatic;
class XMainFrame;

class CDlgConfSet : public CDlgCommon, public kz::views::ICommandDialog {
  Q_OBJECT
 public:
  static constexpr int IDC_RECORD = 1065;
  static constexpr int IDC_LOCK = 1066;
  static constexpr int IDC_PRIVATE_CHAT = 1067;
  static constexpr int IDC_INTERJECT = 1068;
  static constexpr int IDC_HIDDEN_ROW = 1069;
  static constexpr int IDC_PUBLIC_CHAT = 1070;
  static constexpr int IDC_APPLY = 1073;

  CDlgConfSet(XMainFrame* frame, QWidget* parent = nullptr);

  // Sizes, centres, shows and loads the current values.
  void ShowSettings();
  void ReloadTexts() override;
  void OnApply();

  // ICommandDialog
  QWidget* Widget() override { return this; }
  void Show(int) override { ShowSettings(); }

  // The switch of a control id (tests press them as a user would).
  CKzPngButton* Switch(int id) const;
  CTransparentStatic* SwitchLabel(int id) const;
  CComboBoxXP* ModeCombo() const { return m_combo; }
  CKzPngButton* ApplyButton() const { return m_btnApply; }
  // What the switches and the combo show now.
  kz::participants::ConfSettings Shown() const;

 protected:
  BOOL OnInitDialog() override;
  void OnCancel() override { hide(); }

 private:
  void Layout();

  struct Row {
    int id = 0;
    CKzPngButton* check = nullptr;
    CTransparentStatic* label = nullptr;
  };
  XMainFrame* m_pFrame = nullptr;
  CTransparentStatic* m_lblTitle = nullptr;
  CTransparentStatic* m_lblMode = nullptr;
  CComboBoxXP* m_combo = nullptr;
  Row m_rows[6];
  CKzPngButton* m_btnClose = nullptr;
  CKzPngButton* m_btnApply = nullptr;
  CKzPngButton* m_btnCancel = nullptr;
};
