// The participant tree's content without a widget: ranking of the presenter
// tree, department counts, join / leave / update sequences, the collections
// and the search.
#include <gtest/gtest.h>

#include <QStringList>

#include "ParticipantsTestSupport.h"
#include "participants/UserTreeModel.h"

using namespace ptest;

namespace {

// "name" per visible row; departments as "[caption]", indented by level.
QStringList Rows(CUserTreeModel& m) {
  QStringList out;
  for (const auto& r : m.VisibleRows()) {
    // Top-level rows have level 1 and get no pad; a user two departments deep has level 3 and gets
    // four spaces.
    const QString pad(static_cast<qsizetype>((r.level - 1) * 2), ' ');
    if (r.item->Dept() != nullptr) {
      out << pad + "[" + r.item->Dept()->Caption() + "]";
    } else {
      out << pad + r.item->User()->Name();
    }
  }
  return out;
}

// One table row: the users in the order they are inserted and the names expected from top to
// bottom. The name becomes part of the test's name, so it must be unique.
struct RankCase {
  const char* name;
  // Each entry: name, lead state, speak state.
  std::vector<std::tuple<std::u16string, BYTE, BYTE>> inserts;
  QStringList expected;
};

class PresenterOrder : public ::testing::TestWithParam<RankCase> {};

// The lead state decides before the speak state: lead 2 ranks first, then speak 2 with lead 0,
// then lead 1, then speak 1. A newcomer goes to the front of his own group.
TEST_P(PresenterOrder, RanksPresentersSpeakersQueueApplicants) {
  const RankCase& c = GetParam();
  CUserTreeModel m;
  WORD id = 8;
  for (const auto& [name, lead, speak] : c.inserts) {
    m.InsertUserInOrder(TreeUser(id, name, 1, lead, speak));
    id += 8;
  }
  EXPECT_EQ(Rows(m), c.expected);
}

// The mixed case grows as A; S1 A; P S1 A; P S1 Q A; and S2 then enters ahead of S1 but behind P.
INSTANTIATE_TEST_SUITE_P(
    Table, PresenterOrder,
    ::testing::Values(
        RankCase{"mixed",
                 {{u"A", 0, 1}, {u"S1", 0, 2}, {u"P", 2, 0}, {u"Q", 1, 0}, {u"S2", 0, 2}},
                 {"P", "S2", "S1", "Q", "A"}},
        RankCase{"newcomer_first_in_group", {{u"A1", 0, 1}, {u"A2", 0, 1}, {u"A3", 0, 1}}, {"A3", "A2", "A1"}},
        RankCase{"presenter_queue_before_applicants",
                 {{u"A", 0, 1}, {u"Q", 1, 0}, {u"S", 0, 2}},
                 {"S", "Q", "A"}},
        RankCase{"queued_speaker_ranks_as_queue", {{u"S", 0, 2}, {u"QS", 1, 2}, {u"P", 2, 2}}, {"P", "S", "QS"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UserTreeModel, DepartmentCountsFollowJoinsAndLeavesAtEveryLevel) {
  CUserTreeModel m;
  m.SetMyUserID(8);
  HTREEITEM company = m.AddDepartment(TreeDept(11, "Company"));
  HTREEITEM sales = m.AddSubDepartment(TreeDept(12, "Sales", 11), company);
  // Each insert under Sales also counts in Company above it, so three users here and the own row
  // placed directly in Company give 3 and 4.
  m.InsertUser(TreeUser(16, u"Ann"), sales);
  m.InsertUser(TreeUser(24, u"Bob"), sales);
  m.InsertUser(TreeUser(32, u"Cid"), sales);
  // The own user once at the top (not counted) and once in his department.
  m.InsertUser(TreeUser(8, u"Me"), m.Root());
  m.InsertUser(TreeUser(8, u"Me"), company);
  EXPECT_EQ(Rows(m), (QStringList{"Me", "[Company(4)]", "  Me", "  [Sales(3)]", "    Ann", "    Bob", "    Cid"}));

  m.RemoveUser(24, 2);
  EXPECT_EQ(sales->Dept()->nCount, 2);
  EXPECT_EQ(company->Dept()->nCount, 3);
  // Both own rows go, but only the one in Company was counted: Company drops from 3 to 2 and Sales
  // stays at 2.
  m.RemoveUser(8, 1);
  EXPECT_EQ(Rows(m), (QStringList{"[Company(2)]", "  [Sales(2)]", "    Ann", "    Cid"}));
  EXPECT_EQ(m.GetOwnRecord(), nullptr);

  // Collapsing a department hides its rows, not its count.
  m.Expand(sales, false);
  EXPECT_EQ(Rows(m), (QStringList{"[Company(2)]", "  [Sales(2)]"}));
}

TEST(UserTreeModel, DepartmentAddedAgainReplacesTheOldOneWithEverythingBelow) {
  CUserTreeModel m;
  HTREEITEM first = m.AddDepartment(TreeDept(13, "Ops"));
  m.InsertUser(TreeUser(16, u"Ann"), first);
  m.InsertUser(TreeUser(24, u"Bob"), first);
  // From here on only second stands for key 13; first belonged to the replaced subtree and must
  // not be used.
  HTREEITEM second = m.AddDepartment(TreeDept(13, "Ops"));
  EXPECT_EQ(m.FindDepartmentItem(13), second);
  EXPECT_TRUE(m.ItemsOf(16).empty());
  EXPECT_EQ(m.GetUserItemCount(), 0);
  EXPECT_EQ(Rows(m), QStringList{"[Ops(0)]"});
  // A participant node is refused as a department, a null parent as a place.
  EXPECT_EQ(m.InsertUser(TreeUser(40, u"X"), nullptr), nullptr);
  EXPECT_EQ(m.AddDepartment(nullptr), nullptr);
}

// Ann and the own user each have two rows at different places, so an operation that stopped at the
// first match would fail here.
TEST(UserTreeModel, PerUserOperationsReachEveryItemOfTheUser) {
  CUserTreeModel m;
  m.SetMyUserID(8);
  HTREEITEM top = m.AddDepartment(TreeDept(11, "Top"));
  HTREEITEM mid = m.AddSubDepartment(TreeDept(12, "Mid", 11), top);
  HTREEITEM deep = m.AddSubDepartment(TreeDept(13, "Deep", 12), mid);
  HTREEITEM special = m.AddDepartment(TreeDept(TREE_DEPT_KEY_SPECIAL, "Special"));
  m.InsertUser(TreeUser(8, u"Me"), m.Root());
  m.InsertUser(TreeUser(8, u"Me"), deep);
  m.InsertUser(TreeUser(16, u"Ann"), deep);
  m.InsertUser(TreeUser(16, u"Ann"), special);

  // The own media state reaches the own items at any depth.
  m.SetMyMediaState(0x03, 1, 2, 9);
  ASSERT_EQ(m.ItemsOf(8).size(), 2u);
  for (HTREEITEM it : m.ItemsOf(8)) {
    EXPECT_EQ(it->User()->byVideoMask, 0x03);
    EXPECT_EQ(it->User()->byVideoCount, 2);
    EXPECT_EQ(it->User()->byMedia4, 9);
  }
  struct Op {
    const char* what;
    std::function<void()> apply;
    std::function<bool(const ST_TREE_USER_ITEM&)> check;
  };
  // The lambdas work on m by reference and their effects stay: the IsSpeaker and IsVideoBroadcast
  // checks after the loop need the speaking and broadcast entries. The broadcast entry passes
  // media id 19, which is user 16 and channel 3, hence the mask 1 << 3 = 0x08.
  const Op ops[] = {
      {"leading", [&] { m.SetUserLeading(16, 2); }, [](const auto& u) { return u.byLeadState == 2; }},
      {"speaking", [&] { m.SetUserSpeakState(16, 2); }, [](const auto& u) { return u.bySpeakState == 2; }},
      {"role", [&] { m.SetUserRole(16, 5); }, [](const auto& u) { return u.byRole == 5; }},
      {"broadcast", [&] { m.SetUserVideoBroadcast(16 + 3, TRUE); },
       [](const auto& u) { return u.byBroadcastMask == 0x08; }},
  };
  for (const Op& op : ops) {
    op.apply();
    ASSERT_EQ(m.ItemsOf(16).size(), 2u) << op.what;
    for (HTREEITEM it : m.ItemsOf(16)) EXPECT_TRUE(op.check(*it->User())) << op.what;
  }
  EXPECT_TRUE(m.IsSpeaker(16));
  EXPECT_TRUE(m.IsVideoBroadcast(16 + 3));

  // An update copies the record but keeps the department fields.
  ST_USER_ITEM_DEPT rec = UserRecord(16, u"Anna", 99, 1, 0, 0);
  rec.byChannelMask = 1;
  rec.byChannelCount = 1;
  m.UpdateUser(rec);
  for (HTREEITEM it : m.ItemsOf(16)) {
    EXPECT_EQ(it->User()->Name(), "Anna");
    EXPECT_EQ(it->User()->nDeptID, 0);
    EXPECT_EQ(it->User()->byVideoMask, 1);
  }
  // The special department loses its row with the user and counts again.
  EXPECT_EQ(special->Dept()->nCount, 1);
  // Takes away only the row below Special, whose count goes from 1 to 0. Ann's row in Deep stays,
  // so Deep still counts her and the own user.
  EXPECT_TRUE(m.DeleteUserUnder(special, 16));
  EXPECT_EQ(special->Dept()->nCount, 0);
  EXPECT_EQ(deep->Dept()->nCount, 2);
}

// A media id leads to the user whose id begins its block of eight: 4101 is 4096 + 5 and finds Li,
// 4111 is 4104 + 7 and finds Lisa, 4112 starts a block nobody has. The name lookup wants the whole
// name in the same case.
TEST(UserTreeModel, FindsByMediaIdAndExactName) {
  CUserTreeModel m;
  HTREEITEM d = m.AddDepartment(TreeDept(11, "D"));
  m.InsertUser(TreeUser(4096, u"Li"), d);
  m.InsertUser(TreeUser(4104, u"Lisa"), m.Root());
  struct Case {
    WORD media;
    const char* name;
  } cases[] = {{4096, "Li"}, {4101, "Li"}, {4103, "Li"}, {4104, "Lisa"}, {4111, "Lisa"}, {4112, nullptr}};
  for (const auto& c : cases) {
    ST_TREE_USER_ITEM* u = m.FindUserItem(c.media);
    if (c.name == nullptr) {
      EXPECT_EQ(u, nullptr) << c.media;
    } else {
      ASSERT_NE(u, nullptr) << c.media;
      EXPECT_EQ(u->Name(), c.name);
    }
  }
  EXPECT_NE(m.FindUserByName("Lisa"), nullptr);
  EXPECT_EQ(m.FindUserByName("lisa"), nullptr);
  EXPECT_EQ(m.FindUserByName("Lis"), nullptr);
  EXPECT_EQ(m.FindUserByName(""), nullptr);
}

TEST(UserTreeModel, CollectionsCountBroadcastsSpeakersAndIgnoreIdZero) {
  CUserTreeModel m;
  m.SetBroadcastMask(4096, 0xFF);
  // The expected values fit bits 0 to 6 counting one each and bit 7 counting the argument, 0 by
  // default: 7 + 0 = 7, 7 + 2 = 9, and mask 0x81 gives 1 + 0.
  EXPECT_EQ(m.GetBroadcastVideoCount(), 7);
  EXPECT_EQ(m.GetBroadcastVideoCount(2), 9);
  std::list<WORD> ids;
  // Each set bit yields the user id plus the bit number, and bit 7 is listed although the default
  // count leaves it out.
  m.GetBroadcastMediaIds(&ids);
  EXPECT_EQ(ids, (std::list<WORD>{4096, 4097, 4098, 4099, 4100, 4101, 4102, 4103}));
  m.SetBroadcastMask(4096, 0x81);
  EXPECT_EQ(m.GetBroadcastVideoCount(), 1);
  m.RemoveBroadcastUser(4096);
  EXPECT_EQ(m.GetBroadcastVideoCount(), 0);
  EXPECT_FALSE(m.HasBroadcastEntry(4096));

  m.AddSpeaker(0);
  m.AddAdmin(0);
  m.SetBroadcastMask(0, 1);
  EXPECT_EQ(m.GetSpeakerCount(), 0);
  EXPECT_FALSE(m.IsAdminUser(0));
  EXPECT_FALSE(m.HasBroadcastEntry(0));

  // A push-to-talk request counts for the speaker limit whatever the state.
  auto talker = TreeUser(24, u"T");
  // Has to be set before the std::move below, which leaves talker null.
  talker->abyPrivate[9] = 1;
  m.InsertUser(std::move(talker), m.Root());
  m.SetUserSpeakState(24, 1);
  EXPECT_TRUE(m.IsSpeaker(24));
  m.AddSpeaker(24);
  EXPECT_EQ(m.GetSpeakerCount(), 1);

  EXPECT_EQ(m.RemoveScreenControlUser(24), 0);
  m.AddScreenControlUser(24);
  EXPECT_EQ(m.RemoveScreenControlUser(24), 1);
}

// --- search -----------------------------------------------------------------------

class SearchTest : public ParticipantsTest {
 protected:
  void SetUp() override {
    ParticipantsTest::SetUp();
    tree.SetMyUserID(8);
    // The models are linked both ways: tree puts its hits into results, and results has tree as
    // its source.
    tree.SetSearchResultTree(&results);
    results.SetTreeKind(TREE_KIND_RESULT);
    results.SetSource(&tree);
    // The first three texts switch SearchUsers to a group search; the fourth is the caption that
    // the name search skips at the top level.
    tree.SetSearchTexts("Presenters", "Administrators", "Speakers", "Ungrouped");
    HTREEITEM sales = tree.AddDepartment(TreeDept(11, "Sales"));
    HTREEITEM nested = tree.AddSubDepartment(TreeDept(12, "East", 11), sales);
    tree.InsertUser(TreeUser(8, u"Me", 1), tree.Root());
    tree.InsertUser(TreeUser(8, u"Me", 1), sales);
    tree.InsertUser(TreeUser(16, u"Lisa", 0), sales);
    // Li presents (lead state 2), Oli speaks (speak state 2) and Lisa alone has role 0, so each
    // group search has exactly one hit.
    tree.InsertUser(TreeUser(24, u"Li", 1, 2), nested);
    tree.InsertUser(TreeUser(32, u"Oli", 5, 0, 2), nested);
    tree.InsertUser(TreeUser(40, u"Ungrouped"), tree.Root());
  }
  QStringList Hits() {
    QStringList out;
    for (const auto& r : results.VisibleRows()) out << r.item->User()->Name();
    return out;
  }
  CUserTreeModel tree;
  CUserTreeModel results;
};

// Hits do not follow insertion: Lisa was added before Li and Oli but comes last. The own user has
// two rows and still gives a single hit. The cases share one tree, so each search must replace the
// hits before it; the last one leaves none.
TEST_F(SearchTest, ModesAndHitOrder) {
  struct Case {
    QString text;
    int mode;
    QStringList hits;
  } cases[] = {
      {"li", SEARCH_MODE_NAME, {"Li", "Oli", "Lisa"}},
      {"LI", SEARCH_MODE_NAME, {"Li", "Oli", "Lisa"}},
      {"me", SEARCH_MODE_NAME, {"Me"}},
      {"administrators", SEARCH_MODE_ADMINS, {"Lisa"}},
      {"PRESENTERS", SEARCH_MODE_PRESENTERS, {"Li"}},
      {"Speakers", SEARCH_MODE_SPEAKERS, {"Oli"}},
      // The top-level row with the skipped caption is not searched.
      {"ungr", SEARCH_MODE_NAME, {}},
  };
  for (const auto& c : cases) {
    const BOOL any = tree.SearchUsers(c.text);
    EXPECT_EQ(tree.GetSearchMode(), c.mode) << c.text.toStdString();
    EXPECT_EQ(any != 0, !c.hits.isEmpty()) << c.text.toStdString();
    EXPECT_EQ(Hits(), c.hits) << c.text.toStdString();
  }
}

TEST_F(SearchTest, ParticipantLeavingDuringASearchLeavesNoRow) {
  ASSERT_TRUE(tree.SearchUsers("li"));
  ASSERT_EQ(Hits().size(), 3);
  tree.RemoveUser(24, 2);
  EXPECT_EQ(Hits(), (QStringList{"Oli", "Lisa"}));
  // A department deleted with its members takes their hits along.
  tree.DeleteItemAndData(tree.FindDepartmentItem(11));
  EXPECT_TRUE(Hits().isEmpty());
  EXPECT_TRUE(results.Hits().empty());
  // The own user keeps his hit while one of his rows remains.
  ASSERT_TRUE(tree.SearchUsers("me"));
  EXPECT_EQ(Hits(), QStringList{"Me"});
  tree.DeleteAllItems();
  EXPECT_TRUE(Hits().isEmpty());
}

TEST(TreeRecords, NamesStayWithinTheirFieldAndAreTerminated) {
  ST_USER_ITEM_DEPT r{};
  r.wUserID = 8;
  for (char16_t& c : r.szName) c = u'x';  // no terminator in the 32-unit field
  r.byRole = 7;
  // The copy has to stop at the field's length and add its own terminator, for which the item's
  // name has room beyond the 32 units.
  auto item = MakeTreeUser(r);
  EXPECT_EQ(item->Name().size(), USER_RECORD_NAME_UNITS);
  EXPECT_EQ(item->szName[USER_RECORD_NAME_UNITS], u'\0');

  ST_TREE_DEPT_ITEM d;
  // The 100 units are cut to leave room for the terminator; the caption then appends the count to
  // the cut name without cutting again.
  CopyTreeName(d.szName, QString(100, 'y'));
  EXPECT_EQ(d.Name().size(), TREE_NAME_CAPACITY - 1);
  d.nCount = 12;
  EXPECT_EQ(d.Caption(), QString(TREE_NAME_CAPACITY - 1, 'y') + "(12)");
}

}  // namespace
