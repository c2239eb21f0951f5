// Label that draws its text in its own font and colour without painting a
// background, so the dialog's painted background shows through.
#pragma once

#include <QFont>
#include <QStringList>
#include <QWidget>

#include "platform/core/WinTypes.h"

class CTransparentStatic : public QWidget {
  Q_OBJECT
 public:
  explicit CTransparentStatic(QWidget* parent = nullptr, int nID = 0);

  // Sets the text; the parent repaints the area under the label first, so a
  // longer old text leaves no trace.
  void SetWindowText(const QString& text);
  QString GetWindowText() const { return m_strText; }

  CTransparentStatic* SetTextColor(COLORREF clr);
  CTransparentStatic* SetAlignLeft();
  CTransparentStatic* ClearAlignLeft();
  CTransparentStatic* SetAlignCenter();
  CTransparentStatic* SetLineAlignment(int nLineAlign);  // 0 top, 1 centre, 2 bottom
  void SetFontSizeAdd(int n);
  void SetFontBold();
  int GetTextWidth() const;

  // The lines the label shows of a text: wrapped to the width, as many whole
  // lines as fit the height (at least one), the last one ending in an
  // ellipsis when text is left over.
  static QStringList FitLines(const QString& text, const QFont& font, int width, int height);

  const QFont& Font() const { return m_font; }
  void SetLabelFont(const QFont& font) { m_font = font; }
  Qt::Alignment TextAlignment() const;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  int m_nLineAlign = 0;
  COLORREF m_clrText = RGB(0, 0, 0);
  QFont m_font;
  int m_bAlignLeft = 0;
  int m_bAlignCenter = 0;
  QString m_strText;
};

// Font of g_fontDefault with its height magnitude increased by n.
QFont DefaultFontSizeAdd(int n);
