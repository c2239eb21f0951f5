/*
 * Stateless integer arithmetic that turns a position into a thumb span, and a dragged point into a
 * span and a percentage.
 */
#include "ui/BitSliderModel.h"

#include <algorithm>

int SliderClampPos(int value, int minimum, int maximum) {
  if (value < minimum) return 0;
  if (value > maximum) return maximum;
  return value;
}

SliderThumbSpan SliderThumbForPos(int clientExtent, int thumbExtent, int stored, int maximum) {
  SliderThumbSpan t;
  // Client 200, thumb 20 and stored 50 of 100 give 180 * 50 / 100 = 90; long long keeps the
  // product from overflowing.
  t.start = maximum == 0
                ? 0
                : static_cast<int>(static_cast<long long>(clientExtent - thumbExtent) * stored / maximum);
  t.end = t.start + thumbExtent;
  if (t.start < 0) {
    t.start = 0;
    t.end = thumbExtent;
  }
  if (t.end > clientExtent) {
    t.end = clientExtent;
    t.start = t.end - thumbExtent;
  }
  return t;
}

SliderDragResult SliderDragTo(int along, int clientExtent, int thumbExtent, int currentPos, int minimum) {
  SliderDragResult r;
  if (along <= 0) {
    r.thumb = {0, thumbExtent};
    r.pos = std::max(minimum, currentPos - 1);
    // A position already below the minimum stays as it is; max alone would lift it.
    if (currentPos < minimum) r.pos = currentPos;
    return r;
  }
  r.thumb.start = along - thumbExtent / 2;
  r.thumb.end = r.thumb.start + thumbExtent;
  if (r.thumb.start < 0) {
    r.thumb.start = 0;
    r.thumb.end = thumbExtent;
  }
  if (r.thumb.end > clientExtent) {
    r.thumb.end = clientExtent;
    r.thumb.start = r.thumb.end - thumbExtent;
  }
  const int freeTrack = clientExtent - thumbExtent;
  // Client 200, thumb 20 and a point at 100 give start 90 and 90 * 100 / 180 = 50.
  r.pos = freeTrack <= 0 ? 0 : r.thumb.start * 100 / freeTrack;
  return r;
}
