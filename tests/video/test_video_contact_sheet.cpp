// Every layout with synthetic video in its tiles, drawn into one picture,
// contact_sheet_video.png in the build folder, for review of the look.
#include <QPainter>

#include "TileTestSupport.h"
#include "participants/SelectUserTree.h"

using namespace vtest;

namespace {

// Builds small stages of synthetic video, waits until their tiles show, and grabs each one as a
// labelled picture; the pictures are then pasted into one PNG per test. A stage is set up in a
// fixed order: window mode, layout, opened videos, fed frames, wait, grab. The first test sends
// every layout through one helper and fills a grid of equal cells. The second sets its widgets up
// by hand, with stub hosts answering for the meeting, and stacks pictures of unequal height in one
// column. Pixels are not compared: the checks cover videos showing, the menu opening and the files
// being saved.
struct Shot {
  QString label;
  QImage image;
};

// A stand-in for the document window: a light page with a title.
class DocStandIn : public QWidget {
 public:
  explicit DocStandIn(QWidget* parent) : QWidget(parent) {}
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), QColor(0xF4, 0xF6, 0xF9));
    p.setPen(QColor(0xC9, 0xD0, 0xDA));
    // An outline drawn with a one-pixel pen reaches one pixel past the rectangle's width and
    // height, so it is shrunk to keep the right and bottom edges inside the widget.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    p.setPen(QColor(0x8A, 0x94, 0xA6));
    p.drawText(rect(), Qt::AlignCenter, "document");
  }
};

// Extra runs after the videos are opened and before frames are fed, so it can change tiles that
// already have their user. The wait uses EXPECT because ASSERT cannot be used in a function that
// returns a value; a layout that never shows is reported under its label and still gets its cell.
Shot Take(const QString& label, BYTE kind, BYTE mode, int videos, const std::function<void(Stage&)>& extra = {}) {
  Stage s(QSize(480, 270));
  // Declared after the stage so that it is destroyed first and leaves its parent; the other way
  // round the parent would delete an object that lives on the stack.
  DocStandIn doc(&s.main);
  doc.show();
  s.manager.SetDisplayWindows(&doc, nullptr, nullptr);
  if (kind == kz::video::DISPLAY_DATA) {
    // Tile 0 gets 120 by 68 in the top right corner and the document the left 356 pixels at full
    // height, which leaves a gap of 4 between them.
    s.manager.SetAreaRect(0, {360, 0, 480, 68});
    s.manager.SetAreaRect(1, {0, 0, 356, 270});
  }
  s.manager.SetWinMode(kind, mode, kind == 0 ? 2 : 4, kind == 1 ? 1 : 0);
  s.manager.UpdateLayout(1);
  // Ids go up in steps of 8, leaving the low three bits zero: three videos get 8, 16 and 24, and
  // 33 videos end at 264.
  for (int i = 0; i < videos; ++i) s.Open(static_cast<WORD>(8 * (i + 1)), QStringLiteral("User %1").arg(i + 1));
  if (extra) extra(s);
  for (int i = 0; i < videos; ++i) s.Feed(static_cast<WORD>(8 * (i + 1)), 320, 180, i);
  EXPECT_TRUE(PumpUntil([&] { return s.AllShowing(); })) << label.toStdString();
  Pump();
  return {label, s.main.grab().toImage()};
}

}  // namespace

TEST_F(VideoTest, ContactSheet) {
  std::vector<Shot> shots;
  // The numbers are kind, mode and video count. The mode is not a tile count: mode 8 is the one
  // labelled auto 22, and it is drawn with several counts because its arrangement depends on them.
  shots.push_back(Take("single, 1 video", 0, 1, 1));
  shots.push_back(Take("picture-in-picture, 2", 0, 2, 2));
  shots.push_back(Take("four, 3 videos", 0, 3, 3));
  shots.push_back(Take("nine, 9", 0, 4, 9));
  shots.push_back(Take("sixteen, 12", 0, 5, 12));
  shots.push_back(Take("auto 22: 2 videos", 0, 8, 2));
  shots.push_back(Take("auto 22: 3 videos", 0, 8, 3));
  shots.push_back(Take("auto 22: 5 videos", 0, 8, 5));
  // This flag is global, so it is set just for the next two shots and cleared again before the
  // remaining layouts are drawn.
  g_AppInfo.bSixOrSevenWinMode = 1;
  shots.push_back(Take("auto 22: 6 (six-or-seven)", 0, 8, 6));
  shots.push_back(Take("auto 22: 7 (six-or-seven)", 0, 8, 7));
  g_AppInfo.bSixOrSevenWinMode = 0;
  shots.push_back(Take("auto 8: 8 videos", 0, 6, 8));
  shots.push_back(Take("auto 13: 13 videos", 0, 7, 13));
  shots.push_back(Take("auto 22: 17 videos", 0, 8, 17));
  shots.push_back(Take("auto 33: 22 videos", 0, 9, 22));
  shots.push_back(Take("auto 33: 33 videos", 0, 9, 33));
  shots.push_back(Take("data: tile 0 beside the document", 1, 8, 1));
  shots.push_back(Take("mixed: column of 5", 2, 8, 5));
  shots.push_back(Take("4:3 and 16:9 letter-box, paused, empty", 0, 3, 3, [](Stage& s) {
    s.Tile(0)->ApplyAspect(kz::video::ASPECT_4_3);
    s.Tile(1)->ApplyAspect(kz::video::ASPECT_16_9);
    s.Tile(2)->SetVideoPaused(1);
    s.Tile(2)->SetRender(nullptr);
  }));

  constexpr int kCols = 3, kPad = 16, kLabel = 22, kCellW = 480, kCellH = 270;
  // Rounds up so that a part-filled last row still gets its space: 18 shots in 3 columns give (18
  // + 2) / 3 = 6 rows.
  const int rows = static_cast<int>((shots.size() + kCols - 1) / kCols);
  QImage sheet(kPad + kCols * (kCellW + kPad), kPad + rows * (kCellH + kLabel + kPad), QImage::Format_RGB32);
  sheet.fill(QColor(0xDD, 0xDD, 0xDD));
  QPainter p(&sheet);
  QFont font = g_fontDefault;
  font.setPixelSize(14);
  p.setFont(font);
  for (size_t i = 0; i < shots.size(); ++i) {
    // Cells fill row by row. Shot 4 lands in column 1, row 1: x = 16 + 496 = 512 and y = 16 + 308
    // = 324, with the picture 22 lower, under its label.
    const int x = kPad + static_cast<int>(i % kCols) * (kCellW + kPad);
    const int y = kPad + static_cast<int>(i / kCols) * (kCellH + kLabel + kPad);
    p.setPen(QColor(0x33, 0x33, 0x33));
    p.drawText(QRect(x, y, kCellW, kLabel), Qt::AlignLeft | Qt::AlignVCenter, shots[i].label);
    p.drawImage(x, y + kLabel, shots[i].image);
  }
  p.end();
  const QString path = QStringLiteral(KZ_BINARY_DIR "/contact_sheet_video.png");
  ASSERT_TRUE(sheet.save(path));
}

// The tile's overlays, menu and speaking tag, and the polling dialogs,
// contact_sheet_video_tiles.png in the build folder.
#include "ui/DlgPopSwitch.h"
#include "video/DlgCycleSet.h"
#include "video/DlgVoiceIncentive.h"
#include "video/TileMenu.h"
#include "video/TileOverlays.h"

namespace {

class SheetMenuHost : public kz::video::ITileMenuHost {
 public:
  bool HasController() override { return true; }
  kz::video::TileMenuRole GetMenuRole() override { return {true, false, 8}; }
  void OpenRemoteParams(WORD) override {}
  bool GetUserName(WORD, QString*) override { return false; }
  bool IsFullVideo() override { return false; }
  RECT GetMenuMonitorArea() override { return {0, 0, 1920, 1040}; }
  void PopMessage(const QString&, const QString&, int) override {}
};

class SheetTagSite : public kz::video::IVoiceTagSite {
 public:
  RECT MainWindowRect() override { return main; }
  int PanelWidth() override { return 0; }
  bool IsFullVideo() override { return false; }
  bool IsFullScreen() override { return false; }
  QString MediaTitle(WORD) override { return QStringLiteral("Carol (camera 1)"); }
  // Looks the id up with count first, because indexing the map with an unknown id would add an
  // entry for it.
  CDlgVideo* TileOf(WORD id) override { return tiles.count(id) ? tiles[id] : nullptr; }
  // Just id 8 counts as broadcast, which is what lets one site produce both forms of the speaking
  // tag.
  bool IsVideoBroadcast(WORD id) override { return id == 8; }
  void SetHighlight(WORD, bool) override {}
  bool IgnoresSpeakers() override { return false; }
  RECT main{};
  std::map<WORD, CDlgVideo*> tiles;
};

}  // namespace

TEST_F(VideoTest, ContactSheetTileOverlaysMenuTagAndDialogs) {
  std::vector<Shot> shots;
  {
    Stage s(QSize(480, 270));
    s.manager.SetWinMode(0, 3, 2, 0);
    s.manager.UpdateLayout(1);
    s.Open(8, "Ann Example");
    s.Open(16, "Bob");
    s.Open(24, "Carol");
    for (WORD id : {8, 16, 24}) s.Feed(id, 320, 180, id);
    EXPECT_TRUE(PumpUntil([&] { return s.AllShowing(); }));
    s.Tile(1)->SetNameColor(RGB(255, 255, 0));
    s.Tile(2)->SetCycling(1);
    s.Tile(2)->ShowCycleIcon(TRUE);
    // The speaking tag on Ann's tile (corner form).
    SheetTagSite site;
    // The site reports the main window in screen coordinates, so the stage's origin is mapped to
    // global before the rectangle is built from it.
    const QPoint origin = s.main.mapToGlobal(QPoint(0, 0));
    site.main = {origin.x(), origin.y(), origin.x() + 480, origin.y() + 270};
    site.tiles[8] = s.Tile(0);
    // The tag keeps to the site and the stage's window, so it is declared after both and destroyed
    // before them.
    CDlgVoiceIncentive tag(&site, &s.main);
    tag.OnSpeakerNotify(8);
    Pump();
    shots.push_back({"names, polling mark (Carol), speaking tag (Ann)", s.main.grab().toImage()});
    // The banner form for a speaker whose video is not broadcast.
    tag.HideSpeaker();
    // Id 24 is neither in the site's tile map nor broadcast, unlike id 8 above.
    tag.OnSpeakerNotify(24);
    Pump();
    shots.push_back({"speaking banner", s.main.grab().toImage()});

    // The tile menu of an administrator, 16:9 marked.
    struct MenuTileHost : kz::video::ITileHost {
      bool CanEnlarge() override { return false; }
      bool CanDrag() override { return false; }
      void OnTileEnlarge(kz::video::ILayoutTile*, WORD, int) override {}
      void OnTileDrop(POINT, POINT) override {}
      void ReleasePendingVideo(WORD, int) override {}
      void OnTileStoppedCycling(kz::video::ILayoutTile*, WORD) override {}
      void OnNextVideoShown(kz::video::ILayoutTile*, WORD) override {}
      kz::video::ITileMenuHost* GetMenuHost() override { return &menu; }
      SheetMenuHost menu;
    } host;
    // The tile reaches the menu's host through this one, so it has to be set before the menu is
    // opened.
    s.Tile(1)->SetHost(&host);
    s.Tile(1)->ApplyAspect(kz::video::ASPECT_16_9);
    // Fatal on failure, since the lines below use the menu the tile returns.
    ASSERT_TRUE(s.Tile(1)->OpenMenu(QPoint(600, 300)));
    Pump();
    QImage menu = s.Tile(1)->GetMenu()->grab().toImage();
    QImage cell(480, 270, QImage::Format_RGB32);
    cell.fill(QColor(0x60, 0x60, 0x60));
    // The temporary painter ends with this statement, so the cell is finished before it is copied
    // into the list.
    QPainter(&cell).drawImage(20, 10, menu);
    shots.push_back({"tile menu (administrator, 16:9)", cell});
  }
  {
    QWidget main;
    main.resize(480, 270);
    kz::video::CVideoCycle* none = nullptr;
    // The callback hands the dialog a null polling object, so its pages are drawn without a
    // running meeting.
    CDlgCycleSet set([none] { return none; }, nullptr, [] { return true; }, &main);
    set.Show(kz::video::CYCLE_SET_POLLING);
    Pump();
    QImage cell(480, 330, QImage::Format_RGB32);
    cell.fill(QColor(0xDD, 0xDD, 0xDD));
    QPainter p(&cell);
    p.drawImage(10, 10, set.grab().toImage());
    // The same dialog is shown again in its other form, so the first form must already be painted
    // into the cell; the second goes 160 pixels below it.
    set.Show(kz::video::CYCLE_SET_AUTOPAGE);
    Pump();
    p.drawImage(10, 170, set.grab().toImage());
    p.end();
    shots.push_back({"polling settings, page-turn settings", cell});
    CDlgCycleFilter filter(
        nullptr, [none] { return none; }, &kz::participants::MakeSelectUserList, &main);
    // The source is in place before the filter is shown and its list is ticked, so there are three
    // users to draw.
    filter.SetUserSource([](const std::function<void(WORD, const QString&, BYTE, BYTE)>& add) {
      add(8, QStringLiteral("Ann Example"), 0x05, 3);
      add(16, QStringLiteral("Bob"), 0x01, 1);
      add(24, QStringLiteral("Carol"), 0x03, 2);
    });
    filter.Show(0);
    filter.List()->CheckAll(1);
    Pump();
    QImage fcell(480, 430, QImage::Format_RGB32);
    fcell.fill(QColor(0xDD, 0xDD, 0xDD));
    QPainter(&fcell).drawImage(10, 5, filter.grab().toImage());
    shots.push_back({"polling filter", fcell});
  }

  constexpr int kPad = 16, kLabel = 22, kCellW = 480;
  int height = kPad;
  // Each picture adds its own height plus 38 for label and gap. Three of 270, one of 330 and one
  // of 430 give 16 + 5 * 38 + 1570 = 1776.
  for (const Shot& sh : shots) height += kLabel + sh.image.height() + kPad;
  QImage sheet(kPad * 2 + kCellW, height, QImage::Format_RGB32);
  sheet.fill(QColor(0xDD, 0xDD, 0xDD));
  QPainter p(&sheet);
  QFont font = g_fontDefault;
  font.setPixelSize(14);
  p.setFont(font);
  int y = kPad;
  for (const Shot& sh : shots) {
    p.setPen(QColor(0x33, 0x33, 0x33));
    p.drawText(QRect(kPad, y, kCellW, kLabel), Qt::AlignLeft | Qt::AlignVCenter, sh.label);
    p.drawImage(kPad, y + kLabel, sh.image);
    // Advances by the same amount that was summed for the sheet's height; changing one without the
    // other would cut off the last picture or leave a blank strip.
    y += kLabel + sh.image.height() + kPad;
  }
  p.end();
  ASSERT_TRUE(sheet.save(QStringLiteral(KZ_BINARY_DIR "/contact_sheet_video_tiles.png")));
}
