/*
 * Draws a text button and keeps the colours, fonts and state flags that decide its look. Setters
 * that return the button can be chained, and the event handlers turn focus, hover and enabled
 * changes into flags and ask for a repaint through Redraw. paintEvent then reads the fields
 * afresh, takes the body colour from BodyColor and draws the shortened caption over it. The
 * underline is fixed when a font is built, so the link style has to be set before the text sizes
 * for it to appear.
 */
#include "ui/JVGdiBtn.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include "Common/Fonts.h"
#include "Common/SkinStyle.h"
#include "ui/ControlStateRules.h"
#include "ui/UiHost.h"

// Values other than 0 and 2, negative ones included, fall through to centre.
Qt::Alignment GdiAlignH(int a) {
  return a == 0 ? Qt::AlignLeft : a == 2 ? Qt::AlignRight : Qt::AlignHCenter;
}
Qt::Alignment GdiAlignV(int a) {
  return a == 0 ? Qt::AlignTop : a == 2 ? Qt::AlignBottom : Qt::AlignVCenter;
}

CJVGdiBtn::CJVGdiBtn(QWidget* parent, int nID) : QAbstractButton(parent), m_pTextFont(g_fontDefault) {
  kz::ui::SetControlId(this, nID);
  setFocusPolicy(Qt::StrongFocus);
}

// Switching the colour off leaves the stored value as it was; clr is ignored when bUse is false.
CJVGdiBtn* CJVGdiBtn::SetOptionalColor(BYTE& use, COLORREF& colour, bool bUse, COLORREF clr) {
  use = bUse;
  if (bUse) colour = clr;
  Redraw();
  return this;
}

CJVGdiBtn* CJVGdiBtn::SetBkColor(bool bUse, COLORREF clr) {
  return SetOptionalColor(m_bUseBkColor, m_clrBk, bUse, clr);
}

CJVGdiBtn* CJVGdiBtn::SetBkColorRGB(bool bUse, BYTE r, BYTE g, BYTE b) {
  return SetBkColor(bUse, RGB(r, g, b));
}

CJVGdiBtn* CJVGdiBtn::SetFocusBkColor(bool bUse, COLORREF clr) {
  return SetOptionalColor(m_bUseFocusBkColor, m_clrFocusBk, bUse, clr);
}

CJVGdiBtn* CJVGdiBtn::SetFocusBkColorRGB(bool bUse, BYTE r, BYTE g, BYTE b) {
  return SetFocusBkColor(bUse, RGB(r, g, b));
}

CJVGdiBtn* CJVGdiBtn::SetHoverBkColor(bool bUse, COLORREF clr) {
  return SetOptionalColor(m_bUseHoverBkColor, m_clrHoverBk, bUse, clr);
}

CJVGdiBtn* CJVGdiBtn::SetTextColor(COLORREF clrNormal, COLORREF clrFocus) {
  m_pTextBrush = ColorFromRef(clrNormal);
  m_pFocusTextBrush = ColorFromRef(clrFocus);
  Redraw();
  return this;
}

CJVGdiBtn* CJVGdiBtn::SetNormalTextColor(COLORREF clr) {
  m_pTextBrush = ColorFromRef(clr);
  Redraw();
  return this;
}

CJVGdiBtn* CJVGdiBtn::SetDisableTextColor(BYTE r, BYTE g, BYTE b) {
  m_pDisableTextBrush = QColor(r, g, b);
  Redraw();
  return this;
}

// Changes only a copy of the shared default font. A height of 0 or below keeps the default size,
// since setPixelSize takes only positive values.
QFont CJVGdiBtn::MakeFont(int nHeight, bool underline) const {
  QFont f = g_fontDefault;
  if (nHeight > 0) f.setPixelSize(nHeight);
  f.setUnderline(underline);
  return f;
}

CJVGdiBtn* CJVGdiBtn::SetFontSize(int nHeight, int nFocusHeight) {
  m_pTextFont = MakeFont(nHeight, m_bLinkStyle != 0);
  m_pFocusFont = MakeFont(nFocusHeight, false);
  Redraw();
  return this;
}

CJVGdiBtn* CJVGdiBtn::SetTextFontSize(int nHeight) {
  // A height of 0 asks for the default height, as a font request does.
  m_pTextFont = MakeFont(qAbs(nHeight), m_bLinkStyle != 0);
  return this;
}

CJVGdiBtn* CJVGdiBtn::SetLinkStyle(int bLink) {
  m_bLinkStyle = bLink;
  return this;
}

void CJVGdiBtn::SetWindowText(const QString& text) {
  if (text == this->text()) return;
  setText(text);
  Redraw();
}

CJVGdiBtn* CJVGdiBtn::SetTextAlign(int nAlign, int nLineAlign) {
  if (nAlign != m_nTextAlign) {
    m_nTextAlign = nAlign;
    Redraw();
  }
  if (nLineAlign != m_nLineAlign) {
    m_nLineAlign = nLineAlign;
    Redraw();
  }
  return this;
}

CJVGdiBtn* CJVGdiBtn::SetTextOffsetX(int x) {
  m_nTextOffsetX = x;
  return this;
}

CJVGdiBtn* CJVGdiBtn::SetTextOffsetY(int y) {
  m_nTextOffsetY = y;
  return this;
}

CJVGdiBtn* CJVGdiBtn::SetHoverTrack(bool bTrack) {
  m_bHoverTrack = bTrack;
  return this;
}

CJVGdiBtn* CJVGdiBtn::SetTransparent(bool bTransparent) {
  m_bTransparent = bTransparent;
  return this;
}

// A transparent button has its parent repaint the area it covers, given in parent coordinates, and
// Qt then repaints the button on top. Otherwise the button updates itself alone.
void CJVGdiBtn::Redraw() {
  QWidget* parent = parentWidget();
  if (parent && m_bTransparent)
    parent->update(geometry());
  else
    update();
}

void CJVGdiBtn::DrawRoundRect(QPainter& p, float x, float y, float w, float h, float d, const QColor& pen,
                              float penWidth, bool fill, QColor fillColor) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  // Start angles of 180, 90, 0 and 270 with sweeps of -90 walk the corners clockwise from the top
  // left, and arcTo joins them with straight edges. With x 0, w 100 and d 5 the right-hand arcs
  // lie in boxes from 90 to 95.
  path.arcMoveTo(x, y, d, d, 180);
  path.arcTo(x, y, d, d, 180, -90);
  path.arcTo(x + w - 2 * d, y, d, d, 90, -90);
  path.arcTo(x + w - 2 * d, y + h - 2 * d, d, d, 0, -90);
  path.arcTo(x, y + h - 2 * d, d, d, 270, -90);
  path.closeSubpath();
  p.setPen(QPen(pen, penWidth));
  if (fill) {
    // A fully transparent fill colour means that the outline colour fills the body as well.
    if (fillColor.alpha() == 0) fillColor = pen;
    p.setBrush(fillColor);
  } else {
    p.setBrush(Qt::NoBrush);
  }
  p.drawPath(path);
  p.restore();
}

std::optional<QColor> CJVGdiBtn::BodyColor() const {
  switch (
      kz::ui::ChooseGdiBtnBody(m_bFocus, m_bHover, m_bUseBkColor, m_bUseFocusBkColor, m_bUseHoverBkColor)) {
    case kz::ui::GdiBody::Normal:
      return ColorFromRef(m_clrBk);
    case kz::ui::GdiBody::Focus:
      return ColorFromRef(m_clrFocusBk);
    case kz::ui::GdiBody::Hover:
      return ColorFromRef(m_clrHoverBk);
    case kz::ui::GdiBody::None:
      break;
  }
  return std::nullopt;
}

void CJVGdiBtn::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (auto body = BodyColor()) DrawRoundRect(p, 0, 0, width(), height(), 5, *body, 1, true, *body);

  QFont font = g_pGdiFontDefault ? *g_pGdiFontDefault : g_fontDefault;
  QColor color = m_pTextBrush;
  // A link keeps the normal text colour and its own font whatever its focus or enabled state.
  if (m_bLinkStyle) {
    font = m_pTextFont;
  } else {
    // The dereferences below rely on Disabled and Focus being answered only when the matching
    // colour was reported as set.
    switch (kz::ui::ChooseGdiBtnText(false, !isEnabled(), m_pDisableTextBrush.has_value(), m_bFocus,
                                     m_pFocusFont.has_value(), m_pFocusTextBrush.has_value())) {
      case kz::ui::GdiText::Disabled:
        color = *m_pDisableTextBrush;
        break;
      case kz::ui::GdiText::Focus:
        color = *m_pFocusTextBrush;
        break;
      case kz::ui::GdiText::Normal:
        break;
    }
  }
  // The horizontal offset is taken off the width, so the right edge stays put: at width 80 and
  // offset 2 the text gets 78 pixels from x 2. The vertical offset moves the rectangle without
  // shrinking it.
  const QRect rc(m_nTextOffsetX, m_nTextOffsetY, width() - m_nTextOffsetX, height());
  p.setFont(font);
  p.setPen(color);
  // An offset larger than the button would give a negative width, so the room for the text is held
  // at 0 or more.
  const QString shown = QFontMetrics(font).elidedText(text(), Qt::ElideMiddle, qMax(0, rc.width()));
  p.drawText(rc, GdiAlignH(m_nTextAlign) | GdiAlignV(m_nLineAlign) | Qt::TextSingleLine, shown);
}

void CJVGdiBtn::focusInEvent(QFocusEvent* e) {
  QAbstractButton::focusInEvent(e);
  m_bFocus = 1;
  Redraw();
}

void CJVGdiBtn::focusOutEvent(QFocusEvent* e) {
  QAbstractButton::focusOutEvent(e);
  m_bFocus = 0;
  Redraw();
}

void CJVGdiBtn::changeEvent(QEvent* e) {
  QAbstractButton::changeEvent(e);
  if (e->type() == QEvent::EnabledChange) {
    const int enabled = isEnabled() ? 1 : 0;
    if (enabled != m_bEnable) {
      m_bEnable = enabled;
      Redraw();
    }
  }
}

void CJVGdiBtn::enterEvent(QEnterEvent* e) {
  if (m_bHoverTrack && !m_bHover) {
    m_bHover = 1;
    Redraw();
  }
  QAbstractButton::enterEvent(e);
}

void CJVGdiBtn::leaveEvent(QEvent* e) {
  if (m_bHoverTrack) {
    m_bHover = 0;
    Redraw();
  }
  QAbstractButton::leaveEvent(e);
}
