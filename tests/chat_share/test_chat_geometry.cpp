// Display geometry from measured one-line widths (the text measurer is left
// out: the widths are given), the header cut, balloon places, scrolling steps
// and the panel layout.
#include <gtest/gtest.h>

#include "chat_share/ChatGeometry.h"

using namespace kz::chat;

namespace {

TEST(ChatGeometry, BubbleWidthFromThePanelWidth) {
  EXPECT_EQ(BubbleWidth(1.0), 246);
  EXPECT_EQ(BubbleWidth(1.5), 480 - 36 - 2 - 24 - 36);
}

struct MeasureCase {
  const char* name;
  bool notice;
  double s;
  double oneLine;
  int height;
  int balloon;
};

TEST(ChatGeometry, HeightRuleTable) {
  // At s = 1 a message has 246 - 60 - 23 = 163 pixels for text, a notice 213.
  const MeasureCase cases[] = {
      {"one short line", false, 1.0, 100, 72, 100 + 23 + 5},
      {"exactly fits", false, 1.0, 163, 72, 163 + 23 + 5},
      {"2.5 times the room: two more steps", false, 1.0, 163 * 2.5, 72 + 2 * 18, 163},
      {"just over one line", false, 1.0, 164, 72 + 18, 163},
      {"one long word", false, 1.0, 163 * 7.2, 72 + 7 * 18, 163},
      {"notice on one line", true, 1.0, 120, 36, 120 + 23 + 5},
      {"notice wrapping", true, 1.0, 213 * 2, 36 + 2 * 18, 213},
      {"message at scale 1.5", false, 1.5, 100, 108, 100 + 34 + 5},
  };
  for (const MeasureCase& c : cases) {
    SCOPED_TRACE(c.name);
    const int w = BubbleWidth(c.s);
    const BubbleSize size = c.notice ? MeasureNotice(w, c.oneLine, c.s) : MeasureMessage(w, c.oneLine, c.s);
    EXPECT_EQ(size.height, c.height);
    EXPECT_EQ(size.balloonWidth, c.balloon);
  }
}

TEST(ChatGeometry, HeaderCut) {
  const struct {
    QString in, out;
  } cases[] = {
      {QStringLiteral("alice"), QStringLiteral("alice")},
      {QStringLiteral("abcdefghijklmno"), QStringLiteral("abcdefghijklmno")},
      {QStringLiteral("abcdefghijklmnopqrst"), QStringLiteral("abcdefghij...pqrst")},
      {QStringLiteral("我对市场部的张三李四王五赵六说的话"), QStringLiteral("我对市场部的张三李四...赵六说的话")},
  };
  for (const auto& c : cases) EXPECT_EQ(CutHeader(c.in), c.out) << c.in.toStdString();
}

TEST(ChatGeometry, BalloonPlaces) {
  const double s = 1.0;
  const int W = 246;
  // One line: own ones against the right edge, others' from the left.
  EXPECT_EQ(BalloonRect(BubbleKind::Own, W, 72, 100, s), QRect(QPoint(146, 36), QPoint(245, 71)));
  EXPECT_EQ(BalloonRect(BubbleKind::Other, W, 72, 100, s), QRect(QPoint(0, 36), QPoint(99, 71)));
  // Several lines: own from 60 to the edge, others' from 0 to 60 short of it.
  EXPECT_EQ(BalloonRect(BubbleKind::Own, W, 108, 163, s), QRect(QPoint(60, 36), QPoint(245, 107)));
  EXPECT_EQ(BalloonRect(BubbleKind::Other, W, 108, 163, s), QRect(QPoint(0, 36), QPoint(185, 107)));
  // A notice is centred, from 9 to 2 above the bottom.
  EXPECT_EQ(BalloonRect(BubbleKind::Notice, W, 36, 100, s), QRect(QPoint(73, 9), QPoint(172, 33)));
}

TEST(ChatGeometry, ScrollStepsStopAtBothEnds) {
  const int F = 100;
  const int h = 190;
  int top = NewestTop(h, F);
  EXPECT_EQ(top, -90);
  // Up by 36 until the first line, never past it.
  top = ScrollStepTop(top, h, F, true, 1.0);
  EXPECT_EQ(top, -54);
  top = ScrollStepTop(top, h, F, true, 1.0);
  EXPECT_EQ(top, -18);
  top = ScrollStepTop(top, h, F, true, 1.0);
  EXPECT_EQ(top, 0);
  EXPECT_EQ(ScrollStepTop(top, h, F, true, 1.0), 0);
  // Down until the last line touches the bottom.
  top = ScrollStepTop(top, h, F, false, 1.0);
  top = ScrollStepTop(top, h, F, false, 1.0);
  EXPECT_EQ(top, -72);
  top = ScrollStepTop(top, h, F, false, 1.0);
  EXPECT_EQ(top, -90);
  EXPECT_EQ(ScrollStepTop(top, h, F, false, 1.0), -90);
  // Content shorter than the frame: nothing moves.
  EXPECT_EQ(ScrollStepTop(0, 80, F, false, 1.0), 0);
  EXPECT_EQ(NewestTop(80, F), 0);
  // Thumb: top = -position, the bottom never above the frame's.
  EXPECT_EQ(ThumbTop(30, h, F), -30);
  EXPECT_EQ(ThumbTop(500, h, F), -90);
  EXPECT_EQ(ThumbTop(-5, h, F), 0);
}

TEST(ChatGeometry, PanelLayoutAtTwoScales) {
  const ChatLayout one = ComputeChatLayout(320, 600, 1.0);
  EXPECT_EQ(one.inputHeight, 120);
  EXPECT_EQ(one.frame, QRect(24, 0, 296, 440));
  EXPECT_EQ(one.target, QRect(20, 449, 187, 22));
  EXPECT_EQ(one.clap, QRect(211, 449, 26, 22));
  EXPECT_EQ(one.send, QRect(242, 449, 58, 27));
  EXPECT_EQ(one.input, QRect(4, 480, 308, 120));
  // Above 1.2 the frame's margin shrinks (and is scaled once more).
  const ChatLayout big = ComputeChatLayout(480, 900, 1.5);
  EXPECT_EQ(big.frame.x(), static_cast<int>((36 - 22) * 1.5));
  EXPECT_EQ(big.frame.width(), 480 - 36);
  EXPECT_EQ(big.input, QRect(6, 900 - 180, 480 - 18, 180));
}

}  // namespace
