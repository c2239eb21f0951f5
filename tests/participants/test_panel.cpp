// The participant panel as a window: layout at two scales, tabs and their
// marks, the search with its debounce (timers driven by the test), the role
// filter, keys, docking and floating, the user selection tree.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLineEdit>

#include "ParticipantsTestSupport.h"
#include "participants/DlgFindCase.h"
#include "participants/DlgUserList.h"
#include "participants/SelectUserTree.h"
#include "platform/widgets/WndBase.h"
#include "ui/KZTabButtonGDI.h"

using namespace ptest;
using kz::participants::ComputeUserListLayout;

namespace {

// Each row pairs the switches with the geometry they must yield, as plain numbers that do not
// repeat the formulas. The search row pushes the user trees down by 30 x s: they start 35 below
// the list top without it (222 to 257) and 65 below with it (72 to 137). The edit and the
// condition button get rectangles even when the row is closed.
TEST(UserListLayout, FormulasAtTwoScales) {
  struct Case {
    double s;
    bool expanded, searchRow;
    int chatX, membersX, listTop;
    QRect presenterTree, userTrees, searchEdit, condition;
  } cases[] = {
      {1.0, true, false, 52, 206, 222, QRect(20, 72, 299, 144), QRect(20, 257, 299, 342), QRect(60, 267, 214, 18),
       QRect(274, 263, 23, 23)},
      {1.0, false, true, 52, 206, 72, QRect(20, 72, 299, 144), QRect(20, 137, 299, 462), QRect(60, 117, 214, 18),
       QRect(274, 113, 23, 23)},
      {1.5, true, true, 78, 310, 333, QRect(30, 105, 449, 216), QRect(30, 430, 449, 469), QRect(90, 400, 322, 27),
       QRect(412, 394, 34, 34)},
      {1.5, false, false, 78, 310, 105, QRect(30, 105, 449, 216), QRect(30, 157, 449, 742), QRect(90, 172, 322, 27),
       QRect(412, 166, 34, 34)},
  };
  for (const auto& c : cases) {
    // The panel is measured at its last pixel, 319 by 599 at scale 1. The trees end at that right
    // edge and the user trees at that bottom edge: 20 + 299 = 319 and 257 + 342 = 599.
    const int w = static_cast<int>(320 * c.s) - 1;
    const int h = static_cast<int>(600 * c.s) - 1;
    const auto l = ComputeUserListLayout(w, h, c.s, c.expanded, c.searchRow, false);
    SCOPED_TRACE(testing::Message() << "scale " << c.s << " expanded " << c.expanded << " row " << c.searchRow);
    EXPECT_EQ(l.chatTab.x(), c.chatX);
    EXPECT_EQ(l.membersTab.x(), c.membersX);
    EXPECT_EQ(l.chatTab.size(), QSize(static_cast<int>(61 * c.s), static_cast<int>(36 * c.s)));
    EXPECT_EQ(l.listTop, c.listTop);
    EXPECT_EQ(l.presenterTree, c.presenterTree);
    EXPECT_EQ(l.userTrees, c.userTrees);
    // The edit ends where the condition button begins, 60 + 214 = 274 and 90 + 322 = 412. Its
    // width is what is left between the two and not a scaled 214, which would be 321.
    EXPECT_EQ(l.searchEdit, c.searchEdit);
    EXPECT_EQ(l.conditionButton, c.condition);
  }
  // English texts are wider: the edit starts 10 x s further right.
  EXPECT_EQ(ComputeUserListLayout(319, 599, 1.0, true, true, true).searchEdit.x(), 70);
}

// A shown main window with the panel docked at its right side: 580 + 320 = 900. The main window is
// the panel's parent and deletes it, so the panel pointer is dead once main has been reset.
class PanelTest : public ParticipantsTest {
 protected:
  void SetUp() override {
    ParticipantsTest::SetUp();
    main = std::make_unique<kz::CWndBase>();
    main->resize(900, 700);
    panel = new CDlgUserList(main.get());
    panel->Create(main.get());
    panel->setGeometry(580, 0, 320, 600);
    main->show();
    panel->ShowPanel(SW_SHOW);
    ProcessPosted();
  }
  void TearDown() override {
    main.reset();
    ParticipantsTest::TearDown();
  }
  // Ids are multiples of 8 because the low three bits pick a channel of the same participant. The
  // result of AddUser() is not checked here.
  void Join(WORD id, const std::u16string& name, int deptKey = 0, BYTE role = 1, BYTE lead = 0, BYTE speak = 0) {
    ST_USER_ITEM_DEPT r = UserRecord(id, name, deptKey, role, lead, speak);
    panel->AddUser(&r);
  }
  std::unique_ptr<kz::CWndBase> main;
  CDlgUserList* panel = nullptr;
};

TEST_F(PanelTest, ChildrenStandWhereTheLayoutPutsThem) {
  const auto& l = panel->Layout();
  EXPECT_EQ(panel->GetDepartmentTree()->geometry().intersected(l.userTrees), panel->GetDepartmentTree()->geometry());
  EXPECT_TRUE(panel->GetDepartmentTree()->isVisible());
  EXPECT_TRUE(panel->GetPresenterTree()->isVisible());
  EXPECT_FALSE(panel->GetSearchResultTree()->isVisible());
  EXPECT_FALSE(panel->SearchEdit()->isVisible());
  panel->OnBnClickedSearch();
  EXPECT_TRUE(panel->SearchEdit()->isVisible());
  EXPECT_EQ(panel->SearchEdit()->geometry(), panel->Layout().searchEdit);
  panel->OnBnClickedExpand();
  EXPECT_FALSE(panel->IsExpanded());
  EXPECT_FALSE(panel->GetPresenterTree()->isVisible());
  EXPECT_EQ(panel->Layout().listTop, 72);
}

// setText() raises the same change signal as typing, and calling OnTimer() replaces the wait, so
// the outcome does not depend on the clock.
TEST_F(PanelTest, SearchRunsOnceAfterTheLastKeystrokeAndEmptyingReturnsAtOnce) {
  Join(16, u"Ann");
  Join(24, u"Bob");
  Join(32, u"Annabel");
  panel->OnBnClickedSearch();
  QLineEdit* edit = panel->SearchEdit();
  for (const char* typed : {"a", "an", "ann"}) {
    edit->setText(typed);
    // Each keystroke restarts the timer; nothing is searched yet.
    EXPECT_TRUE(panel->IsTimerActive(TIMER_USERLIST_SEARCH));
    EXPECT_FALSE(panel->IsShowingResults());
  }
  EXPECT_EQ(panel->GetSearchText(), "ann");
  panel->OnTimer(TIMER_USERLIST_SEARCH);  // the 250 ms have passed
  // The handler has to stop its timer, or the same search would run again every 250 ms.
  EXPECT_FALSE(panel->IsTimerActive(TIMER_USERLIST_SEARCH));
  EXPECT_TRUE(panel->IsShowingResults());
  EXPECT_TRUE(panel->GetSearchResultTree()->isVisible());
  EXPECT_FALSE(panel->GetDepartmentTree()->isVisible());
  EXPECT_EQ(panel->GetSearchResultTree()->Model().VisibleRows().size(), 2u);
  // A participant who leaves vanishes from the results.
  panel->RemoveUser(32, 0);
  // No new search and no timer is involved: the row is taken straight out of the results.
  EXPECT_EQ(panel->GetSearchResultTree()->Model().VisibleRows().size(), 1u);

  edit->clear();
  EXPECT_FALSE(panel->IsTimerActive(TIMER_USERLIST_SEARCH));
  EXPECT_FALSE(panel->IsShowingResults());
  EXPECT_TRUE(panel->GetDepartmentTree()->isVisible());
  EXPECT_FALSE(panel->GetSearchResultTree()->isVisible());
}

// The filter is an ordinary search whose text is the name of a role, so it goes through the same
// field and timer as typed text. The condition button has two meanings: without results it opens
// the pop-up, with results it empties the field and brings the departments back.
TEST_F(PanelTest, RoleFilterWritesTheRoleAndConditionButtonLeavesResults) {
  Join(16, u"Ann", 0, 0);
  Join(24, u"Bob", 0, 1);
  Join(32, u"Cid", 0, 5);
  panel->OnBnClickedSearch();
  // Before the pop-up exists and without results the button does nothing.
  panel->OnBnClickedFindCase();
  EXPECT_EQ(panel->GetFindCase(), nullptr);
  panel->OnTimer(TIMER_USERLIST_FINDCASE);  // 2 s after creation
  ASSERT_NE(panel->GetFindCase(), nullptr);
  panel->OnBnClickedFindCase();
  EXPECT_TRUE(panel->GetFindCase()->isVisible());
  panel->GetFindCase()->OnChoose(FINDCASE_ADMINS);
  EXPECT_EQ(panel->SearchEdit()->text(), GetLangText(IDS_ROLE_ADMINS));
  EXPECT_FALSE(panel->GetFindCase()->isVisible());
  panel->OnTimer(TIMER_USERLIST_SEARCH);
  const auto& rows = panel->GetSearchResultTree()->Model().VisibleRows();
  // Only role 0 matches the administrators' filter. Role 5 does not, although IsAdminUser()
  // accepts it.
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].item->User()->Name(), "Ann");
  panel->OnBnClickedFindCase();
  EXPECT_TRUE(panel->SearchEdit()->text().isEmpty());
  EXPECT_TRUE(panel->GetDepartmentTree()->isVisible());
  EXPECT_FALSE(panel->GetSearchResultTree()->isVisible());
  // Unknown roles change nothing.
  panel->OnFindCaseSelect(9);
  EXPECT_TRUE(panel->SearchEdit()->text().isEmpty());
}

// True from PreTranslateKey() means that the key goes no further. Space and Escape are used up
// with the focus in the field as well as in the tree, so they cannot press a button or close the
// panel; Enter passes through.
TEST_F(PanelTest, SpaceAndEscapeReachTheSearchFieldButNotButtons) {
  panel->OnBnClickedSearch();
  QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  panel->SearchEdit()->setFocus();
  ProcessPosted();
  // Whether the focus is granted depends on the platform the test runs on, so these checks are
  // skipped where the field did not get it.
  if (QApplication::focusWidget() == panel->SearchEdit()) {
    // The field gets them, exactly once, and nobody above the panel does.
    QApplication::sendEvent(panel->SearchEdit(), &space);
    EXPECT_EQ(panel->SearchEdit()->text(), QStringLiteral(" "));
    // The panel hands the key to the field itself: one more space, not none and not two.
    EXPECT_TRUE(panel->PreTranslateKey(&space));
    EXPECT_EQ(panel->SearchEdit()->text(), QStringLiteral("  "));
    EXPECT_TRUE(panel->PreTranslateKey(&escape));
    EXPECT_EQ(panel->SearchEdit()->text(), QStringLiteral("  "));
    panel->SearchEdit()->clear();
  }
  panel->GetDepartmentTree()->setFocus();
  ProcessPosted();
  if (QApplication::focusWidget() == panel->GetDepartmentTree()) {
    EXPECT_TRUE(panel->PreTranslateKey(&space));
    EXPECT_TRUE(panel->PreTranslateKey(&escape));
  }
  EXPECT_FALSE(panel->PreTranslateKey(&enter));
  // Escape and closing never hide the panel.
  panel->close();
  ProcessPosted();
  EXPECT_TRUE(panel->isVisible());
}

// An event is marked only on the tab that is not shown, and showing that tab clears its mark.
TEST_F(PanelTest, TabsAndTheirMarks) {
  panel->MarkMemberEvent();  // members shown: nothing to mark
  auto* members = panel->findChild<CKZTabButtonGDI*>(QString(), Qt::FindDirectChildrenOnly);
  ASSERT_NE(members, nullptr);
  panel->OnBnClickedChat();
  EXPECT_FALSE(panel->IsMembersTab());
  EXPECT_FALSE(panel->GetDepartmentTree()->isVisible());
  EXPECT_FALSE(panel->GetPresenterTree()->isVisible());
  panel->MarkNewChat();  // chat shown: nothing to mark
  panel->MarkMemberEvent();
  // Adding up the flags finds a mark on whichever tab it sits. The member event came while the
  // chat was shown and gives 1; a mark from MarkNewChat() would make it 2.
  int marked = 0;
  for (auto* tab : panel->findChildren<CKZTabButtonGDI*>()) marked += tab->HasNewMark();
  EXPECT_EQ(marked, 1);
  panel->OnBnClickedMembers();
  EXPECT_TRUE(panel->IsMembersTab());
  EXPECT_TRUE(panel->GetDepartmentTree()->isVisible());
  marked = 0;
  for (auto* tab : panel->findChildren<CKZTabButtonGDI*>()) marked += tab->HasNewMark();
  EXPECT_EQ(marked, 0);
}

// The hit test decides about dragging: HTCAPTION makes the window system treat the spot as a title
// bar, so the floating panel can be dragged by its middle, while the docked one answers HTCLIENT
// and stays put.
TEST_F(PanelTest, FloatsAsTopMostPopupDraggedAnywhereAndDocksBack) {
  const QPoint inside = panel->mapToGlobal(QPoint(100, 300));
  EXPECT_EQ(panel->OnNcHitTest(inside), HTCLIENT);
  panel->SetFloating(true);
  ProcessPosted();
  EXPECT_TRUE(panel->IsFloating());
  EXPECT_TRUE(panel->isVisible());
  EXPECT_TRUE(panel->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(panel->OnNcHitTest(panel->mapToGlobal(QPoint(100, 300))), HTCAPTION);
  panel->SetFloating(false);
  EXPECT_FALSE(panel->IsFloating());
  EXPECT_EQ(panel->parentWidget(), main.get());
}

TEST_F(PanelTest, CountCaptionAndClearing) {
  panel->SetUserCount(3);
  EXPECT_EQ(panel->GetCountCaption(), GetLangText(IDS_USERLIST_COUNT) + "(3)");
  Join(16, u"Ann");
  ST_USER_ITEM_DEPT again = UserRecord(16, u"Other");
  // A second record for a known id is refused with 0 and does not overwrite the first: one row
  // remains, still named Ann.
  EXPECT_EQ(panel->AddUser(&again), 0);
  EXPECT_EQ(panel->GetDepartmentTree()->Model().ItemsOf(16).size(), 1u);
  EXPECT_EQ(panel->GetDepartmentTree()->Model().FindUserItem(16)->Name(), "Ann");
  panel->OnBnClickedSearch();
  panel->SearchEdit()->setText("a");
  // Results are opened first, so that the clearing has to close them as well as empty both trees.
  panel->OnTimer(TIMER_USERLIST_SEARCH);
  panel->ClearAllUsers();
  EXPECT_FALSE(panel->IsShowingResults());
  EXPECT_TRUE(panel->GetSearchResultTree()->Model().VisibleRows().empty());
  EXPECT_TRUE(panel->GetDepartmentTree()->Model().IsEmpty());
  EXPECT_EQ(panel->AddUser(&again), 1);
}

// --- user selection tree --------------------------------------------------------------

class SelectParent : public QWidget, public kz::CMessageTarget {
 public:
  // Keeps the WPARAM of the messages in order of arrival: 1 when all users are checked, 0 when
  // not.
  SelectParent() {
    OnMessage(WM_SELECTUSER_CHANGED, [this](WPARAM w, LPARAM) -> LRESULT {
      posted.push_back(static_cast<int>(w));
      return 0;
    });
  }
  std::vector<int> posted;
};

// Rows and entries differ: one id may stand in several rows but has a single check state. The tree
// tells its parent by a posted message, so ProcessPosted() has to run before the parent's list is
// read.
TEST_F(PanelTest, SelectionTreeTogglesOnTheCheckColumnOnly) {
  SelectParent parent;
  auto* tree = new CSelectUserTree(&parent);
  tree->setGeometry(0, 0, 200, 200);
  parent.show();
  // Rows keep the order of adding, so Bob is row 0 and Ann row 1. The last argument is the check
  // state to start with.
  tree->AddUser(4104, "Bob", 1);
  tree->AddUser(4096, "Ann", 0);
  tree->AddUser(4097, "Ann-2", 1);
  tree->AddUser(4096, "Ann", 0);  // a second row, one entry
  EXPECT_EQ(tree->GetRowCount(), 4);
  const int h = tree->GetItemHeight();
  tree->OnClick(QPoint(20, h + 2));  // caption of Ann
  ProcessPosted();
  EXPECT_TRUE(parent.posted.empty());
  // Ann was the only unchecked entry, so this click completes the set and 1 is posted. Her second
  // row follows because it shares the entry.
  tree->OnClick(QPoint(195, h + 2));  // check column of Ann: now all checked
  ProcessPosted();
  EXPECT_EQ(parent.posted, std::vector<int>{1});
  tree->OnClick(QPoint(195, 2));  // Bob unchecked
  ProcessPosted();
  EXPECT_EQ(parent.posted, (std::vector<int>{1, 0}));
  tree->CheckAll(0);
  std::vector<ST_SELECT_USER> on, off;
  tree->SplitByCheck(&on, &off);
  EXPECT_TRUE(on.empty());
  ASSERT_EQ(off.size(), 3u);
  // The split is ordered by id and not by row: Bob was added first and comes last, and 4096, added
  // twice, appears once.
  EXPECT_EQ(off[0].wID, 4096);
  EXPECT_EQ(off[1].wID, 4097);
  EXPECT_EQ(off[2].wID, 4104);
  CSelectUserTree empty;
  // With no users nothing is unchecked, so the answer is true.
  EXPECT_TRUE(empty.AreAllChecked());
}

}  // namespace
