// Rules of the document windows as tables: page tool, page edits, zoom steps,
// tool enables, tab strip choices, layouts; and the document manager without
// and with its component.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "Common/AppInfo.h"
#include "Common/ConfigManger.h"
#include "docs/DocRules.h"
#include "docs/XDocManager.h"
#include "platform/core/Profile.h"

using namespace kzdocs;

namespace {

TEST(PageTool, CountTextTurnsAndEdits) {
  EXPECT_EQ(PageState::CountText(999), "/ 999");
  // From four digits on the blank goes, so "/ 999" and "/1000" are both five characters long.
  EXPECT_EQ(PageState::CountText(1000), "/1000");
  EXPECT_EQ(PageState::CountText(1), "/ 1");

  // sent is the page to ask for, or nothing when the turn is ignored. Direction 0 goes back and 1
  // forward; another value such as 7 does nothing even in the middle of the document.
  struct Turn {
    int page, count, dir;
    std::optional<int> sent;
  };
  const Turn turns[] = {
      {1, 5, 0, std::nullopt},  // "<<" on page 1
      {5, 5, 1, std::nullopt},  // ">>" on the last page
      {3, 5, 0, 2},
      {3, 5, 1, 4},
      {3, 5, 7, std::nullopt},
  };
  for (const auto& t : turns) {
    // A fresh state for each row, so that no turn builds on the one before.
    PageState s;
    s.SetPageInfo(t.count, t.page);
    EXPECT_EQ(s.Turn(t.dir), t.sent) << t.page << "/" << t.count << " dir " << t.dir;
  }

  // The page shown and 0 are ignored without touching the field; a number outside 1 to 10 restores
  // the field's text; both ends of the range are valid targets.
  struct Go {
    int n;
    PageState::Edit edit;
  };
  // On page 3 of 10.
  const Go goes[] = {{3, PageState::Edit::Nothing}, {0, PageState::Edit::Nothing},
                     {-1, PageState::Edit::Refill}, {11, PageState::Edit::Refill},
                     {10, PageState::Edit::Go},     {1, PageState::Edit::Go}};
  for (const auto& g : goes) {
    PageState s;
    s.SetPageInfo(10, 3);
    EXPECT_EQ(s.GoTo(g.n), g.edit) << g.n;
  }
  PageState s;
  // A zero means "not told", not "no pages": neither value is taken over, and both change flags
  // stay false.
  EXPECT_EQ(s.SetPageInfo(0, 0), std::make_pair(false, false)) << "zeros leave both";
  EXPECT_EQ(s.SetPageInfo(1000, 2), std::make_pair(true, true));
  EXPECT_EQ(s.countText, "/1000");
}

// The presenter's text is read leniently, so " 12x" means page 12. Two results differ from
// PageState::GoTo: 0 refills the field here, and the page already shown is still a Go.
TEST(PageBar, EditIsCheckedAgainstCountAndRole) {
  struct Case {
    const char* text;
    bool presenter;
    BarEdit result;
    int target;
  };
  // Page 4 of 12.
  const Case cases[] = {
      {"0", true, BarEdit::Refill, 0},   {"-3", true, BarEdit::Refill, 0}, {"13", true, BarEdit::Refill, 0},
      {"abc", true, BarEdit::Refill, 0}, {"7", false, BarEdit::Refill, 0}, {"7", true, BarEdit::Go, 7},
      {" 12x", true, BarEdit::Go, 12},   {"4", true, BarEdit::Go, 4},
  };
  for (const auto& c : cases) {
    int target = 0;
    EXPECT_EQ(CheckBarEdit(c.text, 4, 12, c.presenter, &target), c.result) << c.text;
    // The target has a meaning for Go alone; the 0 in the Refill rows is a filler and is not
    // compared.
    if (c.result == BarEdit::Go) {
      EXPECT_EQ(target, c.target) << c.text;
    }
  }
}

// Level 0 is best fit, where the real percentage picks the neighbours: at 60 % in gives level 3
// (75 %) and out gives level 2. On a fixed level the percentage is ignored, as the row with 999
// shows.
TEST(ToolColumn, ZoomStepsFromBestFitAndBetweenLevels) {
  struct Case {
    int level, percent, in, out;
  };
  // The ends hold: 20 % in best fit gives level 1 both ways, 200 % gives level 6 both ways, and
  // level 6 stays on zooming in. An unknown percentage of 0 gives level 4 both ways.
  const Case cases[] = {
      {0, 100, 5, 3},  // best fit at 100 %: in 125 %, out 75 %
      {0, 0, 4, 4},   {0, 20, 1, 1},  {0, 25, 2, 1},  {0, 60, 3, 2},
      {0, 130, 6, 5}, {0, 200, 6, 6}, {1, 999, 2, 1},  // at 25 % zoom out stays
      {6, 0, 6, 5},   {3, 0, 4, 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ZoomInLevel(c.level, c.percent), c.in) << c.level << " " << c.percent;
    EXPECT_EQ(ZoomOutLevel(c.level, c.percent), c.out) << c.level << " " << c.percent;
  }
  // Best fit is shown as a word, since its percentage depends on the window; the fixed levels show
  // their number.
  EXPECT_EQ(ZoomText(0), QString::fromUtf8("最佳"));
  EXPECT_EQ(ZoomText(5), "125%");
}

// Drawing needs the wish, the presenter role and at least one document, and does not depend on
// following. The view tools need a document and a user who does not follow, whatever his role.
TEST(ToolColumn, EnablesByRoleDocumentsAndFollowing) {
  struct Case {
    bool wish, presenter;
    int docs;
    bool follows;
    bool drawing, view;
  };
  const Case cases[] = {
      {true, true, 1, false, true, true},   {true, true, 0, false, false, false},  // no document
      {true, false, 1, false, false, true},  // listener, not following: zoom and drag only
      {true, false, 1, true, false, false}, {false, true, 2, false, false, true},
      {true, true, 3, true, true, false},
  };
  for (const auto& c : cases) {
    const ToolEnables e = ToolEnableRule(c.wish, c.presenter, c.docs, c.follows);
    EXPECT_EQ(e.drawing, c.drawing) << c.wish << c.presenter << c.docs << c.follows;
    EXPECT_EQ(e.view, c.view) << c.wish << c.presenter << c.docs << c.follows;
  }
}

// Id 1 is the media view. Mode 8 activates just that one, mode 4 just the others, mode 2 both
// kinds. Mode 3 activates nothing here although it contains the bit of 2: modes are whole values,
// not flags.
TEST(Tabs, WinModeDecidesActivation) {
  struct Case {
    int mode;
    DWORD id;
    bool active;
  };
  const Case cases[] = {{8, 1, true}, {8, 5, false}, {4, 1, false}, {4, 5, true},
                        {2, 1, true}, {2, 5, true},  {0, 5, false}, {3, 1, false}};
  for (const auto& c : cases) EXPECT_EQ(TabMayActivate(c.mode, c.id), c.active) << c.mode << " " << c.id;
}

// A participant who does not follow the presenter keeps his document's tab
// marked when the presenter opens another; the first view is marked still.
TEST(Tabs, NonFollowerKeepsTheTabOfTheDocumentHeLooksAt) {
  struct Case {
    const char* what;
    bool keepShown;
    DWORD activeAfterSecond;
  };
  for (const Case& c : {Case{"follower", false, 6}, Case{"non-follower", true, 5}}) {
    TabModel m(4);
    bool active = false;
    // Nothing is marked yet, so the first view becomes active even with keepShown set.
    EXPECT_EQ(m.AddItem("pdf", 5, 4, true, &active, c.keepShown), TabModel::Add::Added) << c.what;
    EXPECT_TRUE(active) << c.what;
    EXPECT_EQ(m.AddItem("whiteboard", 6, 4, true, &active, c.keepShown), TabModel::Add::Added) << c.what;
    EXPECT_EQ(m.Active(), c.activeAfterSecond) << c.what;
    EXPECT_EQ(active, c.activeAfterSecond == 6) << c.what;
    // A view announced twice gets no second tab, and the mark stays where the first announcement
    // left it.
    EXPECT_EQ(m.AddItem("whiteboard", 6, 4, true, &active, c.keepShown), TabModel::Add::Exists) << c.what;
    EXPECT_EQ(m.Active(), c.activeAfterSecond) << c.what << ": the same view again";
  }
  // The media view marked is no document shown: a new document is marked.
  TabModel m(4);
  bool active = false;
  // Mode 8 is what lets the media view be marked at all; it sets up the case where keepShown has
  // no document to protect.
  m.AddItem("media", 1, 8, true, &active, true);
  ASSERT_EQ(m.Active(), 1u);
  m.AddItem("pdf", 5, 4, true, &active, true);
  EXPECT_EQ(m.Active(), 5u);
}

TEST(Tabs, PoolAddRemoveAndNextActive) {
  // The argument is the number of tabs the pool holds; the media view takes one of the places.
  TabModel m(4);
  bool active = false;
  EXPECT_EQ(m.AddItem("a", 5, 4, true, &active), TabModel::Add::Added);
  EXPECT_TRUE(active);
  EXPECT_EQ(m.AddItem("b", 6, 4, true, &active), TabModel::Add::Added);
  EXPECT_EQ(m.AddItem("media", 1, 4, true, &active), TabModel::Add::Added);
  EXPECT_FALSE(active) << "mode 4 never activates the media view";
  EXPECT_EQ(m.VisibleIds(), (std::vector<DWORD>{1, 5, 6})) << "the media view goes in front";
  // Mode 0 adds a tab without activating it. This is the fourth tab, so the pool is full from here
  // on.
  EXPECT_EQ(m.AddItem("c", 7, 0, true, &active), TabModel::Add::Added);
  EXPECT_FALSE(active);
  EXPECT_EQ(m.AddItem("d", 8, 4, true, &active), TabModel::Add::Full);
  // An id already present is reported as Exists even though the pool is full.
  EXPECT_EQ(m.AddItem("b", 6, 4, true, &active), TabModel::Add::Exists);
  EXPECT_EQ(m.Active(), 6u) << "an existing tab may become active";
  EXPECT_EQ(m.AddItem("b", 6, 4, false, &active), TabModel::Add::Exists);

  // Presenter: the right neighbour, else the left one, else 0.
  bool changed = false;
  // The strip now reads 1, 5, 6, 7. Removing 6 marks 7 on its right; removing 7, which has no
  // right neighbour, marks 5 on its left.
  m.SetActive(6);
  EXPECT_TRUE(m.RemoveItem(6, false, true, 0, &changed));
  EXPECT_EQ(m.Active(), 7u);
  EXPECT_TRUE(m.RemoveItem(7, false, true, 0, &changed));
  EXPECT_EQ(m.Active(), 5u);
  EXPECT_FALSE(m.RemoveItem(7, false, true, 0, &changed)) << "absent";
  // A non-presenter takes the component's active view.
  EXPECT_EQ(m.AddItem("e", 9, 4, true, &active), TabModel::Add::Added);
  // The third argument says the user is no presenter, so the fourth, the view his component shows,
  // becomes the marked tab.
  EXPECT_TRUE(m.RemoveItem(9, false, false, 5, &changed));
  EXPECT_EQ(m.Active(), 5u);
  // Keeping the active view.
  m.SetActive(5);
  EXPECT_EQ(m.AddItem("f", 10, 0, true, &active), TabModel::Add::Added);
  // With the second argument true the removal reports no change of the active view, even though
  // the tab removed was the active one.
  EXPECT_TRUE(m.RemoveItem(5, true, true, 0, &changed));
  EXPECT_FALSE(changed);
  // Reset drops the document tabs and leaves the media view alone in the strip.
  m.Reset("Media");
  EXPECT_EQ(m.VisibleIds(), (std::vector<DWORD>{1}));
  TabModel only(2);
  only.AddItem("x", 3, 4, true, &active);
  EXPECT_TRUE(only.RemoveItem(3, false, true, 0, &changed));
  EXPECT_EQ(only.Active(), 0u) << "removing the only tab leaves 0 active";
}

TEST(Tabs, TabsThatDoNotFitOverflow) {
  TabModel m(8);
  bool active = false;
  // Six tabs with ids from 2 to 7, within the pool of eight; what does not fit below is a matter
  // of width, not of the pool.
  for (DWORD id = 2; id < 8; ++id) m.AddItem(QString::number(id), id, 4, true, &active);
  struct Case {
    int width;
    std::size_t shown;
  };
  // Tabs of 120 are placed while x + 120 < W - 31.
  const Case cases[] = {{1000, 6}, {752, 6}, {751, 5}, {400, 3}, {150, 0}};
  for (const auto& c : cases) {
    const auto l = m.Arrange(c.width, 32, 1.0);
    EXPECT_EQ(l.tabs.size(), c.shown) << c.width;
    EXPECT_EQ(l.overflow.size(), 6 - c.shown) << c.width;
    EXPECT_EQ(l.more.isEmpty(), c.shown == 6) << c.width;
    if (!l.tabs.empty()) {
      EXPECT_EQ(l.tabs[0].second, QRect(0, 2, 120, 30));
    }
    if (!l.more.isEmpty()) {
      // The button stands 10 pixels behind the last tab placed and 1 pixel above the strip's lower
      // edge. At width 400 three tabs fit, so it starts at x = 370, y = 10.
      EXPECT_EQ(l.more, QRect(int(c.shown) * 120 + 10, 32 - 21 - 1, 21, 21));
    }
  }
}

TEST(DocWindow, LayoutOfPageBarViewAndTools) {
  // The tool column keeps 47 pixels at the left, so the page bar is 800 - 47 = 753 wide, and the
  // view starts below its 37 pixels.
  DocLayout l = LayoutDoc(800, 600, 1.0, false);
  EXPECT_EQ(l.pageBar, QRect(47, 0, 753, 37));
  EXPECT_EQ(l.view.left, 47);
  EXPECT_EQ(l.view.top, 37);
  EXPECT_EQ(l.view.right, 800);
  l = LayoutDoc(800, 600, 1.0, true);
  EXPECT_EQ(l.pageBar, QRect(0, 0, 0, 0));
  EXPECT_EQ(l.view.left, 1) << "the view starts 1 pixel from the left in full screen";

  // The rectangle does not start at 0, so a position that forgot the window's origin would show:
  // the column belongs at 100 + 1 and 50 + 21.
  const QRect R(100, 50, 800, 600);
  ToolPlaces t = PlaceTools(R, 800, 600, 1.0, false, true, false, 0);
  EXPECT_TRUE(t.columnShown);
  EXPECT_EQ(t.columnMode, 0);
  EXPECT_EQ(t.column.left(), 101);
  EXPECT_EQ(t.column.top(), 71);
  EXPECT_FALSE(t.frameShown);
  t = PlaceTools(R, 800, 600, 1.0, true, true, false, 0);
  EXPECT_FALSE(t.columnShown) << "full screen: the column only for the presenter";
  EXPECT_TRUE(t.frameShown);
  // Centred with integer division: 100 + 665 / 2 = 432. QRect::bottom() is top + height - 1, here
  // 649, so the frame's top is at 589.
  EXPECT_EQ(t.frame, QRect(100 + (800 - 135) / 2, R.bottom() - 60, 135, 30));
  t = PlaceTools(R, 800, 600, 1.0, true, true, true, 0);
  EXPECT_TRUE(t.columnShown);
  EXPECT_EQ(t.columnMode, 1);
  EXPECT_EQ(t.column.height(), 417);
  // A window 8 pixels wide has no room for the column: it is placed far off to the left and also
  // reported as not shown.
  t = PlaceTools(R, 8, 600, 1.0, false, true, true, 0);
  EXPECT_EQ(t.column.left(), -1600);
  EXPECT_FALSE(t.columnShown);
}

// A component that records what the manager forwards.
class FakeShare : public IJVDocShare, public IJVDocView, public IJVDocFileList {
 public:
  // 77 is an arbitrary result that shows the manager hands the component's return value through
  // unchanged.
  int Login(const ST_DOC_LOGIN* l) override {
    account = l->nAccountID;
    room = l->nConfID;
    host = QString::fromUtf16(l->pszAddrA);
    return 77;
  }
  void Logout() override {}
  void SetLanguage(int) override {}
  void SetDataHandler(IJVDataHandleMsg*) override {}
  // One object plays all three interfaces, so what the manager sends to the view or the file list
  // is recorded here as well.
  IJVDocView* GetDocView() override { return this; }
  IJVDocFileList* GetFileList() override { return this; }
  int IsConverting() override { return 1; }
  int IsUploading() override { return 1; }
  int IsBusy() override { return 1; }
  void CancelUpload() override {}
  // The fixed answers here and for the zoom differ from the manager's own without a component (-1
  // and 0), so a forwarded call can be told from a default.
  int GetConvertState() override { return 2; }
  void SetFollowLead(int f, bool leader) override {
    follow = f;
    lead = leader;
  }
  void MoveView(const RECT*) override {}
  void SetOperable(int) override {}
  void Reset() override {}
  void SetLeader(int) override {}
  void ToolCmd(WORD c, WORD a, WORD b) override { cmds.push_back({c, a, b}); }
  int GetZoomPercent() override { return 75; }
  void SetHandler(IFileListHandle*) override {}
  int UploadLocalConvert(const QString&, const BYTE*, int) override { return 0; }
  int Upload(const BYTE*, const QString&, int, int, int) override { return 0; }
  int Rename(const BYTE*, const QString&) override { return 0; }
  int Delete(const BYTE*) override { return 0; }
  int Move(const BYTE*, const BYTE*) override { return 0; }
  int NewFolder(const BYTE*, const QString&) override { return 0; }
  int Open(const ST_DOC_OPEN_INFO*, int) override { return 0; }
  int FetchPage(const BYTE*, int) override { return 0; }
  int GetWhiteboardCount() override { return 0; }
  void ReloadList() override { ++reloads; }
  int NewWhiteboard() override { return 0; }
  void CloseView(DWORD) override {}
  void SetActiveView(DWORD) override {}
  DWORD GetActiveView() override { return 0; }
  DWORD GetViewOfDoc(const BYTE*) override { return 0; }
  bool HasOffice() override { return false; }
  // Three different values, so that a mix-up of the three outputs would show.
  void GetConvertCaps(BYTE* w, BYTE* e, BYTE* p) override {
    *w = 1;
    *e = 0;
    *p = 3;
  }
  // follow starts at -1, which neither setting produces, so 0 proves that the manager really
  // passed on "not following".
  int account = 0, room = 0, follow = -1, reloads = 0;
  bool lead = false;
  QString host;
  std::vector<std::array<WORD, 3>> cmds;
};

class DocManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before Init, so the configuration already starts with the temporary folder. Each test
    // has its own fixture object and thus an empty folder, which the "missing key" case needs.
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path()));
    g_ConfigManger.Init(QStringLiteral(KZ_BINARY_DIR "/bin"));
  }
  void WriteFollow(int v) {
    kz::profile::WriteInt(XDocManager::ClientIni(), "WBFileControl", "DocFollowLead", v);
  }
  QTemporaryDir home;
};

TEST_F(DocManagerTest, WithoutTheComponentEveryOperationIsANoOp) {
  // The factory returns null, which is how the manager learns that there is no component.
  XDocManager m(nullptr, [](QWidget*, int) -> IJVDocShare* { return nullptr; });
  WriteFollow(1);
  EXPECT_EQ(m.Login("127.0.0.1", 1, 2, 3, 0, "", 0), 0);
  EXPECT_TRUE(m.GetFollowLead()) << "stays 1 without the component";
  EXPECT_EQ(m.GetConvertState(), -1);
  EXPECT_EQ(m.GetZoomPercent(), 0);
  EXPECT_EQ(m.IsBusy() + m.IsConverting() + m.IsUploading(), 0);
  // 7 is a value the fake component does not report, so an overwrite would be noticed. The
  // variable is global and keeps its value after this test.
  g_bConvertWord = 7;
  m.GetConvertCaps();
  EXPECT_EQ(g_bConvertWord, 7) << "caps left unchanged";
  // These two have no result to compare; the test asks that they return without a component behind
  // them.
  m.SendToolCmd(7, 1, 0);
  m.ResetView();
}

TEST_F(DocManagerTest, LoginReadsTheFollowSettingAndThePresenterFollowsNobody) {
  FakeShare share;
  // The manager gets the address of a local. The fake is declared first and so outlives the
  // manager.
  XDocManager m(nullptr, [&](QWidget*, int) -> IJVDocShare* { return &share; });
  // A missing key means not following.
  EXPECT_EQ(m.Login("127.0.0.1", 9000, 100, 501, 0, "", 0), 77);
  EXPECT_EQ(share.follow, 0);
  EXPECT_EQ(share.account, 501);
  EXPECT_EQ(share.room, 100);
  EXPECT_EQ(share.host, "127.0.0.1");
  // The setting is read at each login: the first one saw no key and passed 0, the next passes the
  // 1 written here.
  WriteFollow(1);
  m.Login("127.0.0.1", 9000, 100, 501, 0, "", 0);
  EXPECT_EQ(share.follow, 1);
  EXPECT_EQ(m.IsFollowLead(), 1);
  // The leader flag wins over the follow flag: both are true here, and the stored setting is still
  // 1.
  m.SetFollowLead(true, true);
  EXPECT_TRUE(share.lead);
  EXPECT_EQ(m.IsFollowLead(), 0) << "the presenter follows nobody";
  EXPECT_EQ(m.GetConvertState(), 2);
  EXPECT_EQ(m.GetZoomPercent(), 75);
  m.SendToolCmd(6, 5, 0);
  // Fatal on failure, because the next line reads the first element.
  ASSERT_EQ(share.cmds.size(), 1u);
  EXPECT_EQ(share.cmds[0], (std::array<WORD, 3>{6, 5, 0}));
  m.GetConvertCaps();
  EXPECT_EQ(g_bConvertWord, 1);
  EXPECT_EQ(g_bConvertExcel, 0);
  EXPECT_EQ(g_nConvertPpt, 3);
  // One reload in total also shows that neither of the two logins above asked for the list itself.
  m.RefreshFileList();
  EXPECT_EQ(share.reloads, 1);
}

}  // namespace
