// Renders the participant panel with a large room (an administrator's view,
// a hovered row, search results), the role filter pop-up and the user
// selection tree into contact_sheet_participants.png in the build folder.
#include <gtest/gtest.h>

#include <QPainter>
#include <QScrollBar>

#include "FeedSupport.h"
#include "ParticipantsTestSupport.h"
#include "conference/FakeCs.h"
#include "participants/DlgFindCase.h"
#include "participants/SelectUserTree.h"

using namespace ptest;

namespace {

constexpr int kRoomSize = 400;

// Puts a panel and an XMainFrame on fakes of the conference, media, video and cycle interfaces.
// SetUp fills the room and wires the frame; Enter() must follow, because only it adds the
// departments, logs in and starts the work.
class ContactSheet : public ParticipantsTest {
 protected:
  void SetUp() override {
    ParticipantsTest::SetUp();
    g_AppInfo.szProtocolVersion[0] = 0;  // the in-process library reports no newer version
    cs.roomInfo.nRoomID = 1234;
    cs.roomInfo.wMyUserID = 8;
    cs.roomInfo.byMyRole = 0;  // administrator: hover icons show
    cs.config.wMaxSpeakers = 8;
    ST_USER_ITEM_DEPT& me = cs.userManager.Add(8, u"王小明", 0);
    me.nDeptID = 1;
    me.byAudioState = 1;
    me.byChannelMask = 1;
    me.byChannelCount = 1;
    const char16_t* surnames[] = {u"李", u"张", u"刘", u"陈", u"杨", u"赵", u"黄", u"周"};
    const char16_t* given[] = {u"伟", u"芳", u"娜", u"敏", u"静", u"磊", u"洋", u"艳", u"勇", u"军"};
    for (int i = 1; i < kRoomSize; ++i) {
      // Ids step by eight, from 16 for i = 1 to 3200 for i = 399, because a user's video channels
      // take the ids that follow his own; 8 is already the own user.
      const WORD id = static_cast<WORD>(8 * (i + 1));
      std::u16string name = std::u16string(surnames[i % 8]) + given[(i / 8) % 10];
      if (i % 3 == 0) name += u" " + QString::number(i).toStdU16String();
      ST_USER_ITEM_DEPT& u = cs.userManager.Add(id, name, i % 37 == 0 ? 0 : 1, i == 5 ? 2 : (i == 9 ? 1 : 0));
      // Gives 1 to 4, the same keys Enter() gives its four departments before it adds
      // TREE_DEPT_KEY_OFFSET.
      u.nDeptID = 1 + i % 4;
      u.byAudioState = i % 5 != 4;
      u.bySpeakState = (i == 2 || i == 7) ? 2 : (i % 11 == 1 ? 1 : 0);
      // Mask and count use the same conditions so that the count equals the number of set bits: i
      // = 6 gets 0 and 0, i = 13 gets 3 and 2.
      u.byChannelMask = i % 6 == 0 ? 0 : (i % 10 == 3 ? 3 : 1);
      u.byChannelCount = i % 6 == 0 ? 0 : (i % 10 == 3 ? 2 : 1);
      u.byBroadcastMask = (i == 5 || i == 13) ? 1 : 0;
      if (i == 4) u.privateData.byTalking = 1;
      if (i == 12) u.privateData.dwGroupID = 3;
    }
    frame = std::make_unique<XMainFrame>(&cs);
    wnd.Attach(frame.get());
    frame->SetMainWindow(&wnd);
    frame->SetMediaManager(&media);
    frame->SetControllerVideo(&video);
    frame->SetVideoCycle(&cycle);
  }

  void Enter() {
    const char* depts[] = {"研发部", "市场部", "Sales", "Support"};
    for (int d = 0; d < 4; ++d) {
      ST_TREE_DEPT_ITEM item;
      item.nKey = d + 1 + TREE_DEPT_KEY_OFFSET;
      CopyTreeName(item.szName, QString::fromUtf8(depts[d]));
      wnd.panel->AddDepartment(&item);
    }
    WORD wait = 0;
    ASSERT_EQ(frame->LoginCS(1234, &wait, 0), 0);
    frame->StartWork();
    wnd.panel->setGeometry(0, 0, 320, 720);
    wnd.host->resize(320, 720);
    wnd.host->show();
    wnd.panel->ShowPanel(SW_SHOW);
    ProcessPosted();
  }

  // Declared first because the fakes hold its address; frame comes last so that it is destroyed
  // before the window and the fakes it was given.
  fakes::Recorder rec;
  fakes::FakeCsManager cs{&rec};
  PanelWindow wnd{&rec};
  fakes::FakeMediaManager media{&rec};
  fakes::FakeControllerVideo video{&rec};
  fakes::FakeVideoCycle cycle{&rec};
  std::unique_ptr<XMainFrame> frame;
};

QImage Labelled(const QImage& img, const QString& label) {
  QImage out(img.width(), img.height() + 24, QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::white);
  QPainter p(&out);
  p.drawImage(0, 24, img);
  p.setPen(Qt::black);
  p.drawText(QRect(0, 0, img.width(), 22), Qt::AlignLeft | Qt::AlignVCenter, label);
  return out;
}

TEST_F(ContactSheet, PanelWithALargeRoom) {
  Enter();
  CDlgUserList* panel = wnd.panel;
  // One more than the room size: the own user has a row at the top and another in his department,
  // so 399 + 2 = 401.
  ASSERT_EQ(panel->GetDepartmentTree()->Model().GetUserItemCount(), kRoomSize + 1);
  std::vector<QImage> cells;

  // zh-CN: members, presenter area, a hovered row of the department tree.
  CMyTreeCtrl* dept = panel->GetDepartmentTree();
  panel->OnTimer(TIMER_USERLIST_FINDCASE);
  dept->setEnabled(true);
  dept->verticalScrollBar()->setValue(0);
  MouseMove(dept->viewport(), QPoint(120, 36 * 3 + 10));
  ProcessPosted();
  cells.push_back(Labelled(panel->grab().toImage(), "zh-CN members, administrator, row hovered"));

  // Search results for a name part.
  panel->OnBnClickedSearch();
  panel->SearchEdit()->setText(QString::fromUtf16(u"李"));
  panel->OnTimer(TIMER_USERLIST_SEARCH);
  ProcessPosted();
  // The searched surname has index 0 and goes to i = 8, 16 and so on up to 392, which makes 49
  // members.
  ASSERT_GT(panel->GetSearchResultTree()->Model().VisibleRows().size(), 10u);
  cells.push_back(Labelled(panel->grab().toImage(), "zh-CN search results"));
  panel->OnBnClickedSearch();

  // English, presenter area collapsed, scrolled into the middle of the room.
  g_ConfigManger.SetLanguage(1);
  panel->ReloadTexts();
  panel->OnBnClickedExpand();
  dept->verticalScrollBar()->setValue(150);
  ProcessPosted();
  cells.push_back(Labelled(panel->grab().toImage(), "en members, collapsed, scrolled"));

  // The role filter pop-up and the selection tree.
  CDlgFindCase* findCase = panel->GetFindCase();
  ASSERT_NE(findCase, nullptr);
  findCase->ReloadTexts();
  findCase->ShowDlg(SW_SHOW);
  findCase->Redraw(true);
  ProcessPosted();
  QImage pop = findCase->Surface();
  ASSERT_FALSE(pop.isNull());
  QImage popOnGrey(pop.size(), QImage::Format_ARGB32_Premultiplied);
  popOnGrey.fill(QColor(0xF3, 0xF3, 0xF3));
  QPainter(&popOnGrey).drawImage(0, 0, pop);
  findCase->ShowDlg(SW_HIDE);

  QWidget selectHost;
  selectHost.resize(220, 200);
  // Declared after its parent, so it is destroyed first and the parent does not try to delete an
  // object on the stack.
  CSelectUserTree select(&selectHost);
  select.setGeometry(0, 0, 220, 200);
  select.AddUser(8, QString::fromUtf16(u"王小明"), 1);
  select.AddUser(16, "Li Wei", 0);
  select.AddUser(17, "Li Wei-2", 1);
  select.AddUser(24, "Zhang Fang", 0);
  selectHost.show();
  ProcessPosted();
  // The labelled pop-up takes pop.height() + 24. The tree starts at pop.height() + 30 and is 200 +
  // 24 high, so it ends at pop.height() + 254, exactly the image height.
  QImage small(std::max(pop.width(), 220), pop.height() + 24 + 230, QImage::Format_ARGB32_Premultiplied);
  small.fill(Qt::white);
  {
    QPainter p(&small);
    p.drawImage(0, 0, Labelled(popOnGrey, "role filter (en)"));
    p.drawImage(0, pop.height() + 30, Labelled(select.grab().toImage(), "selection tree"));
  }
  cells.push_back(small);
  // The configuration is global, so the English setting is undone here rather than left to outlive
  // the test.
  g_ConfigManger.SetLanguage(0);

  int width = 0;
  int height = 0;
  for (const QImage& c : cells) {
    // Each cell brings a 16-pixel gap on its right; the 16 added for the sheet is the left margin.
    // Cells of 320, 320, 320 and 220 make 1244 + 16 = 1260.
    width += c.width() + 16;
    height = std::max(height, c.height());
  }
  QImage sheet(width + 16, height + 32, QImage::Format_ARGB32_Premultiplied);
  sheet.fill(QColor(0xDD, 0xDD, 0xDD));
  QPainter p(&sheet);
  int x = 16;
  for (const QImage& c : cells) {
    p.drawImage(x, 16, c);
    x += c.width() + 16;
  }
  p.end();
  const QString path = QStringLiteral(KZ_BINARY_DIR "/contact_sheet_participants.png");
  // How the pictures look is not asserted, only that the file could be written.
  ASSERT_TRUE(sheet.save(path));
}

}  // namespace
