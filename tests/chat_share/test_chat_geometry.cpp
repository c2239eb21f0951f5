// Display geometry from measured text sizes (the text measurer is left out:
// the sizes are given), the header cut, balloon places, scrolling steps and
// the panel layout.
#include <gtest/gtest.h>

#include "chat_share/ChatGeometry.h"

using namespace kz::chat;

namespace {

TEST(ChatGeometry, BubbleWidthFromThePanelWidth) {
  EXPECT_EQ(BubbleWidth(1.0), 246);
  EXPECT_EQ(BubbleWidth(1.5), 480 - 36 - 2 - 24 - 36);
}

TEST(ChatGeometry, NoticeHeightRule) {
  // At s = 1 a notice has 246 - 10 - 23 = 213 pixels for text.
  const struct {
    const char* name;
    double oneLine;
    int height, balloon;
  } cases[] = {
      {"notice on one line", 120, 36, 120 + 23 + 5},
      {"notice wrapping", 213 * 2, 36 + 2 * 18, 213},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const BubbleSize size = MeasureNotice(BubbleWidth(1.0), c.oneLine, 1.0);
    EXPECT_EQ(size.height, c.height);
    EXPECT_EQ(size.balloonWidth, c.balloon);
  }
}

// A message's height comes from its text as painted (wrapped at any character,
// its own line breaks kept), not from its one-line width: a long text is
// neither cut nor left with an empty band.
TEST(ChatGeometry, MessageHeightFromTheWrappedText) {
  // At s = 1 a message has 246 - 60 - 23 = 163 pixels for text; the text
  // starts 36 + 5 + 3 below the top and keeps 8 below its last line.
  EXPECT_EQ(MessageTextWidth(BubbleWidth(1.0), 1.0), 163);
  const struct {
    const char* name;
    double s, oneLine;
    int textHeight, lineHeight;
    int height, balloon;
  } cases[] = {
      {"one short line", 1.0, 100, 17, 17, 72, 100 + 23 + 5},
      {"exactly fits", 1.0, 163, 17, 17, 72, 163 + 23 + 5},
      {"two lines", 1.0, 200, 34, 17, 44 + 34 + 8, 163},
      {"a short text with a line break", 1.0, 60, 34, 17, 44 + 34 + 8, 163},
      {"ten lines", 1.0, 163 * 9.5, 170, 17, 44 + 170 + 8, 163},
      {"two lines of a tiny font stay taller than one line", 1.0, 200, 18, 9, 73, 163},
      {"one line at scale 1.5", 1.5, 100, 25, 25, 108, 100 + 34 + 5},
      {"two lines at scale 1.5", 1.5, 300, 50, 25, 54 + 5 + 4 + 50 + 12, 382 - 90 - 34},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const BubbleSize size = MeasureMessage(BubbleWidth(c.s), c.oneLine, c.textHeight, c.lineHeight, c.s);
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
      {QStringLiteral("我对市场部的张三李四王五赵六说的话"),
       QStringLiteral("我对市场部的张三李四...赵六说的话")},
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
