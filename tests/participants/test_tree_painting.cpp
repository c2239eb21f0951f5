// What a participant row shows: the picture per column and state, the hover
// zones, and the painted tree (only the visible rows, hover, clicks, touch).
#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QScrollBar>

#include "ParticipantsTestSupport.h"
#include "participants/MyTreeCtrl.h"
#include "participants/TreePaintRules.h"

using namespace ptest;
using namespace kz::participants;

namespace {

// A participant with the fields that the speak column depends on. The voice group is the first
// four bytes of abyPrivate, copied with memcpy because a byte array need not be aligned for a
// DWORD; byte 9 is the push-to-talk flag.
ST_TREE_USER_ITEM User(BYTE lead, BYTE speak, BYTE audio = 1, DWORD group = 0, BYTE ptt = 0) {
  ST_TREE_USER_ITEM u;
  u.wUserID = 16;
  u.byLeadState = lead;
  u.bySpeakState = speak;
  u.byAudio = audio;
  std::memcpy(u.abyPrivate, &group, sizeof(group));
  u.abyPrivate[9] = ptt;
  return u;
}

// Reports every picture as loaded, so the tables test the rules alone and not the handling of
// missing pictures.
const ImageLoaded kAll = [](UINT) { return true; };

// A panel width of 0 stands for a default: at scale 1 it gives 281, 20 more than a panel of 300.
// The columns are measured from the right end of the row, at 83, 54 and 27 times the scale: 422 -
// 124.5 = 297.5, 261 - 54 = 207 and 261 - 27 = 234.
TEST(TreePaintRules, RowWidthAndColumnsFollowTheScale) {
  EXPECT_EQ(TreeRowWidth(0, 1.5), 422);
  EXPECT_DOUBLE_EQ(PresenterColumnX(422, 1.5), 297.5);
  EXPECT_EQ(TreeRowWidth(0, 1.0), 281);
  EXPECT_EQ(TreeRowWidth(300, 1.0), 261);
  EXPECT_DOUBLE_EQ(SpeakColumnX(261, 1.0), 207);
  EXPECT_DOUBLE_EQ(VideoColumnX(261, 1.0), 234);
}

TEST(TreePaintRules, PresenterColumn) {
  struct Case {
    BYTE lead;
    int hover;
    bool chair;
    UINT image;
  } cases[] = {
      {2, HOVER_ROW, false, IDP_TREE_PRESENTER},        {2, HOVER_PRESENTER, true, IDP_TREE_PRESENTER_HOVER},
      {1, HOVER_NONE, false, IDP_TREE_QUEUE},           {1, HOVER_PRESENTER, true, IDP_TREE_QUEUE_HOVER},
      {0, HOVER_PRESENTER, true, IDP_TREE_MAY_PRESENT_HOVER}, {0, HOVER_ROW, true, IDP_TREE_MAY_PRESENT},
      {0, HOVER_ROW, false, 0},                         {0, HOVER_NONE, true, 0},
  };
  // A presenter or a queued participant keeps the picture without any hover. With lead state 0
  // there is one only while a chair has the mouse on the row; 0 means that nothing is drawn.
  for (const auto& c : cases) {
    EXPECT_EQ(PresenterIcon(c.lead, c.hover, c.chair), c.image) << int(c.lead) << " " << c.hover << " " << c.chair;
  }
}

TEST(TreePaintRules, SpeakColumn) {
  struct Case {
    const char* what;
    ST_TREE_USER_ITEM user;
    DWORD ownGroup;
    bool admin;
    bool chair;
    int hover;
    UINT image;
  } cases[] = {
      {"speaking", User(0, 2), 0, false, false, HOVER_NONE, IDP_TREE_SPEAKING},
      {"speaking hovered", User(0, 2), 0, false, true, HOVER_SPEAK, IDP_TREE_SPEAKING_HOVER},
      {"push-to-talk", User(0, 0, 1, 0, 1), 0, false, false, HOVER_NONE, IDP_TREE_TALK},
      {"applying", User(0, 1), 0, false, false, HOVER_NONE, IDP_TREE_APPLYING},
      {"applying hovered", User(0, 1), 0, true, true, HOVER_SPEAK, IDP_TREE_APPLYING_HOVER},
      {"silent, row hovered by chair", User(0, 0), 0, false, true, HOVER_ROW, IDP_TREE_MAY_SPEAK},
      {"silent, row hovered by member", User(0, 0), 0, false, false, HOVER_ROW, 0},
      {"silent, icon hovered", User(0, 0), 0, false, true, HOVER_SPEAK, IDP_TREE_MAY_SPEAK_HOVER},
      {"same voice group", User(0, 2, 1, 7), 7, false, false, HOVER_NONE, IDP_TREE_GROUP},
      {"other group, member", User(0, 2, 1, 7), 0, false, false, HOVER_NONE, 0},
      {"other group, admin", User(0, 2, 1, 7), 0, true, true, HOVER_SPEAK, IDP_TREE_GROUP_HOVER},
      {"no audio", User(0, 2, 0), 0, true, true, HOVER_NONE, 0},
  };
  // The voice group outweighs the speaking state: someone speaking in group 7 shows the group
  // picture to its members and to an administrator, but nothing to a member outside it. Without
  // audio the column is empty even for an administrator.
  for (const auto& c : cases) {
    EXPECT_EQ(SpeakIcon(c.user, c.ownGroup, c.admin, c.chair, c.hover, kAll), c.image) << c.what;
  }
  // A missing picture draws nothing; a group member without his picture
  // falls back to the last rule.
  const ImageLoaded noGroup = [](UINT id) { return id != IDP_TREE_GROUP; };
  EXPECT_EQ(SpeakIcon(User(0, 2, 1, 7), 7, false, true, HOVER_ROW, noGroup), IDP_TREE_MAY_SPEAK);
  const ImageLoaded noSpeaking = [](UINT id) { return id != IDP_TREE_SPEAKING; };
  // There is no fallback here: a speaking participant without the picture leaves the column empty,
  // even for a chair hovering the row.
  EXPECT_EQ(SpeakIcon(User(0, 2), 0, false, true, HOVER_ROW, noSpeaking), 0u);
}

TEST(TreePaintRules, VideoColumn) {
  struct Case {
    BYTE count, mask, broadcast;
    int hover;
    UINT image;
  } cases[] = {
      {1, 1, 0, HOVER_NONE, IDP_TREE_VIDEO},
      {1, 1, 0, HOVER_VIDEO, IDP_TREE_VIDEO_HOVER},
      {1, 1, 1, HOVER_NONE, IDP_TREE_VIDEO_BROADCAST},
      {1, 1, 1, HOVER_VIDEO, IDP_TREE_VIDEO_BROADCAST_HOVER},
      {2, 3, 0, HOVER_VIDEO, IDP_TREE_CAMERAS},
      {2, 3, 2, HOVER_NONE, IDP_TREE_CAMERAS_BROADCAST},
      {2, 3, 2, HOVER_VIDEO, IDP_TREE_CAMERAS_BROADCAST},
      // A broadcast bit beyond the camera count does not count.
      {1, 1, 0x80, HOVER_NONE, IDP_TREE_VIDEO},
      {0, 1, 1, HOVER_NONE, 0},
      {1, 0, 1, HOVER_NONE, 0},
  };
  // A picture needs both a camera count and a mask bit. Only as many low broadcast bits count as
  // there are cameras: with one camera 0x80 & 1 is 0 and the plain picture is drawn, with two
  // cameras 2 & 3 is 2. Several cameras on broadcast look the same with and without hover.
  for (const auto& c : cases) {
    ST_TREE_USER_ITEM u;
    u.byVideoCount = c.count;
    u.byVideoMask = c.mask;
    u.byBroadcastMask = c.broadcast;
    EXPECT_EQ(VideoIcon(u, c.hover, kAll), c.image) << int(c.count) << "/" << int(c.broadcast) << "/" << c.hover;
  }
  ST_TREE_USER_ITEM u;
  u.byVideoCount = 1;
  u.byVideoMask = 1;
  EXPECT_EQ(VideoIcon(u, HOVER_NONE, [](UINT id) { return id != IDP_TREE_VIDEO; }), 0u);
}

TEST(TreePaintRules, HoverZones) {
  // At this width the columns start at 178, 207 and 234. X 203 falls into the gap before the speak
  // column and counts as plain row. The video zone ends at 256, and what lies right of it is
  // ignored for members too.
  const int W = 261;  // panel 300 at scale 1
  struct Case {
    double x;
    bool chair;
    int part;
  } cases[] = {
      {10, true, HOVER_ROW},         {180, true, HOVER_PRESENTER}, {203, true, HOVER_ROW},
      {210, true, HOVER_SPEAK},      {240, true, HOVER_VIDEO},     {256, true, HOVER_VIDEO},
      {256.5, true, HOVER_IGNORED},  {180, false, HOVER_ROW},      {240, false, HOVER_ROW},
      {258, false, HOVER_IGNORED},
  };
  for (const auto& c : cases) EXPECT_EQ(HoverPartAt(c.x, W, 1.0, c.chair), c.part) << c.x << " " << c.chair;
}

// --- the painted tree ------------------------------------------------------------------

class TreeWidget : public ParticipantsTest {
 protected:
  void SetUp() override {
    ParticipantsTest::SetUp();
    tree.resize(300, 36 * 10);
    tree.SetItemHeight(36);
    tree.SetPanelWidth(300);
    tree.show();
    ProcessPosted();
  }
  CMyTreeCtrl tree;
};

TEST_F(TreeWidget, PaintsOnlyVisibleRowsAndScrollsByRows) {
  CUserTreeModel& m = tree.Model();
  for (int i = 0; i < 1000; ++i) {
    const std::u16string name = u"P" + QString::number(i).toStdU16String();
    m.InsertUser(TreeUser(static_cast<WORD>(8 * (i + 1)), name), m.Root());
  }
  ProcessPosted();
  // The scroll bar counts rows, not pixels, so its end is 1000 less one page. Y 40 is in the
  // second row shown, 40 / 36 = 1, and after scrolling to 500 that is row 501.
  const int page = tree.viewport()->height() / 36;
  EXPECT_EQ(tree.verticalScrollBar()->maximum(), 1000 - page);
  EXPECT_EQ(tree.RowAt(QPoint(10, 40)), 1);
  tree.verticalScrollBar()->setValue(500);
  EXPECT_EQ(tree.RowAt(QPoint(10, 40)), 501);
  EXPECT_EQ(tree.ItemAtRow(501)->User()->Name(), "P501");
  const QImage img = tree.Render();
  ASSERT_FALSE(img.isNull());
  // Text was drawn in the first row (something darker than the background).
  bool ink = false;
  for (int x = 28; x < 120 && !ink; ++x)
    for (int y = 8; y < 28 && !ink; ++y) ink = qGray(img.pixel(x, y)) < 150;
  EXPECT_TRUE(ink);
}

TEST_F(TreeWidget, HoverFollowsTheMouseAndAMemberSeesNoZones) {
  CUserTreeModel& m = tree.Model();
  m.InsertUser(TreeUser(8, u"A"), m.Root());
  m.InsertUser(TreeUser(16, u"B"), m.Root());
  ProcessPosted();
  // For a chair x 180 would be the presenter zone, which starts at 178.
  MouseMove(tree.viewport(), QPoint(180, 40));
  EXPECT_EQ(tree.GetHoverRow(), 1);
  EXPECT_EQ(tree.GetHoverPart(), HOVER_ROW);  // no controller: not presenter nor administrator
  // Right of the video column nothing changes.
  MouseMove(tree.viewport(), QPoint(259, 5));
  // At x 259 the move is ignored as a whole, so row 1 stays hovered although y 5 lies in row 0. Y
  // 300 below is past both rows, which end at 72, and clears the hover.
  EXPECT_EQ(tree.GetHoverRow(), 1);
  MouseMove(tree.viewport(), QPoint(20, 300));
  EXPECT_EQ(tree.GetHoverRow(), -1);
}

TEST_F(TreeWidget, ClickOpensAndClosesADepartmentAndRowsFollow) {
  CUserTreeModel& m = tree.Model();
  HTREEITEM d = m.AddDepartment(TreeDept(11, "Sales"));
  m.InsertUser(TreeUser(16, u"Ann"), d);
  m.InsertUser(TreeUser(24, u"Bob"), d);
  ProcessPosted();
  ASSERT_EQ(m.VisibleRows().size(), 3u);
  // Both clicks hit row 0, the department. Its users leave the visible rows but stay in the model,
  // so the second click brings them back.
  Click(tree.viewport(), QPoint(40, 10));
  EXPECT_FALSE(d->expanded);
  EXPECT_EQ(m.VisibleRows().size(), 1u);
  Click(tree.viewport(), QPoint(40, 10));
  EXPECT_EQ(m.VisibleRows().size(), 3u);
}

// A short touch is a click, a long one a right click; a mouse press during
// a touch does nothing.
class TouchTree : public CMyTreeCtrl {
 public:
  int clicks = 0;
  int rclicks = 0;
  void Down() { OnTouchDown(); }
  void Up(QPoint pt) { OnTouchUp(pt); }
  void Press() {
    QMouseEvent e(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton, {});
    mousePressEvent(&e);
  }
  // Moves the start of the touch into the past, so that a long press needs no waiting. The
  // unsigned subtraction may wrap without harm to a later unsigned difference.
  void Age(DWORD ms) { m_dwTouchDown -= ms; }

 protected:
  void OnClick(QPoint) override { ++clicks; }
  void OnRClick(QPoint) override { ++rclicks; }
};

// The click of a touch is posted and needs ProcessPosted(), whereas a mouse press clicks at once.
// The press after Down() must not count, or one tap would give two clicks; after Up() the mouse
// works again.
TEST_F(TreeWidget, TouchBecomesClickOrRightClick) {
  TouchTree t;
  t.Down();
  t.Press();
  EXPECT_EQ(t.clicks, 0);
  t.Up(QPoint(5, 5));
  ProcessPosted();  // the tap is posted
  EXPECT_EQ(t.clicks, 1);
  t.Down();
  t.Age(1200);
  t.Up(QPoint(5, 5));
  ProcessPosted();
  EXPECT_EQ(t.rclicks, 1);
  EXPECT_EQ(t.clicks, 1);
  t.Press();
  EXPECT_EQ(t.clicks, 2);
}

}  // namespace
