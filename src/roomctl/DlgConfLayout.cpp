#include "roomctl/DlgConfLayout.h"

#include <QApplication>
#include <QPainter>

#include "Common/ConfigManger.h"
#include "Common/Fonts.h"
#include "Common/SkinStyle.h"
#include "roomctl/RoomCtlModels.h"
#include "roomctl/RoomCtlWidgets.h"
#include "ui/ButtonCheck.h"
#include "ui/UiMessages.h"

using namespace kz::roomctl;

CLayoutPopupBase::CLayoutPopupBase(QWidget* parent, CRoomCtlHost* host) : CKZDialogEx(parent), m_host(host) {}

CButtonCheck* CLayoutPopupBase::AddEntry(int ctrlId) {
  auto* b = new CButtonCheck(this, ctrlId);
  b->SetHoverReport(1);
  b->SetClickReport();
  b->SetItemValue(ctrlId);
  b->show();
  m_entries.push_back(b);
  return b;
}

CButtonCheck* CLayoutPopupBase::Entry(int ctrlId) const {
  for (CButtonCheck* b : m_entries)
    if (b->GetItemValue() == ctrlId) return b;
  return nullptr;
}

void CLayoutPopupBase::DrawItems(bool bAll) {
  if (m_memImage.isNull()) return;
  QPainter p(&m_memImage);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setFont(g_pGdiFontDefault ? *g_pGdiFontDefault : g_fontDefault);
  for (CButtonCheck* b : m_entries) {
    if (!bAll && !b->m_bChanged) continue;
    const QRect r = b->geometry();
    if (!bAll) RestoreBackground(p, r.adjusted(-2, -2, 2, 2), QRect(1, 2, 1, 2));
    QColor c(0, 0, 0);
    if (!b->isEnabled())
      c = QColor(140, 140, 140);
    else if (b->IsHover() || b->GetCheck())
      c = QColor(51, 133, 237);
    p.setPen(c);
    p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, b->text());
    b->m_bChanged = 0;
  }
}

// --- video layouts ----------------------------------------------------------------

CDlgLayout::CDlgLayout(QWidget* parent, CRoomCtlHost* host) : CLayoutPopupBase(parent, host) {
  for (const LayoutEntry& e : VideoLayoutEntries()) AddEntry(e.ctrlId)->SetWindowText(GetLangText(e.text));
  OnMessage(WM_BUTTONCHECK_HOVER, [this](WPARAM, LPARAM l) -> LRESULT {
    if (CButtonCheck* b = Entry(static_cast<int>(l))) b->m_bChanged = 1;
    DrawLayered(false, 255);
    return 1;
  });
  OnMessage(WM_BUTTONCHECK_CLICK, [this](WPARAM, LPARAM l) -> LRESULT {
    OnChoice(static_cast<int>(l));
    return 0;
  });
}

BOOL CDlgLayout::OnInitDialog() {
  SetAutoHide(true);
  SetHideOnDeactivate(false);
  SetBkImage(922, false);
  CKZDialogEx::OnInitDialog();
  resize(Px(167), Px(353));
  DrawLayered(true, 255);
  return TRUE;
}

void CDlgLayout::LayoutItems() {
  for (size_t i = 0; i < m_entries.size(); ++i)
    m_entries[i]->setGeometry(Px(14), Px(11) + Px(38) * static_cast<int>(i), width() - Px(27), Px(20));
}

void CDlgLayout::SetState(int mainMode, int layoutMode) {
  const int checked = CheckedLayoutEntry(mainMode, layoutMode);
  for (CButtonCheck* b : m_entries) b->SetCheck(b->GetItemValue() == checked ? 1 : 0);
  DrawLayered(true, 255);
}

void CDlgLayout::ReloadTexts() {
  for (const LayoutEntry& e : VideoLayoutEntries())
    if (CButtonCheck* b = Entry(e.ctrlId)) b->SetWindowText(GetLangText(e.text));
  DrawLayered(false, 255);
}

void CDlgLayout::OnChoice(int ctrlId) {
  for (const LayoutEntry& e : VideoLayoutEntries()) {
    if (e.ctrlId != ctrlId) continue;
    if (m_host != nullptr && m_host->postCommand) m_host->postCommand(static_cast<UINT>(e.command));
    SetState(0, e.layoutMode);
    ShowDlg(SW_HIDE);
    if (auto* parent = qobject_cast<CKZDialogEx*>(parentWidget())) parent->ShowDlg(SW_HIDE);
    return;
  }
}

// --- layout pop-up ------------------------------------------------------------------

CDlgConfLayout::CDlgConfLayout(QWidget* parent, CRoomCtlHost* host) : CLayoutPopupBase(parent, host) {
  AddEntry(IDC_VIDEO);
  AddEntry(IDC_DATA);
  AddEntry(IDC_MIXED);
  AddEntry(IDC_CYCLE);
  OnMessage(WM_BUTTONCHECK_HOVER, [this](WPARAM, LPARAM l) -> LRESULT {
    CButtonCheck* b = Entry(static_cast<int>(l));
    OnEntryHover(static_cast<int>(l), b != nullptr && b->IsHover());
    return 1;
  });
  OnMessage(WM_BUTTONCHECK_CLICK, [this](WPARAM, LPARAM l) -> LRESULT {
    OnChoice(static_cast<int>(l));
    return 0;
  });
  ReloadTexts();
  Entry(IDC_CYCLE)->SetWindowText(GetLangText(1387));
}

CDlgConfLayout::~CDlgConfLayout() {
  delete m_pLayout;
}

BOOL CDlgConfLayout::OnInitDialog() {
  SetAutoHide(true);
  SetBkImage(482, false);
  CKZDialogEx::OnInitDialog();
  if (m_pLayout == nullptr) {
    m_pLayout = new CDlgLayout(this, m_host);
    m_pLayout->Create(this);
    m_pLayout->ShowDlg(SW_HIDE);
  }
  SetCompanion(m_pLayout);
  DrawLayered(true, 255);
  return TRUE;
}

void CDlgConfLayout::LayoutItems() {
  const int w = width();
  Entry(IDC_VIDEO)->setGeometry(Px(20), Px(18), w - Px(40), Px(20));
  Entry(IDC_DATA)->setGeometry(Px(14), Px(57), w - Px(27), Px(20));
  Entry(IDC_MIXED)->setGeometry(Px(14), Px(95), w - Px(27), Px(20));
  Entry(IDC_CYCLE)->setGeometry(Px(14), Px(133), w - Px(27), Px(20));
}

void CDlgConfLayout::SetMode(int mainMode) {
  m_nMainMode = mainMode;
  Entry(IDC_DATA)->SetCheck(mainMode == 1);
  Entry(IDC_MIXED)->SetCheck(mainMode == 2);
  Entry(IDC_VIDEO)->SetCheck(mainMode != 1 && mainMode != 2);
  Entry(IDC_CYCLE)->SetWindowText(GetLangText(Ask(m_host ? m_host->isCycling : nullptr) ? 2926 : 1387));
  DrawLayered(false, 255);
}

void CDlgConfLayout::ReloadTexts() {
  Entry(IDC_VIDEO)->SetWindowText(GetLangText(1108));
  Entry(IDC_MIXED)->SetWindowText(GetLangText(1114));
  Entry(IDC_DATA)->SetWindowText(GetLangText(1117));
  if (m_pLayout != nullptr) m_pLayout->ReloadTexts();
  DrawLayered(false, 255);
}

void CDlgConfLayout::OpenSub() {
  if (m_pLayout == nullptr) return;
  const QRect r = LayoutSubRect(QRect(pos(), size()), g_fExchangePW);
  m_pLayout->MoveWindow(r.x(), r.y(), r.width(), r.height());
  m_pLayout->ShowDlg(SW_SHOWNOACTIVATE);
  m_pLayout->SetState(m_nMainMode, m_host && m_host->layoutMode ? m_host->layoutMode() : 0);
}

void CDlgConfLayout::OnEntryHover(int ctrlId, bool hovered) {
  if (hovered) {
    if (ctrlId == IDC_VIDEO)
      OpenSub();
    else if (m_pLayout != nullptr)
      m_pLayout->ShowDlg(SW_HIDE);
  }
  if (CButtonCheck* b = Entry(ctrlId)) b->m_bChanged = 1;
  DrawLayered(false, 255);
}

void CDlgConfLayout::OnChoice(int ctrlId) {
  if (ctrlId == IDC_VIDEO) {
    OpenSub();
    return;
  }
  ShowDlg(SW_HIDE);
  if (m_host == nullptr) return;
  if (ctrlId == IDC_DATA || ctrlId == IDC_MIXED) {
    if (m_host->setMainDisplayMode) m_host->setMainDisplayMode(ctrlId == IDC_DATA ? 1 : 2);
  } else if (ctrlId == IDC_CYCLE) {
    if (Ask(m_host->isCycling)) {
      if (m_host->stopCycle) m_host->stopCycle();
    } else if (m_host->postCommand) {
      m_host->postCommand(ID_VIDEO_CYCLE_SET);
    }
  }
}

void CDlgConfLayout::hideEvent(QHideEvent* e) {
  CKZDialogEx::hideEvent(e);
  if (m_pLayout != nullptr) m_pLayout->ShowDlg(SW_HIDE);
}

void CDlgConfLayout::OnTimer(UINT id) {
  // Activating the sub-pop-up does not count as leaving the pop-up.
  if (id == TIMER_DLGEX_AUTOHIDE && m_pLayout != nullptr && QApplication::activeWindow() == m_pLayout) return;
  CKZDialogEx::OnTimer(id);
}
