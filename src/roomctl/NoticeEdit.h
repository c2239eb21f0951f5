// The multi-line edit of the notice dialog: at most a fixed number of
// characters, a grey prompt while empty, and a copy-only mode in which the
// text can be selected and copied but not changed.
#pragma once

#include <QPlainTextEdit>

#include "platform/core/WinTypes.h"

class CNoticeEdit : public QPlainTextEdit {
 public:
  CNoticeEdit(QWidget* parent, int maxChars);
  void setText(const QString& text);
  QString text() const { return toPlainText(); }
  void SetPromptText(const QString& text) { setPlaceholderText(text); }
  void SetCopyOnly(bool copyOnly);
  bool IsCopyOnly() const { return m_bCopyOnly; }
  void SetBorderColor(COLORREF clr);

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  void Limit();
  int m_nMax;
  bool m_bCopyOnly = false;
  QColor m_border{255, 255, 255};
};
