/*
 * Gives the recording tests something to record and a way to judge the result. XvfbScreen starts a
 * private X server and keeps its picture moving from a thread, and TestWindow puts a plain window
 * on such a display. Probe reads a finished file back through libavformat and sums up each
 * stream's packets and timing. The rest are small helpers for temporary files, test audio and
 * running other programs.
 */
#include "RecordingFixtures.h"

#include "screenshare/XvfbDisplay.h"

#include <X11/Xlib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>

extern "C" {
#include <libavformat/avformat.h>
}

extern char** environ;

namespace kz::rectest {

XvfbScreen::XvfbScreen(int width, int height) {
  m_display = SpawnXvfb(width, height, {"+extension", "MIT-SHM"}, &m_pid);
  if (m_display.empty()) return;
  // The painter opens its own connection, so the Display is used by this thread alone.
  m_painter = std::thread([this, width, height] {
    Display* d = XOpenDisplay(m_display.c_str());
    if (!d) return;
    Window root = DefaultRootWindow(d);
    GC gc = XCreateGC(d, root, 0, nullptr);
    int x = 0, y = 0, dx = 7, dy = 5;
    while (!m_stop) {
      XSetForeground(d, gc, 0x204060);
      XFillRectangle(d, root, gc, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height));
      XSetForeground(d, gc, 0xF0C020);
      XFillRectangle(d, root, gc, x, y, 80, 80);
      // The pointer mirrors the square through the screen centre: the square's middle is at x +
      // 40, the pointer at width - (x + 40).
      XWarpPointer(d, None, root, 0, 0, 0, 0, width - x - 40, height - y - 40);
      XFlush(d);
      x += dx;
      y += dy;
      // The square may overshoot an edge by one step: at x = -7 the direction flips, and the next
      // frame is back at 0.
      if (x < 0 || x > width - 80) dx = -dx;
      if (y < 0 || y > height - 80) dy = -dy;
      std::this_thread::sleep_for(std::chrono::milliseconds(33));
    }
    XFreeGC(d, gc);
    XCloseDisplay(d);
  });
}

XvfbScreen::~XvfbScreen() {
  // The painter must be finished before the server is killed, because Xlib by default exits the
  // whole process when its connection breaks.
  m_stop = true;
  if (m_painter.joinable()) m_painter.join();
  if (m_pid > 0) {
    kill(m_pid, SIGTERM);
    waitpid(m_pid, nullptr, 0);
  }
}

TestWindow::TestWindow(const std::string& display, int x, int y, int w, int h) {
  Display* d = XOpenDisplay(display.c_str());
  if (!d) return;
  m_display = d;
  m_window = XCreateSimpleWindow(d, DefaultRootWindow(d), x, y, static_cast<unsigned>(w), static_cast<unsigned>(h), 0,
                                 0, 0x808080);
  XMapWindow(d, m_window);
  // Waits until the server has handled the create and map requests, so the window exists when the
  // constructor returns.
  XSync(d, False);
}

TestWindow::~TestWindow() {
  auto* d = static_cast<Display*>(m_display);
  if (!d) return;
  XDestroyWindow(d, m_window);
  XCloseDisplay(d);
}

std::string MakeTempDir() {
  char tmpl[] = "/tmp/kzrecXXXXXX";
  const char* d = mkdtemp(tmpl);
  return d ? d : "";
}

void RemoveTree(const std::string& dir) {
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

bool FileExists(const std::string& path) {
  struct stat st{};
  return stat(path.c_str(), &st) == 0;
}

// Returns -1 for a missing file, which keeps it apart from an empty one with size 0.
std::int64_t FileSize(const std::string& path) {
  struct stat st{};
  return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

// The pointer refers into streams, so it is valid only as long as this MediaInfo is alive and its
// list unchanged.
const StreamInfo* MediaInfo::Find(const std::string& codec) const {
  for (const auto& s : streams)
    if (s.codec == codec) return &s;
  return nullptr;
}

// A null format lets libavformat detect the container. On failure the result comes back before
// opened is set, so check that first.
MediaInfo Probe(const std::string& path, const char* format) {
  MediaInfo info;
  AVFormatContext* fc = nullptr;
  const AVInputFormat* fmt = format ? av_find_input_format(format) : nullptr;
  if (avformat_open_input(&fc, path.c_str(), fmt, nullptr) < 0) return info;
  if (avformat_find_stream_info(fc, nullptr) < 0) {
    avformat_close_input(&fc);
    return info;
  }
  info.opened = true;
  info.duration = fc->duration > 0 ? fc->duration / static_cast<double>(AV_TIME_BASE) : 0;
  std::vector<std::int64_t> first(fc->nb_streams, AV_NOPTS_VALUE), last(fc->nb_streams, AV_NOPTS_VALUE);
  info.streams.resize(fc->nb_streams);
  for (unsigned i = 0; i < fc->nb_streams; ++i) {
    const AVCodecParameters* p = fc->streams[i]->codecpar;
    info.streams[i].codec = avcodec_get_name(p->codec_id);
    info.streams[i].width = p->width;
    info.streams[i].height = p->height;
    info.streams[i].sampleRate = p->sample_rate;
    info.streams[i].channels = p->ch_layout.nb_channels;
  }
  AVPacket* pkt = av_packet_alloc();
  while (av_read_frame(fc, pkt) >= 0) {
    const int i = pkt->stream_index;
    info.streams[i].packets++;
    const std::int64_t t = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
    if (t != AV_NOPTS_VALUE) {
      // Packets arrive in decode order, where timestamps can step backwards, so the lowest start
      // and highest end are tracked. Packets at 0 and 40 ms lasting 40 ms each give a duration of
      // 80 ms.
      if (first[i] == AV_NOPTS_VALUE || t < first[i]) first[i] = t;
      if (last[i] == AV_NOPTS_VALUE || t + pkt->duration > last[i]) last[i] = t + pkt->duration;
    }
    av_packet_unref(pkt);
  }
  av_packet_free(&pkt);
  for (unsigned i = 0; i < fc->nb_streams; ++i) {
    const double tb = av_q2d(fc->streams[i]->time_base);
    if (first[i] != AV_NOPTS_VALUE) {
      info.streams[i].start = first[i] * tb;
      info.streams[i].duration = (last[i] - first[i]) * tb;
    }
  }
  avformat_close_input(&fc);
  return info;
}

// Makes a 440 Hz tone as 16-bit mono at 16000 samples per second. Pass the running sample count as
// startSample to keep the wave continuous across chunks.
std::vector<std::uint8_t> Tone(unsigned samples, unsigned startSample) {
  std::vector<std::uint8_t> out(samples * 2);
  for (unsigned i = 0; i < samples; ++i) {
    const auto s = static_cast<std::int16_t>(8000 * std::sin(2 * M_PI * 440 * (startSample + i) / 16000.0));
    // Low byte first: 1000, or 0x03E8, is stored as E8 03.
    out[2 * i] = static_cast<std::uint8_t>(s & 0xFF);
    out[2 * i + 1] = static_cast<std::uint8_t>((s >> 8) & 0xFF);
  }
  return out;
}

int RunProgram(const std::vector<std::string>& args) {
  // argv needs writable strings, and its pointers refer into this copy, so the copy must stay
  // unchanged until the spawn.
  std::vector<std::string> copy = args;
  std::vector<char*> argv;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  // A program killed by a signal has no exit code and also yields -1.
  if (waitpid(pid, &status, 0) < 0 || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

std::string BinDir() {
  const char* d = std::getenv("KZ_BIN_DIR");
  return d ? d : KZ_BINARY_DIR "/bin";
}

}  // namespace kz::rectest
