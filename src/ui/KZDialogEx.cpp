/*
 * Composes a pop-up in an off-screen surface, m_memImage, and shows it at one overall opacity. A
 * full DrawLayered lays out the children if the size has changed, clears the surface, paints
 * background and children, reshapes the window and schedules a paint; a partial one skips the
 * background and needs an earlier full one. A small background sample lets DrawChildImage wipe a
 * child's place without repainting everything. Separately, losing the activation can start a short
 * timer that hides the pop-up, and showing, hiding or regaining the activation stops it.
 */
#include "ui/KZDialogEx.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>

#include "Common/ConfigManger.h"
#include "platform/widgets/Compositing.h"
#include "ui/ControlStateRules.h"

CKZDialogEx::CKZDialogEx(QWidget* parent) : kz::CDialogBase(parent) {
  kz::wnd::MakeFrameless(this, true, true);
}

CKZDialogEx::~CKZDialogEx() = default;

// Without bLoadNow just the id is kept; OnInitDialog or PrepareLayeredDC loads the picture later
// if none is held by then.
void CKZDialogEx::SetBkImage(int nImageId, bool bLoadNow) {
  m_nBkImageId = nImageId;
  if (bLoadNow) m_pBkImage = g_ConfigManger.LoadScaledPNG(nImageId);
}

BOOL CKZDialogEx::ShowDlg(int nCmdShow) {
  const BOOL result = ShowWindow(nCmdShow);
  if (m_hCompanionWnd) kz::wnd::ShowWindow(m_hCompanionWnd, nCmdShow);
  return result;
}

void CKZDialogEx::Redraw(bool bDrawBk) {
  DrawLayered(bDrawBk, m_nAlpha);
}

bool CKZDialogEx::PreTranslateKey(QKeyEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_Space:
      return true;  // never closes the pop-up and never presses a control
    default:
      return false;
  }
}

BOOL CKZDialogEx::OnInitDialog() {
  kz::CDialogBase::OnInitDialog();
  m_blendAlpha = 255;
  if (!m_pBkImage) m_pBkImage = g_ConfigManger.LoadPNG(m_nBkImageId);
  setGeometry(0, 0, 10, 10);
  return TRUE;
}

void CKZDialogEx::PrepareLayeredDC() {
  if (m_layoutSize != size()) {
    m_layoutSize = size();
    LayoutChildren();
  }
  m_bPrepared = true;
  // At least 1 by 1, because a QImage of zero size is null and cannot be painted on.
  m_memImage = QImage(size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
  m_memImage.fill(Qt::transparent);
  if (!m_sample.isNull()) return;  // the sample is made once in the dialog's life
  if (!m_pBkImage) m_pBkImage = g_ConfigManger.LoadPNG(m_nBkImageId);
  m_sample = QImage(10, 10, QImage::Format_ARGB32_Premultiplied);
  m_sample.fill(Qt::transparent);
  if (!m_pBkImage || m_pBkImage->isNull()) return;
  QPainter p(&m_sample);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  // An offset of 0 shrinks the whole picture into the sample; an offset of 20 copies the 10 by 10
  // square starting at 20, 20 unscaled.
  if (m_nBkSampleOffset == 0)
    p.drawImage(QRect(0, 0, 10, 10), *m_pBkImage);
  else
    p.drawImage(QRect(0, 0, 10, 10), *m_pBkImage, QRect(m_nBkSampleOffset, m_nBkSampleOffset, 10, 10));
}

BOOL CKZDialogEx::DrawLayered(bool bDrawBk, int nAlpha) {
  XAutoCritical lock(&m_csDraw);
  if (bDrawBk) PrepareLayeredDC();
  if (!m_bPrepared) return FALSE;
  m_blendAlpha = kz::ui::LayeredConstantAlpha(nAlpha);
  if (bDrawBk && m_pBkImage && !m_pBkImage->isNull()) {
    QPainter p(&m_memImage);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::Antialiasing);
    DrawBackground(p);
  }
  DrawChildren(bDrawBk);
  // The outline changes only with the background.
  if (bDrawBk) kz::wnd::ShapeToSurface(this, m_memImage);
  return PushLayered();
}

void CKZDialogEx::DrawBackground(QPainter& p) {
  p.drawImage(QRect(QPoint(0, 0), m_memImage.size()), *m_pBkImage);
}

BOOL CKZDialogEx::PushLayered() {
  update();
  return TRUE;
}

void CKZDialogEx::RestoreBackground(QPainter& p, const QRect& r, const QRect& from) const {
  // Source mode replaces the old pixels, alpha included; blending would let traces of the former
  // image show through. Normal blending returns afterwards for the child's own image. A 30 by 30
  // child at 20, 20 is restored from 18, 18 over 34 by 34.
  p.setCompositionMode(QPainter::CompositionMode_Source);
  p.drawImage(r.adjusted(-2, -2, 2, 2), m_sample, from);
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

// Geometry is relative to the child's parent, so hChild has to be a direct child of the dialog. A
// null image still clears the flag and leaves just the background; the early return leaves the
// flag set.
void CKZDialogEx::DrawChildImage(QWidget* hChild, const QImage* pImage, bool* pbDirty, bool bBkDrawn) {
  if (!hChild || m_memImage.isNull()) return;
  const QRect r = hChild->geometry();
  QPainter p(&m_memImage);
  if (!bBkDrawn) RestoreBackground(p, r, QRect(2, 2, 2, 2));
  if (pImage && !pImage->isNull()) {
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(r, *pImage);
  }
  if (pbDirty) *pbDirty = false;
}

void CKZDialogEx::DrawChildImage(QWidget* hChild, const QImage* pImage, BYTE* pbChanged, bool bBkDrawn) {
  bool dirty = true;
  DrawChildImage(hChild, pImage, &dirty, bBkDrawn);
  if (pbChanged && !dirty) *pbChanged = 0;
}

void CKZDialogEx::OnTimer(UINT id) {
  if (id == TIMER_DLGEX_AUTOHIDE && m_bAutoHide) {
    KillTimer(TIMER_DLGEX_AUTOHIDE);
    ShowDlg(SW_HIDE);
  }
}

void CKZDialogEx::resizeEvent(QResizeEvent* e) {
  kz::CDialogBase::resizeEvent(e);
  m_layoutSize = size();
  LayoutChildren();
  if (m_pBkImage) DrawLayered(true, m_nAlpha);
}

void CKZDialogEx::changeEvent(QEvent* e) {
  kz::CDialogBase::changeEvent(e);
  if (e->type() != QEvent::ActivationChange || !m_bAutoHide || !m_bHideOnDeactivate) return;
  if (isActiveWindow()) {
    KillTimer(TIMER_DLGEX_AUTOHIDE);
    return;
  }
  QWidget* now = QApplication::activeWindow();
  if (m_bKeepOnParentActivate && now && parentWidget() && now == parentWidget()->window()) return;
  // The delay gives the activation time to come back, in which case the branch above cancels the
  // hiding.
  SetTimer(TIMER_DLGEX_AUTOHIDE, 100);
}

void CKZDialogEx::showEvent(QShowEvent* e) {
  kz::CDialogBase::showEvent(e);
  KillTimer(TIMER_DLGEX_AUTOHIDE);
}

void CKZDialogEx::setVisible(bool visible) {
  // A pop-up of a pop-up (the layout pop-up's video layouts) that goes while
  // it is the active window hands the activation back to its owner first, as
  // the owner of a vanishing window gets it on Windows. X gives it to nobody,
  // and the owner would take that for the user leaving it and hide under the
  // pointer.
  auto* owner = qobject_cast<CKZDialogEx*>(parentWidget());
  if (!visible && isVisible() && owner != nullptr && owner->isVisible() &&
      QApplication::activeWindow() == this) {
    // The owner may have been counting down since this pop-up took the activation, so its timer is
    // stopped here without waiting for its own activation event.
    owner->KillTimer(TIMER_DLGEX_AUTOHIDE);
    owner->activateWindow();
  }
  kz::CDialogBase::setVisible(visible);
}

void CKZDialogEx::hideEvent(QHideEvent* e) {
  kz::CDialogBase::hideEvent(e);
  KillTimer(TIMER_DLGEX_AUTOHIDE);
}

void CKZDialogEx::paintEvent(QPaintEvent*) {
  if (m_memImage.isNull()) return;
  QPainter p(this);
  // Old pixels are cleared to transparent first, since a translucent surface blended over an
  // earlier paint would build up.
  p.setCompositionMode(QPainter::CompositionMode_Source);
  p.fillRect(rect(), Qt::transparent);
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  p.setOpacity(m_blendAlpha / 255.0);
  p.drawImage(0, 0, m_memImage);
}
