/*
 * Draws three text entries into the pop-up's memory image and reports a click on one of them to
 * the notify window as a role number. The buttons supply geometry, text, hover and enabled state,
 * while DrawItems paints them. Hovering marks an entry as changed, and the partial redraw that
 * follows repaints just the marked ones.
 */
#include "participants/DlgFindCase.h"

#include <QPainter>

#include "Common/ConfigManger.h"
#include "Common/Fonts.h"
#include "Common/SkinStyle.h"
#include "participants/ParticipantDefs.h"
#include "ui/UiHost.h"
#include "ui/UiMessages.h"

const QColor CDlgFindCase::kNormalText(74, 74, 74);
const QColor CDlgFindCase::kHoverText(51, 133, 237);
const QColor CDlgFindCase::kDisabledText(140, 140, 140);

namespace {
constexpr UINT kCaptions[3] = {IDS_ROLE_PRESENTERS, IDS_ROLE_ADMINS, IDS_ROLE_SPEAKERS};
constexpr int kIds[3] = {CDlgFindCase::IDC_FINDCASE_PRESENTERS, CDlgFindCase::IDC_FINDCASE_ADMINS,
                         CDlgFindCase::IDC_FINDCASE_SPEAKERS};
constexpr double kTops[3] = {22, 60, 98};
}  // namespace

CDlgFindCase::CDlgFindCase(QWidget* parent) : CKZDialogEx(parent) {
  for (int i = 0; i < 3; ++i) {
    m_btns[i] = new CButtonCheck(this, kIds[i]);
    // Roles count from 1 in the order of kIds and kCaptions, so the first entry sends 1 and the
    // third sends 3. Reordering one table alone would send the wrong role.
    const int role = i + 1;
    connect(m_btns[i], &QAbstractButton::clicked, this, [this, role] { OnChoose(role); });
  }
  // The message carries the control id of the entry concerned; marking it before Redraw(false) is
  // what gets it painted.
  OnMessage(WM_BUTTONCHECK_HOVER, [this](WPARAM wParam, LPARAM) -> LRESULT {
    for (CButtonCheck* b : m_btns) {
      if (kz::ui::GetControlId(b) == static_cast<int>(wParam)) b->m_bChanged = 1;
    }
    Redraw(false);
    return 1;
  });
  SetAutoHide(true);
}

void CDlgFindCase::OnChoose(int role) {
  if (m_pNotify != nullptr) m_pNotify->SendMessage(WM_FINDCASE_SELECT, static_cast<WPARAM>(role), 0);
}

BOOL CDlgFindCase::OnInitDialog() {
  CKZDialogEx::OnInitDialog();
  for (int i = 0; i < 3; ++i) {
    m_btns[i]->SetWindowText(GetLangText(kCaptions[i]));
    m_btns[i]->SetHoverReport(1);
  }
  resize(ScalePx(116), ScalePx(133));
  Redraw(true);
  return TRUE;
}

void CDlgFindCase::ReloadTexts() {
  for (int i = 0; i < 3; ++i) m_btns[i]->SetWindowText(GetLangText(kCaptions[i]));
  Redraw(false);
}

void CDlgFindCase::LayoutItems() {
  const double s = g_fExchangePW;
  for (int i = 0; i < 3; ++i) {
    const int x = static_cast<int>(14 * s);
    m_btns[i]->setGeometry(x, static_cast<int>(kTops[i] * s), width() - static_cast<int>(13 * s) - x,
                           static_cast<int>(20 * s));
  }
}

void CDlgFindCase::DrawItems(bool bAll) {
  if (m_memImage.isNull()) return;
  QPainter p(&m_memImage);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setFont(g_pGdiFontDefault != nullptr ? *g_pGdiFontDefault : g_fontDefault);
  for (CButtonCheck* b : m_btns) {
    if (!bAll && !b->m_bChanged) continue;
    const QRect r = b->geometry();
    // In a partial pass the old text is still in the image, and new antialiased text over it would
    // blend with the old colour.
    if (!bAll) RestoreBackground(p, r.adjusted(-2, -2, 2, 2), QRect(2, 2, 2, 2));
    p.setPen(!b->isEnabled() ? kDisabledText : (b->IsHover() ? kHoverText : kNormalText));
    p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, b->text());
    b->m_bChanged = 0;
  }
}
