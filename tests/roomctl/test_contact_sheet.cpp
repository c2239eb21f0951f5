// Renders the bars and pop-ups of the meeting room in zh-CN and en into one
// picture, contact_sheet_roomctl.png in the build folder, for review.
#include <QPainter>

#include "RoomCtlTestSupport.h"
#include "roomctl/DlgBullBoardStand.h"
#include "roomctl/DlgConfLayout.h"
#include "roomctl/DlgControlBar.h"
#include "roomctl/DlgHouselamp.h"
#include "roomctl/DlgStatusBar.h"
#include "roomctl/DlgSystemChat.h"
#include "roomctl/DlgVolumeControl.h"
#include "ui/DlgPopSwitch.h"
#include "roomctl/NoticeEdit.h"
#include "support/ContactSheet.h"
#include "ui/KzPngButton.h"

using namespace roomtest;

namespace {

using Shot = kztest::SheetShot;

// Used for the widgets that are not layered. The ground is the same light colour that Surface
// fills in, so both kinds of picture look alike on the sheet.
QImage Grab(QWidget* w) {
  return ui1test::Render(w, QColor(0xF4, 0xF6, 0xF9));
}

// Layered pop-ups show their composed surface.
QImage Surface(CKZDialogEx* d) {
  // Redraw comes first because both the size of the new image and its pixels are then taken from
  // the surface.
  d->Redraw(true);
  QImage img(d->Surface().size(), QImage::Format_ARGB32_Premultiplied);
  img.fill(QColor(0xF4, 0xF6, 0xF9));
  QPainter p(&img);
  p.drawImage(0, 0, d->Surface());
  return img;
}

// Builds the whole set for one language. The language is set before any control is created, and
// all controls are locals that are gone on return; the shots keep only finished images. The size
// and text choices below treat language 1 as English.
std::vector<Shot> Shots(int language) {
  g_ConfigManger.SetLanguage(language);
  std::vector<Shot> out;
  QWidget main;
  main.resize(1200, 700);
  HostRecorder rec;
  rec.admin = true;
  rec.leader = true;
  rec.locked = true;
  rec.host.roomName = [] { return QStringLiteral("Product review"); };
  // The hook reads this variable by reference, so it is declared before the bars and outlives
  // them.
  BYTE speak = 1;
  rec.host.mySpeakState = [&] { return speak; };
  rec.host.remoteControlState = [] { return 1; };

  CDlgControlBar bar(&main, &rec.host);
  bar.resize(1200, 70);
  bar.SetRoomTitle(QStringLiteral("Product review"), 81234);
  bar.SetMainMode(0);
  bar.CreatePopups();
  bar.Button(1051)->SetChecked(1);
  bar.UpdateRightsState();
  out.push_back({Grab(&bar), "control bar (administrator, monitoring on, locked)"});

  CDlgStatusBar status(&main, &rec.host);
  status.resize(1000, 44);
  status.SetLeadButtonState(2);
  status.RefreshSpeakButtons(1);
  status.UpdateRemoteControlButton();
  status.ShowRecordIndicator(SW_SHOW);
  status.SetNetQuality(1);
  out.push_back({Grab(&status), "status bar (presenter, hand raised, recording, assisting)"});

  CDlgPopSwitch* manage = bar.ManageList();
  // The height is 45 for the first row and 38 for each further one: five rows would give 45 + 38 *
  // 4 = 197, which is also the fixed height of the share list below. English gets the wider list.
  manage->resize(language == 1 ? 160 : 139, 45 + 38 * (manage->GetRowCount() - 1));
  out.push_back({Surface(manage), "management list"});

  CDlgConfLayout* layout = bar.LayoutPopup();
  layout->resize(language == 1 ? 130 : 109, 165);
  layout->SetMode(0);
  out.push_back({Surface(layout), "layout pop-up"});
  // The video entry is hovered first, as a user would do it, and only then is the sub pop-up
  // fetched, sized and drawn.
  layout->OnEntryHover(CDlgConfLayout::IDC_VIDEO, true);
  CDlgLayout* sub = layout->SubPopup();
  sub->resize(109, 230);
  sub->SetState(0, 4);
  out.push_back({Surface(sub), "video layouts"});

  status.CreatePopups();
  CDlgPopSwitch* share = status.ShareList();
  share->resize(language == 1 ? 169 : 139, 45 + 38 * 4);
  out.push_back({Surface(share), "share list"});

  status.OnBtnHover(1049);
  CDlgPopSwitch* frame = status.VolumeFrame(kz::roomctl::VOLUME_SPEAKER);
  frame->resize(54, 133);
  QImage vol = Surface(frame);
  {
    // The volume control is a widget apart from its frame, so it is painted onto the frame's
    // picture by hand. Its left edge is 27 - 10 = 17, where 27 is the middle of the 54 wide frame.
    // The inner block ends the painter before the image is copied into the list.
    QPainter p(&vol);
    p.drawImage(27 - 10, 5, Grab(status.VolumePop(kz::roomctl::VOLUME_SPEAKER)));
  }
  out.push_back({vol, "volume"});

  CDlgBullBoardStand strip;
  strip.Create();
  strip.resize(400, 22);
  strip.SetScrollText(language == 1 ? QStringLiteral("The meeting resumes at 14:00") : QStringLiteral("会议将于14:00继续"));
  out.push_back({Grab(&strip), "bulletin strip"});

  CDlgHouselamp lamp(&main, &rec.host);
  lamp.Create(&main);
  // The edit is filled before ApplyNotice, which is given the text read back from it.
  lamp.Edit()->setText(language == 1 ? QStringLiteral("Lunch break until 14:00") : QStringLiteral("午休至14:00"));
  lamp.ApplyNotice(lamp.Edit()->text(), true);
  out.push_back({Grab(&lamp), "notice dialog (notice running)"});

  CDlgSystemChat sys;
  sys.Create();
  sys.resize(300, 260);
  sys.AddSystemMsg(language == 1 ? QStringLiteral("Alice(12) joined the meeting") : QStringLiteral("Alice(12) 进入会议"));
  sys.AddSystemMsg(language == 1 ? QStringLiteral("Recording started") : QStringLiteral("开始录制"));
  out.push_back({Grab(&sys), "system messages"});
  return out;
}

}  // namespace

class RoomCtlContactSheet : public ui1test::ToolkitTest {};

TEST_F(RoomCtlContactSheet, BarsAndPopupsInBothLanguages) {
  // Stays in force for both languages, so a message box raised by a control is recorded and cannot
  // halt the run.
  BoxWatcher boxes;
  const std::vector<Shot> shots = kztest::InBothLanguages(Shots);
  // The language is global and Shots leaves it at the last one drawn; it is set to 0 for the tests
  // that follow.
  g_ConfigManger.SetLanguage(0);
  // An empty image stops the test here with its label, before the sheet is put together.
  for (const auto& s : shots) ASSERT_FALSE(s.image.isNull()) << s.label.toStdString();
  // Wide shots one per row, small ones side by side.
  ASSERT_TRUE(kztest::ContactSheet(shots, 1240).save(QStringLiteral(KZ_BINARY_DIR "/contact_sheet_roomctl.png")));
}
