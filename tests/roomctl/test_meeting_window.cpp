// The room controls as children of the real meeting window: the window creates
// the bars, the notice dialog and the hidden system-messages window, and a
// choice in the bar's management list reaches the window's command. The
// window's picture goes to contact_sheet_roomctl_window.png.
#include <QPainter>
#include <QTextEdit>

#include "RoomCtlTestSupport.h"
#include "app/AppFakes.h"
#include "conference/ConfManager.h"
#include "conference/MainFrame.h"
#include "roomctl/DlgControlBar.h"
#include "roomctl/DlgHouselamp.h"
#include "roomctl/DlgStatusBar.h"
#include "roomctl/DlgSystemChat.h"
#include "ui/DlgPopSwitch.h"
#include "ui/PopSwitchLayout.h"

namespace {

class RoomWindow : public CKZClientDlg {
 public:
  using CKZClientDlg::CKZClientDlg;
  int asked = 0;

 protected:
  void AskChairmanPassword(std::function<void(const QString&)> done) override {
    ++asked;
    done(QString());
  }
};

class RoomCtlInMeetingWindow : public ui1test::ToolkitTest {};

}  // namespace

TEST_F(RoomCtlInMeetingWindow, BarsAreChildrenAndCommandsReachTheWindow) {
  XMainFrame frame;
  appfakes::Log log;
  appfakes::FakeMedia media(&log);
  media.audio = false;
  appfakes::FakeTimers timers;
  RoomWindow dlg(&frame, &media);
  dlg.SetTimerHost(&timers);
  dlg.Create();
  dlg.show();
  dlg.setGeometry(0, 0, 1280, 800);
  dlg.RecalcLayout(true);
  roomtest::Pump();

  auto* barWnd = dynamic_cast<kz::views::IControlBarWnd*>(dlg.GetControlBar());
  auto* statusWnd = dynamic_cast<kz::views::IStatusBarWnd*>(dlg.GetStatusBar());
  ASSERT_NE(barWnd, nullptr);
  ASSERT_NE(statusWnd, nullptr);
  auto* bar = dynamic_cast<CDlgControlBar*>(barWnd->Widget());
  auto* status = dynamic_cast<CDlgStatusBar*>(statusWnd->Widget());
  ASSERT_NE(bar, nullptr);
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(bar->parentWidget(), &dlg);
  EXPECT_EQ(status->parentWidget(), &dlg);
  EXPECT_TRUE(bar->isVisible());
  EXPECT_TRUE(status->isVisible());
  auto* lampWnd = dynamic_cast<kz::views::IHouselampWnd*>(dlg.GetHouselampDlg());
  ASSERT_NE(lampWnd, nullptr);
  EXPECT_NE(dynamic_cast<CDlgHouselamp*>(lampWnd->Widget()), nullptr);
  bar->SetRoomTitle(QStringLiteral("Weekly review"), 1001);

  // The management list's apply entry becomes the window's chairman command.
  ASSERT_NE(frame.GetConfManager(), nullptr);
  frame.GetConfManager()->SetMyRole(1);  // an ordinary participant
  bar->CreatePopups();
  bar->ManageList()->OnItemClick(kz::ui::POPSWITCH_ITEM_ID, kz::roomctl::ID_APPLY_CHAIRMAN);
  ASSERT_TRUE(roomtest::WaitFor([&] { return dlg.asked == 1; }));

  // The controller's system messages collect in the hidden window.
  ASSERT_NE(dlg.GetSysMsgChatView(), nullptr);
  const int before = dlg.GetSystemChat()->MessageCount();
  frame.ShowSysMsg(QStringLiteral("Alice(12) joined the meeting"));
  EXPECT_EQ(dlg.GetSystemChat()->MessageCount(), before + 1);
  EXPECT_TRUE(dlg.GetSystemChat()->View()->toPlainText().endsWith("Alice(12) joined the meeting"));
  EXPECT_FALSE(dlg.GetSystemChat()->isVisible());

  QImage sheet(1280, 800, QImage::Format_RGB32);
  sheet.fill(Qt::white);
  QPainter p(&sheet);
  dlg.render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
  p.end();
  ASSERT_TRUE(sheet.save(QStringLiteral(KZ_BINARY_DIR "/contact_sheet_roomctl_window.png")));
  frame.SetExit(1);
  dlg.OnClose();
}
