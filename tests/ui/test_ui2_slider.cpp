/*
 * Checks the sliders from their arithmetic up to mouse handling. Tables cover clamping, the thumb
 * interval for a position and the position for a drag point. Then two slider controls get
 * synthetic mouse events, and their position, their thumb and the WM_SLIDER_CHANGED messages
 * reaching a recording parent are compared. Most expected pixels follow from one rule: the thumb
 * travels over the slider's extent minus its own size.
 */
#include <gtest/gtest.h>

#include "Common/SkinStyle.h"
#include "Ui2TestSupport.h"
#include "ui/BitSlider.h"
#include "ui/BitSliderModel.h"
#include "ui/KZBitSlider.h"
#include "ui/UiMessages.h"

namespace {

TEST(BitSliderModel, ClampTable) {
  // Too large a value is held at the maximum, but one below the minimum becomes 0 and not the
  // minimum: 5 in 10 to 100 gives 0.
  struct Case {
    int value, minimum, maximum, expected;
  } cases[] = {
      {-5, 0, 100, 0},     {150, 0, 100, 100},
      {40, 0, 100, 40},    {5, 10, 100, 0},  // below the minimum gives 0
      {100, 10, 100, 100},
  };
  for (const Case& c : cases) EXPECT_EQ(SliderClampPos(c.value, c.minimum, c.maximum), c.expected) << c.value;
}

TEST(BitSliderModel, ThumbForPositionTable) {
  // A thumb of 20 leaves 180 of 200 pixels free, so position 20 of 100 starts at 36.
  struct Case {
    int extent, thumb, stored, maximum;
    SliderThumbSpan expected;
  } cases[] = {
      {200, 20, 0, 100, {0, 20}},   {200, 20, 100, 100, {180, 200}},
      {200, 20, 20, 100, {36, 56}}, {200, 20, 150, 100, {180, 200}},
      {200, 20, -10, 100, {0, 20}}, {200, 20, 50, 0, {0, 20}},  // no division by 0
      {20, 20, 50, 100, {0, 20}},                               // thumb as large as the slider
  };
  for (const Case& c : cases)
    EXPECT_EQ(SliderThumbForPos(c.extent, c.thumb, c.stored, c.maximum), c.expected)
        << c.stored << "/" << c.maximum;
}

TEST(BitSliderModel, DragTable) {
  // The thumb is centred on the drag point: 110 puts it at 100 to 120, and 100 * 100 / 180 is cut
  // to 55. A point exactly at the start edge steps down from the current position, 30 to 29,
  // instead of jumping to 0.
  struct Case {
    int along, extent, thumb, current, minimum;
    SliderDragResult expected;
  } cases[] = {
      {110, 200, 20, 0, 0, {{100, 120}, 55}},
      {5, 200, 20, 30, 0, {{0, 20}, 0}},   // near the start: clamped to it
      {0, 200, 20, 30, 0, {{0, 20}, 29}},  // at the start edge: one step down
      {0, 200, 20, 0, 0, {{0, 20}, 0}},    // not below the minimum
      {199, 200, 20, 0, 0, {{180, 200}, 100}},
      {10, 20, 20, 0, 0, {{0, 20}, 0}},  // thumb fills the slider: no division by 0
  };
  for (const Case& c : cases)
    EXPECT_EQ(SliderDragTo(c.along, c.extent, c.thumb, c.current, c.minimum), c.expected) << c.along;
}

TEST(KZBitSlider, RangePositionAndVerticalCounting) {
  g_fExchangePW = 1.0;
  QImage thumb = SolidImage(20, 20, Qt::blue);
  CKZBitSlider h(nullptr, false, 1200);
  h.resize(200, 30);
  h.SetImages(nullptr, nullptr, &thumb);
  // A range whose maximum is not above its minimum is ignored, so 0 to 100 stays in force after
  // both calls.
  h.SetRange(50, 50);
  h.SetRange(60, 10);
  EXPECT_EQ(h.GetRangeMin(), 0);
  EXPECT_EQ(h.GetRangeMax(), 100);
  h.SetPos(-5);
  EXPECT_EQ(h.GetPos(), 0);
  h.SetPos(150);
  EXPECT_EQ(h.GetPos(), 100);
  EXPECT_EQ(h.GetThumbRect(), QRect(180, 5, 20, 20));

  CKZBitSlider v(nullptr, true);
  v.resize(30, 200);
  v.SetImages(nullptr, nullptr, &thumb);
  // A vertical slider counts from the other end: 80 is read back as 100 - 80 = 20, and the thumb
  // starts at 180 * 20 / 100 = 36.
  v.SetPos(80);
  EXPECT_EQ(v.GetPos(), 20);
  EXPECT_EQ(v.GetThumbRect(), QRect(5, 36, 20, 20)) << "20 % of the free track below the top";
}

TEST(KZBitSlider, DragReportsEveryChangeAndTheReleaseButNotTheWheel) {
  g_fExchangePW = 1.0;
  QImage thumb = SolidImage(20, 20, Qt::blue);
  RecordingParent parent{WM_SLIDER_CHANGED};
  parent.resize(300, 100);
  auto* s = new CKZBitSlider(&parent, false, 1234);
  s->setGeometry(0, 0, 200, 30);
  s->SetImages(nullptr, nullptr, &thumb);

  // The press itself moves the thumb under the cursor and reports. With the move and the release
  // that makes three messages.
  SendMouse(s, QEvent::MouseButtonPress, {110, 10});
  EXPECT_TRUE(s->IsDragging());
  EXPECT_EQ(s->GetPos(), 55);
  EXPECT_EQ(s->GetThumbRect(), QRect(100, 5, 20, 20));
  SendMouse(s, QEvent::MouseMove, {199, 10});
  EXPECT_EQ(s->GetPos(), 100);
  SendMouse(s, QEvent::MouseButtonRelease, {199, 10});
  EXPECT_FALSE(s->IsDragging());
  ASSERT_EQ(parent.messages.size(), 3u);
  for (const auto& m : parent.messages) {
    EXPECT_EQ(m.wParam, 1234u);
    EXPECT_EQ(m.lParam, 0);
  }

  // Leaving the slider ends the drag without a release report.
  parent.messages.clear();
  SendMouse(s, QEvent::MouseButtonPress, {50, 10});
  // x = 250 is beyond the 200-pixel slider. Only the press has reported by then; the move out and
  // the later release stay silent.
  SendMouse(s, QEvent::MouseMove, {250, 10});
  EXPECT_FALSE(s->IsDragging());
  EXPECT_FALSE(s->IsTimerActive(TIMER_SLIDER_DRAGWATCH));
  SendMouse(s, QEvent::MouseButtonRelease, {250, 10});
  EXPECT_EQ(parent.messages.size(), 1u);

  const int pos = s->GetPos();
  QWheelEvent wheel(QPointF(50, 10), QPointF(50, 10), QPoint(0, 0), QPoint(0, 120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(s, &wheel);
  EXPECT_EQ(s->GetPos(), pos);
}

TEST(BitSlider, TipTextAndNotifyParameter) {
  RecordingParent parent{WM_SLIDER_CHANGED};
  auto* s = new CBitSlider(&parent, true);
  s->setGeometry(0, 0, 20, 120);
  s->m_nThumbWidth = 20;
  s->m_nThumbHeight = 20;
  s->m_nNotifyParam = 77;
  s->m_bShowTip = true;
  // The notify parameter set above, not a control id, arrives as wParam, once for the press and
  // once for the release.
  SendMouse(s, QEvent::MouseButtonPress, {10, 60});  // thumb 50..70 of 100 free: 50 %
  SendMouse(s, QEvent::MouseButtonRelease, {10, 60});
  EXPECT_EQ(s->GetPos(), 50);
  EXPECT_EQ(s->TipText(), "50%");
  EXPECT_EQ(s->toolTip(), "50%");
  ASSERT_EQ(parent.messages.size(), 2u);
  EXPECT_EQ(parent.messages[0].wParam, 77u);
}

}  // namespace
