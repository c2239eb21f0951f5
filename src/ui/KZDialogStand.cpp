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
  // Taking the picture of the window for its shape sends it a resize of the
  // size it has (always so while hidden): that one changes nothing.
  if (m_grabbing) return;
  if (m_layoutSize == size() && !m_maskDirty) return;
  m_layoutSize = size();
  LayoutChildren();
  m_maskDirty = true;
  ScheduleKeyMask();
}

void CKZDialogStand::showEvent(QShowEvent* e) {
  kz::CDialogBase::showEvent(e);
  // A shape wanted while hidden is made once the window shows.
  if (m_maskDirty) ScheduleKeyMask();
}

void CKZDialogStand::ScheduleKeyMask() {
  // A hidden window needs no shape; the shape follows the children once they
  // have been placed and painted.
  if (m_maskPending || !isVisible()) return;
  m_maskPending = true;
  QTimer::singleShot(0, this, [this] {
    m_maskPending = false;
    if (m_maskDirty) UpdateKeyMask();
  });
}

void CKZDialogStand::UpdateKeyMask() {
  if (!(m_dwLayeredFlags & 1) || width() <= 0 || height() <= 0) return;
  if (!isVisible()) {
    m_maskDirty = true;
    return;
  }
  // Sized without a resize event yet: lay out now.
  if (m_layoutSize != size()) {
    m_layoutSize = size();
    LayoutChildren();
  }
  m_maskDirty = false;
  clearMask();
  m_grabbing = true;
  const QImage shown = grab().toImage();
  m_grabbing = false;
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
