/*
 * Draws a tab caption whose look follows two flags. Selection adds the accent bar and, once a
 * focus font and brush are set, the focus colour; the mark shows only on an unselected tab.
 * Select, Unselect and SetNewMark change the flags and redraw.
 */
#include "ui/KZTabButtonGDI.h"

#include <QFontMetricsF>
#include <QPainter>

#include "Common/ConfigManger.h"
#include "Common/Fonts.h"
#include "Common/SkinStyle.h"
#include "ui/ControlStateRules.h"

CKZTabButtonGDI::CKZTabButtonGDI(QWidget* parent, int nID) : CJVGdiBtn(parent, nID) {}

void CKZTabButtonGDI::Select() {
  m_bSelected = 1;
  // Selecting the tab uses up the mark, so a later Unselect does not bring the dot back.
  m_bNewMark = 0;
  Redraw();
}

void CKZTabButtonGDI::Unselect() {
  m_bSelected = 0;
  Redraw();
}

void CKZTabButtonGDI::SetNewMark() {
  if (m_bSelected) return;
  m_bNewMark = 1;
  Redraw();
}

void CKZTabButtonGDI::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  if (m_bSelected) p.fillRect(kz::ui::TabAccentBar(size(), g_fExchangePW), QColor(57, 138, 241));

  const QFont font = g_pGdiFontDefault ? *g_pGdiFontDefault : g_fontDefault;
  const QColor color = (m_bSelected && m_pFocusFont && m_pFocusTextBrush) ? *m_pFocusTextBrush : m_pTextBrush;
  const QRect rc(m_nTextOffsetX, 0, width() - m_nTextOffsetX, height());
  p.setFont(font);
  p.setPen(color);
  const QString shown = QFontMetrics(font).elidedText(text(), Qt::ElideRight, qMax(0, rc.width()));
  p.drawText(rc, GdiAlignH(m_nTextAlign) | Qt::AlignVCenter | Qt::TextSingleLine, shown);

  if (!m_bSelected && m_bNewMark) {
    // Loaded at the first paint that needs it and then kept; after a null result the next such
    // paint asks again.
    if (!m_pMarkImage) m_pMarkImage = g_ConfigManger.LoadPNG(IDP_NEW_MARK);
    if (m_pMarkImage && !m_pMarkImage->isNull()) {
      const int textWidth = static_cast<int>(QFontMetricsF(font).horizontalAdvance(text()));
      p.drawImage(kz::ui::TabNewMark(size(), textWidth, g_fExchangePW), *m_pMarkImage);
    }
  }
}
