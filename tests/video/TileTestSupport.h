// Tiles on a stage: a main window with the layout manager's 37 real tiles,
// renderers of the media engine fed with synthetic pictures, and the texts,
// skin and fonts as the program has them at scale 1.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QWidget>
#include <map>

#include "ui/Ui1TestSupport.h"
#include "Common/AppInfo.h"
#include "Common/ConfigManger.h"
#include "Common/Fonts.h"
#include "Common/SkinStyle.h"
#include "VideoFakes.h"
#include "components/media/VideoFrame.h"
#include "components/media/VideoRenderer.h"
#include "support/Pump.h"
#include "video/DlgVideo.h"

namespace vtest {

inline void Pump(int rounds = 5) {
  for (int i = 0; i < rounds; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

using kz::test::PumpUntil;

// Synthetic mouse input delivered straight to a widget (pt in its coordinates).
inline void Mouse(QWidget* w, QEvent::Type type, QPoint pt, Qt::MouseButtons buttons = Qt::LeftButton) {
  QMouseEvent e(type, QPointF(pt), QPointF(w->mapToGlobal(pt)), Qt::LeftButton, buttons, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}
inline void DoubleClick(QWidget* w, QPoint pt) {
  Mouse(w, QEvent::MouseButtonPress, pt);
  Mouse(w, QEvent::MouseButtonRelease, pt, Qt::NoButton);
  Mouse(w, QEvent::MouseButtonDblClick, pt);
  Mouse(w, QEvent::MouseButtonRelease, pt, Qt::NoButton);
}

// Colour bars in I420 whose order depends on seed, with a dark block that
// moves with frameNo, so that every tile and every frame look different.
inline kz::media::FramePtr MakeBars(int w, int h, int seed, int frameNo = 0) {
  static const int kBars[8][3] = {{235, 128, 128}, {210, 16, 146},  {170, 166, 16}, {145, 54, 34},
                                  {106, 202, 222}, {81, 90, 240},   {41, 240, 110}, {16, 128, 128}};
  auto f = kz::media::VideoFrame::MakeI420(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) f->Y()[y * w + x] = static_cast<uint8_t>(kBars[(x * 8 / w + seed) % 8][0]);
  for (int y = 0; y < h / 2; ++y)
    for (int x = 0; x < w / 2; ++x) {
      const int bar = (x * 2 * 8 / w + seed) % 8;
      f->U()[y * (w / 2) + x] = static_cast<uint8_t>(kBars[bar][1]);
      f->V()[y * (w / 2) + x] = static_cast<uint8_t>(kBars[bar][2]);
    }
  const int bx = (frameNo * 8) % std::max(1, w - w / 6), by = h / 3;
  for (int y = by; y < by + h / 4 && y < h; ++y)
    for (int x = bx; x < bx + w / 6 && x < w; ++x) f->Y()[y * w + x] = 30;
  return f;
}

// Records the rectangle the tile gives its renderer.
class FakeRender : public IVideoRender {
 public:
  void Repaint() override {}
  int SaveSnapshot(const QString&) override { return 0; }
  void SetRect(const RECT* rc) override { rect = *rc; }
  QImage Snapshot() override { return snapshot; }
  void SetHighlight(bool) override {}
  RECT rect{};
  QImage snapshot;  // the latest picture at the stream's own size
};

// The program's texts, skin and fonts at scale 1, set up once as for the toolkit's tests.
class VideoTest : public ui1test::ToolkitTest {
 protected:
  void SetUp() override {
    g_fExchangePW = 1.0;
    g_AppInfo.nShowVideoName = 1;
    g_AppInfo.bMeetMonitor = 0;
    g_AppInfo.bSmartAdjust = 0;
    g_AppInfo.bSixOrSevenWinMode = 0;
  }
};

// The main window's video area with real tiles; videos come through the
// media engine's renderers.
class Stage {
 public:
  explicit Stage(QSize size = {960, 540}) {
    main.resize(size);
    main.move(40, 40);
    kz::conf::ResetSyncLayout(site.rec);
    kz::conf::ResetSyncLayout(site.old);
    site.manager = &manager;
    site.main = &main;
    manager.SetSite(&site);
    manager.CreateWindows(&main);
    manager.SetAreaRect(1, {0, 0, size.width(), size.height()});
    main.show();
    manager.UpdateLayout(1);
  }
  ~Stage() {
    for (int i = 0; i < kz::video::kTileCount; ++i)
      if (auto* t = Tile(i)) t->SetMediaID(0);
    renderers.clear();
    manager.DestroyWindows();
  }
  CDlgVideo* Tile(int i) { return static_cast<CDlgVideo*>(manager.GetVideoWnd(i)); }

  // Places a media id, gives its tile a renderer and a caption.
  void Open(WORD id, const QString& caption) {
    const HWND32 hwnd = manager.AddVideo(id, 0, &site.rec, site.old);
    ASSERT_NE(hwnd, 0u);
    auto r = std::make_unique<kz::media::VideoRenderer>(id, hwnd, WM_VIDEO_FIRSTFRAME);
    manager.AttachRender(id, caption, r.get());
    renderers[id] = std::move(r);
  }
  void Feed(WORD id, int w, int h, int frameNo = 0) {
    renderers.at(id)->PushFrame(MakeBars(w, h, id / 8, frameNo));
  }
  // Every bound tile has its first picture.
  bool AllShowing() {
    for (int i = 0; i < kz::video::kTileCount; ++i)
      if (Tile(i)->GetMediaID() != 0 && !Tile(i)->HasFirstFrame()) return false;
    return true;
  }

  QWidget main;
  vfakes::FakeSite site;
  XLayoutManager manager;
  std::map<WORD, std::unique_ptr<kz::media::VideoRenderer>> renderers;
};

}  // namespace vtest
