// The chairman's remote device settings through the real meeting-service: the
// chairman's device dialog asks a participant for his device record, shows
// the answer and sets changed parameters on the participant's media device
// manager; a participant who is neither administrator nor presenter gets no
// answer and cannot set anything, and an answer nobody asked for is dropped.
#include <gtest/gtest.h>

#include <cstring>

#include "Common/ConfigManger.h"
#include "SettingsTestSupport.h"
#include "components/media/SyntheticDevices.h"
#include "conference/ConfFixture.h"
#include "conference/ConfManager.h"
#include "conference/Fakes.h"
#include "conference/MainFrame.h"
#include "conference/PeerCommands.h"
#include "media/MediaManager.h"
#include "media/MediaManagerBinding.h"
#include "settings/DlgDevice.h"
#include "support/ServiceClient.h"
#include "support/ServiceRoom.h"
#include "ui/ComboBoxXP.h"
#include "ui/KzPngButton.h"

using fakes::PumpUntil;

namespace {

using roomtest::StartService;

// The meeting window stand-in hands out a real device dialog.
class Window : public fakes::FakeMainWindow {
 public:
  using FakeMainWindow::FakeMainWindow;
  kz::views::IDeviceDialogView* GetDeviceDlg() override { return dlg; }
  kz::views::IDeviceDialogView* dlg = nullptr;
};

// A controller with a real media device manager (synthetic devices) and a
// device dialog bound to it as the program binds them.
struct Client : roomtest::ServiceClient<Window> {
  explicit Client(WORD port) : ServiceClient(port) {
    binding = std::make_unique<CMediaManagerBinding>(frame.get(), 0);
    manager = std::make_unique<XMediaManager>(binding.get());
    frame->SetMediaManager(manager.get());
    kz::settings::BindFrame(host, frame.get());
    dlg = std::make_unique<CDlgDevice>(nullptr, &host);
    dlg->Create();
    wnd.dlg = dlg.get();
  }
  ~Client() {
    Close();
    wnd.dlg = nullptr;
  }
  int Join(int room, const QString& name, const QString& password = QString(), int type = CS_LOGIN_NUMBER) {
    const int result = ServiceClient::Join(room, name, password, type);
    if (result == 0) dlg->SetMyUserID(frame->GetMyUserID());
    return result;
  }
  bool Answered() const { return dlg->Button(CDlgDevice::IDC_APPLY)->isEnabled() && !dlg->IsAnswerPending(); }

  std::unique_ptr<CMediaManagerBinding> binding;
  std::unique_ptr<XMediaManager> manager;
  kz::settings::CSettingsHost host;
  std::unique_ptr<CDlgDevice> dlg;
};

class DeviceThroughService : public ui1test::ToolkitTest {
 protected:
  void SetUp() override {
    ToolkitTest::SetUp();
    kz::media::SetDeviceSource(kz::media::DeviceSource::Synthetic);
    kz::media::UnplugAllSyntheticCameras();
    kz::media::PlugSyntheticCamera("cam0", "Synthetic camera");
  }
  void TearDown() override {
    kz::media::UnplugAllSyntheticCameras();
    ToolkitTest::TearDown();
  }
};

}  // namespace

TEST_F(DeviceThroughService, ChairmanReadsAndSetsAParticipantsDevicesAndOthersAreRefused) {
  auto service = StartService();
  Client chair(service->Port()), bob(service->Port()), carol(service->Port());
  ASSERT_EQ(chair.Join(100, "chair", "chair-pw", CS_LOGIN_ACCOUNT), 0);
  ASSERT_TRUE(chair.frame->IsAdmin());
  ASSERT_EQ(bob.Join(100, "bob"), 0);
  ASSERT_EQ(carol.Join(100, "carol"), 0);
  ASSERT_FALSE(carol.frame->IsAdmin());
  ASSERT_TRUE(PumpUntil([&] {
    return chair.frame->GetUserItem(bob.Id()) && bob.frame->GetUserItem(chair.Id()) &&
           bob.frame->GetUserItem(carol.Id()) && carol.frame->GetUserItem(bob.Id());
  }));

  // The chairman opens bob's camera 0: empty lists until the answer.
  chair.dlg->ShowForMedia(bob.Id());
  EXPECT_TRUE(chair.dlg->IsRemote());
  EXPECT_FALSE(chair.dlg->Button(CDlgDevice::IDC_APPLY)->isEnabled());
  ASSERT_TRUE(PumpUntil([&] { return chair.Answered(); }));
  ST_DEVICE_INFO bobInfo{};
  bob.manager->GetDeviceInfo(reinterpret_cast<BYTE*>(&bobInfo));
  const kz::settings::DeviceForm shown = chair.dlg->CurrentForm();
  EXPECT_EQ(shown.cameras, kz::settings::ReadRecordList(bobInfo.szCameras, sizeof bobInfo.szCameras));
  EXPECT_EQ(shown.captures, kz::settings::ReadRecordList(bobInfo.szAudioIn, sizeof bobInfo.szAudioIn));
  EXPECT_FALSE(shown.captures.isEmpty());
  EXPECT_EQ(chair.dlg->Combo(CDlgDevice::IDC_CAPTURE)->currentIndex(), bobInfo.param.Capture);
  EXPECT_FALSE(chair.dlg->Button(CDlgDevice::IDC_PROPERTIES)->isEnabled());

  // A changed switch reaches bob's manager.
  const BYTE before = bob.manager->MediaParam().HighLost;
  chair.dlg->Button(CDlgDevice::IDC_HIGHLOSS)->click();
  chair.dlg->OnApply();
  ASSERT_TRUE(PumpUntil([&] { return bob.manager->MediaParam().HighLost != before; }));
  EXPECT_FALSE(chair.dlg->isVisible());

  // Carol may ask but gets no answer; her apply stays disabled.
  carol.dlg->ShowForMedia(bob.Id());
  EXPECT_TRUE(carol.dlg->IsAnswerPending());
  // Bob's answer to the chairman again shows that his side has dealt with carol's request.
  chair.dlg->ShowForMedia(bob.Id());
  ASSERT_TRUE(PumpUntil([&] { return chair.Answered(); }));
  fakes::ProcessPosted();
  EXPECT_TRUE(carol.dlg->IsAnswerPending());
  EXPECT_FALSE(carol.dlg->Button(CDlgDevice::IDC_APPLY)->isEnabled());
  EXPECT_EQ(carol.dlg->Combo(CDlgDevice::IDC_CAMERA)->count(), 0);

  // Nor can she set bob's devices by sending the command herself.
  ST_MEDIA_PARAM forged = bob.manager->MediaParam();
  forged.HighLost = forged.HighLost ? 0 : 1;
  const BYTE kept = bob.manager->MediaParam().HighLost;
  carol.frame->GetConfManager()->Transmit(bob.Id(), SUBCOMMAND_SETDEVPARAM, &forged, sizeof forged);
  // A chairman's request after it: once answered, bob has dealt with the forged set.
  chair.dlg->ShowForMedia(bob.Id());
  ASSERT_TRUE(PumpUntil([&] { return chair.Answered(); }));
  EXPECT_EQ(bob.manager->MediaParam().HighLost, kept);

  // An answer nobody asked for (bob to carol's closed question, and to the
  // chairman who asked nothing) changes no dialog.
  chair.dlg->HideDlg();
  ST_DEVICE_INFO fake{};
  int pos = 0;
  AppendListString(fake.szCameras, sizeof fake.szCameras, pos, "Injected");
  chair.dlg->ShowForMedia(carol.Id());  // now asking carol, not bob
  bob.frame->GetConfManager()->Transmit(chair.Id(), SUBCOMMAND_DEVPARAM, &fake, sizeof fake);
  // A chat behind the injected answer on bob's connection: once it arrives,
  // the answer has been dealt with.
  roomtest::SendChat(*bob.frame, u"hi");
  ASSERT_TRUE(PumpUntil([&] { return !chair.wnd.chat.chats.empty() && !chair.dlg->IsAnswerPending(); }));
  fakes::ProcessPosted();
  EXPECT_FALSE(chair.dlg->CurrentForm().cameras.contains("Injected"));
  EXPECT_EQ(chair.dlg->GetTargetUser(), carol.Id());
}

// My own camera's dialog: the engine's device lists (which open the sound
// system) are read away from the GUI thread; the form fills when they are back.
TEST_F(DeviceThroughService, OwnDevicesAreReadAwayFromTheGuiThreadAndFillTheForm) {
  auto service = StartService();
  Client bob(service->Port());
  ASSERT_EQ(bob.Join(100, "bob"), 0);
  bob.dlg->ShowForMedia(bob.Id());
  EXPECT_FALSE(bob.dlg->IsRemote());
  EXPECT_TRUE(bob.dlg->IsReadingOwnDevices());
  EXPECT_FALSE(bob.dlg->Button(CDlgDevice::IDC_APPLY)->isEnabled()) << "nothing to apply before the lists";
  ASSERT_TRUE(PumpUntil([&] { return !bob.dlg->IsReadingOwnDevices(); }));
  ST_DEVICE_INFO mine{};
  bob.manager->GetDeviceInfo(reinterpret_cast<BYTE*>(&mine));
  const kz::settings::DeviceForm shown = bob.dlg->CurrentForm();
  EXPECT_FALSE(shown.captures.isEmpty());
  EXPECT_EQ(shown.captures, kz::settings::ReadRecordList(mine.szAudioIn, sizeof mine.szAudioIn));
  EXPECT_EQ(bob.dlg->Combo(CDlgDevice::IDC_CAPTURE)->currentIndex(), mine.param.Capture);
  EXPECT_TRUE(bob.dlg->Button(CDlgDevice::IDC_APPLY)->isEnabled());
}
