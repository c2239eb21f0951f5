/*
 * Composes a notice into a memory image, which paintEvent then copies to the window with one
 * constant opacity. ShowCenteredOn creates, shows and sizes the window before ShowMsg draws, and a
 * timer later hides it and drops the picture. The setters redraw nothing, so text and colours are
 * set before showing.
 */
#include "ui/DlgUserlistMsg.h"

#include <QFontMetrics>
#include <QPainter>

#include "Common/ConfigManger.h"
#include "Common/Fonts.h"
#include "Common/SkinStyle.h"
#include "platform/widgets/Compositing.h"
#include "ui/ControlStateRules.h"

CDlgUserlistMsg::CDlgUserlistMsg() : kz::CDialogBase(nullptr) {
  kz::wnd::MakeFrameless(this, true, true);
  setAttribute(Qt::WA_ShowWithoutActivating);
}

CDlgUserlistMsg::~CDlgUserlistMsg() {
  KillTimer(TIMER_USERLISTMSG_HIDE);
}

BOOL CDlgUserlistMsg::OnInitDialog() {
  kz::CDialogBase::OnInitDialog();
  m_blendAlpha = 255;
  setGeometry(0, 0, 10, 10);
  m_font = g_fontDefault;
  m_font.setFamily(QString::fromUtf8(DEFAULT_FONT_FACE));
  // Qt rejects a pixel size below 1, hence the lower bound.
  m_font.setPixelSize(qMax(1, kz::ui::ScalePx(12, g_fExchangePW)));
  m_font.setWeight(QFont::Normal);
  if (!m_pBkImage) m_pBkImage = g_ConfigManger.LoadPNG(m_nBkImageId);
  return TRUE;
}

void CDlgUserlistMsg::ShowMsg(int bHideLater) {
  // The image is loaded once, so SetBackground has an effect only until a load has succeeded.
  if (!m_pBkImage) m_pBkImage = g_ConfigManger.LoadPNG(m_nBkImageId);
  // A font without a pixel size reports -1, as when OnInitDialog has not run yet.
  if (m_font.pixelSize() <= 0) m_font = g_fontDefault;
  const int w = qMax(1, width()), h = qMax(1, height());
  // m_nAlpha can exceed a byte, so 300 becomes 255; the default 200 paints at about 78 percent.
  m_blendAlpha = qBound(0, static_cast<int>(m_nAlpha), 255);
  m_memImage = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
  m_memImage.fill(Qt::transparent);
  {
    // The block ends the painter before the image is used to shape the window.
    QPainter p(&m_memImage);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::TextAntialiasing);
    if (m_pBkImage && !m_pBkImage->isNull()) p.drawImage(QRect(0, 0, w, h), *m_pBkImage);
    p.setFont(m_font);
    p.setPen(m_clrText == DEFAULT_TEXT_COLOR ? g_clrDlgBody : ColorFromRef(m_clrText));
    const QFontMetrics fm(m_font);
    const QString shown = fm.elidedText(m_strText, Qt::ElideRight, w);
    p.drawText(QRect(0, 0, w, h), Qt::AlignCenter | Qt::TextSingleLine, shown);
  }
  kz::wnd::ShapeToSurface(this, m_memImage);
  update();
  if (bHideLater) SetTimer(TIMER_USERLISTMSG_HIDE, 2000);
}

// At scale 1, a text of 80 x 16 gives a box of 130 x 36.
QSize CDlgUserlistMsg::NoticeSize(QSize textSize, double scale) {
  return QSize(textSize.width() + kz::ui::ScalePx(50, scale), textSize.height() + kz::ui::ScalePx(20, scale));
}

void CDlgUserlistMsg::ShowCenteredOn(QWidget* owner) {
  if (!IsCreated()) Create(owner);
  const QFontMetrics fm(g_fontDefault);
  const QSize text(fm.horizontalAdvance(m_strText), fm.height());
  ShowWindow(SW_SHOWNOACTIVATE);
  SetTopMost(true);
  const QSize box = NoticeSize(text, g_fExchangePW);
  QRect r(QPoint(0, 0), box);
  if (owner) r.moveCenter(owner->frameGeometry().center());
  setGeometry(r);
  // Needed even though a resize draws too: resizeEvent does nothing without a loaded background or
  // when the size stays the same.
  ShowMsg();
}

void CDlgUserlistMsg::OnTimer(UINT id) {
  if (id != TIMER_USERLISTMSG_HIDE) return;
  KillTimer(TIMER_USERLISTMSG_HIDE);
  // Hidden before it shrinks, so that the resize does not draw and re-arm the timer.
  hide();
  setGeometry(0, 0, 10, 10);
  m_memImage = QImage();
}

void CDlgUserlistMsg::resizeEvent(QResizeEvent* e) {
  kz::CDialogBase::resizeEvent(e);
  // ShowMsg runs with its default argument, so a resize also restarts the two seconds.
  if (m_pBkImage && isVisible()) ShowMsg();
}

void CDlgUserlistMsg::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // Source mode replaces the old pixels; blending a transparent colour over them would change
  // nothing.
  p.setCompositionMode(QPainter::CompositionMode_Source);
  p.fillRect(rect(), Qt::transparent);
  if (m_memImage.isNull()) return;
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  p.setOpacity(m_blendAlpha / 255.0);
  p.drawImage(0, 0, m_memImage);
}
