// The screen-share tests' viewer side: a viewer window that keeps what it
// is handed, and a wait that lets the GUI thread hand pictures over.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QRect>
#include <QSize>
#include <functional>

#include "components/screenshare/ScreenShare.h"
#include "platform/core/MessageTarget.h"

namespace kz::screenshare {

inline bool WaitFor(const std::function<bool()>& pred, int ms = 15000) {
  QElapsedTimer t;
  t.start();
  while (!pred()) {
    if (t.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// The viewer window: takes the picture and its size notice.
struct Viewer : kz::CMessageTarget, IScreenViewSurface {
  QImage picture;
  QRect source, target;
  QSize announced;
  int presents = 0;
  Viewer() {
    OnMessage(WM_SCREEN_PICTURE_SIZE, [this](WPARAM w, LPARAM l) -> LRESULT {
      announced = QSize(static_cast<int>(w), static_cast<int>(l));
      return 1;
    });
    RegisterScreenViewSurface(GetSafeHwnd(), this);
  }
  ~Viewer() override { UnregisterScreenViewSurface(GetSafeHwnd()); }
  QSize ScreenViewSize() const override { return {320, 240}; }
  void PresentScreen(const QImage& p, const QRect& s, const QRect& t) override {
    picture = p;
    source = s;
    target = t;
    ++presents;
  }
};

}  // namespace kz::screenshare
