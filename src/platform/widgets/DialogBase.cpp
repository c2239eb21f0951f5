/*
 * Runs the dialog's life on top of QDialog: the content is built once, by whichever of Create,
 * DoModal or the first showing comes first, and EndDialog leads to done, which only records the
 * result while the dialog is hidden. Mouse events go to the drag helpers first and to QDialog if
 * those decline them.
 */
#include "platform/widgets/DialogBase.h"

namespace kz {

CDialogBase::CDialogBase(QWidget* parent) : QDialog(parent) {
  InstallKeyHook();
}

CDialogBase::~CDialogBase() = default;

BOOL CDialogBase::InitOnce() {
  if (m_created) return TRUE;
  // Set before OnInitDialog, so that showing the dialog from inside it does not build the content
  // twice.
  m_created = true;
  return OnInitDialog();
}

BOOL CDialogBase::Create(QWidget* parent) {
  // The flags are passed along because setParent without them resets the window flags, and the
  // dialog would become a plain child widget.
  if (parent && parent != parentWidget()) setParent(parent, windowFlags());
  setModal(false);
  return InitOnce();
}

int CDialogBase::DoModal() {
  // Clears what an earlier EndDialog on the hidden dialog may have left, so that only one made
  // during InitOnce skips exec.
  m_endedEarly = false;
  InitOnce();
  if (m_endedEarly) return result();
  return exec();
}

void CDialogBase::EndDialog(int result) {
  done(result);
}

void CDialogBase::done(int result) {
  if (!isVisible()) {
    // Ended before it was shown (in OnInitDialog, or a hidden modeless one).
    setResult(result);
    m_endedEarly = true;
    return;
  }
  QDialog::done(result);
}

void CDialogBase::setVisible(bool visible) {
  if (visible && !m_created) InitOnce();
  QDialog::setVisible(visible);
}

BOOL CDialogBase::ShowWindow(int nCmdShow) {
  return wnd::ShowWindow(this, nCmdShow);
}

void CDialogBase::mousePressEvent(QMouseEvent* e) {
  if (!HandleDragPress(this, e)) QDialog::mousePressEvent(e);
}

void CDialogBase::mouseMoveEvent(QMouseEvent* e) {
  if (!HandleDragMove(this, e)) QDialog::mouseMoveEvent(e);
}

void CDialogBase::mouseReleaseEvent(QMouseEvent* e) {
  if (!HandleDragRelease(e)) QDialog::mouseReleaseEvent(e);
}

void CDialogBase::CenterOnOwner() {
  if (parentWidget() == nullptr) return;
  move(parentWidget()->window()->geometry().center() - QPoint(width() / 2, height() / 2));
}

}  // namespace kz
