/*
 * Draws a push button's caption and nothing else: no background, frame or image comes from here.
 * The setters store their values and return the button so calls can be chained; they do not
 * repaint, so a change shows at the next paint. Enter and leave events keep the hover flag that
 * paintEvent reads when it picks the colour.
 */
#include "ui/XEBmpButton.h"

#include <QFontMetrics>
#include <QPainter>

#include "Common/Fonts.h"
#include "Common/SkinStyle.h"

CXEBmpButton::CXEBmpButton(int /*flag*/, QWidget* parent) : QAbstractButton(parent) {}

CXEBmpButton* CXEBmpButton::SetDrawText(int bDrawText) {
  m_bDrawText = bDrawText;
  return this;
}

CXEBmpButton* CXEBmpButton::SetTextColors(COLORREF normal, COLORREF hover, COLORREF pressed,
                                          COLORREF disabled) {
  m_clrTextNormal = normal;
  m_clrTextHover = hover;
  m_clrTextPressed = pressed;
  m_clrTextDisabled = disabled;
  return this;
}

CXEBmpButton* CXEBmpButton::SetAlign(BYTE nAlign) {
  m_nAlign = nAlign;
  return this;
}

void CXEBmpButton::paintEvent(QPaintEvent*) {
  if (!m_bDrawText || text().isEmpty()) return;
  COLORREF clr = m_clrTextNormal;
  const QFont* font = &m_fontNormal;
  // Pressed wins over disabled, and disabled over hover.
  if (isDown()) {
    clr = m_clrTextPressed;
    font = &m_fontPressed;
  } else if (!isEnabled()) {
    clr = m_clrTextDisabled;
    font = &m_fontDisabled;
  } else if (m_bHover) {
    clr = m_clrTextHover;
    font = &m_fontHover;
  }
  QPainter p(this);
  // While m_bDefaultFont is set, the font picked above is ignored and only the colour follows the
  // state.
  p.setFont(m_bDefaultFont ? g_fontDefault : *font);
  p.setPen(ColorFromRef(clr));
  const QFontMetrics fm(p.font());
  if (m_bAutoTextRect) {
    m_rcText = rect();
    const QRect need = fm.boundingRect(rect(), Qt::AlignHCenter | Qt::TextWordWrap, text());
    // The aligned text below is drawn from the top, so the wrapped block is centred here: height
    // 24 and text 16 give a top of 4.
    m_rcText.setTop((height() - need.height()) / 2);
  }
  if (m_nAlign) {
    const int h = m_nAlign == 2 ? Qt::AlignRight : Qt::AlignHCenter;
    p.drawText(m_rcText, h | Qt::AlignTop | Qt::TextWordWrap, text());
  } else {
    QRect rc = m_rcText;
    rc.setLeft(rc.left() + 5);
    p.drawText(rc, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               fm.elidedText(text(), Qt::ElideRight, qMax(0, rc.width())));
  }
}

void CXEBmpButton::enterEvent(QEnterEvent* e) {
  if (!m_bHover) {
    m_bHover = 1;
    update();
  }
  QAbstractButton::enterEvent(e);
}

void CXEBmpButton::leaveEvent(QEvent* e) {
  m_bHover = 0;
  update();
  QAbstractButton::leaveEvent(e);
}
