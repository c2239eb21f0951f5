/*
 * Keeps the entries in a vector for display order and in a map for lookup by id, and draws them
 * with the background into the base dialog's memory image. Entries report hover and clicks through
 * messages: a hover redraws one row, a click is passed on to the owner or tab strip. Adding
 * entries neither places them nor updates the row count, so the owner follows up with UpdateItems
 * or SetRowCount. Methods that hold m_csList call others that take it again, so the lock has to be
 * re-entrant.
 */
#include "ui/DlgPopSwitch.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>

#include "Common/ConfigManger.h"
#include "Common/Fonts.h"
#include "Common/SkinStyle.h"
#include "ui/ButtonCheck.h"
#include "ui/ControlStateRules.h"
#include "ui/UiHost.h"
#include "ui/UiMessages.h"

using kz::ui::POPSWITCH_ITEM_ID;
using kz::ui::POPSWITCH_PAGE_ID;

namespace {
// The window's command message (WM_COMMAND), as the owner's menu commands arrive.
constexpr UINT kCommandMessage = 0x0111;
double Scale() {
  return kz::ui::SafeScale(g_fExchangePW);
}
QFont ListFont() {
  return g_pGdiFontDefault ? *g_pGdiFontDefault : g_fontDefault;
}
}  // namespace

// The width starts at 109 x scale, 163.5 at a scale of 1.5, and holds until MeasureWidth replaces
// it.
CDlgPopSwitch::CDlgPopSwitch(QWidget* pParent)
    : CKZDialogEx(pParent), m_fWidth(static_cast<float>(109 * Scale())) {
  OnMessage(WM_BUTTONCHECK_HOVER, [this](WPARAM w, LPARAM l) { return OnItemHover(w, l); });
  OnMessage(WM_BUTTONCHECK_CLICK, [this](WPARAM w, LPARAM l) { return OnItemClick(w, l); });
}

CDlgPopSwitch::~CDlgPopSwitch() {
  RemoveAllItems();
}

// The owner is held in a QPointer, which turns null when that widget is destroyed; OnItemClick and
// OnTimer test it before use.
CDlgPopSwitch* CDlgPopSwitch::SetNotifyWnd(QWidget* pOwner) {
  m_pOwner = pOwner;
  return this;
}

CDlgPopSwitch* CDlgPopSwitch::SetListMode(int nMode) {
  m_nMode = nMode;
  return this;
}

// Besides arming the hide in ShowPop, this flag makes OnItemHover skip its redraw.
CDlgPopSwitch* CDlgPopSwitch::SetAutoHide() {
  m_bTimedHide = 1;
  return this;
}

// The two ids come back in the button's messages: ctrlId as wParam, which picks the route in
// OnItemClick, and nID as lParam. The 20 x 20 geometry is a placeholder until LayoutChildren runs.
CButtonCheck* CDlgPopSwitch::NewItem(int nID, const QString& strText, int ctrlId) {
  auto* btn = new CButtonCheck(this, ctrlId);
  btn->SetHoverReport(1);
  btn->setText(strText);
  btn->setGeometry(0, 0, 20, 20);
  btn->show();
  btn->SetItemValue(nID);
  btn->SetClickReport();
  return btn;
}

void CDlgPopSwitch::AddItem(int nID, const QString& strText) {
  XAutoMutex lock(&m_csList);
  CButtonCheck* btn = NewItem(nID, strText, POPSWITCH_ITEM_ID);
  m_vecItems.push_back(btn);
  m_mapItems.emplace(nID, btn);  // the first button under an id stays
}

void CDlgPopSwitch::AddPageItem(int nID, const QString& strText, bool bCheck, bool bCheckMode) {
  XAutoMutex lock(&m_csList);
  // Stopping and restarting the timer around each add delays the measurement until 100 ms after
  // the last one, so ten entries added in a row are measured once.
  KillTimer(TIMER_POPSWITCH_MEASURE);
  CButtonCheck* btn = NewItem(nID, strText, POPSWITCH_PAGE_ID);
  if (bCheck) btn->SetCheck(1);
  if (bCheckMode) btn->SetCheckMode();
  m_vecItems.push_back(btn);
  m_mapItems.emplace(nID, btn);
  SetTimer(TIMER_POPSWITCH_MEASURE, 100);
}

// An unknown id changes nothing. The remaining rows keep their places and the row count its value
// until the owner calls UpdateItems.
void CDlgPopSwitch::RemoveItem(int nID) {
  XAutoMutex lock(&m_csList);
  auto it = m_mapItems.find(nID);
  if (it == m_mapItems.end()) return;
  KillTimer(TIMER_POPSWITCH_MEASURE);
  if (CButtonCheck* btn = it->second) {
    m_vecItems.erase(std::remove(m_vecItems.begin(), m_vecItems.end(), btn), m_vecItems.end());
    m_mapItems.erase(it);
    // Deleted later (it may be inside its own handler now); hidden at once so
    // that a removed entry can no longer be chosen.
    btn->hide();
    m_vecDeleted.push_back(btn);
    SetTimer(TIMER_POPSWITCH_FREE, 1000);
  }
  SetTimer(TIMER_POPSWITCH_MEASURE, 100);
}

// Deletes at once, unlike RemoveItem, so it must not be reached from an entry's own handler. The
// tab strip is called synchronously from OnItemClick, which makes that a real limit there. Buttons
// still waiting for the delayed delete are freed too.
void CDlgPopSwitch::RemoveAllItems() {
  XAutoMutex lock(&m_csList);
  for (auto it = m_vecItems.rbegin(); it != m_vecItems.rend(); ++it) delete *it;
  m_vecItems.clear();
  m_mapItems.clear();
  FreeDeletedItems();
}

void CDlgPopSwitch::FreeDeletedItems() {
  XAutoMutex lock(&m_csList);
  for (CButtonCheck* btn : m_vecDeleted) delete btn;
  m_vecDeleted.clear();
}

void CDlgPopSwitch::EnableAllItems(bool bEnable) {
  XAutoMutex lock(&m_csList);
  for (CButtonCheck* btn : m_vecItems)
    if (btn) btn->EnableWindow(bEnable);
}

void CDlgPopSwitch::EnableItem(int nID, bool bEnable) {
  XAutoMutex lock(&m_csList);
  if (CButtonCheck* btn = Item(nID)) btn->EnableWindow(bEnable);
}

void CDlgPopSwitch::CheckItem(int nID, BYTE bCheck) {
  XAutoMutex lock(&m_csList);
  if (CButtonCheck* btn = Item(nID)) btn->SetCheck(bCheck);
}

void CDlgPopSwitch::SetItemText(int nID, const QString& strText) {
  XAutoMutex lock(&m_csList);
  if (CButtonCheck* btn = Item(nID)) btn->SetWindowText(strText);
}

bool CDlgPopSwitch::HasItem(int nID) {
  XAutoMutex lock(&m_csList);
  return m_mapItems.count(nID) != 0;
}

CButtonCheck* CDlgPopSwitch::Item(int nID) {
  XAutoMutex lock(&m_csList);
  auto it = m_mapItems.find(nID);
  return it == m_mapItems.end() ? nullptr : it->second;
}

// Returns a copy, so the caller can loop without the lock; the buttons still belong to the list
// and may be deleted later.
std::vector<CButtonCheck*> CDlgPopSwitch::Items() {
  XAutoMutex lock(&m_csList);
  return m_vecItems;
}

int CDlgPopSwitch::PendingDeleteCount() {
  XAutoMutex lock(&m_csList);
  return static_cast<int>(m_vecDeleted.size());
}

void CDlgPopSwitch::UpdateItems() {
  {
    XAutoMutex lock(&m_csList);
    // The count comes from the map, so it matches the number of placed rows only while ids are
    // unique.
    m_nRowCount = static_cast<int>(m_mapItems.size());
  }
  LayoutChildren();
}

// Affects only the background bands and separators; the entries are placed by their position in
// the vector.
void CDlgPopSwitch::SetRowCount(int n) {
  m_nRowCount = n;
  LayoutChildren();
}

BOOL CDlgPopSwitch::ShowPop(int nCmdShow) {
  // Only SW_SHOW restarts the countdown: a list shown at 0 ms and again at 1500 ms hides at 3400
  // ms.
  if (m_bTimedHide && nCmdShow == SW_SHOW) {
    KillTimer(TIMER_POPSWITCH_AUTOHIDE);
    SetTimer(TIMER_POPSWITCH_AUTOHIDE, 1900);
  }
  return ShowDlg(nCmdShow);
}

// Only stores the width for GetListWidth; the window is not resized. AddItem starts no measure
// timer, so an owner using it calls this itself when it needs a fitted width.
void CDlgPopSwitch::MeasureWidth() {
  XAutoMutex lock(&m_csList);
  const QFontMetricsF fm(ListFont());
  std::vector<float> widths;
  for (CButtonCheck* btn : m_vecItems)
    if (btn) widths.push_back(static_cast<float>(fm.horizontalAdvance(btn->text())));
  m_fWidth = kz::ui::PopSwitchWidth(widths, Scale());
}

BOOL CDlgPopSwitch::OnInitDialog() {
  // This is the base dialog's own auto-hide, separate from the timed hide set by the overload
  // without arguments.
  CKZDialogEx::SetAutoHide(true);
  CKZDialogEx::OnInitDialog();
  if (!m_pCheckImage) m_pCheckImage = g_ConfigManger.LoadPNG(IDP_CHECK_MARK);
  DrawLayered(true, 255);
  return TRUE;
}

// Row rectangles depend on the current window width, so this has to run again after a resize.
void CDlgPopSwitch::LayoutChildren() {
  XAutoMutex lock(&m_csList);
  for (size_t i = 0; i < m_vecItems.size(); ++i)
    if (m_vecItems[i])
      m_vecItems[i]->setGeometry(kz::ui::PopSwitchRowRect(static_cast<int>(i), width(), m_nMode, Scale()));
}

BOOL CDlgPopSwitch::DrawLayered(bool bDrawBk, int nAlpha) {
  // The row count and the rows stay as they are for the whole composition.
  XAutoMutex listLock(&m_csList);
  return CKZDialogEx::DrawLayered(bDrawBk, nAlpha);
}

// m_pBkImage must be loaded before this runs. Each band copies one part of that picture to one
// part of the memory image.
void CDlgPopSwitch::DrawBackground(QPainter& p) {
  for (const auto& band :
       kz::ui::PopSwitchBackground(m_nRowCount, m_pBkImage->size(), m_memImage.size(), Scale()))
    p.drawImage(band.target, *m_pBkImage, band.source);
  p.setPen(QPen(QColor(199, 199, 199, 144), 0.5 * Scale()));
  for (const QLineF& line : kz::ui::PopSwitchSeparators(m_nRowCount, m_memImage.width(), Scale()))
    p.drawLine(line);
}

// A fresh background covers every row, so all are drawn again; otherwise only rows marked as
// changed are.
void CDlgPopSwitch::DrawChildren(bool bBkDrawn) {
  XAutoMutex lock(&m_csList);
  for (CButtonCheck* btn : m_vecItems)
    if (btn && (bBkDrawn || btn->m_bChanged)) DrawItem(btn, &btn->m_bChanged, bBkDrawn);
}

QColor CDlgPopSwitch::BrushColor(kz::ui::PopSwitchBrush b) const {
  switch (b) {
    case kz::ui::PopSwitchBrush::Accent:
      return m_clrAccent;
    case kz::ui::PopSwitchBrush::Disabled:
      return m_clrDisabled;
    case kz::ui::PopSwitchBrush::Text:
      break;
  }
  return m_clrText;
}

void CDlgPopSwitch::DrawItem(CButtonCheck* btn, BYTE* pChanged, bool bBkDrawn) {
  // Returning here leaves the changed mark set, so the row is still drawn once an image exists.
  if (m_memImage.isNull()) return;
  const QRect r = btn->geometry();
  QPainter p(&m_memImage);
  // Without a new background the old text is still in the image; drawing over it would thicken the
  // smoothed glyph edges.
  if (!bBkDrawn) RestoreBackground(p, r, QRect(1, 2, 1, 2));
  const kz::ui::PopSwitchMode mode = kz::ui::PopSwitchModeRules(m_nMode);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  QFont font = ListFont();
  font.setHintingPreference(mode.antiAlias ? QFont::PreferNoHinting : QFont::PreferFullHinting);
  p.setFont(font);
  p.setPen(
      BrushColor(kz::ui::PopSwitchEntryBrush(m_nMode, btn->GetCheck(), btn->isEnabled(), btn->IsHover())));
  const QString shown = QFontMetrics(font).elidedText(btn->text(), Qt::ElideRight, qMax(0, r.width()));
  p.drawText(r, (mode.alignLeft ? Qt::AlignLeft : Qt::AlignHCenter) | Qt::AlignVCenter | Qt::TextSingleLine,
             shown);
  if (kz::ui::PopSwitchShowsCheckMark(m_nMode, btn->GetCheck()) && m_pCheckImage && !m_pCheckImage->isNull())
    p.drawImage(kz::ui::PopSwitchCheckMark(r, Scale()), *m_pCheckImage);
  if (pChanged) *pChanged = 0;
}

LRESULT CDlgPopSwitch::OnItemHover(WPARAM wParam, LPARAM lParam) {
  if (m_bTimedHide || (wParam != POPSWITCH_PAGE_ID && wParam != POPSWITCH_ITEM_ID)) return 1;
  XAutoMutex lock(&m_csList);
  if (CButtonCheck* btn = Item(static_cast<int>(lParam))) {
    btn->m_bChanged = 1;
    // Passing false keeps the background, so DrawChildren redraws just the rows marked as changed,
    // including the one marked above.
    DrawLayered(false, 255);
  }
  return 1;
}

LRESULT CDlgPopSwitch::OnItemClick(WPARAM wParam, LPARAM lParam) {
  if (wParam == POPSWITCH_PAGE_ID) {
    // Without the host's hook or a tab strip the click has no effect and the list stays open.
    if (kz::CMessageTarget* tab = kz::ui::UiHost().docPageTab ? kz::ui::UiHost().docPageTab() : nullptr) {
      tab->SendMessage(WM_DOCPAGE_BTN, 1, lParam);
      ShowPop(SW_HIDE);
      // In mode -1, the default, the list's parent closes along with it.
      if (m_nMode == -1 && parentWidget()) parentWidget()->hide();
    }
  } else if (wParam == POPSWITCH_ITEM_ID) {
    // The owner must be a message target as well as a widget; otherwise the cast gives null and
    // the click is dropped. Messages to it are posted, so it acts after this handler has returned
    // and may then remove entries.
    auto* owner = dynamic_cast<kz::CMessageTarget*>(m_pOwner.data());
    if (owner) {
      // A command carries only the low 16 bits of the id: 70000 would arrive as 4464. The other
      // message carries the mode and the full id.
      if (kz::ui::PopSwitchModeRules(m_nMode).report == kz::ui::PopSwitchReport::Command)
        owner->PostMessage(kCommandMessage, LOWORD(static_cast<std::uintptr_t>(lParam)), 0);
      else
        owner->PostMessage(WM_POPSWITCH_SELECT, static_cast<WPARAM>(static_cast<LPARAM>(m_nMode)), lParam);
      const auto& isTree = kz::ui::UiHost().isParticipantTree;
      // An owner recognised as the participant tree keeps the list open after a choice.
      if (!(isTree && isTree(m_pOwner.data()))) ShowPop(SW_HIDE);
    }
  }
  return 1;
}

// The list's three timers are stopped on their first tick, so each acts once per start. A timed
// hide that hands the focus back to a living owner is the one path that skips the base handler.
void CDlgPopSwitch::OnTimer(UINT id) {
  switch (id) {
    case TIMER_POPSWITCH_AUTOHIDE:
      KillTimer(TIMER_POPSWITCH_AUTOHIDE);
      if (m_bTimedHide) {
        ShowPop(SW_HIDE);
        if (m_pOwner) {
          m_pOwner->setFocus();
          m_pOwner->activateWindow();
          return;
        }
      }
      break;
    case TIMER_POPSWITCH_MEASURE:
      KillTimer(TIMER_POPSWITCH_MEASURE);
      MeasureWidth();
      break;
    case TIMER_POPSWITCH_FREE:
      KillTimer(TIMER_POPSWITCH_FREE);
      FreeDeletedItems();
      break;
    default:
      break;
  }
  CKZDialogEx::OnTimer(id);
}
