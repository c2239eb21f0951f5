// The meeting window with its real video area: the layout manager the window
// creates, the floating tile, and videos from the media engine's renderers.
// The picture goes into meeting_window_video.png in the build folder.
#include "TileTestSupport.h"
#include "app/AppFakes.h"
#include "app/KZClientDlg.h"
#include "conference/MainFrame.h"
#include "video/MainFrameVideo.h"

namespace {

// The meeting window with stand-ins only for the children of other areas.
class MeetingWindow : public CKZClientDlg {
 public:
  MeetingWindow(XMainFrame* frame, kz::app::IMeetingMedia* media, appfakes::Log* log)
      : CKZClientDlg(frame, media), m_log(log) {}

 protected:
  kz::views::IControlBarWnd* CreateControlBar() override { return new appfakes::FakeControlBar(this, m_log); }
  kz::views::IStatusBarWnd* CreateStatusBar() override { return new appfakes::FakeStatusBar(this, m_log); }
  kz::views::IUserListWnd* CreateUserList() override { return new appfakes::FakeUserList(this, m_log); }

 private:
  appfakes::Log* m_log;
};

}  // namespace

using vtest::VideoTest;

TEST_F(VideoTest, MeetingWindowShowsItsVideoArea) {
  XMainFrame frame;
  appfakes::Log log;
  appfakes::FakeMedia media(&log);
  appfakes::FakeTimers timers;
  MeetingWindow dlg(&frame, &media, &log);
  dlg.SetTimerHost(&timers);
  dlg.Create();
  dlg.show();
  dlg.setGeometry(0, 0, 1280, 800);
  auto* layout = dynamic_cast<XLayoutManager*>(dlg.GetLayoutManager());
  ASSERT_NE(layout, nullptr);
  // The window's layout manager made the controller's video functions and registered them.
  ASSERT_NE(layout->GetControllerVideo(), nullptr);
  // The floating tile is a video tile of the floating kind, tagged 42.
  auto* floating = dynamic_cast<CDlgVideo*>(dlg.GetExtraVideo());
  ASSERT_NE(floating, nullptr);
  EXPECT_EQ(floating->GetWindowTag(), kz::video::TILE_FLOATING);
  EXPECT_TRUE(floating->IsPopupMode());

  dlg.RecalcLayout(true);
  // A controller that never logged in reports its lost connection once, and
  // the window closes every video; let that pass before opening any.
  // Waiting for the reconnection window (not for a fixed time) keeps this
  // step in order on a loaded machine.
  ASSERT_TRUE(vtest::PumpUntil([&] { return dlg.GetReconnectDlg() != nullptr; }));
  vtest::Pump();
  std::vector<std::unique_ptr<kz::media::VideoRenderer>> renderers;
  for (int i = 0; i < 6; ++i) {
    const WORD id = static_cast<WORD>(8 * (i + 1));
    const HWND32 hwnd = layout->AddVideo(id, 0, &frame.SyncCur(), frame.SyncRecv());
    ASSERT_NE(hwnd, 0u);
    renderers.push_back(std::make_unique<kz::media::VideoRenderer>(id, hwnd, WM_VIDEO_FIRSTFRAME));
    layout->AttachRender(id, QStringLiteral("User %1").arg(i + 1), renderers.back().get());
    EXPECT_EQ(frame.SyncCur().wVideoUserID[i], id);
  }
  for (int i = 0; i < 6; ++i) renderers[static_cast<size_t>(i)]->PushFrame(vtest::MakeBars(640, 360, i + 1, i));
  ASSERT_TRUE(vtest::PumpUntil([&] {
    for (int i = 0; i < 6; ++i)
      if (!static_cast<CDlgVideo*>(layout->GetVideoWnd(i))->HasFirstFrame()) return false;
    return true;
  }));
  vtest::Pump();
  // Six videos in the default automatic mode: the eight-cell template inside the video area.
  EXPECT_EQ(layout->GetTemplate(), 8);
  const RECT area = layout->GetAreaRect(1);
  EXPECT_GT(area.Width(), 0);
  for (int i = 0; i < 6; ++i) {
    const RECT rc = layout->GetVideoWnd(i)->GetPlacedRect();
    EXPECT_GT(rc.Width(), 0);
    EXPECT_TRUE(rc.left >= area.left && rc.right <= area.right && rc.top >= area.top && rc.bottom <= area.bottom);
  }
  QImage shot(dlg.size(), QImage::Format_RGB32);
  shot.fill(Qt::white);
  dlg.render(&shot, QPoint(), QRegion(), QWidget::DrawChildren);
  ASSERT_TRUE(shot.save(QStringLiteral(KZ_BINARY_DIR "/meeting_window_video.png")));
  // A swap with the floating tile: the window's floating tile is then the
  // one that floats now, and closing the window destroys each tile once.
  kz::video::ILayoutTile* docked = layout->GetVideoWnd(0);
  ASSERT_EQ(layout->ExchangeDlgVideoEx(floating, docked, &frame.SyncCur()), 1);
  EXPECT_EQ(dlg.GetExtraVideo(), docked);
  EXPECT_TRUE(docked->IsPopupMode());
  EXPECT_EQ(layout->GetVideoWnd(0), floating);
  EXPECT_FALSE(floating->IsPopupMode());
  ASSERT_EQ(layout->ExchangeDlgVideoEx(docked, floating, &frame.SyncCur()), 1);
  EXPECT_EQ(dlg.GetExtraVideo(), floating);
  ASSERT_EQ(layout->ExchangeDlgVideoEx(floating, layout->GetVideoWnd(1), &frame.SyncCur()), 1);
  EXPECT_NE(dlg.GetExtraVideo(), floating);
  for (int i = 0; i < 6; ++i) layout->GetVideoWnd(i)->SetMediaID(0);
  dlg.GetExtraVideo()->SetMediaID(0);
  renderers.clear();
  dlg.close();
  vtest::Pump();
}
