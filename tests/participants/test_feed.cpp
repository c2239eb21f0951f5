// The panel fed by real conference controllers through the meeting service:
// joins, leaves, presenter and speaking changes show up in the trees, and a
// client joining a room with a presenter learns who presents.
#include <gtest/gtest.h>

#include "FeedSupport.h"
#include "ParticipantsTestSupport.h"
#include "support/ServiceClient.h"
#include "support/ServiceRoom.h"

using namespace ptest;

namespace {

using roomtest::StartService;

struct Client : roomtest::ServiceClient<PanelWindow> {
  explicit Client(WORD port) : ServiceClient(port) {
    wnd.Attach(frame.get());
    wnd.panel->SetChatDlg(nullptr, &wnd.chat);
  }
  CDlgUserList* Panel() { return wnd.panel; }
  CUserTreeModel& Dept() { return wnd.panel->GetDepartmentTree()->Model(); }
  CUserTreeModel& Presenters() { return wnd.panel->GetPresenterTree()->Model(); }
  QStringList PresenterNames() {
    QStringList out;
    for (const auto& r : Presenters().VisibleRows()) out << r.item->User()->Name();
    return out;
  }
};

class PanelFeed : public ParticipantsTest {
 protected:
  std::unique_ptr<CMeetingService> service = StartService();
};

TEST_F(PanelFeed, JoinsLeavesPresenterAndSpeakingShowUp) {
  Client alice(service->Port());
  ASSERT_EQ(alice.Join(100, "alice"), 0);
  // The own user stands at the top of the department tree.
  ASSERT_FALSE(alice.Dept().IsEmpty());
  EXPECT_EQ(alice.Dept().GetItemUserID(alice.Dept().GetFirstTopLevel()), alice.Id());
  EXPECT_EQ(alice.Panel()->GetMyUserID(), alice.Id());

  Client bob(service->Port());
  ASSERT_EQ(bob.Join(100, "bob"), 0);
  ASSERT_TRUE(PumpUntil([&] { return !alice.Dept().ItemsOf(bob.Id()).empty(); }));
  EXPECT_EQ(alice.Panel()->GetUserCount(), 2);
  EXPECT_EQ(alice.Dept().FindUserItem(bob.Id())->Name(), "bob");
  // Bob's own list holds both as well (loaded at the start of work).
  EXPECT_FALSE(bob.Dept().ItemsOf(alice.Id()).empty());

  // Bob becomes presenter: Alice's presenter tree shows him.
  bob.frame->GetConfManager()->ApplyLead();
  ASSERT_TRUE(PumpUntil([&] { return alice.PresenterNames() == QStringList{"bob"}; }));
  EXPECT_EQ(alice.Dept().FindUserItem(bob.Id())->byLeadState, 2);
  EXPECT_EQ(alice.frame->GetLeaderID(), bob.Id());

  // Bob takes the floor; as presenter he stays ranked first.
  bob.frame->GetConfManager()->ApplySpeak();
  ASSERT_TRUE(PumpUntil([&] { return alice.Dept().FindUserItem(bob.Id())->bySpeakState == 2; }));
  EXPECT_EQ(alice.Panel()->GetSpeakerCount(), 1);
  EXPECT_EQ(alice.PresenterNames(), QStringList{"bob"});

  // Alice raises her hand: she is ranked after the presenter.
  alice.frame->GetConfManager()->ApplySpeak();
  ASSERT_TRUE(PumpUntil([&] { return alice.PresenterNames().size() == 2; }));
  EXPECT_EQ(alice.PresenterNames(), (QStringList{"bob", "alice"}));

  // Carol joins a room whose presenter is already there and learns who he is.
  Client carol(service->Port());
  ASSERT_EQ(carol.Join(100, "carol"), 0);
  EXPECT_EQ(carol.frame->GetLeaderID(), bob.Id());
  EXPECT_EQ(carol.PresenterNames().first(), "bob");
  ASSERT_TRUE(PumpUntil([&] { return alice.Panel()->GetUserCount() == 3; }));

  // A search on Alice's side shows Carol; Carol leaves and her row goes.
  alice.Panel()->OnBnClickedSearch();
  alice.Panel()->SearchEdit()->setText("car");
  alice.Panel()->OnTimer(TIMER_USERLIST_SEARCH);
  ASSERT_EQ(alice.Panel()->GetSearchResultTree()->Model().VisibleRows().size(), 1u);
  const WORD carolId = carol.Id();
  carol.frame->StopWork();
  ASSERT_TRUE(PumpUntil([&] { return alice.Dept().ItemsOf(carolId).empty(); }));
  EXPECT_TRUE(alice.Panel()->GetSearchResultTree()->Model().VisibleRows().empty());
  EXPECT_EQ(alice.Panel()->GetUserCount(), 2);

  // Bob stops presenting while speaking: he stays ranked, now as a speaker.
  bob.frame->GetConfManager()->ApplyLead();
  ASSERT_TRUE(PumpUntil([&] { return alice.Dept().FindUserItem(bob.Id())->byLeadState == 0; }));
  EXPECT_EQ(alice.PresenterNames(), (QStringList{"bob", "alice"}));
  // He gives up the floor too and leaves the presenter tree.
  bob.frame->GetConfManager()->GetCsManager()->ApplySpeak(0);
  ASSERT_TRUE(PumpUntil([&] { return alice.PresenterNames() == QStringList{"alice"}; }));
  EXPECT_EQ(alice.Panel()->GetSpeakerCount(), 0);
}

}  // namespace
