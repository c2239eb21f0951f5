/*
 * Sorts the participants of a meeting into voice groups: one list shows people in no group, the
 * other the members of the group chosen in the combo box, and buttons join, take out, create and
 * dismiss. Membership itself lives in each participant's privateData.dwGroupID; the widgets are a
 * view that RebuildLists empties and fills again by walking the users of XConfManager. Changes go
 * out through m_pMainFrame, and Refresh brings the window back in step while keeping the user's
 * choices. The exception is a group created here: until somebody carries its id, it exists only as
 * a combo box entry and in m_dwNewGroup.
 */
#include "chat_share/DlgMgrChatGroup.h"

#include <QPainter>
#include <QScreen>

#include "Common/AppInfo.h"
#include "Common/ConfigManger.h"
#include "Common/Fonts.h"
#include "Common/SkinStyle.h"
#include "chat_share/VoiceGroupRules.h"
#include "components/cs/CsRecords.h"
#include "conference/ConfManager.h"
#include "conference/MainFrame.h"
#include "conference/PeerCommands.h"
#include "ui/ComboBoxXP.h"
#include "ui/KzPngButton.h"
#include "ui/TransparentStatic.h"
#include "ui/UiHost.h"
#include "views/AppShellViews.h"

using namespace kz::chat;

namespace {
constexpr int IDS_APP_TITLE = 1;
constexpr int IDS_CREATE = 2155;
constexpr int IDS_GROUP_LABEL = 2185;
constexpr int IDS_MEMBERS = 2191;
constexpr int IDS_FREE = 2194;
constexpr int IDS_GROUP_N = 2494;
constexpr int IDS_TITLE = 2536;
constexpr int IDS_USERS = 2821;
constexpr int IDS_DISMISS = 3052;

// Scales a design length to screen pixels and cuts off the fraction: at a factor of 1.25, 7
// becomes 8.75 and then 8.
int S(double v) {
  return static_cast<int>(v * g_fExchangePW);
}
// Position and size are scaled and cut off separately, so a right edge can differ by a pixel from
// the scaled sum of x and w.
QRect R(int x, int y, int w, int h) {
  return QRect(S(x), S(y), S(w), S(h));
}
// The name field is a fixed array of 32 units that may be full without a terminator, so the search
// for the zero stops at its end and the length is passed explicitly.
QString NameOf(const ST_USER_ITEM_DEPT& u) {
  const char16_t* end = std::find(u.szName, u.szName + 32, u'\0');
  return QString::fromUtf16(u.szName, static_cast<qsizetype>(end - u.szName));
}
// The number is the group's place in the combo box counted from 1, not its id, so a group's
// caption can change when the list is rebuilt.
QString GroupCaption(int n) {
  return GetLangText(IDS_GROUP_N) + QString::number(n);
}
}  // namespace

CDlgMgrChatGroup::CDlgMgrChatGroup(QWidget* parent) : CDlgCommon(parent) {
  m_bSwallowKeys = 1;
  setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
}

// Creates the controls first, then fills in texts and positions. ReloadTexts and resizeEvent take
// a non-null m_pCreate as the sign that the controls exist, so a control they touch must be in
// place before either can run.
BOOL CDlgMgrChatGroup::OnInitDialog() {
  resize(S(542), S(494));
  m_pTitle = new CTransparentStatic(this, 1016);
  m_pTitle->SetTextColor(RGB(255, 255, 255));
  m_pGroupLabel = new CTransparentStatic(this, 1239);
  m_pGroupLabel->hide();
  m_pUsersLabel = new CTransparentStatic(this, 1324);
  m_pGroups = new CComboBoxXP(this);
  kz::ui::SetControlId(m_pGroups, 1233);
  m_pGroups->SetBorderColor(g_clrLine);
  m_pGroups->SetListOnly(true, g_clrLine);
  m_pGroups->setFont(g_fontDefault);
  // The activated signal comes only from a choice by the user, not from setCurrentIndex. Code that
  // changes the selection itself must therefore fill the member list and set m_nCurIndex on its
  // own.
  connect(m_pGroups, QOverload<int>::of(&QComboBox::activated), this, [this] { OnCbnSelendokGroup(); });
  for (QListWidget** list : {&m_pMembers, &m_pFree}) {
    *list = new QListWidget(this);
    (*list)->setFont(g_fontDefault);
    (*list)->setFrameShape(QFrame::NoFrame);
  }
  kz::ui::SetControlId(m_pMembers, 1234);
  kz::ui::SetControlId(m_pFree, 1235);
  m_pClose = new CKzPngButton(this, 1029);
  m_pClose->LoadImages(162, 162, 160);
  m_pClose->SetBkColor(g_SkinStyle.clrTitleBand);
  // Closing only hides the window; the controls stay, and ShowDlg fills them afresh next time.
  connect(m_pClose, &QAbstractButton::clicked, this, [this] { hide(); });
  m_pJoin = new CKzPngButton(this, 1237);
  m_pJoin->LoadImages(184, 184, 184, 184);
  m_pJoin->SetBkColor(RGB(255, 255, 255));
  connect(m_pJoin, &QAbstractButton::clicked, this, [this] { OnBnClickedJoin(); });
  m_pLeave = new CKzPngButton(this, 1236);
  m_pLeave->LoadImages(168, 168, 168, 168);
  m_pLeave->SetBkColor(RGB(255, 255, 255));
  connect(m_pLeave, &QAbstractButton::clicked, this, [this] { OnBnClickedLeave(); });
  m_pCreate = new CKzPngButton(this, 1251);
  m_pCreate->LoadImages(178, 178, 176);
  m_pCreate->SetDrawText(1);
  m_pCreate->SetTextColors(RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255));
  connect(m_pCreate, &QAbstractButton::clicked, this, [this] { OnBnClickedCreate(); });
  m_pDismiss = new CKzPngButton(this, 1238);
  m_pDismiss->LoadImages(650, 650, 652);
  m_pDismiss->SetDrawText(1);
  m_pDismiss->SetTextColors(RGB(136, 136, 136), RGB(136, 136, 136), RGB(136, 136, 136), RGB(136, 136, 136));
  connect(m_pDismiss, &QAbstractButton::clicked, this, [this] { OnBnClickedDismiss(); });
  ReloadTexts();
  LayoutControls();
  return TRUE;
}

void CDlgMgrChatGroup::ReloadTexts() {
  // A language change may arrive before the controls are created; OnInitDialog calls this again
  // once they are.
  if (m_pCreate == nullptr) return;
  m_pTitle->SetWindowText(GetLangText(IDS_TITLE));
  m_pUsersLabel->SetWindowText(GetLangText(IDS_USERS));
  m_pGroupLabel->SetWindowText(GetLangText(IDS_GROUP_LABEL));
  m_pCreate->SetText(GetLangText(IDS_CREATE));
  m_pDismiss->SetText(GetLangText(IDS_DISMISS));
  m_pMembers->setToolTip(GetLangText(IDS_MEMBERS));
  m_pFree->setToolTip(GetLangText(IDS_FREE));
}

void CDlgMgrChatGroup::resizeEvent(QResizeEvent* e) {
  CDlgCommon::resizeEvent(e);
  // The resize at the start of OnInitDialog happens before there is anything to place.
  if (m_pCreate != nullptr) LayoutControls();
}

// Positions are design units for the 542 by 494 window and do not depend on its current size. The
// lists span 33 to 258 and 284 to 509, and the join and leave buttons, 9 wide from 267, sit in the
// gap between them. OnEraseBkgnd repeats the list origins for its frames, so move both together.
void CDlgMgrChatGroup::LayoutControls() {
  m_pTitle->setGeometry(R(12, 7, 220, 17));
  m_pClose->setGeometry(R(518, 7, 16, 16));
  m_pUsersLabel->setGeometry(R(33, 53, 83, 25));
  m_pGroupLabel->setGeometry(R(170, 53, 103, 25));
  m_pGroups->setGeometry(R(284, 50, 112, 23));
  m_pFree->setGeometry(R(33, 93, 225, 335));
  m_pMembers->setGeometry(R(284, 93, 225, 335));
  m_pJoin->setGeometry(R(267, 234, 9, 15));
  m_pLeave->setGeometry(R(267, 273, 9, 15));
  m_pCreate->setGeometry(R(299, 448, 100, 24));
  m_pDismiss->setGeometry(R(409, 448, 100, 24));
}

void CDlgMgrChatGroup::OnEraseBkgnd(QPainter& p) {
  p.fillRect(rect(), g_clrDlgBody);
  p.fillRect(QRect(0, 0, width(), g_SkinStyle.nTitleBandHeight),
             QColor::fromRgb(GetRValue(g_SkinStyle.clrTitleBand), GetGValue(g_SkinStyle.clrTitleBand),
                             GetBValue(g_SkinStyle.clrTitleBand)));
  p.setPen(QColor(229, 229, 229));
  // m_pFree is the later of the two lists to be created, so this one test covers both. Each frame
  // starts one unit up and left of its list, at 32 and 283 against 33 and 284, and is sized from
  // the list widget.
  if (m_pFree != nullptr) {
    p.drawRect(QRect(S(32), S(92), m_pFree->width() + S(1), m_pFree->height() + S(1)));
    p.drawRect(QRect(S(283), S(92), m_pMembers->width() + S(2), m_pMembers->height() + S(2)));
  }
  p.setPen(g_clrDlgBorder);
  // The half-pixel offset centres the one-pixel pen on the outermost pixels: at a width of 542 the
  // vertical lines run at 0.5 and 541.5, so neither is cut off.
  p.drawRect(QRectF(0.5, 0.5, width() - 1, height() - 1));
}

// --- lists ------------------------------------------------------------------------------

void CDlgMgrChatGroup::ShowDlg() {
  show();
  // Opening the window starts over: a group created earlier that still has no members is
  // forgotten, and RebuildLists selects the first group.
  m_dwNewGroup = 0;
  RebuildLists();
  raise();
  if (QWidget* owner = parentWidget() != nullptr ? parentWidget()->window() : nullptr) {
    // Centres on the usable area of the owner's screen, not on the owner itself; the owner's
    // rectangle serves only when it has no screen.
    const QRect area = owner->screen() != nullptr ? owner->screen()->availableGeometry() : owner->geometry();
    move(area.center() - QPoint(width() / 2, height() / 2));
  }
}

// Any participant's group changed: the lists follow, keeping what the user is
// doing here (the group chosen, a new one still without members, the ticks).
void CDlgMgrChatGroup::Refresh() {
  // A hidden window needs no update, since ShowDlg rebuilds everything.
  if (m_pGroups == nullptr || !isVisible()) return;
  // The choice and the ticks are read before RebuildLists, which clears all three widgets. Ticks
  // are kept as user ids because rows can shift.
  const DWORD chosen = SelectedGroup();
  std::vector<WORD> ticked;
  for (QListWidget* list : {m_pFree, m_pMembers})
    for (int i = 0; i < list->count(); ++i)
      if (list->item(i)->checkState() == Qt::Checked)
        ticked.push_back(static_cast<WORD>(list->item(i)->data(Qt::UserRole).toUInt()));
  RebuildLists();
  // A group made here that has no members yet exists only in this window.
  if (m_dwNewGroup != 0) {
    // Once a participant carries the new group's id, EnumGroups has listed it and it needs no
    // special care any more. Otherwise it is put back at the end: after two groups in use it
    // becomes number 3.
    bool known = false;
    for (int k = 0; k < m_pGroups->count() && !known; ++k)
      known = m_pGroups->itemData(k).toUInt() == m_dwNewGroup;
    if (known)
      m_dwNewGroup = 0;
    else
      m_pGroups->addItem(GroupCaption(m_pGroups->count() + 1), QVariant::fromValue<uint>(m_dwNewGroup));
  }
  // Goes back to the group chosen before, which may be the new one just added. If it is gone, the
  // first group selected by RebuildLists stays.
  for (int k = 0; k < m_pGroups->count(); ++k) {
    if (m_pGroups->itemData(k).toUInt() != chosen) continue;
    m_pGroups->setCurrentIndex(k);
    m_nCurIndex = k;
    FillGroupMembers(chosen);
    break;
  }
  // Ticks come last because FillGroupMembers creates its rows unticked. Both lists are tried, so a
  // tick follows somebody who has moved between them; an id found in neither is dropped.
  for (WORD id : ticked) {
    Tick(m_pFree, id);
    Tick(m_pMembers, id);
  }
}

// The combo box must be emptied before EnumGroups, which adds only ids it does not find there.
// With no groups in use, the member list stays empty and only the free users are filled in.
void CDlgMgrChatGroup::RebuildLists() {
  if (m_pGroups == nullptr) return;
  m_pGroups->clear();
  m_pMembers->clear();
  m_pFree->clear();
  m_nGroupCount = EnumGroups();
  if (m_nGroupCount > 0) {
    m_nCurIndex = 0;
    m_pGroups->setCurrentIndex(0);
    FillGroupMembers(m_pGroups->itemData(0).toUInt());
  }
  FillFreeUsers();
}

// Returns how many groups the participants are in, not how many entries the combo box has. Ids
// already listed are left alone, so it can also run on a filled box, and OnBnClickedCreate
// compares the two numbers to spot a group without members.
int CDlgMgrChatGroup::EnumGroups() {
  XConfManager* conf = m_pMainFrame != nullptr ? m_pMainFrame->GetConfManager() : nullptr;
  if (conf == nullptr) return 0;
  std::vector<GroupMember> users;
  conf->ForEachUser([&](ST_USER_ITEM_DEPT* u) {
    users.push_back({u->wUserID, u->privateData.dwGroupID, u->bySpeakState});
    return true;
  });
  const std::vector<DWORD> ids = EnumGroupIds(users);
  for (size_t i = 0; i < ids.size(); ++i) {
    bool known = false;
    for (int k = 0; k < m_pGroups->count() && !known; ++k) known = m_pGroups->itemData(k).toUInt() == ids[i];
    if (!known)
      m_pGroups->insertItem(static_cast<int>(i), GroupCaption(static_cast<int>(i) + 1),
                            QVariant::fromValue<uint>(ids[i]));
  }
  return static_cast<int>(ids.size());
}

// Group id 0 stands for no group, so it gives an empty list here; those participants belong in
// FillFreeUsers.
void CDlgMgrChatGroup::FillGroupMembers(DWORD groupId) {
  m_pMembers->clear();
  XConfManager* conf = m_pMainFrame != nullptr ? m_pMainFrame->GetConfManager() : nullptr;
  if (conf == nullptr || groupId == 0) return;
  conf->ForEachUser([&](ST_USER_ITEM_DEPT* u) {
    if (u->privateData.dwGroupID != groupId) return true;
    // Passing the list to the constructor appends the row and makes the list its owner, so clear()
    // deletes it. The user id stored with the row is what the ticks are read back by.
    auto* item = new QListWidgetItem(NameOf(*u), m_pMembers);
    item->setData(Qt::UserRole, u->wUserID);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
    return true;
  });
}

void CDlgMgrChatGroup::FillFreeUsers() {
  m_pFree->clear();
  XConfManager* conf = m_pMainFrame != nullptr ? m_pMainFrame->GetConfManager() : nullptr;
  if (conf == nullptr) return;
  conf->ForEachUser([&](ST_USER_ITEM_DEPT* u) {
    if (u->privateData.dwGroupID != 0) return true;
    auto* item = new QListWidgetItem(NameOf(*u), m_pFree);
    item->setData(Qt::UserRole, u->wUserID);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
    return true;
  });
}

void CDlgMgrChatGroup::Tick(QListWidget* list, WORD userId, bool on) {
  for (int i = 0; i < list->count(); ++i)
    if (list->item(i)->data(Qt::UserRole).toUInt() == userId)
      list->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

// Returns 0 when nothing is selected, which FillGroupMembers shows as an empty list.
DWORD CDlgMgrChatGroup::SelectedGroup() const {
  const int i = m_pGroups->currentIndex();
  return i >= 0 ? m_pGroups->itemData(i).toUInt() : 0;
}

// Also called after a group is dismissed, where the selection is changed by code and no activated
// signal follows.
void CDlgMgrChatGroup::OnCbnSelendokGroup() {
  m_nCurIndex = m_pGroups->currentIndex();
  FillGroupMembers(SelectedGroup());
}

// --- buttons ----------------------------------------------------------------------------

void CDlgMgrChatGroup::Notice(int textId) {
  kz::views::IMainWindowView* w = m_pMainFrame != nullptr ? m_pMainFrame->GetMainWindow() : nullptr;
  if (w != nullptr) w->PopMsg(GetLangText(IDS_APP_TITLE), GetLangText(textId), 0, 0, nullptr);
}

// Runs onOk only when the answer is IDOK and this window still exists; the QPointer covers a
// window destroyed before the answer. Without a main window nothing is asked and onOk does not
// run.
void CDlgMgrChatGroup::Ask(int textId, std::function<void()> onOk) {
  kz::views::IMainWindowView* w = m_pMainFrame != nullptr ? m_pMainFrame->GetMainWindow() : nullptr;
  if (w == nullptr) return;
  QPointer<CDlgMgrChatGroup> self(this);
  w->PopMsg(GetLangText(IDS_APP_TITLE), GetLangText(textId), 0, 1, [self, onOk](int answer) {
    if (self && answer == IDOK) onOk();
  });
}

// Adds a group in this window only; nothing is sent until somebody joins it. With two groups in
// use, the new one goes to index 2 with the number 3 and an empty member list.
void CDlgMgrChatGroup::OnBnClickedCreate() {
  if (m_pMainFrame == nullptr) return;
  const int n = EnumGroups();
  m_nGroupCount = n;
  // Only one new group without members at a time.
  if (m_pGroups->count() > n) return;
  const DWORD id = NewGroupId(m_pMainFrame->GetMyUserID());
  m_pGroups->insertItem(n, GroupCaption(n + 1), QVariant::fromValue<uint>(id));
  m_dwNewGroup = id;
  m_pGroups->setCurrentIndex(n);
  m_nCurIndex = n;
  m_pMembers->clear();
}

// Collects the ticked free users, lets CheckJoin judge the whole selection at once, and moves
// either all of them or nobody.
void CDlgMgrChatGroup::OnBnClickedJoin() {
  m_nCurIndex = m_pGroups->currentIndex();
  std::vector<WORD> ticked;
  int speaking = 0;
  for (int i = 0; i < m_pFree->count(); ++i) {
    if (m_pFree->item(i)->checkState() != Qt::Checked) continue;
    const WORD id = static_cast<WORD>(m_pFree->item(i)->data(Qt::UserRole).toUInt());
    ticked.push_back(id);
    auto u = m_pMainFrame != nullptr ? m_pMainFrame->GetUserItem(id) : nullptr;
    // A participant gone meanwhile counts as not speaking; joining skips him.
    if (u && u->bySpeakState != 0) ++speaking;
  }
  XConfManager* conf = m_pMainFrame != nullptr ? m_pMainFrame->GetConfManager() : nullptr;
  const int speakers =
      conf != nullptr && conf->GetUserManager() != nullptr ? conf->GetUserManager()->GetSpeakerCount() : 0;
  // The result is 0 if the join may go ahead, else the id of the text to show. The speaker limit
  // is handled apart because its text has the number filled in.
  const int refusal = CheckJoin(m_nCurIndex >= 0 && m_pGroups->count() > 0, static_cast<int>(ticked.size()),
                                m_pMembers->count(), speaking, speakers, g_nMaxSpeakers);
  if (refusal == IDS_GROUP_SPEAKER_LIMIT) {
    kz::views::IMainWindowView* w = m_pMainFrame != nullptr ? m_pMainFrame->GetMainWindow() : nullptr;
    if (w != nullptr)
      w->PopMsg(GetLangText(IDS_APP_TITLE),
                FormatLangText(IDS_GROUP_SPEAKER_LIMIT, {QString::number(g_nMaxSpeakers)}), 0, 0, nullptr);
    return;
  }
  if (refusal != 0) {
    Notice(refusal);
    return;
  }
  // The group is read before RebuildLists, which goes back to the first entry.
  const DWORD group = SelectedGroup();
  for (WORD id : ticked) m_pMainFrame->JoinVoiceGroup(id, group);
  RebuildLists();
}

// CheckLeave picks one of three ways from the member count and the number ticked: refuse, offer to
// dismiss the whole group, or send a leave for each ticked member.
void CDlgMgrChatGroup::OnBnClickedLeave() {
  m_nCurIndex = m_pGroups->currentIndex();
  const DWORD group = SelectedGroup();
  std::vector<WORD> ticked;
  for (int i = 0; i < m_pMembers->count(); ++i)
    if (m_pMembers->item(i)->checkState() == Qt::Checked)
      ticked.push_back(static_cast<WORD>(m_pMembers->item(i)->data(Qt::UserRole).toUInt()));
  switch (CheckLeave(m_pMembers->count(), static_cast<int>(ticked.size()))) {
    case LeaveStep::RefuseNoneTicked:
      Notice(IDS_GROUP_NONE_TICKED_OUT);
      return;
    case LeaveStep::AskDismissWhole: {
      XMainFrame* frame = m_pMainFrame;
      // The group id is captured at the click, so the answer applies to the group the question was
      // about even if another is selected meanwhile.
      Ask(IDS_GROUP_LEAVE_DISMISS_ASK, [frame, group] {
        if (frame != nullptr) frame->DismissVoiceGroup(group);
      });
      return;
    }
    case LeaveStep::SendLeave:
      break;
  }
  if (m_pMainFrame == nullptr) return;
  // Unlike joining, this leaves the lists as they are; the rows change at the next Refresh or
  // rebuild.
  for (WORD id : ticked) m_pMainFrame->SendVoiceGroupLeave(id);
}

void CDlgMgrChatGroup::OnBnClickedDismiss() {
  m_nCurIndex = m_pGroups->currentIndex();
  if (m_nCurIndex < 0 || m_pGroups->count() == 0) {
    Notice(IDS_GROUP_NONE_SELECTED);
    return;
  }
  QPointer<CDlgMgrChatGroup> self(this);
  Ask(IDS_GROUP_DISMISS_ASK, [self] {
    if (!self) return;
    const DWORD group = self->SelectedGroup();
    // Shown members mean the group exists for the participants too, so the dismissal goes through
    // the main frame. Without members, removing the entry is enough: taking out index 2 selects
    // index 1.
    if (self->m_pMembers->count() > 0) {
      if (self->m_pMainFrame != nullptr) self->m_pMainFrame->DismissVoiceGroup(group);
    } else {
      // A local group without members only loses its entry.
      const int i = self->m_pGroups->currentIndex();
      self->m_pGroups->removeItem(i);
      self->m_pGroups->setCurrentIndex(i > 0 ? i - 1 : -1);
    }
    // Brings m_nCurIndex and the member list in line with the selection; with none left, the index
    // is -1 and the list is emptied.
    self->OnCbnSelendokGroup();
  });
}
