// The platform tests need a QApplication (event loop, widgets under the
// offscreen platform), and some start this program again as a child process.
#include <gtest/gtest.h>

#include <QApplication>

#include "platform/ChildProcess.h"

int main(int argc, char** argv) {
  if (int rc = 0; kz::test::RunChildRole(argc, argv, &rc)) return rc;
  // Test discovery runs the program without the test environment.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
