// The screen-capture component used by the recorder: I420 pictures of the
// monitor that holds the main window, or of the main window alone, at a set
// output size and frame rate. Built over CX11ScreenSource.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "recording/X11ScreenSource.h"

struct SwsContext;

namespace kz::recording {

// Where to record: the X display, the monitor's rectangle on the screen and
// the main window (0 when there is none).
struct ScreenTarget {
  std::string display;
  ScreenRect monitor;
  unsigned long window = 0;
};

// One picture of the screen's 32-bit BGRX pixels (stride bytes a line) as
// I420 of the same size (even sides): BT.601 studio range, each chroma sample
// the mean of its 2x2 pixels. Writes Y, then U, then V to pI420.
void BgrxToI420(const std::uint8_t* bgrx, int stride, int width, int height, std::uint8_t* pI420);

class CScreenCapture2020 {
 public:
  static constexpr std::int64_t kError = -1;
  static constexpr std::int64_t kNoFrame = 0;
  static constexpr std::int64_t kRestarted = -2;

  CScreenCapture2020();
  ~CScreenCapture2020();
  CScreenCapture2020(const CScreenCapture2020&) = delete;
  CScreenCapture2020& operator=(const CScreenCapture2020&) = delete;

  // Opens the display for the monitor of the target. False when that fails.
  bool Init(const ScreenTarget& target);
  // 0 for the whole monitor, else the window to follow.
  void SetWindow(unsigned long window);
  void SetOutputSize(int width, int height);
  int SourceWidth() const { return m_source.width; }
  int SourceHeight() const { return m_source.height; }
  void SetFrameRate(int fps);
  // Waits at most waitMs for the next frame time, then writes one I420
  // picture of the output size to pI420. kError, kNoFrame, kRestarted (the
  // source changed size: read the sizes again) or the frame's number (> 0).
  // Frame times keep their step: a picture taken late is followed at once by
  // those due meanwhile, up to a second behind, not dropped from the count.
  std::int64_t Capture(std::uint8_t* pI420, int waitMs);
  // Lets the next frame time pass without reading the screen (waiting at
  // most waitMs for it); true when it passed.
  bool Skip(int waitMs) { return WaitDue(waitMs); }
  // When the screen was read for the last picture (ClockNow units).
  std::int64_t LastGrabTime() const { return m_grabbed; }

 private:
  bool Follow();
  bool WaitDue(int waitMs);
  CX11ScreenSource m_x;
  ScreenTarget m_target;
  ScreenRect m_source;
  unsigned long m_window = 0;
  int m_outWidth = 0;
  int m_outHeight = 0;
  int m_fps = 10;
  std::int64_t m_count = 0;
  std::int64_t m_nextDue = 0;  // steady-clock ns
  std::int64_t m_grabbed = 0;
  SwsContext* m_sws = nullptr;
};

}  // namespace kz::recording
