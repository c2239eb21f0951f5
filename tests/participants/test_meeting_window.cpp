// The real meeting window with its participant panel, against the meeting
// service: the window loads the list at the start of work and the panel shows
// every participant, the late ones and the leaving ones included.
#include <gtest/gtest.h>

#include "FeedSupport.h"
#include "ParticipantsTestSupport.h"
#include "app/KZClientDlg.h"
#include "app/MeetingMedia.h"
#include "app/MeetingWindowSeam.h"
#include "service/MeetingService.h"

using namespace ptest;

namespace {

// No devices: the window's media calls find nothing to do.
class NoMedia : public kz::app::IMeetingMedia {
 public:
  int SpeakerCount() override { return 0; }
  int MicCount() override { return 0; }
  int CameraCount() override { return 0; }
  void StartCapture() override {}
  bool HasAudioControl() override { return false; }
  void* AudioControl() override { return nullptr; }
  void OpenPlayer(int) override {}
  void ClosePlayer() override {}
  void OpenCapture(int) override {}
  void CloseCapture() override {}
  QString EndpointId(int, int) override { return {}; }
  int EndpointIndex(int, const QString&) override { return -2; }
  int GetStatistics(BYTE*, int) override { return 0; }
  void EnableAudioSend(bool) override {}
  void CheckCameraState() override {}
  void CaptureInsertedDevices(int) override {}
  void CheckRemovedDevices() override {}
  void DestroyMedia() override {}
  void GetStatTotals(UINT64*, bool) override {}
  void SetRecordHandler(bool, IRecordHandler*) override {}
};

XMainFrame* Connect(XMainFrame* frame, WORD port, const QString& name) {
  ST_SERVER_ITEM item{};
  std::strcpy(item.szCsAddress, "127.0.0.1");
  item.wCsPort = port;
  std::strcpy(item.szAvAddress, "127.0.0.1");
  frame->SetServerInfo(&item);
  frame->SetLoginInfo(name, QString(), CS_LOGIN_NUMBER);
  WORD wait = 0;
  EXPECT_EQ(frame->LoginCS(100, &wait, 0), 0);
  return frame;
}

TEST_F(ParticipantsTest, MeetingWindowPanelShowsEveryParticipant) {
  CServiceConfig config;
  std::string error;
  ASSERT_TRUE(CServiceConfig::Load(KZ_SOURCE_DIR "/tests/conference/conference-service.ini", config, error));
  CMeetingService service(std::move(config));
  ASSERT_TRUE(service.Start(0));

  // Bob is there first; Alice enters with her meeting window.
  XMainFrame bob;
  Connect(&bob, service.Port(), "bob");
  bob.StartWork();
  XMainFrame alice;
  Connect(&alice, service.Port(), "alice");
  NoMedia media;
  kz::app::CMeetingWindowSeam seam(&alice, &media);
  ASSERT_TRUE(seam.OpenMeetingWindow(nullptr, [] {}));
  auto* panel = dynamic_cast<CDlgUserList*>(seam.Window()->GetUserList());
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(seam.Window()->GetUserTree(), panel->GetDepartmentTree());
  CUserTreeModel& dept = panel->GetDepartmentTree()->Model();
  EXPECT_FALSE(dept.ItemsOf(alice.GetMyUserID()).empty());
  EXPECT_FALSE(dept.ItemsOf(bob.GetMyUserID()).empty());
  // The panel is on screen, docked at the window's right edge, with its
  // department tree shown (it was created hidden and the layout shows it).
  QWidget* window = dynamic_cast<QWidget*>(seam.Window());
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return window->isVisible() && panel->isVisible(); }));
  const QRect placed = panel->geometry();
  EXPECT_GT(placed.width(), 0);
  EXPECT_GT(placed.height(), 0);
  EXPECT_EQ(placed.right(), window->rect().right());
  EXPECT_TRUE(panel->GetDepartmentTree()->isVisible());
  EXPECT_GT(panel->GetDepartmentTree()->viewport()->height(), 0);

  // Carol comes later and shows up; Bob leaves and goes.
  XMainFrame carol;
  Connect(&carol, service.Port(), "carol");
  carol.StartWork();
  ASSERT_TRUE(PumpUntil([&] { return !dept.ItemsOf(carol.GetMyUserID()).empty(); }));
  EXPECT_TRUE(alice.FindUserByName("carol"));
  const WORD bobId = bob.GetMyUserID();
  bob.StopWork();
  ASSERT_TRUE(PumpUntil([&] { return dept.ItemsOf(bobId).empty(); }));
  EXPECT_FALSE(alice.FindUserByName("bob"));

  carol.StopWork();
  alice.SetExit(1);
  seam.DestroyMeetingWindow();
}

}  // namespace
