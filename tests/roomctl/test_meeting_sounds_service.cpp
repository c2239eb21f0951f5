// Meeting sounds between two controllers through the real meeting-service: an
// administrator's applause is played at the other participant's (synthetic)
// speaker through the engine's buffer playback and stops on his stop; a
// participant's sound command is refused by the receiver.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "Common/AppInfo.h"
#include "RoomCtlTestSupport.h"
#include "components/media/AudioControlImpl.h"
#include "components/media/SyntheticDevices.h"
#include "conference/ConfFixture.h"
#include "conference/ConfManager.h"
#include "conference/Fakes.h"
#include "conference/MainFrame.h"
#include "conference/PeerCommands.h"
#include "roomctl/DlgPopClap.h"
#include "support/ServiceClient.h"
#include "support/ServiceRoom.h"
#include "ui/ButtonCheck.h"

using fakes::PumpUntil;

namespace {

using roomtest::StartService;

// The chat panel stand-in hands out a real meeting-sounds pop-up.
class ClapChat : public fakes::FakeChat {
 public:
  using FakeChat::FakeChat;
  kz::views::IPopClapView* GetPopClap() override { return popClap; }
  kz::views::IPopClapView* popClap = nullptr;
};

class Window : public fakes::FakeMainWindow {
 public:
  explicit Window(fakes::Recorder* r) : FakeMainWindow(r), clapChat(r), clapList(r, &clapChat) {}
  kz::views::IUserListView* GetUserList() override { return &clapList; }
  ClapChat clapChat;
  fakes::FakeUserList clapList;
};

struct Client : roomtest::ServiceClient<Window> {
  explicit Client(WORD port) : ServiceClient(port) {
    kz::roomctl::BindFrame(host, frame.get());
    host.audioControl = [this] { return audio; };
    host.chatNotice = [this](const QString& text) { wnd.clapChat.AddNoticeMsg(text); };
    clap = std::make_unique<CDlgPopClap>(nullptr, &host);
    wnd.clapChat.popClap = clap.get();
  }
  ~Client() {
    Close();
    wnd.clapChat.popClap = nullptr;
    clap.reset();
  }

  kz::roomctl::CRoomCtlHost host;
  IAudioControl* audio = nullptr;
  std::unique_ptr<CDlgPopClap> clap;
};

class MeetingSoundsThroughService : public ui1test::ToolkitTest {
 protected:
  void SetUp() override {
    ui1test::ToolkitTest::SetUp();
    kz::media::SetSyntheticAudio(true, true);
    kz::media::SetSyntheticSpeakerObserver([this](const std::int16_t* s, int n) {
      for (int i = 0; i < n; ++i)
        if (s[i] > 2000 || s[i] < -2000) ++loud;
    });
    speaker = std::make_unique<kz::media::AudioControlImpl>();
    ASSERT_TRUE(speaker->OpenPlayer(0));
    int full = 100;
    speaker->SetParam(AUDIO_PARAM_PLAY_VOLUME, &full);
    g_AppInfo.strClappingWav = qEnvironmentVariable("KZ_BIN_DIR", KZ_BINARY_DIR "/bin") + "/clapping.wav";
    g_AppInfo.strCheersWav = qEnvironmentVariable("KZ_BIN_DIR", KZ_BINARY_DIR "/bin") + "/Cheers.wav";
  }
  void TearDown() override {
    speaker.reset();
    kz::media::SetSyntheticSpeakerObserver({});
    g_AppInfo.wMeetSoundState = 0;
    ui1test::ToolkitTest::TearDown();
  }
  std::atomic<long> loud{0};
  std::unique_ptr<kz::media::AudioControlImpl> speaker;
};

}  // namespace

TEST_F(MeetingSoundsThroughService, AdministratorsApplauseIsHeardAndAParticipantsIsRefused) {
  auto service = StartService();
  Client chair(service->Port()), bob(service->Port());
  ASSERT_EQ(chair.Join(100, "chair", "chair-pw", CS_LOGIN_ACCOUNT), 0);
  ASSERT_TRUE(chair.frame->IsAdmin());
  ASSERT_EQ(bob.Join(100, "bob"), 0);
  ASSERT_FALSE(bob.frame->IsAdmin());
  ASSERT_TRUE(PumpUntil([&] { return chair.wnd.clapList.listed.count(bob.Id()) == 1; }));
  // Only bob's computer has a speaker in this test.
  bob.audio = speaker.get();

  // (The sound state is one per process: both clients share it here, so
  // each pop-up's items tell what it plays.)
  chair.clap->OnCommand(1253);  // applause from the menu
  EXPECT_EQ(chair.clap->Item(1253)->GetCheck(), 1);
  ASSERT_TRUE(PumpUntil([&] { return bob.clap->Item(1253)->GetCheck() == 1; }));
  EXPECT_TRUE(std::count(bob.wnd.clapChat.sysMsgs.begin(), bob.wnd.clapChat.sysMsgs.end(), GetLangText(2851)));
  ASSERT_TRUE(PumpUntil([&] { return loud.load() > 2000; }));

  // The chair stops it for everybody (the broadcast toggles): bob's playback ends.
  chair.clap->OnCommand(1251);
  chair.clap->OnCommand(1251);
  ASSERT_TRUE(PumpUntil([&] {
    for (int id : {1251, 1252, 1253, 1254})
      if (bob.clap->Item(id)->GetCheck()) return false;
    return true;
  }));

  // Now the chair's computer plays; bob, a participant, cannot start a sound:
  // not from his menu, and not with the command sent directly.
  bob.audio = nullptr;
  chair.audio = speaker.get();
  bob.clap->OnCommand(1254);
  EXPECT_EQ(bob.clap->Item(1254)->GetCheck(), 0);
  const BYTE cheer = '3';
  bob.frame->GetConfManager()->Transmit(0, SUBCOMMAND_MEETINGSOUND, &cheer, 1);
  roomtest::SendChat(*bob.frame, u"ok");
  ASSERT_TRUE(PumpUntil([&] { return !chair.wnd.clapChat.chats.empty(); }));
  fakes::ProcessPosted();
  EXPECT_EQ(chair.clap->Item(1254)->GetCheck(), 0);
  EXPECT_EQ(chair.clap->SoundState(), 0);
  const long before = loud.load();
  PumpUntil([] { return false; }, 300);
  EXPECT_EQ(loud.load(), before);
}
