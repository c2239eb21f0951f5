// Renders the full-screen bar, the pull tab, the meeting pop-up menus, the
// meeting-sounds and media quality pop-ups, the network tip and the call
// statistics window in zh-CN and en into contact_sheet_roomctl_fullscreen.png
// in the build folder, for review.
#include <QPainter>

#include "Common/AppInfo.h"
#include "RoomCtlTestSupport.h"
#include "roomctl/DlgCallStatistics.h"
#include "roomctl/DlgExpand.h"
#include "roomctl/DlgFullDockX.h"
#include "roomctl/DlgNetTip.h"
#include "roomctl/DlgPopClap.h"
#include "roomctl/DlgPopMediaSel.h"
#include "roomctl/DlgPopMenus.h"
#include "support/ContactSheet.h"
#include "ui/ButtonCheck.h"

using namespace roomtest;

namespace {

using Shot = kztest::SheetShot;

// Paints the surface over an opaque fill, so its translucent parts blend with the ground as they
// would on screen. The result is a separate image, so a later Redraw of the same window does not
// alter a shot already taken.
QImage OnGround(const QImage& surface) {
  QImage img(surface.size(), QImage::Format_ARGB32_Premultiplied);
  img.fill(QColor(0x40, 0x48, 0x55));
  QPainter p(&img);
  p.drawImage(0, 0, surface);
  return img;
}

// Layered windows show their composed surface (on a dark ground, as over a
// shared screen or video).
QImage Surface(CKZDialogEx* d) {
  d->Redraw(true);
  return OnGround(d->Surface());
}

// Takes the same few windows through a series of states, so the order of the steps matters: each
// shot shows what the calls before it have left, and changes to the role or the sharing state are
// undone before the next group.
std::vector<Shot> Shots(int language) {
  g_ConfigManger.SetLanguage(language);
  std::vector<Shot> out;
  HostRecorder rec;
  rec.admin = true;
  rec.leader = true;
  // The host hook reads this by reference, so assigning 1 or 0 further down starts or ends the
  // sharing that the bar is told about.
  int screen = 0;
  rec.host.screenStatus = [&] { return screen; };
  rec.host.isFullScreen = [] { return true; };
  rec.host.workArea = [] { return QRect(0, 0, 1280, 760); };

  CDlgFullDockX bar(nullptr, &rec.host);
  bar.Create(nullptr);
  // The tab is given the bar's address and is therefore declared after it, so that it is destroyed
  // first.
  CDlgExpand tab(nullptr, &rec.host, &bar);
  tab.Create(nullptr);
  bar.SetMicState(0);
  bar.SetUserListTab(true);
  bar.RefreshState();
  out.push_back({Surface(&bar), "full-screen bar (chat panel shown)"});
  screen = 1;
  bar.SetMicState(5);
  bar.OnShare();  // board on
  bar.RefreshState();
  out.push_back({Surface(&bar), "bar while sharing (board on, hand down)"});
  // Takes the board off again while the host still reports sharing; only after that does screen go
  // back to 0.
  bar.OnShare();
  screen = 0;
  tab.ShowPullTab();
  out.push_back({Surface(&tab), "pull tab (expanded)"});
  tab.OnCollapse();
  out.push_back({Surface(&tab), "pull tab (folded)"});

  CDlgPopMore* more = bar.PopMore();
  more->UpdateRecordItem();
  more->OnItemHover(1253);
  out.push_back({Surface(more), "more menu"});
  CDlgPopMeetMng* mng = more->MeetMng();
  out.push_back({Surface(mng), "management (administrator)"});
  // Nothing but the role changes between these two shots, and no update is called: the menu gets
  // only the Redraw inside Surface. The share menu below is told of its change through
  // UpdateEnables.
  rec.admin = false;
  out.push_back({Surface(mng), "management (participant)"});
  rec.admin = true;
  CDlgPopShare* share = bar.PopShare();
  share->UpdateEnables();
  out.push_back({Surface(share), "share menu (presenter)"});
  rec.leader = false;
  share->UpdateEnables();
  out.push_back({Surface(share), "share menu (participant)"});

  CDlgPopClap clap(nullptr, &rec.host);
  clap.PlayIntervalMusic(false);
  out.push_back({Surface(&clap), "meeting sounds (music playing)"});
  // Stopped only after the shot, which is meant to show the music playing.
  clap.StopSound(false);

  CDlgPopMediaSel sel;
  sel.Create(nullptr);
  sel.SetQuality(1);
  out.push_back({Surface(&sel), "media quality"});

  CDlgNetTip tip;
  tip.Create(nullptr);
  tip.SetLevel(1);
  out.push_back({ui1test::Render(&tip), "network tip (fair)"});

  CStatsSources src;
  long long base = 0;
  src.mediaTotals = [&](UINT64* four, bool) {
    // Adds to the caller's totals instead of setting them. With base 30000 the four grow by 30000,
    // 60000, 90000 and 120000.
    for (int i = 0; i < 4; ++i) four[i] += base * (i + 1);
  };
  CDlgCallStatistics stats(nullptr, src);
  stats.Create(nullptr);
  stats.SetQualityLevel(1);
  // A rate needs two readings that differ. Going from 30000 to 90000 makes the four totals rise by
  // 60000, 120000, 180000 and 240000 between the two updates.
  base = 30000;
  stats.UpdateBitRates(false);
  base = 90000;
  stats.UpdateBitRates(false);
  stats.UpdateCpuMemory();
  out.push_back({ui1test::Render(&stats), "call statistics"});
  return out;
}

}  // namespace

class RoomCtlFullScreenSheet : public ui1test::ToolkitTest {};

TEST_F(RoomCtlFullScreenSheet, BarTabMenusAndWindowsInBothLanguages) {
  const std::vector<Shot> shots = kztest::InBothLanguages(Shots);
  g_ConfigManger.SetLanguage(0);
  // The interval music played in Shots works on global sound state, so it is cleared here for
  // later tests.
  g_AppInfo.wMeetSoundState = 0;
  for (const auto& s : shots) ASSERT_FALSE(s.image.isNull()) << s.label.toStdString();
  ASSERT_TRUE(kztest::ContactSheet(shots, 1320).save(QStringLiteral(KZ_BINARY_DIR "/contact_sheet_roomctl_fullscreen.png")));
}
