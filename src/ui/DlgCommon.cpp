/*
 * Gives a frameless dialog its painted background, its dragging and its Enter handling. A hit test
 * that answers "caption" makes the bare surface drag like a title bar, and paintEvent draws
 * through the virtual OnEraseBkgnd. Ownership is applied again whenever the parent or the flag
 * changes, and each show wires up the minimise buttons.
 */
#include "ui/DlgCommon.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QPainter>

#include "Common/SkinStyle.h"
#include "platform/widgets/WindowOwner.h"
#include "ui/UiHost.h"

CDlgCommon::CDlgCommon(QWidget* parent) : kz::CDialogBase(parent) {
  // The dialogs are pop-ups without a system caption; the base paints their frame.
  kz::wnd::MakeFrameless(this, false, false);
  // m_bOwned already holds its default of true here, since member initialisers run before the
  // constructor body.
  kz::wnd::SetOwnedByParent(this, m_bOwned);
}

CDlgCommon* CDlgCommon::SetOwned(bool bOwned) {
  m_bOwned = bOwned;
  kz::wnd::SetOwnedByParent(this, m_bOwned);
  return this;
}

bool CDlgCommon::event(QEvent* e) {
  // The base handles the event first and its answer is returned unchanged; the ownership step is
  // only added after it.
  const bool handled = kz::CDialogBase::event(e);
  // Create(parent) and ShowModeless give the parent after construction.
  if (e->type() == QEvent::ParentChange) kz::wnd::SetOwnedByParent(this, m_bOwned);
  return handled;
}

CDlgCommon* CDlgCommon::SetMovable(bool bMovable) {
  m_bMovable = bMovable;
  return this;
}

bool CDlgCommon::PreTranslateKey(QKeyEvent* event) {
  // Only key presses are swallowed; releases pass.
  if (m_bSwallowKeys != 1 || event->type() != QEvent::KeyPress) return false;
  switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      return true;
    default:
      return false;
  }
}

int CDlgCommon::OnNcHitTest(QPoint screenPt) {
  if (m_bMovable && frameGeometry().contains(screenPt)) return HTCAPTION;
  return kz::CDialogBase::OnNcHitTest(screenPt);
}

void CDlgCommon::OnEraseBkgnd(QPainter& p) {
  const int W = width(), Hc = height();
  const int H = g_SkinStyle.nTitleBandHeight;
  p.save();
  p.setRenderHint(QPainter::Antialiasing, false);
  p.fillRect(QRect(0, 0, W, H), ColorFromRef(g_SkinStyle.clrTitleBand));
  p.fillRect(QRect(0, H, W, Hc - H), g_clrDlgBody);
  p.setPen(QPen(g_clrDlgBorder, 0.5));
  p.setBrush(Qt::NoBrush);
  // Drawn last, as the two fills cover the whole window and would paint over the frame.
  p.drawRect(QRectF(0.5, 0.5, W - 1, Hc - 1));
  p.restore();
}

void CDlgCommon::paintEvent(QPaintEvent*) {
  QPainter p(this);
  OnEraseBkgnd(p);
}

void CDlgCommon::keyPressEvent(QKeyEvent* e) {
  const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
  // Keypad Enter carries KeypadModifier, so that one is ignored. Enter with Shift, Ctrl or another
  // modifier goes to the base.
  if (!enter || (e->modifiers() & ~Qt::KeypadModifier)) {
    kz::CDialogBase::keyPressEvent(e);
    return;
  }
  e->accept();
  auto* focused = qobject_cast<QAbstractButton*>(focusWidget());
  // A focused button that is hidden, disabled or in another window does not count, and Enter then
  // means OK. The click or OnOK may end the dialog, so nothing follows it.
  if (focused && focused->window() == this && focused->isVisible() && focused->isEnabled())
    focused->click();
  else
    OnOK();
}

void CDlgCommon::showEvent(QShowEvent* e) {
  kz::CDialogBase::showEvent(e);
  // This runs at every show; UniqueConnection keeps a dialog shown twice from minimising twice per
  // click. The window test leaves out buttons of nested dialogs.
  for (QAbstractButton* btn : findChildren<QAbstractButton*>())
    if (btn->window() == this && kz::ui::GetControlId(btn) == IDC_BTN_MIN)
      connect(btn, &QAbstractButton::clicked, this, &CDlgCommon::OnBtnMinimize, Qt::UniqueConnection);
}

void CDlgCommon::OnBtnMinimize() {
  ShowWindow(SW_MINIMIZE);
}
