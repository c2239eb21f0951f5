/*
 * Shows one tab per open view and moves tabs that do not fit into a popup list behind the "more"
 * button. TabModel decides slots, active view and arrangement; the pool buttons, the popup and the
 * full-screen share menu are then brought in line with it. Clicks travel from a button as a posted
 * message to OnPageBtn, which selects a view, switching window mode and component, or asks to
 * close it. View id 1 is the shared media view and is treated apart throughout. Changes to the
 * model are made under a recursive lock, as the methods that make them call each other.
 */
#include "docs/DlgDocPageTab.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include "Common/AppInfo.h"
#include "Common/ConfigManger.h"
#include "Common/Fonts.h"
#include "Common/SkinStyle.h"
#include "docs/DocHost.h"
#include "docs/XDocManager.h"
#include "platform/core/Log.h"
#include "ui/DlgPopSwitch.h"
#include "ui/TransparentStatic.h"
#include "ui/UiMessages.h"

using namespace kzdocs;

namespace {
constexpr int kSelectWaitMs = 2000;  // a tab just added settles before a selection

IJVDocFileList* FileList() {
  XDocManager* m = DocManager();
  return m ? m->FileList() : nullptr;
}
int WinMode() {
  return DocHost().winMode ? DocHost().winMode() : 0;
}
void SwitchWinMode(int mode) {
  if (DocHost().switchWinMode) DocHost().switchWinMode(mode);
}
int HookInt(const std::function<int()>& f) {
  return f ? f() : 0;
}
CDlgPopSwitch* ShareList() {
  return DocHost().shareDocList ? DocHost().shareDocList() : nullptr;
}
}  // namespace

// ---------- CDocPageBtn ----------
CDocPageBtn::CDocPageBtn(QWidget* parent) : CKzPngButton(parent, 184) {
  setAttribute(Qt::WA_Hover);
}

// An id of -1 marks the button as free and drops the caption. The tip is cleared too, and
// enterEvent sets it again if the new caption is too wide.
void CDocPageBtn::SetViewId(int id, const QString& caption) {
  m_nViewId = id;
  m_nCaptionWidth = 0;
  m_bTipShown = false;
  m_strCaption.clear();
  if (id != -1 && !caption.isEmpty()) {
    m_strCaption = caption;
    m_nCaptionWidth = QFontMetrics(g_fontDefault).horizontalAdvance(caption);
  }
  setToolTip(QString());
  update();
}

// Sends 1 for select or 2 for close, with the view id; the strip's constructor routes the message
// to OnPageBtn. If the parent is not the strip, nothing is sent.
void CDocPageBtn::Send(WPARAM what) {
  if (auto* tab = dynamic_cast<CDlgDocPageTab*>(parentWidget()))
    tab->PostMessage(WM_DOCPAGE_BTN, what, static_cast<LPARAM>(m_nViewId));
}

void CDocPageBtn::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton || !isEnabled()) return;
  // The close area counts only on a checked tab. Unscaled it covers x 100 to 121 and y 8 to 25, so
  // a press at (110, 15) closes a checked tab but selects an unchecked one.
  const QRect close(ScalePx(100), ScalePx(8), ScalePx(22), ScalePx(18));
  Send(GetChecked() && close.contains(e->position().toPoint()) ? 2 : 1);
}

// A double click closes a tab only if it is already checked when the second press arrives.
void CDocPageBtn::mouseDoubleClickEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && isEnabled() && GetChecked()) Send(2);
}

void CDocPageBtn::enterEvent(QEnterEvent* e) {
  m_bHover = true;
  // A caption cut by the tab shows whole as a tip.
  const int limit = GetChecked() ? 122 : 144;
  // The limit is 22 lower on a checked tab, matching the 22 pixels paintEvent keeps free at its
  // right.
  if (m_nCaptionWidth > limit) setToolTip(m_strCaption);
  update();
  QAbstractButton::enterEvent(e);
}
void CDocPageBtn::leaveEvent(QEvent* e) {
  m_bHover = false;
  update();
  QAbstractButton::leaveEvent(e);
}

void CDocPageBtn::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor(221, 221, 221));
  const bool checked = GetChecked() != 0;
  const QImage* img = g_ConfigManger.LoadScaledPNG(checked ? (m_bHover ? 284 : 282) : 280);
  if (img && !img->isNull()) p.drawImage(rect(), *img);
  QColor text(102, 102, 102);
  if (!isEnabled())
    text = QColor(140, 140, 140);
  else if (m_bHover)
    text = QColor(51, 134, 237);
  p.setPen(text);
  p.setFont(g_fontDefault);
  QRect r = rect().adjusted(ScalePx(10), 0, checked ? -22 : 0, 0);
  p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetrics(g_fontDefault).elidedText(m_strCaption, Qt::ElideMiddle, r.width()));
}

// ---------- CDlgDocPageTab ----------
CDlgDocPageTab::CDlgDocPageTab(int poolSize, QWidget* parent) : QWidget(parent), m_model(poolSize) {
  m_label = new CTransparentStatic(this, 1363);
  m_label->SetTextColor(RGB(102, 102, 102));
  m_label->setGeometry(15, 3, 150, 26);
  ReloadTexts();
  m_more = new CKzPngButton(this, 1253);
  m_more->LoadImages(850);
  m_more->setToolTip(QString::fromUtf8("其他文档"));
  m_more->hide();
  connect(m_more, &QAbstractButton::clicked, this, [this] {
    const int n = m_pList->GetRowCount();
    if (n <= 0) return;
    const QRect b(m_more->mapToGlobal(QPoint(0, 0)), m_more->size());
    // 38 units per row plus 7 for the rest: three rows make 121, times the scale.
    const int h = static_cast<int>((n * 38 + 7) * g_fExchangePW);
    const int w = static_cast<int>(m_pList->GetListWidth());
    // QRect::right() is the last pixel inside, so adding 1 gives the true edge. The popup's right
    // edge thus lines up with the button's, and it opens just below.
    m_pList->setGeometry(b.right() + 1 - w, b.bottom() + 1, w, h);
    m_pList->ShowPop(SW_SHOW);
    m_pList->activateWindow();
  });
  m_pList = new CDlgPopSwitch(this);
  m_pList->SetListMode(4);
  m_pList->SetBkImage(502, false);
  m_pList->SetNotifyWnd(this);
  m_pList->Create(this);
  m_pList->hide();
  // As many buttons as the model has slots: slot i of the model belongs to m_pool[i], which
  // AddItem and ResetItems rely on.
  for (int i = 0; i < poolSize; ++i) {
    auto* b = new CDocPageBtn(this);
    b->hide();
    m_pool.push_back(b);
  }
  OnMessage(WM_DOCPAGE_BTN, [this](WPARAM w, LPARAM l) -> LRESULT {
    OnPageBtn(w, static_cast<DWORD>(l), true);
    return 0;
  });
  OnMessage(WM_DOCPAGE_VIEW, [this](WPARAM w, LPARAM l) -> LRESULT {
    OnPageBtn(w, static_cast<DWORD>(l), false);
    return 0;
  });
}

CDlgDocPageTab::~CDlgDocPageTab() = default;

void CDlgDocPageTab::ReloadTexts() {
  m_label->SetWindowText(GetLangText(1522));
}

QString CDlgDocPageTab::LabelText() const {
  return m_label->GetWindowText();
}

DWORD CDlgDocPageTab::GetActiveID() const {
  std::lock_guard lock(m_lock);
  return m_model.Active();
}

// Free buttons hold -1, which compares as 0xFFFFFFFF here, so the search must not be made with
// that id.
CDocPageBtn* CDlgDocPageTab::Button(DWORD viewId) const {
  for (auto* b : m_pool)
    if (static_cast<DWORD>(b->ViewId()) == viewId) return b;
  return nullptr;
}

QWidget* CDlgDocPageTab::MoreButton() const {
  return m_more;
}

// Returns TRUE only when a new tab was made. A full pool and an already known view both give
// FALSE, though a known view may still become active and the strip is laid out again. For someone
// who is not the leader while there is a controller, the tabs are disabled first.
BOOL CDlgDocPageTab::AddItem(const QString& caption, DWORD viewId) {
  const bool participant = HasController() && !DocHost().isLeader();
  if (participant) EnableTabs(false);
  XDocManager* docs = participant && DocHost().docManager ? DocHost().docManager() : nullptr;
  // Who does not follow the presenter stays on his document: its tab stays marked.
  const bool keepShown = docs != nullptr && !docs->GetFollowLead();
  std::lock_guard lock(m_lock);
  bool active = false;
  const auto r = m_model.AddItem(caption, viewId, WinMode(), HasController(), &active, keepShown);
  if (r == TabModel::Add::Full) return FALSE;
  if (r == TabModel::Add::Exists) {
    if (active) SetActive(viewId);
    Relayout();
    return FALSE;
  }
  // The pool button of the model's slot carries the view.
  for (int i = 0; i < m_model.PoolSize(); ++i)
    if (m_model.Slot(i).id == viewId)
      m_pool[static_cast<std::size_t>(i)]->SetViewId(static_cast<int>(viewId), caption);
  // The share menu of the full-screen bar switches between the same views.
  if (CDlgPopSwitch* share = ShareList()) {
    share->AddPageItem(static_cast<int>(viewId), caption, false, false);
    share->SetRowCount(static_cast<int>(m_model.Visible().size()));
  }
  if (active) SetActive(viewId);
  m_label->hide();
  Relayout();
  // Starts the settling time that OnPageBtn checks before it carries out a selection.
  m_lastAdd.restart();
  LOG_DEBUG("[%s:%d] <CDlgDocPageTab::AddItem m_dwActiveID:%u>", "DlgDocPageTab", __LINE__, m_model.Active());
  return TRUE;
}

// Returns false if the model does not remove the view. Otherwise it frees the button, activates
// the successor if the active view changed, and then picks the window mode.
bool CDlgDocPageTab::RemoveItem(DWORD viewId, bool keepActive) {
  std::lock_guard lock(m_lock);
  const bool presenter = IsLeaderOrAlone();
  IJVDocFileList* files = FileList();
  // Participants take the component's own active view as a hint for the successor; for the
  // presenter it stays 0.
  const DWORD componentActive = (!presenter && files) ? files->GetActiveView() : 0;
  bool changed = false;
  if (!m_model.RemoveItem(viewId, keepActive, presenter, componentActive, &changed)) return false;
  // The button still carries the id after the model has dropped it; it must be freed before
  // Relayout, or a stale button would keep its caption and id.
  if (CDocPageBtn* b = Button(viewId)) {
    b->SetViewId(-1, QString());
    b->hide();
  }
  if (changed) {
    SetActive(m_model.Active());
    if (files && m_model.Active()) files->SetActiveView(m_model.Active());
  }
  Relayout();
  if (m_model.Visible().empty()) m_label->show();
  if (CDlgPopSwitch* share = ShareList()) {
    share->RemoveItem(static_cast<int>(viewId));
    share->SetRowCount(static_cast<int>(m_model.Visible().size()));
  }
  // Which window mode follows, by the number of open documents left.
  const int count = g_nOpenDocCount;
  // The mode stays while more than one document is open, or when view 1 goes and one remains.
  // Removing view 5 with a count of 1 goes on to the branches below.
  if (count > 1 || (viewId == 1 && count == 1)) return true;
  // An unset wasInDocMode callback counts as yes; meeting monitoring forbids the switch.
  const bool mayLeave = !g_AppInfo.bMeetMonitor && (!DocHost().wasInDocMode || DocHost().wasInDocMode());
  if (count == 0) {
    if (mayLeave && HookInt(DocHost().screenStatus) != 2 && HookInt(DocHost().controlState) != 1)
      SwitchWinMode(4);
    UncheckAll();
  } else if (presenter) {
    if (HookInt(DocHost().mediaShareState) == 1) {
      SwitchWinMode(8);
      // Leaves before UncheckAll, so the tab marks set by Relayout remain while the media view
      // takes over.
      return true;
    }
    SwitchWinMode(4);
    UncheckAll();
  } else if (HookInt(DocHost().mediaShareState) != 2) {
    if (mayLeave) SwitchWinMode(4);
    UncheckAll();
  }
  return true;
}

// Clears only the marks on the buttons. The model keeps its active view, so the next Relayout
// marks that tab again if it is in the strip.
void CDlgDocPageTab::UncheckAll() {
  for (auto* b : m_pool) b->SetChecked(0);
}

void CDlgDocPageTab::ResetItems() {
  std::lock_guard lock(m_lock);
  CDlgPopSwitch* share = ShareList();
  // Must run before the model is reset, because the ids to take out of the share menu come from
  // it. The entry of view 1 is kept.
  if (share != nullptr)
    for (DWORD id : m_model.VisibleIds())
      if (id != 1) share->RemoveItem(static_cast<int>(id));
  m_model.Reset(GetLangText(1060));
  if (share != nullptr) share->SetRowCount(static_cast<int>(m_model.Visible().size()));
  for (int i = 0; i < m_model.PoolSize(); ++i) {
    const TabSlot& s = m_model.Slot(i);
    m_pool[static_cast<std::size_t>(i)]->SetViewId(s.free() ? -1 : static_cast<int>(s.id), s.caption);
  }
  Relayout();
  g_nOpenDocCount = 0;
}

void CDlgDocPageTab::SetActive(DWORD viewId) {
  std::lock_guard lock(m_lock);
  // Needed to unmark the old entry in the popup. Either view may sit in the strip instead of the
  // popup, hence the HasItem tests.
  const DWORD old = m_model.Active();
  m_model.SetActive(viewId);
  for (auto* b : m_pool) b->SetChecked(static_cast<DWORD>(b->ViewId()) == viewId && b->ViewId() != -1);
  if (m_pList->GetRowCount() > 0) {
    if (m_pList->HasItem(static_cast<int>(old))) m_pList->CheckItem(static_cast<int>(old), 0);
    if (m_pList->HasItem(static_cast<int>(viewId))) m_pList->CheckItem(static_cast<int>(viewId), 1);
  }
}

void CDlgDocPageTab::EnableTabs(bool enable) {
  m_enabled = enable;
  for (auto* b : m_pool) b->Enable(enable);
  if (m_pList->GetRowCount() > 0) m_pList->EnableAllItems(enable);
}

void CDlgDocPageTab::UpdateLeaderState() {
  EnableTabs(IsLeaderOrAlone());
}

void CDlgDocPageTab::ActivateMediaView() {
  if (!IsLeaderOrAlone()) EnableTabs(false);
  SetActive(1);
}

// Goes in with fromTab false, so only the mark moves; neither the window mode nor the component's
// active view is changed.
void CDlgDocPageTab::ActivateView(int viewId) {
  OnPageBtn(1, static_cast<DWORD>(viewId), false);
}

// Choosing the view that is already active does nothing, except in window mode 2, where it still
// has to switch the mode. View 1 leads to mode 8; other views lead to mode 4 and are then
// activated in the component.
void CDlgDocPageTab::Select(DWORD viewId) {
  if (viewId == GetActiveID() && WinMode() != 2) return;
  LOG_DEBUG("[%s:%d] <CDlgDocPageTab::OnHandlePageBtnInfo m_dwActiveID:%u dwViewID:%u>", "DlgDocPageTab",
            __LINE__, GetActiveID(), viewId);
  // Someone who may not lead gets the tabs disabled with the selection, until EnableTabs(true) is
  // called.
  if (!IsLeaderOrAlone()) EnableTabs(false);
  SetActive(viewId);
  if (viewId == 1) {
    SwitchWinMode(8);
  } else {
    SwitchWinMode(4);
    if (IJVDocFileList* f = FileList()) f->SetActiveView(viewId);
  }
}

// what is 1 to select and 2 to close; other values are ignored. fromTab tells a user's click,
// which acts on mode and component, from a notice that only moves the mark.
void CDlgDocPageTab::OnPageBtn(WPARAM what, DWORD viewId, bool fromTab) {
  if (what == 1) {
    if (!fromTab) {
      if (viewId == GetActiveID() && WinMode() != 2) return;
      if (!IsLeaderOrAlone()) EnableTabs(false);
      SetActive(viewId);
      return;
    }
    // Within 2 s of adding a tab the selection waits for the rest of the time,
    // on a timer rather than on the GUI thread.
    const qint64 since = m_lastAdd.isValid() ? m_lastAdd.elapsed() : kSelectWaitMs;
    // A click 500 ms after the last added tab is carried out 1500 ms later. Before the first add
    // the timer is invalid and counts as fully elapsed. Select compares with the active view when
    // it runs, and the timer is dropped if the strip is destroyed first.
    if (since < kSelectWaitMs) {
      QTimer::singleShot(static_cast<int>(kSelectWaitMs - since), this, [this, viewId] { Select(viewId); });
      return;
    }
    Select(viewId);
    return;
  }
  if (what != 2) return;
  // The media view is no file view of the component: closing it means stopping the media share.
  if (viewId == 1) {
    if (DocHost().stopMediaShare) DocHost().stopMediaShare();
    return;
  }
  if (fromTab)
    LOG_DEBUG("[%s:%d] <CDlgDocPageTab::OnHandlePageBtnInfo CloseView  m_dwActiveID:%u dwViewID:%u>",
              "DlgDocPageTab", __LINE__, GetActiveID(), viewId);
  // The id is captured by value and the file list fetched only when the answer comes, since the
  // question may be answered after this method has returned. The tab is not removed here.
  auto close = [viewId](bool ok) {
    if (ok)
      if (IJVDocFileList* f = FileList()) f->CloseView(viewId);
  };
  if (DocHost().askCloseView)
    DocHost().askCloseView(viewId, close);
  else
    close(true);
}

// Rebuilds strip and popup from the model's arrangement. Views that fit get their button placed
// and shown, the rest become popup rows, and buttons in neither group are hidden. With five views
// of which three fit, three buttons show and the popup has two rows.
void CDlgDocPageTab::Relayout() {
  std::lock_guard lock(m_lock);
  const TabModel::Layout l = m_model.Arrange(width(), height(), g_fExchangePW);
  const bool presenter = IsLeaderOrAlone();
  std::vector<bool> used(m_pool.size(), false);
  for (const auto& [id, rect] : l.tabs) {
    CDocPageBtn* b = Button(id);
    if (!b) continue;
    used[static_cast<std::size_t>(std::find(m_pool.begin(), m_pool.end(), b) - m_pool.begin())] = true;
    b->setGeometry(rect);
    b->SetChecked(id == m_model.Active());
    b->show();
  }
  m_pList->hide();
  // The popup is filled afresh each time, so marks and disabled states have to be set again for
  // each row.
  m_pList->RemoveAllItems();
  for (DWORD id : l.overflow) {
    CDocPageBtn* b = Button(id);
    if (!b) continue;
    b->hide();
    m_pList->AddPageItem(static_cast<int>(id), b->Caption(), id == m_model.Active(), true);
    if (!presenter) m_pList->EnableItem(static_cast<int>(id), false);
  }
  m_pList->SetRowCount(static_cast<int>(l.overflow.size()));
  for (std::size_t i = 0; i < m_pool.size(); ++i) {
    const bool overflowed = std::find(l.overflow.begin(), l.overflow.end(),
                                      static_cast<DWORD>(m_pool[i]->ViewId())) != l.overflow.end();
    // Catches free buttons and those whose view is in neither part of the arrangement.
    if (!used[i] && !overflowed) m_pool[i]->hide();
  }
  if (!l.overflow.empty()) {
    m_more->MoveWindow(l.more);
    m_more->show();
  } else {
    m_more->hide();
  }
  update();
}

void CDlgDocPageTab::resizeEvent(QResizeEvent*) {
  m_label->setGeometry(15, 3, 150, 26);
  Relayout();
}

void CDlgDocPageTab::paintEvent(QPaintEvent*) {
  QPainter(this).fillRect(rect(), ColorFromRef(g_SkinStyle.clrSeparator));
}
