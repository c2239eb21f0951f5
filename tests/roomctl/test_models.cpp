// The meeting-room controls' logic without windows: title and clock, the
// management entries by role, pop-up geometry, the bulletin run, the audio
// poll over a fake audio control, local recording and the button tables.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <map>

#include "components/media/AudioControl.h"
#include "roomctl/MeetSoundPlayer.h"
#include "roomctl/RoomCtlModels.h"
#include "ui/Ui1TestSupport.h"

using namespace kz::roomctl;

namespace {

// Audio control of a device with parameters in a map.
class FakeAudio : public IAudioControl {
 public:
  bool OpenCapture(int) override { return true; }
  void CloseCapture() override {}
  bool OpenPlayer(int) override { return true; }
  void ClosePlayer() override {}
  int GetParam(int id, int* value) override {
    ++gets;
    auto it = params.find(id);
    if (it == params.end()) return 0;
    *value = it->second;
    return 1;
  }
  int SetParam(int id, const int* value) override {
    params[id] = *value;
    writes.push_back({id, *value});
    return 1;
  }
  void StartBufferPlay() override {
    ++starts;
    lastBytes = 0;
  }
  void PlayBuffer(const void*, int bytes) override { lastBytes += bytes; }
  void StopBufferPlay() override {}
  void SetNotifyWindow(HWND32) override {}
  void SetVoiceIncentive(bool, WORD) override {}
  void SetStateWindow(HWND32 hwnd) override { stateWnd = hwnd; }
  HWND32 stateWnd = 0;
  std::map<int, int> params;
  std::vector<std::pair<int, int>> writes;
  int gets = 0;
  int starts = 0, lastBytes = 0;
};

// A 16-bit mono PCM WAV file of n samples at rate.
QByteArray Wav(int n, int rate) {
  QByteArray d;
  auto u32 = [&](std::uint32_t v) { d.append(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](std::uint16_t v) { d.append(reinterpret_cast<const char*>(&v), 2); };
  d.append("RIFF");
  u32(36 + 2 * n);
  d.append("WAVEfmt ");
  u32(16);
  u16(1);
  u16(1);
  u32(rate);
  u32(2 * rate);
  u16(2);
  u16(16);
  d.append("data");
  u32(2 * n);
  for (int i = 0; i < n; ++i) u16(static_cast<std::uint16_t>((i * 37) & 0x3FFF));
  return d;
}

}  // namespace

TEST(RoomCtlModels, TitleAndClockFormatting) {
  EXPECT_EQ(FormatRoomTitle("KZ", "Board", 1234), "KZ-Board(ID:1234)");
  struct {
    DWORD ms;
    const char* text;
  } cases[] = {{0, "-00:00"},         {59999, "-00:00"},       {60000, "-00:01"},
               {3900000, "-01:05"},   {86400000, "-24:00"},    {360000000, "-100:00"}};
  for (const auto& c : cases) EXPECT_EQ(CMeetingClock::Format(c.ms), c.text) << c.ms;
}

TEST(RoomCtlModels, ClockChangesOncePerMinuteAndBelongsToItsBar) {
  CMeetingClock first;
  QString text;
  EXPECT_FALSE(first.Tick(1000, &text));  // not started
  first.Start(0xFFFFF000u);               // the tick count wraps during the meeting
  EXPECT_FALSE(first.Tick(0xFFFFF000u + 30000, &text));
  ASSERT_TRUE(first.Tick(0xFFFFF000u + 3900000, &text));
  EXPECT_EQ(text, "-01:05");
  EXPECT_FALSE(first.Tick(0xFFFFF000u + 3930000, &text));
  // A bar of the next meeting does not inherit the values the first one showed.
  CMeetingClock second;
  second.Start(0);
  ASSERT_TRUE(second.Tick(3900000, &text));
  EXPECT_EQ(text, "-01:05");
}

// The bar's timer fires a few percent off the wait it was given (a wait of
// 20 s or more up to half a second off); whatever the error, each new minute
// shows within a tenth of a second after it begins, and the clock wakes a
// few times a minute (it woke every second).
TEST(RoomCtlModels, ClockShowsEachMinuteOnTimeWhateverTheTimerError) {
  for (double error : {-1.0, -0.05, -0.001, 0.0, 0.05, 1.0}) {
    CMeetingClock clock;
    const DWORD start = 0xFFFF0000u;  // the tick count wraps during the meeting
    clock.Start(start);
    DWORD now = start;
    int shown = 0;
    int wakes = 0;
    QString text;
    while (now - start < 20u * 60000u) {
      const DWORD wait = clock.NextTickIn(now);
      ASSERT_GE(wait, 1u);
      ASSERT_LE(wait, 60001u);
      const double off = wait >= 20000u ? error * 500 : wait * error * 0.05;
      now += static_cast<DWORD>(std::max(1.0, wait + off));
      ++wakes;
      if (clock.Tick(now, &text)) shown = text.mid(4).toInt();
      const DWORD elapsed = now - start;
      const int minute = static_cast<int>(elapsed / 60000u);
      // Until 101 ms into a minute the previous one may still show.
      const int allowed = static_cast<int>((elapsed > 101u ? elapsed - 101u : 0u) / 60000u);
      ASSERT_GE(shown, allowed) << error << " at " << elapsed;
      ASSERT_LE(shown, minute) << error << " at " << elapsed;
    }
    EXPECT_LE(wakes, 5 * 20) << error;
  }
}

TEST(RoomCtlModels, ManagementEntriesPerRoleAndRecordingState) {
  struct Case {
    const char* name;
    RightsState r;
    std::vector<int> enabled;  // ids enabled, in display order
    size_t count;
  } cases[] = {
      {"participant", {false, false, false, false, 0, false}, {ID_APPLY_CHAIRMAN}, 8},
      {"participant, room allows recording", {false, false, false, true, 0, false},
       {ID_APPLY_CHAIRMAN, ID_ONLINE_RECORD}, 8},
      {"presenter", {false, true, false, false, 0, false}, {ID_APPLY_CHAIRMAN, ID_STOP_ALL_SPEAKING}, 8},
      {"presenter, server recording", {false, true, true, true, 1, false},
       {ID_APPLY_CHAIRMAN, ID_STOP_ALL_SPEAKING}, 8},
      {"administrator with gateway", {true, false, true, false, 0, true},
       {ID_GIVEUP_CHAIRMAN, ID_ONLINE_RECORD, ID_BULLETIN, ID_CONF_ROLLCALL, ID_CONF_SETTING, ID_STOP_ALL_SPEAKING,
        ID_H323_CALL, ID_VOICE_GROUP, ID_DISMISS_CONF},
       9},
  };
  for (const auto& c : cases) {
    const auto entries = BuildManageEntries(c.r);
    EXPECT_EQ(entries.size(), c.count) << c.name;
    std::vector<int> enabled;
    for (const auto& e : entries)
      if (e.enabled) enabled.push_back(e.id);
    EXPECT_EQ(enabled, c.enabled) << c.name;
    // A chosen entry is carried out exactly when it was offered enabled.
    for (const auto& e : entries) EXPECT_EQ(ManageEntryAllowed(e.id, c.r), e.enabled) << c.name << " " << e.id;
  }
  // Recording entry text and its state at opening.
  EXPECT_EQ(RecordEntryText(true, 0), 2932u);
  EXPECT_EQ(RecordEntryText(true, 1), 889u);
  EXPECT_EQ(RecordEntryText(false, 0), 886u);
  EXPECT_EQ(RecordEntryText(false, 2), 889u);
  EXPECT_TRUE(RecordEntryEnabled({false, false, false, false, 2, false}));  // local recording runs
  EXPECT_FALSE(RecordEntryEnabled({false, false, true, true, 2, false}));   // server mode
  EXPECT_TRUE(RecordEntryEnabled({true, false, true, false, 0, false}));
  // Monitoring button.
  EXPECT_EQ(RightsMonitorButton({true, true}, true).checked, false);
  EXPECT_EQ(RightsMonitorButton({true, false}, true).text, 2881u);
  EXPECT_FALSE(RightsMonitorButton({false, true}, false).enabled);
}

TEST(RoomCtlModels, PopupGeometry) {
  const QRect work(0, 0, 1920, 1040);
  // Under the button, right-aligned; 8 rows at scale 1.
  EXPECT_EQ(ManageListRect(QRect(1820, 31, 100, 38), work, 8, false, 1.0), QRect(1781, 69, 139, 311));
  // Near the bottom it opens upwards, its bottom at the button's bottom.
  EXPECT_EQ(ManageListRect(QRect(1820, 900, 100, 38), work, 8, true, 1.0), QRect(1760, 627, 160, 311));
  // At the left edge it starts at the button's right edge.
  EXPECT_EQ(ManageListRect(QRect(50, 31, 100, 38), work, 1, false, 1.5).x(), 150);
  EXPECT_EQ(ShareListRect(QRect(600, 1000, 90, 43), work, 5, false, 1.0), QRect(600, 803, 139, 197));
  EXPECT_EQ(ShareListRect(QRect(0, 1000, 90, 43), work, 5, true, 1.0).x(), 169);
  EXPECT_EQ(LayoutPopupRect(QRect(1608, 31, 100, 38), false, 1.0), QRect(1604, 73, 109, 165));
  EXPECT_EQ(LayoutPopupRect(QRect(1608, 31, 100, 38), true, 1.0).width(), 130);
  EXPECT_EQ(BullBoardRect(QRect(100, 50, 1500, 900), 1500, 70, true, 1.0), QRect(600, 54, 500, 22));
  EXPECT_EQ(BullBoardRect(QRect(100, 50, 1500, 900), 1500, 10, true, 1.0), QRect(0, -600, 0, 0));
  EXPECT_EQ(BullBoardRect(QRect(100, 50, 1500, 900), 1500, 70, false, 1.0), QRect(0, -600, 0, 0));
  const VolumeRects v = VolumePopRects(QRect(83, 1000, 20, 22), 1.0);
  EXPECT_EQ(v.slider, QRect(83, 852, 20, 110));
  EXPECT_EQ(v.frame, QRect(66, 847, 54, 133));
  // The gap between frame and button keeps the pop-up; beside it does not.
  EXPECT_TRUE(InVolumeZone({90, 990}, QRect(83, 1000, 20, 22), v.frame));
  EXPECT_FALSE(InVolumeZone({200, 990}, QRect(83, 1000, 20, 22), v.frame));
}

TEST(RoomCtlModels, BulletinRunsOutLeftAndReentersRight) {
  EXPECT_EQ(BullScrollStep(1.0), 4);
  EXPECT_EQ(BullScrollStep(1.5), 6);
  EXPECT_EQ(BullScrollNext(100, 50, 500, 4), 96);
  EXPECT_EQ(BullScrollNext(-46, 50, 500, 4), 500);  // right end reaches 0
  EXPECT_EQ(BullScrollNext(-45, 50, 500, 4), -49);
  EXPECT_EQ(NoticeCounter(100), "100/100");
}

TEST(RoomCtlModels, AudioPollMetersMuteAndVolumes) {
  FakeAudio audio;
  audio.params = {{AUDIO_PARAM_PLAY_VOLUME, 70}, {AUDIO_PARAM_CAPTURE_VOLUME, 40}, {AUDIO_PARAM_PLAY_MUTE, 1},
                  {AUDIO_PARAM_CAPTURE_MUTE, 1}, {AUDIO_PARAM_CAPTURE_LEVEL, 0}, {AUDIO_PARAM_PLAY_LEVEL, 0}};
  CAudioState st;
  // Without a control the poll reads zeros and the meters rest.
  auto c = st.Poll();
  EXPECT_FALSE(c.micFrame || c.speakerFrame || c.micVolume || c.speakerVolume);
  EXPECT_EQ(st.ToggleMicMute(), 1);  // fields only
  EXPECT_EQ(st.ToggleMicMute(), 0);
  // Binding unmutes both devices.
  st.Bind(&audio);
  EXPECT_EQ(st.SpeakerVolume(), 70);
  EXPECT_EQ(st.MicVolume(), 40);
  EXPECT_EQ(audio.params[AUDIO_PARAM_PLAY_MUTE], 0);
  EXPECT_EQ(audio.params[AUDIO_PARAM_CAPTURE_MUTE], 0);
  // With sound the frames run 1, 2, 0, 1; with silence they rest at 0.
  audio.params[AUDIO_PARAM_CAPTURE_LEVEL] = 5;
  std::vector<int> frames;
  for (int i = 0; i < 4; ++i) {
    st.Poll();
    frames.push_back(st.MicFrame());
  }
  EXPECT_EQ(frames, (std::vector<int>{1, 2, 0, 1}));
  audio.params[AUDIO_PARAM_CAPTURE_LEVEL] = 0;
  EXPECT_TRUE(st.Poll().micFrame);
  EXPECT_EQ(st.MicFrame(), 0);
  // At rest only when both levels are silent and both meters on their first
  // frame (a meter at frame 0 with sound still moves at the next poll).
  EXPECT_TRUE(st.AtRest());
  audio.params[AUDIO_PARAM_PLAY_LEVEL] = 4;
  for (int i = 0; i < 3; ++i) {
    st.Poll();
    EXPECT_FALSE(st.AtRest()) << "speaker frame " << st.SpeakerFrame();
  }
  audio.params[AUDIO_PARAM_PLAY_LEVEL] = 0;
  st.Poll();
  EXPECT_TRUE(st.AtRest());
  // The request for the next change goes to the control.
  st.WatchChanges(0x4711);
  EXPECT_EQ(audio.stateWnd, 0x4711u);
  // A mute from elsewhere shows at the next poll.
  audio.params[AUDIO_PARAM_CAPTURE_MUTE] = 1;
  EXPECT_TRUE(st.Poll().micMute);
  EXPECT_EQ(st.MicMute(), 1);
  // While the speaker pop-up is open the poll does not move its volume.
  st.SetPopShown(VOLUME_SPEAKER, true);
  audio.params[AUDIO_PARAM_PLAY_VOLUME] = 20;
  EXPECT_FALSE(st.Poll().speakerVolume);
  EXPECT_EQ(st.SpeakerVolume(), 70);
  // A slider released at the top end gives 100, at the bottom 0.
  EXPECT_TRUE(st.OnVolumeChanged(VOLUME_SPEAKER, 0));
  EXPECT_EQ(audio.params[AUDIO_PARAM_PLAY_VOLUME], 100);
  EXPECT_TRUE(st.OnVolumeChanged(VOLUME_MIC, 100));
  EXPECT_EQ(audio.params[AUDIO_PARAM_CAPTURE_VOLUME], 0);
  EXPECT_FALSE(st.OnVolumeChanged(VOLUME_MIC, 100));  // unchanged: nothing written
  st.SetPopShown(VOLUME_SPEAKER, false);
  audio.params[AUDIO_PARAM_PLAY_VOLUME] = 20;
  EXPECT_TRUE(st.Poll().speakerVolume);
  EXPECT_EQ(st.SpeakerVolume(), 20);
}

TEST(RoomCtlModels, LocalRecordingStateMachine) {
  bool folder = true;
  int startResult = 1, starts = 0, stops = 0, failures = 0;
  std::vector<bool> indicator;
  CLocalRecord rec({[&] { return folder; }, [&] { ++failures; },
                    [&] {
                      ++starts;
                      return startResult;
                    },
                    [&] { ++stops; }, [&](bool show) { indicator.push_back(show); }});
  // Start, lost connection, reconnection, stop.
  EXPECT_EQ(rec.Start(), 1);
  EXPECT_EQ(rec.IsRecording(), 1);
  rec.Suspend();
  EXPECT_EQ(rec.IsRecording(), 0);
  EXPECT_EQ(rec.IsResumePending(), 1);
  rec.Resume();
  EXPECT_EQ(rec.IsRecording(), 1);
  EXPECT_EQ(rec.IsResumePending(), 0);
  rec.Resume();  // nothing pending
  EXPECT_EQ(starts, 2);
  rec.StopIfRunning();
  rec.StopIfRunning();
  EXPECT_EQ(stops, 2);
  EXPECT_EQ(indicator, (std::vector<bool>{true, false, true, false}));
  // Suspend while idle marks nothing.
  rec.Suspend();
  EXPECT_EQ(rec.IsResumePending(), 0);
  // The main window refuses; the folder cannot be made.
  startResult = 0;
  EXPECT_EQ(rec.Start(), 0);
  EXPECT_EQ(rec.IsRecording(), 0);
  folder = false;
  EXPECT_EQ(rec.Start(), 0);
  EXPECT_EQ(failures, 1);
  EXPECT_EQ(starts, 3);
  // Losing the recording right stops it, except for an administrator.
  folder = true;
  startResult = 1;
  rec.Start();
  rec.CheckRight(true, false);
  EXPECT_EQ(rec.IsRecording(), 1);
  rec.CheckRight(false, true);
  EXPECT_EQ(rec.IsRecording(), 1);
  rec.CheckRight(false, false);
  EXPECT_EQ(rec.IsRecording(), 0);
}

TEST(RoomCtlModels, MeetingButtonTables) {
  EXPECT_EQ(SpeakButtonLook(2).caption, 2359u);
  EXPECT_TRUE(SpeakButtonLook(2).speakingImages);
  EXPECT_TRUE(SpeakButtonLook(1).checked);
  EXPECT_EQ(SpeakButtonLook(1).dockMicState, 4);
  EXPECT_EQ(SpeakButtonLook(7).caption, 871u);
  struct {
    BYTE speak;
    bool allowed, talk;
    UINT text;
  } tips[] = {{2, false, true, 3223}, {0, false, true, 3256}, {0, true, true, 2914}, {1, true, false, 2911}};
  for (const auto& t : tips) EXPECT_EQ(InterjectTipText(t.speak, t.allowed, t.talk), t.text);
  EXPECT_EQ(LeadButtonLook(0, true).caption, 2890u);
  EXPECT_EQ(LeadButtonLook(0, false).caption, 2893u);
  EXPECT_EQ(LeadButtonLook(1, false).caption, 883u);
  EXPECT_TRUE(LeadButtonLook(2, false).checked);
  EXPECT_FALSE(LeadButtonLook(9, false).change);
  EXPECT_FALSE(RemoteAssistLook(0).visible);
  EXPECT_EQ(RemoteAssistLook(2).caption, 427u);
  EXPECT_EQ(NetSignalImage(0), 1028u);
  EXPECT_EQ(NetSignalImage(7), 1032u);
  EXPECT_TRUE(ShouldAutoNetTip(0, false, true, 100000, 0));
  EXPECT_FALSE(ShouldAutoNetTip(0, false, true, 100000, 20000));
  EXPECT_FALSE(ShouldAutoNetTip(0, true, true, 100000, 0));
  EXPECT_FALSE(ShouldAutoNetTip(1, false, true, 100000, 0));
  EXPECT_EQ(CheckedLayoutEntry(0, 4), 1320);
  EXPECT_EQ(CheckedLayoutEntry(0, 7), 1316);
  EXPECT_EQ(CheckedLayoutEntry(1, 4), 0);
}

// A meeting sound not heard before is decoded away from the GUI thread; when
// it is ready only the sound still asked for starts.
TEST(MeetSoundPlayer, DecodesAwayFromTheGuiThreadAndStartsOnlyWhatIsStillWanted) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  auto file = [&](const char* name, const QByteArray& data) {
    QFile f(dir.filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
    return dir.filePath(name);
  };
  const int rate = kBufferPlayRate;
  const QString a = file("a.wav", Wav(rate * 3 / 2, rate)), b = file("b.wav", Wav(rate / 2, rate)),
                c = file("c.wav", Wav(rate, rate)), bad = file("bad.wav", "RIFF0000WAVEjunk");
  FakeAudio audio;
  CMeetSoundPlayer player;
  struct Step {
    const char* name;
    std::vector<QString> plays;  // in a row; an empty entry is a Stop
    int startsAtOnce;            // buffer plays started before any event is handled
    int starts;                  // and once the decoding is done
    int lastBytes;
    bool playing;
  };
  const Step steps[] = {
      {"a new file plays once decoded", {a}, 0, 1, rate * 3, true},
      {"b asked for, then a (known): b's decoding starts nothing", {b, a}, 2, 2, rate * 3, true},
      {"b is known now: it starts at once", {b}, 3, 3, rate, true},
      {"a file that is no WAV plays nothing", {bad}, 3, 3, rate, false},
      {"stopped while decoding: nothing starts", {c, QString()}, 3, 3, rate, false},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    for (const QString& p : s.plays) {
      if (p.isEmpty())
        player.Stop();
      else
        EXPECT_TRUE(player.Play(p, &audio));
    }
    EXPECT_EQ(audio.starts, s.startsAtOnce);
    ASSERT_TRUE(ui1test::WaitFor([&] { return !player.IsDecoding(); }));
    EXPECT_EQ(audio.starts, s.starts);
    EXPECT_EQ(audio.lastBytes, s.lastBytes);
    EXPECT_EQ(player.IsPlaying(), s.playing);
  }
  EXPECT_FALSE(player.Play(a, nullptr)) << "nothing to play it on";
}
