/*
 * Keeps the side panel with its members and chat tabs and the three trees of the members tab:
 * departments, search results and presenters. User changes go first to the department tree's
 * model, which holds the main records, and from there copies of ranked users go to the presenter
 * tree. The selected state of the condition button doubles as the flag for a search being shown,
 * and ShowTab reads it to choose between departments and results. ShowTab settles visibility and
 * LayoutMembers geometry, so a change of tab state, expansion or search row has to be stored
 * before they run.
 */
#include "participants/DlgUserList.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QHideEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextEdit>

#include "Common/ConfigManger.h"
#include "Common/Fonts.h"
#include "Common/SkinStyle.h"
#include "components/cs/CsRecords.h"
#include "conference/ConfManager.h"
#include "conference/MainFrame.h"
#include "participants/DlgFindCase.h"
#include "platform/core/Log.h"
#include "ui/JVGdiBtn.h"
#include "ui/JVGdiBtnImage.h"
#include "ui/KZTabButtonGDI.h"
#include "ui/KzPngButton.h"
#include "ui/SkinScrollWnd.h"
#include "ui/TransparentStatic.h"
#include "ui/UiHost.h"
#include "views/AppShellViews.h"
#include "views/DocumentViews.h"
#include "views/VideoViews.h"

using kz::participants::ComputeUserListLayout;

namespace {

constexpr COLORREF kBandColor = RGB(0xF0, 0xF0, 0xF0);
constexpr COLORREF kBodyColor = RGB(0xF3, 0xF3, 0xF3);
constexpr COLORREF kLineColor = RGB(0xE8, 0xE8, 0xE8);
constexpr COLORREF kTabText = RGB(0x4A, 0x4A, 0x4A);
constexpr COLORREF kTabFocusText = RGB(51, 133, 237);
constexpr UINT IDP_SEARCH = 880;
constexpr UINT IDP_CONDITION = 850;
constexpr UINT IDP_CONDITION_HOVER = 854;
constexpr UINT IDP_EXPAND = 996;
constexpr UINT IDP_EXPAND_HOVER = 998;
constexpr UINT IDP_COLLAPSE = 1000;
constexpr UINT IDP_COLLAPSE_HOVER = 1002;

// A read-only field does not count as input, so Space and Escape are treated there as they are on
// a button.
bool IsTextInput(const QWidget* w) {
  if (w == nullptr) return false;
  if (auto* e = qobject_cast<const QLineEdit*>(w)) return !e->isReadOnly();
  if (auto* e = qobject_cast<const QTextEdit*>(w)) return !e->isReadOnly();
  if (auto* e = qobject_cast<const QPlainTextEdit*>(w)) return !e->isReadOnly();
  return false;
}

// Copies keys and name but starts the count at 0, since the new department has no users under it
// yet.
std::unique_ptr<ST_TREE_DEPT_ITEM> CopyDept(const ST_TREE_DEPT_ITEM& from) {
  auto d = std::make_unique<ST_TREE_DEPT_ITEM>();
  d->nKey = from.nKey;
  d->nValue = from.nValue;
  d->nParentKey = from.nParentKey;
  CopyTreeName(d->szName, from.szName, TREE_NAME_CAPACITY);
  d->nCount = 0;
  return d;
}

std::unique_ptr<ST_TREE_USER_ITEM> CopyUser(const ST_TREE_USER_ITEM& from) {
  return std::make_unique<ST_TREE_USER_ITEM>(from);
}

}  // namespace

// The main window is remembered apart from the Qt parent, because floating clears the parent and
// docking needs it again. Qt::Widget keeps the panel embedded instead of opening as a window of
// its own.
CDlgUserList::CDlgUserList(QWidget* parent)
    : kz::CDialogBase(parent), m_pMainWnd(parent), m_treeDept(this), m_treeResult(this), m_treePresenter(this) {
  setWindowFlags(Qt::Widget);
  kz::ui::SetControlId(&m_treeDept, IDC_DEPT_TREE);
  kz::ui::SetControlId(&m_treePresenter, IDC_PRESENTER_TREE);
  kz::ui::SetControlId(&m_treeResult, IDC_RESULT_TREE);
  OnMessage(WM_FINDCASE_SELECT, [this](WPARAM wParam, LPARAM) { return OnFindCaseSelect(wParam); });
}

CDlgUserList::~CDlgUserList() {
  KillTimer(TIMER_USERLIST_SEARCH);
  KillTimer(TIMER_USERLIST_FINDCASE);
  // The pop-up has this panel as its notify target, so it is removed here while the panel is still
  // whole, and not later by Qt's clean-up of children.
  delete m_pFindCase;
  m_pFindCase = nullptr;
}

void CDlgUserList::SetMainFrame(XMainFrame* frame) {
  m_pMainFrame = frame;
  m_treeDept.SetMainFrame(frame);
  m_treeResult.SetMainFrame(frame);
  m_treePresenter.SetMainFrame(frame);
}

void CDlgUserList::SetChatDlg(QWidget* wnd, kz::views::IChatView* chat) {
  m_pChatWnd = wnd;
  m_pChat = chat;
  if (wnd != nullptr) {
    // Qt hides a widget when its parent changes, so visibility has to be set afterwards. The chat
    // appears only if the panel is visible and its tab is in front.
    wnd->setParent(this);
    wnd->setGeometry(m_layout.chatPanel);
    wnd->setVisible(isVisible() && m_nCurTab == TAB_CHAT);
  }
}

// --- creation --------------------------------------------------------------------------

BOOL CDlgUserList::OnInitDialog() {
  // The controls must exist before the layout call that follows: it skips null pointers, and
  // controls made later would stay unplaced.
  InitControls();
  // The skinned scroll frames were for systems older than the one whose
  // version this client reports, so the trees keep their own bars.
  LayoutTabs();
  // The role pop-up is built after a delay instead of here, so until the timer fires m_pFindCase
  // is null and its users have to test for that.
  SetTimer(TIMER_USERLIST_FINDCASE, USERLIST_FINDCASE_DELAY_MS);
  return TRUE;
}

void CDlgUserList::InitControls() {
  const double s = g_fExchangePW;
  m_btnSearch = new CKzPngButton(this, IDC_SEARCH_BUTTON);
  m_btnSearch->LoadImages(IDP_SEARCH, IDP_SEARCH, IDP_SEARCH);
  m_btnSearch->SetBkColor(kBandColor);
  connect(m_btnSearch, &QAbstractButton::clicked, this, [this] { OnBnClickedSearch(); });

  m_btnCondition = new CJVGdiBtnImage(this, IDC_CONDITION);
  m_btnCondition->SetImageId(IDP_CONDITION, IDP_CONDITION_HOVER, false, 0);
  connect(m_btnCondition, &QAbstractButton::clicked, this, [this] { OnBnClickedFindCase(); });

  m_btnExpand = new CKzPngButton(this, IDC_EXPAND);
  m_btnExpand->SetBkColor(kBandColor);
  m_btnExpand->LoadImages(IDP_EXPAND, IDP_EXPAND, IDP_EXPAND_HOVER, IDP_EXPAND, IDP_COLLAPSE, IDP_COLLAPSE,
                          IDP_COLLAPSE_HOVER);
  // The checked state stands for an open presenter area. m_bExpanded is read here because it may
  // have been set before the button existed.
  m_btnExpand->SetChecked(m_bExpanded);
  connect(m_btnExpand, &QAbstractButton::clicked, this, [this] { OnBnClickedExpand(); });

  const int font = static_cast<int>(12 * s);
  m_btnMembers = new CKZTabButtonGDI(this, IDC_MEMBERS_TAB);
  m_btnChat = new CKZTabButtonGDI(this, IDC_CHAT_TAB);
  for (CKZTabButtonGDI* tab : {m_btnMembers, m_btnChat}) {
    tab->SetFontSize(font, font);
    tab->SetTextColor(kTabText, kTabFocusText);
    tab->SetHoverTrack(true);
  }
  m_btnMembers->Select();
  m_btnMembers->SetWindowText(GetLangText(IDS_USERLIST_MEMBERS));
  m_btnChat->SetWindowText(GetLangText(IDS_USERLIST_CHAT));
  connect(m_btnMembers, &QAbstractButton::clicked, this, [this] { OnBnClickedMembers(); });
  connect(m_btnChat, &QAbstractButton::clicked, this, [this] { OnBnClickedChat(); });

  m_btnCount = new CJVGdiBtn(this, IDC_COUNT);
  m_btnPresenterLabel = new CJVGdiBtn(this, IDC_PRESENTER_LABEL);
  // These two buttons serve as plain captions. They are disabled so that they take no clicks, and
  // their disabled colour equals kTabText so that they do not look greyed.
  for (CJVGdiBtn* label : {m_btnCount, m_btnPresenterLabel}) {
    label->SetTextColor(kTabText, kTabText);
    label->SetBkColor(false, 0);
    label->SetFocusBkColor(false, 0);
    label->SetTextOffsetX(static_cast<int>(10 * s));
    label->SetTextAlign(0, 1);
    label->SetFontSize(font, font);
    label->SetDisableTextColor(0x4A, 0x4A, 0x4A);
    label->setEnabled(false);
  }
  m_btnPresenterLabel->SetWindowText(GetLangText(IDS_USERLIST_PRESENTER_AREA));
  // Shows a count that may have arrived before the caption was created; SetUserCount stores the
  // number in either case.
  SetUserCount(m_nUserCount);

  m_staticSearch = new CTransparentStatic(this, IDC_SEARCH_LABEL);
  m_staticSearch->SetAlignCenter()->SetLineAlignment(1)->SetTextColor(RGB(0xC9, 0xC9, 0xC9));
  m_staticSearch->SetWindowText(GetLangText(IDS_USERLIST_SEARCH));
  m_pEditSearch = new QLineEdit(this);
  kz::ui::SetControlId(m_pEditSearch, IDC_SEARCH_EDIT);
  m_pEditSearch->setFont(g_fontDefault);
  m_pEditSearch->setFrame(false);
  connect(m_pEditSearch, &QLineEdit::textChanged, this, [this] { OnEnChangeSearch(); });

  for (CMyTreeCtrl* tree : {&m_treeDept, &m_treeResult, &m_treePresenter}) {
    tree->SetBkColor(RGB(255, 255, 255));
    tree->SetItemHeight(static_cast<int>(36 * s));
  }
  // The result tree is linked with the department tree in both directions before Init. Its rows
  // show records of that tree, which is why ClearAllUsers has to empty the hits as well.
  m_treeResult.SetTreeKind(TREE_KIND_RESULT);
  m_treeResult.SetSourceTree(&m_treeDept);
  m_treeDept.SetSearchResultTree(&m_treeResult);
  m_treeDept.Init();
  m_treeResult.Init();
  m_treePresenter.Init();
  ApplySearchTexts();

  m_btnSearch->setToolTip(GetLangText(IDS_USERLIST_SEARCH));
  m_btnExpand->setToolTip(GetLangText(m_bExpanded ? IDS_USERLIST_COLLAPSE : IDS_USERLIST_EXPAND));
}

void CDlgUserList::ApplySearchTexts() {
  // These are the same role captions that OnFindCaseSelect writes into the search field. After a
  // change of language both sides must use the new words, so ReloadTexts calls this again.
  m_treeDept.Model().SetSearchTexts(GetLangText(IDS_ROLE_PRESENTERS), GetLangText(IDS_ROLE_ADMINS),
                                    GetLangText(IDS_ROLE_SPEAKERS), GetLangText(IDS_USERLIST_SKIP_CAPTION));
}

void CDlgUserList::CreateFindCase() {
  if (m_pFindCase != nullptr) return;
  m_pFindCase = new CDlgFindCase(this);
  m_pFindCase->setWindowFlags(Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
  m_pFindCase->setAttribute(Qt::WA_TranslucentBackground);
  m_pFindCase->SetNotifyWnd(this);
  m_pFindCase->SetBkImage(CDlgFindCase::IDP_FINDCASE_BK, false);
  m_pFindCase->Create(this);
  m_pFindCase->ShowDlg(SW_HIDE);
}

// Both timers are used once: each is stopped as soon as it fires, before its work is done.
void CDlgUserList::OnTimer(UINT id) {
  if (id == TIMER_USERLIST_FINDCASE) {
    KillTimer(TIMER_USERLIST_FINDCASE);
    CreateFindCase();
  } else if (id == TIMER_USERLIST_SEARCH) {
    KillTimer(TIMER_USERLIST_SEARCH);
    LOG_DEBUG("CDlgUserList::OnTimerSouTreeUser 1");
    // Selecting the button is what records that results are on show. ShowResults swaps the trees
    // now, and later layouts read the button to keep the result tree in front.
    if (m_btnCondition != nullptr) m_btnCondition->SetSelected(true);
    m_treeDept.Model().SearchUsers(m_strSearch);
    ShowResults(true);
    LOG_DEBUG("CDlgUserList::OnTimerSouTreeUser 2");
  }
}

// --- window ------------------------------------------------------------------------------

void CDlgUserList::ShowPanel(int nCmdShow) {
  ShowWindow(nCmdShow);
}

void CDlgUserList::HideHoverPopups() {
  for (CMyTreeCtrl* tree : {&m_treeDept, &m_treeResult, &m_treePresenter}) tree->HideHoverPopups();
}

// Builds a temporary record on the stack. That is enough, because the overload copies it before
// handing it to the model.
void CDlgUserList::AddDepartment(int treeKey, const QString& name) {
  ST_TREE_DEPT_ITEM d;
  d.nKey = treeKey;
  CopyTreeName(d.szName, name);
  AddDepartment(&d);
}

// The parent has to be in the tree already; if its key is unknown, nothing is added and the result
// is false.
bool CDlgUserList::AddSubDepartment(int parentKey, int treeKey, const QString& name) {
  HTREEITEM parent = FindDepartmentItem(parentKey);
  if (parent == nullptr) return false;
  ST_TREE_DEPT_ITEM d;
  d.nKey = treeKey;
  d.nParentKey = parentKey;
  CopyTreeName(d.szName, name);
  return AddSubDepartment(&d, parent) != nullptr;
}

void CDlgUserList::SetRedraw(bool on) {
  // The trees rebuild their rows once per turn of the event loop anyway.
  if (on) update();
}

void CDlgUserList::SetFloating(bool floating) {
  const bool visible = isVisible() || floating;
  // Taken before the change of parent, while mapToGlobal still gives the docked position, so the
  // floating window opens exactly where the panel was.
  const QRect screenRect(mapToGlobal(QPoint(0, 0)), size());
  if (floating) {
    setParent(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setGeometry(screenRect);
  } else {
    setParent(m_pMainWnd, Qt::Widget);
  }
  // A change of parent hides the widget, so it is shown again here. Floating always shows the
  // panel; docking keeps the visibility it had before.
  setVisible(visible);
  update();
}

// Reporting the whole floating panel as caption lets the window system drag it by any point, as it
// has no frame of its own. Docked, it is ordinary client area.
int CDlgUserList::OnNcHitTest(QPoint screenPt) {
  if (IsFloating() && QRect(mapToGlobal(QPoint(0, 0)), size()).contains(screenPt)) return HTCAPTION;
  return HTCLIENT;
}

void CDlgUserList::mousePressEvent(QMouseEvent* e) {
  // The caption beside the expand button toggles the presenter area too (the
  // rectangle is not scaled).
  if (e->button() == Qt::LeftButton && m_btnExpand != nullptr &&
      QRect(QPoint(112, 40), QPoint(204, 70)).contains(e->position().toPoint())) {
    OnBnClickedExpand();
    return;
  }
  kz::CDialogBase::mousePressEvent(e);
}

// Refuses the close request, so the window system cannot close the panel while it floats; it goes
// away through hiding.
void CDlgUserList::closeEvent(QCloseEvent* e) {
  e->ignore();
}

void CDlgUserList::hideEvent(QHideEvent* e) {
  kz::CDialogBase::hideEvent(e);
  // Docked, the panel is told of its window's minimise (a spontaneous hide)
  // and comes back with it at the restore: the video opened from its tree
  // stays. Its own hide, and the floating panel's, close it.
  if (!e->spontaneous() || IsFloating()) CloseTreeVideo();
  UpdateTreeWidths();
}

void CDlgUserList::resizeEvent(QResizeEvent* e) {
  kz::CDialogBase::resizeEvent(e);
  // A resize can arrive before InitControls has run, and the members button serves as the sign
  // that the controls exist.
  if (m_btnMembers != nullptr) LayoutTabs();
  // A width of 0 counts as the panel being folded away, so the video opened from its tree goes
  // too.
  if (width() == 0) CloseTreeVideo();
  UpdateTreeWidths();
}

// The trees are told 0 for a hidden panel, so hidden and zero width look the same to them.
void CDlgUserList::UpdateTreeWidths() {
  const int w = isVisible() ? width() : 0;
  for (CMyTreeCtrl* tree : {&m_treeDept, &m_treeResult, &m_treePresenter}) tree->SetPanelWidth(w);
}

// True means the key is used up. Enter is passed on, Space and Escape on a button are swallowed,
// in a text field of this panel they are delivered here, and in a text field elsewhere the result
// is false so that the key travels on.
bool CDlgUserList::PreTranslateKey(QKeyEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  const int key = event->key();
  if (key == Qt::Key_Return || key == Qt::Key_Enter) return false;
  if (key == Qt::Key_Escape || key == Qt::Key_Space) {
    // A text field keeps its Space and Escape (the search field, the chat
    // input); anywhere else they would act on the focused button. The panel
    // hands the key to the field itself, as a dialog does with its own keys,
    // so that the meeting window's key filter does not take it on the way.
    QWidget* focus = QApplication::focusWidget();
    if (!IsTextInput(focus)) return true;
    // event() is protected in the widget class but public in QObject, hence the cast; the call is
    // virtual and still reaches the field's own handler.
    if (isAncestorOf(focus)) static_cast<QObject*>(focus)->event(event);
    return isAncestorOf(focus);
  }
  return false;
}

void CDlgUserList::CloseTreeVideo() {
  if (m_pMainFrame == nullptr || m_pMainFrame->GetMainWindow() == nullptr) return;
  kz::views::IVideoTileView* floating = m_pMainFrame->GetMainWindow()->GetExtraVideo();
  // The call is a toggle, so it is made only with the media id that is on screen now; an id of 0
  // means there is nothing to close.
  if (floating != nullptr && floating->GetMediaID() != 0) m_treeDept.ToggleUserVideo(floating->GetMediaID());
}

// --- tabs and layout ------------------------------------------------------------------

void CDlgUserList::OnBnClickedChat() {
  // A click on the open tab does nothing. Otherwise m_nCurTab is set before ShowTab, and a
  // floating panel also reports the new tab through onFullDockTab, 1 for chat and 0 for members.
  if (m_nCurTab == TAB_CHAT) return;
  m_nCurTab = TAB_CHAT;
  if (m_btnChat != nullptr) m_btnChat->Select();
  if (m_btnMembers != nullptr) m_btnMembers->Unselect();
  ShowTab(TAB_CHAT);
  if (IsFloating() && onFullDockTab) onFullDockTab(1);
  CloseTreeVideo();
  for (CMyTreeCtrl* tree : {&m_treeDept, &m_treeResult, &m_treePresenter}) tree->HideHoverPopups();
}

void CDlgUserList::OnBnClickedMembers() {
  if (m_nCurTab == TAB_MEMBERS) return;
  m_nCurTab = TAB_MEMBERS;
  if (m_btnChat != nullptr) m_btnChat->Unselect();
  if (m_btnMembers != nullptr) m_btnMembers->Select();
  ShowTab(TAB_MEMBERS);
  if (IsFloating() && onFullDockTab) onFullDockTab(0);
  for (CMyTreeCtrl* tree : {&m_treeDept, &m_treeResult, &m_treePresenter}) tree->HideHoverPopups();
}

void CDlgUserList::MarkNewChat() {
  // The mark goes on only while the chat tab is in the background, since in front the message is
  // visible already. MarkMemberEvent does the same for the other tab.
  if (m_nCurTab != TAB_CHAT && m_btnChat != nullptr) m_btnChat->MarkNew();
}

void CDlgUserList::MarkMemberEvent() {
  if (m_nCurTab == TAB_CHAT && m_btnMembers != nullptr) m_btnMembers->MarkNew();
}

// Climbs from the widget under the cursor towards the chat window and lets the first editable
// field decide. Outside the chat the climb ends at a null parent or at a field the chat does not
// contain, and both give false.
bool CDlgUserList::IsCursorInChatInput() {
  if (m_nCurTab == TAB_MEMBERS || m_pChatWnd == nullptr) return false;
  // The widget under the cursor may be the input's viewport.
  for (QWidget* w = QApplication::widgetAt(QCursor::pos()); w != nullptr && w != m_pChatWnd; w = w->parentWidget())
    if (IsTextInput(w)) return m_pChatWnd->isAncestorOf(w);
  return false;
}

bool CDlgUserList::IsShowingResults() const {
  return m_btnCondition != nullptr && m_btnCondition->IsSelected();
}

void CDlgUserList::MoveTree(CMyTreeCtrl* tree, const QRect& rc) {
  // A tree inside a skinned scroll frame must be moved through that frame; without one the tree
  // itself takes the rectangle.
  if (GetSkinScrollWnd(tree) != nullptr) {
    MoveSkinScrollWindow(tree, rc.x(), rc.y(), rc.width(), rc.height());
  } else {
    tree->setGeometry(rc);
  }
}

// Sets visibility for both tabs in one place. Of the department and result trees exactly one shows
// on the members tab, the presenter tree follows m_bExpanded, and the search row needs both the
// members tab and m_bSearchRow. Null widgets are skipped, so it can run before creation is
// complete.
void CDlgUserList::ShowTab(int tab) {
  auto show = [](QWidget* w, bool on) {
    if (w != nullptr) w->setVisible(on);
  };
  auto showTree = [](CMyTreeCtrl* t, bool on) { ShowSkinScrollWindow(t, on ? SW_SHOW : SW_HIDE), t->setVisible(on); };
  const bool chat = tab == TAB_CHAT;
  show(m_pChatWnd, chat);
  if (chat) {
    showTree(&m_treeDept, false);
    showTree(&m_treeResult, false);
    showTree(&m_treePresenter, false);
  } else {
    const bool results = IsShowingResults();
    showTree(&m_treeResult, results);
    showTree(&m_treeDept, !results);
    showTree(&m_treePresenter, m_bExpanded != 0);
  }
  const bool searchRow = !chat && m_bSearchRow;
  show(m_staticSearch, searchRow);
  show(m_btnCondition, searchRow);
  show(m_pEditSearch, searchRow);
  for (QWidget* w : std::initializer_list<QWidget*>{m_btnCount, m_btnSearch, m_btnExpand, m_btnPresenterLabel})
    show(w, !chat);
}

void CDlgUserList::LayoutTabs() {
  const int w = width() - 1;
  const int h = height() - 1;
  const bool english = g_ConfigManger.GetLanguage() == 1;
  m_layout = ComputeUserListLayout(w, h, g_fExchangePW, m_bExpanded != 0, m_bSearchRow != 0, english);
  if (m_btnChat != nullptr) m_btnChat->setGeometry(m_layout.chatTab);
  if (m_btnMembers != nullptr) m_btnMembers->setGeometry(m_layout.membersTab);
  if (m_pChatWnd != nullptr) m_pChatWnd->setGeometry(m_layout.chatPanel);
  // Places the rest of the controls and, through ShowTab, sets visibility, so this one call lays
  // out the entire panel.
  LayoutMembers();
}

void CDlgUserList::LayoutMembers() {
  ShowTab(m_nCurTab);
  const bool english = g_ConfigManger.GetLanguage() == 1;
  // Computed again although LayoutTabs has just done so, because the search and expand handlers
  // call this method directly after changing the flags that go into it.
  m_layout = ComputeUserListLayout(width() - 1, height() - 1, g_fExchangePW, m_bExpanded != 0, m_bSearchRow != 0,
                                   english);
  if (m_btnExpand != nullptr) m_btnExpand->MoveWindow(m_layout.expandButton);
  if (m_btnPresenterLabel != nullptr) m_btnPresenterLabel->setGeometry(m_layout.presenterLabel);
  MoveTree(&m_treePresenter, m_layout.presenterTree);
  if (m_btnSearch != nullptr) m_btnSearch->MoveWindow(m_layout.searchButton);
  if (m_btnCount != nullptr) m_btnCount->setGeometry(m_layout.countCaption);
  // On a very small panel the area left for the trees can be empty; they then keep their last
  // geometry instead of receiving an invalid one.
  if (m_layout.userTrees.width() > 0 && m_layout.userTrees.height() > 0) {
    MoveTree(&m_treeDept, m_layout.userTrees);
    MoveTree(&m_treeResult, m_layout.userTrees);
  }
  if (m_staticSearch != nullptr) m_staticSearch->setGeometry(m_layout.searchLabel);
  if (m_pEditSearch != nullptr) m_pEditSearch->setGeometry(m_layout.searchEdit);
  if (m_btnCondition != nullptr) m_btnCondition->setGeometry(m_layout.conditionButton);
}

void CDlgUserList::paintEvent(QPaintEvent*) {
  const double s = g_fExchangePW;
  QPainter p(this);
  const int w = width();
  const int h = height();
  auto band = [&](double y, double height) {
    p.fillRect(QRectF(0, y, w, height), ColorFromRef(kBandColor));
  };
  auto line = [&](double y) {
    p.fillRect(QRectF(0, static_cast<int>(y), w, 1), ColorFromRef(kLineColor));
  };
  p.fillRect(rect(), ColorFromRef(kBodyColor));
  band(0, 36 * s);
  line(0);
  // At scale 1 this gives 41 + 31 = 72, so the second band fills the strip from 36 to 72 below the
  // tabs.
  const double presenterTop = 41 * s + (35 - 4 * s) * s;
  band(36 * s, presenterTop - 36 * s);
  line(36 * s);
  if (m_nCurTab == TAB_MEMBERS) {
    if (m_bExpanded) {
      line(71 * s);
      // The band behind the search and count row. At scale 1 it runs from 222 to 257 with the
      // presenter area open and from 72 to 107 with it closed, 150 higher. It has to agree with
      // the positions from ComputeUserListLayout.
      band(226 * s - 4 * s, 35 * s);
      line(226 * s - 4 * s);
      line(256);
    } else {
      band(41 * s + 35 * s - 4 * s, 35 * s);
      line(41 * s + 35 * s - 4 * s);
      line(106 * s);
    }
  }
  p.fillRect(QRect(0, 0, 1, h), ColorFromRef(kLineColor));
  if (IsFloating()) {
    p.setPen(ColorFromRef(kLineColor));
    // drawRect puts its right and bottom edge one pixel beyond the given size, so w - 1 and h - 1
    // keep the frame inside the panel.
    p.drawRect(QRect(0, 0, w - 1, h - 1));
  }
}

// --- search -------------------------------------------------------------------------

void CDlgUserList::ShowResults(bool results) {
  // With the chat in front no tree may appear. The swap is not lost, because ShowTab reads the
  // condition button when the members tab returns.
  if (m_nCurTab != TAB_MEMBERS) return;
  ShowSkinScrollWindow(&m_treeResult, results ? SW_SHOW : SW_HIDE);
  m_treeResult.setVisible(results);
  ShowSkinScrollWindow(&m_treeDept, results ? SW_HIDE : SW_SHOW);
  m_treeDept.setVisible(!results);
}

void CDlgUserList::LeaveSearch() {
  if (m_btnCondition != nullptr) m_btnCondition->SetSelected(false);
  // Clearing a field that has text fires textChanged, and OnEnChangeSearch then stops a waiting
  // search and lays out again. An empty field sends no signal, so the trees are still swapped
  // explicitly below.
  if (m_pEditSearch != nullptr) m_pEditSearch->clear();
  ShowResults(false);
  update();
}

// An empty field ends the search at once. Other text is stored and the timer armed again, so the
// search uses the latest text and not each letter on the way.
void CDlgUserList::OnEnChangeSearch() {
  if (m_pFindCase != nullptr) m_pFindCase->ShowDlg(SW_HIDE);
  const QString text = m_pEditSearch->text();
  if (text.isEmpty()) {
    KillTimer(TIMER_USERLIST_SEARCH);
    // Deselected before LayoutMembers, which would otherwise bring the result tree back.
    if (m_btnCondition != nullptr) m_btnCondition->SetSelected(false);
    LayoutMembers();
    update();
    return;
  }
  m_strSearch = text;
  SetTimer(TIMER_USERLIST_SEARCH, USERLIST_SEARCH_DELAY_MS);
}

LRESULT CDlgUserList::OnFindCaseSelect(WPARAM wParam) {
  UINT text = 0;
  if (wParam == FINDCASE_PRESENTERS) text = IDS_ROLE_PRESENTERS;
  if (wParam == FINDCASE_ADMINS) text = IDS_ROLE_ADMINS;
  if (wParam == FINDCASE_SPEAKERS) text = IDS_ROLE_SPEAKERS;
  // Setting the text fires textChanged, so a chosen role takes the same delayed search as typed
  // words. An unknown value leaves the field alone.
  if (text != 0 && m_pEditSearch != nullptr) m_pEditSearch->setText(GetLangText(text));
  return 1;
}

void CDlgUserList::OnBnClickedSearch() {
  m_bSearchRow = m_bSearchRow ? 0 : 1;
  // Closing the row also ends the search; otherwise the results would stay filtered with no field
  // left to clear them.
  if (!m_bSearchRow) {
    if (m_btnCondition != nullptr) m_btnCondition->SetSelected(false);
    if (m_pEditSearch != nullptr) m_pEditSearch->clear();
  }
  LayoutMembers();
  update();
}

void CDlgUserList::OnBnClickedFindCase() {
  // The button has two jobs: while results are shown it leaves the search, otherwise it opens the
  // role pop-up.
  if (IsShowingResults()) {
    LeaveSearch();
    return;
  }
  if (m_pFindCase == nullptr || m_btnCondition == nullptr) return;
  const double s = g_fExchangePW;
  const QPoint bottomRight = m_btnCondition->mapToGlobal(QPoint(m_btnCondition->width(), m_btnCondition->height()));
  const int w = static_cast<int>(116 * s);
  const int h = static_cast<int>(133 * s);
  // Aligns the pop-up's right edge with the button's and hangs it below. At scale 1, a button
  // whose lower right corner is at (500, 200) puts it at (384, 200). The size repeats the one in
  // CDlgFindCase::OnInitDialog, so change both together.
  m_pFindCase->setGeometry(bottomRight.x() - w, bottomRight.y(), w, h);
  m_pFindCase->ShowDlg(SW_SHOW);
  m_pFindCase->SetTopMost(true);
}

void CDlgUserList::OnBnClickedExpand() {
  // The check state is flipped here because this also runs for a click on the caption beside the
  // button, handled in mousePressEvent.
  const int checked = m_btnExpand->GetChecked() ? 0 : 1;
  m_btnExpand->SetChecked(checked);
  SetExpanded(checked);
  m_btnExpand->setToolTip(GetLangText(checked ? IDS_USERLIST_COLLAPSE : IDS_USERLIST_EXPAND));
}

void CDlgUserList::SetExpanded(BOOL expanded) {
  // Compares truth values, so any two non-zero values count as the same state and cause no new
  // layout.
  if ((m_bExpanded != 0) == (expanded != 0)) return;
  m_bExpanded = expanded ? 1 : 0;
  LayoutMembers();
  update();
}

void CDlgUserList::ReloadTexts() {
  // Before InitControls there is nothing to translate, and that method loads the texts itself.
  if (m_btnMembers == nullptr) return;
  m_btnMembers->SetWindowText(GetLangText(IDS_USERLIST_MEMBERS));
  m_btnChat->SetWindowText(GetLangText(IDS_USERLIST_CHAT));
  m_btnPresenterLabel->SetWindowText(GetLangText(IDS_USERLIST_PRESENTER_AREA));
  SetUserCount(m_nUserCount);
  m_staticSearch->SetWindowText(GetLangText(IDS_USERLIST_SEARCH));
  m_btnSearch->setToolTip(GetLangText(IDS_USERLIST_SEARCH));
  m_btnExpand->setToolTip(GetLangText(m_bExpanded ? IDS_USERLIST_COLLAPSE : IDS_USERLIST_EXPAND));
  ApplySearchTexts();
  if (m_pFindCase != nullptr) m_pFindCase->ReloadTexts();
  // The language is an input to the layout, so new texts also call for new positions.
  LayoutMembers();
  for (CMyTreeCtrl* tree : {&m_treeDept, &m_treeResult, &m_treePresenter}) tree->viewport()->update();
}

// --- participant operations ---------------------------------------------------------

void CDlgUserList::SetMyUserID(WORD myId, void* confManager) {
  // The pointer must really be an XConfManager, since the cast cannot check it.
  SetMyUserID(myId, static_cast<XConfManager*>(confManager));
}

void CDlgUserList::SetMyUserID(WORD myId, XConfManager* confManager) {
  // The first id holds: while it is non-zero further calls are ignored, and ClearMyUserID has to
  // come before another id can be set.
  if (m_wMyUserID != 0) return;
  m_wMyUserID = myId;
  for (CMyTreeCtrl* tree : {&m_treeDept, &m_treeResult, &m_treePresenter}) tree->SetMyUserID(myId, confManager);
}

void CDlgUserList::ClearMyUserID() {
  if (m_wMyUserID == 0) return;
  m_wMyUserID = 0;
  m_treeDept.SetMyUserID(0, m_treeDept.GetConfManager());
}

void CDlgUserList::SetUserCount(int count) {
  m_nUserCount = count;
  if (m_btnCount != nullptr) m_btnCount->SetWindowText(GetCountCaption());
}

QString CDlgUserList::GetCountCaption() const {
  return GetLangText(IDS_USERLIST_COUNT) + "(" + QString::number(m_nUserCount) + ")";
}

HTREEITEM CDlgUserList::AddDepartment(const ST_TREE_DEPT_ITEM* dept) {
  if (dept == nullptr) return nullptr;
  // The model receives its own copy, so the caller keeps its record and may free it afterwards.
  return m_treeDept.Model().AddDepartment(CopyDept(*dept));
}

HTREEITEM CDlgUserList::AddSubDepartment(const ST_TREE_DEPT_ITEM* dept, HTREEITEM parent) {
  if (dept == nullptr || parent == nullptr) return nullptr;
  return m_treeDept.Model().AddSubDepartment(CopyDept(*dept), parent);
}

HTREEITEM CDlgUserList::FindDepartmentItem(int key) const {
  return m_treeDept.Model().FindDepartmentItem(key);
}

// Adds a user once and returns 1, or 0 for null or an id already present. One user can have
// several rows: the own user, presenting and with a known department, gets a top row, a row under
// the department and a copy in the presenter tree. Others get one main row, under their department
// or at top level if it is unknown, plus the copy if ranked.
int CDlgUserList::AddUser(ST_USER_ITEM_DEPT* user) {
  if (user == nullptr) return 0;
  if (!m_userIds.insert(user->wUserID).second) return 0;
  if (onAddChatTarget) onAddChatTarget(*user);
  CUserTreeModel& dept = m_treeDept.Model();
  auto item = MakeTreeUser(*user);
  // Kept apart because item is moved into the model below and must not be read after that.
  const WORD id = item->wUserID;
  const bool own = id == m_wMyUserID && m_wMyUserID != 0;
  if (item->byLeadState == 2 && m_pMainFrame != nullptr) {
    // A client joining a room whose presenter is already there learns who
    // presents from the list.
    m_pMainFrame->SetLeaderID(id);
    LOG_DEBUG("presenter %d found in the participant list", id);
    // If the own user is the presenter, the document views are left as they are; only someone else
    // presenting takes the lead away from them.
    if (!own) {
      m_pMainFrame->RefreshDocLeadMode();
      if (m_pMainFrame->GetDocManager() != nullptr) m_pMainFrame->GetDocManager()->SetLeader(false);
      m_pMainFrame->UpdateDocToolBox(false);
    }
  }
  // The model keeps speakers, administrators and broadcast masks in lists beside the rows, and
  // each is filled only when the record calls for it. Speak state 1 ranks the user for the
  // presenter tree but does not count as speaking.
  if (item->bySpeakState == 2) dept.AddSpeaker(id);
  if (IsAdminRole(item->byRole)) dept.AddAdmin(id);
  if (item->byBroadcastMask != 0) dept.SetBroadcastMask(id, item->byBroadcastMask);

  HTREEITEM deptItem = dept.FindDepartmentItem(item->nDeptID);
  const bool ranked = item->byLeadState == 1 || item->byLeadState == 2 || item->bySpeakState == 1 ||
                      item->bySpeakState == 2;
  // Copied now, since item is empty once InsertUser has taken it.
  std::unique_ptr<ST_TREE_USER_ITEM> presenterCopy = ranked ? CopyUser(*item) : nullptr;
  if (own) {
    auto second = deptItem != nullptr ? CopyUser(*item) : nullptr;
    dept.InsertUser(std::move(item), dept.Root());
    if (deptItem != nullptr) {
      // Removes a row the department may already have for this id, so the insertion cannot produce
      // a second one.
      dept.DeleteUserUnder(deptItem, id);
      dept.InsertUser(std::move(second), deptItem);
    }
  } else if (deptItem != nullptr) {
    dept.DeleteUserUnder(deptItem, id);
    dept.InsertUser(std::move(item), deptItem);
  } else {
    // Top level, after everybody (InsertUser puts only the own user first).
    dept.InsertUser(std::move(item), dept.Root());
  }
  if (presenterCopy) {
    CUserTreeModel& pres = m_treePresenter.Model();
    pres.DeleteUserItems(id);
    pres.InsertUserInOrder(std::move(presenterCopy));
  }
  return 1;
}

void CDlgUserList::RemoveUser(WORD userId, int deptId) {
  // Forgetting the id is what allows the same user to be added again later; AddUser would
  // otherwise reject it as a duplicate.
  m_userIds.erase(userId);
  if (onRemoveChatTarget) onRemoveChatTarget(userId);
  m_treeDept.Model().RemoveUser(userId, deptId);
  m_treePresenter.Model().DeleteUserItems(userId);
}

void CDlgUserList::UpdateUser(ST_USER_ITEM_DEPT* user) {
  if (user == nullptr) return;
  m_treeDept.Model().UpdateUser(*user);
  m_treePresenter.Model().UpdateUser(*user);
}

void CDlgUserList::RefreshPresenterEntry(const ST_TREE_USER_ITEM& item) {
  const bool ranked =
      item.byLeadState == 1 || item.byLeadState == 2 || item.bySpeakState == 1 || item.bySpeakState == 2;
  // An unranked record is left alone, not removed; taking users out is the task of
  // DropPresenterEntry.
  if (!ranked) return;
  CUserTreeModel& pres = m_treePresenter.Model();
  // Copied before the deletion, so this also works when item is the presenter tree's own record.
  // Deleting and inserting again gives the user the place that fits the new rank.
  auto copy = CopyUser(item);
  pres.DeleteUserItems(item.wUserID);
  pres.InsertUserInOrder(std::move(copy));
}

void CDlgUserList::DropPresenterEntry(WORD userId) {
  if (userId == 0) return;
  m_treePresenter.Model().DeleteUserItems(userId);
  CUserTreeModel& dept = m_treeDept.Model();
  // The row under the special department goes too, while the user's row in the ordinary department
  // stays.
  if (HTREEITEM special = dept.FindDepartmentItem(TREE_DEPT_KEY_SPECIAL)) dept.DeleteUserUnder(special, userId);
}

void CDlgUserList::SetUserLeading(WORD mediaId, BYTE state) {
  CUserTreeModel& dept = m_treeDept.Model();
  ST_TREE_USER_ITEM* item = dept.FindUserItem(mediaId);
  if (item == nullptr) return;
  const WORD userId = item->wUserID;
  // The old states are read before the setters run, because those change the record and the
  // decisions below need the values from before.
  const BYTE oldLead = item->byLeadState;
  const BYTE oldSpeak = item->bySpeakState;
  m_treePresenter.Model().SetUserLeading(userId, state);
  dept.SetUserLeading(userId, state);
  if (state == oldLead) return;
  // The record may have moved: take it again.
  if (ST_TREE_USER_ITEM* now = dept.FindUserItem(userId)) RefreshPresenterEntry(*now);
  // A user who stops leading leaves the presenter tree only if not ranked by speaking. Going from
  // lead 2 to 0 with speak state 0 removes the entry; with speak state 2 it stays.
  if (state == 0 && oldLead != 0 && oldSpeak == 0) DropPresenterEntry(userId);
}

void CDlgUserList::SetUserSpeakState(WORD mediaId, BYTE state) {
  CUserTreeModel& dept = m_treeDept.Model();
  ST_TREE_USER_ITEM* item = dept.FindUserItem(mediaId);
  if (item == nullptr) return;
  const WORD userId = item->wUserID;
  const BYTE oldLead = item->byLeadState;
  const BYTE oldSpeak = item->bySpeakState;
  m_treePresenter.Model().SetUserSpeakState(userId, state);
  dept.SetUserSpeakState(userId, state);
  if (state == oldSpeak) return;
  // A presenter, lead state 2, is not placed anew when the speak state changes. Others are,
  // provided the new state is not 0.
  if (oldLead != 2 && state != 0) {
    if (ST_TREE_USER_ITEM* now = dept.FindUserItem(userId)) RefreshPresenterEntry(*now);
  }
  // The mirror of the rule in SetUserLeading: whoever still has a lead state keeps the entry after
  // speaking ends.
  if (state == 0 && oldSpeak != 0 && oldLead == 0) DropPresenterEntry(userId);
}

void CDlgUserList::SetUserRole(WORD userId, int /*deptId*/, BYTE role) {
  CUserTreeModel& dept = m_treeDept.Model();
  if (dept.FindUserItem(userId) == nullptr) return;
  // Keeps the model's administrator list in step with the role, in both directions, before the
  // rows are updated.
  if (IsAdminRole(role)) {
    dept.AddAdmin(userId);
  } else {
    dept.RemoveAdmin(userId);
  }
  // Every row of the user, the own top row and the presenter copy included.
  dept.SetUserRole(userId, role);
  m_treePresenter.Model().SetUserRole(userId, role);
}

void CDlgUserList::SetUserVideoBroadcast(WORD mediaId, bool on) {
  if ((mediaId & 7) == 7) return;  // the shared media file has no broadcast mark
  m_treePresenter.Model().SetUserVideoBroadcast(mediaId, on ? TRUE : FALSE);
  m_treeDept.Model().SetUserVideoBroadcast(mediaId, on ? TRUE : FALSE);
  if (m_pMainFrame != nullptr && onTileBroadcastIcon) onTileBroadcastIcon(mediaId, on);
}

void CDlgUserList::SetMyMediaState(int videoMask, int audio, BYTE cams, BYTE r1, BYTE, BYTE) {
  m_treeDept.Model().SetMyMediaState(static_cast<BYTE>(videoMask), static_cast<BYTE>(audio), cams, r1);
}

void CDlgUserList::RedrawUser(WORD userId, int) {
  // Accepts a media id as well as a user id, since UserOfMedia reduces it to the user. The
  // presenter tree is simply repainted as a whole.
  m_treeDept.Model().RedrawUser(UserOfMedia(userId));
  m_treePresenter.viewport()->update();
}

int CDlgUserList::GetSpeakerCount() const {
  return m_treeDept.Model().GetSpeakerCount();
}

void CDlgUserList::GetBroadcastMediaIds(std::list<WORD>* out) const {
  m_treeDept.Model().GetBroadcastMediaIds(out);
}

int CDlgUserList::GetBroadcastVideoCount() {
  // The callback is optional and adds broadcasts counted elsewhere; without it the extra count is
  // 0.
  return m_treeDept.Model().GetBroadcastVideoCount(extraBroadcastCount ? extraBroadcastCount() : 0);
}

int CDlgUserList::IsVideoBroadcast(WORD mediaId) {
  return m_treeDept.Model().IsVideoBroadcast(mediaId);
}

void CDlgUserList::AddScreenControlUser(WORD userId) {
  m_treeDept.Model().AddScreenControlUser(userId);
}

int CDlgUserList::RemoveScreenControlUser(WORD userId) {
  return m_treeDept.Model().RemoveScreenControlUser(userId);
}

void CDlgUserList::ClearScreenControlUsers() {
  m_treeDept.Model().ClearScreenControlUsers();
}

ST_TREE_USER_ITEM* CDlgUserList::FindUserByName(const QString& name) const {
  return m_treeDept.Model().FindUserByName(name);
}

void CDlgUserList::ClearAllUsers() {
  // The search is left first, while the records behind the results still exist. The speaker,
  // administrator, broadcast and receive lists need their own calls below, and m_userIds must be
  // emptied or AddUser would refuse the same users afterwards.
  if (IsShowingResults()) LeaveSearch();
  m_treePresenter.Model().DeleteAllItems();
  m_userIds.clear();
  CUserTreeModel& dept = m_treeDept.Model();
  dept.DeleteAllItems();
  dept.ClearBroadcast();
  dept.ClearReceive();
  dept.ClearSpeakers();
  dept.ClearAdmins();
  // The results showed the records just deleted.
  m_treeResult.Model().ClearHits();
}
