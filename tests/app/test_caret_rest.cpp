// The caret blinks only for a while after the user's last input: resting, no
// blink timer wakes the GUI thread; a key or a click brings the blinking
// back.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QStyleHints>
#include <QVBoxLayout>
#include <QWidget>
#include <functional>
#include <memory>

#include "app/CaretRest.h"

namespace {

// Counts the timer events that reach an object.
class TimerCount : public QObject {
 public:
  int timers = 0;

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Timer) ++timers;
    return false;
  }
};

class CaretRest : public ::testing::Test {
 protected:
  void SetUp() override {
    flash = QGuiApplication::styleHints()->cursorFlashTime();
    // The blinking is what is under test: a platform without it has none to stop.
    if (flash <= 0) QGuiApplication::styleHints()->setCursorFlashTime(flash = 1000);
    auto* layout = new QVBoxLayout(&window);
    edit = new QLineEdit(&window);
    other = new QLineEdit(&window);
    note = new QPlainTextEdit(&window);
    layout->addWidget(edit);
    layout->addWidget(other);
    layout->addWidget(note);
    window.show();
    window.activateWindow();
    edit->setFocus();
    QApplication::processEvents();
    rest = std::make_unique<kz::app::CCaretRest>();
  }
  void TearDown() override {
    rest.reset();
    QGuiApplication::styleHints()->setCursorFlashTime(flash);
  }
  // An edit's blink timer lives in its text control, an object below it.
  static int BlinksWithin(QWidget* w, int ms) {
    TimerCount count;
    for (QObject* child : w->findChildren<QObject*>()) child->installEventFilter(&count);
    w->installEventFilter(&count);
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 50);
    return count.timers;
  }

  int flash = 0;
  QWidget window;
  QLineEdit* edit = nullptr;
  QLineEdit* other = nullptr;
  QPlainTextEdit* note = nullptr;
  std::unique_ptr<kz::app::CCaretRest> rest;
};

}  // namespace

TEST_F(CaretRest, RestingStopsTheBlinkTimerOfTheFocusedEdit) {
  // A line edit (names, numbers) and a text edit (chat, notice).
  for (QWidget* w : {static_cast<QWidget*>(edit), static_cast<QWidget*>(note)}) {
    SCOPED_TRACE(w->metaObject()->className());
    w->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(w->hasFocus());
    rest->Rest();
    EXPECT_TRUE(rest->Resting());
    EXPECT_EQ(QGuiApplication::styleHints()->cursorFlashTime(), 0);
    // More than two blink periods: no timer of the edit fires.
    EXPECT_EQ(BlinksWithin(w, flash + flash / 2), 0);
  }
}

TEST_F(CaretRest, InputWakesTheBlinkingAndOtherEventsDoNot) {
  struct Case {
    const char* what;
    std::function<void(QWidget*)> send;
    bool wakes;
  };
  const Case cases[] = {
      {"a key",
       [](QWidget* w) {
         QKeyEvent e(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
         QApplication::sendEvent(w, &e);
       },
       true},
      {"a click",
       [](QWidget* w) {
         QMouseEvent e(QEvent::MouseButtonPress, QPointF(2, 2), w->mapToGlobal(QPointF(2, 2)), Qt::LeftButton,
                       Qt::LeftButton, Qt::NoModifier);
         QApplication::sendEvent(w, &e);
       },
       true},
      {"the focus moving", [this](QWidget*) { other->setFocus(); }, true},
      {"the pointer moving",
       [](QWidget* w) {
         QMouseEvent e(QEvent::MouseMove, QPointF(3, 3), w->mapToGlobal(QPointF(3, 3)), Qt::NoButton,
                       Qt::NoButton, Qt::NoModifier);
         QApplication::sendEvent(w, &e);
       },
       false},
      {"a paint", [](QWidget* w) { w->repaint(); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    edit->setFocus();
    QApplication::processEvents();
    rest->Rest();
    c.send(edit);
    EXPECT_EQ(rest->Resting(), !c.wakes);
    EXPECT_EQ(QGuiApplication::styleHints()->cursorFlashTime(), c.wakes ? flash : 0);
  }
}

TEST_F(CaretRest, TheBlinkingComesBackWhenItEnds) {
  rest->Rest();
  rest.reset();
  EXPECT_EQ(QGuiApplication::styleHints()->cursorFlashTime(), flash);
}
