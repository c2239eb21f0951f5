// Voice groups with real sound: every participant has the real media device
// manager (synthetic microphone and speaker) connected to the meeting-service's
// media relay and the real video functions that choose whose audio is
// received. One member's tone reaches the other member's ears and not
// the outsider's; a leave command from the outsider changes nothing; the
// member taken out stops hearing the group; dismissing frees the rest.
#include "../media/AudioTape.h"
#include "ChatTestSupport.h"
#include "chat_share/ChatRules.h"
#include "chat_share/DlgMgrChatGroup.h"
#include "chat_share/VoiceGroupRules.h"
#include "components/media/AudioControlImpl.h"
#include "components/media/MediaControlImpl.h"
#include "components/media/SyntheticDevices.h"
#include "conference/ConfManager.h"
#include "conference/PeerCommands.h"
#include "media/MediaManager.h"
#include "media/MediaManagerBinding.h"
#include "ui/ComboBoxXP.h"
#include "video/MainFrameVideo.h"

using namespace ctest;
using namespace kz::chat;

namespace {

constexpr std::size_t kSecond = 16000;  // samples of the recording
constexpr int kAudioWaitMs = 30000;     // sound needs the relay and the mixer: generous under load

// A participant as the program makes him, with a window standing in for the
// meeting window's chat side.
struct LiveMember {
  LiveMember(WORD port, const QString& name, const QString& password = QString(),
             int loginType = CS_LOGIN_NUMBER) {
    frame = std::make_unique<XMainFrame>();
    window.Attach(frame.get());
    frame->SetMainWindow(&window);
    binding = std::make_unique<CMediaManagerBinding>(frame.get(), 0);
    media = std::make_unique<XMediaManager>(binding.get());
    video = std::make_unique<XMainFrameVideo>(frame.get(), &layout);
    frame->SetMediaManager(media.get());
    frame->SetControllerVideo(video.get());
    ST_SERVER_ITEM item{};
    std::strcpy(item.szCsAddress, "127.0.0.1");
    item.wCsPort = port;
    std::strcpy(item.szAvAddress, "127.0.0.1");
    item.wAvPort = port;
    frame->SetServerInfo(&item);
    frame->RegisterMediaHandler();
    media->OpenAudio();
    // Only the talker's microphone makes a sound; the others' are silent.
    Audio()->SetSyntheticTone(0);
    media->GetMediaControls()[0]->SetRecordHandler(true, &heard);
    frame->SetLoginInfo(name, password, loginType);
    WORD wait = 0;
    joined = frame->LoginCS(100, &wait, 0) == 0;
    if (joined) frame->StartWork();
  }
  ~LiveMember() {
    media->GetMediaControls()[0]->SetRecordHandler(false, nullptr);
    frame->StopWork();
    media->DestroyMedia();
    video.reset();
    frame.reset();
  }
  WORD Id() const { return frame->GetMyUserID(); }
  kz::media::AudioControlImpl* Audio() {
    return static_cast<kz::media::AudioControlImpl*>(media->GetAudioControl());
  }
  bool OnRelay() {
    auto* m = static_cast<kz::media::MediaControlImpl*>(media->GetMediaControls()[0]);
    return m != nullptr && m->Transport().Joined();
  }
  bool HasSysMsg(int textId) {
    const auto& msgs = window.SysView().sysMsgs;
    return std::find(msgs.begin(), msgs.end(), GetLangText(textId)) != msgs.end();
  }
  DWORD GroupOf(WORD userId) {
    auto data = frame->GetConfManager()->GetUserPrivateData(userId);
    return data ? data->dwGroupID : 0xFFFFFFFF;
  }
  // Waits for another second of recording, then tells its loudness.
  double NextSecondRms() {
    const std::size_t until = heard.Size() + kSecond;
    if (!PumpUntil([&] { return heard.Size() >= until; }, kAudioWaitMs)) return -1;
    return heard.Measure(kSecond).first;
  }
  // Hears the tone in what is recorded from now on (a loaded machine may leave
  // gaps in single half-seconds, so any clean half-second will do).
  bool HearsToneFromNow(double hz);

  fakes::Recorder rec;
  ChatWindow window{&rec};
  XLayoutManager layout;
  std::unique_ptr<CMediaManagerBinding> binding;
  std::unique_ptr<XMediaManager> media;
  std::unique_ptr<XMainFrameVideo> video;
  std::unique_ptr<XMainFrame> frame;
  RecordTape heard;
  bool joined = false;
};

class VoiceGroupSound : public ChatTest {
 protected:
  void SetUp() override {
    ChatTest::SetUp();
    kz::media::SetDeviceSource(kz::media::DeviceSource::Synthetic);
    kz::media::SetSyntheticAudio(true, true);
    kz::media::UnplugAllSyntheticCameras();
    ResetGroupIdCounter();
    saved = g_nMaxSpeakers;
    g_nMaxSpeakers = 8;
  }
  void TearDown() override {
    g_nMaxSpeakers = saved;
    kz::media::SetDeviceSource(kz::media::DeviceSource::Automatic);
    ChatTest::TearDown();
  }
  WORD saved = 0;
};

// The tone of the synthetic microphone with pitch hz.
bool IsTone(RecordTape& tape, double hz) {
  auto [rms, pitch] = tape.Measure(kSecond / 2);
  return rms > 0.05 && std::abs(pitch - hz) < 20;
}

bool LiveMember::HearsToneFromNow(double hz) {
  const std::size_t from = heard.Size() + kSecond / 2;
  return PumpUntil([&] { return heard.Size() >= from && IsTone(heard, hz); }, kAudioWaitMs);
}

TEST_F(VoiceGroupSound, MembersToneIsHeardInTheGroupOnly) {
  auto service = StartService();
  LiveMember chair(service->Port(), "chair", "chair-pw", CS_LOGIN_ACCOUNT);
  LiveMember bob(service->Port(), "bob");
  LiveMember carol(service->Port(), "carol");
  LiveMember dave(service->Port(), "dave");
  ASSERT_TRUE(chair.joined && bob.joined && carol.joined && dave.joined);
  ASSERT_TRUE(chair.frame->IsAdmin());
  ASSERT_TRUE(PumpUntil([&] { return chair.frame->GetConfManager()->GetUserCount() == 4; }));
  ASSERT_TRUE(PumpUntil([&] { return chair.OnRelay() && bob.OnRelay() && carol.OnRelay() && dave.OnRelay(); },
                        kAudioWaitMs));
  // Carol is the talker; a steady tone is just what noise suppression removes.
  const int off = 0;
  carol.Audio()->SetParam(AUDIO_PARAM_ANS, &off);
  carol.Audio()->SetSyntheticTone(10000);
  const double hz = carol.Audio()->SyntheticFrequency();

  // The chair makes a group of himself, bob and carol (he is one of the
  // members, so his own part is done without a command to himself).
  CDlgMgrChatGroup dlg;
  dlg.SetMainFrame(chair.frame.get());
  dlg.Create();
  dlg.ShowDlg();
  dlg.OnBnClickedCreate();
  const DWORD group = dlg.GroupBox()->itemData(0).toUInt();
  for (WORD id : {chair.Id(), bob.Id(), carol.Id()}) CDlgMgrChatGroup::Tick(dlg.FreeList(), id);
  dlg.OnBnClickedJoin();
  for (LiveMember* m : {&chair, &bob, &carol, &dave}) {
    ASSERT_TRUE(PumpUntil([&] {
      return m->GroupOf(chair.Id()) == group && m->GroupOf(bob.Id()) == group &&
             m->GroupOf(carol.Id()) == group;
    })) << m->Id();
  }
  // The chair put himself in: no command comes back to him, he joins at once.
  EXPECT_TRUE(chair.HasSysMsg(2170));
  ASSERT_TRUE(PumpUntil([&] { return bob.HasSysMsg(2170) && carol.HasSysMsg(2170); }));

  // Bob hears carol's tone; dave, outside, hears nothing the whole time.
  ASSERT_TRUE(PumpUntil([&] { return IsTone(bob.heard, hz); }, kAudioWaitMs))
      << bob.heard.Measure(kSecond / 2).first << " " << bob.heard.Measure(kSecond / 2).second;
  ASSERT_TRUE(PumpUntil([&] { return IsTone(chair.heard, hz); }, kAudioWaitMs));
  const double daveRms = dave.NextSecondRms();
  EXPECT_GE(daveRms, 0);
  EXPECT_LT(daveRms, 0.01);
  EXPECT_TRUE(bob.HearsToneFromNow(hz));

  // Dave is neither administrator nor creator: his leave command to bob is
  // ignored. His chat line after it shows that bob has handled it.
  dave.frame->GetConfManager()->Transmit(bob.Id(), SUBCOMMAND_VOICEGROUPLEAVE, nullptr, 0);
  dave.window.SelectTarget(CHAT_TARGET_ALL);
  dave.window.Send("marker");
  ASSERT_TRUE(PumpUntil([&] { return bob.window.HasMessage("marker"); }));
  EXPECT_EQ(bob.GroupOf(bob.Id()), group);
  EXPECT_TRUE(bob.HearsToneFromNow(hz));

  // The chair takes bob out: bob leaves and carol's voice no longer reaches him.
  dlg.Refresh();
  CDlgMgrChatGroup::Tick(dlg.MembersList(), bob.Id());
  dlg.OnBnClickedLeave();
  ASSERT_TRUE(PumpUntil([&] { return chair.GroupOf(bob.Id()) == 0 && bob.GroupOf(bob.Id()) == 0; }));
  ASSERT_TRUE(PumpUntil([&] { return bob.heard.Measure(kSecond / 2).first < 0.01; }, kAudioWaitMs));
  EXPECT_LT(bob.NextSecondRms(), 0.01);
  // The chair, still in the group with her, goes on hearing her.
  EXPECT_TRUE(chair.HearsToneFromNow(hz));

  // Dismissing frees the rest, the chair included.
  dlg.Refresh();
  chair.window.boxes.clear();
  dlg.OnBnClickedDismiss();
  ASSERT_EQ(chair.window.boxes.size(), 1u);
  chair.window.boxes.back().onClosed(IDOK);
  for (LiveMember* m : {&chair, &bob, &carol, &dave}) {
    ASSERT_TRUE(PumpUntil([&] { return m->GroupOf(chair.Id()) == 0 && m->GroupOf(carol.Id()) == 0; }))
        << m->Id();
  }
  EXPECT_TRUE(chair.HasSysMsg(2173));
  EXPECT_TRUE(PumpUntil([&] { return carol.HasSysMsg(2173); }));
}

}  // namespace
