/*
 * Tests the program's dialogs: the common framed dialog, layered pop-ups, the message box, the
 * pop-up list and the timed notices. Small subclasses open up protected members or record calls,
 * and the fixtures capture outgoing addresses and messages, so a test can act as the user and as
 * the rest of the program. Most timed behaviour is stepped by calling OnTimer directly, which
 * makes the number of ticks exact and saves waiting. Modal boxes block in DoModal, so they are
 * inspected and answered from a hook that runs once the box is shown. Several host hooks and skin
 * values are global, and tests that capture locals in them depend on when those are replaced.
 */
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QWindow>
#include <functional>
#include <memory>
#include <vector>

#include "Ui1TestSupport.h"
#include "platform/core/Profile.h"
#include "ui/ButtonCheck.h"
#include "ui/DlgCommon.h"
#include "ui/DlgPopMsg.h"
#include "ui/DlgPopSwitch.h"
#include "ui/DlgUserlistMsg.h"
#include "ui/KZDialogEx.h"
#include "ui/KZDialogStand.h"
#include "ui/KzPngButton.h"
#include "ui/MsgTipsDlg.h"
#include "ui/MsgTipsMgr.h"
#include "ui/TransparentStatic.h"
#include "ui/UiMessages.h"

using namespace ui1test;

namespace {

// sendEvent delivers before it returns, so the event may live on the stack and the caller can
// check the effect at once, without Pump.
bool SendKeyDown(QWidget* w, int key) {
  QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
  return e.isAccepted();
}

// Makes the protected switch public so that a test can set it; nothing else about the dialog
// changes.
class TestDlgCommon : public CDlgCommon {
 public:
  using CDlgCommon::m_bSwallowKeys;
};

}  // namespace

// Samples one pixel for each part: the title band near the top, the white body just below the band
// and the frame at the left edge.
TEST_F(ToolkitTest, CommonDialogPaintsBandBodyAndFrame) {
  TestDlgCommon dlg;
  dlg.resize(300, 150);
  const QImage img = Render(&dlg, Qt::black);
  EXPECT_EQ(img.pixelColor(150, 10), ColorFromRef(g_SkinStyle.clrTitleBand));
  EXPECT_EQ(img.pixelColor(150, g_SkinStyle.nTitleBandHeight + 5), QColor(Qt::white));
  EXPECT_TRUE(Near(img.pixelColor(0, 80), QColor(96, 138, 206), 90)) << "thin frame";
  // The band height is read when painting, so the same dialog changes without being rebuilt: row
  // 40 lies below a 31 pixel band and inside one of 46.
  g_SkinStyle.nTitleBandHeight = 46;
  const QImage taller = Render(&dlg, Qt::black);
  EXPECT_EQ(taller.pixelColor(150, 40), ColorFromRef(g_SkinStyle.clrTitleBand));
  // The skin style is shared by the whole process, so the height is set back for the tests that
  // follow.
  g_SkinStyle.nTitleBandHeight = 31;
}

TEST_F(ToolkitTest, CommonDialogKeysAndDragging) {
  TestDlgCommon dlg;
  dlg.setGeometry(100, 100, 300, 150);
  // Asks the key filter directly. True means the key was taken and goes no further, false that it
  // would be handled as usual.
  auto press = [&](int key, QEvent::Type type = QEvent::KeyPress) {
    QKeyEvent e(type, key, Qt::NoModifier);
    return dlg.PreTranslateKey(&e);
  };
  EXPECT_FALSE(press(Qt::Key_Escape));
  dlg.m_bSwallowKeys = 1;
  for (int key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space})
    EXPECT_TRUE(press(key)) << key;
  EXPECT_FALSE(press(Qt::Key_A));
  EXPECT_FALSE(press(Qt::Key_Escape, QEvent::KeyRelease)) << "only key-downs are swallowed";
  dlg.m_bSwallowKeys = 2;
  EXPECT_FALSE(press(Qt::Key_Escape)) << "only the value 1 swallows";

  // The hit test takes screen coordinates. The dialog stands at (100, 100), so (5, 5) is outside
  // it, while its centre answers as a title bar does, which lets the user drag the dialog by its
  // body.
  const QPoint inside = dlg.frameGeometry().center();
  EXPECT_EQ(dlg.OnNcHitTest(inside), HTCAPTION);
  EXPECT_NE(dlg.OnNcHitTest(QPoint(5, 5)), HTCAPTION);
  dlg.SetMovable(false);
  // Switching movability off removes that answer even for a point inside.
  EXPECT_NE(dlg.OnNcHitTest(inside), HTCAPTION);
}

namespace {

// Counts OK answers instead of closing, so one dialog can take several key presses in a row.
class EnterDlg : public CDlgCommon {
 public:
  using CDlgCommon::m_bSwallowKeys;
  int oks = 0;

 protected:
  void OnOK() override { ++oks; }
};

}  // namespace

TEST_F(ToolkitTest, CommonDialogEnterAndMinimiseButton) {
  EnterDlg dlg;
  auto* field = new QLineEdit(&dlg);
  auto* cancel = new CKzPngButton(&dlg, IDCANCEL);
  auto* minimise = new CKzPngButton(&dlg, CDlgCommon::IDC_BTN_MIN);
  int cancels = 0;
  QObject::connect(cancel, &QAbstractButton::clicked, [&] { ++cancels; });
  dlg.Create();
  dlg.setGeometry(100, 100, 300, 150);
  dlg.show();
  Pump();

  field->setFocus();
  SendKeyDown(field, Qt::Key_Return);
  EXPECT_EQ(dlg.oks, 1) << "Enter in an edit answers OK";
  cancel->setFocus();
  // Key_Enter is the keypad key and Key_Return the main one; both have to work. The OK count
  // staying at 1 shows that the focused button took the key in place of the default answer.
  SendKeyDown(cancel, Qt::Key_Enter);
  EXPECT_EQ(cancels, 1) << "Enter presses the focused button";
  EXPECT_EQ(dlg.oks, 1);
  dlg.m_bSwallowKeys = 1;
  field->setFocus();
  SendKeyDown(field, Qt::Key_Return);
  EXPECT_EQ(dlg.oks, 1) << "swallowed";

  // The test connects nothing to this button, so the dialog itself has to recognise it by its
  // IDC_BTN_MIN id.
  minimise->click();
  EXPECT_TRUE(dlg.isMinimized());
}

// A dialog given a parent, when built or later by Create or a message box's
// modeless showing, is its parent window's dialog for the window system (the
// transient parent a window manager keeps it above); one without a parent, or
// told to stand alone, is a window of its own; a tool window keeps its kind.
TEST_F(ToolkitTest, CommonDialogIsOwnedByItsParentsWindow) {
  QWidget owner;
  // An ordinary child widget inside owner. A dialog given this as its parent must still be tied to
  // the top-level window around it.
  auto* inner = new QWidget(&owner);
  owner.setGeometry(50, 50, 600, 400);
  owner.show();
  Pump();
  struct Case {
    const char* what;
    std::function<CDlgCommon*()> make;
    Qt::WindowType type;
  };
  // Declared after owner and therefore destroyed before it. A dialog deleted here leaves its
  // parent's child list, so the parent does not delete it a second time.
  std::vector<std::unique_ptr<CDlgCommon>> keep;
  const Case cases[] = {
      {"no parent", [] { return new TestDlgCommon; }, Qt::Window},
      {"parent when built", [&] { return new CDlgCommon(&owner); }, Qt::Dialog},
      {"a child widget as parent", [&] { return new CDlgCommon(inner); }, Qt::Dialog},
      {"parent given to Create",
       [&] {
         auto* d = new CDlgCommon;
         d->Create(&owner);
         return d;
       },
       Qt::Dialog},
      {"modeless box shown for a parent",
       [&] {
         auto* box = new CDlgPopMsg(nullptr);
         box->ShowModeless(&owner);
         return box;
       },
       Qt::Dialog},
      {"told to stand alone", [&] { return (new CDlgCommon(&owner))->SetOwned(false); }, Qt::Window},
      {"told to stand alone, then owned again",
       [&] { return (new CDlgCommon(&owner))->SetOwned(false)->SetOwned(true); }, Qt::Dialog},
      {"a tool window given a parent",
       [&] {
         auto* d = new CDlgCommon;
         // Turns the dialog into a tool window before it gets a parent; Create must then leave the
         // type at Qt::Tool and not make it Qt::Dialog.
         kz::wnd::MakeFrameless(d, false, true);
         d->Create(&owner);
         return d;
       },
       Qt::Tool},
  };
  for (const Case& c : cases) {
    CDlgCommon* dlg = c.make();
    keep.emplace_back(dlg);
    dlg->resize(200, 100);
    dlg->show();
    Pump();
    EXPECT_EQ(dlg->windowType(), c.type) << c.what;
    EXPECT_TRUE(dlg->isWindow()) << c.what;
    EXPECT_TRUE(dlg->isVisible()) << c.what;
    EXPECT_TRUE(dlg->windowFlags().testFlag(Qt::FramelessWindowHint)) << c.what;
    ASSERT_NE(dlg->windowHandle(), nullptr) << c.what;
    // The expected transient parent is the owner's window in each such case, also where the widget
    // passed in was the inner child.
    if (dlg->parentWidget() != nullptr) {
      EXPECT_EQ(dlg->windowHandle()->transientParent(), owner.windowHandle()) << c.what;
    }
    dlg->hide();
  }
  // Owned while shown: it stays on the screen.
  auto* late = new CDlgCommon;
  keep.emplace_back(late);
  late->resize(200, 100);
  late->show();
  Pump();
  // QWidget::setParent hides the widget, so it has to be shown again before the change of
  // ownership is tried on a visible dialog.
  late->setParent(&owner, late->windowFlags());
  late->show();
  Pump();
  // The window type changes here while the dialog is on the screen. The test does not call show
  // afterwards, so SetOwned has to keep it visible by itself.
  late->SetOwned(false);
  Pump();
  EXPECT_EQ(late->windowType(), Qt::Window);
  EXPECT_TRUE(late->isVisible()) << "a change of owner leaves the dialog shown";
  keep.clear();
}

// Tags and dialog parameters are kept per window and default to 0. They are separate from one
// another and from the control id.
TEST_F(ToolkitTest, WindowTagsAndParams) {
  QWidget tile, other;
  EXPECT_EQ(kz::ui::GetWindowTag(&tile), 0);
  EXPECT_EQ(kz::ui::GetDialogParam(&tile), 0);
  kz::ui::SetWindowTag(&tile, 42);
  kz::ui::SetWindowTag(&other, 7);
  EXPECT_EQ(kz::ui::GetWindowTag(&tile), 42);
  EXPECT_EQ(kz::ui::GetWindowTag(&other), 7);
  kz::ui::SetDialogParam(&tile, 2);
  int view = 0;
  // A parameter can be a plain number or a pointer; GetDialogParamAs returns it with its type,
  // here the address of view.
  kz::ui::SetDialogParam(&other, &view);
  EXPECT_EQ(kz::ui::GetDialogParam(&tile), 2);
  EXPECT_EQ(kz::ui::GetDialogParamAs<int>(&other), &view);
  EXPECT_EQ(kz::ui::GetControlId(&tile), 0) << "a tag is not a control id";
  // A null window is accepted both ways: reading gives 0 and setting does nothing.
  EXPECT_EQ(kz::ui::GetWindowTag(nullptr), 0);
  kz::ui::SetWindowTag(nullptr, 1);  // nothing to tag
}

namespace {

// A layered pop-up with a single child, whose picture and changed mark the test controls, and a
// count of the drawing passes.
class TestPopup : public CKZDialogEx {
 public:
  explicit TestPopup(QWidget* parent = nullptr) : CKZDialogEx(parent) {
    child = new QWidget(this);
    SetBkImage(502, false);
  }
  using CKZDialogEx::DrawLayered;
  using CKZDialogEx::OnInitDialog;
  void DrawChildren(bool bBkDrawn) override {
    ++drawn;
    // On a full pass the child is drawn in any case, since the background has just been painted
    // over it; on a partial pass only if it is marked. DrawChildImage gets the address of the mark
    // so that it can clear it.
    if (bBkDrawn || dirty) DrawChildImage(child, image, &dirty, bBkDrawn);
  }
  void LayoutChildren() override { child->setGeometry(20, 20, 30, 20); }
  // Sets the picture pointer directly, so the image has to outlive the pop-up; the test that uses
  // it declares the image first.
  void SetBackground(const QImage* image) { m_pBkImage = image; }
  QWidget* child;
  const QImage* image = nullptr;
  bool dirty = false;
  int drawn = 0;
};

}  // namespace

// Takes one pop-up through a full redraw and then partial ones, checking the composed surface and
// the overall opacity after each step.
TEST_F(ToolkitTest, LayeredPopupComposesBackgroundAndChildren) {
  TestPopup dlg;
  EXPECT_FALSE(dlg.DrawLayered(false, 100)) << "nothing to push before a full redraw";
  dlg.Create();
  // Create gives the window a size of 10 by 10 as a start; the real size comes from the later
  // resize.
  EXPECT_EQ(dlg.geometry(), QRect(0, 0, 10, 10));
  const QImage red = Solid(Qt::red, {30, 20});
  dlg.image = &red;
  dlg.resize(120, 96);  // sized while hidden: the next full redraw lays out
  dlg.Redraw(true);
  EXPECT_EQ(dlg.ConstantAlpha(), 254);
  const QImage& s = dlg.Surface();
  ASSERT_EQ(s.size(), QSize(120, 96));
  // The child covers x 20 to 49 and y 20 to 39, so (35, 30) is its middle and (80, 60) is plain
  // background.
  EXPECT_EQ(s.pixelColor(35, 30), QColor(Qt::red));
  EXPECT_EQ(s.pixelColor(80, 60), QColor(Qt::white)) << "background picture";
  EXPECT_EQ(s.pixelColor(0, 0).alpha(), 0) << "rounded corner stays transparent";

  // a child repaint without an image restores the sampled background and clears the mark
  dlg.image = nullptr;
  dlg.dirty = true;
  EXPECT_TRUE(dlg.DrawLayered(false, 50));
  EXPECT_FALSE(dlg.dirty);
  // The opacity is given in percent of 254: 50 gives 254 * 50 / 100 = 127.
  EXPECT_EQ(dlg.ConstantAlpha(), 127);
  EXPECT_TRUE(Near(dlg.Surface().pixelColor(35, 30), Qt::white, 8));
  // A percentage outside 0 to 100 counts as full opacity, so both values end at 254 and not at a
  // wrapped or clipped byte.
  for (int bad : {150, -1}) {
    dlg.DrawLayered(false, bad);
    EXPECT_EQ(dlg.ConstantAlpha(), 254) << bad;
  }

  // entry buttons keep their changed mark in a byte
  CButtonCheck entry(&dlg);
  entry.setGeometry(60, 40, 30, 20);
  entry.SetCheck(1);
  ASSERT_EQ(entry.m_bChanged, 1);
  // A partial draw of a single child: the surface around it stays, its rectangle (60 to 89, 40 to
  // 59) gets the picture and the mark is reset through the pointer.
  dlg.DrawChildImage(&entry, &red, &entry.m_bChanged, false);
  EXPECT_EQ(entry.m_bChanged, 0);
  EXPECT_EQ(dlg.Surface().pixelColor(75, 50), QColor(Qt::red));
}

// The pop-up keeps a 10 by 10 sample of its background to restore the ground under its children.
// An offset picks a block of the picture at full size; without one the whole picture is shrunk
// into the sample.
TEST_F(ToolkitTest, LayeredPopupSamplesItsBackgroundFromTheOffset) {
  // a background whose every pixel tells where it came from
  QImage bk(100, 100, QImage::Format_ARGB32_Premultiplied);
  // Red is twice the column and green twice the row, so a colour can be read back as a position:
  // (40, 40, 0) comes from (20, 20).
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x) bk.setPixelColor(x, y, QColor(2 * x, 2 * y, 0));
  TestPopup shifted;
  shifted.SetBackground(&bk);
  shifted.m_nBkSampleOffset = 20;
  shifted.Create();
  shifted.resize(120, 96);
  shifted.Redraw(true);
  ASSERT_EQ(shifted.Sample().size(), QSize(10, 10));
  EXPECT_EQ(shifted.Sample().pixelColor(0, 0), QColor(40, 40, 0)) << "the block at (20, 20), 1:1";
  // The last sample pixel comes from (29, 29), giving 2 * 29 = 58, which proves that the block was
  // copied without scaling.
  EXPECT_EQ(shifted.Sample().pixelColor(9, 9), QColor(58, 58, 0));
  TestPopup whole;
  whole.SetBackground(&bk);
  whole.Create();
  whole.resize(120, 96);
  whole.Redraw(true);
  // Shrinking 100 pixels to 10 makes the last sample pixel stand for columns 90 to 99, with red
  // from 180 to 198, and the first for columns 0 to 9, with red up to 18. The limits leave room
  // for the method of smoothing.
  EXPECT_GT(whole.Sample().pixelColor(9, 9).red(), 150) << "the whole picture shrunk";
  EXPECT_LT(whole.Sample().pixelColor(0, 0).red(), 30);
}

// Enter, Esc and Space are swallowed so they cannot close the pop-up, and the companion window is
// shown and hidden together with it.
TEST_F(ToolkitTest, LayeredPopupDropsKeysAndHidesItselfWithItsCompanion) {
  TestPopup dlg;
  QWidget companion;
  dlg.SetCompanion(&companion);
  for (int key : {Qt::Key_Return, Qt::Key_Escape, Qt::Key_Space}) {
    QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
    EXPECT_TRUE(dlg.PreTranslateKey(&e)) << key;
  }
  dlg.ShowDlg(SW_SHOW);
  EXPECT_TRUE(dlg.isVisible());
  EXPECT_TRUE(companion.isVisible());
  dlg.SetAutoHide(true);
  // This one runs on the real timer, so WaitFor keeps the event loop going until the pop-up has
  // hidden itself. The timer must have stopped as well, or it would fire again.
  dlg.SetTimer(TIMER_DLGEX_AUTOHIDE, 100);
  ASSERT_TRUE(WaitFor([&] { return !dlg.isVisible(); }));
  EXPECT_FALSE(companion.isVisible());
  EXPECT_FALSE(dlg.IsTimerActive(TIMER_DLGEX_AUTOHIDE));
  // showing cancels a pending auto-hide
  dlg.SetTimer(TIMER_DLGEX_AUTOHIDE, 100);
  // The pending hide belongs to the earlier showing; if it were left running, the pop-up just
  // shown would vanish after 100 ms.
  dlg.ShowDlg(SW_SHOW);
  EXPECT_FALSE(dlg.IsTimerActive(TIMER_DLGEX_AUTOHIDE));
}

TEST_F(ToolkitTest, LayeredPopupAutoHideRules) {
  // Losing activation starts the hide only with both switches on; anything else leaves the timer alone.
  struct Case {
    bool autoHide, hideOnDeactivate;
    bool started;
  };
  const Case cases[] = {{true, true, true}, {true, false, false}, {false, true, false}};
  for (const auto& c : cases) {
    TestPopup dlg;
    dlg.SetAutoHide(c.autoHide);
    dlg.SetHideOnDeactivate(c.hideOnDeactivate);
    // Qt sends the same event for gaining and losing activation. The pop-up was never shown or
    // activated, so it has to read this one as a loss.
    QEvent deactivated(QEvent::ActivationChange);  // the pop-up is not the active window
    QApplication::sendEvent(&dlg, &deactivated);
    EXPECT_EQ(dlg.IsTimerActive(TIMER_DLGEX_AUTOHIDE), c.started) << c.autoHide << c.hideOnDeactivate;
  }
}

TEST_F(ToolkitTest, LayeredPopupStaysOpenWhenItsParentIsActivated) {
  QWidget owner;
  owner.setGeometry(0, 0, 200, 100);
  owner.show();
  owner.activateWindow();
  // Some platforms never activate a window for a program. The rule cannot be observed there, so
  // the test is skipped and not failed.
  if (!WaitFor([&] { return QApplication::activeWindow() == &owner; }, 2000))
    GTEST_SKIP() << "this platform does not activate windows";
  // Only auto-hide is switched on here. That the timer starts with keep off shows that hiding on
  // deactivation is on by default; with keep on, the parent being active prevents the start.
  for (BOOL keep : {TRUE, FALSE}) {
    TestPopup dlg(&owner);
    dlg.SetAutoHide(true);
    dlg.SetKeepOnParentActivate(keep);
    QEvent deactivated(QEvent::ActivationChange);
    QApplication::sendEvent(&dlg, &deactivated);
    EXPECT_EQ(dlg.IsTimerActive(TIMER_DLGEX_AUTOHIDE), !keep) << keep;
  }
}

// Written against the other names of the virtual operations.
class ItemsPopup : public CKZDialogEx {
 public:
  // Remembers the argument of the latest call, so a full redraw can be told from a partial one.
  void DrawItems(bool bAll) override { drawnAll = bAll; }
  void LayoutItems() override { ++layouts; }
  using CKZDialogEx::OnInitDialog;
  bool drawnAll = false;
  int layouts = 0;
};

// A subclass may override DrawItems and LayoutItems in place of DrawChildren and LayoutChildren,
// and UpdateLayered has to reach them.
TEST_F(ToolkitTest, LayeredPopupAcceptsItemsNames) {
  ItemsPopup dlg;
  dlg.Create();
  dlg.resize(50, 40);
  EXPECT_TRUE(dlg.UpdateLayered(true, 255));
  EXPECT_TRUE(dlg.drawnAll);
  EXPECT_GE(dlg.layouts, 1);
}

namespace {
// A dialog whose own ground is cut out, with one red square on it, that records a cancel instead
// of closing.
class TestStand : public CKZDialogStand {
 public:
  void LayoutChildren() override {
    // Layout can run more than once, so the button is created the first time and merely placed
    // again after that.
    if (!button) {
      button = new QWidget(this);
      // A plain QWidget child paints no ground of its own by default; this and the palette make it
      // a solid red square.
      button->setAutoFillBackground(true);
      QPalette pal = button->palette();
      pal.setColor(QPalette::Window, Qt::red);
      button->setPalette(pal);
    }
    button->setGeometry(10, 10, 20, 20);
  }
  QWidget* button = nullptr;
  bool cancelled = false;

 protected:
  void OnCancel() override { cancelled = true; }
};
}  // namespace

TEST_F(ToolkitTest, ColourKeyedDialogShowsOnlyItsControls) {
  TestStand dlg;
  dlg.Create();
  dlg.resize(100, 60);
  dlg.show();
  Pump();  // the shape follows once the children are placed
  const QImage img = Render(&dlg, Qt::black);
  EXPECT_EQ(img.pixelColor(15, 15), QColor(Qt::red));
  EXPECT_EQ(img.pixelColor(50, 50), QColor(Qt::black)) << "the key colour is cut out";
  // The square covers 10 to 29 in both directions. The window's mask has to agree with the
  // picture, since the mask also decides where the window takes the mouse.
  EXPECT_TRUE(dlg.mask().contains(QPoint(15, 15)));
  EXPECT_FALSE(dlg.mask().contains(QPoint(50, 50)));
  SendKeyDown(&dlg, Qt::Key_Escape);
  SendKeyDown(&dlg, Qt::Key_Return);
  EXPECT_FALSE(dlg.cancelled) << "Enter and Esc never close it";
}

// ---------------------------------------------------------------- message box

namespace {

// Sends the addresses a box opens into a list, so no browser starts, and lets a test answer a
// modal box from inside its own loop.
class PopMsgTest : public ToolkitTest {
 protected:
  void SetUp() override {
    ToolkitTest::SetUp();
    opened.clear();
    // The opener is shared by all boxes and captures this fixture, so TearDown has to remove it
    // before the fixture is gone. Returning true tells the box that the address was opened.
    CDlgPopMsg::SetUrlOpener([this](const QUrl& url) {
      opened.push_back(url);
      return true;
    });
  }
  void TearDown() override {
    // The hook goes as well, because it may refer to locals of the test that has just ended.
    CDlgPopMsg::SetShownHook(nullptr);
    CDlgPopMsg::SetUrlOpener(nullptr);
    ToolkitTest::TearDown();
  }
  // Runs a modal box; the hook answers it once it is on screen.
  int Run(CDlgPopMsg& box, std::function<void(CDlgPopMsg&)> answer) {
    // Has to be set before DoModal, which does not return until the box is answered; an answer
    // given afterwards would come too late.
    CDlgPopMsg::SetShownHook(std::move(answer));
    return box.DoModal();
  }
  std::vector<QUrl> opened;
};

}  // namespace

// The type decides the captions, whether Cancel is shown, where OK stands and how tall the box is;
// type 14 is 20 pixels taller and has its buttons 20 pixels lower.
TEST_F(PopMsgTest, TypesShowTheirButtons) {
  struct Case {
    int type;
    QString ok;
    bool cancelVisible;
    QString cancel;
    QRect okRect;  // visible rectangle (the window is 5 px larger on each side)
    int height;
  };
  const Case cases[] = {
      {0, GetLangText(760), false, {}, QRect(215, 106, 60, 24), 150},
      {1, GetLangText(760), true, GetLangText(763), QRect(145, 106, 60, 24), 150},
      {2, GetLangText(766), true, GetLangText(769), QRect(145, 106, 60, 24), 150},
      {10, GetLangText(973), false, {}, QRect(201, 106, 74, 24), 150},
      {14, GetLangText(3292), true, GetLangText(3289), QRect(45, 126, 80, 24), 170},
      {15, GetLangText(241), true, GetLangText(3298), QRect(175, 106, 90, 24), 150},
      {22, GetLangText(5414), false, {}, QRect(175, 106, 90, 24), 150},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    CDlgPopMsg box(QStringLiteral("Title"), QStringLiteral("Message"), 0, c.type, nullptr, true);
    QRect okGeometry;
    const int result = Run(box, [&](CDlgPopMsg& b) {
      EXPECT_EQ(b.OkButton()->text(), c.ok);
      EXPECT_EQ(b.CancelButton()->isVisible(), c.cancelVisible);
      if (c.cancelVisible) {
        EXPECT_EQ(b.CancelButton()->text(), c.cancel);
      }
      // Copied out while the box is open and compared once it has closed, against the enlarged
      // rectangle.
      okGeometry = b.OkButton()->geometry();
      EXPECT_EQ(b.height(), c.height);
      EXPECT_EQ(b.width(), 300);
      EXPECT_EQ(b.TitleLabel()->GetWindowText(), QStringLiteral("Title"));
      EXPECT_EQ(b.MessageLabel()->GetWindowText(), QStringLiteral("Message"));
      b.ClickOk();
    });
    EXPECT_EQ(result, IDOK);
    // For type 0 the visible rectangle (215, 106, 60, 24) becomes (210, 101, 70, 34), 5 pixels
    // more on each side.
    EXPECT_EQ(okGeometry, c.okRect.adjusted(-5, -5, 5, 5));
  }
}

TEST_F(PopMsgTest, CustomTextsCancelAndClose) {
  CDlgPopMsg box(QStringLiteral("T"), QStringLiteral("M"), 0, 1, nullptr);
  // An empty text keeps the caption that belongs to the type, so only Cancel changes here.
  box.SetBtnText(QString(), QStringLiteral("Not now"));
  EXPECT_EQ(Run(box,
                [](CDlgPopMsg& b) {
                  EXPECT_EQ(b.OkButton()->text(), GetLangText(760));
                  EXPECT_EQ(b.CancelButton()->text(), QStringLiteral("Not now"));
                  b.ClickCancel();
                }),
            IDCANCEL);
  CDlgPopMsg closed(QStringLiteral("T"), QStringLiteral("M"), 0, 0, nullptr);
  // A box of type 0 shows no Cancel button, yet closing it still answers IDCANCEL and not the OK
  // its single button would give.
  EXPECT_EQ(Run(closed, [](CDlgPopMsg& b) { b.CloseButton()->click(); }), IDCANCEL);
  CDlgPopMsg clicked(QStringLiteral("T"), QStringLiteral("M"), 0, 2, nullptr);
  EXPECT_EQ(Run(clicked, [](CDlgPopMsg& b) { b.OkButton()->click(); }), IDOK);
}

TEST_F(PopMsgTest, KeysAnswerTheBox) {
  CDlgPopMsg box(QStringLiteral("T"), QStringLiteral("M"), 0, 2, nullptr);
  // The key goes to the OK button, not to the box, so the box has to catch Esc even when one of
  // its children has the focus.
  EXPECT_EQ(Run(box, [](CDlgPopMsg& b) { SendKeyDown(b.OkButton(), Qt::Key_Escape); }), IDCANCEL);
  CDlgPopMsg enter(QStringLiteral("T"), QStringLiteral("M"), 0, 2, nullptr);
  // With the key sent to the box itself, Enter means yes.
  EXPECT_EQ(Run(enter, [](CDlgPopMsg& b) { SendKeyDown(&b, Qt::Key_Return); }), IDOK);
  CDlgPopMsg onCancel(QStringLiteral("T"), QStringLiteral("M"), 0, 2, nullptr);
  EXPECT_EQ(Run(onCancel,
                [](CDlgPopMsg& b) {
                  b.CancelButton()->setFocus();
                  SendKeyDown(b.CancelButton(), Qt::Key_Return);
                }),
            IDCANCEL)
      << "Enter on the focused Cancel button is no yes";
}

TEST_F(PopMsgTest, CountdownEndsTheBox) {
  // type 14: the Cancel caption counts down, and the end runs Cancel without opening anything
  CDlgPopMsg ask(QStringLiteral("T"), QStringLiteral("M"), 10, 14, nullptr);
  std::vector<QString> captions;
  const int r14 = Run(ask, [&](CDlgPopMsg& b) {
    captions.push_back(b.CancelButton()->text());
    // Each call stands for one second. The loop ends as soon as the box hides, and at 10 at the
    // latest, the length of this countdown.
    for (int i = 0; i < 10 && b.isVisible(); ++i) {
      b.OnTimer(TIMER_POPMSG_COUNTDOWN);
      captions.push_back(b.CancelButton()->text());
    }
  });
  EXPECT_EQ(r14, IDCANCEL);
  ASSERT_GE(captions.size(), 2u);
  // The remaining seconds are appended to the caption, so the full 10 are visible before the first
  // tick and 9 after it.
  EXPECT_EQ(captions[0], GetLangText(3289) + QStringLiteral("(10S)"));
  EXPECT_EQ(captions[1], GetLangText(3289) + QStringLiteral("(9S)"));
  EXPECT_TRUE(opened.empty());

  // type 0: ends with IDOK after five seconds
  CDlgPopMsg notice(QStringLiteral("T"), QStringLiteral("M"), 5, 0, nullptr);
  int ticks = 0;
  const int r0 = Run(notice, [&](CDlgPopMsg& b) {
    EXPECT_TRUE(b.IsTimerActive(TIMER_POPMSG_COUNTDOWN));
    // The limit of 20 keeps the test from hanging if the countdown never closed the box.
    while (b.isVisible() && ticks < 20) {
      b.OnTimer(TIMER_POPMSG_COUNTDOWN);
      ++ticks;
    }
  });
  EXPECT_EQ(r0, IDOK);
  // A countdown of 5 takes exactly five ticks: the fifth closes the box, not one after it.
  EXPECT_EQ(ticks, 5);
}

// Some box types open an address from the client's ini file on OK. The table shows http and https
// being passed on, while a file address, a bare program name, an empty value and a script address
// are dropped.
TEST_F(PopMsgTest, AddressesOpenOnlyAsWebAddresses) {
  const QString ini = g_ConfigManger.GetClientIniPath();
  ASSERT_FALSE(ini.isEmpty());
  struct Case {
    int type;
    const char* section;
    const char* key;
    const char* value;
    const char* expect;  // nullptr: nothing opened
  };
  // The type picks the entry that is read: 11 uses Decodeurl in the feedback section, 14 and 17
  // use officialURL in WPSwebsite. Each row writes that entry before its box is created.
  const Case cases[] = {
      {11, "feedback", "Decodeurl", "https://feedback.example.com/form", "https://feedback.example.com/form"},
      {11, "feedback", "Decodeurl", "file:///etc/passwd", nullptr},
      {11, "feedback", "Decodeurl", "calc.exe", nullptr},
      {11, "feedback", "Decodeurl", "", nullptr},
      {17, "WPSwebsite", "officialURL", "http://office.example.com", "http://office.example.com"},
      {14, "WPSwebsite", "officialURL", "javascript:alert(1)", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    opened.clear();
    ASSERT_TRUE(kz::profile::WriteString(ini, QString::fromLatin1(c.section), QString::fromLatin1(c.key),
                                         QString::fromUtf8(c.value)));
    CDlgPopMsg box(QStringLiteral("T"), QStringLiteral("M"), 0, c.type, nullptr);
    // The answer is IDOK whether or not the address was accepted; a rejected one merely opens
    // nothing.
    EXPECT_EQ(Run(box, [](CDlgPopMsg& b) { b.ClickOk(); }), IDOK);
    if (c.expect) {
      ASSERT_EQ(opened.size(), 1u);
      EXPECT_EQ(opened[0], QUrl(QString::fromLatin1(c.expect)));
    } else {
      EXPECT_TRUE(opened.empty());
    }
  }
  // Cancel opens nothing
  kz::profile::WriteString(ini, QStringLiteral("feedback"), QStringLiteral("Decodeurl"),
                           QStringLiteral("https://feedback.example.com/"));
  opened.clear();
  CDlgPopMsg box(QStringLiteral("T"), QStringLiteral("M"), 0, 11, nullptr);
  // The stored address is a valid one this time, so the empty list is due to Cancel and not to the
  // address check.
  EXPECT_EQ(Run(box, [](CDlgPopMsg& b) { b.ClickCancel(); }), IDCANCEL);
  EXPECT_TRUE(opened.empty());
}

TEST_F(PopMsgTest, PhotoFolderOpensOnlyWhenItExists) {
  QTemporaryDir dir;
  for (bool exists : {true, false}) {
    opened.clear();
    // filePath only puts a path together and creates nothing, so the second pass names a folder
    // that is not there.
    g_AppInfo.strPhotoPath = exists ? dir.path() : dir.filePath("missing");
    CDlgPopMsg box(QStringLiteral("T"), QStringLiteral("M"), 0, 3, nullptr);
    EXPECT_EQ(Run(box, [](CDlgPopMsg& b) { b.ClickOk(); }), IDOK);
    ASSERT_EQ(opened.size(), exists ? 1u : 0u);
    if (exists) {
      EXPECT_EQ(opened[0], QUrl::fromLocalFile(dir.path()));
    }
  }
  // The path is global and the temporary folder disappears with this test, so no later test should
  // find its name here.
  g_AppInfo.strPhotoPath.clear();
}

// One modeless box serves several control requests in turn. Every way it ends sends an answer with
// the current requester: 1 for accepted, 0 when it closes because the request fell away or the
// connection is being restored.
TEST_F(PopMsgTest, ModelessControlRequestAnswersAndWatches) {
  std::vector<std::pair<int, int>> answers;
  bool pending = true;
  // Records the answer and the requester as a pair; the second hook lets the test withdraw a
  // request by clearing pending.
  kz::ui::UiHost().answerControlRequest = [&](int a, int who) { answers.push_back({a, who}); };
  kz::ui::UiHost().isControlRequestPending = [&](int) { return pending; };
  CDlgPopMsg box(nullptr);
  EXPECT_FALSE(box.IsModal());

  box.ResetMsg(QStringLiteral("Control"), QStringLiteral("First"), 0, 8, nullptr);
  box.SetRequesterID(0x1230);
  box.ShowModeless(nullptr);
  EXPECT_TRUE(box.isVisible());
  // a new request while it is open: shown again with the new text
  box.ResetMsg(QStringLiteral("Control"), QStringLiteral("Second"), 0, 8, nullptr);
  box.SetRequesterID(0x1238);
  box.ShowModeless(nullptr);
  EXPECT_EQ(box.MessageLabel()->GetWindowText(), QStringLiteral("Second"));
  box.ClickOk();
  EXPECT_FALSE(box.isVisible());
  // Two requests were shown but only one answer went out, for 0x1238: the newer request replaces
  // the older without an answer to it.
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0], std::make_pair(1, 0x1238));

  // Shown again without ResetMsg, so the box still carries requester 0x1238 and the checks below
  // expect that id.
  box.ShowModeless(nullptr);
  EXPECT_TRUE(box.IsTimerActive(TIMER_POPMSG_WATCH));
  box.OnTimer(TIMER_POPMSG_WATCH);
  EXPECT_TRUE(box.isVisible());
  pending = false;  // the requester withdrew
  // The watch timer asks the host each time it fires. While the request was pending the tick
  // changed nothing; now it hides the box and answers 0.
  box.OnTimer(TIMER_POPMSG_WATCH);
  EXPECT_FALSE(box.isVisible());
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[1], std::make_pair(0, 0x1238));

  pending = true;
  bool reconnecting = false;
  kz::ui::UiHost().isReconnecting = [&] { return reconnecting; };
  box.ShowModeless(nullptr);
  // The request is still pending here, so a reconnect alone has to be enough to close the box.
  reconnecting = true;
  box.OnTimer(TIMER_POPMSG_WATCH);
  EXPECT_FALSE(box.isVisible());
  EXPECT_EQ(answers.back(), std::make_pair(0, 0x1238));
  EXPECT_FALSE(box.IsTimerActive(TIMER_POPMSG_WATCH));
}

// ---------------------------------------------------------------- pop-up list

namespace {

class PopSwitchTest : public ToolkitTest {
 protected:
  // Builds a finished list: mode, receiver and background are set before Create, the entries are
  // added after it, and the last step is a full redraw so that the surface can be read at once.
  std::unique_ptr<CDlgPopSwitch> MakeList(int mode, std::vector<std::pair<int, const char*>> items) {
    auto list = std::make_unique<CDlgPopSwitch>(nullptr);
    list->SetListMode(mode)->SetNotifyWnd(&owner);
    list->SetBkImage(502, false);
    list->Create();
    for (auto [id, text] : items) list->AddItem(id, QString::fromUtf8(text));
    list->UpdateItems();
    // Each row takes 38 pixels and 11 are left for the edges: two entries give 87, three give 125.
    list->resize(140, 11 + 38 * static_cast<int>(items.size()));
    list->Redraw(true);
    return list;
  }
  // Declared in the fixture so that it outlives the lists that report to it. Mode 3 uses the
  // message 0x0111 in place of WM_POPSWITCH_SELECT, so the recorder listens for both.
  Recorder owner{{WM_POPSWITCH_SELECT, 0x0111}};
};

}  // namespace

TEST_F(PopSwitchTest, ChoiceBecomesAMessageByMode) {
  struct Case {
    int mode;
    UINT msg;
    WPARAM wParam;
  };
  // In most modes wParam is the mode itself and lParam the chosen entry. Mode 3 puts the entry
  // into wParam and leaves lParam at 0.
  const Case cases[] = {{1, WM_POPSWITCH_SELECT, 1},
                        {2, WM_POPSWITCH_SELECT, 2},
                        {4, WM_POPSWITCH_SELECT, 4},
                        {3, 0x0111, 32774},
                        {-1, WM_POPSWITCH_SELECT, static_cast<WPARAM>(-1)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    // The recorder is shared by all the passes, and each of them expects exactly one message.
    owner.messages.clear();
    auto list = MakeList(c.mode, {{32772, "Full screen"}, {32774, "Snapshot"}});
    list->ShowPop(SW_SHOW);
    CButtonCheck* entry = list->Item(32774);
    ASSERT_NE(entry, nullptr);
    // Rows count from 0, so the second entry, 32774, must fill row 1 of the 140 pixel wide list.
    EXPECT_EQ(entry->geometry(), kz::ui::PopSwitchRowRect(1, 140, c.mode, 1.0));
    Mouse(entry, QEvent::MouseButtonPress);
    Mouse(entry, QEvent::MouseButtonRelease);
    // The click is reported through the event loop, first from the entry to the list and then on
    // to the owner, so nothing can be checked before this.
    Pump();
    ASSERT_EQ(owner.messages.size(), 1u);
    EXPECT_EQ(owner.messages[0].msg, c.msg);
    EXPECT_EQ(owner.messages[0].wParam, c.wParam);
    EXPECT_EQ(owner.messages[0].lParam, c.msg == 0x0111 ? 0 : 32774);
    EXPECT_FALSE(list->isVisible()) << "a choice hides the list";
  }
}

// Two exceptions to the usual handling of a choice: a list owned by the participant tree stays
// open, and page entries go to the document tab strip instead of an owner.
TEST_F(PopSwitchTest, ParticipantTreeListsStayOpenAndPageEntriesGoToTheTabStrip) {
  kz::ui::UiHost().isParticipantTree = [this](const QObject* o) { return o == &owner; };
  auto list = MakeList(1, {{7, "Mute"}});
  list->ShowPop(SW_SHOW);
  list->OnItemClick(kz::ui::POPSWITCH_ITEM_ID, 7);
  Pump();
  EXPECT_EQ(owner.Count(WM_POPSWITCH_SELECT), 1);
  EXPECT_TRUE(list->isVisible());

  Recorder tab({WM_DOCPAGE_BTN});
  kz::ui::UiHost().docPageTab = [&] { return static_cast<kz::CMessageTarget*>(&tab); };
  QDialog sharePopup;
  // No mode is set, so this list works in its default mode -1, and it gets a parent in order to
  // show that the parent is hidden along with it.
  CDlgPopSwitch pages(&sharePopup);
  pages.Create();
  pages.AddPageItem(41, QStringLiteral("Report.pdf"), true, true);
  pages.AddPageItem(42, QStringLiteral("Plan.doc"), false, true);
  sharePopup.show();
  pages.ShowPop(SW_SHOW);
  pages.OnItemClick(kz::ui::POPSWITCH_PAGE_ID, 42);
  // There is no Pump before this check, so the tab strip has to receive the page message during
  // the click itself. The message carries 1 in wParam and the page in lParam.
  ASSERT_EQ(tab.messages.size(), 1u);
  EXPECT_EQ(tab.messages[0].wParam, 1u);
  EXPECT_EQ(tab.messages[0].lParam, 42);
  EXPECT_FALSE(pages.isVisible());
  EXPECT_FALSE(sharePopup.isVisible()) << "mode -1 also hides the list's parent";
  EXPECT_TRUE(pages.IsTimerActive(TIMER_POPSWITCH_MEASURE));
}

TEST_F(PopSwitchTest, TimedHideRestartsOnShowAndIgnoresHover) {
  auto list = MakeList(1, {{1, "One"}, {2, "Two"}});
  list->SetAutoHide();
  list->ShowPop(SW_SHOW);
  EXPECT_TRUE(list->IsTimerActive(TIMER_POPSWITCH_AUTOHIDE));
  list->ShowPop(SW_SHOW);  // shown again: the 1900 ms start over
  EXPECT_TRUE(list->IsTimerActive(TIMER_POPSWITCH_AUTOHIDE));
  // The mark is raised by hand as a probe: a repaint would clear it, so finding it still set shows
  // that the hover caused none.
  list->Item(1)->m_bChanged = 1;
  list->OnItemHover(kz::ui::POPSWITCH_ITEM_ID, 1);
  EXPECT_EQ(list->Item(1)->m_bChanged, 1) << "no hover repaint with the timed hide";
  // Fires the timer by hand instead of waiting 1900 ms; hiding must also stop it.
  list->OnTimer(TIMER_POPSWITCH_AUTOHIDE);
  EXPECT_FALSE(list->isVisible());
  EXPECT_FALSE(list->IsTimerActive(TIMER_POPSWITCH_AUTOHIDE));

  auto hovered = MakeList(1, {{1, "One"}});
  hovered->Item(1)->m_bChanged = 0;
  hovered->OnItemHover(kz::ui::POPSWITCH_ITEM_ID, 1);
  EXPECT_EQ(hovered->Item(1)->m_bChanged, 0) << "repainted and cleared";
  hovered->Item(1)->m_bChanged = 1;
  // The id names the kind of control that reports. Another id is ignored even though the item
  // number 1 exists in the list.
  hovered->OnItemHover(0x1234, 1);
  EXPECT_EQ(hovered->Item(1)->m_bChanged, 1) << "reports of other controls are ignored";
}

TEST_F(PopSwitchTest, ItemsRemoveEnableCheckAndWidth) {
  auto list = MakeList(1, {{1, "One"}, {2, "Two"}, {3, "Three"}});
  EXPECT_EQ(list->GetRowCount(), 3);
  list->RemoveItem(99);
  EXPECT_FALSE(list->IsTimerActive(TIMER_POPSWITCH_MEASURE)) << "an unknown id touches no timer";
  EXPECT_FALSE(list->IsTimerActive(TIMER_POPSWITCH_FREE));
  // Removing takes the entry out of the list at once but destroys its button later: it waits in a
  // pending list until the free timer fires.
  list->RemoveItem(2);
  EXPECT_FALSE(list->HasItem(2));
  EXPECT_EQ(list->Items().size(), 2u);
  EXPECT_EQ(list->PendingDeleteCount(), 1);
  EXPECT_TRUE(list->IsTimerActive(TIMER_POPSWITCH_FREE));
  list->OnTimer(TIMER_POPSWITCH_FREE);
  EXPECT_EQ(list->PendingDeleteCount(), 0);

  list->EnableItem(3, false);
  list->CheckItem(1, 1);
  // An unknown id is ignored and creates no entry.
  list->SetItemText(99, QStringLiteral("nothing"));
  EXPECT_FALSE(list->Item(3)->isEnabled());
  EXPECT_EQ(list->Item(1)->GetCheck(), 1);
  list->EnableAllItems(true);
  EXPECT_TRUE(list->Item(3)->isEnabled());

  list->AddItem(4, QStringLiteral("x"));
  list->MeasureWidth();
  // 109 is the least width: captions as short as these do not widen the list, and only a longer
  // one makes it grow.
  EXPECT_FLOAT_EQ(list->GetListWidth(), 109);
  list->AddItem(5, QStringLiteral("A very long caption of an entry that is wider than the list"));
  list->MeasureWidth();
  EXPECT_GT(list->GetListWidth(), 109);
}

// Reads the states from the painted surface. A checked entry has a mark at the left in mode 1,
// while in mode 4 its caption changes colour instead; a disabled one is grey in both.
TEST_F(PopSwitchTest, PaintsStatesIntoTheSurface) {
  for (int mode : {1, 4}) {
    SCOPED_TRACE(mode);
    auto list = MakeList(mode, {{1, "Checked"}, {2, "Disabled"}, {3, "Plain"}});
    list->CheckItem(1, 1);
    list->EnableItem(2, false);
    list->Redraw(true);
    const QImage& s = list->Surface();
    // Counts the pixels of one row for which pred holds, from column x0 up to but not including
    // x1; a negative x1 means the full width of the surface.
    auto count = [&](int row, auto pred, int x0 = 0, int x1 = -1) {
      const QRect r = kz::ui::PopSwitchRowRect(row, s.width(), mode, 1.0);
      int n = 0;
      for (int x = x0; x < (x1 < 0 ? s.width() : x1); ++x)
        for (int y = r.top(); y <= r.bottom(); ++y) n += pred(s.pixelColor(x, y));
      return n;
    };
    auto accent = [](QColor c) { return c.blue() > 180 && c.red() < 140; };
    // Grey means medium brightness with red and blue nearly equal, which keeps out white, black
    // text and the bluish accent colour.
    auto grey = [](QColor c) { return c.red() > 100 && c.red() < 200 && std::abs(c.red() - c.blue()) < 12; };
    // The first 14 columns hold nothing but the check mark, and the captions are counted from
    // column 30, so the two cannot be mistaken for each other.
    const int markPixels = count(0, accent, 0, 14);
    if (mode == 4) {
      EXPECT_EQ(markPixels, 0) << "no check mark in mode 4";
      EXPECT_GT(count(0, accent, 30), 0) << "checked caption in the accent colour";
    } else {
      EXPECT_GT(markPixels, 0) << "check mark at the left";
      EXPECT_EQ(count(0, accent, 30), 0) << "caption in the normal colour";
    }
    EXPECT_GT(count(1, grey), 0) << "disabled caption in grey";
    EXPECT_EQ(count(2, accent), 0);
  }
}

// ---------------------------------------------------------------- notices

TEST_F(ToolkitTest, NoticeSizeAndTimedHide) {
  // The notice adds a scaled 50 to the text width and a scaled 20 to its height: 120 + 50 = 170
  // and 16 + 20 = 36, and at 1.5 120 + 75 = 195 and 16 + 30 = 46. The text size itself is taken as
  // already measured.
  EXPECT_EQ(CDlgUserlistMsg::NoticeSize({120, 16}, 1.0), QSize(170, 36));
  EXPECT_EQ(CDlgUserlistMsg::NoticeSize({120, 16}, 1.5), QSize(195, 46));
  QWidget main;
  main.setGeometry(100, 100, 800, 600);
  CDlgUserlistMsg notice;
  notice.SetBackground(1108);
  notice.SetText(QStringLiteral("Alice joined"));
  notice.ShowCenteredOn(&main);
  EXPECT_TRUE(notice.isVisible());
  EXPECT_EQ(notice.geometry().center(), main.frameGeometry().center());
  EXPECT_EQ(notice.ConstantAlpha(), 200);
  EXPECT_TRUE(notice.IsTimerActive(TIMER_USERLISTMSG_HIDE));
  const QImage& s = notice.Surface();
  EXPECT_TRUE(Near(s.pixelColor(s.width() / 2, 3), QColor(51, 51, 51), 30)) << "background picture";
  notice.SetText(QStringLiteral("Bob joined"));
  notice.ShowCenteredOn(&main);  // restarts the two seconds
  EXPECT_TRUE(notice.IsTimerActive(TIMER_USERLISTMSG_HIDE));
  // Called directly instead of waiting two seconds. The timer must stop together with the notice.
  notice.OnTimer(TIMER_USERLISTMSG_HIDE);
  EXPECT_FALSE(notice.isVisible());
  EXPECT_FALSE(notice.IsTimerActive(TIMER_USERLISTMSG_HIDE));
}

// Follows one tip from opening through holding, a second text, closing and deletion. The manager
// keeps a single tip and ignores new texts while reconnecting as well as empty ones.
TEST_F(ToolkitTest, SlideInTipLifecycle) {
  QWidget main;
  main.setGeometry(100, 100, 800, 600);
  CMsgTipsMgr mgr;
  mgr.SetMainWnd(&main);
  bool reconnecting = true;
  kz::ui::UiHost().isReconnecting = [&] { return reconnecting; };
  mgr.ShowTips(QStringLiteral("ignored"));
  EXPECT_EQ(mgr.CurrentTip(), nullptr);
  reconnecting = false;
  mgr.ShowTips(QString());
  EXPECT_EQ(mgr.CurrentTip(), nullptr);

  mgr.ShowTips(QStringLiteral("Alice joined"));
  CMsgTipsDlg* tip = mgr.CurrentTip();
  ASSERT_NE(tip, nullptr);
  // The window's lower edge is at 700 and its left at 100: the tip starts 16 pixels in, at 116,
  // and spans y 588 to 639, which leaves 60 pixels below it.
  EXPECT_EQ(tip->geometry(), QRect(116, 700 - 112, 200, 52));
  EXPECT_TRUE(tip->isVisible());
  const QImage shown = Render(tip);
  EXPECT_EQ(shown.pixelColor(5, 5), QColor(Qt::white));

  tip->OnTimer(TIMER_TIPS_OPEN);  // open at once: holds
  EXPECT_EQ(tip->GetState(), 1);
  EXPECT_TRUE(tip->IsTimerActive(TIMER_TIPS_HOLD));
  mgr.ShowTips(QStringLiteral("Bob joined"));  // while holding: close now, then reopen
  EXPECT_EQ(mgr.CurrentTip(), tip);
  EXPECT_TRUE(tip->IsPending());
  EXPECT_EQ(tip->GetText(), QStringLiteral("Bob joined"));
  EXPECT_TRUE(tip->IsTimerActive(TIMER_TIPS_CLOSE));
  EXPECT_FALSE(tip->IsTimerActive(TIMER_TIPS_HOLD));
  int guard = 0;
  while (!tip->IsTimerActive(TIMER_TIPS_HOLD) && guard++ < 50) {
    // Fires whichever of the two sliding timers is running, so the loop follows the tip as it
    // closes and then opens with the new text. The guard ends the loop if the tip never reaches
    // the hold state.
    tip->OnTimer(tip->IsTimerActive(TIMER_TIPS_CLOSE) ? TIMER_TIPS_CLOSE : TIMER_TIPS_OPEN);
  }
  EXPECT_EQ(tip->width(), 200) << "slid open again";
  tip->OnTimer(TIMER_TIPS_HOLD);
  guard = 0;
  // A QPointer turns null when its object is destroyed, so the deletion can be checked without
  // touching the dead tip.
  QPointer<CMsgTipsDlg> watch(tip);
  while (mgr.CurrentTip() && guard++ < 50) tip->OnTimer(TIMER_TIPS_CLOSE);
  EXPECT_EQ(mgr.CurrentTip(), nullptr);
  Pump();
  // Objects released with deleteLater are not destroyed by ordinary event processing at this
  // level, so their deletion events are sent explicitly.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(watch.isNull()) << "deleted by its holder";

  mgr.ShowTips(QStringLiteral("Carol joined"));
  QPointer<CMsgTipsDlg> second(mgr.CurrentTip());
  // Closes the tip in the middle of its life, without any sliding; the manager forgets it at once
  // and the object follows with the deletion events.
  mgr.DestroyTips(nullptr);  // closing the main window
  EXPECT_EQ(mgr.CurrentTip(), nullptr);
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(second.isNull());
}

// A tip stands right of what it keeps clear of (the document tool column over
// the window's lower left) when it would overlap it, also while it slides
// and when the column comes after the tip.
TEST_F(ToolkitTest, SlideInTipKeepsClearOfTheToolColumn) {
  QWidget main;
  main.setGeometry(100, 100, 800, 600);
  CMsgTipsMgr mgr;
  mgr.SetMainWnd(&main);
  kz::ui::UiHost().isReconnecting = [] { return false; };
  QRect column;
  // The callback reads the local column each time it is asked, so changing the variable is enough
  // to move the obstacle.
  mgr.SetKeepClear([&] { return column; });
  // A full tip spans x 116 to 315 and y 588 to 639. The first column covers x 101 to 146 down to y
  // 711 and overlaps it, so the tip moves to 101 + 46 + 16 = 163. The next ends at y 349 and the
  // last begins at x 400, so neither is in the way.
  const struct {
    const char* what;
    QRect column;
    int left;
  } cases[] = {
      {"no column", {}, 116},
      {"a column over the lower left", {101, 212, 46, 500}, 101 + 46 + 16},
      {"a column higher up", {101, 150, 46, 200}, 116},
      {"a column further right", {400, 212, 46, 500}, 116},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    column = c.column;
    EXPECT_EQ(mgr.TipRect({200, 52}), QRect(c.left, 700 - 112, 200, 52));
    // Half open: the same place.
    EXPECT_EQ(mgr.TipRect({80, 52}), QRect(c.left, 700 - 112, 80, 52));
  }
  // The column comes while the tip is up: it moves aside at its next tick.
  column = QRect();
  mgr.ShowTips(QStringLiteral("Reconnected to the meeting server."));
  CMsgTipsDlg* tip = mgr.CurrentTip();
  ASSERT_NE(tip, nullptr);
  EXPECT_EQ(tip->x(), 116);
  column = QRect(101, 212, 46, 500);
  // The tip looks up its place again on each tick, so one step is enough to take it from 116 to
  // 163.
  tip->OnTimer(TIMER_TIPS_OPEN);
  EXPECT_EQ(tip->x(), 163);
  EXPECT_EQ(tip->geometry(), mgr.TipRect({200, 52}));
  EXPECT_FALSE(tip->geometry().intersects(column));
  mgr.DestroyTips(nullptr);
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // The hook is global, so it is cleared before the next test.
  kz::ui::UiHost().isReconnecting = nullptr;
}

TEST_F(ToolkitTest, SlideInTipScales) {
  // The base size of 200 by 52 times 1.5 gives 300 by 78, and the slide step of 60 gives 90.
  EXPECT_EQ(CMsgTipsDlg::TipSize(1.5), QSize(300, 78));
  EXPECT_EQ(CMsgTipsDlg::SlideStep(1.5), 90);
  // A scale of 0 counts as 1. Without that the step would be 0 and a sliding tip would never get
  // any further.
  EXPECT_EQ(CMsgTipsDlg::SlideStep(0.0), 60);
}
