// Edit box in two colour schemes, one while it has the keyboard focus and one
// without, with no border. In copy-only mode the keyboard lets only Ctrl+C
// through and nothing (paste from a menu, the selection or a drop) can change
// the text; mouse selection and copying still work.
#pragma once

#include <QFont>
#include <QLineEdit>

#include "platform/core/WinTypes.h"

class CKZEditEx : public QLineEdit {
 public:
  explicit CKZEditEx(QWidget* parent = nullptr);
  ~CKZEditEx() override;

  // No repaint; takes effect at the next paint.
  CKZEditEx* SetTextColor(COLORREF clrNormal, COLORREF clrFocus);
  // Until the first call the parent's colours apply.
  CKZEditEx* SetBkColor(COLORREF clrNormal, COLORREF clrFocus);
  // Sizes are already multiplied by the scale factor.
  void SetFontSize(int nHeight);
  void SetCopyOnly(bool bCopyOnly);
  bool IsCopyOnly() const { return m_bCopyOnly; }
  bool IsFocused() const { return m_bFocused; }
  bool HasBkBrush() const { return m_bBrushes; }

  // Colours the control paints with now: text and background.
  COLORREF CurrentTextColor() const;
  COLORREF CurrentBkColor() const;

 protected:
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  void ApplyColors();

  COLORREF m_clrText = RGB(255, 255, 255);
  COLORREF m_clrTextFocus = RGB(255, 255, 255);
  COLORREF m_clrBk = RGB(0xF7, 0xF7, 0xF7);
  COLORREF m_clrBkFocus = RGB(0xD8, 0xD8, 0xD8);
  bool m_bBrushes = false;
  bool m_bFocused = false;
  QFont m_font;
  bool m_bCopyOnly = false;
};

// Keys a copy-only edit lets through: Ctrl+C (and Ctrl with key code 99).
bool CopyOnlyAllowsKey(int qtKey, Qt::KeyboardModifiers mods);
