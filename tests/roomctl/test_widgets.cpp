// The meeting-room control windows offscreen: commands of the bars and
// pop-ups reaching the main window, refusals by role, the status bar's device
// buttons, meters, volume pop-up and recording, the system messages, the
// bulletin strip and the notice dialog.
#include <QFontMetrics>
#include <QLabel>
#include <QTextBlock>
#include <QTextEdit>
#include <utility>

#include "Common/Fonts.h"
#include "Common/SkinStyle.h"
#include "RoomCtlTestSupport.h"
#include "components/media/AudioControl.h"
#include "components/media/DeviceRegistry.h"
#include "platform/core/MessageTarget.h"
#include "roomctl/DlgNetTip.h"
#include "roomctl/DlgBullBoardStand.h"
#include "roomctl/DlgConfLayout.h"
#include "roomctl/DlgControlBar.h"
#include "roomctl/DlgHouselamp.h"
#include "roomctl/DlgStatusBar.h"
#include "roomctl/DlgSystemChat.h"
#include "roomctl/DlgVolumeControl.h"
#include "roomctl/NoticeEdit.h"
#include "ui/ButtonCheck.h"
#include "ui/DlgPopSwitch.h"
#include "ui/KZBitSlider.h"
#include "ui/KzPngButton.h"
#include "ui/PopSwitchLayout.h"
#include "ui/UiMessages.h"

using namespace roomtest;
using namespace kz::roomctl;

namespace {

class FakeAudio : public IAudioControl {
 public:
  bool OpenCapture(int) override { return true; }
  void CloseCapture() override {}
  bool OpenPlayer(int) override { return true; }
  void ClosePlayer() override {}
  int GetParam(int id, int* v) override {
    *v = params[id];
    return 1;
  }
  int SetParam(int id, const int* v) override {
    params[id] = *v;
    return 1;
  }
  void StartBufferPlay() override {}
  void PlayBuffer(const void*, int) override {}
  void StopBufferPlay() override {}
  void SetNotifyWindow(HWND32) override {}
  void SetVoiceIncentive(bool, WORD) override {}
  void SetStateWindow(HWND32 hwnd) override { stateWnd = hwnd; }
  HWND32 stateWnd = 0;
  std::map<int, int> params;
};

class RoomCtlWidgets : public ui1test::ToolkitTest {
 protected:
  void SetUp() override {
    ToolkitTest::SetUp();
    g_AppInfo.bMeetMonitor = 0;
    g_AppInfo.byMaxMonitorVideos = 9;
    g_bServerRecord = 0;
    main.resize(1280, 720);
  }
  // The bar shown at the foot of the shown window, its pop-ups made: its tip.
  CDlgNetTip* ShowWithTip(CDlgStatusBar& bar) {
    main.show();
    bar.setGeometry(0, 600, 1000, 44);
    bar.show();
    bar.CreatePopups();
    return bar.NetTip();
  }
  QWidget main;
  HostRecorder rec;
  BoxWatcher boxes;
};

void ClickEntry(CDlgPopSwitch* list, int id) {
  list->OnItemClick(kz::ui::POPSWITCH_ITEM_ID, id);
  Pump();
}

}  // namespace

TEST_F(RoomCtlWidgets, ManagementChoicesReachTheMainWindowOnlyWhileTheRoleAllows) {
  CDlgControlBar bar(&main, &rec.host);
  EXPECT_EQ(bar.ManageList(), nullptr);  // made two seconds after the bar
  // A click before that makes the list and opens it; a second one closes it.
  bar.OnMeetManage();
  CDlgPopSwitch* list = bar.ManageList();
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(list->isVisible());
  bar.OnMeetManage();
  EXPECT_FALSE(list->isVisible());
  bar.CreatePopups();  // the bar's own time: the same list
  EXPECT_EQ(bar.ManageList(), list);
  rec.admin = true;
  bar.RefreshManageMenu();
  EXPECT_EQ(list->GetRowCount(), 8);  // no gateway in this room
  bar.OnMeetManage();
  EXPECT_TRUE(list->isVisible());
  ClickEntry(list, ID_BULLETIN);
  EXPECT_EQ(rec.commands, std::vector<UINT>{ID_BULLETIN});
  EXPECT_FALSE(list->isVisible());
  // Rights lost while the list was filled for an administrator: the entry is refused.
  rec.admin = false;
  ClickEntry(list, ID_DISMISS_CONF);
  EXPECT_EQ(rec.commands.size(), 1u);
  bar.RefreshManageMenu();
  ASSERT_NE(list->Item(ID_APPLY_CHAIRMAN), nullptr);
  EXPECT_FALSE(list->Item(ID_DISMISS_CONF)->isEnabled());
  EXPECT_FALSE(bar.Button(1051)->isEnabled());
  ClickEntry(list, ID_APPLY_CHAIRMAN);
  EXPECT_EQ(rec.commands.back(), static_cast<UINT>(ID_APPLY_CHAIRMAN));
  // Full screen and close go to the main window.
  bar.Button(1034)->click();
  bar.Button(1036)->click();
  EXPECT_EQ(rec.commands.back(), static_cast<UINT>(ID_FULLSCREEN));
  EXPECT_EQ(rec.calls, QStringList{"close"});
}

TEST_F(RoomCtlWidgets, TitleLockAndDisplayMode) {
  rec.locked = true;
  CDlgControlBar bar(&main, &rec.host);
  bar.SetRoomTitle("Board", 7);
  EXPECT_EQ(bar.TitleText(), GetLangText(1) + "-Board(ID:7)");
  EXPECT_EQ(bar.ClockText(), "-00:00");
  EXPECT_TRUE(bar.IsLockShown());
  bar.SetMainMode(1);
  EXPECT_FALSE(bar.IsHintShown());
  bar.SetMainMode(2);
  EXPECT_TRUE(bar.IsHintShown());
  // Keys never press the bar's buttons.
  QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
  QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
  QKeyEvent letter(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
  kz::CWndHooks& hooks = bar;
  EXPECT_TRUE(hooks.PreTranslateKey(&space));
  EXPECT_TRUE(hooks.PreTranslateKey(&copy));
  EXPECT_FALSE(hooks.PreTranslateKey(&letter));
}

TEST_F(RoomCtlWidgets, LayoutPopupsPostTheirCommands) {
  CDlgControlBar bar(&main, &rec.host);
  bar.CreatePopups();
  CDlgConfLayout* layout = bar.LayoutPopup();
  ASSERT_NE(layout, nullptr);
  // Not the presenter: a message and no pop-up.
  bar.OnMeetLayout();
  EXPECT_EQ(boxes.texts, QStringList{GetLangText(3259)});
  EXPECT_FALSE(layout->isVisible());
  rec.leader = true;
  bar.SetMainMode(0);
  bar.OnMeetLayout();
  ASSERT_TRUE(layout->isVisible());
  EXPECT_EQ(layout->width(), 109);
  EXPECT_TRUE(layout->Item(CDlgConfLayout::IDC_VIDEO)->GetCheck());
  // The video layouts show with it, beside it from the first moment on (not
  // where they were made until the mouse rests on the video entry).
  CDlgLayout* sub = layout->SubPopup();
  ASSERT_TRUE(sub->isVisible());
  EXPECT_EQ(sub->geometry(), LayoutSubRect(QRect(layout->pos(), layout->size()), g_fExchangePW));
  // The current layout is checked when the video entry is hovered.
  layout->OnEntryHover(CDlgConfLayout::IDC_VIDEO, true);
  ASSERT_TRUE(sub->isVisible());
  EXPECT_TRUE(sub->Item(1320)->GetCheck());
  layout->OnEntryHover(CDlgConfLayout::IDC_DATA, true);
  EXPECT_FALSE(sub->isVisible());
  layout->OnEntryHover(CDlgConfLayout::IDC_VIDEO, true);
  sub->OnCommand(1319);
  EXPECT_EQ(rec.commands, std::vector<UINT>{32857});
  EXPECT_FALSE(sub->isVisible());
  EXPECT_FALSE(layout->isVisible());
  // Data layout; polling while it runs stops it without opening the settings.
  struct {
    int entry;
    bool cycling;
    const char* call;
    size_t commands;
  } cases[] = {{CDlgConfLayout::IDC_DATA, false, "mode:1", 1},
               {CDlgConfLayout::IDC_MIXED, false, "mode:2", 1},
               {CDlgConfLayout::IDC_CYCLE, true, "stopCycle", 1},
               {CDlgConfLayout::IDC_CYCLE, false, nullptr, 2}};
  for (const auto& c : cases) {
    rec.cycling = c.cycling;
    rec.calls.clear();
    bar.OnMeetLayout();
    ASSERT_TRUE(layout->isVisible());
    EXPECT_EQ(sub->pos(), LayoutSubRect(QRect(layout->pos(), layout->size()), g_fExchangePW).topLeft());
    layout->OnCommand(c.entry);
    EXPECT_FALSE(layout->isVisible());
    if (c.call != nullptr) {
      EXPECT_EQ(rec.calls, QStringList{c.call});
    }
    EXPECT_EQ(rec.commands.size(), c.commands);
  }
  EXPECT_EQ(rec.commands.back(), static_cast<UINT>(ID_VIDEO_CYCLE_SET));
  // In data display no video layout is checked.
  bar.SetMainMode(1);
  bar.OnMeetLayout();
  layout->OnEntryHover(CDlgConfLayout::IDC_VIDEO, true);
  for (int id : {1316, 1318, 1315, 1319, 1320, 1321}) EXPECT_FALSE(sub->Item(id)->GetCheck());
  // The presenter's click before the bar's pop-ups exist (two seconds after
  // the bar) opens them all the same.
  CDlgControlBar early(&main, &rec.host);
  ASSERT_EQ(early.LayoutPopup(), nullptr);
  early.OnMeetLayout();
  ASSERT_NE(early.LayoutPopup(), nullptr);
  EXPECT_TRUE(early.LayoutPopup()->isVisible());
  EXPECT_TRUE(early.LayoutPopup()->SubPopup()->isVisible());
}

TEST_F(RoomCtlWidgets, MonitoringToggleAndRefusals) {
  CDlgControlBar bar(&main, &rec.host);
  CKzPngButton* monitor = bar.Button(1051);
  rec.admin = true;
  bar.UpdateRightsState();
  EXPECT_TRUE(monitor->isEnabled());
  bar.OnMeetingMonitor();
  EXPECT_TRUE(monitor->GetChecked());
  EXPECT_EQ(monitor->text(), GetLangText(2881));
  EXPECT_EQ(g_AppInfo.bMeetMonitor, 1);
  // The core posts 1051 when it ends monitoring.
  bar.PostCommand(1051);
  Pump();
  EXPECT_FALSE(monitor->GetChecked());
  EXPECT_EQ(monitor->text(), GetLangText(2878));
  EXPECT_EQ(rec.calls, (QStringList{"startPaging", "stopPaging"}));
  // A room without monitoring, and the presenter, get a message only.
  g_AppInfo.byMaxMonitorVideos = 0;
  bar.OnMeetingMonitor();
  rec.leader = true;
  bar.OnMeetingMonitor();
  EXPECT_EQ(boxes.texts, (QStringList{FormatLangText(115, {"0"}), GetLangText(2884)}));
  EXPECT_FALSE(monitor->GetChecked());
  EXPECT_EQ(rec.calls.size(), 2);
}

TEST_F(RoomCtlWidgets, StatusBarDevicesWithoutDevicesAndWithAFakeAudioControl) {
  auto& reg = kz::media::DeviceRegistry::Instance();
  reg.SetSource(kz::media::DeviceSource::Synthetic);
  reg.UnplugAllSynthetic();
  reg.SetSyntheticAudio(false, false);
  CDlgStatusBar bar(&main, &rec.host);
  reg.SetSource(kz::media::DeviceSource::Automatic);
  CKzPngButton* mic = bar.Button(1048);
  CKzPngButton* speaker = bar.Button(1049);
  CKzPngButton* camera = bar.Button(1047);
  EXPECT_FALSE(camera->isEnabled());
  EXPECT_FALSE(mic->isEnabled());
  EXPECT_FALSE(speaker->isEnabled());
  bar.SetNoCamera(0);
  EXPECT_TRUE(camera->isEnabled());
  bar.EnableAudioButton(true, true);
  EXPECT_TRUE(mic->isEnabled());
  // Without an audio control a toggle changes only the bar's own state.
  mic->click();
  EXPECT_TRUE(mic->GetChecked());
  EXPECT_EQ(bar.Audio().MicMute(), 1);
  mic->click();
  // Camera: checked means off; the main window hears "cameras on" = was off.
  std::vector<bool> cameras;
  rec.host.setAllCameras = [&](bool on) { cameras.push_back(on); };
  camera->click();
  camera->click();
  EXPECT_EQ(cameras, (std::vector<bool>{false, true}));
  bar.SetCameraState(false);
  EXPECT_TRUE(camera->GetChecked());

  // Binding a muted device unmutes it. While all is silent the meter has no
  // timer and waits for the control's notice; with sound it animates, and it
  // comes to rest again by itself. Hidden, the bar polls nothing.
  main.show();
  bar.show();
  FakeAudio audio;
  audio.params = {{AUDIO_PARAM_CAPTURE_MUTE, 1}, {AUDIO_PARAM_PLAY_MUTE, 1}, {AUDIO_PARAM_PLAY_VOLUME, 60}};
  bar.SetAudioControl(&audio);
  EXPECT_FALSE(mic->GetChecked());
  EXPECT_FALSE(speaker->GetChecked());
  EXPECT_FALSE(bar.IsTimerActive(TIMER_LEVEL_METER));
  EXPECT_EQ(audio.stateWnd, bar.GetSafeHwnd());
  auto sound = [&](int level) {
    audio.params[AUDIO_PARAM_CAPTURE_LEVEL] = level;
    // As the engine does: one notice per request.
    if (level != 0 && audio.stateWnd != 0)
      kz::PostMessage(std::exchange(audio.stateWnd, 0), WM_AUDIO_STATE_CHANGED);
  };
  sound(3);
  ASSERT_TRUE(WaitFor([&] { return bar.Audio().MicFrame() == 2; }));
  EXPECT_TRUE(bar.IsTimerActive(TIMER_LEVEL_METER));
  sound(0);
  ASSERT_TRUE(WaitFor([&] { return !bar.IsTimerActive(TIMER_LEVEL_METER); }));
  EXPECT_EQ(bar.Audio().MicFrame(), 0);
  EXPECT_EQ(audio.stateWnd, bar.GetSafeHwnd());
  bar.hide();
  sound(3);
  Pump();
  EXPECT_FALSE(bar.IsTimerActive(TIMER_LEVEL_METER));
  bar.show();
  EXPECT_TRUE(bar.IsTimerActive(TIMER_LEVEL_METER));
  sound(0);
  ASSERT_TRUE(WaitFor([&] { return !bar.IsTimerActive(TIMER_LEVEL_METER); }));
  // A mute set elsewhere (the full-screen bar) shows on the button.
  bar.OnFullScreenCommand(1);
  EXPECT_EQ(audio.params[AUDIO_PARAM_CAPTURE_MUTE], 1);
  EXPECT_TRUE(mic->GetChecked());

  // The volume pop-up over the speaker: the slider reports, the engine follows.
  bar.OnBtnHover(1049);
  CDlgVolumeControl* pop = bar.VolumePop(VOLUME_SPEAKER);
  ASSERT_TRUE(pop->isVisible());
  EXPECT_TRUE(bar.VolumeFrame(VOLUME_SPEAKER)->isVisible());
  EXPECT_EQ(pop->Slider()->GetPos(), 40);  // counted from the top
  // The slider stands inside its frame and is drawn there, where the pointer
  // coming up from the button reaches it (not at the frame's offsets on the
  // screen, leaving the frame an empty box).
  CDlgPopSwitch* frame = bar.VolumeFrame(VOLUME_SPEAKER);
  EXPECT_EQ(pop->window(), frame);
  const QRect track(pop->Slider()->mapToGlobal(QPoint(0, 0)), pop->Slider()->size());
  EXPECT_TRUE(frame->frameGeometry().contains(track)) << "slider at " << track.x() << "," << track.y();
  const QColor thumb =
      frame->grab().toImage().pixelColor(pop->Slider()->mapTo(frame, pop->Slider()->GetThumbRect().center()));
  EXPECT_GT(thumb.blue(), thumb.red() + 60) << "no thumb drawn in the frame: " << qPrintable(thumb.name());
  pop->Slider()->SetPos(75);
  pop->SendMessage(WM_SLIDER_CHANGED, 1105, 0);
  Pump();
  EXPECT_EQ(audio.params[AUDIO_PARAM_PLAY_VOLUME], 75);
  // The cursor is far away: the pop-up closes at the next check.
  ASSERT_TRUE(WaitFor([&] { return !pop->isVisible(); }));
}

TEST_F(RoomCtlWidgets, StatusBarRecordingShareListAndPresenter) {
  rec.recordAllowed = true;
  CDlgStatusBar bar(&main, &rec.host);
  CKzPngButton* indicator = bar.Button(1052);
  EXPECT_TRUE(indicator->isHidden());
  EXPECT_EQ(bar.StartLocalRecord(), 1);
  EXPECT_FALSE(indicator->isHidden());
  bar.SuspendRecord();
  EXPECT_TRUE(indicator->isHidden());
  bar.ResumeRecord();
  EXPECT_EQ(bar.IsLocalRecording(), 1);
  rec.recordAllowed = false;
  bar.CheckRecordRight();
  EXPECT_EQ(bar.IsLocalRecording(), 0);
  EXPECT_EQ(rec.calls, (QStringList{"startRecord", "stopRecord", "startRecord", "stopRecord"}));

  bar.CreatePopups();
  CDlgPopSwitch* share = bar.ShareList();
  ASSERT_NE(share, nullptr);
  EXPECT_TRUE(share->Item(32833)->isEnabled());
  EXPECT_FALSE(share->Item(32837)->isEnabled());
  share->OnItemClick(kz::ui::POPSWITCH_ITEM_ID, 32837);  // refused: not the presenter
  share->OnItemClick(kz::ui::POPSWITCH_ITEM_ID, 32833);
  Pump();
  EXPECT_EQ(rec.commands, std::vector<UINT>{32833});
  rec.leader = true;
  bar.SetLeadButtonState(2);
  EXPECT_EQ(bar.Button(1251)->text(), GetLangText(2896));
  EXPECT_TRUE(share->Item(32837)->isEnabled());
  share->OnItemClick(kz::ui::POPSWITCH_ITEM_ID, 32837);
  Pump();
  EXPECT_EQ(rec.commands.back(), 32837u);
  bar.SetLeadButtonState(0);
  EXPECT_FALSE(share->Item(32863)->isEnabled());
  EXPECT_EQ(bar.Button(1251)->text(), GetLangText(2893));
  // Speak state and interjection tip.
  BYTE speak = 1;
  rec.host.mySpeakState = [&] { return speak; };
  bar.RefreshSpeakButtons(speak);
  EXPECT_EQ(bar.Button(1250)->text(), GetLangText(874));
  EXPECT_TRUE(bar.Button(1250)->GetChecked());
  bar.SetPushToTalkTag(1);
  bar.UpdateInterjectTip();
  EXPECT_EQ(bar.Button(1053)->text(), GetLangText(2914));
  // Remote assistance follows the control state.
  int control = 2;
  rec.host.remoteControlState = [&] { return control; };
  bar.UpdateRemoteControlButton();
  EXPECT_FALSE(bar.Button(1364)->isHidden());
  EXPECT_EQ(bar.Button(1364)->text(), GetLangText(427));
  control = 0;
  bar.UpdateRemoteControlButton();
  EXPECT_TRUE(bar.Button(1364)->isHidden());
}

TEST_F(RoomCtlWidgets, SystemMessagesAreColouredAndCapped) {
  CDlgSystemChat dlg;
  dlg.AddSystemMsg("first");
  dlg.AddSystemMsg("two\nlines");
  QTextDocument* doc = dlg.View()->document();
  ASSERT_EQ(doc->blockCount(), 5);
  EXPECT_TRUE(doc->findBlockByNumber(0).text().startsWith(GetLangText(502) + ": ("));
  EXPECT_EQ(doc->findBlockByNumber(1).text(), "first");
  EXPECT_EQ(doc->findBlockByNumber(4).text(), "lines");
  const QTextCharFormat header = doc->findBlockByNumber(0).begin().fragment().charFormat();
  const QTextCharFormat line = doc->findBlockByNumber(4).begin().fragment().charFormat();
  EXPECT_EQ(header.foreground().color(), QColor(50, 50, 50));
  EXPECT_EQ(line.foreground().color(), QColor(0, 0, 255));
  for (int i = 0; i < kSysMsgHistoryMax; ++i) dlg.AddSystemMsg(QStringLiteral("m%1").arg(i));
  EXPECT_EQ(dlg.MessageCount(), kSysMsgHistoryMax);
  EXPECT_EQ(doc->blockCount(), 2 * kSysMsgHistoryMax);
  EXPECT_EQ(doc->findBlockByNumber(1).text(), "m0");
}

TEST_F(RoomCtlWidgets, BulletinStripRunsAndRestarts) {
  CDlgBullBoardStand strip;
  strip.Create();
  strip.MoveWindow(0, 0, 300, 22);
  strip.SetScrollText("A notice that runs");
  const int width = strip.TextWidth();
  EXPECT_GT(width, 5);
  strip.show();
  EXPECT_EQ(strip.Carrier()->x(), 0);
  ASSERT_TRUE(WaitFor([&] { return strip.Carrier()->x() < 0; }));
  EXPECT_EQ(strip.Carrier()->x() % 4, 0);
  strip.SetScrollText("New");
  EXPECT_EQ(strip.Carrier()->x(), 0);
  EXPECT_LT(strip.TextWidth(), width);
  strip.SetScrollText(QString());
  EXPECT_EQ(strip.TextWidth(), 0);
}

TEST_F(RoomCtlWidgets, NoticeDialogChangesStateOnlyOnTheRoomsEcho) {
  CDlgHouselamp dlg(&main, &rec.host);
  dlg.ShowDialog(SW_SHOW);
  dlg.Edit()->setText("Break at ten");
  EXPECT_EQ(dlg.CounterText(), "12/100");
  // A participant's press does nothing.
  dlg.OnPublish();
  EXPECT_TRUE(rec.calls.isEmpty());
  rec.admin = true;
  dlg.OnPublish();
  EXPECT_EQ(rec.calls, (QStringList{"send:Break at ten", "strip:Break at ten"}));
  EXPECT_FALSE(dlg.IsNoticeRunning());
  EXPECT_TRUE(dlg.isVisible());
  dlg.ApplyNotice("Break at ten", true);
  EXPECT_TRUE(dlg.IsNoticeRunning());
  EXPECT_FALSE(dlg.isVisible());
  EXPECT_EQ(dlg.PublishButton()->text(), GetLangText(3028));
  // Cancel sends the empty bulletin; the dialog keeps its text until the echo.
  rec.calls.clear();
  dlg.OnPublish();
  EXPECT_EQ(rec.calls, (QStringList{"send:", "strip:"}));
  EXPECT_TRUE(dlg.IsNoticeRunning());
  dlg.ApplyNotice(QString(), true);
  EXPECT_FALSE(dlg.IsNoticeRunning());
  EXPECT_EQ(dlg.Edit()->text(), "Break at ten");
  EXPECT_EQ(dlg.PublishButton()->text(), GetLangText(3025));
  // An empty notice is refused with a message; typing stops at 100 characters.
  dlg.Edit()->clear();
  rec.calls.clear();
  dlg.OnPublish();
  EXPECT_EQ(boxes.texts, QStringList{GetLangText(3109)});
  EXPECT_TRUE(rec.calls.isEmpty());
  dlg.Edit()->setText(QString(120, QChar(0x4E2D)));
  EXPECT_EQ(dlg.CounterText(), "100/100");
  EXPECT_EQ(dlg.Edit()->text().size(), 100);
  // Enter makes a new line in the edit, a blank is typed like any character;
  // a running notice cannot be typed over.
  dlg.Edit()->clear();
  dlg.Edit()->setFocus();
  auto type = [&](int key, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(dlg.Edit(), &press);
  };
  type(Qt::Key_A, "a");
  type(Qt::Key_Space, " ");
  type(Qt::Key_Return, "\r");
  type(Qt::Key_B, "b");
  EXPECT_EQ(dlg.Edit()->text(), "a \nb");
  dlg.ApplyNotice("a\nb", true);
  type(Qt::Key_C, "c");
  type(Qt::Key_Space, " ");
  EXPECT_EQ(dlg.Edit()->text(), "a\nb");
}

TEST_F(RoomCtlWidgets, BulletinTextShowsAndHidesTheStrip) {
  main.show();
  CDlgControlBar bar(&main, &rec.host);
  bar.show();
  bar.SetBulletinText("early");  // no strip yet: nothing
  bar.CreatePopups();
  CDlgBullBoardStand* strip = bar.BullBoard();
  ASSERT_NE(strip, nullptr);
  EXPECT_TRUE(strip->isHidden());
  bar.SetBulletinText("Notice");
  EXPECT_FALSE(strip->isHidden());
  EXPECT_EQ(strip->GetText(), "Notice");
  EXPECT_EQ(strip->width(), bar.width() / 3);
  bar.SetBulletinText(QString());
  EXPECT_TRUE(strip->isHidden());
  // The room's lock state shows or hides the lock label, never the bar.
  for (int cmd : {SW_HIDE, SW_SHOWNORMAL, SW_HIDE}) {
    bar.ShowBar(cmd);
    EXPECT_EQ(bar.IsLockShown(), cmd != SW_HIDE) << cmd;
    EXPECT_FALSE(bar.isHidden()) << cmd;
  }
}

// The English prompt wraps to two lines: the tip the bar shows holds it, in
// every language.
TEST_F(RoomCtlWidgets, NetworkTipHoldsItsPromptInEveryLanguage) {
  CDlgStatusBar bar(&main, &rec.host);
  CDlgNetTip* tip = ShowWithTip(bar);
  ASSERT_NE(tip, nullptr);
  for (int language : {0, 1, 2}) {
    g_ConfigManger.SetLanguage(language);
    tip->ReloadTexts();
    ASSERT_TRUE(bar.ShowNetTip()) << language;
    EXPECT_EQ(tip->height(), tip->NeededHeight()) << language;
    EXPECT_EQ(tip->height() > 125, language == 1) << language;
  }
  g_ConfigManger.SetLanguage(0);
}

// The idle interjection tip names the key that interjects (F2), never Space,
// and its caption fits beside its picture in every language.
TEST_F(RoomCtlWidgets, InterjectionTipNamesTheTalkKeyAndFitsInEveryLanguage) {
  rec.host.mySpeakState = [] { return BYTE{0}; };
  rec.host.isInterjectAllowed = [] { return true; };
  CDlgStatusBar bar(&main, &rec.host);
  ShowWithTip(bar);
  CKzPngButton* tip = bar.Button(1053);
  for (int language : {0, 1, 2}) {
    g_ConfigManger.SetLanguage(language);
    bar.ReloadTexts();
    bar.UpdateInterjectTip();
    const QString text = tip->text();
    EXPECT_TRUE(text.contains(QStringLiteral("F2"))) << language << " " << text.toStdString();
    for (const char* space : {"空格", "空白", "Space"})
      EXPECT_FALSE(text.contains(QString::fromUtf8(space))) << language << " " << text.toStdString();
    EXPECT_LE(QFontMetrics(g_fontDefault).horizontalAdvance(text) + ScalePx(18), ScalePx(110))
        << language << " " << text.toStdString();
  }
  g_ConfigManger.SetLanguage(0);
}

TEST_F(RoomCtlWidgets, NetworkTipOpensAtPoorLevelAtMostEvery90Seconds) {
  CDlgStatusBar bar(&main, &rec.host);
  CDlgNetTip* tip = ShowWithTip(bar);
  ASSERT_NE(tip, nullptr);
  g_AppInfo.bSmartAdjust = 1;
  g_AppInfo.bNetAutoPrompt = 1;
  bar.SetNetQuality(0);
  EXPECT_FALSE(tip->isVisible());  // smart adjustment on: no automatic tip
  g_AppInfo.bSmartAdjust = 0;
  bar.SetNetQuality(0);
  EXPECT_TRUE(tip->isVisible());
  EXPECT_EQ(tip->width(), 215);
  EXPECT_EQ(tip->Level(), 0);
  tip->hide();
  bar.SetNetQuality(0);  // within 90 s of the last tip
  EXPECT_FALSE(tip->isVisible());
  bar.SetNetQuality(2);
  EXPECT_EQ(tip->Level(), 2);  // the tip follows the bar's level
  EXPECT_EQ(bar.NetLevel(), 2);
}
