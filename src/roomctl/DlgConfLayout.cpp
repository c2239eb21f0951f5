/*
 * Runs the layout menu and its sub-list of video layouts. Hovering or choosing the video entry
 * places and shows the sub-list beside the menu; the other entries close the menu and call the
 * host's hooks. The sub-list posts the chosen layout's command through the same host and then
 * hides both pop-ups. The checks are set from the mode given to SetMode and from the host's layout
 * mode, which is read when the sub-list opens.
 */
#include "roomctl/DlgConfLayout.h"

#include <QApplication>
#include <QPainter>

#include "Common/ConfigManger.h"
#include "Common/SkinStyle.h"
#include "platform/widgets/WndBase.h"
#include "roomctl/RoomCtlModels.h"
#include "roomctl/RoomCtlWidgets.h"
#include "ui/ButtonCheck.h"

using namespace kz::roomctl;

CLayoutPopupBase::CLayoutPopupBase(QWidget* parent, CRoomCtlHost* host) : CEntryPopup(parent), m_host(host) {}

void CLayoutPopupBase::DrawItems(bool bAll) {
  PaintItems(bAll, [](QPainter& p, CButtonCheck& b, const QRect& r) {
    QColor c(0, 0, 0);
    // Disabled is tested first, so a disabled entry stays grey even when it is checked or under
    // the pointer.
    if (!b.isEnabled())
      c = QColor(140, 140, 140);
    else if (b.IsHover() || b.GetCheck())
      c = QColor(51, 133, 237);
    p.setPen(c);
    p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, b.text());
  });
}

// --- video layouts ----------------------------------------------------------------

CDlgLayout::CDlgLayout(QWidget* parent, CRoomCtlHost* host) : CLayoutPopupBase(parent, host) {
  for (const LayoutEntry& e : VideoLayoutEntries()) AddItem(e.ctrlId, GetLangText(e.text));
}

BOOL CDlgLayout::OnInitDialog() {
  SetAutoHide(true);
  SetHideOnDeactivate(false);
  SetBkImage(922, false);
  CKZDialogEx::OnInitDialog();
  resize(ScalePx(167), ScalePx(353));
  DrawLayered(true, 255);
  return TRUE;
}

void CDlgLayout::LayoutItems() {
  // Rows are 38 units apart: at scale 1 the third entry (i = 2) stands at 11 + 76 = 87.
  for (size_t i = 0; i < m_items.size(); ++i)
    m_items[i]->setGeometry(ScalePx(14), ScalePx(11) + ScalePx(38) * static_cast<int>(i),
                            width() - ScalePx(27), ScalePx(20));
}

// CheckedLayoutEntry names the entry for the two modes, and the loop clears the check on the
// others, so at most the matching value stays marked.
void CDlgLayout::SetState(int mainMode, int layoutMode) {
  const int checked = CheckedLayoutEntry(mainMode, layoutMode);
  for (CButtonCheck* b : m_items) b->SetCheck(b->GetItemValue() == checked ? 1 : 0);
  DrawLayered(true, 255);
}

void CDlgLayout::ReloadTexts() {
  for (const LayoutEntry& e : VideoLayoutEntries())
    if (CButtonCheck* b = Item(e.ctrlId)) b->SetWindowText(GetLangText(e.text));
  DrawLayered(false, 255);
}

// Looks the id up in the layout table; an unknown id does nothing. The check moves at once,
// without waiting for the main window to carry out the posted command, and the parent menu is
// hidden along with this list.
void CDlgLayout::OnCommand(int ctrlId) {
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
  // As wide as its captions need: the end-to-end roads know it by this X
  // window role, which users do not see.
  kz::wnd::SetWindowRole(this, "layout-menu");
  for (int id : {IDC_VIDEO, IDC_DATA, IDC_MIXED, IDC_CYCLE}) AddItem(id);
  ReloadTexts();
  // ReloadTexts leaves this caption out because it depends on whether cycling runs; SetMode sets
  // it again from the host.
  Item(IDC_CYCLE)->SetWindowText(GetLangText(1387));
}

// The sub-list is a child widget too; deleting it here takes it off the parent's child list, so Qt
// does not delete it a second time.
CDlgConfLayout::~CDlgConfLayout() {
  delete m_pLayout;
}

BOOL CDlgConfLayout::OnInitDialog() {
  SetAutoHide(true);
  SetBkImage(482, false);
  CKZDialogEx::OnInitDialog();
  // The sub-list is made once, and a repeated initialisation uses the existing one.
  if (m_pLayout == nullptr) {
    m_pLayout = new CDlgLayout(this, m_host);
    m_pLayout->Create(this);
    m_pLayout->ShowDlg(SW_HIDE);
  }
  SetCompanion(m_pLayout);
  PlaceSub();
  DrawLayered(true, 255);
  return TRUE;
}

void CDlgConfLayout::LayoutItems() {
  const int w = width();
  Item(IDC_VIDEO)->setGeometry(ScalePx(20), ScalePx(18), w - ScalePx(40), ScalePx(20));
  Item(IDC_DATA)->setGeometry(ScalePx(14), ScalePx(57), w - ScalePx(27), ScalePx(20));
  Item(IDC_MIXED)->setGeometry(ScalePx(14), ScalePx(95), w - ScalePx(27), ScalePx(20));
  Item(IDC_CYCLE)->setGeometry(ScalePx(14), ScalePx(133), w - ScalePx(27), ScalePx(20));
}

// Modes 1 and 2 check data and mixed, and any other value checks video, so exactly one of the
// three is marked. The cycle entry is not checked but changes its caption while the host reports
// cycling.
void CDlgConfLayout::SetMode(int mainMode) {
  m_nMainMode = mainMode;
  Item(IDC_DATA)->SetCheck(mainMode == 1);
  Item(IDC_MIXED)->SetCheck(mainMode == 2);
  Item(IDC_VIDEO)->SetCheck(mainMode != 1 && mainMode != 2);
  Item(IDC_CYCLE)->SetWindowText(GetLangText(Ask(m_host ? m_host->isCycling : nullptr) ? 2926 : 1387));
  DrawLayered(false, 255);
}

void CDlgConfLayout::ReloadTexts() {
  Item(IDC_VIDEO)->SetWindowText(GetLangText(1108));
  Item(IDC_MIXED)->SetWindowText(GetLangText(1114));
  Item(IDC_DATA)->SetWindowText(GetLangText(1117));
  if (m_pLayout != nullptr) m_pLayout->ReloadTexts();
  DrawLayered(false, 255);
}

void CDlgConfLayout::PlaceSub() {
  if (m_pLayout == nullptr) return;
  // Computed from the present position and size, so this has to run again after each move of the
  // menu.
  const QRect r = LayoutSubRect(QRect(pos(), size()), g_fExchangePW);
  m_pLayout->MoveWindow(r.x(), r.y(), r.width(), r.height());
}

// Placing comes before showing, so the list does not appear at an old position. Its check is then
// set from the layout mode the host reports now.
void CDlgConfLayout::OpenSub() {
  if (m_pLayout == nullptr) return;
  PlaceSub();
  m_pLayout->ShowDlg(SW_SHOWNOACTIVATE);
  m_pLayout->SetState(m_nMainMode, m_host != nullptr ? Ask(m_host->layoutMode) : 0);
}

void CDlgConfLayout::OnItemHover(int ctrlId) {
  CButtonCheck* b = Item(ctrlId);
  OnEntryHover(ctrlId, b != nullptr && b->IsHover());
}

// Entering the video entry opens the sub-list, and entering another entry closes it. Leaving an
// entry changes nothing there, so the sub-list stays open while the pointer crosses over to it.
void CDlgConfLayout::OnEntryHover(int ctrlId, bool hovered) {
  if (hovered) {
    if (ctrlId == IDC_VIDEO)
      OpenSub();
    else if (m_pLayout != nullptr)
      m_pLayout->ShowDlg(SW_HIDE);
  }
  if (CButtonCheck* b = Item(ctrlId)) b->m_bChanged = 1;
  DrawLayered(false, 255);
}

// The video entry opens the sub-list and keeps the menu up. The other entries hide the menu first,
// even when there is no host to act on the choice.
void CDlgConfLayout::OnCommand(int ctrlId) {
  if (ctrlId == IDC_VIDEO) {
    OpenSub();
    return;
  }
  ShowDlg(SW_HIDE);
  if (m_host == nullptr) return;
  if (ctrlId == IDC_DATA || ctrlId == IDC_MIXED) {
    if (m_host->setMainDisplayMode) m_host->setMainDisplayMode(ctrlId == IDC_DATA ? 1 : 2);
  } else if (ctrlId == IDC_CYCLE) {
    // The same entry works as a switch: it stops a running cycle directly, or posts the command
    // for setting one up.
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

void CDlgConfLayout::moveEvent(QMoveEvent* e) {
  CKZDialogEx::moveEvent(e);
  // The sub-list shows with this pop-up as its companion: it must stand at its
  // place before it first shows, not where it was made.
  PlaceSub();
}

void CDlgConfLayout::OnTimer(UINT id) {
  // Activating the sub-pop-up does not count as leaving the pop-up.
  if (id == TIMER_DLGEX_AUTOHIDE && m_pLayout != nullptr && QApplication::activeWindow() == m_pLayout) return;
  CKZDialogEx::OnTimer(id);
}
