/*
 * Drives the dialog and window base classes with Qt events and checks what comes back: return
 * codes, visibility, rectangles and masks. TestDialog is the probe for most of this: it counts
 * calls to its hooks, builds its edit field in OnInitDialog and then runs a callback, which can
 * queue a zero timer so that the real action starts inside DoModal's event loop. Tests that use no
 * modal loop send events synchronously and check the result at once. The last tests paint small
 * images and compare the region computed from their pixels with the mask a window ends up with.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <thread>

#include "support/Pump.h"
#include "platform/widgets/ColorKeyMask.h"
#include "platform/widgets/Compositing.h"
#include "platform/widgets/DialogBase.h"
#include "platform/widgets/WndBase.h"

namespace kz {
namespace {

// Numbers from WM_USER up are free for private use, so this cannot clash with a system message.
// Its WPARAM carries the code the dialog should end with.
constexpr UINT WM_CLOSE_WITH = WM_USER + 10;
constexpr UINT kTimerEnd = 5;

using kz::test::PumpUntil;

// sendEvent delivers synchronously, so the dialog has finished reacting when this returns. The
// event carries no text: it is a bare key press, not a typed character.
void SendKey(QWidget* to, int key, QEvent::Type type = QEvent::KeyPress) {
  QKeyEvent e(type, key, Qt::NoModifier);
  QCoreApplication::sendEvent(to, &e);
}

// Counts each closing hook before forwarding it, so a test can tell which path ended the dialog: a
// direct EndDialog leaves okCount and cancelCount at 0. Set endInInit and onInit before DoModal,
// Create or the first show, because OnInitDialog is what reads them.
class TestDialog : public CDialogBase {
 public:
  using CDialogBase::CDialogBase;

  int initCount = 0;
  bool visibleDuringInit = false;
  int okCount = 0, cancelCount = 0;
  bool refuseCancel = false;
  bool swallowKeys = false;
  // 0 means "do not end", so this switch cannot ask for a return code of 0.
  int endInInit = 0;
  std::function<void(TestDialog*)> onInit;
  // Stays null until OnInitDialog has run; from then on the dialog owns it as its Qt parent.
  QLineEdit* edit = nullptr;
  std::vector<int> keysSeen;

 protected:
  BOOL OnInitDialog() override {
    ++initCount;
    visibleDuringInit = isVisible();
    edit = new QLineEdit(this);
    // Registered before onInit runs, so a callback may post the message straight away.
    OnMessage(WM_CLOSE_WITH, [this](WPARAM w, LPARAM) -> LRESULT {
      EndDialog(static_cast<int>(w));
      return 0;
    });
    // Comes before onInit, and does not return: the callback still runs on a dialog that has
    // already ended, which the test for ending during initialisation depends on.
    if (endInInit) EndDialog(endInInit);
    if (onInit) onInit(this);
    return TRUE;
  }
  void OnOK() override {
    ++okCount;
    CDialogBase::OnOK();
  }
  void OnCancel() override {
    // Counted even when refused, so a test can see that the request arrived although the dialog
    // stayed open.
    ++cancelCount;
    if (!refuseCancel) CDialogBase::OnCancel();
  }
  void OnTimer(UINT id) override {
    if (id != kTimerEnd) return;
    // Stopped before the dialog ends, so it cannot fire a second time and IsTimerActive is false
    // once DoModal returns.
    KillTimer(id);
    EndDialog(7);
  }
  bool PreTranslateKey(QKeyEvent* e) override {
    // Recorded before the decision below, so swallowed keys are listed too. Releases are left out,
    // which gives one entry per press.
    if (e->type() == QEvent::KeyPress) keysSeen.push_back(e->key());
    if (!swallowKeys || e->type() != QEvent::KeyPress) return false;
    return e->key() == Qt::Key_Escape || e->key() == Qt::Key_Return || e->key() == Qt::Key_Space;
  }
};

TEST(DialogBaseTest, DoModalEndsWithTheCodeOfItsCloser) {
  struct Case {
    const char* name;
    std::function<void(TestDialog*)> closer;  // runs once the modal loop is up
    int expected;
    int ok, cancel;
  } cases[] = {
      {"OnOK", [](TestDialog* d) { d->accept(); }, IDOK, 1, 0},
      {"Esc", [](TestDialog* d) { SendKey(d->edit, Qt::Key_Escape); }, IDCANCEL, 0, 1},
      {"close box", [](TestDialog* d) { d->close(); }, IDCANCEL, 0, 1},
      {"posted from a worker",
       [](TestDialog* d) {
         // The handle is fetched on the GUI thread and only the post happens on the worker. After
         // join the message is already posted, and the modal loop delivers it later: 42 travels
         // through WPARAM to EndDialog and out of DoModal.
         std::thread([h = d->GetSafeHwnd()] { PostMessage(h, WM_CLOSE_WITH, 42); }).join();
       },
       42, 0, 0},
      {"timer", [](TestDialog* d) { d->SetTimer(kTimerEnd, 10); }, 7, 0, 0},
  };
  for (const Case& c : cases) {
    TestDialog dlg;
    // OnInitDialog runs before the loop, so the closer is deferred by a zero timer. Capturing c by
    // reference is fine because DoModal returns before the loop over cases moves on.
    dlg.onInit = [&c](TestDialog* d) { QTimer::singleShot(0, d, [&c, d] { c.closer(d); }); };
    EXPECT_EQ(dlg.DoModal(), c.expected) << c.name;
    EXPECT_EQ(dlg.initCount, 1) << c.name;
    EXPECT_FALSE(dlg.visibleDuringInit) << c.name;
    EXPECT_FALSE(dlg.isVisible()) << c.name;
    EXPECT_EQ(dlg.okCount, c.ok) << c.name;
    EXPECT_EQ(dlg.cancelCount, c.cancel) << c.name;
    EXPECT_FALSE(dlg.IsTimerActive(kTimerEnd)) << c.name;
  }
}

TEST(DialogBaseTest, EndDialogInOnInitDialogReturnsWithoutShowing) {
  TestDialog dlg;
  dlg.endInInit = IDCANCEL;
  int shown = 0;
  // The zero timer is a detector: had DoModal entered its event loop, it would have fired and
  // raised shown to 1.
  dlg.onInit = [&](TestDialog* d) { QTimer::singleShot(0, d, [&] { ++shown; }); };
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_EQ(shown, 0);  // no modal loop ran
}

TEST(DialogBaseTest, RefusedCancelKeepsTheDialogOpen) {
  TestDialog dlg;
  dlg.refuseCancel = true;
  dlg.onInit = [](TestDialog* d) {
    QTimer::singleShot(0, d, [d] {
      // Esc and the close box each pass through OnCancel, which makes the two counted below.
      // EndDialog then bypasses OnCancel; without it DoModal would not return.
      SendKey(d->edit, Qt::Key_Escape);
      d->close();
      EXPECT_TRUE(d->isVisible());
      d->EndDialog(IDOK);
    });
  };
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(dlg.cancelCount, 2);
}

TEST(DialogBaseTest, KeyHookSeesChildKeysFirstAndCanDropThem) {
  TestDialog dlg;
  dlg.swallowKeys = true;
  dlg.refuseCancel = false;
  ASSERT_TRUE(dlg.Create());
  dlg.ShowWindow(SW_SHOW);
  for (int key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Space}) SendKey(dlg.edit, key);
  EXPECT_TRUE(dlg.isVisible());
  EXPECT_EQ(dlg.cancelCount, 0);
  EXPECT_TRUE(dlg.edit->text().isEmpty());  // the space never reached the edit
  SendKey(dlg.edit, Qt::Key_A);
  EXPECT_EQ(dlg.keysSeen, (std::vector<int>{Qt::Key_Escape, Qt::Key_Return, Qt::Key_Space, Qt::Key_A}));
  // Without the hook's consent, Esc closes as usual.
  dlg.swallowKeys = false;
  SendKey(dlg.edit, Qt::Key_Escape);
  EXPECT_FALSE(dlg.isVisible());
  EXPECT_EQ(dlg.cancelCount, 1);
}

TEST(DialogBaseTest, CharactersTypedIntoATextFieldPassTheHookThatSwallowsKeys) {
  TestDialog dlg;
  dlg.swallowKeys = true;
  ASSERT_TRUE(dlg.Create());
  auto* notes = new QPlainTextEdit(&dlg);
  auto* readOnly = new QLineEdit(&dlg);
  readOnly->setReadOnly(true);
  dlg.ShowWindow(SW_SHOW);
  // Unlike SendKey, this passes the text a keyboard would produce, and sends the release as well.
  auto type = [](QWidget* to, int key, const QString& text, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QCoreApplication::sendEvent(to, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QCoreApplication::sendEvent(to, &release);
  };
  // Each letter goes out as Key_A, since the field inserts the event's text and not its key code.
  // The space keeps its real code because that is one the hook would swallow.
  for (const char* word : {"dave", " ", "smith"})
    for (QChar c : QString::fromLatin1(word))
      type(dlg.edit, c == ' ' ? Qt::Key_Space : Qt::Key_A, QString(c));
  EXPECT_EQ(dlg.edit->text(), "dave smith");
  type(notes, Qt::Key_Space, " ");
  EXPECT_EQ(notes->toPlainText(), " ");
  // The window's own rules still see what types nothing: Enter, Esc, a
  // Ctrl combination, and keys for a field that takes no typing.
  dlg.keysSeen.clear();
  type(dlg.edit, Qt::Key_Return, "\r");
  type(dlg.edit, Qt::Key_Escape, "\x1b");
  type(dlg.edit, Qt::Key_Space, " ", Qt::ControlModifier);
  type(readOnly, Qt::Key_Space, " ");
  // All four presses reached the hook and were swallowed there, so Enter and Esc did not close the
  // dialog and the text is unchanged.
  EXPECT_EQ(dlg.keysSeen, (std::vector<int>{Qt::Key_Return, Qt::Key_Escape, Qt::Key_Space, Qt::Key_Space}));
  EXPECT_EQ(dlg.edit->text(), "dave smith");
  EXPECT_TRUE(dlg.isVisible());
}

TEST(DialogBaseTest, ModelessCreateShowAndHide) {
  TestDialog dlg;
  EXPECT_TRUE(dlg.Create());
  EXPECT_TRUE(dlg.Create());  // once only
  EXPECT_EQ(dlg.initCount, 1);
  EXPECT_TRUE(dlg.IsCreated());
  EXPECT_FALSE(dlg.isVisible());

  // ShowWindow returns the visibility from before the call, as in Win32, so each wasVisible equals
  // the visibleAfter of the step above it.
  struct Step {
    int cmd;
    bool wasVisible, visibleAfter;
  } steps[] = {{SW_SHOWNOACTIVATE, false, true}, {SW_HIDE, true, false}, {SW_SHOW, false, true},
               {SW_SHOWNA, true, true},          {SW_HIDE, true, false}, {SW_HIDE, false, false}};
  for (const Step& s : steps) {
    EXPECT_EQ(dlg.ShowWindow(s.cmd) != 0, s.wasVisible) << s.cmd;
    EXPECT_EQ(dlg.IsWindowVisible() != 0, s.visibleAfter) << s.cmd;
  }
  // The no-activate modes must not leave this attribute behind, or a later plain show would not
  // activate the dialog either.
  EXPECT_FALSE(dlg.testAttribute(Qt::WA_ShowWithoutActivating));

  // A dialog shown without Create is initialised on its first showing.
  TestDialog plain;
  plain.show();
  EXPECT_EQ(plain.initCount, 1);
  EXPECT_FALSE(plain.visibleDuringInit);
  // EndDialog on a modeless dialog hides it.
  plain.EndDialog(IDOK);
  EXPECT_FALSE(plain.isVisible());
  EXPECT_EQ(plain.result(), IDOK);
}

TEST(DialogBaseTest, CenterOnOwnerCentresOnTheOwnersWindow) {
  QWidget owner;
  owner.setGeometry(100, 50, 400, 300);
  QWidget* inner = new QWidget(&owner);
  inner->setGeometry(0, 0, 40, 30);
  const struct {
    const char* what;
    QWidget* parent;
  } cases[] = {{"the owner", &owner}, {"a widget inside the owner", inner}};
  for (const auto& c : cases) {
    TestDialog dlg(c.parent);
    dlg.resize(100, 60);
    dlg.CenterOnOwner();
    // QRect::center rounds down: the owner spans x 100 to 499 and y 50 to 349, so its centre is
    // (299, 199). Taking off half of 100x60 gives (249, 169). The inner widget gives the same
    // answer because its top-level window counts, not its own 40x30 area.
    EXPECT_EQ(dlg.geometry(), QRect(249, 169, 100, 60)) << c.what;
  }
  TestDialog alone;
  alone.setGeometry(7, 9, 100, 60);
  alone.CenterOnOwner();
  // With no owner there is nothing to centre on, so the position is left alone.
  EXPECT_EQ(alone.geometry(), QRect(7, 9, 100, 60));
}

TEST(WndBaseTest, RectanglesMovesAndTopMost) {
  TestDialog dlg;
  dlg.Create();
  wnd::MakeFrameless(&dlg, false, false);
  dlg.MoveWindow(100, 50, 300, 200);
  dlg.ShowWindow(SW_SHOW);
  RECT rc;
  dlg.GetWindowRect(&rc);
  // RECT holds edges, not sizes: left 100 plus width 300 gives right 400, and top 50 plus height
  // 200 gives bottom 250.
  EXPECT_EQ(rc, (RECT{100, 50, 400, 250}));
  dlg.GetClientRect(&rc);
  EXPECT_EQ(rc, (RECT{0, 0, 300, 200}));

  CWndBase child(&dlg);
  child.MoveWindow(RECT{10, 20, 60, 45});
  child.ShowWindow(SW_SHOW);
  child.GetWindowRect(&rc);
  // The child sits at (10, 20) inside a frameless parent at (100, 50), so its screen corner is
  // (110, 70); its size of 50x25 puts the far corner at (160, 95).
  EXPECT_EQ(rc, (RECT{110, 70, 160, 95}));
  EXPECT_EQ(wnd::ScreenToClient(&dlg, rc), (RECT{10, 20, 60, 45}));
  EXPECT_EQ(wnd::ClientToScreen(&child, POINT{1, 2}), (POINT{111, 72}));
  child.GetClientRect(&rc);
  EXPECT_EQ(rc, (RECT{0, 0, 50, 25}));

  // Qt hides a widget when setWindowFlags changes its flags, so both visibility and position are
  // checked after each switch.
  dlg.SetTopMost(true);
  EXPECT_TRUE(wnd::IsTopMost(&dlg));
  EXPECT_TRUE(dlg.isVisible());  // changing the flag does not hide it
  dlg.GetWindowRect(&rc);
  EXPECT_EQ(rc, (RECT{100, 50, 400, 250}));
  dlg.SetTopMost(false);
  EXPECT_FALSE(wnd::IsTopMost(&dlg));
  EXPECT_TRUE(dlg.isVisible());
}

TEST(WndBaseTest, FramelessTranslucentTopLevel) {
  CWndBase w;
  wnd::MakeFrameless(&w, true);
  EXPECT_TRUE(w.isWindow());
  EXPECT_TRUE(w.windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_EQ(w.windowType(), Qt::Tool);
  EXPECT_TRUE(w.testAttribute(Qt::WA_TranslucentBackground));
  w.ShowWindow(SW_SHOWNA);
  EXPECT_TRUE(w.isVisible());
}

class CaptionWnd : public CWndBase {
 public:
  // The point arrives in screen coordinates and has to be mapped first. Local y 19 is still
  // caption, 20 is client area.
  int OnNcHitTest(QPoint screenPt) override {
    // Only the top 20 pixels drag the window.
    return mapFromGlobal(screenPt).y() < 20 ? HTCAPTION : HTCLIENT;
  }
};

// A move reports NoButton as its cause, as Qt does, while buttons tells what is held down. The
// global position comes from where the window is now, so the same local point means another screen
// point after a drag.
void Mouse(QWidget* w, QEvent::Type type, QPoint local, Qt::MouseButtons buttons) {
  QMouseEvent e(type, QPointF(local), QPointF(w->mapToGlobal(local)),
                type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &e);
}

TEST(WndBaseTest, CaptionHitTestDragsTheWindow) {
  CaptionWnd w;
  wnd::MakeFrameless(&w, false);
  w.MoveWindow(200, 200, 100, 100);
  w.ShowWindow(SW_SHOW);
  // Presses outside the caption do not drag.
  Mouse(&w, QEvent::MouseButtonPress, {50, 50}, Qt::LeftButton);
  Mouse(&w, QEvent::MouseMove, {80, 90}, Qt::LeftButton);
  Mouse(&w, QEvent::MouseButtonRelease, {80, 90}, Qt::NoButton);
  EXPECT_EQ(w.pos(), QPoint(200, 200));
  Mouse(&w, QEvent::MouseButtonPress, {50, 10}, Qt::LeftButton);
  Mouse(&w, QEvent::MouseMove, {80, 40}, Qt::LeftButton);  // +30, +30
  // The window has moved by (30, 30), so local (50, 10) is now screen (280, 240), the very point
  // the move ended on.
  Mouse(&w, QEvent::MouseButtonRelease, {50, 10}, Qt::NoButton);
  EXPECT_EQ(w.pos(), QPoint(230, 230));
}

TEST(ColorKeyTest, KeyColouredPixelsAreCutOut) {
  const COLORREF key = RGB(247, 247, 247);
  QImage img(4, 3, QImage::Format_ARGB32);
  img.fill(qRgb(10, 20, 30));
  img.setPixel(0, 0, qRgb(247, 247, 247));
  img.setPixel(3, 2, qRgba(247, 247, 247, 128));  // alpha does not matter
  img.setPixel(1, 1, qRgb(247, 247, 246));        // near the key stays
  const QRegion region = ColorKeyRegion(img, key);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) {
      const bool keyPixel = (x == 0 && y == 0) || (x == 3 && y == 2);
      EXPECT_EQ(region.contains(QPoint(x, y)), !keyPixel) << x << "," << y;
    }
  EXPECT_TRUE(ColorKeyRegion(QImage(), key).isEmpty());
  // Expanded to RGB so that pixels compare as colours. The checks only ask which pixels match, not
  // which colour stands for "cut out".
  const QImage bits = ColorKeyMask(img, key).toImage().convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(bits.pixel(0, 0), bits.pixel(3, 2));  // both cut out
  EXPECT_NE(bits.pixel(0, 0), bits.pixel(1, 1));
  EXPECT_EQ(QRegion(ColorKeyMask(img, key)), region);

  CWndBase w;
  w.resize(8, 6);
  // Each image pixel covers a 2x2 block of the 8x6 window: (1, 1) falls in the block of key pixel
  // (0, 0), (7, 5) in that of (3, 2), and (2, 0) belongs to the plain pixel (1, 0).
  ApplyColorKey(&w, img, key);  // scaled 2x
  EXPECT_FALSE(w.mask().contains(QPoint(1, 1)));
  EXPECT_TRUE(w.mask().contains(QPoint(2, 0)));
  EXPECT_FALSE(w.mask().contains(QPoint(7, 5)));
}

// A rounded surface: transparent corners, a half-transparent anti-aliased
// edge, an opaque body.
TEST(CompositingTest, WithoutACompositorTheWindowIsCutToItsOpaquePixels) {
  QImage surface(6, 4, QImage::Format_ARGB32_Premultiplied);
  surface.fill(qPremultiply(qRgba(240, 240, 240, 255)));
  struct Pixel {
    int x, y, alpha;
    // The cut lies at half opacity: alpha 127 is dropped and 128 is kept.
    bool kept;
  } pixels[] = {{0, 0, 0, false}, {5, 3, 0, false}, {1, 0, 127, false}, {0, 1, 128, true}, {3, 2, 255, true}};
  for (const Pixel& p : pixels) surface.setPixel(p.x, p.y, qPremultiply(qRgba(240, 240, 240, p.alpha)));
  const QRegion opaque = wnd::OpaqueRegion(surface);
  for (const Pixel& p : pixels) EXPECT_EQ(opaque.contains(QPoint(p.x, p.y)), p.kept) << p.x << "," << p.y;
  EXPECT_TRUE(wnd::OpaqueRegion(QImage()).isEmpty());

  CWndBase w;
  w.resize(6, 4);
  // Forces the answer to "no compositor", so the result does not depend on the machine running the
  // test.
  wnd::SetCompositorForTest(0);
  wnd::ShapeToSurface(&w, surface);
  EXPECT_EQ(w.mask(), opaque);
  // A surface with nothing opaque yet leaves the shape as it was, rather than
  // hiding the window altogether.
  QImage empty(6, 4, QImage::Format_ARGB32_Premultiplied);
  empty.fill(Qt::transparent);
  wnd::ShapeToSurface(&w, empty);
  EXPECT_EQ(w.mask(), opaque);
  // A compositor blends the corners itself: the whole window again.
  wnd::SetCompositorForTest(1);
  wnd::ShapeToSurface(&w, surface);
  // In Qt an empty mask means no mask at all, not a window with nothing visible.
  EXPECT_TRUE(w.mask().isEmpty());
  // Lifts the forced answer, so the check below asks about the real display.
  wnd::SetCompositorForTest(-1);
  // Off X11 (these tests run offscreen unless told otherwise) the display composites.
  if (QGuiApplication::platformName() != QLatin1String("xcb")) {
    EXPECT_TRUE(wnd::CompositorRunning());
  }
}

}  // namespace
}  // namespace kz
