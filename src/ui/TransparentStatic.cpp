/*
 * Draws a text label straight over whatever its parent painted, with its own font, colour and
 * alignment. Painting works from stored state: FitLines turns the text into the lines that fit the
 * widget, and the paint handler places that block vertically and draws it line by line. Of the
 * setters, only the one for the text schedules a repaint; changes to colour, alignment or font
 * show at the next paint.
 */
#include "ui/TransparentStatic.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <vector>

#include "Common/Fonts.h"
#include "Common/SkinStyle.h"
#include "ui/UiHost.h"

// A QFont holds its size in pixels or in points and reports -1 for the unit not in use, so n is
// applied to whichever is set. The floor of 1 keeps the size valid: 12 pixels with n = -20 gives
// 1.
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

// Starts again from the default font, so an earlier SetFontSizeAdd is discarded.
void CTransparentStatic::SetFontBold() {
  m_font = DefaultFontSizeAdd(1);
  m_font.setWeight(QFont::DemiBold);
}

// Measures the text as one unwrapped line. Adding 1 before truncation covers a fractional width:
// 40.3 gives 41.
int CTransparentStatic::GetTextWidth() const {
  return static_cast<int>(QFontMetricsF(m_font).horizontalAdvance(m_strText) + 1);
}

// Left wins when both flags are set, and with neither the text is right-aligned.
Qt::Alignment CTransparentStatic::TextAlignment() const {
  Qt::Alignment a = m_bAlignLeft ? Qt::AlignLeft : m_bAlignCenter ? Qt::AlignHCenter : Qt::AlignRight;
  a |= m_nLineAlign == 1 ? Qt::AlignVCenter : m_nLineAlign == 2 ? Qt::AlignBottom : Qt::AlignTop;
  return a;
}

QStringList CTransparentStatic::FitLines(const QString& text, const QFont& font, int width, int height) {
  QStringList lines;
  if (text.isEmpty() || width <= 0) return lines;
  QString t = text;
  // QTextLayout breaks lines at the Unicode line separator, not at a newline character.
  t.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\n'), QChar::LineSeparator);
  const QFontMetrics fm(font);
  // The first line needs only the font height, each further one a full line spacing: font height
  // 16, spacing 18 and height 52 give 1 + 36 / 18 = 3 lines.
  const int room = height >= fm.height() ? 1 + (height - fm.height()) / qMax(1, fm.lineSpacing()) : 1;
  QTextLayout layout(t, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);  // a word wider than the label is broken
  layout.setTextOption(option);
  layout.beginLayout();
  std::vector<int> starts;
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    starts.push_back(line.textStart());
    lines.append(t.mid(line.textStart(), line.textLength()).remove(QChar::LineSeparator));
  }
  layout.endLayout();
  if (lines.size() > room) {
    // The last visible line is rebuilt from all the text that starts there, so the ellipsis falls
    // where the width runs out, not at the word wrap.
    QString rest = t.mid(starts[room - 1]);
    rest.replace(QChar::LineSeparator, QLatin1Char(' '));
    lines = lines.mid(0, room);
    QString last = fm.elidedText(rest, Qt::ElideRight, width);
    // Cut at a line break rather than for width: the ellipsis still shows that text was left out.
    if (last == rest) last = fm.elidedText(lines.last() + QChar(0x2026), Qt::ElideRight, width);
    lines.last() = last;
  }
  return lines;
}

void CTransparentStatic::paintEvent(QPaintEvent*) {
  if (m_strText.isEmpty()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setFont(m_font);
  p.setPen(ColorFromRef(m_clrText));
  const QFontMetrics fm(m_font);
  const QStringList lines = FitLines(m_strText, m_font, width(), height());
  const int block = fm.height() + (static_cast<int>(lines.size()) - 1) * fm.lineSpacing();
  int y = m_nLineAlign == 1 ? (height() - block) / 2 : m_nLineAlign == 2 ? height() - block : 0;
  // Only the horizontal part is used, since y already holds the vertical placement.
  const Qt::Alignment h = TextAlignment() & Qt::AlignHorizontal_Mask;
  for (const QString& line : lines) {
    p.drawText(QRect(0, y, width(), fm.height()), static_cast<int>(h | Qt::AlignVCenter) | Qt::TextSingleLine,
               line);
    y += fm.lineSpacing();
  }
}
