// The screen area a local recording reads, kept inside the screen and at
// least 16x16, optionally with the pointer drawn in. Each object opens its own
// display connection; after Open it is used by one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace kz::recording {

struct ScreenRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

class CX11ScreenSource {
 public:
  CX11ScreenSource();
  ~CX11ScreenSource();
  CX11ScreenSource(const CX11ScreenSource&) = delete;
  CX11ScreenSource& operator=(const CX11ScreenSource&) = delete;

  // display: "" for $DISPLAY. False when no X server answers.
  bool Open(const std::string& display);
  void Close();
  bool IsOpen() const;
  // Size of the whole screen (the root window).
  ScreenRect RootRect() const;
  // Current place of a top-level window on the screen (its frame excluded);
  // false when the window is gone.
  bool WindowRect(unsigned long window, ScreenRect* rect) const;

  // Sets the area read by Grab (clipped to the screen; at least 16x16).
  bool SetArea(const ScreenRect& area);
  const ScreenRect& Area() const { return m_area; }
  void SetDrawCursor(bool on) { m_bDrawCursor = on; }

  // Reads the area (32-bit BGRX, Stride() bytes a line). False when the
  // server refused (area gone, connection lost).
  bool Grab();
  const std::uint8_t* Pixels() const;
  int Stride() const;
  bool UsesShm() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> m;
  ScreenRect m_area;
  bool m_bDrawCursor = false;
};

}  // namespace kz::recording
