#include "ui/TransparentStatic.h"

#include <QFontMetricsF>
#include <QPainter>

#include "Common/Fonts.h"
#include "Common/SkinStyle.h"
#include "ui/UiHost.h"

QFont DefaultFontSizeAdd(int n) {
  QFont f = g_fontDefault;
  if (f.pixelSize() > 0)
    f.setPixelSize(qMax(1, f.pixelSize() + n));
  else if (f.pointSizeF() > 0)
    f.setPointSizeF(qMax(1.0, f.pointSizeF() + n));
  return f;
}

CTransparentStatic::CTransparentStatic(QWidget* parent, int nID) : QWidget(parent), m_font(g_fontDefault) {
  kz::ui::SetControlId(this, nID);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void CTransparentStatic::SetWindowText(const QString& text) {
  m_strText = text;
  if (QWidget* parent = parentWidget()) {
    parent->update(geometry());
  }
  update();
}

CTransparentStatic* CTransparentStatic::SetTextColor(COLORREF clr) {
  m_clrText = clr;
  return this;
}

CTransparentStatic* CTransparentStatic::SetAlignLeft() {
  m_bAlignLeft = 1;
  return this;
}

CTransparentStatic* CTransparentStatic::ClearAlignLeft() {
  m_bAlignLeft = 0;
  return this;
}

CTransparentStatic* CTransparentStatic::SetAlignCenter() {
  m_bAlignCenter = 1;
  return this;
}

CTransparentStatic* CTransparentStatic::SetLineAlignment(int nLineAlign) {
  m_nLineAlign = nLineAlign;
  return this;
}

void CTransparentStatic::SetFontSizeAdd(int n) {
  m_font = DefaultFontSizeAdd(n);
}

void CTransparentStatic::SetFontBold() {
  m_font = DefaultFontSizeAdd(1);
  m_font.setWeight(QFont::DemiBold);
}

int CTransparentStatic::GetTextWidth() const {
  return static_cast<int>(QFontMetricsF(m_font).horizontalAdvance(m_strText) + 1);
}

Qt::Alignment CTransparentStatic::TextAlignment() const {
  Qt::Alignment a = m_bAlignLeft ? Qt::AlignLeft : m_bAlignCenter ? Qt::AlignHCenter : Qt::AlignRight;
  a |= m_nLineAlign == 1 ? Qt::AlignVCenter : m_nLineAlign == 2 ? Qt::AlignBottom : Qt::AlignTop;
  return a;
}

void CTransparentStatic::paintEvent(QPaintEvent*) {
  if (m_strText.isEmpty()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setFont(m_font);
  p.setPen(ColorFromRef(m_clrText));
  // Wrapped to the label; a label one line high cuts its text with an ellipsis.
  const QFontMetrics fm(m_font);
  QString shown = m_strText;
  if (height() < 2 * fm.lineSpacing() && fm.horizontalAdvance(shown) > width())
    shown = fm.elidedText(m_strText, Qt::ElideRight, width());
  p.drawText(rect(), static_cast<int>(TextAlignment()) | Qt::TextWordWrap, shown);
}
