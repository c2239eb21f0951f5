/*
 * One edit fills the window, and its event filter decides how renaming ends. Enter reports 1 and
 * hands the focus on; losing the focus hides the window and may report 0. The handler and the
 * focus window are optional, but without a focus window a lost focus is not reported.
 */
#include "docs/DlgTreeEditStand.h"

#include <QApplication>
#include <QKeyEvent>

#include "platform/widgets/WndBase.h"

CDlgTreeEditStand::CDlgTreeEditStand(QWidget* parent) : CKZDialogStand(parent) {
  // A window of its own with no size of its own: the end-to-end roads know it
  // by this X window role, which users do not see.
  kz::wnd::SetWindowRole(this, "rename-editor");
  m_edit = new CEditXP(this, 1298);
  m_edit->setText(QStringLiteral("重命名123"));
  m_edit->installEventFilter(this);
}

void CDlgTreeEditStand::LayoutChildren() {
  m_edit->setGeometry(rect());
}

void CDlgTreeEditStand::SetText(const QString& text) {
  m_edit->setText(text);
}

QString CDlgTreeEditStand::GetText() const {
  return m_edit->text();
}

void CDlgTreeEditStand::SetEditFont(const QFont& font) {
  m_edit->setFont(font);
}

void CDlgTreeEditStand::FocusEdit() {
  // The window is activated first, since keyboard input goes to the active window's focus widget.
  activateWindow();
  m_edit->setFocus();
  m_edit->selectAll();
}

bool CDlgTreeEditStand::eventFilter(QObject* o, QEvent* e) {
  if (o == m_edit && e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
      if (m_onEnd) m_onEnd(1);
      if (m_focusWnd) m_focusWnd->setFocus();
      return true;
    }
  } else if (o == m_edit && e->type() == QEvent::FocusOut && isVisible()) {
    // Hidden before the handler runs, so a further FocusOut finds isVisible() false and cannot
    // report the end twice.
    hide();
    const bool toFocusWnd = m_focusWnd && QApplication::activeWindow() == m_focusWnd->window() &&
                            m_focusWnd->window() != window();
    if (m_focusWnd && !toFocusWnd && m_onEnd) m_onEnd(0);
  }
  return CKZDialogStand::eventFilter(o, e);
}
