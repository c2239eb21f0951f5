// Test main of the application shell: the entry windows are widgets (run
// offscreen); the language table of the source tree gives the real texts.
#include <gtest/gtest.h>

#include <QApplication>

#include "Common/ConfigManger.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  g_ConfigManger.LoadLanguageFrom(QStringLiteral(KZ_SOURCE_DIR "/resources/lang"));
  return RUN_ALL_TESTS();
}
