// Shared pieces of the recording tests: a private Xvfb screen with a moving
// picture, a temporary folder, and reading an MP4 back with libavformat.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace kz::rectest {

// An Xvfb of its own (free display number) with a bouncing square drawn
// 30 times a second, so that every recorded frame differs.
class XvfbScreen {
 public:
  XvfbScreen(int width = 640, int height = 360);
  ~XvfbScreen();
  bool ok() const { return !m_display.empty(); }
  const std::string& display() const { return m_display; }

 private:
  pid_t m_pid = -1;
  std::string m_display;
  std::atomic<bool> m_stop{false};
  std::thread m_painter;
};

// A plain mapped window on the screen, as the main window would be.
class TestWindow {
 public:
  TestWindow(const std::string& display, int x, int y, int w, int h);
  ~TestWindow();
  unsigned long id() const { return m_window; }

 private:
  void* m_display = nullptr;
  unsigned long m_window = 0;
};

std::string MakeTempDir();
void RemoveTree(const std::string& dir);
bool FileExists(const std::string& path);
std::int64_t FileSize(const std::string& path);

struct StreamInfo {
  std::string codec;
  double start = 0;     // seconds
  double duration = 0;  // seconds
  std::int64_t packets = 0;
  int width = 0, height = 0, sampleRate = 0, channels = 0;
};
struct MediaInfo {
  bool opened = false;
  double duration = 0;
  std::vector<StreamInfo> streams;
  const StreamInfo* Find(const std::string& codec) const;
};
// Reads every packet of the file (libavformat) and sums up its streams.
MediaInfo Probe(const std::string& path, const char* format = nullptr);

// 16-bit mono 16 kHz: a 440 Hz tone.
std::vector<std::uint8_t> Tone(unsigned samples, unsigned startSample = 0);

// Runs a program with arguments (no shell); its exit code, -1 when it could
// not run.
int RunProgram(const std::vector<std::string>& argv);
std::string BinDir();

}  // namespace kz::rectest
