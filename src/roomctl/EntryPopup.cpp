/*
 * Keeps a pop-up's check buttons in one list and turns their two messages into calls of
 * OnItemHover and OnCommand. A hover marks its entry changed and asks for a layered redraw.
 * PaintItems then draws the marked entries into the shared memory image and clears their marks, so
 * an entry costs drawing only when it changed.
 */
#include "roomctl/EntryPopup.h"

#include <QPainter>

#include "Common/Fonts.h"
#include "ui/ButtonCheck.h"
#include "ui/UiMessages.h"

CEntryPopup::CEntryPopup(QWidget* parent) : CKZDialogEx(parent) {
  OnMessage(WM_BUTTONCHECK_HOVER, [this](WPARAM w, LPARAM) -> LRESULT {
    OnItemHover(static_cast<int>(w));
    return 1;
  });
  OnMessage(WM_BUTTONCHECK_CLICK, [this](WPARAM, LPARAM l) -> LRESULT {
    OnCommand(static_cast<int>(l));
    return 0;
  });
}

CButtonCheck* CEntryPopup::AddItem(int ctrlId, const QString& caption) {
  auto* b = new CButtonCheck(this, ctrlId);
  b->SetHoverReport(1);
  b->SetClickReport();
  // Item() finds an entry by this value, so a hover on a button without it would mark nothing.
  b->SetItemValue(ctrlId);
  if (!caption.isEmpty()) b->SetWindowText(caption);
  b->show();
  m_items.push_back(b);
  return b;
}

CButtonCheck* CEntryPopup::Item(int ctrlId) const {
  for (CButtonCheck* b : m_items)
    if (b->GetItemValue() == ctrlId) return b;
  return nullptr;
}

void CEntryPopup::OnItemHover(int ctrlId) {
  if (CButtonCheck* b = Item(ctrlId)) b->m_bChanged = 1;
  DrawLayered(false, 255);
}

void CEntryPopup::PaintItems(bool bAll,
                             const std::function<void(QPainter&, CButtonCheck&, const QRect&)>& paint) {
  if (m_memImage.isNull()) return;
  QPainter p(&m_memImage);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.setFont(g_pGdiFontDefault ? *g_pGdiFontDefault : g_fontDefault);
  for (CButtonCheck* b : m_items) {
    if (!bAll && !b->m_bChanged) continue;
    const QRect r = b->geometry();
    // Antialiased text drawn again over its old pixels would thicken, so the background comes back
    // first, 2 pixels beyond the entry on each side.
    if (!bAll) RestoreBackground(p, r.adjusted(-2, -2, 2, 2), QRect(1, 2, 1, 2));
    p.save();
    paint(p, *b, r);
    p.restore();
    b->m_bChanged = 0;
  }
}
