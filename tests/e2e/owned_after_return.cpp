// The meeting window's return after one's own share, in small: an owner
// window (600x400) and two owned windows, a strip (500x4, shown as the status
// bar shows its strip: without a raise of its own) and a dialog (300x200). The
// owner hides with the strip (the share) while the dialog stays open, and
// comes back as CKZClientDlg::ShowMainWindow brings it (show, then the reclaim
// of its owned windows), CYCLES times (default 2). ORDER says when the strip
// is shown again: "before" the owner (as the status bar's show among the
// meeting window's children does), "after" the reclaim, at the "next" turn of
// the event loop, or a second "later". Each step is written to the output
// with the windows' ids; the road reads the stacking order from the X server
// and ends the program.
// Usage: kz_owned_after_return [ORDER [CYCLES]]
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/widgets/WindowOwner.h"

namespace {

void Say(const char* what, const QWidget& owner, const QWidget& strip, const QWidget& dialog) {
  std::printf("%s owner=%llu strip=%llu dialog=%llu\n", what, static_cast<unsigned long long>(owner.winId()),
              static_cast<unsigned long long>(strip.winId()),
              static_cast<unsigned long long>(dialog.winId()));
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const std::string order = argc > 1 ? argv[1] : "next";
  const int cycles = argc > 2 ? std::max(1, std::atoi(argv[2])) : 2;
  QWidget owner;
  owner.setWindowTitle(QStringLiteral("owned-after-return owner"));
  owner.setGeometry(100, 100, 600, 400);
  QWidget strip(&owner, Qt::Dialog | Qt::FramelessWindowHint);
  strip.setGeometry(150, 440, 500, 4);
  strip.setStyleSheet(QStringLiteral("background: #203040"));
  QWidget dialog(&owner, Qt::Dialog);
  dialog.setWindowTitle(QStringLiteral("owned-after-return dialog"));
  dialog.setGeometry(400, 150, 300, 200);
  owner.show();
  strip.show();
  dialog.show();

  // Each step a second after the one before: the window manager has mapped
  // and placed what the step showed.
  std::vector<std::function<void()>> steps;
  steps.emplace_back([&] { Say("shown", owner, strip, dialog); });
  for (int i = 0; i < cycles; ++i) {
    steps.emplace_back([&] {
      strip.hide();
      owner.hide();
      Say("shared", owner, strip, dialog);
    });
    steps.emplace_back([&] {
      if (order == "before") strip.show();
      owner.show();
      kz::wnd::ReclaimOwnedWindows(&owner);
      if (order == "after") strip.show();
      if (order == "next") QTimer::singleShot(0, &strip, [&] { strip.show(); });
      if (order != "later") QTimer::singleShot(0, &strip, [&] { Say("returned", owner, strip, dialog); });
    });
    if (order == "later")
      steps.emplace_back([&] {
        strip.show();
        Say("returned", owner, strip, dialog);
      });
  }
  QTimer clock;
  size_t next = 0;
  QObject::connect(&clock, &QTimer::timeout, [&] {
    if (next < steps.size()) steps[next++]();
  });
  clock.start(1000);
  return app.exec();
}
