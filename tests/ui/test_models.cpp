/*
 * Checks the UI logic that needs no window: message-box layouts and countdown, address filtering,
 * the pop-up list's geometry and colours, and the sliding tip. The layout tests feed plain numbers
 * to free functions and compare the rectangles, text ids and enum values that come back, mostly
 * from tables with one row per case. The countdown and slide tests drive a small state object by
 * calling Tick() by hand, so no real timer runs and each step can be checked. In the slide tests
 * the order of calls matters: Start() comes first, and each later Tick() moves on from the state
 * the last one left.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "ui/PopMsgModel.h"
#include "ui/PopSwitchLayout.h"
#include "ui/TipsSlideModel.h"

using namespace kz::ui;

TEST(PopMsgLayout, TypeTable) {
  struct Case {
    int type;
    bool okVisible;
    int okText;
    QRect okPlace;
    bool cancelVisible;
    int cancelText;
    QRect cancelPlace;
    bool cancelOkLook;
    QSize window;
    int fontAdd;
    PopMsgAction action;
  };
  // Both default buttons sit in a 300 wide window, and the right one ends at 215 + 60 = 275, the
  // same edge as the message rectangle (25 + 250). A lone button, as in type 0, takes the right
  // slot, which is why cancelDef appears as an OK place; the wider one of type 10 keeps that edge
  // too, 201 + 74 = 275.
  const QRect okDef(145, 106, 60, 24), cancelDef(215, 106, 60, 24);
  const QSize small(300, 150), tall(300, 170);
  const Case cases[] = {
      {0, true, 760, cancelDef, false, 7, cancelDef, false, small, 0, PopMsgAction::None},
      {1, true, 760, okDef, true, 763, cancelDef, false, small, 0, PopMsgAction::None},
      {2, true, 766, okDef, true, 769, cancelDef, false, small, 0, PopMsgAction::None},
      {3, true, 1261, QRect(131, 106, 74, 24), true, 13, cancelDef, false, small, 0,
       PopMsgAction::OpenPhotoFolder},
      {5, true, 4, okDef, true, 7, cancelDef, false, small, 0, PopMsgAction::None},
      {8, true, 766, okDef, true, 769, cancelDef, false, small, 0, PopMsgAction::AnswerControlRequest},
      {10, true, 973, QRect(201, 106, 74, 24), false, 7, cancelDef, false, small, 0, PopMsgAction::None},
      {11, true, 2461, QRect(118, 106, 90, 24), true, 4, cancelDef, false, small, 0,
       PopMsgAction::OpenFeedbackUrl},
      {12, true, 3187, QRect(131, 106, 74, 24), true, 760, cancelDef, false, small, 0, PopMsgAction::None},
      {13, true, 973, QRect(201, 106, 74, 24), false, 7, cancelDef, false, small, 2, PopMsgAction::None},
      {14, true, 3292, QRect(45, 126, 80, 24), true, 3289, QRect(175, 126, 80, 24), true, tall, 2,
       PopMsgAction::OpenOfficeUrl},
      {15, true, 241, QRect(175, 106, 90, 24), true, 3298, QRect(45, 106, 90, 24), true, small, 0,
       PopMsgAction::None},
      {17, true, 3292, QRect(175, 126, 80, 24), false, 7, cancelDef, false, tall, 2,
       PopMsgAction::OpenOfficeUrl},
      {22, true, 5414, QRect(175, 106, 90, 24), false, 7, cancelDef, false, small, 0, PopMsgAction::None},
      {99, true, 4, okDef, true, 7, cancelDef, false, small, 0, PopMsgAction::None},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    // Type 99 has no layout of its own in this table and is expected to get the same texts, places
    // and window as type 5, so an unknown type still yields a usable two-button box.
    const PopMsgLayout l = PopMsgLayoutFor(c.type);
    EXPECT_EQ(l.ok.visible, c.okVisible);
    EXPECT_EQ(l.ok.textId, c.okText);
    EXPECT_EQ(l.ok.place, c.okPlace);
    EXPECT_EQ(l.cancel.visible, c.cancelVisible);
    // When Cancel is hidden, its text id, place and look in the row are fillers and are not
    // compared.
    if (c.cancelVisible) {
      EXPECT_EQ(l.cancel.textId, c.cancelText);
      EXPECT_EQ(l.cancel.place, c.cancelPlace);
      EXPECT_EQ(l.cancel.okLook, c.cancelOkLook);
    }
    EXPECT_EQ(l.window, c.window);
    EXPECT_EQ(l.messageFontAdd, c.fontAdd);
    EXPECT_EQ(l.okAction, c.action);
    // Type 8 is the one row that must set watch, so the flag is derived from the type and has no
    // column.
    EXPECT_EQ(l.watch, c.type == 8);
    // The message rectangle follows the window height: 85 high in the 170 window, 73 in the 150
    // one. A new row with a third window size would need its own case here.
    EXPECT_EQ(l.message, c.window == tall ? QRect(25, 32, 250, 85) : QRect(25, 32, 250, 73));
  }
}

TEST(PopMsgLayout, CustomTextsOnlyForTypeOne) {
  // A null text leaves the custom string empty, and the button falls back to its text id, here
  // 760, while the other button can still be replaced on its own.
  PopMsgLayout l = PopMsgLayoutFor(1, QString(), QStringLiteral("Later"));
  EXPECT_TRUE(l.ok.text.isEmpty());
  EXPECT_EQ(l.ok.textId, 760);
  EXPECT_EQ(l.cancel.text, QStringLiteral("Later"));
  // Type 2 ignores both strings, although they arrive in the same parameters that type 1 reads.
  l = PopMsgLayoutFor(2, QStringLiteral("A"), QStringLiteral("B"));
  EXPECT_TRUE(l.ok.text.isEmpty());
  EXPECT_TRUE(l.cancel.text.isEmpty());
}

TEST(PopMsgLayout, OfficeQuestionWithCountdownShowsSeconds) {
  // The seconds are appended to the caption as "(10S)". The button also grows from the 80 of the
  // plain type 14 layout to 88, with its left edge still at 175.
  const PopMsgLayout l = PopMsgLayoutFor(14, {}, {}, 10, QStringLiteral("Later"));
  EXPECT_EQ(l.cancel.text, QStringLiteral("Later(10S)"));
  EXPECT_EQ(l.cancel.place, QRect(175, 126, 88, 24));
}

TEST(PopMsgCountdown, EndsByTypeAfterItsSeconds) {
  struct Case {
    int seconds, type;
    CPopMsgCountdown::Step last;
  };
  const Case cases[] = {{5, 0, CPopMsgCountdown::Step::EndOk},
                        {10, 14, CPopMsgCountdown::Step::RunCancel},
                        {1, 8, CPopMsgCountdown::Step::EndOk}};
  for (const auto& c : cases) {
    CPopMsgCountdown cd(c.seconds, c.type);
    // Runs one tick fewer than the total, so the closing tick can be checked apart. With 5
    // seconds, Left() goes 4, 3, 2, 1 and the fifth tick returns EndOk; with 1 second the loop is
    // skipped and the very first tick ends it.
    for (int i = 1; i < c.seconds; ++i) {
      ASSERT_EQ(cd.Tick(), CPopMsgCountdown::Step::Continue);
      EXPECT_EQ(cd.Left(), c.seconds - i);
    }
    EXPECT_EQ(cd.Tick(), c.last);
    EXPECT_EQ(cd.Tick(), CPopMsgCountdown::Step::Idle);  // ended: further ticks do nothing
  }
  // Zero seconds means no countdown at all: it is not running from the start, and a tick must not
  // be taken for an ending.
  CPopMsgCountdown none(0, 0);
  EXPECT_FALSE(none.Running());
  EXPECT_EQ(none.Tick(), CPopMsgCountdown::Step::Idle);
  // Stopping early gives Idle, not an end step, so a stopped countdown cannot trigger a button.
  CPopMsgCountdown stopped(3, 0);
  stopped.Stop();
  EXPECT_EQ(stopped.Tick(), CPopMsgCountdown::Step::Idle);
}

TEST(PopMsgUrls, OnlyWebAddressesAndExistingFolders) {
  const std::pair<const char*, bool> urls[] = {
      {"https://www.example.com/feedback", true},
      {"http://example.com", true},
      {"  HTTPS://example.com/a?b=c  ", true},
      {"", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"ftp://example.com", false},
      {"/usr/bin/xterm", false},
      {"example.com; rm -rf /", false},
      {"http://", false},
  };
  for (auto [text, ok] : urls) EXPECT_EQ(SafeWebUrl(QString::fromUtf8(text)).has_value(), ok) << text;

  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const auto folder = SafeFolderUrl(dir.path());
  ASSERT_TRUE(folder.has_value());
  EXPECT_TRUE(folder->isLocalFile());
  EXPECT_FALSE(SafeFolderUrl(dir.filePath("missing")).has_value());
  EXPECT_FALSE(SafeFolderUrl(QString()).has_value());
  // An existing path is not enough: this one is a plain file, which separates a test for existence
  // from a test for a folder.
  QFile f(dir.filePath("file.txt"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();
  EXPECT_FALSE(SafeFolderUrl(f.fileName()).has_value());
}

TEST(PopSwitchLayout, ModeTable) {
  struct Case {
    int mode;
    bool left, antiAlias, accentChecked;
    PopSwitchReport report;
  };
  // Each special rule belongs to one mode in this table: anti-aliasing to -1, left alignment and
  // Command reporting to 3, and the accent colour for a checked entry to 4.
  const Case cases[] = {{-1, false, true, false, PopSwitchReport::Select},
                        {1, false, false, false, PopSwitchReport::Select},
                        {2, false, false, false, PopSwitchReport::Select},
                        {3, true, false, false, PopSwitchReport::Command},
                        {4, false, false, true, PopSwitchReport::Select}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    const PopSwitchMode m = PopSwitchModeRules(c.mode);
    EXPECT_EQ(m.alignLeft, c.left);
    EXPECT_EQ(m.antiAlias, c.antiAlias);
    EXPECT_EQ(m.accentWhenChecked, c.accentChecked);
    EXPECT_EQ(m.report, c.report);
    // A checked entry is marked in one way, either by the tick or by the accent colour, so mode 4
    // shows no tick. An unchecked entry has none in these modes.
    EXPECT_EQ(PopSwitchShowsCheckMark(c.mode, true), !c.accentChecked);
    EXPECT_FALSE(PopSwitchShowsCheckMark(c.mode, false));
  }
}

TEST(PopSwitchLayout, RowsAndSeparators) {
  // Rows are 38 apart and start at 11, so row 2 lies at 11 + 2 * 38 = 87. Passing 3 as the third
  // argument moves the left edge from 14 to 30 but keeps the right edge at 137. At scale 1.5, row
  // 1 lies at 49 * 1.5 = 73.5, cut to 73.
  EXPECT_EQ(PopSwitchRowRect(0, 150, 1, 1.0), QRect(14, 11, 123, 20));
  EXPECT_EQ(PopSwitchRowRect(2, 150, 3, 1.0), QRect(30, 87, 107, 20));
  EXPECT_EQ(PopSwitchRowRect(1, 300, 1, 1.5), QRect(21, 73, 260, 30));

  // Lines are drawn between rows, so n rows give n - 1 of them, and zero rows must not give a
  // negative count. The first is at 39 and the next one row pitch lower, 39 + 38 = 77.
  EXPECT_TRUE(PopSwitchSeparators(0, 150, 1.0).empty());
  EXPECT_TRUE(PopSwitchSeparators(1, 150, 1.0).empty());
  auto two = PopSwitchSeparators(2, 150, 1.0);
  ASSERT_EQ(two.size(), 1u);
  EXPECT_DOUBLE_EQ(two[0].y1(), 39);
  auto three = PopSwitchSeparators(3, 150, 1.0);
  ASSERT_EQ(three.size(), 2u);
  EXPECT_DOUBLE_EQ(three[1].y1(), 77);
  EXPECT_DOUBLE_EQ(three[0].x1(), 21);
  EXPECT_DOUBLE_EQ(three[0].x2(), 150 - 23.2);
}

TEST(PopSwitchLayout, BackgroundWholeForTwoRowsElseThreeBands) {
  const auto whole = PopSwitchBackground(2, {100, 80}, {150, 87}, 1.0);
  ASSERT_EQ(whole.size(), 1u);
  EXPECT_EQ(whole[0].target, QRectF(0, 0, 150, 87));
  // The top and bottom bands keep their height of 10 and the middle takes up the difference: 80 -
  // 20 = 60 source rows are stretched over 125 - 20 = 105 target rows. This keeps the borders from
  // being distorted as the list grows.
  const auto bands = PopSwitchBackground(3, {100, 80}, {150, 125}, 1.0);
  ASSERT_EQ(bands.size(), 3u);
  EXPECT_EQ(bands[0].source, QRectF(0, 0, 100, 10));
  EXPECT_EQ(bands[1].source, QRectF(0, 10, 100, 60));
  EXPECT_EQ(bands[1].target, QRectF(0, 10, 150, 105));
  EXPECT_EQ(bands[2].target, QRectF(0, 115, 150, 10));
  // an image or window too small for the bands, or empty, draws no negative band
  for (const auto& b : PopSwitchBackground(3, {100, 12}, {150, 15}, 1.0)) {
    // Two bands of 10 already exceed both the 12 high image and the 15 high window, so a plain
    // subtraction would give a middle of -8 and -5.
    EXPECT_GT(b.source.height(), 0);
    EXPECT_GT(b.target.height(), 0);
  }
  EXPECT_TRUE(PopSwitchBackground(3, {0, 0}, {150, 125}, 1.0).empty());
  EXPECT_TRUE(PopSwitchBackground(3, {100, 80}, {0, 0}, 1.0).empty());
}

TEST(PopSwitchLayout, WidthFromCaptions) {
  // The widest caption decides, plus 32: 100 gives 132. A caption of 50 would give 82, below the
  // minimum of 109, which is also the result for no captions.
  EXPECT_FLOAT_EQ(PopSwitchWidth({50}, 1.0), 109);
  EXPECT_FLOAT_EQ(PopSwitchWidth({100}, 1.0), 132);
  EXPECT_FLOAT_EQ(PopSwitchWidth({}, 1.0), 109);
  EXPECT_FLOAT_EQ(PopSwitchWidth({30, 100, 60}, 1.0), 132);
}

TEST(PopSwitchLayout, EntryBrushTable) {
  EXPECT_EQ(PopSwitchEntryBrush(4, true, false, false), PopSwitchBrush::Accent);
  EXPECT_EQ(PopSwitchEntryBrush(1, true, true, false), PopSwitchBrush::Text);
  EXPECT_EQ(PopSwitchEntryBrush(1, false, false, true), PopSwitchBrush::Disabled);
  // Compared with the next call, just the last flag differs, and in mode 3 it alone turns Text
  // into Accent.
  EXPECT_EQ(PopSwitchEntryBrush(3, false, true, true), PopSwitchBrush::Accent);
  EXPECT_EQ(PopSwitchEntryBrush(3, false, true, false), PopSwitchBrush::Text);
}

namespace {
// Runs ticks until the model asks for the given timer or for destruction.
int TicksUntil(CTipsSlideModel& m, CTipsSlideModel::Timer timer, bool* destroyed = nullptr) {
  int n = 0;
  // The cap of 1000 turns a model that never reaches the timer into a failed expectation instead
  // of an endless loop.
  while (m.RunningTimer() != timer && n < 1000) {
    ++n;
    if (m.Tick() == CTipsSlideModel::Result::Destroy) {
      // The flag is set but never cleared, so the caller has to start it at false.
      if (destroyed) *destroyed = true;
      break;
    }
  }
  return n;
}
}  // namespace

TEST(TipsSlide, NewTipShowsFullyHoldsThenSlidesShut) {
  CTipsSlideModel m(200, 60);
  m.Start();
  // A new tip has its full width before any tick, although the state still reads STATE_CLOSED. The
  // first tick does not slide; it moves the state to open and starts the hold.
  EXPECT_EQ(m.Width(), 200);
  EXPECT_EQ(m.GetState(), CTipsSlideModel::STATE_CLOSED);
  EXPECT_EQ(m.Tick(), CTipsSlideModel::Result::None);  // already open: holds
  EXPECT_EQ(m.GetState(), CTipsSlideModel::STATE_OPEN);
  EXPECT_EQ(m.RunningTimer(), CTipsSlideModel::TIMER_HOLD);
  m.Tick();  // hold over
  EXPECT_EQ(m.RunningTimer(), CTipsSlideModel::TIMER_CLOSE);
  // Each closing tick takes off the step of 60, and the last one stops at 0 where 20 - 60 would be
  // negative. Destroy comes one tick after width 0, not together with it.
  const int widths[] = {140, 80, 20, 0};
  for (int w : widths) {
    EXPECT_EQ(m.Tick(), CTipsSlideModel::Result::None);
    EXPECT_EQ(m.Width(), w);
    EXPECT_EQ(m.GetState(), CTipsSlideModel::STATE_CLOSING);
  }
  EXPECT_EQ(m.Tick(), CTipsSlideModel::Result::Destroy);
  EXPECT_EQ(m.GetState(), CTipsSlideModel::STATE_CLOSED);
}

TEST(TipsSlide, NewTextWhileHoldingClosesAndReopens) {
  CTipsSlideModel m(200, 60);
  m.Start();
  m.Tick();
  // New text cuts the hold short: the close timer starts at once, and Pending() remembers that the
  // tip has to come back instead of being destroyed.
  m.SetText();
  EXPECT_TRUE(m.Pending());
  EXPECT_EQ(m.RunningTimer(), CTipsSlideModel::TIMER_CLOSE);
  bool destroyed = false;
  TicksUntil(m, CTipsSlideModel::TIMER_OPEN, &destroyed);
  EXPECT_FALSE(destroyed);
  EXPECT_EQ(m.Width(), 0);
  EXPECT_FALSE(m.Pending());
  // slides open step by step, then holds again
  m.Tick();
  EXPECT_EQ(m.Width(), 60);
  EXPECT_EQ(m.GetState(), CTipsSlideModel::STATE_OPENING);
  // Continues from 60 through 120 and 180, and the next step is cut to the full 200 instead of
  // 240.
  TicksUntil(m, CTipsSlideModel::TIMER_HOLD);
  EXPECT_EQ(m.Width(), 200);
  EXPECT_EQ(m.GetState(), CTipsSlideModel::STATE_OPEN);
}

TEST(TipsSlide, NewTextWhileClosingReopensAfterClosing) {
  CTipsSlideModel m(300, 90);  // scale 1.5
  m.Start();
  m.Tick();
  m.Tick();
  m.Tick();  // closing, 210
  EXPECT_EQ(m.Width(), 210);
  // The tip is already shrinking, so the same timer goes on, and what changes is the outcome at
  // width 0: opening again in place of Destroy.
  m.SetText();
  EXPECT_EQ(m.RunningTimer(), CTipsSlideModel::TIMER_CLOSE);
  bool destroyed = false;
  TicksUntil(m, CTipsSlideModel::TIMER_OPEN, &destroyed);
  EXPECT_FALSE(destroyed);
  TicksUntil(m, CTipsSlideModel::TIMER_HOLD);
  EXPECT_EQ(m.Width(), 300);
}

TEST(TipsSlide, TextWhileOpeningOrClosedOnlyChangesText) {
  CTipsSlideModel m(200, 60);
  m.Start();
  m.SetText();  // state 3 before the first tick
  EXPECT_FALSE(m.Pending());
  EXPECT_EQ(m.RunningTimer(), CTipsSlideModel::TIMER_OPEN);
}

TEST(TipsSlide, ZeroStepStillFinishes) {
  CTipsSlideModel m(200, 0);
  m.Start();
  bool destroyed = false;
  // With a step of 0 the width would stay at 200 for good if the model subtracted it as given. The
  // helper sees Destroy before it looks at the timer again, so the flag is set even if that same
  // tick stops the timer.
  TicksUntil(m, CTipsSlideModel::TIMER_NONE, &destroyed);
  EXPECT_TRUE(destroyed);
}
