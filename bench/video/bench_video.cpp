// Processor time of the video tiles, three parts.
//
// Offscreen rows: 16 or 33 tiles of a 1920x1080 video area at 25 frames/s.
// Decoded pictures (I420) are pushed into the media engine's renderers from
// four feeder threads, which stand in for the decoding threads: conversion
// happens there, the GUI thread only paints. Two feeds: 640x360 pictures
// (the renderer scales them to the tile's video rectangle while converting)
// and pictures already at that size. Prints, per row, the GUI thread's time,
// paints and pictures pushed per second, pictures shown/pushed (since the
// row's first push, a picture counted pushed before it is pushed: never
// above 1), and the pictures the renderers let go because the GUI thread fell
// behind; figures only, no goal; each row
// on a quiet machine, then with as many busy processes as processors, then
// twice as many.
//
// Pictures shown are the program's own count (KZ_PICTURE_COUNTS, read here
// from the file it maps): a picture painted by its tile or put by its pane,
// each once, however often it is painted.
//
// Rows on an X display (a private Xvfb the benchmark starts, or the display
// given with --display): the tiles show their pictures in real windows. 2
// and 8 tiles of a 960x686 video area (478x341; 718x511 and seven 238x169),
// a camera's H.264 stream (640x480, 25 frames/s, 800 kbit/s: the synthetic
// camera's pattern through the client's encoder, encoded before anything is
// measured) decoded with libavcodec by one feeder thread per tile (a
// decoder each, their pictures spread over the frame time), beside the
// yardstick: a plain Qt Widgets program in the same process, one widget per
// tile at the same place and size, a feeder thread per tile that decodes the
// same stream, scales each picture to its widget's size into a new image and
// hands it over with a queued call, the GUI thread drawing it 1:1 (it counts
// each picture it paints, once). Client and yardstick take turns (rounds),
// quiet and with as many busy processes as processors. Per picture shown,
// medians: the whole process's processor time (decoding, converting, putting
// or painting: the figure the goal is on), of it the GUI thread's (printed
// only: with the panes it does not draw the pictures), and the X server's
// (a private Xvfb only). Shown per pushed is counted from each round's first
// push (a picture is counted pushed before it is pushed), so it never
// exceeds 1. The client runs both ways it shows remote pictures: put by the
// tiles' panes on the feeding threads, and painted by the tiles
// (KZ_VIDEO_PANE=0); KZ_VIDEO_PANE set in the environment runs only that
// way. A side that showed nothing in a round has no figure there.
//
// Rows of the own picture's scaler (--scale): processor time per picture of
// the camera's picture (640x480 and 1280x720, I420) turned into the 32-bit
// picture of a tile: swscale in one pass with the fast bilinear filter, as
// the own picture was drawn before, against PictureScaler as the client uses
// it and its route with each kernel this processor runs (converted at its
// size, then resampled); the 958x684
// tile of a broadcast room's largest pane and the 248x148 of the member
// list, where swscale still scales alone. Quiet, then with as many busy
// processes as processors. Asserts nothing.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPainter>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "../common/BusyLoad.h"
#include "../common/CameraStream.h"
#include "Common/AppInfo.h"
#include "Common/Fonts.h"
#include "Common/SkinStyle.h"
#include "components/media/PictureScaler.h"
#include "components/media/SwScaleLibrary.h"
#include "components/media/VideoFrame.h"
#include "components/media/VideoRenderer.h"
#include "conference/SyncLayout.h"
#include "video/DlgVideo.h"
#include "video/LayoutGeometry.h"
#include "video/LayoutManager.h"
#include "video/VideoPane.h"

extern char** environ;

namespace {

double ThreadCpuSeconds() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

double LoadAverage() {
  double one = -1;
  if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(f, "%lf", &one) != 1) one = -1;
    std::fclose(f);
  }
  return one;
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The program's counts of remote pictures (components/media/PictureCounts):
// a file of our own named in KZ_PICTURE_COUNTS before anything counts, and
// mapped here too, so the counts are read as the program keeps them.
class PictureCountsFile {
 public:
  PictureCountsFile() {
    char path[] = "/tmp/bench_video_counts.XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return;
    m_path = path;
    if (ftruncate(fd, 16) == 0) {
      void* at = mmap(nullptr, 16, PROT_READ, MAP_SHARED, fd, 0);
      if (at != MAP_FAILED) m_counts = static_cast<const std::uint64_t*>(at);
    }
    close(fd);
    if (m_counts != nullptr) setenv("KZ_PICTURE_COUNTS", path, 1);
  }
  ~PictureCountsFile() {
    if (m_counts != nullptr) munmap(const_cast<std::uint64_t*>(m_counts), 16);
    if (!m_path.empty()) unlink(m_path.c_str());
  }
  PictureCountsFile(const PictureCountsFile&) = delete;
  PictureCountsFile& operator=(const PictureCountsFile&) = delete;
  // Pictures that reached a tile's window so far: painted by the tile or put
  // by its pane, each once; -1 when nothing can be counted here.
  long long Shown() const {
    return m_counts != nullptr ? static_cast<long long>(__atomic_load_n(&m_counts[1], __ATOMIC_RELAXED)) : -1;
  }

 private:
  std::string m_path;
  const std::uint64_t* m_counts = nullptr;
};

PictureCountsFile* g_counts = nullptr;

long long PicturesShown() {
  return g_counts != nullptr ? g_counts->Shown() : -1;
}

double ProcessCpuSeconds() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

// Seconds on a processor of every thread of another process (schedstat,
// nanoseconds); -1 when it cannot be read.
double ProcessRunSeconds(pid_t pid) {
  if (pid <= 0) return -1;
  const std::string dir = "/proc/" + std::to_string(pid) + "/task";
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return -1;
  double sum = 0;
  bool read = false;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    std::ifstream f(dir + "/" + e->d_name + "/schedstat");
    unsigned long long ns = 0;
    if (f >> ns) {
      sum += ns / 1e9;
      read = true;
    }
  }
  closedir(d);
  return read ? sum : -1;
}

kz::media::FramePtr Picture(int w, int h, int seed) {
  w &= ~1, h &= ~1;
  auto f = kz::media::VideoFrame::MakeI420(std::max(2, w), std::max(2, h));
  for (int y = 0; y < f->height; ++y)
    for (int x = 0; x < f->width; ++x)
      f->Y()[y * f->width + x] = static_cast<uint8_t>((x * 7 + y * 3 + seed * 40) & 0xFF);
  std::fill(f->U(), f->U() + (f->width / 2) * (f->height / 2), static_cast<uint8_t>(90 + seed * 13));
  std::fill(f->V(), f->V() + (f->width / 2) * (f->height / 2), static_cast<uint8_t>(160 - seed * 11));
  return f;
}

// The GUI thread sleeps in its event loop between events, as in the program.
void RunFor(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

struct Result {
  double guiMsPerSecond;
  double paintsPerSecond;
  double pushedPerSecond;
  double shownPerSecond;  // -1: not counted
  double skipped;         // pictures the renderers let go, the whole run
  // Shown per pushed since the first push (shown read first); -1: not counted.
  double shownPerPushed;
};

Result Run(int tiles, bool prescaled, double seconds) {
  QWidget main;
  main.resize(1920, 1080);
  XLayoutManager layout;
  layout.CreateWindows(&main);
  layout.SetAreaRect(1, {0, 0, 1920, 1080});
  layout.SetWinMode(0, tiles <= 16 ? 5 : 9, 2, 0);
  main.show();
  ST_SYNC_LAYOUT rec{}, old{};
  std::vector<std::unique_ptr<kz::media::VideoRenderer>> renderers;
  std::vector<kz::media::FramePtr> frames;
  for (int i = 0; i < tiles; ++i) {
    const WORD id = static_cast<WORD>(8 * (i + 1));
    const HWND32 hwnd = layout.AddVideo(id, 0, &rec, old);
    renderers.push_back(std::make_unique<kz::media::VideoRenderer>(id, hwnd, WM_VIDEO_FIRSTFRAME));
    layout.AttachRender(id, QStringLiteral("User %1").arg(i + 1), renderers.back().get());
  }
  layout.UpdateLayout(0);
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  for (int i = 0; i < tiles; ++i) {
    auto* tile = static_cast<CDlgVideo*>(layout.GetVideoWnd(i));
    const RECT rc = tile->GetVideoRect();
    frames.push_back(prescaled ? Picture(rc.Width(), rc.Height(), i % 5) : Picture(640, 360, i % 5));
  }

  std::atomic<bool> stop{false};
  std::atomic<long> pushed{0};
  std::vector<std::thread> feeders;
  constexpr int kFeeders = 4;
  const long long shownBefore = PicturesShown();
  for (int f = 0; f < kFeeders; ++f) {
    feeders.emplace_back([&, f] {
      auto next = std::chrono::steady_clock::now();
      while (!stop) {
        for (int i = f; i < tiles; i += kFeeders) {
          // Counted before the push: a picture shown was pushed.
          ++pushed;
          renderers[static_cast<size_t>(i)]->PushFrame(frames[static_cast<size_t>(i)]);
        }
        next += std::chrono::milliseconds(40);
        std::this_thread::sleep_until(next);
      }
    });
  }
  RunFor(500);  // warm up
  qint64 paints0 = 0;
  for (int i = 0; i < tiles; ++i) paints0 += static_cast<CDlgVideo*>(layout.GetVideoWnd(i))->GetPaintCount();
  const long pushed0 = pushed;
  const long long shown0 = PicturesShown();
  const double cpu0 = ThreadCpuSeconds();
  QElapsedTimer t;
  t.start();
  RunFor(static_cast<int>(seconds * 1000));
  const double cpu = ThreadCpuSeconds() - cpu0;
  const double wall = t.elapsed() / 1000.0;
  const long long shownNow = PicturesShown();
  const long long shown = shown0 >= 0 ? shownNow - shown0 : -1;
  qint64 paints = -paints0;
  for (int i = 0; i < tiles; ++i) paints += static_cast<CDlgVideo*>(layout.GetVideoWnd(i))->GetPaintCount();
  const long pushedDone = pushed - pushed0;
  const long pushedAll = pushed;
  stop = true;
  for (auto& th : feeders) th.join();
  std::uint64_t skipped = 0;
  for (auto& r : renderers) skipped += r->Skipped();
  for (int i = 0; i < tiles; ++i) static_cast<CDlgVideo*>(layout.GetVideoWnd(i))->SetMediaID(0);
  renderers.clear();
  layout.DestroyWindows();
  return {cpu * 1000.0 / wall,
          paints / wall,
          pushedDone / wall,
          shown >= 0 ? shown / wall : -1.0,
          static_cast<double>(skipped),
          shown >= 0 && pushedAll > 0 ? static_cast<double>(shownNow - shownBefore) / pushedAll : -1.0};
}

void OffscreenRows(double seconds) {
  std::printf("GUI thread per second of video, 1920x1080 video area, 25 frames/s per tile, %.0f s each\n",
              seconds);
  std::printf("%-6s %-28s %6s %14s %12s %12s %14s %8s\n", "tiles", "pictures", "busy", "GUI ms / s",
              "paints / s", "frames / s", "shown/pushed", "skipped");
  for (int tiles : {16, 33}) {
    for (bool prescaled : {false, true}) {
      for (int busy : bench::BusyLoad::Levels()) {
        bench::BusyLoad load(busy);
        const Result r = Run(tiles, prescaled, seconds);
        char shown[32] = "not counted";
        if (r.shownPerPushed >= 0) std::snprintf(shown, sizeof shown, "%.3f", r.shownPerPushed);
        std::printf("%-6d %-28s %6d %14.1f %12.0f %12.0f %14s %8.0f\n", tiles,
                    prescaled ? "at the tile's size" : "640x360, scaled by renderer", busy, r.guiMsPerSecond,
                    r.paintsPerSecond, r.pushedPerSecond, shown, r.skipped);
        std::fflush(stdout);
      }
    }
  }
}

// --- Rows on an X display ----------------------------------------------------------

constexpr int kAreaW = 960, kAreaH = 686;
constexpr int kSourceW = 640, kSourceH = 480;
constexpr int kFrameMs = 40, kKbits = 800;

// The stream every feeder decodes, made once.
const std::vector<std::vector<std::uint8_t>>& CameraStream() {
  static const auto stream = bench::EncodeCameraStream(kSourceW, kSourceH, 1000 / kFrameMs, kKbits);
  return stream;
}

// One round of one side: what it showed and what that cost.
struct Round {
  long long shown = -1;  // pictures shown in the round; -1: not counted
  long pushed = 0;
  // Since the round's first push (shown read first): never more shown than pushed.
  long long shownAll = -1;
  long pushedAll = 0;
  // Microseconds per picture shown (when some were): the GUI thread, the
  // whole process, the X server (-1: not measured).
  double guiUs = -1, processUs = -1, serverUs = -1;
};

// Feeder threads, one per tile, each decoding the camera's stream at a
// picture every kFrameMs and pushing the picture, the tiles' phases spread
// over the frame time as independent decoders' are.
class Feeders {
 public:
  Feeders(int tiles, std::function<void(int tile, const AVFrame& picture)> push) : m_push(std::move(push)) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < tiles; ++i) {
      m_threads.emplace_back([this, i, tiles, start] {
        const auto& stream = CameraStream();
        bench::PlainDecoder decoder;
        auto next = start + std::chrono::microseconds(kFrameMs * 1000 * i / tiles);
        for (std::size_t n = 0; !m_stop && !stream.empty(); ++n) {
          std::this_thread::sleep_until(next);
          next += std::chrono::milliseconds(kFrameMs);
          const AVFrame* picture = decoder.Decode(stream[n % stream.size()]);
          if (picture == nullptr) continue;
          // Counted before the push: a picture shown was pushed.
          ++m_pushed;
          m_push(i, *picture);
        }
      });
    }
  }
  ~Feeders() { Stop(); }
  void Stop() {
    m_stop = true;
    for (auto& t : m_threads)
      if (t.joinable()) t.join();
  }
  long Pushed() const { return m_pushed; }

 private:
  std::function<void(int, const AVFrame&)> m_push;
  std::atomic<bool> m_stop{false};
  std::atomic<long> m_pushed{0};
  std::vector<std::thread> m_threads;
};

// Measures over seconds once the feed runs; shown() counts the pictures shown
// so far (negative: not counted), server is the X server's process (0: none).
// shownBefore is the count from before the feed started.
Round Measure(double seconds, const Feeders& feed, const std::function<long long()>& shown,
              long long shownBefore, pid_t server) {
  RunFor(1000);  // warm up: the windows are mapped, the first pictures shown
  const long long shown0 = shown();
  const long pushed0 = feed.Pushed();
  const double gui0 = ThreadCpuSeconds(), process0 = ProcessCpuSeconds(), server0 = ProcessRunSeconds(server);
  RunFor(static_cast<int>(seconds * 1000));
  const double gui = ThreadCpuSeconds() - gui0, process = ProcessCpuSeconds() - process0;
  const double server1 = ProcessRunSeconds(server);
  Round r;
  const long long shown1 = shown();
  r.pushed = feed.Pushed() - pushed0;
  r.shown = shown0 >= 0 ? shown1 - shown0 : -1;
  r.shownAll = shownBefore >= 0 ? shown1 - shownBefore : -1;
  r.pushedAll = feed.Pushed();
  if (r.shown > 0) {
    const double n = static_cast<double>(r.shown);
    r.guiUs = gui * 1e6 / n;
    r.processUs = process * 1e6 / n;
    if (server0 >= 0 && server1 >= 0) r.serverUs = (server1 - server0) * 1e6 / n;
  }
  return r;
}

// The client's tiles: the layout manager's, fed through the engine's
// renderers (which scale each picture to the tile's video rectangle on the
// feeding thread, and put it there when the tile's pane shows the video).
// Leaves the video rectangles (window coordinates) in rects.
Round ClientRound(int tiles, double seconds, pid_t server, std::vector<QRect>* rects) {
  QWidget main;
  main.setWindowTitle(QStringLiteral("bench_video client"));
  main.resize(kAreaW, kAreaH);
  XLayoutManager layout;
  layout.CreateWindows(&main);
  layout.SetAreaRect(1, {0, 0, kAreaW, kAreaH});
  layout.SetWinMode(0, kz::video::LAYOUT_AUTO22, 2, 0);
  main.show();
  ST_SYNC_LAYOUT rec{}, old{};
  std::vector<std::unique_ptr<kz::media::VideoRenderer>> renderers;
  for (int i = 0; i < tiles; ++i) {
    const WORD id = static_cast<WORD>(8 * (i + 1));
    const HWND32 hwnd = layout.AddVideo(id, 0, &rec, old);
    renderers.push_back(std::make_unique<kz::media::VideoRenderer>(id, hwnd, WM_VIDEO_FIRSTFRAME));
    layout.AttachRender(id, QStringLiteral("User %1").arg(i + 1), renderers.back().get());
  }
  layout.UpdateLayout(0);
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  std::vector<CDlgVideo*> shown;
  rects->clear();
  for (int i = 0; i < tiles; ++i) {
    auto* tile = static_cast<CDlgVideo*>(layout.GetVideoWnd(i));
    shown.push_back(tile);
    const RECT rc = tile->GetVideoRect();
    rects->push_back(QRect(tile->mapTo(&main, QPoint(rc.left, rc.top)), QSize(rc.Width(), rc.Height())));
  }
  // The decoded picture copied out of the decoder, as the client's decoding thread does.
  std::vector<kz::media::VideoFramePool> pools(static_cast<std::size_t>(tiles));
  const long long before = PicturesShown();
  Feeders feed(tiles, [&](int i, const AVFrame& picture) {
    auto frame = pools[static_cast<std::size_t>(i)].Take(picture.width & ~1, picture.height & ~1);
    std::uint8_t* dst[4] = {frame->Y(), frame->U(), frame->V(), nullptr};
    int dstStride[4] = {frame->width, frame->width / 2, frame->width / 2, 0};
    av_image_copy(dst, dstStride, const_cast<const std::uint8_t**>(picture.data), picture.linesize,
                  AV_PIX_FMT_YUV420P, frame->width, frame->height);
    renderers[static_cast<std::size_t>(i)]->PushFrame(frame);
  });
  const Round r = Measure(seconds, feed, PicturesShown, before, server);
  feed.Stop();
  for (CDlgVideo* t : shown) t->SetMediaID(0);
  renderers.clear();
  layout.DestroyWindows();
  return r;
}

// The yardstick's widget: paints the picture it was handed, 1:1, and counts
// each picture it painted once.
class PlainTile : public QWidget {
 public:
  explicit PlainTile(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }
  void Show(const QImage& picture) {
    m_picture = picture;
    update();
  }
  qint64 Shown() const { return m_shown; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.drawImage(0, 0, m_picture);
    if (!m_picture.isNull() && m_picture.cacheKey() != m_shownKey) {
      m_shownKey = m_picture.cacheKey();
      ++m_shown;
    }
  }

 private:
  QImage m_picture;
  qint64 m_shownKey = 0;
  qint64 m_shown = 0;
};

Round PlainRound(const std::vector<QRect>& rects, double seconds, pid_t server) {
  QWidget main;
  main.setWindowTitle(QStringLiteral("bench_video plain"));
  main.resize(kAreaW, kAreaH);
  std::vector<PlainTile*> tiles;
  for (const QRect& r : rects) {
    auto* tile = new PlainTile(&main);
    tile->setGeometry(r);
    tiles.push_back(tile);
  }
  main.show();
  std::vector<SwsContext*> scalers(rects.size(), nullptr);
  Feeders feed(static_cast<int>(rects.size()), [&](int i, const AVFrame& source) {
    const QSize size = rects[static_cast<std::size_t>(i)].size();
    QImage picture(size, QImage::Format_RGB32);
    SwsContext*& sws = scalers[static_cast<std::size_t>(i)];
    sws = kz::swscale::sws_getCachedContext(sws, source.width, source.height, AV_PIX_FMT_YUV420P,
                                            size.width(), size.height(), AV_PIX_FMT_BGRA, SWS_BILINEAR,
                                            nullptr, nullptr, nullptr);
    uint8_t* dst[1] = {picture.bits()};
    const int dstStride[1] = {static_cast<int>(picture.bytesPerLine())};
    kz::swscale::sws_scale(sws, source.data, source.linesize, 0, source.height, dst, dstStride);
    PlainTile* tile = tiles[static_cast<std::size_t>(i)];
    QMetaObject::invokeMethod(
        tile, [tile, picture] { tile->Show(picture); }, Qt::QueuedConnection);
  });
  const Round r = Measure(
      seconds, feed,
      [&] {
        long long n = 0;
        for (PlainTile* t : tiles) n += t->Shown();
        return n;
      },
      0, server);
  feed.Stop();
  QCoreApplication::removePostedEvents(nullptr, QEvent::MetaCall);
  for (SwsContext* s : scalers) kz::swscale::sws_freeContext(s);
  return r;
}

// One side's rounds in a row: medians of the rounds that showed pictures.
struct Side {
  std::vector<Round> rounds;
  std::vector<double> Figures(double Round::*field) const {
    std::vector<double> v;
    for (const Round& r : rounds)
      if (r.shown > 0 && r.*field >= 0) v.push_back(r.*field);
    return v;
  }
  // -1: no round has the figure.
  double Median(double Round::*field) const {
    const std::vector<double> v = Figures(field);
    return v.empty() ? -1 : ::Median(v);
  }
  bool ShowedNothing() const {
    return std::none_of(rounds.begin(), rounds.end(), [](const Round& r) { return r.shown > 0; });
  }
  std::string ShownPerPushed() const {
    long long shown = 0;
    long pushed = 0;
    for (const Round& r : rounds) {
      if (r.shownAll < 0) return "uncounted";
      shown += r.shownAll;
      pushed += r.pushedAll;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", pushed > 0 ? static_cast<double>(shown) / pushed : 0.0);
    return text;
  }
};

std::string Cell(double v, const char* format = "%.1f") {
  if (v < 0) return "-";
  char text[32];
  std::snprintf(text, sizeof text, format, v);
  return text;
}

// A ratio only between two figures that were measured.
std::string Ratio(double client, double plain) {
  return client >= 0 && plain > 0 ? Cell(client / plain, "%.2f") : "-";
}

void X11Rows(double seconds, int rounds, pid_t server) {
  std::printf(
      "\nOn an X display (%s), the client's pictures %s: processor time per picture shown, %dx%d video area, "
      "a %dx%d camera stream at 25 frames/s decoded per tile, one feeder thread per tile; client and plain "
      "program take turns, %d rounds of %.0f s, medians\n",
      qgetenv("DISPLAY").constData(),
      CVideoPane::Supported() ? "put by the tiles' panes" : "painted by the tiles (KZ_VIDEO_PANE=0)", kAreaW,
      kAreaH, kSourceW, kSourceH, rounds, seconds);
  std::printf("%-5s %-22s %4s | %8s %8s %6s | %8s %8s | %7s %7s | %9s %9s | %5s\n", "tiles",
              "video rectangles", "busy", "all c", "all p", "ratio", "GUI c", "GUI p", "X c", "X p",
              "shown c", "shown p", "load");
  for (int busy : {0, static_cast<int>(std::max(1u, std::thread::hardware_concurrency()))}) {
    bench::BusyLoad load(busy);
    for (int tiles : {2, 8}) {
      Side client, plain;
      std::vector<QRect> rects;
      for (int round = 0; round < rounds; ++round) {
        // Alternating which side goes first, so that neither always meets
        // the machine a few seconds later.
        for (int side = 0; side < 2; ++side) {
          if ((side + round) % 2 == 0 || rects.empty())
            client.rounds.push_back(ClientRound(tiles, seconds, server, &rects));
          else
            plain.rounds.push_back(PlainRound(rects, seconds, server));
        }
      }
      QString sizes;
      for (const QRect& r : rects) {
        const QString s = QStringLiteral("%1x%2").arg(r.width()).arg(r.height());
        if (!sizes.contains(s)) sizes += (sizes.isEmpty() ? QString() : QStringLiteral("+")) + s;
      }
      const double gc = client.Median(&Round::guiUs), gp = plain.Median(&Round::guiUs);
      const double ac = client.Median(&Round::processUs), ap = plain.Median(&Round::processUs);
      std::printf("%-5d %-22s %4d | %8s %8s %6s | %8s %8s | %7s %7s | %9s %9s | %5.1f\n", tiles,
                  qPrintable(sizes), busy, Cell(ac).c_str(), Cell(ap).c_str(), Ratio(ac, ap).c_str(),
                  Cell(gc).c_str(), Cell(gp).c_str(), Cell(client.Median(&Round::serverUs)).c_str(),
                  Cell(plain.Median(&Round::serverUs)).c_str(), client.ShownPerPushed().c_str(),
                  plain.ShownPerPushed().c_str(), LoadAverage());
      for (const auto& [name, s] :
           {std::pair<const char*, const Side&>{"client", client}, {"plain", plain}}) {
        if (s.ShowedNothing()) {
          std::printf("  %s: no picture shown (or none counted) in any round: no figure, no ratio\n", name);
          continue;
        }
        std::printf("  %s rounds, all / GUI / X us per picture shown:", name);
        for (const Round& r : s.rounds) {
          if (r.shown > 0)
            std::printf(" %s/%s/%s", Cell(r.processUs).c_str(), Cell(r.guiUs).c_str(),
                        Cell(r.serverUs).c_str());
          else
            std::printf(" nothing-shown");
        }
        std::printf("\n");
      }
      std::fflush(stdout);
    }
  }
  std::printf(
      "c = client, p = plain program; all: the whole process (the feeding threads decode and convert, and "
      "put where the panes show), GUI: of it the GUI thread, X: the X server (a private Xvfb only); shown = "
      "pictures shown / pushed since each round's first push\ngoal: the client's whole process at most 1.2 "
      "times the plain program's per picture shown\n");
}

// Starts a program with env added to this environment; stderr to /dev/null when quiet.
pid_t Spawn(std::vector<std::string> args, const std::vector<std::string>& env, bool quiet) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The environment with the given NAME=value entries in place of their names' own.
  std::vector<std::string> envText(env);
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string kv = *e;
    const std::string name = kv.substr(0, kv.find('=') + 1);
    if (std::none_of(env.begin(), env.end(), [&](const std::string& n) { return n.rfind(name, 0) == 0; }))
      envText.push_back(kv);
  }
  std::vector<char*> envp;
  for (auto& e : envText) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  if (quiet) posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  return pid;
}

// A private Xvfb; its display name, or "" when none could be started.
std::string StartXvfb(pid_t* pid) {
  int fds[2];
  if (pipe(fds) != 0) return "";
  *pid =
      Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x800x24", "-nolisten", "tcp"},
            {}, true);
  close(fds[1]);
  std::string num;
  char c;
  while (*pid > 0 && read(fds[0], &c, 1) == 1 && c != '\n') num += c;
  close(fds[0]);
  return num.empty() ? "" : ":" + num;
}

}  // namespace

// Milliseconds of this thread's processor time per picture, the median of
// rounds of n pictures (each a different picture of the stream's size).
template <class F>
double PerPicture(int rounds, int n, F&& convert) {
  std::vector<double> ms;
  for (int r = 0; r < rounds; ++r) {
    const double cpu0 = ThreadCpuSeconds();
    for (int i = 0; i < n; ++i) convert(i);
    ms.push_back((ThreadCpuSeconds() - cpu0) * 1000.0 / n);
  }
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

void ScaleRows(int rounds) {
  using kz::media::BgraResampler;
  using kz::media::PictureScaler;
  std::printf("own picture to a tile: processor ms per picture, medians of %d rounds of 300 pictures\n",
              rounds);
  std::printf("%-10s %-8s %6s %10s %10s %10s %10s %10s\n", "picture", "tile", "busy", "swscale", "scaler",
              "plain", "ssse3", "avx2");
  const int n = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  const BgraResampler::Kernel best = BgraResampler::Best();
  struct Size {
    int sw, sh, dw, dh;
  } sizes[] = {{640, 480, 958, 684}, {1280, 720, 958, 684}, {640, 480, 248, 148}};
  for (int busy : {0, n}) {
    bench::BusyLoad load(busy);
    for (const Size& z : sizes) {
      // A few pictures of moving noise, so that no cache holds the answer.
      std::vector<kz::media::FramePtr> frames;
      for (int f = 0; f < 4; ++f) {
        auto frame = kz::media::VideoFrame::MakeI420(z.sw, z.sh);
        std::uint32_t seed = 77u + static_cast<std::uint32_t>(f);
        for (auto& b : frame->data)
          b = static_cast<std::uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
        frames.push_back(frame);
      }
      const int stride = z.dw * 4;
      std::vector<std::uint8_t> out(static_cast<size_t>(stride) * z.dh);
      std::uint8_t* dst[1] = {out.data()};
      SwsContext* sws =
          kz::swscale::sws_getContext(z.sw, z.sh, AV_PIX_FMT_YUV420P, z.dw, z.dh, AV_PIX_FMT_BGRA,
                                      SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
      const double one = PerPicture(rounds, 300, [&](int i) {
        const auto& f = *frames[static_cast<size_t>(i) % frames.size()];
        const std::uint8_t* src[3] = {f.Y(), f.U(), f.V()};
        const int srcStride[3] = {f.width, f.width / 2, f.width / 2};
        kz::swscale::sws_scale(sws, src, srcStride, 0, f.height, dst, &stride);
      });
      kz::swscale::sws_freeContext(sws);
      // PictureScaler as the client uses it, then its resampling route with
      // each kernel this processor runs (swscale converting at the picture's
      // size, the resampler doing the rest).
      PictureScaler scaler;
      const double ours = PerPicture(rounds, 300, [&](int i) {
        scaler.Scale(*frames[static_cast<size_t>(i) % frames.size()], out.data(), z.dw, z.dh, stride,
                     SWS_FAST_BILINEAR);
      });
      double kernels[3] = {-1, -1, -1};
      const bool resampled = BgraResampler::Suits(z.sw, z.sh, z.dw, z.dh);
      std::vector<std::uint8_t> converted(static_cast<size_t>(z.sw) * 4 * z.sh);
      SwsContext* conv =
          kz::swscale::sws_getContext(z.sw, z.sh, AV_PIX_FMT_YUV420P, z.sw, z.sh, AV_PIX_FMT_BGRA,
                                      SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
      for (int k = 0; resampled && k <= static_cast<int>(best); ++k) {
        BgraResampler resampler;
        kernels[k] = PerPicture(rounds, 300, [&](int i) {
          const auto& f = *frames[static_cast<size_t>(i) % frames.size()];
          const std::uint8_t* src[3] = {f.Y(), f.U(), f.V()};
          const int srcStride[3] = {f.width, f.width / 2, f.width / 2};
          std::uint8_t* mid[1] = {converted.data()};
          const int midStride = z.sw * 4;
          kz::swscale::sws_scale(conv, src, srcStride, 0, f.height, mid, &midStride);
          resampler.Resample(converted.data(), z.sw, z.sh, midStride, out.data(), z.dw, z.dh, stride,
                             static_cast<BgraResampler::Kernel>(k));
        });
      }
      kz::swscale::sws_freeContext(conv);
      auto cell = [](double v) { return v < 0 ? std::string("-") : std::to_string(v).substr(0, 5); };
      std::printf("%-10s %-8s %6d %10.3f %10.3f %10s %10s %10s\n",
                  (std::to_string(z.sw) + "x" + std::to_string(z.sh)).c_str(),
                  (std::to_string(z.dw) + "x" + std::to_string(z.dh)).c_str(), busy, one, ours,
                  cell(kernels[0]).c_str(), cell(kernels[1]).c_str(), cell(kernels[2]).c_str());
    }
  }
  std::printf(
      "scaler: PictureScaler (the best kernel; swscale alone below half the size or without SSSE3)\n");
}

// Usage: bench_video [SECONDS [ROUNDS]] [--offscreen | --x11 | --scale | --display :N]
//   SECONDS per row (offscreen) and per round (X display), 5 and 3 unless told;
//   --offscreen / --x11 / --scale run only those rows (all three unless told);
//   --display uses that display for the X rows instead of a private Xvfb.
int main(int argc, char** argv) {
  double seconds = 5.0;
  int rounds = 3;
  bool offscreen = true, x11 = true, scale = true, child = false;
  pid_t server = 0;
  std::string display;
  for (int i = 1, n = 0; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--offscreen") {
      x11 = scale = false;
    } else if (a == "--x11") {
      offscreen = scale = false;
    } else if (a == "--scale") {
      offscreen = x11 = false;
    } else if (a == "--x11-child") {
      child = true;
    } else if (a == "--server" && i + 1 < argc) {
      server = static_cast<pid_t>(std::atoi(argv[++i]));
    } else if (a == "--display" && i + 1 < argc) {
      display = argv[++i];
    } else if (n++ == 0) {
      seconds = std::atof(argv[i]);
    } else {
      rounds = std::max(1, std::atoi(argv[i]));
    }
  }
  // Before anything shows a picture: the program counts into this file.
  PictureCountsFile counts;
  g_counts = &counts;
  if (child) {
    // The X rows, in a process of their own on the display.
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    g_fExchangePW = 1.0;
    CreateDefaultFonts(1.0);
    g_AppInfo.nShowVideoName = 1;
    X11Rows(seconds, rounds, server);
    return 0;
  }
  if (offscreen) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    g_fExchangePW = 1.0;
    CreateDefaultFonts(1.0);
    g_AppInfo.nShowVideoName = 1;
    OffscreenRows(seconds);
  }
  if (scale) ScaleRows(rounds);
  if (!x11) return 0;
  std::fflush(stdout);
  pid_t xvfb = -1;
  if (display.empty()) display = StartXvfb(&xvfb);
  if (display.empty()) {
    std::printf("no X display (Xvfb missing?): the rows on an X display are left out\n");
    return 0;
  }
  // Both ways the client shows remote pictures, unless the environment picks one.
  std::vector<std::vector<std::string>> ways = {{}};
  if (!qEnvironmentVariableIsSet("KZ_VIDEO_PANE")) ways.push_back({"KZ_VIDEO_PANE=0"});
  int result = 0;
  for (std::vector<std::string> env : ways) {
    env.push_back("DISPLAY=" + display);
    env.push_back("QT_QPA_PLATFORM=xcb");
    std::vector<std::string> args = {"/proc/self/exe", std::to_string(seconds), std::to_string(rounds),
                                     "--x11-child"};
    if (xvfb > 0) args.insert(args.end(), {"--server", std::to_string(xvfb)});
    const pid_t rows = Spawn(args, env, false);
    int status = 0;
    if (rows > 0) waitpid(rows, &status, 0);
    if (rows <= 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) result = 1;
    std::fflush(stdout);
  }
  if (xvfb > 0) {
    kill(xvfb, SIGTERM);
    waitpid(xvfb, nullptr, 0);
  }
  return result;
}
