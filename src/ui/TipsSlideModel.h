// The slide-in tip's animation as a state machine, apart from the window: the
// tip's width, its state and which of its three timers runs. The window turns
// the running timer into a real one and moves itself to Width().
#pragma once

namespace kz::ui {

class CTipsSlideModel {
 public:
  enum State { STATE_OPENING = 0, STATE_OPEN = 1, STATE_CLOSING = 2, STATE_CLOSED = 3 };
  enum Timer { TIMER_NONE, TIMER_OPEN, TIMER_CLOSE, TIMER_HOLD };
  enum class Result { None, Destroy };

  // maxWidth: full width; step: width change per animation tick (at least 1,
  // so a zero scale cannot stall the slide).
  CTipsSlideModel(int maxWidth, int step);

  // A new tip: created at full width, opening timer started.
  void Start();
  // New text for a live tip: open and holding closes now and reopens; closing
  // reopens after it has closed.
  void SetText();

  void SetStep(int step) { m_nStep = step < 1 ? 1 : step; }
  // One tick of the running timer.
  Result Tick();

  State GetState() const { return m_nState; }
  Timer RunningTimer() const { return m_timer; }
  int Width() const { return m_nWidth; }
  bool Pending() const { return m_bPending; }

 private:
  int m_nMax;
  int m_nStep;
  int m_nWidth = 0;
  State m_nState = STATE_CLOSED;
  Timer m_timer = TIMER_NONE;
  bool m_bPending = false;
};

}  // namespace kz::ui
