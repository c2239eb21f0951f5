/*
 * Offers three playback qualities and keeps one of them checked. A click reaches OnCommand, which
 * moves the mark through SetQuality and then calls the callback; SetQuality called from outside
 * moves the mark without calling back.
 */
#include "roomctl/DlgPopMediaSel.h"

#include <QPainter>
#include <algorithm>

#include "Common/ConfigManger.h"
#include "Common/SkinStyle.h"
#include "roomctl/FullScreenModels.h"
#include "roomctl/RoomCtlModels.h"
#include "roomctl/RoomCtlWidgets.h"
#include "ui/ButtonCheck.h"

using namespace kz::roomctl;

namespace {
// Index i is the level: captions, kMediaQualityItems and m_items must keep the same order.
constexpr UINT kCaptions[3] = {2290, 2293, 2302};
}  // namespace

CDlgPopMediaSel::CDlgPopMediaSel(QWidget* parent) : CEntryPopup(parent) {
  for (int i = 0; i < 3; ++i) AddItem(kMediaQualityItems[i], GetLangText(kCaptions[i]));
  SetBkImage(616, false);
}

BOOL CDlgPopMediaSel::OnInitDialog() {
  SetAutoHide(true);
  CKZDialogEx::OnInitDialog();
  resize(ScalePx(60), ScalePx(74));
  DrawLayered(true, 255);
  return TRUE;
}

// Returns -1 as long as no item is checked, for instance before the first SetQuality.
int CDlgPopMediaSel::CheckedLevel() const {
  for (int i = 0; i < 3; ++i)
    if (m_items[i]->GetCheck()) return i;
  return -1;
}

void CDlgPopMediaSel::LayoutItems() {
  const int tops[3] = {7, 29, 51};
  for (int i = 0; i < 3; ++i)
    m_items[i]->setGeometry(ScalePx(2), ScalePx(tops[i]), width() - ScalePx(4), ScalePx(20));
}

void CDlgPopMediaSel::SetQuality(int level) {
  if (level < 0 || level > 2) return;
  for (int i = 0; i < 3; ++i) {
    m_items[i]->SetCheck(i == level ? 1 : 0);
    m_items[i]->m_bChanged = 1;
  }
  DrawLayered(false, 255);
}

void CDlgPopMediaSel::ReloadTexts() {
  for (int i = 0; i < 3; ++i) m_items[i]->SetWindowText(GetLangText(kCaptions[i]));
  DrawLayered(false, 255);
}

// The mark moves before the callback runs, so CheckedLevel() already gives the new level inside
// it. An unknown id does nothing.
void CDlgPopMediaSel::OnCommand(int ctrlId) {
  for (int i = 0; i < 3; ++i) {
    if (kMediaQualityItems[i] != ctrlId) continue;
    SetQuality(i);
    if (m_onChoice) m_onChoice(i);
    return;
  }
}

void CDlgPopMediaSel::ShowAbove(const QRect& button) {
  // Unscaled, a button at x = 200 and 90 wide gives a left edge of 247 and a width of max(43, 60)
  // = 60.
  const int h = ScalePx(74);
  // The button's rectangle with its left edge 47 s further right, lifted
  // above it; a button narrower than that still gets a usable pop-up.
  MoveWindow(button.x() + ScalePx(47), button.y() - h, std::max(button.width() - ScalePx(47), ScalePx(60)),
             h);
  ShowDlg(SW_SHOW);
}

void CDlgPopMediaSel::DrawItems(bool bAll) {
  PaintItems(bAll, [](QPainter& p, CButtonCheck& b, const QRect& r) {
    p.setPen(b.IsHover() || b.GetCheck() ? QColor(51, 133, 237) : QColor(255, 255, 255));
    p.setFont(FitTextFont(p.font(), b.text(), r.width()));
    p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, b.text());
  });
}
