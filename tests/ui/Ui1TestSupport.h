// Helpers of the toolkit tests for buttons, labels, tips, dialog bases, the
// message box, notices and the pop-up list: the configuration over the built
// texts and skin, a parent that records messages, synthetic input, rendering.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>
#include <QWidget>
#include <functional>
#include <vector>

#include "Common/AppInfo.h"
#include "Common/ConfigManger.h"
#include "Common/Fonts.h"
#include "Common/SkinStyle.h"
#include "platform/core/MessageTarget.h"
#include "ui/UiHost.h"

namespace ui1test {

// Texts, skin and fonts as the program has them, at scale 1, with a data
// folder of the test's own.
class ToolkitTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static QTemporaryDir* home = new QTemporaryDir();
    static bool done = false;
    if (done) return;
    done = true;
    qputenv("XDG_DATA_HOME", QFile::encodeName(home->path()));
    g_fExchangePW = 1.0;
    InstallFontFallbacks();
    CreateDefaultFonts(1.0);
    g_ConfigManger.Init(QStringLiteral(KZ_BINARY_DIR "/bin"));
    g_ConfigManger.LoadLanguage();
    g_ConfigManger.LoadSkin();
  }
  void SetUp() override {
    g_fExchangePW = 1.0;
    kz::ui::UiHost() = kz::ui::CUiHost();
  }
  void TearDown() override {
    g_fExchangePW = 1.0;
    kz::ui::UiHost() = kz::ui::CUiHost();
  }
};

struct Message {
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
};

// A window that records the messages it receives.
class Recorder : public QWidget, public kz::CMessageTarget {
 public:
  explicit Recorder(std::initializer_list<UINT> msgs, QWidget* parent = nullptr) : QWidget(parent) {
    for (UINT m : msgs)
      OnMessage(m, [this, m](WPARAM w, LPARAM l) -> LRESULT {
        messages.push_back({m, w, l});
        return 0;
      });
  }
  int Count(UINT msg) const {
    int n = 0;
    for (const auto& m : messages) n += m.msg == msg;
    return n;
  }
  std::vector<Message> messages;
};

inline QImage Solid(QColor c, QSize size = {40, 24}) {
  QImage img(size, QImage::Format_ARGB32_Premultiplied);
  img.fill(c);
  return img;
}

// The widget as it shows, over a background colour.
inline QImage Render(QWidget* w, QColor background = Qt::white) {
  QImage img(w->size(), QImage::Format_ARGB32_Premultiplied);
  img.fill(background);
  w->render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
  return img;
}

inline void Enter(QWidget* w) {
  QEnterEvent e(QPointF(2, 2), QPointF(w->mapToGlobal(QPoint(2, 2))), QPointF(w->mapToGlobal(QPoint(2, 2))));
  QApplication::sendEvent(w, &e);
}

inline void Leave(QWidget* w) {
  QEvent e(QEvent::Leave);
  QApplication::sendEvent(w, &e);
}

inline void Mouse(QWidget* w, QEvent::Type type, Qt::MouseButton button = Qt::LeftButton) {
  const QPoint pt(w->width() / 2, w->height() / 2);
  const Qt::MouseButtons buttons =
      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
  QMouseEvent e(type, QPointF(pt), QPointF(w->mapToGlobal(pt)), button, buttons, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

// Lets posted messages and queued calls run.
inline void Pump() {
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

// Waits (without judging how long it took) until cond holds or the limit passes.
inline bool WaitFor(const std::function<bool()>& cond, int limit_ms = 5000) {
  QElapsedTimer t;
  t.start();
  while (!cond()) {
    if (t.elapsed() > limit_ms) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

inline bool Near(QColor a, QColor b, int tolerance = 24) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

}  // namespace ui1test
