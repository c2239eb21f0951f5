/*
 * Scrolls one line of text by moving a QLabel across a dark strip. SetScrollText sizes the label
 * to its text and puts it at x 0, OnTimer moves it on by one step, and the show and hide events
 * start and stop the timer.
 */
#include "roomctl/DlgBullBoardStand.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPainter>

#include "Common/SkinStyle.h"
#include "roomctl/RoomCtlModels.h"

using namespace kz::roomctl;

CDlgBullBoardStand::CDlgBullBoardStand(QWidget* parent) : CKZDialogStand(parent) {
  kz::wnd::MakeFrameless(this, false, true);
  m_edit = new QLabel(this);
  QFont f(QStringLiteral("宋体"));
  f.setPixelSize(ScalePx(14));
  f.setWeight(QFont::Medium);
  m_edit->setFont(f);
  m_edit->setAutoFillBackground(true);
  QPalette pal = m_edit->palette();
  pal.setColor(QPalette::Window, QColor(51, 51, 51));
  pal.setColor(QPalette::WindowText, Qt::white);
  m_edit->setPalette(pal);
  m_edit->setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

BOOL CDlgBullBoardStand::OnInitDialog() {
  CKZDialogStand::OnInitDialog();
  SetScrollText(m_strText);
  return TRUE;
}

void CDlgBullBoardStand::SetScrollText(const QString& text) {
  const int top = ScalePx(3);
  // A width of 0 stands for an empty text, and showEvent then leaves the timer off.
  m_nTextWidth = text.isEmpty() ? 0 : QFontMetrics(m_edit->font()).horizontalAdvance(text) + ScalePx(5);
  m_strText = text;
  m_bTextSet = 1;
  m_edit->setText(text);
  m_edit->setGeometry(0, top, m_nTextWidth, qMax(0, height() - top));
  if (isVisible()) SetTimer(TIMER_BULLBOARD_SCROLL, 200);
}

// Applying the same text again fits the label to the strip's new height, and also puts the run
// back to x 0.
void CDlgBullBoardStand::LayoutChildren() {
  if (m_edit != nullptr) SetScrollText(m_strText);
}

void CDlgBullBoardStand::OnTimer(UINT id) {
  if (id != TIMER_BULLBOARD_SCROLL || !m_bTextSet || m_edit == nullptr) return;
  // Zero means not yet computed: the step is worked out at the first tick and kept from then on.
  if (m_nStep == 0) m_nStep = BullScrollStep(g_fExchangePW);
  const QRect r = m_edit->geometry();
  m_edit->move(BullScrollNext(r.x(), r.width(), width(), m_nStep), r.y());
}

void CDlgBullBoardStand::showEvent(QShowEvent* e) {
  CKZDialogStand::showEvent(e);
  if (m_bTextSet && m_nTextWidth != 0) SetTimer(TIMER_BULLBOARD_SCROLL, 200);
}

void CDlgBullBoardStand::hideEvent(QHideEvent* e) {
  CKZDialogStand::hideEvent(e);
  if (m_bTextSet) KillTimer(TIMER_BULLBOARD_SCROLL);
}

void CDlgBullBoardStand::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor(51, 51, 51));
}
