/*
 * Runs a tip window whose width is driven by a slide model. Each timer tick gives the model one
 * step, puts the width it answers into the window's geometry and then goes on, changes timers or
 * ends the tip. The model names the one timer that should be running, and SyncTimers brings the
 * real timers in line with it. The manager, when there is one, picks the place of the tip and
 * deletes it at the end.
 */
#include "ui/MsgTipsDlg.h"

#include <QPainter>

#include "Common/SkinStyle.h"
#include "ui/ControlStateRules.h"
#include "ui/MsgTipsMgr.h"
#include "ui/TransparentStatic.h"

namespace {
// The step is fixed once, at the first tick of any tip, for the whole run.
int ProcessSlideStep() {
  static const int step = CMsgTipsDlg::SlideStep(g_fExchangePW);
  return step;
}
constexpr COLORREF CLR_TIPS_TEXT = RGB(51, 133, 237);
}  // namespace

QSize CMsgTipsDlg::TipSize(double scale) {
  return QSize(kz::ui::ScalePx(200, scale), kz::ui::ScalePx(52, scale));
}

// Held at 1 or more, so that a very small scale cannot bring the step down to nothing.
int CMsgTipsDlg::SlideStep(double scale) {
  return qMax(1, kz::ui::ScalePx(60, scale));
}

CMsgTipsDlg::CMsgTipsDlg(const QString& text, CMsgTipsMgr* pMgr, QWidget* pParent)
    : kz::CDialogBase(pParent), m_strText(text), m_model(TipSize(g_fExchangePW).width(), 1), m_pMgr(pMgr) {
  kz::wnd::MakeFrameless(this, false, true);
  // Leaves the keyboard focus in the window the user is working in when the tip appears.
  setAttribute(Qt::WA_ShowWithoutActivating);
  m_lblText = new CTransparentStatic(this, IDC_TIPS_TEXT);
  m_lblText->SetWindowText(m_strText);
}

CMsgTipsDlg::~CMsgTipsDlg() {
  KillTimer(TIMER_TIPS_OPEN);
  KillTimer(TIMER_TIPS_CLOSE);
  KillTimer(TIMER_TIPS_HOLD);
}

BOOL CMsgTipsDlg::OnInitDialog() {
  SetTopMost(true);
  kz::CDialogBase::OnInitDialog();
  const double s = g_fExchangePW;
  m_lblText->SetAlignLeft()->SetLineAlignment(1)->SetTextColor(CLR_TIPS_TEXT);
  // Margins of 16 on both sides of the 200 wide tip: 16 + 168 + 16. The label has its full width
  // from the start and does not follow the slide.
  m_lblText->setGeometry(kz::ui::ScalePx(16, s), 0, kz::ui::ScalePx(168, s), kz::ui::ScalePx(52, s));
  return TRUE;
}

void CMsgTipsDlg::SetText(const QString& text) {
  m_strText = text;
  m_lblText->SetWindowText(text);
  // Read before the model changes: SyncTimers needs the old timer to see a difference.
  const auto before = m_model.RunningTimer();
  m_model.SetText();
  SyncTimers(before);
}

void CMsgTipsDlg::StartAnimation() {
  m_model = kz::ui::CTipsSlideModel(TipSize(g_fExchangePW).width(), 1);
  m_model.Start();
  SetTimer(TIMER_TIPS_OPEN, TIPS_SLIDE_PERIOD_MS);
}

void CMsgTipsDlg::SyncTimers(kz::ui::CTipsSlideModel::Timer before) {
  const auto now = m_model.RunningTimer();
  // A timer that is still the right one is left alone, so its period is not started afresh.
  if (now == before) return;
  KillTimer(TIMER_TIPS_OPEN);
  KillTimer(TIMER_TIPS_CLOSE);
  KillTimer(TIMER_TIPS_HOLD);
  switch (now) {
    case kz::ui::CTipsSlideModel::TIMER_OPEN:
      SetTimer(TIMER_TIPS_OPEN, TIPS_SLIDE_PERIOD_MS);
      break;
    case kz::ui::CTipsSlideModel::TIMER_CLOSE:
      SetTimer(TIMER_TIPS_CLOSE, TIPS_SLIDE_PERIOD_MS);
      break;
    case kz::ui::CTipsSlideModel::TIMER_HOLD:
      SetTimer(TIMER_TIPS_HOLD, TIPS_HOLD_MS);
      break;
    case kz::ui::CTipsSlideModel::TIMER_NONE:
      break;
  }
}

void CMsgTipsDlg::OnTimer(UINT id) {
  if (id != TIMER_TIPS_OPEN && id != TIMER_TIPS_CLOSE && id != TIMER_TIPS_HOLD) return;
  const auto before = m_model.RunningTimer();
  m_model.SetStep(ProcessSlideStep());
  const auto result = m_model.Tick();
  QRect r = geometry();
  r.setWidth(m_model.Width());
  // Placed again at each tick: what it keeps clear of may have come since.
  if (m_pMgr) r = m_pMgr->TipRect(r.size());
  if (r != geometry()) setGeometry(r);
  // Deletion comes later, from the event loop, so the timers stop here, and the return keeps
  // SyncTimers from starting one again.
  if (result == kz::ui::CTipsSlideModel::Result::Destroy) {
    KillTimer(TIMER_TIPS_OPEN);
    KillTimer(TIMER_TIPS_CLOSE);
    KillTimer(TIMER_TIPS_HOLD);
    if (m_pMgr) m_pMgr->DestroyTips(this);
    return;
  }
  SyncTimers(before);
}

void CMsgTipsDlg::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // Drawn at the full tip size, not the current width: the slide uncovers the picture instead of
  // squeezing it.
  const QRect r(QPoint(0, 0), TipSize(g_fExchangePW));
  p.fillRect(r, g_clrDlgBody);
  if (m_pBkImage && !m_pBkImage->isNull()) p.drawImage(r, *m_pBkImage);
}
