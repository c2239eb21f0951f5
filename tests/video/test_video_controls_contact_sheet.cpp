// The controls over and beside the tiles drawn into one picture,
// contact_sheet_video_controls.png in the build folder, for review of the look.
#include <QPainter>

#include "TileTestSupport.h"
#include "VideoControlFakes.h"
#include "video/DlgCameraCtrl.h"
#include "video/DlgSpeek.h"
#include "video/DlgVideoPageTab.h"

using namespace vtest;

namespace {

// Draws the camera pad and the hover panel over stages of tiles, and the page tab on a bar of its
// own, then pastes all of them into one PNG. Each tile shot calls its callback twice: first
// without a painter, to put the control up before the grab, then with a painter on the grabbed
// image, for controls the grab does not contain. Fake sites supply the users and page figures the
// controls read. Tile shots fill a grid of two columns, and the wider tab bars are stacked below
// it.
struct Shot {
  QString label;
  QImage image;
};

// Pastes the grab at the top left of a grey cell of fixed size: a smaller widget leaves grey
// around it and a larger one is cut off.
QImage Framed(QWidget* w, QSize cell) {
  QImage out(cell, QImage::Format_RGB32);
  out.fill(QColor(0xDD, 0xDD, 0xDD));
  QPainter p(&out);
  p.drawImage(0, 0, w->grab().toImage());
  return out;
}

// A stage of tiles with the given videos; extra adds the controls.
Shot TileShot(const QString& label, BYTE mode, int videos,
              const std::function<void(Stage&, QPainter*, vfakes::FakeControlSite&)>& extra) {
  // Declared before the stage so that it outlives the tiles and the controls on them that were
  // given its address.
  vfakes::FakeControlSite site;
  Stage s(QSize(480, 270));
  s.manager.SetWinMode(0, mode, 2, 0);
  s.manager.UpdateLayout(1);
  for (int i = 0; i < videos; ++i) {
    s.Open(static_cast<WORD>(8 * (i + 1)), QStringLiteral("User %1").arg(i + 1));
    site.AddUser(static_cast<WORD>(8 * (i + 1))).byChannelMask = 1;
  }
  for (int i = 0; i < videos; ++i) s.Feed(static_cast<WORD>(8 * (i + 1)), 320, 180, i);
  EXPECT_TRUE(PumpUntil([&] { return s.AllShowing(); })) << label.toStdString();
  extra(s, nullptr, site);
  Pump();
  QImage image = s.main.grab().toImage();
  QPainter p(&image);
  extra(s, &p, site);
  return {label, image};
}

}  // namespace

TEST_F(VideoTest, ControlsContactSheet) {
  std::vector<Shot> shots;
  shots.push_back(TileShot("camera pad on a single tile", 1, 1, [](Stage& s, QPainter* p, vfakes::FakeControlSite& site) {
    // Acts in the first call alone, because toggling again in the painting call would undo or
    // repeat the change.
    if (p == nullptr) kz::video::ToggleCameraPad(s.Tile(0), 8, &site);
  }));
  shots.push_back(TileShot("camera pad on one of four", 3, 4, [](Stage& s, QPainter* p, vfakes::FakeControlSite& site) {
    // Tile 3 holds the fourth user, whose id is 8 * 4 = 32.
    if (p == nullptr) kz::video::ToggleCameraPad(s.Tile(3), 32, &site);
  }));
  // The hover panel is a window of its own: drawn where it stands over the tile.
  auto hover = [](bool speaking, BYTE broadcast) {
    return [speaking, broadcast](Stage& s, QPainter* p, vfakes::FakeControlSite& site) {
      // Static because the panel made in the first call must still exist in the painting call.
      // Both hover shots share this one pointer, so the painting call empties it at the end, while
      // the tile and site it was built on still exist.
      static std::unique_ptr<CDlgSpeek> panel;
      if (p == nullptr) {
        site.users[16]->bySpeakState = speaking ? 2 : 0;
        site.users[16]->byBroadcastMask = broadcast;
        panel = std::make_unique<CDlgSpeek>(s.Tile(1), &site);
        kz::video::ShowHoverPanel(panel.get(), &site, kz::wnd::GetWindowRect(s.Tile(1)), 16, false, false);
        return;
      }
      // The panel's position is in screen coordinates and is mapped into the stage, so it is
      // painted where it stood over the tile.
      const QPoint at = s.main.mapFromGlobal(panel->geometry().topLeft());
      p->drawImage(at, panel->Surface());
      panel.reset();
    };
  };
  shots.push_back(TileShot("hover panel: not speaking, not broadcast", 3, 2, hover(false, 0)));
  shots.push_back(TileShot("hover panel: speaking, broadcast", 3, 2, hover(true, 1)));

  auto tabShot = [](const QString& label, int users, int page, bool autoOn, int layoutMode) {
    vfakes::FakeControlSite site;
    // Ten users at four tiles a page make three pages, the total given in both labels.
    site.userCount = users;
    site.tilesPerPage = 4;
    QWidget bar;
    bar.resize(600, 40);
    QPalette pal = bar.palette();
    pal.setColor(QPalette::Window, QColor(0x33, 0x33, 0x33));
    bar.setAutoFillBackground(true);
    bar.setPalette(pal);
    CDlgVideoPageTab tab(&bar, &site);
    tab.setGeometry(5, 1, 590, 38);
    bar.show();
    // The count comes first: entering monitoring marks the nine-tile button whatever was marked
    // before, so choosing the layout earlier would be lost.
    tab.UpdatePageCount();
    tab.SetCurPage(page);
    tab.SelectLayoutButton(layoutMode);
    tab.SetAutoPage(autoOn ? 1 : 0);
    Pump();
    return Shot{label, Framed(&bar, QSize(600, 40))};
  };
  std::vector<Shot> tabs;
  tabs.push_back(tabShot("page tab: nine marked, page 1 of 3", 10, 1, false, 4));
  tabs.push_back(tabShot("page tab: four marked, automatic turn on, page 2 of 3", 10, 2, true, 3));

  constexpr int kCols = 2, kPad = 16, kLabel = 22, kCellW = 480, kCellH = 270;
  const int rows = static_cast<int>((shots.size() + kCols - 1) / kCols);
  // The tab bars start below the grid: four shots make two rows, so the top is 16 + 2 * 308 = 632,
  // and the second bar's label follows 78 lower, at 710.
  const int tabTop = kPad + rows * (kCellH + kLabel + kPad);
  QImage sheet(kPad + kCols * (kCellW + kPad), tabTop + static_cast<int>(tabs.size()) * (40 + kLabel + kPad),
               QImage::Format_RGB32);
  sheet.fill(QColor(0xDD, 0xDD, 0xDD));
  QPainter p(&sheet);
  QFont font = g_fontDefault;
  font.setPixelSize(14);
  p.setFont(font);
  p.setPen(QColor(0x33, 0x33, 0x33));
  for (size_t i = 0; i < shots.size(); ++i) {
    const int x = kPad + static_cast<int>(i % kCols) * (kCellW + kPad);
    const int y = kPad + static_cast<int>(i / kCols) * (kCellH + kLabel + kPad);
    p.drawText(QRect(x, y, kCellW, kLabel), Qt::AlignLeft | Qt::AlignVCenter, shots[i].label);
    p.drawImage(x, y + kLabel, shots[i].image);
  }
  for (size_t i = 0; i < tabs.size(); ++i) {
    const int y = tabTop + static_cast<int>(i) * (40 + kLabel + kPad);
    p.drawText(QRect(kPad, y, 600, kLabel), Qt::AlignLeft | Qt::AlignVCenter, tabs[i].label);
    p.drawImage(kPad, y + kLabel, tabs[i].image);
  }
  p.end();
  ASSERT_TRUE(sheet.save(QStringLiteral(KZ_BINARY_DIR "/contact_sheet_video_controls.png")));
}
