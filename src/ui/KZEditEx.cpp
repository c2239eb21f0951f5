#include "ui/KZEditEx.h"

#include <QKeyEvent>

#include "Common/Fonts.h"
#include "Common/SkinStyle.h"

bool CopyOnlyAllowsKey(int qtKey, Qt::KeyboardModifiers mods) {
  if (!(mods & Qt::ControlModifier)) return false;
  // 'C', and key code 99 (the keypad 3) as the original let through.
  return qtKey == Qt::Key_C || (qtKey == Qt::Key_3 && (mods & Qt::KeypadModifier));
}

CKZEditEx::CKZEditEx(QWidget* parent) : QLineEdit(parent), m_font(g_fontDefault) {
  setFrame(false);
}

CKZEditEx::~CKZEditEx() = default;

CKZEditEx* CKZEditEx::SetTextColor(COLORREF clrNormal, COLORREF clrFocus) {
  m_clrText = clrNormal;
  m_clrTextFocus = clrFocus;
  if (m_bBrushes) ApplyColors();
  return this;
}

CKZEditEx* CKZEditEx::SetBkColor(COLORREF clrNormal, COLORREF clrFocus) {
  m_clrBk = clrNormal;
  m_clrBkFocus = clrFocus;
  m_bBrushes = true;
  ApplyColors();
  return this;
}

void CKZEditEx::SetFontSize(int nHeight) {
  // The shared font is sized by character height in pixels, so the new height
  // is one as well.
  m_font = g_fontDefault;
  m_font.setPixelSize(std::max(1, nHeight));
  setFont(m_font);
}

void CKZEditEx::SetCopyOnly(bool bCopyOnly) {
  m_bCopyOnly = bCopyOnly;
  // Read-only keeps selection and copying but refuses every change: paste
  // from the context menu, the middle button, a drop or a shortcut.
  setReadOnly(bCopyOnly);
}

COLORREF CKZEditEx::CurrentTextColor() const {
  if (!isEnabled()) return RGB(255, 0, 0);
  return m_bFocused ? m_clrTextFocus : m_clrText;
}

COLORREF CKZEditEx::CurrentBkColor() const {
  if (!isEnabled()) return m_clrBk;
  return m_bFocused ? m_clrBkFocus : m_clrBk;
}

void CKZEditEx::ApplyColors() {
  if (!m_bBrushes) return;
  QPalette pal = palette();
  const QColor text = ColorFromRef(CurrentTextColor());
  const QColor back = ColorFromRef(CurrentBkColor());
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    pal.setColor(group, QPalette::Text, text);
    pal.setColor(group, QPalette::Base, back);
    pal.setColor(group, QPalette::Window, back);
  }
  setPalette(pal);
  setAutoFillBackground(true);
}

void CKZEditEx::focusInEvent(QFocusEvent* e) {
  QLineEdit::focusInEvent(e);
  if (!m_bFocused) {
    m_bFocused = true;
    ApplyColors();
    update();
  }
}

void CKZEditEx::focusOutEvent(QFocusEvent* e) {
  QLineEdit::focusOutEvent(e);
  if (m_bFocused) {
    m_bFocused = false;
    ApplyColors();
    update();
  }
}

void CKZEditEx::changeEvent(QEvent* e) {
  QLineEdit::changeEvent(e);
  if (e->type() == QEvent::EnabledChange) ApplyColors();
}

void CKZEditEx::keyPressEvent(QKeyEvent* e) {
  if (m_bCopyOnly && !CopyOnlyAllowsKey(e->key(), e->modifiers())) {
    e->accept();
    return;
  }
  QLineEdit::keyPressEvent(e);
}
