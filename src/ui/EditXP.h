// Flat edit: a one-pixel frame, an optional grey prompt text shown while it is
// empty, and a copy-only mode in which only Ctrl+C works from the keyboard and
// nothing can change the text.
#pragma once

#include <QLineEdit>

#include "platform/core/WinTypes.h"

class CEditXP : public QLineEdit {
 public:
  explicit CEditXP(QWidget* parent = nullptr, int nID = 0);
  ~CEditXP() override;

  // An empty text changes nothing.
  void SetPromptText(const QString& text);
  QString GetPromptText() const { return m_strPrompt; }
  bool HasPrompt() const { return m_bPrompt; }
  CEditXP* SetCopyOnly(bool bCopyOnly);
  bool IsCopyOnly() const { return m_bCopyOnly; }
  // 0 draws the frame in the system button-shadow colour.
  CEditXP* SetBorderColor(COLORREF clr);
  bool IsHover() const { return m_bHover; }

  int GetDlgCtrlID() const { return m_nID; }

 protected:
  void paintEvent(QPaintEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void enterEvent(QEnterEvent* e) override;
  void leaveEvent(QEvent* e) override;

 private:
  int m_nID = 0;
  bool m_bHover = false;
  bool m_bPrompt = false;
  QString m_strPrompt;
  bool m_bCopyOnly = false;
  COLORREF m_clrBorder = 0;
};
