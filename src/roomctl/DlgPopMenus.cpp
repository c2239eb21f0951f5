/*
 * Implements the full-screen bar's menus, which turn a click into a call or posted command on the
 * shared CRoomCtlHost. CRoomPopupMenu supplies the drawing, the role queries and the hiding on
 * outside presses; the more and share menus each add a pop-up of their own, created in
 * OnInitDialog. Hovering an entry opens that pop-up without activation, and hiding the menu hides
 * it too. Roles are asked from the host when needed instead of being stored, and commands that
 * need a role test it again at the click.
 */
#include "roomctl/DlgPopMenus.h"

#include <QApplication>
#include <QCursor>
#include <QPainter>

#include "Common/AppInfo.h"
#include "Common/ConfigManger.h"
#include "Common/Fonts.h"
#include "Common/SkinStyle.h"
#include "platform/core/Log.h"
#include "platform/widgets/WndBase.h"
#include "platform/x11/PressWatch.h"
#include "roomctl/DlgFullDockX.h"
#include "roomctl/FullScreenModels.h"
#include "roomctl/RoomCtlModels.h"
#include "roomctl/RoomCtlWidgets.h"
#include "roomctl/ShareDocList.h"
#include "ui/ButtonCheck.h"
#include "ui/DlgPopSwitch.h"
#include "views/DocumentViews.h"

using namespace kz::roomctl;

namespace {
// The menu or one of its own pop-ups holds the activation.
bool ActiveWithin(const QWidget* menu, const QWidget* sub) {
  // With no active window in this application the answer is false, so activation moving to another
  // program counts as leaving the menu.
  const QWidget* active = QApplication::activeWindow();
  return active != nullptr && (active == menu || (sub != nullptr && active == sub));
}
}  // namespace

// --- common menu ------------------------------------------------------------------

CRoomPopupMenu::CRoomPopupMenu(QWidget* parent, CRoomCtlHost* host) : CEntryPopup(parent), m_host(host) {}

// The watch is created once; a later call just replaces the sub pop-up. Arming by the present
// visibility covers a menu that is already shown, and from then on showEvent and hideEvent keep
// the watch in step.
void CRoomPopupMenu::HideOnPressesOutside(QWidget* sub) {
  m_pPressSub = sub;
  if (m_pPressWatch == nullptr)
    m_pPressWatch = new kz::x11::CPressWatch([this](QPoint pt) { OnPressAnywhere(pt); }, this);
  m_pPressWatch->Arm(isVisible());
}

void CRoomPopupMenu::OnPressAnywhere(QPoint screenPt) {
  if (!isVisible() || frameGeometry().contains(screenPt)) return;
  if (m_pPressSub != nullptr && m_pPressSub->isVisible() && m_pPressSub->frameGeometry().contains(screenPt))
    return;
  // topLevelAt() gives null where no window of this application lies under the point, so a press
  // on one of them ends here.
  if (QGuiApplication::topLevelAt(screenPt) != nullptr) return;
  LOG_DEBUG("%s hidden by a press outside it at %d,%d", metaObject()->className(), screenPt.x(),
            screenPt.y());
  ShowDlg(SW_HIDE);
}

void CRoomPopupMenu::showEvent(QShowEvent* e) {
  CEntryPopup::showEvent(e);
  if (m_pPressWatch != nullptr) m_pPressWatch->Arm(true);
}

void CRoomPopupMenu::hideEvent(QHideEvent* e) {
  CEntryPopup::hideEvent(e);
  if (m_pPressWatch != nullptr) m_pPressWatch->Arm(false);
}

void CRoomPopupMenu::DrawItems(bool bAll) {
  // Every entry in one font: the largest in which each caption fits the
  // menu's width (a caption may run beyond its entry's clickable part, which
  // keeps clear of the menu's rounded edge, but not beyond the menu).
  const int margin = ScalePx(6);
  const QFont base = g_pGdiFontDefault ? *g_pGdiFontDefault : g_fontDefault;
  // The empty caption gives the starting size and each real caption can only lower it. If three
  // captions fit at 14, 12 and 13 pixels, the whole menu is drawn at 12.
  QFont font = FitTextFont(base, QString(), 0);
  for (CButtonCheck* b : m_items) {
    const QFont fit = FitTextFont(base, b->text(), width() - 2 * margin);
    if (fit.pixelSize() < font.pixelSize()) font = fit;
  }
  const int textWidth = width() - 2 * margin;
  PaintItems(bAll, [&](QPainter& p, CButtonCheck& b, const QRect& r) {
    QColor c(0, 0, 0);
    if (!b.isEnabled())
      c = QColor(140, 140, 140);
    else if (b.IsHover())
      c = QColor(51, 133, 237);
    p.setPen(c);
    p.setFont(font);
    // The text box is centred on the item but can be wider than it: in a 109 wide menu it takes 97
    // while an item may have 82. A partial redraw must therefore restore the background under the
    // whole box, or remains of the old caption would show beside the item.
    const QRect text(r.center().x() - textWidth / 2, r.y(), textWidth, r.height());
    if (!bAll) RestoreBackground(p, text, QRect(1, 2, 1, 2));
    p.drawText(text, Qt::AlignCenter | Qt::TextSingleLine, b.text());
  });
}

// --- meeting-management sub-menu ----------------------------------------------------

CDlgPopMeetMng::CDlgPopMeetMng(QWidget* parent, CRoomCtlHost* host) : CRoomPopupMenu(parent, host) {
  // Ids are looked up within one menu, so 1252 here and 1252 in the more menu are different
  // entries.
  AddItem(1252, GetLangText(1048));
  AddItem(1253, GetLangText(940));
  AddItem(1254, GetLangText(2929));
  AddItem(1255, GetLangText(2371));
  AddItem(1256, GetLangText(1042));
}

BOOL CDlgPopMeetMng::OnInitDialog() {
  SetAutoHide(true);
  // It hides with the more menu, not when the activation leaves it.
  SetHideOnDeactivate(false);
  SetBkImage(478, false);
  CKZDialogEx::OnInitDialog();
  resize(ScalePx(109), ScalePx(194));
  DrawLayered(true, 255);
  return TRUE;
}

void CDlgPopMeetMng::LayoutItems() {
  // One top per entry: adding an item in the constructor needs another value here.
  const int tops[] = {11, 49, 87, 123, 161};
  for (size_t i = 0; i < m_items.size(); ++i)
    m_items[i]->setGeometry(ScalePx(14), ScalePx(tops[i]), width() - ScalePx(14) - ScalePx(13), ScalePx(20));
}

// Entry 1252 is left out because DrawItems sets its caption from the role at each paint.
void CDlgPopMeetMng::ReloadTexts() {
  if (Item(1256) == nullptr) return;
  Item(1256)->SetWindowText(GetLangText(1042));
  Item(1255)->SetWindowText(GetLangText(2371));
  Item(1253)->SetWindowText(GetLangText(940));
  Item(1254)->SetWindowText(GetLangText(2929));
  DrawLayered(false, 255);
}

void CDlgPopMeetMng::DrawItems(bool bAll) {
  // The role is read at every paint.
  const bool admin = IsAdmin();
  Item(1252)->setText(GetLangText(admin ? 1051 : 1048));
  // The enabled state has to be set before the base class paints, since that picks the grey colour
  // from it.
  for (int id : {1253, 1254, 1255, 1256}) Item(id)->setEnabled(admin);
  CRoomPopupMenu::DrawItems(bAll);
}

// Entry 1252 has two meanings: an administrator gives the role up, anyone else applies for it. The
// role is read once at the start, so giving it up does not affect the rest of this call.
void CDlgPopMeetMng::OnCommand(int ctrlId) {
  if (!m_host->isAdmin) return;  // no conference controller
  const bool admin = IsAdmin();
  switch (ctrlId) {
    case 1252:
      if (admin) {
        if (m_host->giveUpAdmin) m_host->giveUpAdmin();
        if (m_host->focusMain) m_host->focusMain();
      } else if (m_host->postCommand) {
        m_host->postCommand(ID_APPLY_CHAIRMAN);
      }
      break;
    case 1253:
    case 1254:
    case 1255:
    case 1256: {
      // The role is tested again: a disabled item may still be reached.
      if (!admin || !m_host->postCommand) return;
      // The order follows the ids from 1253 on: 1255 gives index 2, ID_CONF_ROLLCALL. Case labels
      // and array must change together.
      const UINT commands[] = {ID_BULLETIN, ID_CONF_SETTING, ID_CONF_ROLLCALL, ID_DISMISS_CONF};
      m_host->postCommand(commands[ctrlId - 1253]);
      break;
    }
    default:
      break;
  }
}

// --- more menu ----------------------------------------------------------------------

CDlgPopMore::CDlgPopMore(QWidget* parent, CRoomCtlHost* host) : CRoomPopupMenu(parent, host) {
  AddItem(1251, GetLangText(2728));
  AddItem(1252, GetLangText(886));
  AddItem(1253, GetLangText(775));
  AddItem(1254, GetLangText(2968));
}

CDlgPopMore::~CDlgPopMore() {
  // Deleting a child early is fine in Qt, as it removes itself from its parent; before
  // OnInitDialog the pointer is null and nothing happens.
  delete m_pPopMeetMng;
}

BOOL CDlgPopMore::OnInitDialog() {
  SetAutoHide(true);
  CKZDialogEx::OnInitDialog();
  // The check keeps a single sub-menu if initialisation runs again. It must exist before
  // HideOnPressesOutside, which takes the pointer as it is at that moment.
  if (m_pPopMeetMng == nullptr) {
    m_pPopMeetMng = new CDlgPopMeetMng(this, m_host);
    m_pPopMeetMng->Create(this);
    m_pPopMeetMng->ShowDlg(SW_HIDE);
  }
  HideOnPressesOutside(m_pPopMeetMng);
  resize(ScalePx(109), ScalePx(165));
  DrawLayered(true, 255);
  return TRUE;
}

void CDlgPopMore::LayoutItems() {
  if (m_items.size() < 4) return;
  m_items[0]->setGeometry(ScalePx(20), ScalePx(18), width() - ScalePx(40), ScalePx(20));
  const int tops[] = {57, 95, 133};
  for (int i = 1; i < 4; ++i)
    m_items[i]->setGeometry(ScalePx(14), ScalePx(tops[i - 1]), width() - ScalePx(27), ScalePx(20));
}

// Entry 1252 is not touched here: its caption depends on the recording state and comes from
// UpdateRecordItem.
void CDlgPopMore::ReloadTexts() {
  if (Item(1254) != nullptr) {
    Item(1254)->SetWindowText(GetLangText(2968));
    Item(1253)->SetWindowText(GetLangText(775));
    Item(1251)->SetWindowText(GetLangText(2728));
  }
  if (m_pPopMeetMng != nullptr) m_pPopMeetMng->ReloadTexts();
  DrawLayered(false, 255);
}

// Caption and enabled state are worked out together from the server-recording flag, the recording
// state, the role and the permission. Nothing in this class watches these, so the owner has to
// call this after one of them changes.
void CDlgPopMore::UpdateRecordItem() {
  const int state = Ask(m_host->recordState);
  const RecordItemLook l =
      MoreRecordItem(g_bServerRecord != 0, state, IsAdmin(), Ask(m_host->isRecordAllowed));
  CButtonCheck* b = Item(1252);
  b->SetWindowText(GetLangText(l.text));
  b->EnableWindow(l.enabled);
  b->m_bChanged = 1;
  DrawLayered(false, 255);
}

void CDlgPopMore::OnItemHover(int ctrlId) {
  CButtonCheck* b = Item(ctrlId);
  if (b == nullptr) return;
  // Acts when the mouse enters an entry: 1251 opens the sub-menu, another entry closes it. Leaving
  // an entry does nothing, so the mouse can travel across to the open sub-menu.
  if (m_pPopMeetMng != nullptr && b->IsHover()) {
    if (ctrlId == 1251) {
      const QRect r = MeetMngRect(ScreenRectOf(this), g_fExchangePW);
      m_pPopMeetMng->MoveWindow(r.x(), r.y(), r.width(), r.height());
      // Shown without activation, so that moving the mouse does not take the activation away from
      // this menu.
      m_pPopMeetMng->ShowDlg(SW_SHOWNOACTIVATE);
      if (CButtonCheck* first = m_pPopMeetMng->Item(1252)) first->m_bChanged = 1;
      m_pPopMeetMng->Redraw(false);
    } else {
      m_pPopMeetMng->ShowDlg(SW_HIDE);
    }
  }
  CEntryPopup::OnItemHover(ctrlId);
}

// The comparisons are strict, so an item's edge pixels do not count: with left 10 and width 20,
// right() is 29 and x from 11 to 28 matches.
void CDlgPopMore::HoverTest() {
  const QPoint cursor = QCursor::pos();
  for (CButtonCheck* b : m_items) {
    const QRect r = ScreenRectOf(b);
    b->m_bChanged =
        (cursor.x() > r.left() && cursor.x() < r.right() && cursor.y() > r.top() && cursor.y() < r.bottom())
            ? 1
            : 0;
  }
  DrawLayered(true, 255);
}

void CDlgPopMore::OnCommand(int ctrlId) {
  HoverTest();
  switch (ctrlId) {
    case 1251:
      // A click may activate the sub-menu, unlike hovering; OnTimer accepts it as part of the
      // menu. The position is the one last set by OnItemHover.
      if (m_pPopMeetMng != nullptr) m_pPopMeetMng->ShowDlg(SW_SHOW);
      break;
    case 1252:
      // The menu is hidden before the command is posted, so it is out of the way when the command
      // is handled.
      ShowDlg(SW_HIDE);
      if (m_host->postCommand) m_host->postCommand(ID_ONLINE_RECORD);
      break;
    case 1253:
      if (m_host->showSysSet) m_host->showSysSet();
      break;
    case 1254:
      ShowDlg(SW_HIDE);
      if (m_host->closeMain) m_host->closeMain();
      break;
    default:
      break;
  }
}

// The auto-hide timer is handled here and not passed on, because the base class does not know the
// sub-menu. It is killed only when the menu hides; otherwise the test is repeated at the next
// tick.
void CDlgPopMore::OnTimer(UINT id) {
  if (id == TIMER_DLGEX_AUTOHIDE) {
    // Activation moving into the sub-menu keeps the menu.
    if (!ActiveWithin(this, m_pPopMeetMng)) {
      KillTimer(TIMER_DLGEX_AUTOHIDE);
      ShowDlg(SW_HIDE);
    }
    return;
  }
  CKZDialogEx::OnTimer(id);
}

void CDlgPopMore::showEvent(QShowEvent* e) {
  CRoomPopupMenu::showEvent(e);
  DrawLayered(true, 255);
}

void CDlgPopMore::hideEvent(QHideEvent* e) {
  CRoomPopupMenu::hideEvent(e);
  // The sub-menu does not hide on losing activation, so it would stay on screen without this.
  if (m_pPopMeetMng != nullptr) m_pPopMeetMng->ShowDlg(SW_HIDE);
}

// --- share menu -------------------------------------------------------------------------

CDlgPopShare::CDlgPopShare(QWidget* parent, CRoomCtlHost* host) : CRoomPopupMenu(parent, host) {
  AddItem(1251, GetLangText(2899));
  AddItem(1252, GetLangText(2902));
  AddItem(1253, GetLangText(1408));
  AddItem(1254, GetLangText(2905));
  AddItem(1255, GetLangText(2908));
  AddItem(1256, GetLangText(2965));
}

CDlgPopShare::~CDlgPopShare() {
  delete m_pDocList;
}

BOOL CDlgPopShare::OnInitDialog() {
  SetAutoHide(true);
  CKZDialogEx::OnInitDialog();
  if (m_pDocList == nullptr) {
    m_pDocList = new CDlgPopSwitch(this);
    kz::wnd::SetWindowRole(m_pDocList, "document-list");  // for the end-to-end roads
    m_pDocList->SetBkImage(502, false);  // the status bar share list's background
    m_pDocList->Create(this);
    // The list is shown while this menu keeps the activation, so its closing is left to
    // OnItemHover and hideEvent.
    m_pDocList->SetHideOnDeactivate(false);
    m_pDocList->ShowPop(SW_HIDE);
  }
  HideOnPressesOutside(m_pDocList);
  resize(ScalePx(EnglishUi() ? 130 : 109), ScalePx(237));
  DrawLayered(true, 255);
  return TRUE;
}

void CDlgPopShare::LayoutItems() {
  const int row = ScalePx(EnglishUi() ? 25 : 20);
  const int tops[] = {18, 57, 95, 133, 171};
  for (int i = 0; i < 5 && i < static_cast<int>(m_items.size()); ++i)
    m_items[i]->setGeometry(ScalePx(14), ScalePx(tops[i]), width() - ScalePx(14) - ScalePx(13), row);
  // The sixth entry has margins of its own. Unscaled, English gives 15 to 130 - 28 = 102, which is
  // 87 wide; other languages give 22 to 109 - 24 = 85, which is 63 wide.
  if (m_items.size() == 6) {
    const int left = EnglishUi() ? ScalePx(15) : ScalePx(22);
    const int right = width() - (EnglishUi() ? ScalePx(28) : ScalePx(24));
    m_items[5]->setGeometry(left, ScalePx(205), right - left, row);
  }
}

void CDlgPopShare::ReloadTexts() {
  // Same order as the AddItem calls in the constructor, since captions are assigned by position.
  const UINT texts[] = {2899, 2902, 1408, 2905, 2908, 2965};
  for (size_t i = 0; i < m_items.size(); ++i) m_items[i]->SetWindowText(GetLangText(texts[i]));
  // Row height and the last entry's margins depend on the language, so a new language needs a new
  // layout.
  LayoutItems();
  DrawLayered(true, 255);
}

// Entry 1251 is outside the loop and stays as it is for every role, matching OnCommand, where it
// needs no presenter.
void CDlgPopShare::UpdateEnables() {
  if (!m_host->isLeader) return;  // no conference controller
  const bool leader = IsLeader();
  for (int id = 1252; id <= 1256; ++id) Item(id)->EnableWindow(leader);
  DrawLayered(false, 255);
}

void CDlgPopShare::OnItemHover(int ctrlId) {
  CButtonCheck* b = Item(ctrlId);
  if (b == nullptr) return;
  if (m_pDocList != nullptr && b->IsHover()) {
    if (ctrlId == 1256 && m_host->isLeader) {
      const int rows = m_pDocList->GetRowCount();
      // An empty list is not opened, so no blank pop-up appears.
      if (rows > 0) {
        // The width is measured for the current rows first, because DocListRect is given
        // GetListWidth() just below.
        m_pDocList->MeasureWidth();
        const QRect r = DocListRect(ScreenRectOf(this), rows, static_cast<int>(m_pDocList->GetListWidth()),
                                    g_fExchangePW);
        m_pDocList->MoveWindow(r.x(), r.y(), r.width(), r.height());
        // Without the presenter role just the active document stays selectable. The order matters:
        // everything is switched off first, then that one on.
        if (!IsLeader()) {
          m_pDocList->EnableAllItems(false);
          if (m_host->docPageTab != nullptr)
            m_pDocList->EnableItem(static_cast<int>(m_host->docPageTab->GetActiveID()), true);
        }
        m_pDocList->ShowPop(SW_SHOWNOACTIVATE);
        m_pDocList->Redraw(true);
      }
    } else if (ctrlId != 1256) {
      m_pDocList->ShowPop(SW_HIDE);
    }
  }
  CEntryPopup::OnItemHover(ctrlId);
}

void CDlgPopShare::OnCommand(int ctrlId) {
  if (!m_host->isLeader) return;  // no conference controller
  // The network document list is open to each participant, so it is handled before the presenter
  // check.
  if (ctrlId == 1251) {
    if (m_host->showNetDocList) m_host->showNetDocList();
    return;
  }
  // The presenter's entries are checked again: the menu may be older than the role.
  if (!IsLeader()) return;
  switch (ctrlId) {
    case 1252:
      if (m_host->postCommand) m_host->postCommand(ID_SHARE_LOCAL_DOC);
      break;
    case 1253:
      if (m_host->postCommand) m_host->postCommand(ID_SHARE_MEDIA);
      break;
    case 1254:
      if (m_host->postCommand) m_host->postCommand(ID_SHARE_SCREEN);
      break;
    case 1255:
      if (m_host->postCommand) m_host->postCommand(ID_NEW_WHITEBOARD);
      break;
    case 1256:
      if (m_pDocList != nullptr && m_pDocList->GetRowCount() > 0) m_pDocList->ShowPop(SW_SHOW);
      break;
    default:
      break;
  }
}

void CDlgPopShare::OnTimer(UINT id) {
  if (id == TIMER_DLGEX_AUTOHIDE) {
    // As in the more menu, activation inside the document list counts as being inside this menu,
    // and the timer goes on testing until the menu hides.
    if (!ActiveWithin(this, m_pDocList)) {
      KillTimer(TIMER_DLGEX_AUTOHIDE);
      ShowDlg(SW_HIDE);
    }
    return;
  }
  CKZDialogEx::OnTimer(id);
}

void CDlgPopShare::hideEvent(QHideEvent* e) {
  CRoomPopupMenu::hideEvent(e);
  if (m_pDocList != nullptr) m_pDocList->ShowPop(SW_HIDE);
}

// Gives null if the bar is null or another kind of widget, has no share menu, or the menu's
// OnInitDialog has not yet created the list. The share menu keeps ownership and deletes the list
// in its destructor, so callers must neither delete it nor hold it longer than the menu.
CDlgPopSwitch* FullDockShareDocList(QWidget* bar) {
  auto* dock = dynamic_cast<CDlgFullDockX*>(bar);
  return dock != nullptr && dock->PopShare() != nullptr ? dock->PopShare()->DocList() : nullptr;
}

// --- status strip ----------------------------------------------------------------------------

CDlgPopSPL::CDlgPopSPL(QWidget* parent) : CKZDialogEx(parent) {
  kz::wnd::SetWindowRole(this, "status-strip");  // for the end-to-end roads
}

BOOL CDlgPopSPL::OnInitDialog() {
  CKZDialogEx::OnInitDialog();
  // The member and the draw call carry the same alpha; change both together.
  m_nAlpha = 50;
  DrawLayered(true, 50);
  return TRUE;
}
