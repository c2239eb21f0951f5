/*
 * Shows a short hint from three separate top-level windows laid edge to edge. Create makes the
 * windows and loads their bitmaps; Show then places them from left to right and hands the middle
 * one its text, and Hide shrinks them and clears that text. Each window stretches its bitmap over
 * its current size, so the pieces follow the scaled height and the text width.
 */
#include "ui/XETip.h"

#include <QFontMetrics>
#include <QPainter>

#include "Common/ConfigManger.h"
#include "Common/Fonts.h"
#include "Common/SkinStyle.h"
#include "ui/ControlStateRules.h"

CXETipWndBase::CXETipWndBase()
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setAttribute(Qt::WA_ShowWithoutActivating);
}

bool CXETipWndBase::CreatePiece(QImage bitmap) {
  if (bitmap.isNull()) return false;
  m_pBitmap = std::move(bitmap);
  setGeometry(0, 0, m_pBitmap.width(), m_pBitmap.height());
  return true;
}

void CXETipWndBase::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (!m_pBitmap.isNull()) p.drawImage(rect(), m_pBitmap);
}

void CXETipMidWnd::SetText(const QString& text) {
  m_strText = text;
}

void CXETipMidWnd::paintEvent(QPaintEvent* e) {
  CXETipWndBase::paintEvent(e);
  if (m_strText.isEmpty()) return;
  // The base call has finished with its own painter by now; a widget may have only one active at a
  // time.
  QPainter p(this);
  p.setFont(g_fontDefault);
  p.setPen(Qt::black);
  p.drawText(rect(), Qt::AlignCenter, m_strText);
}

CXETip::~CXETip() = default;

bool CXETip::Create() {
  m_wndLeft = std::make_unique<CXETipWndBase>();
  m_wndRight = std::make_unique<CXETipWndBase>();
  m_wndMid = std::make_unique<CXETipMidWnd>();
  if (!m_wndLeft->CreatePiece(LoadSkinBitmap(IDB_TIP_LEFT))) return false;
  if (!m_wndRight->CreatePiece(LoadSkinBitmap(IDB_TIP_RIGHT))) return false;
  return m_wndMid->CreatePiece(LoadSkinBitmap(IDB_TIP_MID));
}

void CXETip::Show(int x, int y, const QString& text) {
  if (text.isEmpty() || !m_wndLeft || !m_wndMid || !m_wndRight) return;
  const double s = g_fExchangePW;
  const int cap = kz::ui::ScalePx(3, s);
  const int height = kz::ui::ScalePx(20, s);
  const bool wasVisible = IsVisible();
  m_wndLeft->setGeometry(x, y, cap, height);
  m_wndLeft->show();
  x += cap;
  // Measured in the font the middle window paints with; another font would clip the text or leave
  // a gap. With caps of 3, x 100 and a text 50 wide, the pieces start at 100, 103 and 153.
  const int textWidth = QFontMetrics(g_fontDefault).horizontalAdvance(text);
  m_wndMid->setGeometry(x, y, textWidth, height);
  m_wndMid->SetText(text);
  m_wndMid->show();
  x += textWidth;
  m_wndRight->setGeometry(x, y, cap, height);
  m_wndRight->show();
  // A new text of equal width leaves the geometry unchanged, so windows already shown are told to
  // repaint.
  if (wasVisible) {
    m_wndLeft->update();
    m_wndMid->update();
    m_wndRight->update();
  }
}

void CXETip::Hide() {
  if (!m_wndLeft) return;
  for (QWidget* w : {static_cast<QWidget*>(m_wndLeft.get()), static_cast<QWidget*>(m_wndMid.get()),
                     static_cast<QWidget*>(m_wndRight.get())})
    if (w) w->setGeometry(0, 0, 0, 0);
  if (m_wndMid) m_wndMid->SetText(QString());
}

bool CXETip::IsVisible() const {
  return m_wndLeft && m_wndLeft->isVisible();
}
