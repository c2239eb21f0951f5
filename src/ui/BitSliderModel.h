// Arithmetic shared by the two bitmap sliders: where the thumb sits for a
// position and what a drag to a point gives. Coordinates are along the slider
// (x of a horizontal one, y of a vertical one), client start at 0.
#pragma once

struct SliderThumbSpan {
  int start = 0;
  int end = 0;  // exclusive: start + thumb extent
  bool operator==(const SliderThumbSpan&) const = default;
};

struct SliderDragResult {
  SliderThumbSpan thumb;
  int pos = 0;
  bool operator==(const SliderDragResult&) const = default;
};

// Value stored by SetPos: below the minimum it becomes 0 (not the minimum),
// above the maximum the maximum.
int SliderClampPos(int value, int minimum, int maximum);

// Thumb of a slider whose stored position is stored, with the track running
// from 0 to maximum. A maximum of 0 puts the thumb at the start.
SliderThumbSpan SliderThumbForPos(int clientExtent, int thumbExtent, int stored, int maximum);

// A drag to coordinate along: at the start edge the thumb goes to the start
// and the position steps once toward the minimum; elsewhere the thumb is
// centred on the point and the position is the percentage of the free track
// before it. A thumb that fills the whole client gives position 0.
SliderDragResult SliderDragTo(int along, int clientExtent, int thumbExtent, int currentPos, int minimum);
