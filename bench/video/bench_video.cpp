// GUI-thread time per second while 16 or 33 tiles show video at 25 frames/s.
// Decoded pictures (I420) are pushed into the media engine's renderers from
// four feeder threads, which stand in for the decoding threads: conversion
// happens there, the GUI thread only paints. Two feeds: 640x360 pictures
// (the renderer scales them to the tile's video rectangle while converting)
// and pictures already at that size. Prints, per row, the GUI thread's time,
// paints and pictures pushed per second, painted/pushed, and the pictures the
// renderers let go because the GUI thread fell behind; each row on a quiet
// machine, then with as many busy processes as processors, then twice as
// many. Asserts nothing.
#include <time.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

#include "../common/BusyLoad.h"
#include "Common/AppInfo.h"
#include "Common/Fonts.h"
#include "Common/SkinStyle.h"
#include "components/media/VideoFrame.h"
#include "components/media/VideoRenderer.h"
#include "conference/SyncLayout.h"
#include "video/DlgVideo.h"
#include "video/LayoutManager.h"

namespace {

double ThreadCpuSeconds() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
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

struct Result {
  double guiMsPerSecond;
  double paintsPerSecond;
  double pushedPerSecond;
  double skipped;  // pictures the renderers let go, the whole run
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
  for (int f = 0; f < kFeeders; ++f) {
    feeders.emplace_back([&, f] {
      auto next = std::chrono::steady_clock::now();
      while (!stop) {
        for (int i = f; i < tiles; i += kFeeders) {
          renderers[static_cast<size_t>(i)]->PushFrame(frames[static_cast<size_t>(i)]);
          ++pushed;
        }
        next += std::chrono::milliseconds(40);
        std::this_thread::sleep_until(next);
      }
    });
  }
  // The GUI thread sleeps in its event loop between events, as in the program.
  auto runFor = [](int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
  };
  runFor(500);  // warm up
  qint64 paints0 = 0;
  for (int i = 0; i < tiles; ++i) paints0 += static_cast<CDlgVideo*>(layout.GetVideoWnd(i))->GetPaintCount();
  const long pushed0 = pushed;
  const double cpu0 = ThreadCpuSeconds();
  QElapsedTimer t;
  t.start();
  runFor(static_cast<int>(seconds * 1000));
  const double cpu = ThreadCpuSeconds() - cpu0;
  const double wall = t.elapsed() / 1000.0;
  qint64 paints = -paints0;
  for (int i = 0; i < tiles; ++i) paints += static_cast<CDlgVideo*>(layout.GetVideoWnd(i))->GetPaintCount();
  const long pushedDone = pushed - pushed0;
  stop = true;
  for (auto& th : feeders) th.join();
  std::uint64_t skipped = 0;
  for (auto& r : renderers) skipped += r->Skipped();
  for (int i = 0; i < tiles; ++i) static_cast<CDlgVideo*>(layout.GetVideoWnd(i))->SetMediaID(0);
  renderers.clear();
  layout.DestroyWindows();
  return {cpu * 1000.0 / wall, paints / wall, pushedDone / wall, static_cast<double>(skipped)};
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  g_fExchangePW = 1.0;
  CreateDefaultFonts(1.0);
  g_AppInfo.nShowVideoName = 1;
  const double seconds = argc > 1 ? std::atof(argv[1]) : 5.0;
  std::printf("GUI thread per second of video, 1920x1080 video area, 25 frames/s per tile, %.0f s each\n",
              seconds);
  std::printf("%-6s %-28s %6s %14s %12s %12s %16s %8s\n", "tiles", "pictures", "busy", "GUI ms / s",
              "paints / s", "frames / s", "painted/pushed", "skipped");
  for (int tiles : {16, 33}) {
    for (bool prescaled : {false, true}) {
      for (int busy : bench::BusyLoad::Levels()) {
        bench::BusyLoad load(busy);
        const Result r = Run(tiles, prescaled, seconds);
        std::printf("%-6d %-28s %6d %14.1f %12.0f %12.0f %16.3f %8.0f\n", tiles,
                    prescaled ? "at the tile's size" : "640x360, scaled by renderer", busy, r.guiMsPerSecond,
                    r.paintsPerSecond, r.pushedPerSecond,
                    r.pushedPerSecond > 0 ? r.paintsPerSecond / r.pushedPerSecond : 0, r.skipped);
      }
    }
  }
  return 0;
}
