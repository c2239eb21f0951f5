// The tile menu: entries and their states by role and tile state, where it
// opens, the aspect commands, the camera pad entry, snapshots with safe
// numbered names in the photo folder, and the long touch.
#include <QDir>
#include <QFileInfo>
#include <algorithm>

#include "TileTestSupport.h"
#include "ui/ButtonCheck.h"
#include "ui/DlgPopSwitch.h"
#include "video/TileMenu.h"

using namespace vtest;
using namespace kz::video;

namespace {

// Short aliases for the command ids, so that each row of the expectation table below reads as a
// list of entries in menu order.
constexpr int R = ID_VIDEO_REMOTEPARAM, C = ID_VIDEO_CAMERACTRL, S = ID_VIDEO_SNAPSHOT, F = ID_VIDEO_RATIO_FILL,
              A43 = ID_VIDEO_RATIO_4_3, A169 = ID_VIDEO_RATIO_16_9;

// Entries as "id:e/d[x]" (enabled or disabled, x when marked) for readable failures.
std::string Describe(const std::vector<TileMenuEntry>& menu) {
  // Entries are written in the order the menu holds them, so comparing two such strings checks the
  // order and the number of entries as well as their states.
  std::string out;
  for (const auto& e : menu) {
    out += std::to_string(e.id) + (e.enabled ? ":e" : ":d") + (e.checked ? "x " : " ");
  }
  return out;
}

// Builds the expected string by hand in exactly the format of Describe, trailing space included;
// the two must be changed together or every comparison fails. The tuple is id, enabled, marked, so
// {F, false, true} becomes the id of F followed by ":dx ".
std::string Expect(std::initializer_list<std::tuple<int, bool, bool>> entries) {
  std::string out;
  for (const auto& [id, enabled, checked] : entries)
    out += std::to_string(id) + (enabled ? ":e" : ":d") + (checked ? "x " : " ");
  return out;
}

}  // namespace

TEST(TileMenuRules, EntriesAndStatesByRoleAndTile) {
  // The role fields are the administrator flag, the presenter flag and the user's own id. The
  // three roles share id 16, so only the flags tell them apart.
  const TileMenuRole plain{false, false, 16};
  const TileMenuRole leader{false, true, 16};
  const TileMenuRole admin{true, false, 16};
  struct Case {
    const char* what;
    TileMenuRole role;
    TileMenuState state;
    std::string expected;
  };
  // A state is media id, aspect and whether the pad is open. Id 0 is an empty tile; aspects 1, 2
  // and 3 mark fill, 4:3 and 16:9. An id above a multiple of 8 is a further channel of that user,
  // so 17 is the second camera of user 16. The aspect mark stays on an empty tile, although its
  // entries are disabled.
  const Case cases[] = {
      {"participant, empty tile: three aspect entries, disabled, fill marked", plain, {0, 1, false},
       Expect({{F, false, true}, {A43, false, false}, {A169, false, false}})},
      {"participant, someone else's video: aspects only", plain, {24, 2, false},
       Expect({{F, true, false}, {A43, true, true}, {A169, true, false}})},
      {"participant, own second camera: still aspects only", plain, {17, 3, false},
       Expect({{F, true, false}, {A43, true, false}, {A169, true, true}})},
      {"presenter, other's video: remote parameters first", leader, {24, 1, false},
       Expect({{R, true, false}, {F, true, true}, {A43, true, false}, {A169, true, false}})},
      {"presenter, empty tile: everything disabled", leader, {0, 1, false},
       Expect({{R, false, false}, {F, false, true}, {A43, false, false}, {A169, false, false}})},
      {"administrator, empty tile: six entries, all disabled, stored aspect marked", admin, {0, 3, false},
       Expect({{R, false, false}, {C, false, false}, {S, false, false}, {F, false, false}, {A43, false, false},
               {A169, false, true}})},
      {"administrator, video with the pad open", admin, {25, 1, true},
       Expect({{R, true, false}, {C, true, true}, {S, true, false}, {F, true, true}, {A43, true, false},
               {A169, true, false}})},
  };
  for (const Case& c : cases) EXPECT_EQ(Describe(BuildTileMenu(c.role, c.state)), c.expected) << c.what;
}

TEST(TileMenuRules, OwnVideoCountsAsManagedForTheRemoteEntries) {
  // An administrator of another user id, and a presenter whose own tile it is:
  // the own-or-managed rule enables both remote entries.
  for (const TileMenuRole& role : {TileMenuRole{true, false, 40}, TileMenuRole{true, false, 16}}) {
    // Both roles carry the administrator flag and differ only in user id: 17 is a channel of user
    // 16, so the video is another's for the first role and the user's own for the second.
    const auto menu = BuildTileMenu(role, {17, 1, false});
    // Stops here if the list is shorter, because the next line indexes it. Positions 0 and 1 are
    // the remote parameters and the camera control.
    ASSERT_EQ(menu.size(), 6u);
    EXPECT_TRUE(menu[0].enabled && menu[1].enabled);
  }
}

TEST(TileMenuRules, PlacementBesideTheCursor) {
  const RECT work{0, 0, 1920, 1040};
  struct Case {
    const char* what;
    POINT cursor;
    int rows;
    double s;
    bool english;
    RECT expected;
  };
  // The menu is 139 wide and normally ends at the cursor: 800 - 139 = 661. The English one is 160
  // wide but keeps that left edge, so it runs past the cursor to 821. With six rows, 805 + 235 =
  // 1040 touches the bottom of the work area and the menu flips up to 570, while 804 gives 1039
  // and still fits. A left edge of exactly 0 (139 - 139) also flips. Scaled sizes are cut down to
  // whole pixels: 208.5 becomes 208 and 181.5 becomes 181.
  const Case cases[] = {
      // h = (5 * 38 + 45) = 235 for six rows.
      {"middle: below, to the left", {800, 300}, 6, 1.0, false, {661, 300, 800, 535}},
      {"English is wider", {800, 300}, 6, 1.0, true, {661, 300, 821, 535}},
      {"bottom reached exactly: above", {800, 805}, 6, 1.0, false, {661, 570, 800, 805}},
      {"one pixel above the limit: below", {800, 804}, 6, 1.0, false, {661, 804, 800, 1039}},
      {"left edge: to the right of the cursor", {139, 300}, 3, 1.0, false, {139, 300, 278, 421}},
      {"scaled 1.5", {800, 300}, 3, 1.5, false, {592, 300, 800, 481}},
  };
  for (const Case& c : cases) {
    const RECT rc = TileMenuPlacement(c.cursor, c.rows, work, c.s, c.english);
    EXPECT_EQ(rc.left, c.expected.left) << c.what;
    EXPECT_EQ(rc.top, c.expected.top) << c.what;
    EXPECT_EQ(rc.right, c.expected.right) << c.what;
    EXPECT_EQ(rc.bottom, c.expected.bottom) << c.what;
  }
}

TEST(SnapshotNames, HostileNamesStaySafeFileNames) {
  struct Case {
    QString name;
    QString expected;
  };
  // Each pair of dots and each separator becomes one underscore, so "../../" gives four. Control
  // characters, the direction override and a lone surrogate are replaced too. Leading and trailing
  // dots or spaces are removed, and a name with nothing left becomes "snapshot". Windows device
  // names get an underscore in front, whatever their case; COM10 is not one of them. The length
  // stops at 128.
  const Case cases[] = {
      {"Alice", "Alice"},
      {"张三", "张三"},
      {"../../etc/passwd", "____etc_passwd"},
      {"..\\..\\Windows\\win.ini", "____Windows_win.ini"},
      {"a/b\\c:d*e?f\"g<h>i|j", "a_b_c_d_e_f_g_h_i_j"},
      {QString("tab\there\nnew") + QChar(0x7F), "tab_here_new_"},
      {QString("rtl") + QChar(0x202E) + "gpj.exe", "rtl_gpj.exe"},
      {"....", "__"},
      {"", "snapshot"},
      {"   ", "snapshot"},
      {".hidden", "hidden"},
      {"name. . ", "name"},
      {"CON", "_CON"},
      {"lpt1", "_lpt1"},
      {"COM10", "COM10"},
      {QString(QChar(0xD800)) + "x", "_x"},
      {QString(300, QChar('x')), QString(128, QChar('x'))},
  };
  for (const Case& c : cases) {
    const QString out = SanitizeSnapshotName(c.name);
    EXPECT_EQ(out, c.expected) << c.name.toStdString();
    // Checked apart from the table, so a wrong expected value in a new row cannot let a path
    // separator or a parent reference through.
    EXPECT_FALSE(out.contains('/') || out.contains('\\') || out.contains("..")) << c.name.toStdString();
  }
  // A surrogate pair cut at the length limit is dropped whole.
  QString emoji(127, QChar('y'));
  // The emoji takes two UTF-16 units, which makes 129 in all; a plain cut at 128 would leave the
  // first half of the pair behind.
  emoji += QString::fromUtf8("😀");
  EXPECT_EQ(SanitizeSnapshotName(emoji), QString(127, QChar('y')));
}

TEST(SnapshotNames, ChannelSuffixAndNumberingUpToTheLast) {
  // The suffix is the channel within the user's block of eight, counted from one, and the first
  // channel has none: 16 gives no suffix, 17 gives -2, and 23 gives 7 + 1 = 8.
  EXPECT_EQ(SnapshotBaseName("Bob", 16), "Bob");
  EXPECT_EQ(SnapshotBaseName("Bob", 17), "Bob-2");
  EXPECT_EQ(SnapshotBaseName("../Bob", 23), "__Bob-8");

  std::set<QString> present;
  // Stands in for the disk, so that ten thousand names can be taken without creating files.
  auto exists = [&](const QString& p) { return present.count(p) != 0; };
  const QString folder = "/photos/";
  EXPECT_EQ(ChooseSnapshotPath(folder, "Bob", exists), "/photos/Bob.bmp");
  present.insert("/photos/Bob.bmp");
  EXPECT_EQ(ChooseSnapshotPath("/photos///", "Bob", exists), "/photos/Bob_1.bmp");
  // Takes _1 to _9998, which leaves _9999 as the last free number.
  for (int i = 1; i < 9999; ++i) present.insert(QStringLiteral("/photos/Bob_%1.bmp").arg(i));
  EXPECT_EQ(ChooseSnapshotPath(folder, "Bob", exists), "/photos/Bob_9999.bmp");
  present.insert("/photos/Bob_9999.bmp");
  EXPECT_EQ(ChooseSnapshotPath(folder, "Bob", exists), QString()) << "every name taken: nothing is saved";
  // Whatever the base name, the file lies directly in the folder.
  for (const QString& hostile : {QString("../x"), QString("/abs/path"), QString("..")}) {
    // Nothing exists for this predicate, so the first candidate is returned and only the cleaning
    // of the base name decides which folder it lands in.
    const QString path = ChooseSnapshotPath("/photos", hostile, [](const QString&) { return false; });
    EXPECT_EQ(QFileInfo(path).path(), "/photos") << hostile.toStdString();
  }
}

TEST(LongTouch, OpensOnlyAfterASecond) {
  struct Case {
    qint64 held;
    bool opens;
  };
  // The limit is inclusive: 999 ms is too short and 1000 ms opens. Each case uses a fresh object,
  // so no press carries over from the one before.
  for (const Case c : {Case{0, false}, Case{999, false}, Case{1000, true}, Case{5000, true}}) {
    CLongTouch touch;
    touch.Down(100000);
    EXPECT_EQ(touch.Up(100000 + c.held), c.opens) << c.held;
  }
  // Time 5000 is more than a second after zero, so an object that measured from a zero start time
  // without remembering whether it was pressed would fail here.
  CLongTouch touch;
  EXPECT_FALSE(touch.Up(5000)) << "a release without a press";
}

// ---------------------------------------------------------------------------
// The menu on a real tile
// ---------------------------------------------------------------------------

namespace {

// Answers the tile from public fields that a test can change between calls, and records what the
// tile asks for or reports.
class MenuHost : public ITileMenuHost {
 public:
  bool HasController() override { return controller; }
  TileMenuRole GetMenuRole() override { return role; }
  void OpenRemoteParams(WORD id) override { remote.push_back(id); }
  bool GetUserName(WORD userId, QString* out) override {
    // Recorded before the refusal, so a refused request shows up here as well.
    asked.push_back(userId);
    if (!nameOk) return false;
    *out = name;
    return true;
  }
  bool IsFullVideo() override { return full; }
  RECT GetMenuMonitorArea() override { return {0, 0, 1920, 1040}; }
  void PopMessage(const QString& title, const QString& text, int type) override {
    messages.push_back({title, text, type});
  }
  struct Msg {
    QString title, text;
    int type;
  };
  bool controller = true;
  // An administrator with user id 8, so the videos bound in the tests below (24, 25, 32) belong to
  // other users.
  TileMenuRole role{true, false, 8};
  QString name = "Bob";
  bool nameOk = true;
  bool full = false;
  std::vector<WORD> remote, asked;
  std::vector<Msg> messages;
};

// Refuses enlarging and dragging and ignores the notifications, which leaves the menu host as the
// only part that matters here.
class Host : public ITileHost {
 public:
  bool CanEnlarge() override { return false; }
  bool CanDrag() override { return false; }
  void OnTileEnlarge(ILayoutTile*, WORD, int) override {}
  void OnTileDrop(POINT, POINT) override {}
  void ReleasePendingVideo(WORD, int) override {}
  void OnTileStoppedCycling(ILayoutTile*, WORD) override {}
  void OnNextVideoShown(ILayoutTile*, WORD) override {}
  ITileMenuHost* GetMenuHost() override { return &menu; }
  MenuHost menu;
};

// Counts its living instances in an integer owned by the test, which must outlive the pad because
// the destructor writes to it. This lets a test tell a destroyed pad from a hidden one.
class Pad : public QWidget, public ICameraPad {
 public:
  explicit Pad(QWidget* parent, int* alive) : QWidget(parent), m_alive(alive) { ++*m_alive; }
  ~Pad() override { --*m_alive; }
  QWidget* Widget() override { return this; }
  void SetMediaID(WORD id) override { ids.push_back(id); }
  std::vector<WORD> ids;

 private:
  int* m_alive;
};

struct MenuStage {
  MenuStage() {
    tile.resize(320, 240);
    tile.SetHost(&host);
    tile.show();
  }
  void Bind(WORD id) {
    // The id comes before the renderer, since a tile without a media id attaches none. The
    // first-frame message then tells the tile that a picture has arrived.
    tile.SetMediaID(id);
    tile.SetRender(&render);
    tile.SendMessage(WM_VIDEO_FIRSTFRAME, 0, 0);
    // The tile gets the picture stretched to its video rectangle; the
    // stream's own picture is another size and aspect.
    QImage picture(8, 6, QImage::Format_RGB32);
    picture.fill(Qt::red);
    tile.PresentVideoFrame(picture, RECT{}, false);
    // Differs in size and colour from the presented picture, so a saved file shows which of the
    // two it came from.
    render.snapshot = QImage(64, 36, QImage::Format_RGB32);
    render.snapshot.fill(Qt::blue);
  }
  // The tile is declared last and therefore destroyed first, while the host and the renderer it
  // was given still exist.
  Host host;
  FakeRender render;
  CDlgVideo tile;
};

}  // namespace

TEST_F(VideoTest, MenuOpensOnlyWhereItBelongs) {
  MenuStage st;
  st.Bind(24);
  st.host.menu.controller = false;
  EXPECT_FALSE(st.tile.OpenMenu({500, 500})) << "no conference controller";
  st.host.menu.controller = true;
  st.tile.SetCycling(1);
  EXPECT_FALSE(st.tile.OpenMenu({500, 500})) << "polling tile";
  st.tile.SetCycling(0);
  ASSERT_TRUE(st.tile.OpenMenu({500, 500}));
  ASSERT_NE(st.tile.GetMenu(), nullptr);
  EXPECT_TRUE(st.tile.GetMenu()->isVisible());
  EXPECT_EQ(st.tile.GetMenu()->Items().size(), 6u);
  // Opened again as a participant, the list holds the three aspect entries only.
  st.host.menu.role = {false, false, 8};
  // The menu is already open with six entries; opening it again has to rebuild the list from the
  // role asked for now.
  ASSERT_TRUE(st.tile.OpenMenu({500, 500}));
  EXPECT_EQ(st.tile.GetMenu()->Items().size(), 3u);

  CDlgVideo floating(nullptr, VIDEO_TILE_FLOAT);
  // This host has just allowed a menu on the other tile, so the refusal comes from the floating
  // tile itself.
  floating.SetHost(&st.host);
  EXPECT_FALSE(floating.OpenMenu({500, 500})) << "the floating tile has no menu";
}

TEST_F(VideoTest, MenuCommandsReachTheTile) {
  MenuStage st;
  st.Bind(24);
  // Commands arrive as the list posts them: WM_COMMAND with the entry's id.
  st.tile.PostMessage(0x0111, ID_VIDEO_RATIO_16_9, 0);
  Pump();
  EXPECT_EQ(st.tile.GetAspect(), ASPECT_16_9);
  // The tile is 320 wide with a one-pixel frame on each side, which leaves 318. At 16:9 the height
  // is about 178, and the tolerance of 1 allows for rounding.
  EXPECT_EQ(st.render.rect.right - st.render.rect.left, 318);
  EXPECT_NEAR(st.render.rect.bottom - st.render.rect.top, 318 * 9 / 16, 1);
  st.tile.OnMenuCommand(ID_VIDEO_RATIO_FILL);
  EXPECT_EQ(st.tile.GetAspect(), ASPECT_FILL);
  EXPECT_EQ(st.render.rect.top, 1);
  st.tile.OnMenuCommand(ID_VIDEO_REMOTEPARAM);
  EXPECT_EQ(st.host.menu.remote, std::vector<WORD>{24});

  // A command the current role is not offered does nothing, however it arrives.
  int pads = 0;
  CDlgVideo::SetCameraPadFactory([&](CDlgVideo* tile, WORD) {
    return new Pad(tile, &pads);
  });
  // The role changes after the tile was bound, so the permission has to be checked when the
  // command is carried out, not only when the menu is built.
  st.host.menu.role = {false, false, 8};
  st.tile.PostMessage(0x0111, ID_VIDEO_REMOTEPARAM, 0);
  st.tile.PostMessage(0x0111, ID_VIDEO_CAMERACTRL, 0);
  Pump();
  EXPECT_EQ(st.host.menu.remote.size(), 1u);
  EXPECT_FALSE(st.tile.IsCameraPadOpen());
  // Nor do commands on an empty tile.
  st.host.menu.role = {true, false, 8};
  st.tile.SetMediaID(0);
  st.tile.OnMenuCommand(ID_VIDEO_REMOTEPARAM);
  st.tile.OnMenuCommand(ID_VIDEO_RATIO_4_3);
  EXPECT_EQ(st.host.menu.remote.size(), 1u);
  // Still the fill mode set earlier: the 4:3 command found no video and changed nothing.
  EXPECT_EQ(st.tile.GetAspect(), ASPECT_FILL);
  // The factory is set for the class, not for one tile, and its lambda refers to locals of this
  // test, so it must be removed before they go out of scope.
  CDlgVideo::SetCameraPadFactory(nullptr);
}

TEST_F(VideoTest, CameraPadEntryOpensAndClosesThePad) {
  int alive = 0;
  Pad* made = nullptr;
  CDlgVideo::SetCameraPadFactory([&](CDlgVideo* tile, WORD) {
    made = new Pad(tile, &alive);
    return made;
  });
  {
    // The inner scope destroys the tile while the counter is still alive, so the check after it
    // can see whether the pad went too.
    MenuStage st;
    st.Bind(24);
    st.tile.OnMenuCommand(ID_VIDEO_CAMERACTRL);
    ASSERT_TRUE(st.tile.IsCameraPadOpen());
    ASSERT_EQ(alive, 1);
    // The pad covers the bottom ninth of the video; the renderer keeps the rest.
    EXPECT_EQ(made->geometry(), QRect(1, 239 - 238 / 9, 318, 238 / 9));
    EXPECT_EQ(st.render.rect.bottom, 239 - 238 / 9);
    // The menu shows the entry marked while the pad is open.
    ASSERT_TRUE(st.tile.OpenMenu({400, 400}));
    EXPECT_EQ(st.tile.GetMenu()->Item(ID_VIDEO_CAMERACTRL)->GetCheck(), 1);
    // Its close button posts the close message.
    st.tile.PostMessage(WM_CAMERACTRL_CLOSE, 0, 0);
    Pump();
    EXPECT_FALSE(st.tile.IsCameraPadOpen());
    // Zero means that the pad was destroyed, not merely hidden; the renderer then gets its full
    // height back.
    EXPECT_EQ(alive, 0);
    EXPECT_EQ(st.render.rect.bottom, 239);
    // Emptying the tile and destroying it both close an open pad.
    st.tile.OnMenuCommand(ID_VIDEO_CAMERACTRL);
    ASSERT_EQ(alive, 1);
    st.tile.SetMediaID(0);
    // No messages are pumped before this check, so emptying the tile has to destroy the pad at
    // once.
    EXPECT_EQ(alive, 0);
    st.Bind(32);
    st.tile.OnMenuCommand(ID_VIDEO_CAMERACTRL);
    ASSERT_EQ(alive, 1);
    // Changing to another video, unlike emptying the tile, keeps the pad and hands it the new id.
    st.tile.SetMediaID(40);
    EXPECT_EQ(made->ids.back(), 40) << "an open pad follows the tile's media id";
  }
  EXPECT_EQ(alive, 0);
  CDlgVideo::SetCameraPadFactory(nullptr);
}

TEST_F(VideoTest, SnapshotsAreNumberedInsideThePhotoFolder) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString photos = dir.filePath("photos/deeper");
  // Neither of the two folder levels exists yet. The setting is global to the program, so it is
  // cleared at the end of the test.
  g_AppInfo.strPhotoPath = photos + "/";
  MenuStage st;
  st.host.menu.name = "../../escape";
  st.Bind(25);
  // Written away from the GUI thread: the second name is chosen while the
  // first file may not be there yet, and the notices come when each is written.
  const QString first = st.tile.TakeSnapshot();
  EXPECT_EQ(first, photos + "/____escape-2.bmp") << "folder created, name sanitised, channel 1 named -2";
  const QString second = st.tile.TakeSnapshot();
  EXPECT_EQ(second, photos + "/____escape-2_1.bmp");
  EXPECT_EQ(st.host.menu.asked.back(), 24) << "the name of the participant, not of the channel";
  ASSERT_TRUE(ui1test::WaitFor([&] { return st.host.menu.messages.size() == 2; }));
  for (const QString& path : {first, second}) {
    EXPECT_EQ(QImage(path).size(), QSize(64, 36)) << "the stream's own picture: " << path.toStdString();
    // Searches all notices instead of pairing them by position, so the two files may finish in
    // either order.
    EXPECT_TRUE(std::any_of(st.host.menu.messages.begin(), st.host.menu.messages.end(), [&](const auto& m) {
      return m.type == 3 && m.text.endsWith(QDir::toNativeSeparators(path));  // offers to open the folder
    })) << path.toStdString();
  }
  // Exactly two: no stray or partial file may be left beside the snapshots.
  EXPECT_EQ(QDir(photos).entryList(QDir::Files).size(), 2);

  // A refused name, an empty folder setting and a folder that cannot be made save nothing.
  st.host.menu.nameOk = false;
  EXPECT_TRUE(st.tile.TakeSnapshot().isEmpty());
  st.host.menu.nameOk = true;
  g_AppInfo.strPhotoPath.clear();
  EXPECT_TRUE(st.tile.TakeSnapshot().isEmpty());
  // A plain file now stands where a parent folder would be needed, so "file/sub" cannot be
  // created.
  QFile blocker(dir.filePath("file"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  g_AppInfo.strPhotoPath = dir.filePath("file/sub");
  const size_t before = st.host.menu.messages.size();
  EXPECT_TRUE(st.tile.TakeSnapshot().isEmpty());
  // One notice more than before, and it is there without waiting: this failure is reported before
  // TakeSnapshot returns.
  ASSERT_EQ(st.host.menu.messages.size(), before + 1);
  EXPECT_EQ(st.host.menu.messages.back().text, GetLangText(1837));
  EXPECT_EQ(QDir(photos).entryList(QDir::Files).size(), 2);
  g_AppInfo.strPhotoPath.clear();
}

TEST_F(VideoTest, LongTouchOnTheTileOpensTheMenu) {
  MenuStage st;
  st.Bind(24);
  // The times are passed in, so the test need not wait: 999 ms leaves the menu uncreated, and
  // exactly 1000 ms opens it.
  st.tile.OnTouch(true, 1000, {300, 300});
  st.tile.OnTouch(false, 1999, {300, 300});
  EXPECT_EQ(st.tile.GetMenu(), nullptr);
  st.tile.OnTouch(true, 3000, {300, 300});
  st.tile.OnTouch(false, 4000, {300, 300});
  ASSERT_NE(st.tile.GetMenu(), nullptr);
  EXPECT_TRUE(st.tile.GetMenu()->isVisible());
}
