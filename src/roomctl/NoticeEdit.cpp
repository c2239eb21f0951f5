/*
 * Holds the text to its limit by cutting it after the change, as edits come back through
 * textChanged to Limit, and paints a one-pixel border over the text.
 */
#include "roomctl/NoticeEdit.h"

#include <QPainter>
#include <QSignalBlocker>
#include <QTextCursor>

#include "Common/SkinStyle.h"

CNoticeEdit::CNoticeEdit(QWidget* parent, int maxChars) : QPlainTextEdit(parent), m_nMax(maxChars) {
  setFrameShape(QFrame::NoFrame);
  setTabChangesFocus(true);
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  connect(this, &QPlainTextEdit::textChanged, this, [this] { Limit(); });
}

// Typing or pasting beyond the limit is cut back at once, keeping the caret.
void CNoticeEdit::Limit() {
  const QString t = toPlainText();
  if (t.size() <= m_nMax) return;
  QTextCursor c = textCursor();
  // Read before setPlainText resets the caret: with a limit of 100, a caret at 103 lands on 100
  // and one at 40 stays.
  const int pos = std::min(c.position(), m_nMax);
  {
    const QSignalBlocker block(this);
    setPlainText(t.left(m_nMax));
  }
  c = textCursor();
  c.setPosition(pos);
  setTextCursor(c);
  // The blocker swallowed the signal of the cut, so listeners hear of it here; Limit runs again
  // and returns at its length test.
  emit textChanged();
}

void CNoticeEdit::setText(const QString& text) {
  setPlainText(text);
}

void CNoticeEdit::SetCopyOnly(bool copyOnly) {
  m_bCopyOnly = copyOnly;
  // Read-only keeps selecting and Ctrl+C; typing, paste and drops change nothing.
  setReadOnly(copyOnly);
  // Must follow setReadOnly, which sets interaction flags of its own.
  setTextInteractionFlags(copyOnly ? Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard
                                   : Qt::TextEditorInteraction);
}

void CNoticeEdit::SetBorderColor(COLORREF clr) {
  m_border = ColorFromRef(clr);
  viewport()->update();
}

void CNoticeEdit::paintEvent(QPaintEvent* e) {
  QPlainTextEdit::paintEvent(e);
  QPainter p(viewport());
  p.setPen(m_border);
  p.drawRect(viewport()->rect().adjusted(0, 0, -1, -1));
}
