/*
 * Keeps at most one current tip and decides where it stands. A new text goes to the tip that is
 * already there; otherwise a tip is created, placed, started and shown, in that order. The tip
 * calls back into TipRect at each tick and into DestroyTips when its slide is over.
 */
#include "ui/MsgTipsMgr.h"

#include <algorithm>

#include "Common/SkinStyle.h"
#include "ui/ControlStateRules.h"
#include "ui/MsgTipsDlg.h"
#include "ui/UiHost.h"

CMsgTipsMgr::~CMsgTipsMgr() {
  // The pointer turns null by itself if the parent window has deleted the tip first, and deleting
  // null does nothing.
  delete m_pTipsDlg.data();
}

void CMsgTipsMgr::ShowTips(const QString& text, const QRect& alsoClear) {
  const auto& reconnecting = kz::ui::UiHost().isReconnecting;
  if ((reconnecting && reconnecting()) || text.isEmpty()) return;
  // An empty rectangle leaves the one given with an earlier text in force.
  if (!alsoClear.isEmpty()) m_tipClear = alsoClear;
  if (m_pTipsDlg) {
    m_pTipsDlg->SetText(text);
    return;
  }
  QWidget* main = m_pMainWnd ? m_pMainWnd.data()
                             : (kz::ui::UiHost().mainWindow ? kz::ui::UiHost().mainWindow() : nullptr);
  auto* dlg = new CMsgTipsDlg(text, this, main);
  m_pTipsDlg = dlg;
  dlg->SetBkImage(m_pBkImage);
  dlg->Create(main);
  dlg->setGeometry(TipRect(CMsgTipsDlg::TipSize(g_fExchangePW)));
  dlg->StartAnimation();
  dlg->ShowWindow(SW_SHOWNOACTIVATE);
}

QRect CMsgTipsMgr::TipRect(const QSize& size) const {
  const double s = g_fExchangePW;
  QWidget* main = m_pMainWnd ? m_pMainWnd.data()
                             : (kz::ui::UiHost().mainWindow ? kz::ui::UiHost().mainWindow() : nullptr);
  const QRect mainRect = main ? main->frameGeometry() : QRect();
  QRect r(mainRect.left() + kz::ui::ScalePx(16, s),
          mainRect.top() + mainRect.height() - kz::ui::ScalePx(44 + 16 + 52, s), size.width(), size.height());
  // Measured at its full width: a tip sliding open keeps its place.
  const QRect full(r.topLeft(), CMsgTipsDlg::TipSize(s));
  // The tip's own rectangle is kept relative to the window frame and moved to screen coordinates
  // here, so it follows the window.
  const QRect clear[] = {m_keepClear ? m_keepClear() : QRect(), m_tipClear.translated(mainRect.topLeft())};
  int left = r.left();
  for (const QRect& c : clear)
    if (!c.isEmpty() && c.intersects(full)) left = std::max(left, c.right() + 1 + kz::ui::ScalePx(16, s));
  r.moveLeft(left);
  return r;
}

void CMsgTipsMgr::DestroyTips(CMsgTipsDlg* pDlg) {
  if (!pDlg) {
    pDlg = m_pTipsDlg.data();
    m_pTipsDlg = nullptr;
  } else if (pDlg == m_pTipsDlg.data()) {
    m_pTipsDlg = nullptr;
  }
  // A tip that is not the current one leaves the current tip and its rectangle as they are.
  if (!m_pTipsDlg) m_tipClear = QRect();
  if (!pDlg) return;
  // The tip may be asking from inside its own timer: take it off the screen now
  // and delete it once that handler has returned.
  pDlg->hide();
  pDlg->deleteLater();
}
