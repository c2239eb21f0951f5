// The panel's participant operations on their own: presenter entry and drop
// rules, role and broadcast changes, count caption, the presenter-area click.
#include <gtest/gtest.h>

#include "ParticipantsTestSupport.h"
#include "participants/DlgUserList.h"
#include "platform/widgets/WndBase.h"

using namespace ptest;

namespace {

// The panel is filled but not shown; the test that clicks shows it itself. The own id is 8, with
// no conference controller behind it. The special department is added before anybody joins,
// because presenters are put into it and its count is read below.
class PanelFeedRules : public ParticipantsTest {
 protected:
  void SetUp() override {
    ParticipantsTest::SetUp();
    main = std::make_unique<kz::CWndBase>();
    panel = new CDlgUserList(main.get());
    panel->Create(main.get());
    panel->setGeometry(0, 0, 320, 600);
    panel->SetMyUserID(8, static_cast<XConfManager*>(nullptr));
    ST_TREE_DEPT_ITEM special;
    special.nKey = TREE_DEPT_KEY_SPECIAL;
    CopyTreeName(special.szName, QString("Special"));
    panel->AddDepartment(&special);
  }
  void TearDown() override {
    main.reset();
    ParticipantsTest::TearDown();
  }
  // Lead and speak come before role here, unlike in UserRecord(). A failed ASSERT leaves only this
  // helper, not the test that called it.
  void Join(WORD id, const std::u16string& name, int deptKey, BYTE lead, BYTE speak, BYTE role = 1) {
    ST_USER_ITEM_DEPT r = UserRecord(id, name, deptKey, role, lead, speak);
    ASSERT_EQ(panel->AddUser(&r), 1);
  }
  // Names in row order, so comparing the list checks the ranking as well as who is in the tree.
  QStringList Presenters() {
    QStringList out;
    for (const auto& r : panel->GetPresenterTree()->Model().VisibleRows()) out << r.item->User()->Name();
    return out;
  }
  CUserTreeModel& Dept() { return panel->GetDepartmentTree()->Model(); }
  std::unique_ptr<kz::CWndBase> main;
  CDlgUserList* panel = nullptr;
};

TEST_F(PanelFeedRules, PresenterEntryAndDrop) {
  struct Step {
    const char* what;
    std::function<void(CDlgUserList*)> apply;
    QStringList presenters;
    int specialCount;
  };
  Join(16, u"P", TREE_DEPT_KEY_SPECIAL, 2, 0);
  Join(24, u"S", 0, 0, 2);
  Join(32, u"Q", TREE_DEPT_KEY_SPECIAL, 1, 2);
  const Step steps[] = {
      {"joined", [](CDlgUserList*) {}, {"P", "S", "Q"}, 2},
      // A speaking presenter is not re-ranked by speak changes and stays when silent.
      {"presenter speaks", [](CDlgUserList* p) { p->SetUserSpeakState(16, 2); }, {"P", "S", "Q"}, 2},
      {"presenter silent", [](CDlgUserList* p) { p->SetUserSpeakState(16 + 3, 0); }, {"P", "S", "Q"}, 2},
      // A presenter who stops while silent leaves the tree and the special department.
      {"presenter stops", [](CDlgUserList* p) { p->SetUserLeading(16, 0); }, {"S", "Q"}, 1},
      // A queued speaker leaving the queue stays as a speaker.
      {"queue left while speaking", [](CDlgUserList* p) { p->SetUserLeading(32, 0); }, {"Q", "S"}, 1},
      {"speaker silent", [](CDlgUserList* p) { p->SetUserSpeakState(24, 0); }, {"Q"}, 1},
      {"hand raised", [](CDlgUserList* p) { p->SetUserSpeakState(24, 1); }, {"Q", "S"}, 1},
      {"unknown user", [](CDlgUserList* p) { p->SetUserLeading(400, 2); }, {"Q", "S"}, 1},
  };
  // The steps build on one another, so their order matters. The fourth also shows that id 16 + 3
  // was taken as participant 16: had P still counted as speaking, P would have stayed in the tree,
  // as Q does on leaving the queue while speaking.
  for (const Step& s : steps) {
    s.apply(panel);
    EXPECT_EQ(Presenters(), s.presenters) << s.what;
    EXPECT_EQ(Dept().FindDepartmentItem(TREE_DEPT_KEY_SPECIAL)->Dept()->nCount, s.specialCount) << s.what;
  }
  EXPECT_EQ(panel->GetSpeakerCount(), 1);  // Q speaks; S applies
}

TEST_F(PanelFeedRules, RolesBroadcastsAndCount) {
  Join(8, u"Me", 0, 0, 0);
  Join(16, u"Ann", 0, 0, 1);
  panel->SetUserRole(16, 0, 5);
  EXPECT_TRUE(Dept().IsAdminUser(16));
  // The role has to reach the rows of the presenter tree too, which has a model of its own.
  for (HTREEITEM it : panel->GetPresenterTree()->Model().ItemsOf(16)) EXPECT_EQ(it->User()->byRole, 5);
  panel->SetUserRole(16, 0, 1);
  EXPECT_FALSE(Dept().IsAdminUser(16));
  panel->SetUserRole(8, 0, 0);
  for (HTREEITEM it : Dept().ItemsOf(8)) EXPECT_EQ(it->User()->byRole, 0);

  std::vector<std::pair<WORD, bool>> icons;
  panel->onTileBroadcastIcon = [&](WORD id, bool on) { icons.push_back({id, on}); };
  // The low three bits name the channel: 23 is channel 7 of participant 16 and is not recorded, 17
  // is channel 1 and is.
  panel->SetUserVideoBroadcast(16 + 7, true);  // the media file channel
  panel->SetUserVideoBroadcast(16 + 1, true);
  EXPECT_FALSE(panel->IsVideoBroadcast(16 + 7));
  EXPECT_TRUE(panel->IsVideoBroadcast(16 + 1));
  panel->extraBroadcastCount = [] { return 2; };
  // One broadcast recorded here plus the 2 from the callback.
  EXPECT_EQ(panel->GetBroadcastVideoCount(), 3);
  // The tile is marked only with a conference controller.
  EXPECT_TRUE(icons.empty());

  // Removal goes by participant, so dropping 16 also ends the broadcast kept under 17.
  panel->RemoveUser(16, 0);
  EXPECT_FALSE(panel->IsVideoBroadcast(16 + 1));
  EXPECT_TRUE(Presenters().isEmpty());
  // The own id is taken only while none is stored, so the 8 from SetUp() has to be cleared before
  // 24 can be set.
  panel->ClearMyUserID();
  EXPECT_EQ(panel->GetMyUserID(), 0);
  panel->SetMyUserID(24, static_cast<XConfManager*>(nullptr));
  EXPECT_EQ(panel->GetMyUserID(), 24);
  panel->SetMyUserID(32, static_cast<XConfManager*>(nullptr));  // ignored while one is stored
  EXPECT_EQ(panel->GetMyUserID(), 24);
}

TEST_F(PanelFeedRules, ClickOnThePresenterAreaCaptionToggles) {
  main->show();
  panel->ShowPanel(SW_SHOW);
  ProcessPosted();
  ASSERT_TRUE(panel->IsExpanded());
  // Y 55 lies in the caption above the presenter tree, which starts at 72. Once the area is closed
  // the list begins at 72, so y 90 belongs to the list and must not open the area again.
  Click(panel, QPoint(150, 55));
  EXPECT_FALSE(panel->IsExpanded());
  Click(panel, QPoint(150, 90));  // outside the area
  EXPECT_FALSE(panel->IsExpanded());
}

}  // namespace
