// Test main for the screen-share component: a QApplication (offscreen) for
// the viewer's GUI-thread hand-over, and a private Xvfb whose screen the
// component captures and injects into.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <cstring>

#include "XvfbDisplay.h"

XvfbDisplay* g_xvfb = nullptr;

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir dataHome;
  qputenv("XDG_DATA_HOME", dataHome.path().toUtf8());
  bool listing = false;
  for (int i = 1; i < argc; ++i) listing = listing || std::strncmp(argv[i], "--gtest_list_tests", 18) == 0;
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  XvfbDisplay xvfb;
  if (!listing && xvfb.Start(640, 480)) g_xvfb = &xvfb;
  return RUN_ALL_TESTS();
}
