#include "ui/KZDialogStand.h"

#include <QKeyEvent>
#include <QPainter>
#include <QTimer>

#include "Common/SkinStyle.h"
#include "platform/widgets/ColorKeyMask.h"

CKZDialogStand::CKZDialogStand(QWidget* parent) : kz::CDialogBase(parent) {
  kz::wnd::MakeFrameless(this, false, true);
}

BOOL CKZDialogStand::OnInitDialog() {
  kz::CDialogBase::OnInitDialog();
  setWindowOpacity(static_cast<BYTE>(m_nLayeredAlpha) / 255.0);
  return TRUE;
}

void CKZDialogStand::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), ColorFromRef(m_clrKey));
}

void CKZDialogStand::resizeEvent(QResizeEvent* e) {
  kz::CDialogBase::resizeEvent(e);
  m_layoutSize = size();
  LayoutChildren();
  // The shape follows the children once they have been placed and painted.
  if (!m_maskPending) {
    m_maskPending = true;
    QTimer::singleShot(0, this, [this] {
      m_maskPending = false;
      UpdateKeyMask();
    });
  }
}

void CKZDialogStand::UpdateKeyMask() {
  if (!(m_dwLayeredFlags & 1) || width() <= 0 || height() <= 0) return;
  // Sized while hidden: the resize event is still to come, lay out now.
  if (m_layoutSize != size()) {
    m_layoutSize = size();
    LayoutChildren();
  }
  clearMask();
  const QImage shown = grab().toImage();
  const QRegion region = kz::ColorKeyRegion(shown, m_clrKey);
  if (!region.isEmpty()) setMask(region);
}

void CKZDialogStand::keyPressEvent(QKeyEvent* e) {
  // Enter and Esc belong to the focused control; they never close this dialog.
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Escape) {
    e->ignore();
    return;
  }
  kz::CDialogBase::keyPressEvent(e);
}
